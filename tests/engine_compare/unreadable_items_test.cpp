// Items whose content cannot be read, mixed with true twins of their size and inserted in every order:
// the twins always meet, and the groups never depend on the arrival order.
#include "engine/compare/DuplicateTree.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"
#include "tests/engine_compare/compare_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace compare_support;

namespace {

constexpr uint64_t kTwinSize = 20;

struct Item {
    QString path;
    uint64_t size = kTwinSize;
};

using Groups = std::set<std::string>;

// One group as a line: the names of its items, sorted (as the interface would show them).
std::string groupLine(QStringList paths)
{
    for (QString& path : paths)
        path = pl::displayPath(path.section(u'/', -1));
    paths.sort();
    return paths.join(u' ').toStdString();
}

Groups groupsOf(const std::vector<QStringList>& groups)
{
    Groups lines;
    for (const QStringList& group : groups)
        lines.insert(groupLine(group));
    return lines;
}

// Groups of the found nodes; items outside a group are left out.
Groups groupsOf(const std::vector<TreeToCheck*>& found)
{
    std::map<uint32_t, QStringList> byId;
    for (const TreeToCheck* node : found) {
        if (node->groupId != 0)
            byId[node->groupId].append(node->info.ref.path());
    }
    Groups groups;
    for (auto& [id, paths] : byId)
        groups.insert(groupLine(paths));
    return groups;
}

Groups searchInOrder(const std::vector<Item>& items, bool sizeIndex,
                                    const std::function<void(size_t)>& beforeEach = {})
{
    const QVSVSearchCriteria criteria = sizeCriteria(true, true);
    RecordingDelegate delegate;
    std::set<QStringList> groups;
    {
        DuplicateTree tree(criteria, delegate);
        tree.setSizeIndexEnabled(sizeIndex);
        TreeToCheck* root = nullptr;
        for (size_t i = 0; i < items.size(); ++i) {
            if (beforeEach)
                beforeEach(i);
            tree.addNode(makeNode(items[i].path, items[i].size), &root);
        }
        tree.freeUnusedTreeNodes(root);
    }
    return groupsOf(delegate.found);
}

std::vector<std::vector<Item>> everyOrder(std::vector<Item> items)
{
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.path < b.path; });
    std::vector<std::vector<Item>> orders;
    do {
        orders.push_back(items);
    } while (std::next_permutation(items.begin(), items.end(),
                                   [](const Item& a, const Item& b) { return a.path < b.path; }));
    return orders;
}

class UnreadableItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing_support::makeScratchFolder();
        const QByteArray twin = "twenty bytes of text";
        ASSERT_EQ(twin.size(), qsizetype(kTwinSize));
        twinA = makeFile(folder, "twinA", twin);
        twinB = makeFile(folder, "twinB", twin);
        otherA = makeFile(folder, "otherA", "twenty other bytes..");
        otherB = makeFile(folder, "otherB", "twenty other bytes..");
    }

    QString fifo(const QString& name)
    {
        const QString path = folder + u'/' + name;
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    QString subfolder(const QString& name)
    {
        EXPECT_TRUE(QDir(folder).mkdir(name));
        return folder + u'/' + name;
    }
    QString missing(const QString& name) { return folder + u'/' + name; }

    QString folder, twinA, twinB, otherA, otherB;
};

} // namespace

TEST_F(UnreadableItems, NeverKeepTwinsApartWhateverTheOrder)
{
    struct Kind {
        const char* what;
        std::vector<QString> items;
    };
    std::vector<Kind> kinds{
        {"FIFOs", {fifo("pipe1"), fifo("pipe2")}},
        {"folders", {subfolder("dir1"), subfolder("dir2")}},
        {"files gone since the walk", {missing("gone1"), missing("gone2")}},
        {"one of each", {fifo("pipe3"), subfolder("dir3"), missing("gone3")}},
        // Walked at 20 bytes, cut short since: the read ends early.
        {"files shorter than when walked", {makeFile(folder, "short1", "five!"), makeFile(folder, "short2", "five!")}},
    };
    if (::geteuid() != 0) {
        const QString locked = makeFile(folder, "locked", "twenty bytes of text");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        kinds.push_back({"files without read permission", {locked, missing("gone4")}});
    }
    const Groups expected = groupsOf({{twinA, twinB}});
    for (const Kind& kind : kinds) {
        std::vector<Item> items{{twinA}, {twinB}};
        for (const QString& path : kind.items)
            items.push_back({path});
        for (const bool sizeIndex : {true, false}) {
            for (const std::vector<Item>& order : everyOrder(items)) {
                QStringList names;
                for (const Item& item : order)
                    names << item.path.section(u'/', -1);
                ASSERT_EQ(searchInOrder(order, sizeIndex), expected)
                    << kind.what << (sizeIndex ? " with" : " without") << " the size index, order " << names.join(u' ').toStdString();
            }
        }
    }
}

TEST_F(UnreadableItems, TwoPairsAndUnreadableItemsGroupTheSameInEveryOrder)
{
    const std::vector<Item> items{{twinA}, {twinB}, {otherA}, {otherB}, {fifo("pipe")}, {missing("gone")}};
    const Groups expected = groupsOf({{twinA, twinB}, {otherA, otherB}});
    for (const std::vector<Item>& order : everyOrder(items))
        ASSERT_EQ(searchInOrder(order, true), expected);
}

TEST_F(UnreadableItems, AnItemRemovedAfterItsFirstBlockKeepsItsPlace)
{
    // The first item is read once (its first block), then removed. Items that had been placed beside it
    // by that block, and newcomers equal to them or to its first block, must still meet their twins.
    constexpr int64_t kSize = 3 * 4096 + 100;
    const QByteArray base = patternBytes(kSize, 7);
    QByteArray early1 = base, early2 = base, late = base;
    early1[10] = char(early1[10] ^ 0x55);
    early2[20] = char(early2[20] ^ 0x33);
    late[kSize - 1] = char(late[kSize - 1] ^ 0x01);
    const QString first = makeFile(folder, "first", base);
    const QString probe = makeFile(folder, "probe", early1);
    const std::vector<Item> twins{{makeFile(folder, "e1a", early1), kSize}, {makeFile(folder, "e2a", early2), kSize},
                                  {makeFile(folder, "e2b", early2), kSize}, {makeFile(folder, "lateA", late), kSize},
                                  {makeFile(folder, "lateB", late), kSize}};
    const Groups expected = groupsOf({{probe, twins[0].path}, {twins[1].path, twins[2].path},
                                         {twins[3].path, twins[4].path}});
    for (const bool sizeIndex : {true, false}) {
        for (const std::vector<Item>& rest : everyOrder(twins)) {
            ASSERT_TRUE(testing_support::writeFile(first, base));
            std::vector<Item> order{{first, kSize}, {probe, kSize}};
            order.insert(order.end(), rest.begin(), rest.end());
            const auto removeFirstAfterProbe = [&](size_t index) {
                if (index == 2)
                    QFile::remove(first);
            };
            ASSERT_EQ(searchInOrder(order, sizeIndex, removeFirstAfterProbe), expected);
        }
    }
}

TEST_F(UnreadableItems, LinksOfOneTextInOneFolderAreEqualAndNeverEqualToWhatTheyLeadTo)
{
    // Two links with the same 20-character target text in one folder lead to the same place (here
    // nothing, then a file), another text to another place (a folder); a link is never equal to the
    // file it leads to.
    const QByteArray text = "target-of-twenty-ch";
    const QByteArray target = folder.toUtf8() + "/" + text + "x";
    ASSERT_EQ(QByteArray(text + "x").size(), 20);
    const QString linkA = folder + "/linkA", linkB = folder + "/linkB", toFolder = folder + "/toFolder";
    ASSERT_EQ(::symlink(QByteArray(text + "x").constData(), QFile::encodeName(linkA).constData()), 0);
    ASSERT_EQ(::symlink(QByteArray(text + "x").constData(), QFile::encodeName(linkB).constData()), 0);
    ASSERT_EQ(::symlink("twenty bytes of text", QFile::encodeName(toFolder).constData()), 0);
    ASSERT_TRUE(QDir(folder).mkdir("twenty bytes of text"));
    const std::vector<Item> items{{twinA}, {twinB}, {linkA}, {linkB}, {toFolder}};
    const Groups expected = groupsOf({{linkA, linkB}, {twinA, twinB}});
    for (const std::vector<Item>& order : everyOrder(items))
        ASSERT_EQ(searchInOrder(order, true), expected);
    // With the target present, the links still do not take their target's bytes.
    ASSERT_TRUE(testing_support::writeFile(QString::fromUtf8(target), "twenty bytes of text"));
    for (const std::vector<Item>& order : everyOrder(items))
        ASSERT_EQ(searchInOrder(order, true), expected);
}

TEST_F(UnreadableItems, LinksAreEqualWhenTheyLeadToOnePlaceNotWhenTheyHoldOneText)
{
    // a/same and b/same hold "f" and lead to a/f and b/f, two files of the same bytes: no copies of each
    // other. a/up and b/up hold "../c/t" and both lead to c/t; c/odd's text is as long and leads nowhere.
    for (const char* sub : {"a", "b", "c"})
        ASSERT_TRUE(QDir(folder).mkdir(sub));
    makeFile(folder + "/a", "f", "twenty bytes of text");
    makeFile(folder + "/b", "f", "twenty bytes of text");
    makeFile(folder + "/c", "t", "another file");
    const auto link = [&](const QString& at, const QByteArray& text) {
        EXPECT_EQ(::symlink(text.constData(), QFile::encodeName(folder + "/" + at).constData()), 0) << at.toStdString();
        return Item{folder + "/" + at, uint64_t(text.size())};
    };
    const std::vector<Item> items{link("a/same", "f"), link("b/same", "f"), link("a/up", "../c/t"),
                                  link("b/up", "../c/t"), link("c/odd", "c/../t")};
    const Groups expected{groupLine({items[2].path, items[3].path})};
    for (const bool sizeIndex : {true, false}) {
        for (const std::vector<Item>& order : everyOrder(items))
            ASSERT_EQ(searchInOrder(order, sizeIndex), expected);
    }
}

TEST_F(UnreadableItems, NamesThatAreNotUtf8AreComparedByTheirBytes)
{
    const QByteArray native = QFile::encodeName(folder);
    const QString one = pl::decodeNativePath(native + "/x\xfe" "1");
    const QString two = pl::decodeNativePath(native + "/x\xfe" "2");
    // Qt's own conversion cannot name these files: the system calls take the bytes.
    for (const QString& path : {one, two}) {
        const QByteArray bytes = pl::encodeNativePath(path);
        FILE* file = std::fopen(bytes.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("twenty bytes of text", file);
        std::fclose(file);
    }
    const Groups expected = groupsOf({{one, twinA, two}});
    EXPECT_EQ(searchInOrder({{twinA}, {one}, {two}}, true), expected);
    for (const QString& path : {one, two})
        ::unlink(pl::encodeNativePath(path).constData());
}

namespace {

// The system log's lines, while it lives.
class LogLines {
public:
    LogLines() { previous_ = qInstallMessageHandler(&LogLines::record); }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    static QStringList& lines()
    {
        static QStringList held;
        return held;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& line) { lines().append(line); }
    QtMessageHandler previous_ = nullptr;
};

// The same bytes written again into the file itself, of the same length but other bytes, with its
// modification time put back: only its change time tells.
void rewriteKeepingTimes(const QString& path, QByteArray bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    bytes[0] = char(bytes[0] ^ 0x5A);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

namespace {

// `changing` is a copy of the twins when walked. It grows once its length was taken and before its
// bytes are read, or it is rewritten in place (its modification time put back) after all its bytes
// were read: by a comparison with `near` (equal but for the last byte), as a tree node, or by the
// read-ahead, as a newcomer. Either way it is never equal to the twins, and they still meet.
void checkChangesWhileOrAfterTheRead(const QString& folder)
{
    constexpr int64_t kSize = 5 * 4096 + 17;
    const QByteArray base = patternBytes(kSize, 11);
    QByteArray nearly = base;
    nearly[kSize - 1] = char(nearly[kSize - 1] ^ 0x01);
    enum class Change { GrowsBeforeItsRead, RewrittenAfterReadAsTreeNode, RewrittenAfterReadAhead };
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"grows between the open that takes its length and its read", Change::GrowsBeforeItsRead},
        {"rewritten after a comparison read it whole", Change::RewrittenAfterReadAsTreeNode},
        {"rewritten after the read-ahead read it whole", Change::RewrittenAfterReadAhead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString changing = makeFile(folder, "changing", base);
        const QString near = makeFile(folder, "near", nearly);
        const QString twin1 = makeFile(folder, "twin1", base);
        const QString twin2 = makeFile(folder, "twin2", base);
        LogLines log;
        RecordingDelegate delegate;
        const QVSVSearchCriteria criteria = sizeCriteria(true, true);
        {
            DuplicateTree tree(criteria, delegate);
            TreeToCheck* root = nullptr;
            TreeToCheck* changingNode = makeWalkedNode(changing);
            switch (c.change) {
            case Change::GrowsBeforeItsRead: {
                // When the first twin is opened, `changing` (the tree's node) is open already.
                bool grown = false;
                pl::setFileAccessWatcher([&](pl::FileAccess access, const QByteArray& path) {
                    if (access != pl::FileAccess::Content || grown || path != QFile::encodeName(twin1))
                        return;
                    grown = true;
                    QFile file(changing);
                    ASSERT_TRUE(file.open(QIODevice::Append));
                    ASSERT_EQ(file.write(QByteArray(1 << 20, 'g')), 1 << 20);
                });
                tree.addNode(changingNode, &root);
                tree.addNode(makeWalkedNode(twin1), &root);
                pl::setFileAccessWatcher({});
                ASSERT_TRUE(grown);
                break;
            }
            case Change::RewrittenAfterReadAsTreeNode:
                tree.addNode(changingNode, &root);
                tree.addNode(makeWalkedNode(near), &root);
                rewriteKeepingTimes(changing, base);
                tree.addNode(makeWalkedNode(twin1), &root);
                break;
            case Change::RewrittenAfterReadAhead: {
                tree.addNode(makeWalkedNode(twin1), &root);
                QVCrc32::ChunkBuffer buffer;
                ASSERT_TRUE(QVCrc32::readBlocksAhead(QFile::encodeName(changing), uint64_t(kSize), UINT32_MAX,
                                                     &changingNode->crcs, buffer.data));
                rewriteKeepingTimes(changing, base);
                tree.addNode(changingNode, &root);
                break;
            }
            }
            tree.addNode(makeWalkedNode(twin2), &root);
            tree.freeUnusedTreeNodes(root);
        }
        EXPECT_EQ(groupsOf(delegate.found), groupsOf({{twin1, twin2}}));
        EXPECT_EQ(LogLines::lines().filter(changing).size(), 1) << LogLines::lines().join('\n').toStdString();
        for (const QString& path : {changing, near, twin1, twin2})
            QFile::remove(path);
    }
}

}  // namespace

TEST_F(UnreadableItems, AFileThatChangedWhileOrAfterItWasReadIsNoCopyAndTheLogNamesIt)
{
    checkChangesWhileOrAfterTheRead(folder);
}

// The same on the tests' FUSE volume, whose change time moves with the host's: the check after the last
// read tells it there too, also where the volume gives a new inode number at every lookup (sshfs once the
// kernel forgot an item), which drops no true copy. (Where a volume answers the modification time as the
// change time, as FAT and exFAT do, nothing does; the jobs read such a file against another copy before
// it goes.)
TEST_F(UnreadableItems, OnAFuseVolumeAFileThatChangedWhileOrAfterItWasReadIsNoCopyByItsChangeTime)
{
    for (const char* acts : {"", "lookupinodes"}) {
        SCOPED_TRACE(*acts ? acts : "numbers that last");
        RefusingVolume volume{QString{}, QString::fromLatin1(acts)};
        if (!volume.mounted())
            GTEST_SKIP() << volume.skipReason().toStdString();
        checkChangesWhileOrAfterTheRead(volume.path());
    }
}

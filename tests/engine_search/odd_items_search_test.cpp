// Whole content searches over folders holding what real trees hold: links, items that cannot be read
// beside true twins, and names that are not UTF-8. Through the engine and through the headless driver.
#include "platform/catalog.h"
#include "platform/nativepath.h"
#include "platform/paths.h"
#include "tests/common/deep_tree.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::makeScratchFolder;

struct Found {
    QString path;
    unsigned groupId = 0;
    bool isAlias = false;
};

QVariantMap contentCriteria(bool leaveAliasesOut)
{
    QVariantMap criteria{
        {"isSize", true},
        {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
        {"isContent", true},
        {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
    if (leaveAliasesOut) {
        criteria.insert("isKind", true);
        criteria.insert("kindStruct", QVariantMap{{"whichItem", 2}, {"whichItem2", 1}});
    }
    return criteria;
}

std::vector<Found> search(const QString& root, bool leaveAliasesOut)
{
    testing_support::QuietSearchDelegate delegate;
    std::vector<Found> found;
    testing_support::runSearchToEnd(contentCriteria(leaveAliasesOut), {testing_support::folderLocation(root)}, delegate,
                                    [&](const TreeToCheck& node) {
                                        found.push_back({node.info.ref.path(), node.groupId,
                                                         (node.info.fInfo().finderFlags & pl::kIsAlias) != 0});
                                    });
    return found;
}

// Groups as lines of names relative to root, sorted.
QStringList groupLines(const std::vector<QStringList>& groups, const QString& root)
{
    QStringList lines;
    for (QStringList group : groups) {
        for (QString& path : group)
            path = pl::displayPath(path.mid(root.size() + 1));
        group.sort();
        lines << group.join(u' ');
    }
    lines.sort();
    return lines;
}

QStringList driverGroups(const QString& root, bool leaveAliasesOut)
{
    QProcess driver;
    QStringList arguments;
    if (leaveAliasesOut)
        arguments << "--no-aliases";
    arguments << root;
    driver.start(QStringLiteral(SORVANE_DRIVER_PATH), arguments);
    EXPECT_TRUE(driver.waitForFinished(60000));
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().constData();
    std::vector<QStringList> groups(1);
    for (const QByteArray& line : driver.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) {
            if (!groups.back().isEmpty())
                groups.emplace_back();
        } else {
            groups.back().append(pl::decodeNativePath(line));
        }
    }
    if (groups.back().isEmpty())
        groups.pop_back();
    return groupLines(groups, root);
}

void writeBytes(const QByteArray& nativePath, const QByteArray& bytes)
{
    FILE* file = std::fopen(nativePath.constData(), "wb");
    ASSERT_NE(file, nullptr) << nativePath.constData();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fclose(file);
}

void removeTree(const QString& root)
{
    // Qt's own conversion cannot name every entry here: the shell's rm takes the bytes.
    QProcess::execute("rm", {"-rf", root});
}

}  // namespace

TEST(OddItemsSearch, ItemsThatCannotBeReadNeverHideTwins)
{
    // Two 20-byte twins, two dangling links with 20-character targets, a link to a folder, a FIFO
    // and a folder's worth of twins whose names are not UTF-8.
    const QString root = makeScratchFolder("odd");
    const QByteArray native = pl::encodeNativePath(root);
    const QByteArray twenty = "twenty bytes of text";
    writeBytes(native + "/a.txt", twenty);
    writeBytes(native + "/b.txt", twenty);
    ASSERT_EQ(::symlink("nowhere/at/all/abcde", QByteArray(native + "/dangling1").constData()), 0);
    ASSERT_EQ(::symlink("nowhere/at/all/abcde", QByteArray(native + "/dangling2").constData()), 0);
    ASSERT_EQ(::mkdir(QByteArray(native + "/nowhere").constData(), 0700), 0);
    ASSERT_EQ(::symlink("nowhere", QByteArray(native + "/tofolder").constData()), 0);
    ASSERT_EQ(::mkfifo(QByteArray(native + "/pipe.mp3").constData(), 0600), 0);
    writeBytes(native + "/x\xfe" "1", "same bytes, odd names");
    writeBytes(native + "/x\xfe" "2", "same bytes, odd names");
    writeBytes(native + "/bad\xff.txt", "a twin of good.txt");
    writeBytes(native + "/good.txt", "a twin of good.txt");

    const QStringList withLinks{"a.txt b.txt", QStringLiteral("bad\\xFF.txt good.txt"), "dangling1 dangling2",
                                QStringLiteral("x\\xFE1 x\\xFE2")};
    const QStringList withoutLinks{"a.txt b.txt", QStringLiteral("bad\\xFF.txt good.txt"),
                                   QStringLiteral("x\\xFE1 x\\xFE2")};
    for (int run = 0; run < 3; ++run) {
        const std::vector<Found> found = search(root, false);
        EXPECT_EQ(groupLines(testing_support::groupsOfFoundItems(found), root), withLinks);
        for (const Found& item : found)
            EXPECT_EQ(item.isAlias, item.path.contains("dangling")) << item.path.toStdString();
        // Every found path names its file on disk.
        for (const Found& item : found) {
            struct stat info {};
            EXPECT_EQ(::lstat(pl::encodeNativePath(item.path).constData(), &info), 0);
        }
        EXPECT_EQ(groupLines(testing_support::groupsOfFoundItems(search(root, true)), root), withoutLinks);
    }
    EXPECT_EQ(driverGroups(root, false), withLinks);
    EXPECT_EQ(driverGroups(root, true), withoutLinks);
    removeTree(root);
}

TEST(OddItemsSearch, LinksAreCopiesOnlyWhenTheyLeadToOnePlace)
{
    // a/same and b/same hold one text, "f", and lead to two files (copies of each other): trashing
    // either link as a copy would lose the way to a file. a/up and b/up lead to one file, c/t.
    const QString root = makeScratchFolder("links");
    const QByteArray native = pl::encodeNativePath(root);
    for (const char* sub : {"/a", "/b", "/c"})
        ASSERT_EQ(::mkdir(QByteArray(native + sub).constData(), 0700), 0);
    writeBytes(native + "/a/f", "twenty bytes of text");
    writeBytes(native + "/b/f", "twenty bytes of text");
    writeBytes(native + "/c/t", "the one file");
    for (const char* at : {"/a/same", "/b/same"})
        ASSERT_EQ(::symlink("f", QByteArray(native + at).constData()), 0);
    for (const char* at : {"/a/up", "/b/up"})
        ASSERT_EQ(::symlink("../c/t", QByteArray(native + at).constData()), 0);
    const QStringList expected{"a/f b/f", "a/up b/up"};
    EXPECT_EQ(groupLines(testing_support::groupsOfFoundItems(search(root, false)), root), expected);
    EXPECT_EQ(driverGroups(root, false), expected);
    removeTree(root);
}

// Every walked item's path holds the bytes the walk has always given it (the folder's path, one
// separator, the entry's name), whether the location is given with a trailing separator or not, at
// every depth and for names of every length; entries with short names share their folder's bytes.
TEST(OddItemsSearch, WalkedPathsHoldTheFolderAndTheName)
{
    const QString root = makeScratchFolder("walked");
    const QByteArray native = pl::encodeNativePath(root);
    const QByteArray inlineName(pl::NativePath::kInlineName, 'i');
    const QByteArray longFolder(40, 'F');
    const std::vector<QByteArray> files = {
        "f0066637.bin",
        "a/" + inlineName.left(inlineName.size() - 1),
        "a/" + inlineName,
        "a/" + inlineName + "j",
        "a/" + QByteArray(120, 'L'),
        "a/x\xfe\xff.bin",
        "a/b/c/deep.txt",
        longFolder + "/inside.txt",
        longFolder + "/" + inlineName + "_long",
    };
    ASSERT_EQ(::mkdir(QByteArray(native + "/a").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QByteArray(native + "/a/b").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QByteArray(native + "/a/b/c").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QByteArray(native + "/" + longFolder).constData(), 0700), 0);
    std::vector<QByteArray> expected;
    for (const QByteArray& file : files) {
        writeBytes(native + "/" + file, "the same bytes in every file");
        expected.push_back(native + "/" + file);
    }
    std::sort(expected.begin(), expected.end());

    for (const QString& location : QStringList{root, root + u'/'}) {
        testing_support::QuietSearchDelegate delegate;
        std::vector<QByteArray> found;
        testing_support::runSearchToEnd(
            contentCriteria(false), {testing_support::folderLocation(location)}, delegate, [&](const TreeToCheck& node) {
                const pl::NativePath& path = node.info.ref.nativePath;
                const QByteArray bytes = path.toByteArray();
                found.push_back(bytes);
                EXPECT_EQ(path.lastComponent(), bytes.mid(bytes.lastIndexOf('/') + 1));
                EXPECT_EQ(path.sharesFolder(), path.lastComponent().size() <= pl::NativePath::kInlineName)
                    << bytes.constData();
            });
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << location.toStdString();
    }
    removeTree(root);
}

TEST(OddItemsSearch, AFolderMountedTwiceShowsNoFileAsItsOwnCopy)
{
    // Each file of the folder is seen at two paths; removing either removes the only copy. Hard links
    // inside it are two names all the same, so they stay a group (once).
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "mounting a folder needs root and unshare";
    const QString root = makeScratchFolder();
    const QByteArray native = pl::encodeNativePath(root);
    ASSERT_EQ(::mkdir(QByteArray(native + "/data").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QByteArray(native + "/view").constData(), 0700), 0);
    writeBytes(native + "/data/single.txt", "one file, one name");
    writeBytes(native + "/data/linked.txt", "one file, two names");
    ASSERT_EQ(::link(QByteArray(native + "/data/linked.txt").constData(), QByteArray(native + "/data/linked-too.txt").constData()), 0);

    // The mount lives in a namespace of its own, gone with the command run in it.
    const auto inMountedView = [&](const QString& command, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("unshare"), QStringList{"--mount", "--propagation", "private", "sh", "-c",
                                                             "mount --bind \"$1\" \"$2\" && " + command, "sh",
                                                             root + "/data", root + "/view"}
                                                      + arguments);
        EXPECT_TRUE(process->waitForFinished(60000));
        return process;
    };
    const auto probe = inMountedView(QStringLiteral("true"), {});
    if (probe->exitStatus() != QProcess::NormalExit || probe->exitCode() != 0) {
        removeTree(root);
        GTEST_SKIP() << "no mount here: " << probe->readAllStandardError().constData();
    }
    const auto driver = inMountedView(QStringLiteral("exec \"$3\" \"$4\""), {QStringLiteral(SORVANE_DRIVER_PATH), root});
    ASSERT_EQ(driver->exitCode(), 0) << driver->readAllStandardError().constData();
    QStringList names;  // of the paths printed, whichever of the two folders they were found in
    for (const QByteArray& path : driver->readAllStandardOutput().split('\n')) {
        if (!path.isEmpty())
            names << QString::fromUtf8(path).mid(root.size() + 1).section(u'/', 1);
    }
    names.sort();
    EXPECT_EQ(names.join(u' '), QStringLiteral("linked-too.txt linked.txt"));
    removeTree(root);
}

// Below a folder chain longer than one path may name, the walk still reaches every file and the
// content comparison reads them, small and large (the large ones go through the read-ahead workers):
// through the engine and through the driver.
TEST(OddItemsSearch, FilesDeeperThanThePathLimitAreFoundAndCompared)
{
    const QString root = makeScratchFolder("deep-search");
    const QByteArray native = pl::encodeNativePath(root);
    const testing_support::DeepFolder deep(native, QByteArray(250, 'd'));
    ASSERT_TRUE(deep.isMade());
    ASSERT_GT(deep.path().size(), PATH_MAX);
    QByteArray large(100000, 'L');
    QByteArray nearTwin = large;
    nearTwin[nearTwin.size() - 1] = 'M';
    ASSERT_TRUE(deep.write("large-1.bin", large));
    ASSERT_TRUE(deep.write("large-2.bin", large));
    ASSERT_TRUE(deep.write("near-twin.bin", nearTwin));
    ASSERT_TRUE(deep.write("small-1.txt", "a small twin"));
    ASSERT_TRUE(deep.write("small-2.txt", "a small twin"));
    writeBytes(native + "/large-top.bin", large);

    // A group as the names of its members, the deep ones marked by where they lie.
    const auto named = [&](const QString& path) {
        const QByteArray bytes = pl::encodeNativePath(path);
        const QByteArray name = bytes.mid(bytes.lastIndexOf('/') + 1);
        return QString::fromUtf8(bytes.startsWith(QByteArray(deep.path() + "/")) ? "deep/" + name : name);
    };
    std::map<unsigned, QStringList> byGroup;
    for (const Found& item : search(root, false))
        byGroup[item.groupId].append(named(item.path));
    QStringList lines;
    for (auto& [id, names] : byGroup) {
        names.sort();
        lines << names.join(u' ');
    }
    lines.sort();
    EXPECT_EQ(lines, QStringList({"deep/large-1.bin deep/large-2.bin large-top.bin", "deep/small-1.txt deep/small-2.txt"}));

    QStringList fromDriver;
    for (const QString& line : driverGroups(root, false)) {
        QStringList names;
        for (const QString& relative : line.split(u' '))
            names << named(root + u'/' + relative);
        names.sort();
        fromDriver << names.join(u' ');
    }
    fromDriver.sort();
    EXPECT_EQ(fromDriver, lines);
    removeTree(root);
}

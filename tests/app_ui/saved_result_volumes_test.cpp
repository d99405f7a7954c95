// Saved results whose items' inode numbers are not theirs any more: a file deleted and its number given
// to a new folder, and a stick pulled and plugged in again, which numbers its items anew.
#include "tests/app_ui/saved_result_round_trip.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/stick_volume.h"
#include "tests/common/loop_device.h"
#include "tests/common/run_tool.h"

#include "platform/volumetraits.h"

#include <iostream>
#include <functional>
#include <memory>

#include <QUuid>

using namespace saved_result_testing;

namespace {

const std::map<QString, QByteArray> kTree{{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                          {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')},
                                          {"e.bin", QByteArray(200, 'y')},     {"lonely.txt", QByteArray(50, 'q')}};

bool writeTree(const QString& root)
{
    for (const auto& [relative, bytes] : kTree)
        if (!testing_support::writeFile(root + QLatin1Char('/') + relative, bytes))
            return false;
    return true;
}

ino_t inodeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

dev_t deviceOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// Deletes the file and makes folders beside it until the file system gives one of them the file's inode
// number, as ext4 does at once; the folder that got it, or empty when none did.
QString folderTakingTheNumberOf(const QString& file)
{
    const ino_t number = inodeOf(file);
    if (number == 0 || !QFile::remove(file))
        return {};
    const QString parent = QFileInfo(file).path();
    for (int i = 0; i < 64; ++i) {
        const QString folder = parent + QStringLiteral("/Holiday %1").arg(i);
        if (!QDir().mkdir(folder))
            return {};
        if (inodeOf(folder) == number)
            return folder;
    }
    return {};
}

// A small ext4 volume of the test's own, loop-mounted, so that no other process takes the numbers it
// frees. With inodes of 128 bytes it keeps no creation date, as on ext3 and ext2: nothing but what the save
// wrote tells an item from the one given its number.
class LoopExt4Volume {
public:
    enum class CreationDates { Kept, None };
    LoopExt4Volume(const QString& scratch, CreationDates dates)
    {
        if (::geteuid() != 0) {
            skipReason_ = QStringLiteral("mounting a volume needs root");
            return;
        }
        image_ = scratch + QStringLiteral("/volume.img");
        QFile file(image_);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20)) {
            skipReason_ = QStringLiteral("no image file can be made");
            return;
        }
        file.close();
        QString output;
        QStringList format{"-q", "-F", "-U", QUuid::createUuid().toString(QUuid::WithoutBraces)};
        if (dates == CreationDates::None)
            format << "-I" << "128";
        if (!testing_support::runTool(QStringLiteral("mkfs.ext4"), format << image_, &output)) {
            skipReason_ = QStringLiteral("no ext4 image can be made here: ") + output;
            return;
        }
        mountPoint_ = scratch + QStringLiteral("/mnt");
        QDir().mkpath(mountPoint_);
        mountOn(std::make_unique<testing_support::LoopDevice>(image_));
    }
    ~LoopExt4Volume()
    {
        // Lazily: the test's windows may still hold a look at it.
        if (!path_.isEmpty())
            testing_support::runTool(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    }
    LoopExt4Volume(const LoopExt4Volume&) = delete;
    LoopExt4Volume& operator=(const LoopExt4Volume&) = delete;

    // Pulled and plugged into another slot: the same disk at the same place, under another device number.
    bool replugIntoAnotherSlot()
    {
        QString output;
        if (path_.isEmpty() || !testing_support::runTool(QStringLiteral("umount"), {path_}, &output))
            return false;
        path_.clear();
        // Attached before the old slot lets go, so that it cannot be given the same one.
        auto other = std::make_unique<testing_support::LoopDevice>(image_);
        disk_.reset();
        return mountOn(std::move(other));
    }

    QString path() const { return path_; }
    QString skipReason() const { return skipReason_; }

private:
    bool mountOn(std::unique_ptr<testing_support::LoopDevice> disk)
    {
        disk_ = std::move(disk);
        if (!disk_->attached()) {
            skipReason_ = QStringLiteral("no loop device can hold the image here: ") + disk_->error();
            return false;
        }
        QString output;
        if (!testing_support::runTool(QStringLiteral("mount"), {disk_->path(), mountPoint_}, &output)) {
            skipReason_ = QStringLiteral("a loop image cannot be mounted here: ") + output;
            return false;
        }
        path_ = mountPoint_;
        return true;
    }

    std::unique_ptr<testing_support::LoopDevice> disk_;
    QString image_;
    QString mountPoint_;
    QString path_;
    QString skipReason_;
};

// The person's answers to a Trash of everything: go on without logs, and let every last copy go.
class TrashEverything : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {true, true}; }
    void showStopExecutionError(const QString&) override {}
    void showErrorReport(const QList<QVSVErrorReportLine>&) override {}
};

}  // namespace

// The saved c.bin deleted and its inode number given at once to a new folder beside it, which holds a
// file: reopened, c.bin is not found, the folder is not shown in its place, and a Trash of everything
// the list shows leaves the folder and what it holds. On a volume that keeps creation dates and on one
// that keeps none, where only the kind and content date the save wrote tell the folder from the file;
// the same with a document of an older save, which wrote no kind.
TEST_F(SavedResultRoundTrip, AFileWhoseInodeNumberANewFolderTookIsNotFoundAndTheFolderIsNeitherShownNorTrashed)
{
    const QString scratch = testing_support::makeScratchFolder(QStringLiteral("taken-numbers"));
    LoopExt4Volume noDates(scratch, LoopExt4Volume::CreationDates::None);
    struct Case {
        const char* what;
        QString root;  // empty: not to be had here
        QString skipped;
    };
    const Case cases[] = {
        {"a volume that keeps creation dates", root, {}},
        {"a volume that keeps none",
         noDates.path().isEmpty() ? QString() : noDates.path() + QStringLiteral("/tree"), noDates.skipReason()},
    };
    int ran = 0;
    QStringList skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root.isEmpty()) {
            skipped.append(QString::fromLatin1(c.what) + QStringLiteral(": ") + c.skipped);
            continue;
        }
        root = c.root;
        ASSERT_TRUE(root == cases[0].root || writeTree(root));
        QVSVResultPanel* window = searchAndWait();
        ASSERT_TRUE(window);
        ASSERT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root),
                  QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
        ASSERT_TRUE(saveThroughMenu(window, documentPath));
        // The same document as an older save wrote it: identities without the kind or the change time.
        const QString olderPath = QFileInfo(documentPath).path() + "/older.svli";
        {
            QFile saved(documentPath);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(saved.readAll());
            ASSERT_TRUE(read);
            std::vector<saved_result::FoundItemEntry> older = read->items;
            for (saved_result::FoundItemEntry& entry : older) {
                ASSERT_TRUE(entry.identity && entry.identity->kindKnown && !entry.identity->isDirectory);
                entry.identity->kindKnown = false;
                entry.identity->changeKnown = false;
            }
            writeDocument(olderPath, older, documentPath);
        }

        const QString folder = folderTakingTheNumberOf(root + "/c.bin");
        if (folder.isEmpty()) {
            skipped.append(QString::fromLatin1(c.what) + QStringLiteral(": the file system gave the number to no new folder"));
            continue;
        }
        ASSERT_TRUE(testing_support::writeFile(folder + "/keep.txt", "what the folder holds"));

        QVSVResultPanel* restored = nullptr;
        QStringList shown;
        for (const QString& document : {olderPath, documentPath}) {
            SCOPED_TRACE(document.toStdString());
            QVSVSavedResult::Outcome outcome;
            restored = openAndWait(document, &outcome);
            ASSERT_TRUE(restored);
            EXPECT_EQ(outcome.notFound, 1u) << "c.bin";
            shown.clear();
            for (const QVSVFoundItemPtr& item : restored->resultList()->foundItemsCntrl()->items())
                shown.append(item->storedRef().path().mid(root.size() + 1));
            shown.sort();
            EXPECT_EQ(shown.join(", ").toStdString(), "a/one.txt, b/one.txt, d.bin, e.bin") << "never the folder";
        }
        QVSVResultList& list = *restored->resultList();

        QVSVBasketCntrl& baskets = column(restored);
        ASSERT_TRUE(waitUntil([&] { return !baskets.isWorking() && list.jobDidTerminate(); }, 10000));
        // Trash on the whole list, every last copy let go as the person answers.
        TrashEverything answers;
        QVSVResultListActions* actions = list.moveActions();
        actions->setQuestions(&answers);
        ASSERT_TRUE(list.trashAction());
        actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
        const bool trashed = waitUntil([&] {
            return std::none_of(shown.begin(), shown.end(), [&](const QString& path) { return QFileInfo::exists(root + "/" + path); });
        }, 30000);
        const bool ended = waitUntil([&] { return list.jobDidTerminate() && !list.actionsAreBusy() && !baskets.isWorking(); }, 30000);
        actions->setQuestions(nullptr);
        ASSERT_TRUE(trashed && ended) << titles(alerts.alerts()).join("; ").toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_TRUE(QFileInfo::exists(folder + "/keep.txt"));
        ++ran;
    }
    if (ran == 0)
        GTEST_SKIP() << skipped.join("; ").toStdString();
    for (const QString& reason : skipped)
        std::cout << "[ note ] not tried on " << reason.toStdString() << std::endl;
}

// A result saved from a stick, the stick pulled and plugged in again: its device and every inode number
// are new. The document opens with its items found at their paths and its groups whole; c.bin, renamed
// behind the volume's back meanwhile (as on another computer), is not found: no inode number of the
// earlier mount names anything on this one.
namespace {

// The road of a result saved on a stick: the tree searched and saved, c.bin renamed and the stick
// replugged by pullAndReplug, the document opened again. Answers the window opened, or null.
QVSVResultPanel* reopenAfterAReplug(SavedResultRoundTrip& test, const std::function<bool()>& pullAndReplug)
{
    EXPECT_TRUE(writeTree(test.root));
    QVSVResultPanel* window = test.searchAndWait();
    if (!window)
        return nullptr;
    EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), test.root),
              QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    if (!test.saveThroughMenu(window, test.documentPath) || !pullAndReplug())
        return nullptr;
    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = test.openAndWait(test.documentPath, &outcome);
    if (!restored)
        return nullptr;
    EXPECT_EQ(outcome.notFound, 1u) << "c.bin";
    EXPECT_EQ(groupedPaths(*restored->resultList()->foundItemsCntrl(), test.root),
              QStringList({"a/one.txt,b/one.txt", "d.bin,e.bin"}));
    return restored;
}

}  // namespace

TEST_F(SavedResultRoundTrip, AResultSavedOnAStickOpensAfterAReplugWithItsItemsAtTheirPathsAndNoneLookedUpByInode)
{
    RefusingVolume volume(QString{}, QStringLiteral("newinodes"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_FALSE(pl::inodeNumbersLastAt(volume.path()));
    root = volume.filePath(QStringLiteral("tree"));
    QVSVResultPanel* restored = reopenAfterAReplug(*this, [&] {
        const ino_t before = inodeOf(root + "/d.bin");
        EXPECT_TRUE(QFile::rename(volume.backingPath(QStringLiteral("tree/c.bin")),
                                  volume.backingPath(QStringLiteral("tree/c renamed.bin"))));
        if (!volume.remount())
            return false;
        EXPECT_NE(inodeOf(root + "/d.bin"), before) << "the stick numbers its items anew";
        return true;
    });
    ASSERT_TRUE(restored) << volume.skipReason().toStdString();
    for (const QVSVFoundItemPtr& item : restored->resultList()->foundItemsCntrl()->allItems())
        EXPECT_EQ(item->storedRef().inode, inodeOf(item->storedRef().path())) << "the item of this mount";
}

// A manual basket saved on a volume whose numbers change at every lookup comes back with its items: they
// are known by their place there, never by the numbers they had when saved.
TEST_F(SavedResultRoundTrip, AManualBasketOfItemsOnAVolumeGivingNewNumbersAtEveryLookupComesBackWhole)
{
    RefusingVolume volume(QString{}, QStringLiteral("lookupinodes,ctimeismtime"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    root = volume.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(writeTree(root));
    QVSVResultPanel* saved = searchAndWait();
    ASSERT_TRUE(saved);
    QVSVFoundItemList keep;
    for (const QVSVFoundItemPtr& item : saved->resultList()->foundItemsCntrl()->allItems())
        if (item->storedRef().path().endsWith("a/one.txt") || item->storedRef().path().endsWith("d.bin"))
            keep.push_back(item);
    ASSERT_EQ(keep.size(), 2u);
    QVSVBasketCntrl& savedColumn = column(saved);
    const int manual = savedColumn.newManualBasket("Keep these");
    std::unique_ptr<QMimeData> drag(QVSVBasketCntrl::mimeDataForItems(saved->windowId(), keep));
    ASSERT_TRUE(savedColumn.dropItems(drag.get(), manual));
    ASSERT_TRUE(saveThroughMenu(saved, documentPath));
    RefusingVolume::dropKernelCaches();

    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
    ASSERT_TRUE(restored);
    EXPECT_EQ(outcome.notFound, 0u);
    QVSVBasketCntrl& restoredColumn = column(restored);
    const int last = restoredColumn.basketsCount() - 1;
    ASSERT_TRUE(restoredColumn.isBasketManualAtIndex(last));
    QStringList inBasket;
    for (const QVSVFoundItemPtr& item : restoredColumn.manualItemsAtIndex(last))
        inBasket.append(item->storedRef().path().mid(root.size() + 1));
    inBasket.sort();
    EXPECT_EQ(inBasket, QStringList({"a/one.txt", "d.bin"}));
}

// An ext4 disk plugged into another slot: the same inode numbers under another device number. Its items are
// found at their paths; c.bin, renamed meanwhile, is not looked for under the old device's numbers.
TEST_F(SavedResultRoundTrip, AResultSavedOnAnExt4DiskOpensAfterItWasPluggedIntoAnotherSlot)
{
    LoopExt4Volume disk(testing_support::makeScratchFolder(QStringLiteral("another-slot")),
                        LoopExt4Volume::CreationDates::Kept);
    if (disk.path().isEmpty())
        GTEST_SKIP() << disk.skipReason().toStdString();
    root = disk.path() + QStringLiteral("/tree");
    dev_t before = 0;
    ASSERT_TRUE(reopenAfterAReplug(*this, [&] {
        before = deviceOf(root + "/d.bin");
        return QFile::rename(root + "/c.bin", root + "/c renamed.bin") && disk.replugIntoAnotherSlot();
    })) << disk.skipReason().toStdString();
    EXPECT_NE(deviceOf(root + "/d.bin"), before) << "another slot, another device number";
    for (const auto& entry : road().resultWindows())
        if (QVSVResultPanel* shown = resultWindow(entry))
            shown->panel()->close();
    ASSERT_TRUE(waitUntil([&] { return road().resultWindows().empty(); }, 5000));
}

// The same on a real exFAT stick where exfat-fuse is installed: a file renamed on the stick after the save is
// not found, the others are, at their paths, after a replug.
TEST_F(SavedResultRoundTrip, AResultSavedOnARealExFatStickOpensAfterAReplugWithItsItemsAtTheirPaths)
{
    StickVolume stick;
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    root = stick.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(reopenAfterAReplug(*this, [&] {
        return QFile::rename(root + "/c.bin", root + "/c renamed.bin") && stick.remount();
    })) << stick.skipReason().toStdString();
    // The windows let their items go before the stick is unmounted.
    for (const auto& entry : road().resultWindows())
        if (QVSVResultPanel* shown = resultWindow(entry))
            shown->panel()->close();
    ASSERT_TRUE(waitUntil([&] { return road().resultWindows().empty(); }, 5000));
}

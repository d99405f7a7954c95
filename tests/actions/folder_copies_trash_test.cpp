// A folder found as a copy of another moves as one item, checked whole first: anything changed, added or
// removed inside it since the search keeps it where it is.
#include "safety_harness.h"

#include "actions/QVSVFoundItemMoves.h"
#include "results/QVSVFoundItem.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Gives any folder the same three files with the same names and bytes, so two folders filled by it
// are copies of each other. A failed ASSERT here returns only from this helper, and the calling
// test runs on.
void writePhotos(const QString& folder)
{
    ASSERT_TRUE(writeFile(folder + "/2019/beach.jpg", QByteArray(3000, 'b')));
    ASSERT_TRUE(writeFile(folder + "/2020/snow.jpg", QByteArray(5000, 's')));
    ASSERT_TRUE(writeFile(folder + "/cover.jpg", QByteArray(700, 'c')));
    // An old date, so that a rewrite gives another one whatever the clock's grain.
    const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
    // Only snow.jpg is dated back: it is the one file a test rewrites at an unchanged size, so its
    // date has to differ afterwards.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + "/2020/snow.jpg").constData(), old, 0), 0);
}

// The folders found as copies below root, as the result window hands them to its jobs, by their names;
// whether the result says that no item holds another (what the window tells its jobs).
std::map<QString, QVSVFoundItemPtr> foundFolders(const QString& root, bool* excludeFolder)
{
    // Keyed by name, so two found folders of the same name would fall into one entry; the tests
    // give each folder its own name.
    std::map<QString, QVSVFoundItemPtr> found;
    // One counter serves all items of the run, so its member count is that of a single group only
    // when the search finds one group, as with photos and copy.
    auto counter = std::make_shared<QVSVGroupCounter>();
    testing_support::QuietSearchDelegate delegate;
    QVSVFoundItemId id = 1;
    // The callback works on this function's locals by reference, so the search has to be over
    // before they go out of scope.
    const testing_support::SearchRun run = testing_support::runSearchToEnd({{"isFolderCopies", true}, {"folderCopiesStruct", QVariantMap{{"whichItem", 1}}}},
                                    {testing_support::folderLocation(root)}, delegate, [&](const TreeToCheck& node) {
                                        ++counter->members;
                                        const QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, counter, id++);
                                        found[item->name()] = item;
                                    });
    *excludeFolder = run.info.value("excludeFolder").toBool();
    return found;
}

// Holds the engine and what a search told about it: foundFolders() fills excludeFolder, and
// trash() then hands that value to the engine. A test that calls trash() without searching first
// sends false.
class FolderCopiesTrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        // The engine is given the address of the member, so a test can assign a fresh
        // ScriptedQuestions to it and the engine goes on using the same object.
        engine.setQuestions(&questions);
    }
    QVSVMoveResult trash(const QList<QVSVFoundItemPtr>& items, bool keepLast)
    {
        QVSVMoveSettings settings;
        // With 1 the last member of a group is to be kept, with 0 that rule is off.
        settings.securityTrash = keepLast ? 1 : 0;
        engine.setSettings(settings);
        QVSVMoveRequest request;
        request.isTrash = true;
        request.isSameSearch = true;
        request.excludeFolder = excludeFolder;
        for (const QVSVFoundItemPtr& item : items)
            request.items.append(moveItemFromFoundItem(item));
        return run(engine, request);
    }
    // Declared before the engine, so it is destroyed after the engine that points to it.
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
    bool excludeFolder = false;
};

TEST_F(FolderCopiesTrash, AFolderChangedInsideSinceTheSearchStays)
{
    // Each case changes one thing inside a subfolder and leaves the direct entries of the copy
    // alone, so looking at the top folder only would not show it. The first keeps names and sizes
    // (5000 bytes stay 5000), which leaves the date to tell.
    const struct {
        const char* what;
        std::function<void(const QString& copy)> change;
    } cases[] = {
        {"an inner file rewritten with as many bytes",
         [](const QString& c) { ASSERT_TRUE(writeFile(c + "/2020/snow.jpg", QByteArray(5000, 'S'))); }},
        {"a file added deep inside", [](const QString& c) { ASSERT_TRUE(writeFile(c + "/2019/new.jpg", "new")); }},
        {"an inner file removed", [](const QString& c) { ASSERT_TRUE(QFile::remove(c + "/2019/beach.jpg")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        questions = ScriptedQuestions();
        const QString root = makeScratchFolder("folder-trash");
        writePhotos(root + "/photos");
        writePhotos(root + "/copy");
        // The search has to see the untouched copy; the change comes after it.
        std::map<QString, QVSVFoundItemPtr> found = foundFolders(root, &excludeFolder);
        ASSERT_EQ(found.size(), 2u);
        // Looking up a missing name with [] would insert a null item, so the name is checked
        // before it is used below.
        ASSERT_TRUE(found.count("copy"));
        SafetyHarness harness({root}, makeScratchFolder("outside"));
        c.change(root + "/copy");
        // Taken after the change, so that what the test itself altered or removed is the starting
        // point and not a loss.
        harness.snapshot();
        // Keeping the last copy is off and photos still stands, so a folder that stays can only
        // have stayed because of the change.
        const QVSVMoveResult result = trash({found["copy"]}, false);
        // One failure for the whole folder, not one for each inner item.
        EXPECT_EQ(result.count(QVSVFailureKind::Changed), 1);
        EXPECT_EQ(result.handledCount, 0);
        // cover.jpg was not touched by any case, so its presence shows that the unchanged part did
        // not go alone.
        EXPECT_TRUE(exists(root + "/copy/cover.jpg"));
        EXPECT_TRUE(harness.nothingLost());
    }
}

TEST_F(FolderCopiesTrash, AnUnchangedCopyGoesWholeAndTheLastCopyStays)
{
    const QString root = makeScratchFolder("folder-trash");
    writePhotos(root + "/photos");
    writePhotos(root + "/copy");
    std::map<QString, QVSVFoundItemPtr> found = foundFolders(root, &excludeFolder);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found["copy"]->size(), 3000u + 5000u + 700u);
    // Three files and the two subfolders 2019 and 2020; the folder itself is not counted.
    EXPECT_EQ(found["copy"]->heldItemCount(), 5u);
    EXPECT_EQ(found["copy"]->kindToShow(), QStringLiteral("Folder of 5 items"));

    // Both asked for: the group's last folder is kept, as the last file of a group is.
    const QVSVMoveResult result = trash({found["copy"], found["photos"]}, true);
    EXPECT_EQ(result.handledCount, 1);
    // Exactly one of the two is left; which one is not laid down, so the next line finds out.
    EXPECT_NE(exists(root + "/copy"), exists(root + "/photos"));
    const QString kept = root + (exists(root + "/copy") ? "/copy" : "/photos");
    EXPECT_TRUE(exists(kept + "/2020/snow.jpg"));
    const QStringList trashed = trashedNames();
    // One entry for the folder as a whole. Its name is read from the Trash, not assumed to be the
    // original one.
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(exists(homeTrash() + "/files/" + trashed.first() + "/2019/beach.jpg"));
}

// On a stick whose item numbers change at every lookup, an unchanged copied folder still moves, and one
// changed inside still stays.
TEST_F(FolderCopiesTrash, OnAVolumeGivingNewNumbersAtEveryLookupTheFolderIsToldByItsItems)
{
    RefusingVolume stick(QString{}, QStringLiteral("lookupinodes"));
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    const QString root = stick.filePath(QStringLiteral("photos-stick"));
    writePhotos(root + "/photos");
    writePhotos(root + "/copy");
    writePhotos(root + "/other");
    // The extra 900 bytes set this pair apart from photos and copy, so the search finds two pairs,
    // four folders in all.
    ASSERT_TRUE(writeFile(root + "/other/extra.jpg", QByteArray(900, 'e')));
    writePhotos(root + "/other-copy");
    ASSERT_TRUE(writeFile(root + "/other-copy/extra.jpg", QByteArray(900, 'e')));
    std::map<QString, QVSVFoundItemPtr> found = foundFolders(root, &excludeFolder);
    ASSERT_EQ(found.size(), 4u);
    // Added after the search, so the found item still describes the folder without it.
    ASSERT_TRUE(writeFile(root + "/other-copy/2019/new.jpg", "new"));

    QVSVMoveSettings settings;
    engine.setSettings(settings);
    QVSVMoveRequest request;
    request.isSameSearch = true;
    request.excludeFolder = excludeFolder;
    // The destination lies on the same stick, so both the check and the move take place on the
    // volume with changing numbers.
    request.destination = stick.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().mkpath(request.destination));
    request.items = {moveItemFromFoundItem(found["copy"]), moveItemFromFoundItem(found["other-copy"])};
    const QVSVMoveResult result = run(engine, request);
    // Of the two folders asked for, copy goes and other-copy is refused; one refusal does not stop
    // the other move.
    EXPECT_EQ(result.handledCount, 1);
    EXPECT_EQ(result.count(QVSVFailureKind::Changed), 1);
    EXPECT_FALSE(exists(root + "/copy"));
    EXPECT_TRUE(exists(root + "/other-copy/2019/new.jpg"));
}

}  // namespace

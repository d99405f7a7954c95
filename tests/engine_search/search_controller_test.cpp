/*
 * Runs whole searches over small file trees built in scratch folders and compares the groups,
 * labels, counters and result flags with values worked out while the files are written. Criteria
 * and location maps go through runSearch into the engine. A delegate takes the engine's progress
 * calls and can ask it to stop, and each found node is flattened into an Outcome that the checks
 * read. Static counts of live nodes, queue cells and threads show whether a run has given
 * everything back. Other tests call the engine, the thread priority functions and the name
 * dropping functions directly, without a search.
 */
#include "engine/criteria/CriteriaSetFile.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ItemNameInPath.h"
#include "engine/search/ResultRelease.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/ThreadPriority.h"
#include "platform/notify.h"
#include "platform/volumes.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <sys/xattr.h>
#include <unistd.h>

// gtest looks this up through the argument's own namespace, so it has to stand outside the unnamed
// namespace below. Inside it the lookup would miss it, and a failed check would not print the
// text.
void PrintTo(const CompactString& text, std::ostream* out) { *out << '"' << text.get().toStdString() << '"'; }

namespace {

using testing_support::contentCriteria;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Stands in for the user interface during a search. The engine may call in from several threads
// while the test's thread sets or reads the same values, hence the atomics. A test sets the
// switches before the run and reads the recorded values after it.
class TestDelegate final : public QVSVSearchDelegate {
public:
    void prepareToSearch() override { prepared = true; }
    // Doubles as a probe: it notes the nice value of whichever thread asks, so highestNice ends as
    // the highest value among the threads that polled for a stop.
    bool wasStopped() override
    {
        const int nice = engine_walk::currentThreadNiceValue();
        int seen = highestNice.load();
        // An atomic maximum. A failed exchange reloads seen, so the loop ends once this value is
        // stored or another thread has stored one at least as high. With -100 held, nice 0 is
        // stored; a later 4 replaces it, and a later 0 changes nothing.
        while (nice > seen && !highestNice.compare_exchange_weak(seen, nice)) {
        }
        return stop.load();
    }
    void stopAction() override { stop = true; }
    void setIsSearching(bool searching) override { isSearching = searching; }
    void setLocationName(const QVariantMap&) override {}
    void setMainInfoName(const QString&) override {}
    void setFoundCount(uint32_t) override {}
    // A report of 0 does not trigger the stop, so at least one item has been checked before the
    // engine is asked to end.
    void setCheckedCount(uint32_t count) override
    {
        if (stopAfterFirstCheck && count > 0)
            stop = true;
    }
    // Keeps just the latest total, so after the run it holds the engine's final figure and not a
    // sum.
    void setItemsToCheckCount(uint32_t count) override { lastItemsToCheck = count; }

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> lastItemsToCheck{0};
    std::atomic<bool> stopAfterFirstCheck{false};
    // Starts below the lowest nice value there is (-20), so the first sample replaces it. If it is
    // still -100 after a run, no thread called wasStopped.
    std::atomic<int> highestNice{-100};
    // Starts as true so that a false after the run can only come from the engine's own call.
    std::atomic<bool> isSearching{true};
    bool prepared = false;
};

// Asks for files without a twin: isSame is off and isUnique on, while the content settings still
// decide what counts as a twin.
QVariantMap uniqueContentCriteria()
{
    return {{"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", false}, {"isUnique", true}, {"isSameData", true},
                                       {"isSameResource", true}}},
            {"isContent", true},
            {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
}

// Builds one entry of the location list. The excluded paths go through the same conversion as the
// location itself, so both reach the engine in one form. With no exclusions the key is still
// there, holding an empty list.
QVariantMap location(const QString& native, const QStringList& excluded = {})
{
    QVariantList excludedList;
    for (const QString& path : excluded)
        excludedList.append(pl::volumesPathFromNativePath(path));
    return {{location_keys::path, pl::volumesPathFromNativePath(native)},
            {location_keys::name, QFileInfo(native).fileName()},
            {location_keys::excluded, excludedList}};
}

// A flat copy of what the checks need from a result node, so that no Outcome keeps a pointer into
// the tree after the search.
struct Found {
    QString path;
    unsigned groupId = 0;
    // 0 stands for a node that has no group counter, as an item found by a unique search.
    uint64_t groupCount = 0;
    int label = 0;
};

struct Outcome {
    QVariantMap info;
    std::vector<Found> items;
    bool received = false;
    // Groups of paths (sorted), sorted by their first path; ungrouped items alone.
    std::vector<QStringList> groups() const { return testing_support::groupsOfFoundItems(items); }
};

// Runs a search to its end and takes the result over as a result window does.
Outcome runSearch(const QVariantMap& criteria, const QVariantList& locations, TestDelegate* delegate = nullptr)
{
    // Serves callers that pass no delegate. It has to outlive the search, which it does because
    // runSearchToEnd hands back a finished run before this function returns.
    TestDelegate local;
    Outcome outcome;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        criteria, locations, delegate ? *delegate : local, [&](const TreeToCheck& node) {
            // Every found item reaches the result with its own name.
            EXPECT_EQ(node.info.originalName, QFileInfo(node.info.ref.path()).fileName());
            // The group counter is a pointer and null for ungrouped items, so it is tested before
            // members is read.
            outcome.items.push_back(
                {node.info.ref.path(), node.groupId, node.groupCount ? node.groupCount->members : 0, node.info.label});
        });
    outcome.received = run.received;
    outcome.info = run.info;
    return outcome;
}

// Gives a repeatable pattern: with fill 3 the bytes run 3, 10, 17 and so on. The pattern repeats
// every 256 bytes, so whole blocks of 4096 look alike and only changeAt makes two files of one
// size and fill differ. changeAt must be below size.
QByteArray bytes(int size, char fill, int changeAt = -1)
{
    QByteArray b(size, fill);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + fill) & 0xff);
    // The exclusive or with a nonzero value changes the byte whatever it was, so the two files
    // surely differ, and in this one place.
    if (changeAt >= 0)
        b[changeAt] = char(b[changeAt] ^ 0x5a);
    return b;
}

TEST(SearchController, ContentPairsAcrossBlockBoundaries)
{
    const QString root = makeScratchFolder("content");
    // The sizes lie around multiples of 4096. The changed bytes are the last of the second block
    // (8191 of 8192), the first of the second block (4096 of 8193) and the very first (0 of
    // 12288). The other four sizes are copies, so four groups are expected.
    struct Case {
        int size;
        int changeAt;  // -1: the second file is a copy
    } cases[] = {{1, -1}, {4095, -1}, {4096, -1}, {4097, -1}, {8192, 8191}, {8193, 4096}, {12288, 0}};
    int expectedGroups = 0;
    for (const Case& c : cases) {
        const QString dir = root + "/s" + QString::number(c.size);
        ASSERT_TRUE(writeFile(dir + "/one", bytes(c.size, char(c.size % 251))));
        ASSERT_TRUE(writeFile(dir + "/sub/two", bytes(c.size, char(c.size % 251), c.changeAt)));
        if (c.changeAt < 0)
            ++expectedGroups;
    }
    // Two empty files are equal too, yet they are not added to expectedGroups: the search has to
    // leave them out.
    ASSERT_TRUE(writeFile(root + "/empty1", {}));
    ASSERT_TRUE(writeFile(root + "/empty2", {}));

    // The count is static and so shared by all engines in the process. It is compared with its
    // earlier value, while queue cells and threads are expected to be down to 0.
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    const Outcome outcome = runSearch(contentCriteria(), {location(root)});
    ASSERT_TRUE(outcome.received);
    const auto groups = outcome.groups();
    ASSERT_EQ(int(groups.size()), expectedGroups);
    for (const QStringList& g : groups) {
        ASSERT_EQ(g.size(), 2);
        EXPECT_EQ(QFileInfo(g[0]).fileName(), "one");
        EXPECT_TRUE(g[1].endsWith("/sub/two"));
    }
    for (const Found& f : outcome.items) {
        EXPECT_EQ(f.groupCount, 2u);
        // With a single location no labels are given out: items and the result's current label
        // both stay at -1. Compare the test with three locations, where they run from 0 to 2.
        EXPECT_EQ(f.label, -1);
    }
    EXPECT_EQ(outcome.info.value(search_result_keys::currSorvaneLabel).toInt(), -1);
    EXPECT_EQ(outcome.info.value(search_result_keys::groupCount).toUInt(), unsigned(expectedGroups));
    EXPECT_FALSE(outcome.info.value(search_result_keys::wasStopped).toBool());
    // When nothing is missing the key itself is absent, so a reader of the result can test for the
    // key instead of an empty list.
    EXPECT_FALSE(outcome.info.contains(search_result_keys::missingLocations));
    // Every node came back and was freed; no queue cell or thread is left.
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
    EXPECT_EQ(QVSVSearchController::liveQueueCellCount(), 0);
    EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
}

TEST(SearchController, ResourceForksTakePartInTheComparison)
{
    // Read by the comparison itself and by the read-ahead workers: items with no fork (as the walk saw)
    // and items with one are never taken for each other.
    for (const int size : {5000, 100000}) {
        const QString root = makeScratchFolder("forks");
        const QByteArray data = bytes(size, 3);
        for (const char* name : {"a", "b", "c", "d", "e"})
            ASSERT_TRUE(writeFile(root + "/" + name, data));
        // Stores the fork as an extended attribute of the file. Flags of 0 let the call create or
        // replace it, and a false return means that the file system refused.
        auto setFork = [&](const char* name, const QByteArray& fork) {
            const QByteArray path = QFile::encodeName(root + "/" + name);
            return ::setxattr(path.constData(), "user.com.apple.ResourceFork", fork.constData(), size_t(fork.size()), 0) == 0;
        };
        if (!setFork("a", "fork-one") || !setFork("b", "fork-one") || !setFork("c", "fork-two"))
            GTEST_SKIP() << "no user extended attributes here";
        auto groups = runSearch(contentCriteria(), {location(root)}).groups();
        std::sort(groups.begin(), groups.end());
        // c, with the other fork, has no twin; d and e have no fork at all.
        ASSERT_EQ(groups.size(), 2u) << size;
        EXPECT_EQ(groups[0], (QStringList{root + "/a", root + "/b"})) << size;
        EXPECT_EQ(groups[1], (QStringList{root + "/d", root + "/e"})) << size;
    }
}

TEST(SearchController, NestedAndExcludedLocations)
{
    const QString root = makeScratchFolder("nested");
    ASSERT_TRUE(writeFile(root + "/outer/f1", "same content"));
    ASSERT_TRUE(writeFile(root + "/outer/inner/f2", "same content"));
    ASSERT_TRUE(writeFile(root + "/outer/skipped/f3", "same content"));
    // The path begins with the text "outer" but is no child of it. A nesting or exclusion test on
    // the bare text, without the separator, would mix up the two.
    ASSERT_TRUE(writeFile(root + "/outer-sibling/f4", "same content"));
    // outer/inner is its own location: walked once, with its own label; outer/skipped is excluded.
    const Outcome outcome = runSearch(contentCriteria(),
                                      {location(root + "/outer", {root + "/outer/skipped"}),
                                       location(root + "/outer/inner", {}), location(root + "/outer-sibling", {})});
    const auto groups = outcome.groups();
    ASSERT_EQ(groups.size(), 1u);
    // The sibling comes first because '-' sorts before '/'. f3 has the same content and is absent
    // because its folder is excluded.
    EXPECT_EQ(groups[0], (QStringList{root + "/outer-sibling/f4", root + "/outer/f1", root + "/outer/inner/f2"}));
    std::map<QString, int> labels;
    for (const Found& f : outcome.items)
        labels[QFileInfo(f.path).fileName()] = f.label;
    EXPECT_EQ(labels["f1"], 0);
    EXPECT_EQ(labels["f2"], 1);
    EXPECT_EQ(labels["f4"], 2);
    // Labels follow the order of the locations, so the last one given out for three locations is
    // 2.
    EXPECT_EQ(outcome.info.value(search_result_keys::currSorvaneLabel).toInt(), 2);
    const QVariantList locations = outcome.info.value(search_result_keys::locations).toList();
    ASSERT_EQ(locations.size(), 3);
    // The engine writes the label back into each location's map, which is how a label on an item
    // leads back to its location.
    EXPECT_EQ(locations[1].toMap().value(location_keys::sorvaneLabel).toInt(), 1);
}

TEST(SearchController, SymbolicLinksAreNotFollowed)
{
    const QString root = makeScratchFolder("links");
    const QString outside = makeScratchFolder("outside");
    // If the folder link were followed, x and y would form a group with real; if the file link
    // were followed, it would pair with real. An empty result rules out both.
    ASSERT_TRUE(writeFile(outside + "/x", "linked content"));
    ASSERT_TRUE(writeFile(outside + "/y", "linked content"));
    ASSERT_TRUE(writeFile(root + "/real", "linked content"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(root + "/folderlink").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/real").constData(), QFile::encodeName(root + "/filelink").constData()), 0);
    const auto groups = runSearch(contentCriteria(), {location(root)}).groups();
    EXPECT_TRUE(groups.empty());  // the link to a file is never equal to its target
}

TEST(SearchController, OneDeepTreeIsSharedAndEveryFileFoundOnce)
{
    const QString root = makeScratchFolder("deep");
    QString dir = root + "/top";
    int expected = 0;
    // Twelve levels with four files each make 48 equal files. Each level adds one more folder to
    // the path, so there is deep work to share out.
    for (int level = 0; level < 12; ++level) {
        for (int side = 0; side < 4; ++side) {
            ASSERT_TRUE(writeFile(dir + QString("/s%1/same").arg(side), "shared by all"));
            ++expected;
        }
        dir += "/down";
    }
    // Dot names are left out unless invisible items are searched.
    ASSERT_TRUE(writeFile(root + "/top/.hidden", "shared by all"));
    ASSERT_TRUE(writeFile(root + "/top/.cache/inside", "shared by all"));
    const Outcome outcome = runSearch(contentCriteria(), {location(root)});
    const auto groups = outcome.groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].size(), expected);
    QStringList unique = groups[0];
    // removeDuplicates returns how many entries it took out, so 0 means that no path was handed
    // over twice.
    EXPECT_EQ(unique.removeDuplicates(), 0);
    // The test covers the whole path, so the scratch folder itself must not lie below a folder
    // whose name starts with a dot.
    for (const QString& path : groups[0])
        EXPECT_FALSE(path.contains("/."));
}

TEST(SearchController, WalkersHandOverEveryItemWhateverTheFolderSize)
{
    // Folders around a walker's batch of items, in both walkers' trees and nested: full batches,
    // a remainder, a folder ending on a full batch, an empty one.
    const QString root = makeScratchFolder("batches");
    int expected = 0;
    const int sizes[] = {0, 1, 63, 64, 65, 130, 129};
    for (int top = 0; top < 3; ++top) {
        QString dir = root + QString("/t%1").arg(top);
        // dir grows with each size, so the folders lie inside one another: n0/n1/n63 and so on.
        // The sizes add up to 452 files, and three such chains give 1356.
        for (int size : sizes) {
            dir += QString("/n%1").arg(size);
            // The folder of size 0 gets no file, so it has to be made here or it would not exist
            // for the walk.
            ASSERT_TRUE(QDir().mkpath(dir));
            for (int file = 0; file < size; ++file, ++expected)
                ASSERT_TRUE(writeFile(dir + QString("/f%1").arg(file), "the same"));
        }
    }
    TestDelegate delegate;
    const Outcome outcome = runSearch(contentCriteria(), {location(root)}, &delegate);
    ASSERT_TRUE(outcome.received);
    const auto groups = outcome.groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(int(groups[0].size()), expected);
    EXPECT_EQ(outcome.info.value(search_result_keys::checkedFilesCount).toInt(), expected);
    EXPECT_EQ(int(delegate.lastItemsToCheck.load()), expected) << "the progress shows every item at the end";
    EXPECT_EQ(QVSVSearchController::liveQueueCellCount(), 0);
    EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
}

TEST(SearchController, StopMidWalkLeavesNothingBehind)
{
    const QString root = makeScratchFolder("large");
    // 60 folders of 40 files give 2400, the bound that the checked count must stay under for the
    // stop to have come early.
    for (int folder = 0; folder < 60; ++folder)
        for (int file = 0; file < 40; ++file)
            ASSERT_TRUE(writeFile(root + QString("/d%1/e%2/f%3").arg(folder).arg(folder % 5).arg(file),
                                  QByteArray::number(file)));
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    TestDelegate delegate;
    delegate.stopAfterFirstCheck = true;
    const Outcome outcome = runSearch(contentCriteria(), {location(root)}, &delegate);
    // A stopped search still delivers a result, marked with wasStopped, and has to clean up as
    // fully as one that ran to its end.
    ASSERT_TRUE(outcome.received);
    EXPECT_TRUE(outcome.info.value(search_result_keys::wasStopped).toBool());
    EXPECT_LT(outcome.info.value(search_result_keys::checkedFilesCount).toInt(), 2400);
    EXPECT_FALSE(delegate.isSearching);
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
    EXPECT_EQ(QVSVSearchController::liveQueueCellCount(), 0);
    EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
}

// Counts a folder's entries; a folder that can't be read counts as 0. For /proc/self/fd the
// listing's own open descriptor may be among them, in the earlier and the later count alike.
int entriesIn(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Compares names and sizes but not contents, so files with different bytes can share a group here.
QVariantMap nameSizeCriteria()
{
    return {{"isName", true},
            {"nameStruct", QVariantMap{{"isSame", true}}},
            {"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}}};
}

TEST(SearchController, WalkWithHelpersEndsEveryThreadAndDescriptorWhetherStoppedOrNot)
{
    // Folders of many batches, so that walkers are mid-folder when the stop comes. A name search's
    // walkers read with helpers, a content search's without.
    const QString root = makeScratchFolder("helpers");
    for (int folder = 0; folder < 6; ++folder)
        for (int file = 0; file < 300; ++file)
            ASSERT_TRUE(writeFile(root + QString("/d%1/f%2").arg(folder).arg(file), QByteArray::number(file % 3)));
    // Whatever the first search opens or starts once for the whole process is then already part of
    // the counts taken below.
    TestDelegate warmUp;
    ASSERT_TRUE(runSearch(contentCriteria(), {location(root)}, &warmUp).received);
    // Once the warm-up's threads have all ended: a joined thread may be listed for a moment more.
    int threadsBefore = entriesIn("/proc/self/task");
    // Ends after ten equal readings in a row, about 50 ms of quiet, or after 2000 ms of waiting. A
    // reading that differs from the last sets steady back to 0.
    for (int steady = 0, waited = 0; steady < 10 && waited < 2000; waited += 5) {
        ::usleep(5000);
        const int now = entriesIn("/proc/self/task");
        steady = now == threadsBefore ? steady + 1 : 0;
        threadsBefore = now;
    }
    const int descriptorsBefore = entriesIn("/proc/self/fd");
    struct Case {
        const char* what;
        QVariantMap criteria;
        size_t groups;
    };
    // The contents are 0, 1 or 2 by file % 3, which makes 3 content groups of 600 files. Each of
    // the 300 names occurs in six folders with a size of one byte, which makes 300 groups by name
    // and size.
    const Case cases[] = {{"content", contentCriteria(), 3}, {"name and size", nameSizeCriteria(), 300}};
    for (const Case& c : cases) {
        for (const bool stop : {true, false}) {
            TestDelegate delegate;
            delegate.stopAfterFirstCheck = stop;
            const Outcome outcome = runSearch(c.criteria, {location(root)}, &delegate);
            ASSERT_TRUE(outcome.received);
            const std::string label = std::string(c.what) + (stop ? ", stopped" : ", whole");
            EXPECT_EQ(outcome.info.value(search_result_keys::wasStopped).toBool(), stop) << label;
            // How much a stopped search has found depends on timing, so groups are counted for
            // whole runs only.
            if (!stop) {
                EXPECT_EQ(outcome.groups().size(), c.groups) << label;
            }
            // Gives ended threads up to 2 seconds to leave the listing, so that the equality check
            // does not fail on one that is just disappearing.
            for (int waited = 0; entriesIn("/proc/self/task") > threadsBefore && waited < 2000; waited += 5)
                ::usleep(5000);
            EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore) << label;
            EXPECT_EQ(entriesIn("/proc/self/fd"), descriptorsBefore) << label;
        }
    }
}

TEST(SearchController, UniqueSearchKeepsItemsWithoutTwin)
{
    const QString root = makeScratchFolder("unique");
    ASSERT_TRUE(writeFile(root + "/twin1", "twin"));
    ASSERT_TRUE(writeFile(root + "/d/twin2", "twin"));
    ASSERT_TRUE(writeFile(root + "/odd", "odd one"));
    const Outcome outcome = runSearch(uniqueContentCriteria(), {location(root)});
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].path, root + "/odd");
    // The item belongs to no group, so runSearch found no counter on its node and recorded 0.
    EXPECT_EQ(outcome.items[0].groupCount, 0u);
    EXPECT_TRUE(outcome.info.value(search_result_keys::isUniqueSearch).toBool());
}

// A search for items (no same or unique criterion) hands every item over at once, with its name.
TEST(SearchController, ItemSearchKeepsEveryItemWithItsName)
{
    const QString root = makeScratchFolder("items");
    ASSERT_TRUE(writeFile(root + "/one.txt", "1"));
    ASSERT_TRUE(writeFile(root + "/d/two", "22"));
    // Empty criteria ask for neither same nor unique items. The names are checked inside runSearch
    // for each item handed over, and the count is a lower bound because the folder d may be an
    // item as well.
    const Outcome outcome = runSearch({}, {location(root)});
    EXPECT_FALSE(outcome.info.value(search_result_keys::isSameSearch).toBool());
    EXPECT_GE(outcome.items.size(), 2u);
}

TEST(SearchController, CriteriaSetFileEndToEnd)
{
    const auto criteria =
        criteriaDictionaryFromCriteriaSetFile(QStringLiteral(SORVANE_FIXTURES_DIR "/criteria/content_duplicates.svcri"));
    // Has to come before the criteria are dereferenced: reading an empty optional is undefined.
    ASSERT_TRUE(criteria.has_value());
    const QString root = makeScratchFolder("fixture");
    ASSERT_TRUE(writeFile(root + "/a/1.txt", "duplicate text"));
    ASSERT_TRUE(writeFile(root + "/b/2.txt", "duplicate text"));
    // Has the same 14 bytes of length as the other two and differs in the case of its last letter,
    // so size alone can't tell it apart.
    ASSERT_TRUE(writeFile(root + "/b/3.txt", "duplicate texT"));
    ASSERT_TRUE(writeFile(root + "/empty-a", {}));
    ASSERT_TRUE(writeFile(root + "/empty-b", {}));
    const auto groups = runSearch(*criteria, {location(root)}).groups();
    ASSERT_EQ(groups.size(), 1u);  // empty files are left out
    EXPECT_EQ(groups[0], (QStringList{root + "/a/1.txt", root + "/b/2.txt"}));
}

TEST(SearchController, MissingLocationIsReported)
{
    const QString root = makeScratchFolder("missing");
    ASSERT_TRUE(writeFile(root + "/first/a", "first"));
    ASSERT_TRUE(writeFile(root + "/first/b", "first"));
    // c and d are twins and would form a second group, so the single group expected below shows
    // that this location, listed after the absent one, adds nothing to the result.
    ASSERT_TRUE(writeFile(root + "/third/c", "third"));
    ASSERT_TRUE(writeFile(root + "/third/d", "third"));
    const Outcome outcome = runSearch(contentCriteria(), {location(root + "/first"), location(root + "/gone"),
                                                          location(root + "/third")});
    ASSERT_TRUE(outcome.received);
    ASSERT_EQ(outcome.groups().size(), 1u);  // the first location only
    const QStringList missing = outcome.info.value(search_result_keys::missingLocations).toStringList();
    // Two entries are expected although only one folder is absent, so the length is not the number
    // of folders that don't exist.
    EXPECT_EQ(missing.size(), 2);
}

TEST(SearchController, SeventyThousandIdenticalFilesFormOneGroup)
{
    const QString root = makeScratchFolder("many");
    // 70 folders of 1000 files make 70000 equal files, more than 16 bits can hold: a counter of
    // that width would wrap round to 4464.
    for (int folder = 0; folder < 70; ++folder) {
        const QString dir = root + "/d" + QString::number(folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        for (int file = 0; file < 1000; ++file) {
            // The file is closed, and its buffered byte written, when f goes out of scope at the
            // end of each round, before the search starts.
            QFile f(dir + "/f" + QString::number(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    const Outcome outcome = runSearch(contentCriteria(), {location(root)});
    ASSERT_EQ(outcome.items.size(), 70000u);
    EXPECT_EQ(outcome.items.front().groupCount, 70000u);
    EXPECT_EQ(outcome.info.value(search_result_keys::groupCount).toUInt(), 1u);
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
}

TEST(SearchController, NamelessQueueCellIsFreedAndDrainingGoesOn)
{
    QVSVSearchController engine;
    const int64_t cellsBefore = QVSVSearchController::liveQueueCellCount();
    SearchItemInfo named;
    named.originalName = "named";
    engine.pushItemToQueue(named);
    // Since the nameless cell is taken first, a drain that ended there would leave the named one
    // queued and both counters at 0. The expected 1 and 1 show that it is freed, not counted, and
    // passed over.
    engine.pushItemToQueue(SearchItemInfo());  // newest: taken first
    engine.secondTestProcess();
    EXPECT_EQ(QVSVSearchController::liveQueueCellCount(), cellsBefore);
    EXPECT_EQ(engine.checkedFilesCount, 1u);
    EXPECT_EQ(engine.itemsFoundCount, 1u);
}

TEST(SearchController, SetupExcludedKeepsOrderAndEmptySlots)
{
    const QString root = makeScratchFolder("excluded");
    ASSERT_TRUE(writeFile(root + "/there", "x"));
    QVSVSearchController engine;
    // No paths give a null pointer and not an empty structure, so callers must test the result
    // before using it.
    EXPECT_EQ(engine.setupExcluded({}), nullptr);
    ExcludedInfo* info = engine.setupExcluded({root + "/missing", root + "/there"});
    ASSERT_NE(info, nullptr);
    // A path that does not exist keeps its slot, marked as not valid, so index i still belongs to
    // the path given at i. Code that reads the array has to look at valid and not only at count.
    ASSERT_EQ(info->count, 2);
    EXPECT_FALSE(info->excluded[0].valid);
    EXPECT_TRUE(info->excluded[1].valid);
    EXPECT_TRUE(engine.isExcluded(pl::makeFSRef(root + "/there"), *info));
    // A folder is not excluded merely because something inside it is.
    EXPECT_FALSE(engine.isExcluded(pl::makeFSRef(root), *info));
    EXPECT_FALSE(engine.isExcluded(pl::makeFSRef(root), ExcludedInfo()));
    // The caller owns both the array and the structure. The array goes first, because its address
    // is read through info.
    delete[] info->excluded;
    delete info;
}

TEST(SearchController, CatalogDatesAreLocalWallClock)
{
    QVSVSearchController engine;
    // A fixed offset of two hours makes the expected date independent of the time zone of the
    // machine running the test.
    engine.setTimeZone(QTimeZone(7200));
    pl::CatalogInfo info;
    info.contentModDate.seconds = 1700000000;  // 2023-11-14 22:13:20 UTC
    info.createDate.seconds = 1700000000;
    info.dataLogicalSize = 600;
    info.rsrcLogicalSize = 500;
    info.nodeFlags = pl::kFSNodeLockedMask;
    SearchItemInfo item;
    EXPECT_TRUE(engine.setCurrVariables(&item, info, 3));
    // The LL suffixes keep the sum in 64 bits. It comes to 3782852000, which fits an unsigned
    // 32-bit field but would overflow a signed one.
    EXPECT_EQ(item.dateMod, uint32_t(1700000000LL + 2082844800LL + 7200));
    EXPECT_EQ(item.dataSize, 600u);
    EXPECT_EQ(item.resSize(), 500u);
    EXPECT_EQ(item.isLocked, 1);
    EXPECT_EQ(item.isPackage, 0);
    EXPECT_EQ(item.label, 3);
}

// A duplicate search's walkers ask for a priority above a thread's default: they keep the normal one.
TEST(ThreadPriority, WalkersOfADuplicateSearchRunAtTheNormalPriority)
{
    const QString root = makeScratchFolder("priority");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeFile(root + QString("/d%1/f").arg(i), "same"));
    const int before = engine_walk::currentThreadNiceValue();
    TestDelegate delegate;
    ASSERT_EQ(runSearch(contentCriteria(), {location(root)}, &delegate).groups().size(), 1u);
    // Equality says two things: at least one search thread polled the delegate, since otherwise
    // the value would still be -100, and none of them ran at a nicer level than the thread that
    // started the search.
    EXPECT_EQ(delegate.highestNice.load(), before);
    EXPECT_EQ(engine_walk::currentThreadNiceValue(), before);
}

TEST(ThreadPriority, PrioritiesMapToNiceValuesNeverAboveNormal)
{
    // From 0.5 upwards the result is 0. Below that the values fit a straight line to 19 at 0.0,
    // rounded: 0.4 gives 3.8 and so 4, and 0.25 gives 9.5 and so 10. Inputs outside 0 to 1 act
    // like the nearer end.
    for (const auto& [priority, nice] : std::initializer_list<std::pair<double, int>>{
             {1.0, 0}, {0.6, 0}, {0.5, 0}, {0.4, 4}, {0.25, 10}, {0.0, 19}, {2.0, 0}, {-1.0, 19}})
        EXPECT_EQ(engine_walk::niceValueForPriority(priority), nice) << priority;
    int niceAfter = -100;
    bool normalOk = false;
    pthread_t thread;
    // Runs in a thread of its own because a raised nice value usually can't be lowered again
    // without privilege, and the test's own thread would carry it into later tests.
    ASSERT_TRUE(engine_walk::startEngineThread(
        QVSVSearchController::kThreadStackSize,
        [&] {
            // Measured inside the thread, because the whole process may have been started with a
            // nice value other than 0.
            const int start = engine_walk::currentThreadNiceValue();
            normalOk = engine_walk::setCurrentThreadPriority(1.0);  // no privilege asked for
            engine_walk::setCurrentThreadPriority(0.6);
            niceAfter = engine_walk::currentThreadNiceValue() - start;
        },
        &thread));
    // The thread writes to local variables through references, so it must have ended before they
    // are read or go out of scope.
    pthread_join(thread, nullptr);
    EXPECT_TRUE(normalOk);
    EXPECT_GE(niceAfter, 0);
}

}  // namespace

// A name the path gives back is dropped and restored exactly, also one that is not UTF-8; any other
// name is kept as it is.
TEST(ItemNameInPath, DropsOnlyWhatThePathGivesBack)
{
    struct Case {
        QByteArray path;
        QString name;
        bool dropped;
    };
    const QByteArray latin1Name("caf\xe9 \xff.bin");  // bytes that are not UTF-8
    // Some literals are split after \xb6 because the d that follows is a hexadecimal digit and
    // would be read as part of the escape.
    const std::vector<Case> cases = {
        {"/a/b/file.bin", "file.bin", true},
        {"/a/b/\xc3\xbcn\xc3\xaf c\xc3\xb6" "d\xc3\xa9", QString::fromUtf8("\xc3\xbcn\xc3\xaf c\xc3\xb6" "d\xc3\xa9"), true},
        {"/a/\xc3\xbc/\xf0\x9f\x98\x80.txt", QString::fromUtf16(u"\U0001F600.txt"), true},
        {"/a/b/" + latin1Name, pl::decodeNativePath(latin1Name), true},
        {"/a/\xff/file.bin", "file.bin", true},
        {"file.bin", "file.bin", true},
        {"/a/b/file.bin", "other.bin", false},   // a library item named apart from its file
        {"/a/b/file.bin", "File.bin", false},
        {"/a/b/" + latin1Name, QString::fromLatin1(latin1Name), false},  // the same letters, not the same bytes
        {"/a/b/", "", false},
        {"/a/b/file.bin", QString(), false},
    };
    for (const Case& c : cases) {
        // The path held whole, and as a walk holds it: the folder's shared bytes and the name.
        const qsizetype slash = c.path.lastIndexOf('/');
        std::vector<pl::NativePath> forms{pl::NativePath(c.path)};
        // A path without a separator, or with its only one at the start, is tried in the whole
        // form alone. For "/a/b/file.bin" slash is 4, which gives the folder "/a/b" and the name
        // "file.bin".
        if (slash > 0)
            forms.emplace_back(pl::NativePath::Folder(c.path.left(slash)), c.path.mid(slash + 1));
        for (const pl::NativePath& path : forms) {
            SearchItemInfo item;
            item.ref.nativePath = path;
            item.originalName = c.name;
            EXPECT_EQ(item_name::dropDerivableName(item), c.dropped) << c.path.toStdString();
            // A null name is the mark of a dropped one. A name that was null to begin with is also
            // null here, though the function reports false for it.
            EXPECT_EQ(item.originalName.isNull(), c.dropped || c.name.isNull());
            // Restoring is tied to the returned flag: a null name that was not dropped would
            // otherwise be filled from the path and come back as "file.bin".
            if (c.dropped)
                item_name::restoreDerivableName(item);
            EXPECT_EQ(item.originalName, c.name) << c.path.toStdString();
            // Needed beside the comparison above, since Qt treats null and empty strings as equal.
            // The case with the name "" has to stay empty without turning null.
            EXPECT_EQ(item.originalName.isNull(), c.name.isNull());
            EXPECT_EQ(item.ref.nativePath.toByteArray(), c.path);
        }
    }
}

// A dropped name comes back as the path's last component, decoded as any native path is; a path that
// ends with a separator gives no name.
TEST(ItemNameInPath, RestoredNameIsTheDecodedLastComponent)
{
    const std::vector<QByteArray> paths = {
        "/a/b/file.bin", "/a/\xc3\xbc/c\xc3\xb6" "d\xc3\xa9 \xf0\x9f\x98\x80", "/a/b/bad\x80\xfe", "file.bin", "/a/b/", "/",
    };
    for (const QByteArray& path : paths) {
        SearchItemInfo item;
        item.ref.nativePath = pl::NativePath(path);
        item_name::restoreDerivableName(item);
        const QString whole = pl::decodeNativePath(path);
        // Works out the name in another way, from the whole decoded path. For "file.bin", which
        // has no separator, section returns the entire text.
        const QString expected = whole.endsWith(u'/') ? QString() : whole.section(u'/', -1);
        EXPECT_EQ(item.originalName, expected) << path.toStdString();
        EXPECT_EQ(item.originalName.isNull(), expected.isNull()) << path.toStdString();
        EXPECT_EQ(item_name::lastPathComponent(pl::NativePath(path)), expected.isNull() ? QStringLiteral("") : expected);
        if (!expected.isNull()) {
            // Encoding the name must give back the exact bytes, including those that are not
            // UTF-8. Without a separator lastIndexOf gives -1, so mid starts at 0 and takes the
            // whole path.
            EXPECT_EQ(pl::encodeNativePath(item.originalName), path.mid(path.lastIndexOf('/') + 1));
        }
    }
}

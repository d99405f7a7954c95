/*
 * Runs whole searches whose location is a saved-search file rather than a folder, and checks which
 * files come back and with which label. Each test writes a property list with a query and its
 * scopes, wraps the path as a smart location and hands it to runSearch together with a name test.
 * The query picks the starting items, folders among them are walked, and the name test then
 * decides what is reported. Malformed files and a stop during counting must still bring the search
 * to a reported end.
 */
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/walk/SavedSearch.h"
#include "platform/plist.h"
#include "tests/common/crafted_plist.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Every file whose name contains the text.
QVariantMap nameContains(const QString& text)
{
    // The tests that care only about the saved search pass an empty text, which lets a name such
    // as match-top.txt through.
    return {{"isName", true}, {"nameStruct", QVariantMap{{"whichItem", 1}, {"string", text}}}};
}

// The query and the scopes sit in an inner dictionary under kRawQueryDictKey, not at the top
// level. The path is returned so that it can go straight into smartLocation. A failed write is
// reported with EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
QString writeSavedSearch(const QString& path, const QString& rawQuery, const QStringList& scopes)
{
    const QVariantMap dict{{kRawQueryKey, rawQuery}, {kSearchScopesKey, QVariant(scopes)}};
    EXPECT_TRUE(pl::writePlistFile(path, QVariantMap{{kRawQueryDictKey, dict}}));
    return path;
}

// The flag makes the search take the path as a saved search to be evaluated instead of as a plain
// location.
QVariantMap smartLocation(const QString& savedSearch)
{
    return location(savedSearch, {{location_keys::isSmartFolder, true}});
}

class SmartFolderSearch : public testing::Test {
protected:
    void SetUp() override
    {
        root = makeScratchFolder("smart");
        tree = root + "/tree";
        QDir(tree).mkpath("match-folder/inner-match-folder");
        ASSERT_TRUE(writeFile(tree + "/match-folder/match-in.txt", "a"));
        ASSERT_TRUE(writeFile(tree + "/match-folder/other-in.txt", "b"));
        ASSERT_TRUE(writeFile(tree + "/match-folder/inner-match-folder/deep.txt", "c"));
        ASSERT_TRUE(writeFile(tree + "/match-top.txt", "d"));
        ASSERT_TRUE(writeFile(tree + "/unrelated.txt", "e"));
        // The saved searches lie beside the tree, outside the scope that the queries name, so a
        // query such as "*" cannot turn up the saved-search files themselves.
        QDir(root).mkpath("searches");
    }
    QString root, tree;
};

// The query matches both folders, match-in.txt and match-top.txt. The names other-in.txt and
// deep.txt do not match it, so they can only come from walking a result folder. The inner folder
// is also reached twice, as a result and inside match-folder, and deep.txt must still appear once.
// The file unrelated.txt is in scope but matches nothing.
TEST_F(SmartFolderSearch, ResultFilesAreItemsAndResultFoldersAreWalkedOnce)
{
    const QString saved =
        writeSavedSearch(root + "/searches/match.savedSearch", "kMDItemFSName == \"*match*\"", {tree});
    const Outcome outcome = runSearch(nameContains(".txt"), {smartLocation(saved)});
    ASSERT_TRUE(outcome.received);
    // match-in.txt is both a result and inside a result folder: found once, by the walk.
    EXPECT_EQ(outcome.paths(), (QStringList{tree + "/match-folder/inner-match-folder/deep.txt",
                                            tree + "/match-folder/match-in.txt", tree + "/match-folder/other-in.txt",
                                            tree + "/match-top.txt"}));
    // With a single location the items carry no label, which -1 stands for.
    for (const Found& f : outcome.items)
        EXPECT_EQ(f.label, -1);
}

TEST_F(SmartFolderSearch, OnlyFileResultsAndTwoSmartFoldersWithTheirLabels)
{
    const QString files = writeSavedSearch(root + "/searches/top.savedSearch", "kMDItemFSName == \"match-top.txt\"", {tree});
    const QString none = writeSavedSearch(root + "/searches/none.savedSearch", "kMDItemFSName == \"nothing*\"", {tree});
    const Outcome outcome = runSearch(nameContains(""), {smartLocation(files), smartLocation(none)});
    ASSERT_TRUE(outcome.received);
    // This has to be an ASSERT: the next line indexes the first item, which would not exist if the
    // list were empty.
    ASSERT_EQ(outcome.paths(), QStringList{tree + "/match-top.txt"});
    // With two locations the items are labelled, and the first location gives 0. The second one
    // finds nothing and does not disturb that.
    EXPECT_EQ(outcome.items[0].label, 0);
}

TEST_F(SmartFolderSearch, UnreadableOrMalformedSavedSearchEndsWithNothingFound)
{
    ASSERT_TRUE(writeFile(root + "/searches/garbage.savedSearch", "not a property list <<<"));
    // A readable property list, but without the inner dictionary that holds the query.
    ASSERT_TRUE(pl::writePlistFile(root + "/searches/nodict.savedSearch", QVariantMap{{"RawQuery", "x"}}));
    // The dictionary is complete here; the query itself breaks off after the operator.
    const QString broken = writeSavedSearch(root + "/searches/broken.savedSearch", "kMDItemFSName == ", {tree});
    for (const QString& path : QStringList{root + "/searches/garbage.savedSearch", root + "/searches/nodict.savedSearch",
                                broken, root + "/searches/missing.savedSearch"}) {
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = runSearch(nameContains(""), {smartLocation(path)}, testing_support::stretchedMs(15000));
        EXPECT_TRUE(outcome.received) << qPrintable(path);
        EXPECT_TRUE(outcome.items.empty()) << qPrintable(path);
        // Staying below the limit given to runSearch shows that the search ended by itself rather
        // than by the wait running out.
        EXPECT_LT(timer.elapsed(), testing_support::stretchedMs(15000));
    }
    // A crafted list that a reader gone quadratic spends seconds and a hundred megabytes on.
    ASSERT_TRUE(writeFile(root + "/searches/crafted.savedSearch", testing_support::sharedStringOfLoneSurrogates()));
    // Declared outside the lambda, so the result outlives the measured call and can be checked
    // after the cost is known.
    Outcome outcome;
    const testing_support::Cost cost = testing_support::costOf([&] {
        outcome = runSearch(nameContains(""), {smartLocation(root + "/searches/crafted.savedSearch")},
                            testing_support::stretchedMs(15000));
    });
    EXPECT_TRUE(outcome.received);
    EXPECT_TRUE(outcome.items.empty());
    EXPECT_LT(cost.milliseconds, testing_support::stretchedMs(3000));
    EXPECT_LT(cost.peakGrowthMiB, 100);
}

TEST_F(SmartFolderSearch, StoppingWhileTheResultsAreGatheredProcessesNothing)
{
    const QString saved = writeSavedSearch(root + "/searches/all.savedSearch", "kMDItemFSName == \"*\"", {tree});
    // The smart-folder search counts its results first; the stop comes right then.
    TestDelegate delegate;
    delegate.stopWhenCountingItemsToCheck = true;
    const Outcome outcome = runSearch(nameContains(""), {smartLocation(saved)}, 15000, &delegate);
    // A stopped search still reports its end; only its items are absent.
    EXPECT_TRUE(outcome.received);
    EXPECT_TRUE(outcome.items.empty());
}

}  // namespace

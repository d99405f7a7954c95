/*
 * Checks the rules by which the application decides what to sweep, when to look for an update,
 * where a document opens and what its menus show and allow. Most tests hand plain values to free
 * functions and compare what comes back, so no window is needed. The sweeps are also run on stored
 * preferences: a fixture writes baskets to a domain of its own, installs a global preferences
 * object, and the test reads the file afterwards. That object must be in place before a sweep runs
 * and be taken away before it is destroyed.
 */
#include "app/QVSVBasketSweeps.h"
#include "app/QVSVDocumentRouting.h"
#include "app/QVSVUpdateSchedule.h"
#include "app/menus/QVSVMenuValidation.h"
#include "app/menus/QVSVWindowMenu.h"
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

namespace {

// Without a type the entry has no "Basket type" key at all, which is the form of the default
// basket and must not be taken for a location basket.
QVariantMap basket(int basketId, const QString& name, QVariant type = {})
{
    QVariantMap entry{{"Basket id", basketId}, {"Criteria", QVariantMap{{"basketName", name}}}};
    if (type.isValid())
        entry.insert("Basket type", type);
    return entry;
}

// Two baskets of type 5, one of type 6 and one without a type. "Last Basket id" is a plain number
// among the dictionaries, and a sweep must leave it as it is.
QVariantMap leftoverBaskets()
{
    return {{"Default", basket(1, "Default")},
            {"Location A", basket(3, "Location A", 5)},
            {"Location B", basket(4, "Location B", 5)},
            {"Strategy", basket(5, "Strategy", 6)},
            {"Last Basket id", 5}};
}

TEST(BasketSweeps, LaunchRemovesLocationBasketsAndKeepsStrategyBaskets)
{
    const QVariantMap swept = basket_sweeps::withoutLocationBaskets(leftoverBaskets());
    // QVariantMap keeps its keys sorted, so the expected lists are in alphabetical order and not
    // in the order of insertion.
    EXPECT_EQ(swept.keys(), (QStringList{"Default", "Last Basket id", "Strategy"}));
}

TEST(BasketSweeps, QuitRemovesTheBasketsOfThisRunById)
{
    // Id 4 and 5 made in this run; id 9 has no entry and removes nothing.
    const QVariantMap swept = basket_sweeps::withoutBasketIds(leftoverBaskets(), {4, 9, 5});
    // Ids 4 and 5 are "Location B" and "Strategy". The second goes although it is no location
    // basket, and "Location A" stays although it is one: here the id decides, not the type.
    EXPECT_EQ(swept.keys(), (QStringList{"Default", "Last Basket id", "Location A"}));

    // An entry whose name differs from its key: the entry with the id goes, never the one of that name.
    QVariantMap renamed = leftoverBaskets();
    // The entry under the key "Location B" now carries the name "Default". A sweep that removed by
    // that name would delete the real default basket.
    renamed.insert("Location B", basket(4, "Default", 5));
    EXPECT_EQ(basket_sweeps::withoutBasketIds(renamed, {4}).keys(),
              (QStringList{"Default", "Last Basket id", "Location A", "Strategy"}));
}

struct SweepOnPreferences : ::testing::Test {
    // The random part gives each test its own domain, so tests running at the same time do not
    // overwrite each other's file.
    QString domain = QStringLiteral("org.sorvane.sweeps.") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QVSVPreferenceDefaults defaults;
    // Declared after defaults, to which it is given a pointer: members are destroyed in reverse
    // order, so prefs goes first.
    std::unique_ptr<QVSVPreferences> prefs;
    void SetUp() override
    {
        // The baskets are written and synchronized before the preferences object is made, so that
        // it starts from them as from the leftovers of an earlier run.
        pl::PreferenceDomain raw(domain);
        raw.setValue("Baskets", leftoverBaskets());
        ASSERT_TRUE(raw.synchronize());
        prefs = QVSVPreferences::initWithApplication({domain}, &defaults);
        SetGlobalPrefs(prefs.get());
    }
    // The global pointer does not own the object, so it is cleared before the fixture destroys
    // prefs.
    void TearDown() override { SetGlobalPrefs(nullptr); }
    // Reads the file and not the preferences object, so a change that was made but not saved does
    // not show. A file that cannot be read gives an empty map.
    QVariantMap storedBaskets() const
    {
        const auto contents = pl::readPlistFile(pl::PreferenceDomain::filePath(domain));
        return contents ? contents->toMap().value("Baskets").toMap() : QVariantMap();
    }
};

TEST_F(SweepOnPreferences, LaunchSweepIsSaved)
{
    basket_sweeps::removeLocationBasketsIfAny();
    EXPECT_EQ(storedBaskets().keys(), (QStringList{"Default", "Last Basket id", "Strategy"}));
}

TEST_F(SweepOnPreferences, QuitWithoutTemporaryBasketsSavesNothing)
{
    // Leaves an unsaved change in memory as a probe: if the sweep saved with no ids to remove,
    // this value would reach the file and the comparison below would fail.
    prefs->setObject(QVariantMap{{"changed", 1}}, "Baskets");  // not saved by anyone yet
    basket_sweeps::deleteAllLocationBaskets({});
    EXPECT_EQ(storedBaskets(), leftoverBaskets());
}

TEST(UpdateSchedule, TheCheckDateIsMidnightOfTheLastDayOfTheMonth)
{
    // Counts seconds from the start of 2001 in UTC to midnight in local time, so the expected
    // number moves with the time zone of the machine, as the tested one must.
    const auto expected = [](int year, int month, int day) {
        const QDateTime midnight(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
        return double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(midnight));
    };
    EXPECT_EQ(update_schedule::currDateToCheckUpdate(QDate(2027, 3, 15)), expected(2027, 3, 31));
    // On the last day itself the date stays in the same month and does not move on to the end of
    // April.
    EXPECT_EQ(update_schedule::currDateToCheckUpdate(QDate(2027, 3, 31)), expected(2027, 3, 31));
    EXPECT_EQ(update_schedule::currDateToCheckUpdate(QDate(2028, 2, 3)), expected(2028, 2, 29));
    EXPECT_EQ(update_schedule::currDateToCheckUpdate(QDate(2027, 2, 3)), expected(2027, 2, 28));
    EXPECT_EQ(update_schedule::currDateToCheckUpdate(QDate(2027, 4, 1)), expected(2027, 4, 30));
}

TEST(UpdateSchedule, StartsOncePerMonthWithExactlyOneWindow)
{
    using update_schedule::Decision;
    const double march = update_schedule::currDateToCheckUpdate(QDate(2027, 3, 10));
    const double april = update_schedule::currDateToCheckUpdate(QDate(2027, 4, 2));
    EXPECT_EQ(update_schedule::decide(1, march, 0.0f), Decision::Start);  // first launch ever
    // The stored date is a float. Near 828 million seconds neighbouring floats are 64 apart, so
    // the stored value may differ slightly from the double, and the same month must still count as
    // checked.
    EXPECT_EQ(update_schedule::decide(1, march, float(march)), Decision::NotDue);
    EXPECT_EQ(update_schedule::decide(1, april, float(march)), Decision::Start);
    // The check is due here, yet with no window or with two it waits; the month is not used up by
    // that.
    EXPECT_EQ(update_schedule::decide(0, april, float(march)), Decision::WaitForOneWindow);
    EXPECT_EQ(update_schedule::decide(2, april, float(march)), Decision::WaitForOneWindow);
}

TEST(DocumentRouting, FilesAreRoutedByTheirExtension)
{
    using document_routing::DocumentKind;
    EXPECT_EQ(document_routing::documentKindForPath("/a/b.svcri"), DocumentKind::CriteriaSet);
    // The extension is compared without regard to case. The next two lines show that a bare name
    // is no extension and that the last extension decides.
    EXPECT_EQ(document_routing::documentKindForPath("/a/B.SVLI"), DocumentKind::SavedResult);
    EXPECT_EQ(document_routing::documentKindForPath("/a/svli"), DocumentKind::None);
    EXPECT_EQ(document_routing::documentKindForPath("/a/b.svli.txt"), DocumentKind::None);
    EXPECT_EQ(document_routing::documentKindForTypeName("Sorvane! Saved Result"), DocumentKind::SavedResult);
    EXPECT_EQ(document_routing::documentKindForTypeName("Other"), DocumentKind::None);
}

TEST(DocumentRouting, ASavedResultGoesToTheNewestFreeWindow)
{
    using document_routing::SearchWindowState;
    struct Case {
        const char* what;
        QList<SearchWindowState> windows;
        int windowIndex;
        bool makeKey;
    };
    // The three values are: is key, shows a sheet, is searching. The lists below run from the
    // oldest window to the newest.
    const SearchWindowState free{false, false, false};
    const SearchWindowState key{true, false, false};
    const SearchWindowState keyWithSheet{true, true, false};
    const SearchWindowState sheet{false, true, false};
    const SearchWindowState searching{false, false, true};
    // A window with a sheet or a running search is passed over, and -1 means that none is left.
    // makeKey is true just where the chosen window is not key yet: {key, free} gives 1 and true,
    // {free, key} gives 1 and false.
    const Case cases[] = {
        {"one free window", {free}, 0, true},
        {"only window shows a sheet", {keyWithSheet}, -1, false},
        {"no window", {}, -1, false},
        {"older key, newer free", {key, free}, 1, true},
        {"newer key", {free, key}, 1, false},
        {"newest has a sheet", {free, sheet}, 0, true},
        {"newest is searching", {key, searching}, 0, false},
    };
    for (const Case& c : cases) {
        const auto target = document_routing::chooseWindowForSavedResult(c.windows);
        EXPECT_EQ(target.windowIndex, c.windowIndex) << c.what;
        EXPECT_EQ(target.makeKey, c.makeKey) << c.what;
    }
}

TEST(WindowMenu, SearchWindowsAreFollowedByTheirResultWindows)
{
    QObject search1, search2, result1a, result1b, prefs, strayResult;
    const QList<window_menu::SearchWindowGroup> groups = {{&search1, {&result1a, &result1b}}, {&search2, {}}};
    // The open windows are in another order than the groups, with result1b before result1a, to
    // show that the groups set the order. prefs belongs to no group and comes last.
    const QList<QObject*> open = {&prefs, &search2, &result1b, &search1, &result1a};
    const QList<window_menu::Row> rows = window_menu::arrange(groups, open);
    // A null window is a separator row, one before each search window. Result windows are indented
    // by 1 under theirs.
    const QList<QPair<QObject*, int>> expected = {{nullptr, 0},  {&search1, 0}, {&result1a, 1}, {&result1b, 1},
                                                  {nullptr, 0},  {&search2, 0}, {&prefs, 0}};
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i).window, expected.at(i).first) << i;
        EXPECT_EQ(rows.at(i).indentation, expected.at(i).second) << i;
    }

    // A search window that is not open lists none of its result windows under it.
    const QList<window_menu::Row> hidden = window_menu::arrange({{&search1, {&strayResult}}}, {&strayResult});
    // The two rows are a separator and the result window, which is listed without indentation
    // since its search window is not open.
    ASSERT_EQ(hidden.size(), 2);
    EXPECT_EQ(hidden.at(1).window, &strayResult);
    EXPECT_EQ(hidden.at(1).indentation, 0);
}

TEST(MenuValidation, UnitAndViewItemsNeedAResultWindowAndRestoreNeedsRecords)
{
    using menu_validation::MenuGroup;
    // The first two flags stand for a result window in front and for records to restore. The
    // third, used for page setup, is false unless given.
    const menu_validation::State searchKey{false, false};
    const menu_validation::State resultKey{true, true};
    for (MenuGroup group : {MenuGroup::View, MenuGroup::Precision, MenuGroup::SizeUnit}) {
        EXPECT_FALSE(menu_validation::validateMenuItem(group, 1, searchKey));
        EXPECT_TRUE(menu_validation::validateMenuItem(group, 1, resultKey));
    }
    EXPECT_FALSE(menu_validation::validateMenuItem(MenuGroup::Other, menu_validation::kRestoreItemTag, searchKey));
    EXPECT_TRUE(menu_validation::validateMenuItem(MenuGroup::Other, menu_validation::kRestoreItemTag, resultKey));
    EXPECT_TRUE(menu_validation::validateMenuItem(MenuGroup::Other, 4, searchKey));
    // Page setup is for the key window, whichever it is.
    EXPECT_FALSE(menu_validation::validateMenuItem(MenuGroup::PageLayout, 0, resultKey));
    // Page setup follows the third flag alone: it is refused above with a result window in front
    // and allowed here without one.
    EXPECT_TRUE(menu_validation::validateMenuItem(MenuGroup::PageLayout, 0, {false, false, true}));
}

}  // namespace

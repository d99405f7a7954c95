/*
 * Drives a QVSVSearchRoad from the press on Search to its result windows, with a scripted host,
 * result windows and alerts in place of the real interface. The fixture builds a small folder tree
 * with two pairs of equal files, and a test sets the host's fields before it starts a search. The
 * road asks the host for locations and criteria, runs the engine and hands the result to a window
 * the host made; that window answers through the notification center, where its id tells the road
 * who is speaking. Search end and window load are separate events, so tests wait for each in turn.
 */
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/search/QVSVSearchController.h"
#include "results/QVSVFoundItemsController.h"
#include "platform/strings.h"
#include "search_window/QVSVSearchRoad.h"
#include "tests/results/results_support.h"
#include "tests/common/answering_alerts.h"

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// A result window that turns the result into found items and reports them loaded, as the real one does.
class FakeResultWindow : public QVSVResultWindowLink {
public:
    // The handle registered here serves as window id, window number and notification sender, and
    // is taken out again in the destructor, so a lookup cannot reach a dead window.
    FakeResultWindow() : model(nullptr, nullptr), id(pl::HandleRegistry::shared().add<FakeResultWindow>(this))
    {
        QObject::connect(&model, &QVSVFoundItemsController::listCreated, &context, [this] {
            // With holdLoaded set, the list is still built but the road hears nothing until the
            // test calls reportLoaded() itself, which lets a test fix the order in which windows
            // answer.
            if (holdLoaded)
                return;
            reportLoaded();
        });
    }
    ~FakeResultWindow() override { pl::HandleRegistry::shared().remove(id); }
    pl::HandleId windowId() const override { return id; }
    int windowNumber() const override { return int(id); }
    void showResult(const QVariantMap& info, std::shared_ptr<QVSVSearchController> engine) override
    {
        resultInfo = info;
        // The engine moves into the model, which builds its list from it; listCreated then leads
        // to reportLoaded() unless the window is held.
        model.createListWithResult(info, std::move(engine));
    }
    void setShowWindowTerminated(bool terminated) override { showWindowTerminated = terminated; }
    void setSearchCriteria(const QString& description, const QVariant&) override { criteria = description; }
    void reportLoaded()
    {
        // Carries two handles: "object" is the model whose items are loaded, "wObject" the window
        // that shows them. The window's id is also the sender string, so two windows loading at
        // once can be told apart.
        pl::NotificationCenter::defaultCenter().post(
            "loadFoundItemsDidTerminate", QString::number(id),
            {{"object", QVariant::fromValue<qulonglong>(model.handle())}, {"wObject", QVariant::fromValue<qulonglong>(id)}});
    }
    void reportClosed()
    {
        // The road answers by dropping its entry for this window, and that entry holds the
        // window's owning pointer. A test should not use its reference to the window once the
        // entry has gone.
        pl::NotificationCenter::defaultCenter().post(
            kResultWindowCommunicationsNotification, QString::number(id),
            {{"object", QString::number(id)}, {"didClose", true}, {"windowNumber", int(id)}});
    }

    QObject context;
    QVSVFoundItemsController model;
    pl::HandleId id;
    QVariantMap resultInfo;
    bool showWindowTerminated = false;
    bool holdLoaded = false;
    QString criteria;
};

// Answers the road from plain fields, so a test changes what the next search sees by assigning to
// them. What the road hands over, such as info keys and dead records, is recorded for the test to
// compare.
class FakeHost : public QVSVSearchRoadHost {
public:
    bool listToScan(QVariantMap& request, bool) override
    {
        // A refusal leaves the request untouched and makes the road start no search.
        if (refuseList)
            return false;
        request.insert(scan_list_keys::listToScan, locations);
        // A recognisable excluded-apps value, so that a test can see it leave the request and
        // arrive under its own preference key.
        request.insert(last_used_keys::requestExcludedApps, QVariantList{QStringLiteral("app")});
        return true;
    }
    bool isBasicMode() const override { return basic; }
    std::optional<QVariantMap> basicModeChosenJobCriteria() override { return basicCriteria; }
    QVariantMap paneCriteria(bool) override { return panes; }
    QString criteriaDescription() const override { return QStringLiteral("the description"); }
    QByteArray descriptionData() const override { return "summary"; }
    void installInfoTimer(const QString& key) override { infoKeys.append(key); }
    QObject* searchWindowObject() override { return &window; }
    QVSVSearchDelegate* progressDelegate() override { return &progress; }
    std::unique_ptr<QVSVResultWindowLink> createResultWindow() override
    {
        auto made = std::make_unique<FakeResultWindow>();
        // Copied once, at creation: changing the host's holdLoaded later affects new windows, not
        // those already made.
        made->holdLoaded = holdLoaded;
        // Ownership goes to the road with the return, so the host keeps a bare pointer. Entries
        // are not removed when a window closes, which means this list counts the windows ever
        // made, not those still open.
        windows.push_back(made.get());
        return made;
    }
    void showDeadRecords(const QVariantList& records, bool) override { deadRecords = records; }

    QVariantList locations;
    bool refuseList = false;
    bool basic = false;
    // Empty by default, which stands for basic mode with no job chosen.
    std::optional<QVariantMap> basicCriteria;
    QVariantMap panes;
    bool holdLoaded = false;
    QStringList infoKeys;
    QObject window;
    testing_support::QuietSearchDelegate progress;
    std::vector<FakeResultWindow*> windows;
    QVariantList deadRecords;
};

// Gives each test its own preferences, alert presenter, file tree and road. The host is declared
// before the road because the road is built on a reference to it and must be destroyed first.
class SearchRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<AnsweringAlerts>();
        // The error delegate takes ownership below, so the bare pointer has to be fetched before
        // the move. It may be used until TearDown replaces the presenter.
        presenter = scripted.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(scripted));
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.road-test")}, nullptr);
        // The global holds a plain pointer to an object the fixture owns, so TearDown must clear
        // it before the fixture's members are destroyed.
        SetGlobalPrefs(prefs.get());
        // Two groups are expected from this tree: the 100-byte files a/one.txt and b/one.txt, and
        // the 200-byte files c.bin and d.bin. lonely.txt has no partner in size or content and
        // must stay out of the result.
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')},
                         {"lonely.txt", QByteArray(50, 'q')}});
        host.locations = {testing_support::folderLocation(root)};
        host.panes = duplicateCriteria();
    }
    void TearDown() override
    {
        // The road goes first, while the preferences and the presenter it may still reach are in
        // place.
        road.reset();
        SetGlobalPrefs(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }
    // Presses Search and waits for the end of the search.
    void searchAndWait()
    {
        // A refused search passes the wait at once, since isSearching() is already false. A
        // timeout fails the test but returns from this helper alone, so callers check what they
        // need afterwards.
        road->searchAction();
        ASSERT_TRUE(waitUntil([&] { return !road->isSearching(); }, 60000));
    }
    bool allLoaded()
    {
        // True as well when no window exists; tests that need a window check the count beforehand.
        for (FakeResultWindow* window : host.windows) {
            if (!window->showWindowTerminated)
                return false;
        }
        return true;
    }

    AnsweringAlerts* presenter = nullptr;
    std::unique_ptr<QVSVPreferences> prefs;
    QString root;
    FakeHost host;
    std::unique_ptr<QVSVSearchRoad> road = std::make_unique<QVSVSearchRoad>(host);
};

}  // namespace

TEST_F(SearchRoadTest, SearchOpensAResultWindowWithTheGroups)
{
    // The node count is shared by all engines, so the test compares with the value before the
    // search instead of with zero.
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    searchAndWait();
    ASSERT_EQ(host.windows.size(), 1u);
    // The search can be over while the window is still taking its items, and the engine is
    // released only after the window reports them loaded. The checks on the engine and its nodes
    // depend on this wait.
    ASSERT_TRUE(waitUntil([&] { return allLoaded(); }));
    FakeResultWindow& window = *host.windows.front();
    EXPECT_EQ(groupedPaths(window.model, root), QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin"}));
    EXPECT_EQ(window.criteria, QStringLiteral("the description"));
    EXPECT_EQ(road->searchCntrl(), nullptr) << "the engine goes once its window has every item";
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
    EXPECT_EQ(road->resultWindows().size(), 1u);

    const QVariantMap last = prefs->objectForKey(last_used_keys::criteria).toMap();
    // The locations and the excluded apps are split off from the saved criteria and stored under
    // keys of their own, checked below.
    EXPECT_FALSE(last.contains(scan_list_keys::listToScan));
    EXPECT_FALSE(last.contains(last_used_keys::requestExcludedApps));
    EXPECT_EQ(last.value(last_used_keys::descriptionData).toByteArray(), QByteArray("summary"));
    EXPECT_EQ(last.value(scan_list_keys::isASearchForEmptyFoldersAfterTrashed), false);
    EXPECT_EQ(prefs->objectForKey(last_used_keys::listToScan).toList(), host.locations);
    EXPECT_EQ(prefs->objectForKey(last_used_keys::excludedApps).toList(), QVariantList{QStringLiteral("app")});

    window.reportClosed();
    ASSERT_TRUE(waitUntil([&] { return road->resultWindows().empty(); }));
}

TEST_F(SearchRoadTest, RefusalsAndTheirMessages)
{
    host.refuseList = true;
    road->searchAction();
    EXPECT_FALSE(road->isSearching());
    host.refuseList = false;

    host.panes = QVariantMap{{"isContent", true}};  // content alone is no criterion
    road->searchAction();
    // Two presses without a criterion give one info message and one alert, not two of either.
    road->searchAction();
    EXPECT_EQ(host.infoKeys, QStringList{"No_Criteria"});
    EXPECT_EQ(presenter->titles.size(), 1);

    presenter->titles.clear();
    host.infoKeys.clear();
    // Each of these criteria counts as one, but the pair is refused as incompatible. Unlike
    // missing criteria, this brings an alert on both presses and no info message.
    host.panes = QVariantMap{{"isArtist", true}, {"isDateTaken", true}};
    road->searchAction();
    road->searchAction();
    EXPECT_EQ(presenter->titles.size(), 2) << "the incompatibility alert each time";
    EXPECT_TRUE(host.infoKeys.isEmpty());

    // Basic mode without a chosen job refuses like empty criteria.
    host.basic = true;
    road->searchAction();
    EXPECT_FALSE(road->isSearching());
    EXPECT_TRUE(host.windows.empty());
}

TEST_F(SearchRoadTest, CancellingTheLocationQuestionStartsNothingButKeepsTheLastUsedSets)
{
    // The extra location and the preference set below together bring up the question; the
    // presenter's answer 0 cancels it.
    host.locations.append(QVariantMap{{location_keys::isAppSupport, true}, {location_keys::name, "Libraries"}});
    prefs->setObject(true, QStringLiteral("Ask App Supp and Other"));
    presenter->answer = 0;
    road->setStrategyDict({{"basketCriteria", QVariantMap{{"isCopies", true}}}});
    road->searchAction();
    EXPECT_FALSE(road->isSearching());
    EXPECT_EQ(presenter->titles.size(), 1);
    EXPECT_FALSE(road->strategy().has_value()) << "no search: the strategy's basket is forgotten";
    // The list is saved even though the search was cancelled, with the added location included.
    EXPECT_EQ(prefs->objectForKey(last_used_keys::listToScan).toList(), host.locations);
}

TEST_F(SearchRoadTest, NothingFoundShowsTheMessageOfTheKindOfSearch)
{
    const QVariantList everywhere = host.locations;
    // A tree of one file can hold no duplicates, so the search ends with a message and no window.
    host.locations = {testing_support::folderLocation(makeTree({{"alone.txt", "only one"}}))};
    road->setStrategyDict({{"basketCriteria", QVariantMap{{"isCopies", true}}}});
    searchAndWait();
    EXPECT_TRUE(host.windows.empty());
    EXPECT_EQ(presenter->titles.size(), 1);
    EXPECT_EQ(road->searchCntrl(), nullptr);
    EXPECT_FALSE(road->strategy().has_value());

    // The next ordinary search carries no strategy basket.
    host.locations = everywhere;
    searchAndWait();
    ASSERT_EQ(host.windows.size(), 1u);
    EXPECT_FALSE(host.windows.front()->resultInfo.contains(result_window_keys::strategyBasketCriteria));

    presenter->titles.clear();
    // Calls the last step directly with made-up results, all with a count of 0. The empty-folders
    // result and the dead-items result without records each show a message; the third has one
    // record, which goes to the host instead. That makes two titles and one dead record.
    road->initializeFoundPanelWithResult({{search_result_keys::resultCount, 0},
                                          {search_result_keys::isASearchForEmptyFoldersAfterTrashed, true}});
    road->initializeFoundPanelWithResult({{search_result_keys::resultCount, 0}, {search_result_keys::isDeads, true}});
    road->initializeFoundPanelWithResult({{search_result_keys::resultCount, 0},
                                          {search_result_keys::isDeads, true},
                                          {search_result_keys::deadItems, QVariantList{QVariantMap{{"Location", "x"}}}}});
    EXPECT_EQ(presenter->titles.size(), 2);
    EXPECT_EQ(host.deadRecords.size(), 1);
}

TEST_F(SearchRoadTest, AStrategySearchHandsItsBasketToItsWindowOnly)
{
    road->setStrategyDict({{"basketCriteria", QVariantMap{{"isCopies", true}}}});
    searchAndWait();
    ASSERT_EQ(host.windows.size(), 1u);
    // The basket set under "basketCriteria" reaches the window's info under a different key, and
    // the road forgets its strategy once the search is over.
    EXPECT_EQ(host.windows.front()->resultInfo.value(result_window_keys::strategyBasketCriteria).toMap(),
              (QVariantMap{{"isCopies", true}}));
    EXPECT_FALSE(road->strategy().has_value());
}

TEST_F(SearchRoadTest, StopMidSearchEndsTheRoad)
{
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    host.progress.stop = true;  // stopped before it could look at anything
    searchAndWait();
    EXPECT_FALSE(road->isSearching());
    ASSERT_TRUE(waitUntil([&] { return allLoaded(); }));
    // What a stopped search had: a window that says so, or the nothing-found message.
    if (host.windows.empty())
        EXPECT_EQ(presenter->titles.size(), 1);
    for (FakeResultWindow* window : host.windows)
        EXPECT_TRUE(window->resultInfo.value(search_result_keys::wasStopped).toBool());
    // Holds with or without a window: either way the road has to let the engine go before the node
    // count can return to its start.
    ASSERT_TRUE(waitUntil([&] { return road->searchCntrl() == nullptr; }));
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);

    // The next search runs to its end.
    host.progress.stop = false;
    // The stopped search may or may not have left a window, so the next one is counted from here.
    const size_t windowsBefore = host.windows.size();
    searchAndWait();
    ASSERT_EQ(host.windows.size(), windowsBefore + 1);
    ASSERT_TRUE(waitUntil([&] { return allLoaded(); }));
    EXPECT_FALSE(host.windows.back()->resultInfo.value(search_result_keys::wasStopped).toBool());
    EXPECT_EQ(groupedPaths(host.windows.back()->model, root), QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin"}));
}

// Two searches from one window: the first window still hands its nodes back while the second search
// runs; "items loaded" reaches the window that sent it.
TEST_F(SearchRoadTest, TwoSearchesInOneWindow)
{
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    // Both windows stay silent after loading, so the test decides which one reports first.
    host.holdLoaded = true;
    searchAndWait();
    ASSERT_EQ(host.windows.size(), 1u);
    FakeResultWindow& first = *host.windows[0];
    // The window sends no report here, so the model itself is asked whether its list is finished
    // before the second search begins.
    ASSERT_TRUE(waitUntil([&] { return first.model.listIsComplete(); }));
    searchAndWait();
    ASSERT_EQ(host.windows.size(), 2u);
    FakeResultWindow& second = *host.windows[1];
    ASSERT_TRUE(waitUntil([&] { return second.model.listIsComplete(); }));
    ASSERT_NE(road->searchCntrl(), nullptr);

    first.reportLoaded();  // the older window answers last-but-one
    ASSERT_TRUE(waitUntil([&] { return first.showWindowTerminated; }));
    EXPECT_FALSE(second.showWindowTerminated);
    EXPECT_NE(road->searchCntrl(), nullptr) << "the first window's answer must not let the second's engine go";
    second.reportLoaded();
    ASSERT_TRUE(waitUntil([&] { return second.showWindowTerminated; }));
    // Only the report from the window of the latest search releases the engine the road currently
    // holds.
    EXPECT_EQ(road->searchCntrl(), nullptr);
    EXPECT_EQ(groupedPaths(first.model, root), groupedPaths(second.model, root));
    // Both windows are still open at this point: their models keep the found items without keeping
    // engine nodes alive.
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);

    first.reportClosed();
    ASSERT_TRUE(waitUntil([&] { return road->resultWindows().size() == 1; }));
    // Compared by address, to prove that the entry of the closed window was removed and not the
    // other.
    EXPECT_EQ(road->resultWindows().front().window.get(), &second);
}

TEST_F(SearchRoadTest, EmptyFoldersSearch)
{
    const QVariantMap empty = QVSVSearchRoad::emptyCriteria();
    EXPECT_FALSE(empty.contains("nameStruct"));
    EXPECT_EQ(empty.value("songOptionsStruct").toMap().value("playlistName"), QVariant(false));
    EXPECT_EQ(empty.value("isFolder"), QVariant(false));
    // Two paths become two locations to scan, and the nested flag moves into "folderStruct" while
    // "isFolder" is switched on. An empty path list, tested below, gives an empty list of
    // locations.
    const QVariantMap request = QVSVSearchRoad::emptyFoldersRequest(
        {{"emptiesPath", QVariantList{"/Volumes/Disk/a", "/Volumes/Disk/b"}}, {"neastedEmptied", true}});
    ASSERT_EQ(request.value(scan_list_keys::listToScan).toList().size(), 2);
    EXPECT_EQ(request.value("folderStruct").toMap().value("neastedEmptied"), QVariant(true));
    EXPECT_EQ(request.value("isFolder"), QVariant(true));
    EXPECT_TRUE(QVSVSearchRoad::emptyFoldersRequest({{"emptiesPath", QVariantList()}})
                    .value(scan_list_keys::listToScan).toList().isEmpty());

    // Asked while a search runs, it waits for that search's window to load.
    const QString emptyRoot = makeTree({{"keep/file.txt", "x"}});
    // hollow holds nothing but the empty folder inner, so it counts as empty only when nested
    // empties are allowed; keep has a file.
    QDir(emptyRoot).mkpath("hollow/inner");
    host.holdLoaded = true;
    road->searchAction();
    ASSERT_TRUE(road->isSearching());
    road->proceedToSearchEmptyFolders(
        {{"emptiesPath", QVariantList{pl::volumesPathFromNativePath(emptyRoot)}}, {"neastedEmptied", true}});
    EXPECT_TRUE(road->emptyFoldersSearchIsWaiting());
    ASSERT_TRUE(waitUntil([&] { return !road->isSearching() && host.windows.size() == 1; }, 60000));
    ASSERT_TRUE(waitUntil([&] { return host.windows[0]->model.listIsComplete(); }));
    // The end of the first search is not enough to start the queued one; this report from its
    // window is what releases it.
    host.windows[0]->reportLoaded();
    ASSERT_TRUE(waitUntil([&] { return !road->emptyFoldersSearchIsWaiting(); }));
    presenter->titles.clear();
    // The queued search may be running or already over when this looks, so any of three signs will
    // do: a search in progress, a second window or a message.
    ASSERT_TRUE(waitUntil([&] { return road->isSearching() || host.windows.size() == 2 || !presenter->titles.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !road->isSearching(); }, 60000));
    // The queued search ran as an empty-folders search: its window, or its own message when it found nothing.
    if (host.windows.size() == 2)
        EXPECT_TRUE(host.windows[1]->resultInfo.value(search_result_keys::isASearchForEmptyFoldersAfterTrashed).toBool());
    else
        EXPECT_EQ(presenter->titles, QStringList{pl::localizedString("No empty folders found", "Errors")});
}

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/records/TreeToCheck.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ResultPreferences.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "tests/results/results_support.h"
#include "tests/common/answering_alerts.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace results_testing;

namespace {

// Puts an AnsweringAlerts in the shared error delegate for the length of a test. The delegate is
// shared by the whole process, so TearDown takes the presenter out again before the next test
// runs.
class FoundItemsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<AnsweringAlerts>();
        // The plain pointer has to be taken before the move, which leaves recorder empty. It does
        // not own the object and is of use only while the error delegate keeps the presenter.
        presenter = recorder.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(recorder));
    }
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }
    AnsweringAlerts* presenter = nullptr;
};

// A basket column with one basket, enough for the model to finish its list.
class OneBasketColumn : public QVSVBasketColumn {
public:
    int basketsCount() const override { return 1; }
    int currSelected() const override { return 0; }
    // Keeps the name and items of the latest basket only. If no basket is asked for, basketItems
    // stays empty, which the name search test reads as a size of 0.
    void newSearchBasketWithDict(const QString& name, const QVSVFoundItemList& items) override
    {
        basketName = name;
        basketItems = items;
    }
    QString basketName;
    QVSVFoundItemList basketItems;
};

// Notes the info keys in the order they come and counts list updates, so a test can tell both that
// a call was made and how often.
class RecordingDelegate : public QVSVFoundItemsDelegate {
public:
    void installInfoTimer(const QString& key) override { infoKeys.append(key); }
    void updateList() override { ++updates; }
    QStringList infoKeys;
    int updates = 0;
};

// The tests fill this with designated initializers, which C++ accepts only in the order the fields
// are declared. Moving a field can therefore break the callers. Fields left out keep their
// defaults: group 0, a plain file, no path.
struct NodeSpec {
    QString name;
    uint32_t group = 0;
    bool folder = false;
    bool package = false;
    QString nativePath;
};

// Returns the very item the model made for the node, so tests can compare lists by pointer and not
// just by name.
QVSVFoundItemPtr addNode(QVSVFoundItemsController& model, const NodeSpec& spec)
{
    TreeToCheck node;
    node.info.originalName = spec.name;
    node.groupId = spec.group;
    // A package counts as a directory as well, so a spec with only package set still gives both
    // flags.
    node.info.isDirectory = spec.folder || spec.package;
    node.info.isPackage = spec.package;
    // Without a path the node keeps its default reference; only the grouping test, which works on
    // real files, gives one.
    if (!spec.nativePath.isEmpty())
        node.info.ref = pl::makeFSRef(spec.nativePath);
    return model.addFoundItem(node);
}

// Adds one item per group number, in the order given, and returns the shades of the displayed
// rows. They are widened from uint8_t to int so they can be compared with plain int vectors.
std::vector<int> shadesOf(const std::vector<uint32_t>& groups)
{
    QVSVFoundItemsController model(nullptr, nullptr);
    for (uint32_t group : groups)
        addNode(model, {.name = "x", .group = group});
    model.displayCurrentList(0);
    std::vector<int> shades;
    for (uint8_t shade : model.groupShades())
        shades.push_back(shade);
    return shades;
}

}  // namespace

// The whole hand-over: every node becomes an item and goes back to the engine, which the model holds
// until then even when nobody else does; the groups are the engine's.
TEST_F(FoundItemsControllerTest, TakesOverARealResultAndGivesEveryNodeBack)
{
    // Two files share one content and three share another, while unique.txt matches nothing. That
    // makes 2 + 3 = 5 results in two groups.
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')},
                                   {"b/two.txt", QByteArray(100, 'x')},
                                   {"c.bin", QByteArray(200, 'y')},
                                   {"d/c.bin", QByteArray(200, 'y')},
                                   {"e.bin", QByteArray(200, 'y')},
                                   {"unique.txt", QByteArray(300, 'z')}});
    // Taken before the search starts, so the later check compares with this figure and does not
    // need the process to begin at zero.
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    testing_support::QuietSearchDelegate progress;
    QObject window;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
    ASSERT_EQ(run.info.value(search_result_keys::resultCount).toInt(), 5);

    OneBasketColumn column;
    QVSVFoundItemsController model(nullptr, &column);
    QObject context;
    // The observers and spies are set up before createListWithResult, so no early notification is
    // missed. The engine's window id must also be read here, while run.engine still holds the
    // engine.
    int handedBack = 0;
    QVariant loadedObject;
    pl::NotificationCenter::defaultCenter().addObserver(&context, kDisplayingFoundItemsDidTerminateNotification,
                                                        run.engine->windowObjectId(),
                                                        [&](const pl::Notification&) { ++handedBack; });
    // This notification is posted under the model's own id, unlike the one above, which carries
    // the id of the engine's window.
    pl::NotificationCenter::defaultCenter().addObserver(&context, kLoadFoundItemsDidTerminateNotification,
                                                        model.objectId(), [&](const pl::Notification& n) {
                                                            loadedObject = n.userInfo.value(found_items_keys::object);
                                                        });
    QSignalSpy created(&model, &QVSVFoundItemsController::listCreated);
    QSignalSpy takenOver(&model, &QVSVFoundItemsController::takeOverProgress);
    // A weak pointer watches the engine's lifetime without prolonging it. It is taken before the
    // move below empties run.engine.
    std::weak_ptr<QVSVSearchController> engine = run.engine;
    model.createListWithResult(run.info, std::move(run.engine));
    // Waits for all three events together, so the test relies on no order among them.
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1 && loadedObject.isValid() && handedBack > 0; }));
    EXPECT_TRUE(engine.expired()) << "the model lets its engine go once every node is back";
    EXPECT_FALSE(model.engineHeld());
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
    EXPECT_EQ(handedBack, 1);
    EXPECT_EQ(loadedObject.toString(), model.objectId());
    // The window's progress ends on every node taken over.
    ASSERT_FALSE(takenOver.isEmpty());
    EXPECT_EQ(takenOver.last(), (QList<QVariant>{5, 5}));
    EXPECT_EQ(model.itemsTakenOver(), 5);

    EXPECT_EQ(groupedPaths(model, root), QStringList({"a/one.txt,b/two.txt", "c.bin,d/c.bin,e.bin"}));
    EXPECT_EQ(model.numberOfItems(), 5);
    // The number of groups is checked two ways, once counted from an item list and once as the
    // model's own figure; both must agree.
    EXPECT_EQ(QVSVFoundItemsController::groupCountWithArray(model.items()), 2);
    EXPECT_EQ(model.groupCount(), 2u);
    EXPECT_TRUE(model.isSameSearch());
    // Index 5 is one past the last of the five rows. The model answers with an item whose name is
    // empty, and this line relies on that by using the result without a null check.
    EXPECT_EQ(model.childAtIndex(5)->name(), QString());
    for (const QVSVFoundItemPtr& item : model.items()) {
        EXPECT_EQ(model.itemWithId(item->id()), item);
        // The .txt files form the group of two and the .bin files the group of three.
        EXPECT_EQ(item->itemsInGroup(), item->storedRef().path().endsWith(".txt") ? 2u : 3u);
    }
}

// The search puts each item it finds at the head of its list; the window lists them in the order found,
// which is the first order of a new result: the first sort by group keeps that very list.
TEST_F(FoundItemsControllerTest, ItemsComeInTheOrderFoundAndTheFirstSortByGroupKeepsTheList)
{
    // The result is built by hand from three pairs of nodes, so the order found is known exactly,
    // which a search of the disk would not promise.
    auto engine = std::make_shared<QVSVSearchController>();
    const QVariantMap info = resultOfNodes(
        {{"a", 1, 5}, {"b", 1, 5}, {"c", 2, 7}, {"d", 2, 7}, {"e", 3, 9}, {"f", 3, 9}}, *engine);
    OneBasketColumn column;
    QVSVFoundItemsController model(nullptr, &column);
    QSignalSpy created(&model, &QVSVFoundItemsController::listCreated);
    model.createListWithResult(info, std::move(engine));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    // Joins the one-letter names, so a whole order can be compared as a single string.
    const auto namesOf = [](const QVSVFoundItemList& items) {
        QString names;
        for (const QVSVFoundItemPtr& item : items)
            names += item->name();
        return names;
    };
    const QVSVFoundItemList all = model.allItems();
    EXPECT_EQ(namesOf(all), QStringLiteral("abcdef"));
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1]->id(), all[i]->id()) << "ids grow along the list, as the look-up by id needs";
    EXPECT_EQ(namesOf(model.items()), QStringLiteral("abcdef"));

    QSignalSpy changed(&model, &QVSVFoundItemsController::currentListChanged);
    const QVSVCurrentListPtr before = model.currentList();
    model.sortDataUsingDescriptors({{QStringLiteral("DuplicateGroup"), true}});
    // Compares the list pointers and not the contents: an equal but newly built list would fail
    // here. No change signal may come either.
    EXPECT_EQ(model.currentList(), before);
    EXPECT_EQ(changed.count(), 0);
    model.sortDataUsingDescriptors({{QStringLiteral("DuplicateGroup"), false}});
    // Only the groups are reversed. Inside a group the order stays, so the result is efcdab and
    // not fedcba.
    EXPECT_EQ(namesOf(model.items()), QStringLiteral("efcdab"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FoundItemsControllerTest, ClosingWhileTheListLoadsGivesEveryNodeBack)
{
    std::map<QString, QByteArray> files;
    // Size and letter both depend on i % 20, so files 0, 20, 40 up to 380 are identical. That
    // gives 20 groups of 20 files, with sizes from 64 to 83 bytes, and all 400 are results.
    for (int i = 0; i < 400; ++i)
        files[QStringLiteral("f%1/same.dat").arg(i)] = QByteArray(64 + i % 20, char('a' + i % 20));
    const QString root = makeTree(files);
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    testing_support::QuietSearchDelegate progress;
    QObject window;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
    ASSERT_EQ(run.info.value(search_result_keys::resultCount).toInt(), 400);
    std::weak_ptr<QVSVSearchController> engine = run.engine;
    {
        // The inner block destroys the model before the checks. The window is closed right after
        // the load is started, with no wait for listCreated between the two.
        QVSVFoundItemsController model(nullptr, nullptr);
        model.createListWithResult(run.info, std::move(run.engine));
        model.windowWillClose();
    }
    // There is no wait here: by the time the model's destructor has returned, the engine must be
    // gone and its nodes given back.
    EXPECT_TRUE(engine.expired());
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
}

TEST(FoundItemsController, GroupsAndShades)
{
    // Both expectations fit a shade that starts at 2 for group 0 and flips whenever the group
    // changes. Groups 1, 1, 2, 3, 3 then give 1, 1, 2, 1, 1, and groups 0, 0, 5 give 2, 2, 1.
    EXPECT_EQ(shadesOf({1, 1, 2, 3, 3}), (std::vector<int>{1, 1, 2, 1, 1}));
    EXPECT_EQ(shadesOf({0, 0, 5}), (std::vector<int>{2, 2, 1}));
    QVSVFoundItemsController model(nullptr, nullptr);
    for (uint32_t group : {3u, 1u, 3u, 0u, 2u})
        addNode(model, {.name = "x", .group = group});
    // Group 3 appears twice, apart from each other, and counts once; group 0 is not counted. The
    // groups 3, 1, 3, 0, 2 thus make three.
    EXPECT_EQ(QVSVFoundItemsController::groupCountWithArray(model.allItems()), 3);
}

// A sort by one whole-number column, both ways: equal values keep the order they had, and a folder whose
// size is not known goes last either way; a list already in order keeps it.
TEST(FoundItemsController, SortByOneNumberColumnKeepsEqualValuesInOrder)
{
    struct Case {
        const char* key;
        bool ascending;
        const char* names;
    };
    // Items a to f have groups 3, 1, 2, 1, 3, 2. Ascending, group 1 gives b and d, group 2 gives c
    // and f, group 3 gives a and e: bdcfae. Descending turns the groups round but keeps each pair:
    // aecfbd. By size, b is the folder of unknown size and ends both orders.
    const Case cases[] = {{"DuplicateGroup", true, "bdcfae"},  {"DuplicateGroup", false, "aecfbd"},
                          {"Size", true, "dcfaeb"},            {"Size", false, "aecfdb"}};
    for (const Case& test : cases) {
        // A new model for each case, so the order left by the last sort cannot influence how equal
        // values fall.
        QVSVFoundItemsController model(nullptr, nullptr);
        const uint32_t groups[] = {3, 1, 2, 1, 3, 2};
        const uint64_t sizes[] = {5, 0, 2, 1, 5, 2};
        for (int i = 0; i < 6; ++i) {
            TreeToCheck node;
            node.info.originalName = QString(QChar('a' + i));
            node.groupId = groups[i];
            node.info.dataSize = sizes[i];
            node.info.isDirectory = i == 1;  // "b": a folder of unknown size
            model.addFoundItem(node);
        }
        model.displayCurrentList(0);
        // The second pass sorts a list already in that order.
        for (int pass = 0; pass < 2; ++pass) {
            // On the second pass a sort that merely reversed the list, or swapped equal values,
            // would show up as a different string.
            model.sortDataUsingDescriptors({{QString::fromLatin1(test.key), test.ascending}});
            QString names;
            for (const QVSVFoundItemPtr& item : model.items())
                names += item->name();
            EXPECT_EQ(names, QString::fromLatin1(test.names))
                << test.key << (test.ascending ? " ascending" : " descending") << " pass " << pass;
        }
    }
}

// The list the filling baskets share is the list as it is now: one copy while nothing changes, a new one
// after an item is added or purged.
TEST(FoundItemsController, SharedListOfAllItemsFollowsEveryChange)
{
    QVSVFoundItemsController model(nullptr, nullptr);
    QVSVFoundItemPtr first = addNode(model, {.name = "first"});
    const std::shared_ptr<const QVSVFoundItemList> shared = model.sharedAllItems();
    // Compares addresses: with nothing changed, the second call must hand out the same copy and
    // not an equal one.
    EXPECT_EQ(model.sharedAllItems().get(), shared.get());
    QVSVFoundItemPtr second = addNode(model, {.name = "second"});
    const std::shared_ptr<const QVSVFoundItemList> afterAdding = model.sharedAllItems();
    // The copy taken before the second item was added still holds one item, so a change makes a
    // new list and leaves the old one to its readers.
    EXPECT_EQ(*shared, QVSVFoundItemList{first});
    EXPECT_EQ(*afterAdding, (QVSVFoundItemList{first, second}));
    model.displayCurrentList(0);
    model.removeFromList({first}, false);
    EXPECT_EQ(*model.sharedAllItems(), QVSVFoundItemList{second});
    EXPECT_EQ(*afterAdding, (QVSVFoundItemList{first, second}));  // a reader's copy stays as it was
}

TEST_F(FoundItemsControllerTest, RemovalMarksPurgesAndTellsTheHooks)
{
    RecordingDelegate delegate;
    QVSVFoundItemsController model(&delegate, nullptr);
    QVSVFoundItemPtr folder = addNode(model, {.name = "folder", .folder = true});
    QVSVFoundItemPtr file = addNode(model, {.name = "file"});
    QVSVFoundItemPtr other = addNode(model, {.name = "other"});
    model.displayCurrentList(0);
    QVSVFoundItemList heard;
    // The hook receives the removed items in the order they were passed, along with the flag given
    // to removeFromList. The returned number is what removeRemovalHook needs later.
    const int hook = model.addRemovalHook([&](const QVSVFoundItemList& removed, bool trashed) {
        heard = removed;
        EXPECT_FALSE(trashed);
    });
    EXPECT_EQ(model.foldersCount(), 1);
    EXPECT_FALSE(model.removeFromList({folder, file}, false));
    EXPECT_EQ(heard, (QVSVFoundItemList{folder, file}));
    EXPECT_EQ(model.alreadyRemoved(), 2);
    EXPECT_EQ(model.items(), QVSVFoundItemList{other});
    EXPECT_EQ(model.allItems(), QVSVFoundItemList{other});
    EXPECT_EQ(model.foldersCount(), 0);
    // The look-up by id forgets a purged item. The test's own pointer keeps the item alive, so its
    // id can still be read.
    EXPECT_EQ(model.itemWithId(file->id()), nullptr);
    // One update for the call, although it removed two items.
    EXPECT_EQ(delegate.updates, 1);
    model.removeRemovalHook(hook);
    // Cleared first, so anything found in it after the next removal could only come from a hook
    // that is still registered.
    heard.clear();
    model.removeFromList({other}, false);
    EXPECT_TRUE(heard.empty());
}

// The window's Stop may come before the removal's worker reaches its first item (the flag is cleared
// when the job starts, not by the worker): the removal still stops, after that item.
TEST_F(FoundItemsControllerTest, AStopPressedBeforeTheRemovalReachesItsFirstItemStillStopsIt)
{
    auto engine = std::make_shared<QVSVSearchController>();
    const QVariantMap info = resultOfNodes({{"a", 1, 5}, {"b", 1, 5}, {"c", 2, 7}, {"d", 2, 7}}, *engine);
    OneBasketColumn column;
    QVSVFoundItemsController model(nullptr, &column);
    QSignalSpy created(&model, &QVSVFoundItemsController::listCreated);
    model.createListWithResult(info, std::move(engine));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    // The order of these three calls is the point of the test. If removeFromList cleared the flag
    // itself, the stop would be lost and all four items would go.
    model.setJobIsAborted(false);  // the job starts
    model.abortJob();              // Stop
    model.removeFromList(model.allItems(), false);
    // The flag takes effect after an item and not before the first, so one of four is removed and
    // three remain.
    EXPECT_EQ(model.alreadyRemoved(), 1);
    EXPECT_EQ(model.allItems().size(), 3u);
}

TEST_F(FoundItemsControllerTest, TrashedLibraryItemsAreCollectedPerLibrary)
{
    QVSVFoundItemsController model(nullptr, nullptr);
    // Makes a mail item the way the model sees one: the isMail flag plus a map with account,
    // mailbox and mail id.
    auto mail = [&](const QString& id) {
        TreeToCheck node;
        node.info.originalName = id;
        node.info.isMail = 1;
        AppSuppInfo app;
        app.info = QVariantMap{{"accountName", "acc"}, {"mailboxName", "Inbox"}, {"mailId", id}};
        node.info.setAppSuppInfo(&app);
        QVSVFoundItemPtr item = model.addFoundItem(node);
        // app is declared after node and so is destroyed before it; the info is set back to null
        // while app still exists. The item made above must remain a mail item after this, as
        // checked below.
        node.info.setAppSuppInfo(nullptr);
        return item;
    };
    QVSVFoundItemPtr first = mail("11");
    QVSVFoundItemPtr second = mail("12");
    TreeToCheck photo;
    AppSuppInfo photoInfo;
    // The photo's info is a plain string instead of a map, and isMail is left unset.
    photoInfo.info = QStringLiteral("77");
    photo.info.setAppSuppInfo(&photoInfo);
    QVSVFoundItemPtr image = model.addFoundItem(photo);
    photo.info.setAppSuppInfo(nullptr);
    EXPECT_TRUE(first->isMailItem());
    EXPECT_TRUE(image->isPhotoItem());
    EXPECT_EQ(model.mailItems().size(), 2u);
    EXPECT_EQ(model.iPhotoItems(), QVSVFoundItemList{image});
    EXPECT_TRUE(model.iPodItems().empty());
    // The result tells whether a photo item was among those trashed: false for the two mails, true
    // for the image, and false for an empty list.
    EXPECT_FALSE(model.removeFromList({first, second}, true)) << "no iPhoto item among them";
    EXPECT_TRUE(model.removeFromList({image}, true));
    EXPECT_FALSE(model.removeFromList({}, false));
}

TEST(FoundItemsController, NameSearchByChoice)
{
    // A row is expected without a basket, and a basket size with one. The names are Abc.txt, xab,
    // AB and abx, and case is ignored. Choice 4 with "ab" passes over rows 0 and 1 and stops at AB
    // in row 2. Choice 1 puts all four names in the basket, choice 2 three of them. Choice 9 finds
    // nothing.
    struct Case {
        int choice;
        bool basket;
        QString text;
        int expectedRow;
        int basketSize;
    } cases[] = {
        {2, false, "ab", 0, 0}, {4, false, "ab", 2, 0}, {1, false, "AB", 0, 0}, {4, false, "zz", -1, 0},
        {1, true, "ab", -1, 4}, {2, true, "ab", -1, 3}, {9, false, "ab", -1, 0},
    };
    auto prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.results-test")}, nullptr);
    ASSERT_TRUE(prefs);
    SetGlobalPrefs(prefs.get());
    for (const Case& c : cases) {
        RecordingDelegate delegate;
        OneBasketColumn column;
        QVSVFoundItemsController model(&delegate, &column);
        for (const char* name : {"Abc.txt", "xab", "AB", "abx"})
            addNode(model, {.name = name});
        model.displayCurrentList(0);
        QVariantMap option{{result_prefs::createSearchBasket, c.basket}, {result_prefs::searchFoundItemsChoice, c.choice}};
        // Each case writes its option before searching, since the choice is not an argument of the
        // search call.
        result_prefs::setValue(result_prefs::searchFoundItemsOption, option);
        EXPECT_EQ(model.searchItemFromSearchFieldWithString(c.text, "found"), c.expectedRow) << c.choice << c.text.toStdString();
        EXPECT_EQ(int(column.basketItems.size()), c.basketSize) << c.choice << c.text.toStdString();
        // Row -1 alone does not mean failure, because a search that fills a basket returns it too.
        // The info message is due only when there is neither a row nor a basket.
        const bool nothing = c.expectedRow < 0 && c.basketSize == 0;
        EXPECT_EQ(delegate.infoKeys, nothing ? QStringList{"noItemsFound"} : QStringList());
    }
    // prefs is destroyed when the test ends, so the global pointer is cleared first.
    SetGlobalPrefs(nullptr);
}

TEST(FoundItemsController, ColumnSessionKeys)
{
    // Song and photo data columns mark a search without duplicates by a suffix on the key, while
    // the plain columns use a number of their own, 1001 instead of 1000.
    struct Case {
        bool same, song, exif;
        QString key;
    } cases[] = {{true, true, false, "1002"},  {false, true, false, "1002 no duplicate"},
                 {true, false, true, "1003"},  {false, false, true, "1003 no duplicate"},
                 {true, false, false, "1000"}, {false, false, false, "1001"}};
    const QVariantMap defaults = QVSVColumnSessions::defaultListViewSessions();
    for (const Case& c : cases) {
        EXPECT_EQ(QVSVColumnSessions::sessionKey(c.same, c.song, c.exif), c.key);
        const QVariantList columns = defaults.value(c.key).toList();
        ASSERT_FALSE(columns.isEmpty()) << c.key.toStdString();
        // Holds in both directions: the group column comes first for a duplicate search and must
        // not come first otherwise.
        EXPECT_EQ(columns.first().toMap().value("identifier").toString() == "DuplicateGroup", c.same);
        // The stored positions run from 0 without gaps and match the order of the list.
        for (int i = 0; i < columns.size(); ++i)
            EXPECT_EQ(columns.at(i).toMap().value("position").toInt(), i);
    }
}

TEST_F(FoundItemsControllerTest, GroupingByLocationKeepsWhatNoChosenFolderHolds)
{
    const QString root = makeTree({{"F/x.txt", "1"}, {"F/deep/y.txt", "2"}, {"P/inside.txt", "3"},
                                   {"G/one.txt", "4"}, {"G/two.txt", "5"}, {"gone.txt", "6"}});
    QVSVFoundItemsController model(nullptr, nullptr);
    // The name doubles as the path below the scratch root, so the item refers to a real file or
    // folder.
    auto add = [&](const QString& name, bool folder = false, bool package = false) {
        return addNode(model, {.name = name, .folder = folder, .package = package, .nativePath = root + "/" + name});
    };
    QVSVFoundItemPtr y = add("F/deep/y.txt");
    QVSVFoundItemPtr f = add("F", true);
    QVSVFoundItemPtr x = add("F/x.txt");
    QVSVFoundItemPtr p = add("P", false, true);
    QVSVFoundItemPtr inside = add("P/inside.txt");
    QVSVFoundItemPtr one = add("G/one.txt");
    QVSVFoundItemPtr two = add("G/two.txt");
    QVSVFoundItemPtr gone = add("gone.txt");
    // The file is deleted after its item was made, which leaves an item pointing at nothing on
    // disk.
    ASSERT_TRUE(QFile::remove(root + "/gone.txt"));
    // F holds x directly and y one folder deeper, so F alone remains, even though y comes before
    // it in the list.
    EXPECT_EQ(model.groupItemsByLocation({y, f, x}, nullptr), QVSVFoundItemList{f});
    // G was not chosen itself, so both files stay; they come out in the reverse of the order
    // given.
    EXPECT_EQ(model.groupItemsByLocation({one, two}, nullptr), (QVSVFoundItemList{two, one}));
    // A package does not absorb what lies inside it, unlike the folder F, so both items remain,
    // again reversed.
    EXPECT_EQ(model.groupItemsByLocation({p, inside}, nullptr), (QVSVFoundItemList{inside, p}));
    // An item whose file no longer exists is left out.
    EXPECT_EQ(model.groupItemsByLocation({gone, one}, nullptr), QVSVFoundItemList{one});
}

namespace {

// Takes the path as bytes, so a name that is not valid UTF-8 reaches the system unchanged. Returns
// true only if the file was opened, written in full and closed without error.
bool writeNamedBytes(const QByteArray& path, const QByteArray& content, mode_t mode)
{
    // The umask can take bits away from the mode given here, and a file that already exists keeps
    // its old mode; the fchmod after writing sets the mode asked for.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::fchmod(fd, mode);
    // close stands first in the condition, so the descriptor is closed even when the write fell
    // short.
    return ::close(fd) == 0 && written;
}

TEST_F(FoundItemsControllerTest, TheKindColumnReadsTheNamesOwnBytes)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("kinds"));
    const QByteArray native = pl::encodeNativePath(root);
    // A real program serves as sample content. Its two copies have no suffix, so their names give
    // no hint of the kind.
    QFile program(QStringLiteral("/usr/bin/true"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray elf = program.readAll();
    ASSERT_TRUE(writeNamedBytes(native + "/caf\xc3\xa9.txt", "the same words\n", 0644));
    ASSERT_TRUE(writeNamedBytes(native + "/caf\xe9.txt", "the same words\n", 0644));  // not UTF-8
    ASSERT_TRUE(writeNamedBytes(native + "/tool-one", elf, 0755));
    ASSERT_TRUE(writeNamedBytes(native + "/tool-two", elf, 0755));

    testing_support::QuietSearchDelegate progress;
    QObject window;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
    ASSERT_EQ(run.info.value(search_result_keys::resultCount).toInt(), 4);
    OneBasketColumn column;
    QVSVFoundItemsController model(nullptr, &column);
    QSignalSpy created(&model, &QVSVFoundItemsController::listCreated);
    model.createListWithResult(run.info, std::move(run.engine));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1 && model.numberOfItems() == 4; }));

    // The description of a type depends on the language, so the expected text is asked from Qt and
    // not written out.
    const QString text = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    // Kinds by content are read off the window's thread.
    QStringList kinds;
    // The thread is joined at once, so the locals it captures by reference outlive it and kinds is
    // read only after it has finished.
    std::thread([&] {
        for (const QVSVFoundItemPtr& item : model.items())
            kinds.append(item->storedRef().path().mid(root.size() + 1) + QLatin1Char(' ') + item->kind());
    }).join();
    // Sorting makes the comparison independent of the order in which the search found the files;
    // the expected list is written in sorted order.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QString::fromUtf8("caf\xc3\xa9.txt ") + text,
                                  pl::decodeNativePath(QByteArray("caf\xe9.txt")) + QLatin1Char(' ') + text,
                                  "tool-one " + pl::localizedString(QStringLiteral("Application_Kind")),
                                  "tool-two " + pl::localizedString(QStringLiteral("Application_Kind"))}));
    // The scratch folder's removal cannot name it.
    ::unlink(QByteArray(native + "/caf\xe9.txt").constData());
}

}  // namespace

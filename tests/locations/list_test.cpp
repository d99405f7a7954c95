#include "core/files/QVFilesUtilities.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "locations/LocationPaths.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/fileaccess.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "search_window/SearchWindowMessages.h"
#include "tests/common/test_support.h"
#include "tests/locations/locations_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QtTest/QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace locations_testing;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

class LocationList : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocationViewAnimation::setDefaultDurationForTesting(0);
        testPreferences();
        resetLocationPreferences();
        volumes = std::make_shared<FakeVolumeProvider>();
        volumes->mount("Mac", 1000, 500, false);
        volumes->mount("Data", 2000, 100, false);
    }

    std::unique_ptr<QVSVScanListCntrl> makeList(FakeHost& host)
    {
        auto list = std::make_unique<QVSVScanListCntrl>(host, volumes);
        list->scrollView()->resize(360, 600);
        list->awakeFromNib();
        list->installSummaryNotification();
        list->waitUntilListIsBuilt();
        list->waitUntilAnimationIsTerminated();
        return list;
    }

    static QStringList names(const QVSVScanListCntrl& list)
    {
        QStringList result;
        for (const QVSVLocationController* row : list.locationViewsArray())
            result.append(row->name());
        return result;
    }

    static QStringList marks(const QVSVScanListCntrl& list)
    {
        QStringList result;
        for (const QVSVLocationController* row : list.locationViewsArray())
            result.append(row->locationView()->imLastDisk() ? row->name() : QString());
        result.removeAll(QString());
        return result;
    }

    static QVSVLocationController* rowNamed(const QVSVScanListCntrl& list, const QString& name)
    {
        for (QVSVLocationController* row : list.locationViewsArray()) {
            if (row->name() == name)
                return row;
        }
        return nullptr;
    }

    static QStringList preference(const QString& key)
    {
        QStringList out;
        for (const QVariant& v : testPreferences().objectForKey(key).toList())
            out.append(v.toString());
        return out;
    }

    static void post(const QString& name, const QVariantMap& info)
    {
        pl::NotificationCenter::defaultCenter().post(name, pl::bundleIdentifier(), info);
    }

    // The rows in place once the folders' looks answered, as a user sees them.
    static void settle(QVSVScanListCntrl& list)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list.hasPendingLooks(); }, 10000));
        list.waitUntilAnimationIsTerminated();
        QCoreApplication::processEvents();
        list.waitUntilAnimationIsTerminated();
    }

    // A drop of these items on the list, as a file manager makes it.
    static void drop(QVSVScanListCntrl& list, const QStringList& paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        QVSVScanListScroll* scroll = list.scrollView();
        scroll->show();
        QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(scroll->viewport(), &enter);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->locHighlight(); }, 10000));
        QDropEvent dropped(QPointF(12, 12), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(scroll->viewport(), &dropped);
        settle(list);
    }

    static void removeRowNamed(QVSVScanListCntrl& list, const QString& name)
    {
        QVSVLocationController* row = rowNamed(list, name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        row->locationView()->setIsSelected(true);
        list.removeAction();
        settle(list);
    }

    std::shared_ptr<FakeVolumeProvider> volumes;
};

}  // namespace

TEST_F(LocationList, DisksThenAddedFoldersWithTheLastDiskMarked)
{
    const QString a = folderNamed("a");
    const QString b = folderNamed("b");
    testPreferences().setObject(QVariantList{a, location_paths::absoluteForm(b), "/no/such/folder"}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "a", "b"}));
    EXPECT_EQ(marks(*list), QStringList{"Data"});
    // Rewritten in the stored form; the missing folder stays for when it comes back.
    EXPECT_EQ(preference("Added Folders"),
              (QStringList{location_paths::absoluteForm(a), location_paths::absoluteForm(b),
                           location_paths::absoluteForm("/no/such/folder")}));
    // Rows are stacked from the top; the list is as high as its rows.
    int y = 0;
    for (const QVSVLocationController* row : list->locationViewsArray()) {
        EXPECT_EQ(row->locationView()->y(), y);
        y += row->locationView()->height();
    }
    EXPECT_EQ(list->scanListView()->height(), y);
}

TEST_F(LocationList, AnAddedFolderOnAMountThatHangsDoesNotHoldTheList)
{
    const QString a = folderNamed("a");
    const QString hung = folderNamed("hung");
    testPreferences().setObject(QVariantList{a, hung}, "Added Folders");
    volumes->hangOn(QStringLiteral("/hung"));
    FakeHost host;
    QObject context;
    int built = 0;
    auto list = std::make_unique<QVSVScanListCntrl>(host, volumes);
    pl::NotificationCenter::defaultCenter().addObserver(&context, search_messages::kJobDidTerminate, list->windowId(),
                                                        [&](const pl::Notification&) { ++built; });
    list->scrollView()->resize(360, 600);
    list->awakeFromNib();
    list->installSummaryNotification();
    // The disks are there at once; the window is told the list is built only once the folders answered.
    QTest::qWait(100);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data"}));
    EXPECT_EQ(built, 0);
    volumes->answerHungPath();
    list->waitUntilListIsBuilt();
    list->waitUntilAnimationIsTerminated();
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "a", "hung"}));
    EXPECT_EQ(built, 1);
}

// The look for system items inside an added folder is a look at names in it: on a volume where one look
// into the folder is stuck, every other one waits too, so the window's thread must not make it.
TEST_F(LocationList, ARestoredFolderIsLookedIntoOnAThreadAndStillOffersItsSystemItems)
{
    const QString plain = folderNamed("plain");
    const QString root = folderNamed("root");
    for (const char* folder : {"usr", "etc"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    testPreferences().setObject(QVariantList{plain, root}, "Added Folders");
    const QByteArray inside = pl::encodeNativePath(root) + '/';
    std::mutex lock;
    int mainLooks = 0, workerLooks = 0;
    pl::setFileAccessWatcher([&](pl::FileAccess access, const QByteArray& path) {
        if (access != pl::FileAccess::Status || !path.startsWith(inside))
            return;
        std::lock_guard guard(lock);
        ++(QThread::currentThread() == qApp->thread() ? mainLooks : workerLooks);
    });
    FakeHost host;
    auto list = makeList(host);
    pl::setFileAccessWatcher({});
    ASSERT_EQ(names(*list), (QStringList{"Mac", "Data", "plain", "root"}));
    const QList<QVSVLocationController*> rows = list->locationViewsArray();
    EXPECT_FALSE(rows.at(2)->state().hasSystemItems());
    EXPECT_TRUE(rows.at(3)->state().hasSystemItems());
    EXPECT_TRUE(rows.at(3)->locationView()->excludeSystemCheck()->isEnabled());
    std::lock_guard guard(lock);
    EXPECT_EQ(mainLooks, 0) << "the window's thread looked inside the added folder";
    EXPECT_GE(workerLooks, 1);
}

namespace {

// Every look at or inside some folders, by the thread that made it.
class FolderLooks {
public:
    explicit FolderLooks(const QStringList& folders)
    {
        for (const QString& folder : folders)
            folders_.append(pl::encodeNativePath(folder));
        pl::setFileAccessWatcher([this](pl::FileAccess access, const QByteArray& path) {
            const bool inside = std::any_of(folders_.cbegin(), folders_.cend(), [&](const QByteArray& folder) {
                return path == folder || path.startsWith(QByteArray(folder + '/'));
            });
            if (!inside)
                return;
            std::lock_guard guard(lock_);
            if (QThread::currentThread() == qApp->thread())
                onWindowThread_.append(QStringLiteral("%1 %2").arg(int(access)).arg(QString::fromUtf8(path)));
            else
                ++onWorkers_;
        });
    }
    ~FolderLooks() { pl::setFileAccessWatcher({}); }
    QStringList onWindowThread() const
    {
        std::lock_guard guard(lock_);
        return onWindowThread_;
    }
    int onWorkers() const
    {
        std::lock_guard guard(lock_);
        return onWorkers_;
    }

private:
    QList<QByteArray> folders_;
    mutable std::mutex lock_;
    QStringList onWindowThread_;
    int onWorkers_ = 0;
};

}  // namespace

// A chosen folder may lie on a volume that stops answering: dragging it over the list, dropping it, the
// Add panel's choice, opening its box, ticking "exclude system items", its exclusions menu, a mount
// change and a chosen saved list never look at or into it on the window's thread. Each row appears at
// once from its name; a worker's answer fills it in.
TEST_F(LocationList, TheWindowsThreadNeverLooksAtOrIntoAChosenFolder)
{
    const QString root = folderNamed("dropped-root");
    for (const char* folder : {"System", "usr", "etc", "Users"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    writeFile(root + "/readme.txt", "x");
    const QString chosen = folderNamed("chosen");
    writeFile(chosen + "/notes.txt", "x");
    FolderLooks looks({root, chosen});
    FakeHost host;
    auto list = makeList(host);
    QVSVScanListScroll* scroll = list->scrollView();
    scroll->show();

    // Dragged over the list and dropped.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(root)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->locHighlight(); }, 10000));
    QDropEvent drop(QPointF(12, 12), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &drop);
    // The Add panel's choice, as the panel hands it to every list.
    post(search_messages::kAddNewLocationItems, {{search_messages::kItemsArrayKey, QVariantList{chosen}}});
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "dropped-root", "chosen"})) << "the rows come from the names";
    settle(*list);
    QVSVLocationController* row = rowNamed(*list, "dropped-root");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->state().isLookPending());
    EXPECT_TRUE(row->excludeSystemCheck()->isEnabled()) << "the worker found its system items";
    EXPECT_FALSE(rowNamed(*list, "chosen")->excludeSystemCheck()->isEnabled());

    // Its box opened (the folder is listed), then "exclude system items" ticked and the menu of exclusions.
    row->locationView()->triangle()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!row->locationView()->viewIsAnimating(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!row->contentsModel()->isReading(), 10000);
    EXPECT_EQ(row->contentsModel()->rowCount(), 5);
    for (int i = 0; i < row->contentsModel()->rowCount(); ++i)
        EXPECT_FALSE(row->contentsModel()->index(i, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCheckBox* exclude = row->excludeSystemCheck();
    QTest::mouseClick(exclude, Qt::LeftButton, {}, QPoint(6, exclude->height() / 2));
    ASSERT_TRUE(exclude->isChecked());
    QStringList excluded = row->excludedItems();
    excluded.sort();
    EXPECT_EQ(excluded, (QStringList{root + "/System", root + "/etc", root + "/usr"}));
    QMenu* menu = row->locationView()->excludedPopup()->menu();
    emit menu->aboutToShow();
    EXPECT_GE(menu->actions().size(), 3);

    // A volume comes: the rows are asked about again, by a worker.
    volumes->mount("Stick");
    settle(*list);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "Stick", "dropped-root", "chosen"}));

    // A saved list that names both, one with its system items and a file excluded.
    const QVariantList excludedThere{QStringLiteral("Exclude_System"), QString(root + "/readme.txt"), QString(root + "/gone")};
    const QVariantList saved{QVariantMap{{"path", chosen}}, QVariantMap{{"path", root}, {"excluded", excludedThere}}};
    list->setListToScan({{"listToScan", saved}}, false);
    settle(*list);
    EXPECT_EQ(rowNamed(*list, "chosen")->state().checkState(), 1);
    row = rowNamed(*list, "dropped-root");
    EXPECT_EQ(row->state().checkState(), 1);
    EXPECT_TRUE(row->state().excludeSystemItems());
    EXPECT_TRUE(row->excludedItems().contains(root + "/readme.txt"));
    EXPECT_TRUE(row->excludedItems().contains(root + "/usr"));
    EXPECT_FALSE(row->excludedItems().contains(root + "/gone")) << "only what exists joins the system items";

    EXPECT_EQ(looks.onWindowThread(), QStringList()) << "the window's thread looked at a chosen folder";
    EXPECT_GE(looks.onWorkers(), 1);
}

// An added item is listed from its name while its look waits (a volume that is slow to answer), and can be
// ticked meanwhile; the answer fills the row in, puts the location found in its place with the tick, or
// takes it away when it is no location.
TEST_F(LocationList, AnAddedItemIsListedFromItsNameUntilItsLookAnswers)
{
    const QString root = folderNamed("with-system");
    for (const char* folder : {"usr", "etc"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    const QString target = folderNamed("target");
    const QString link = makeScratchFolder() + "/through";
    ASSERT_TRUE(QFile::link(QFileInfo(target).absolutePath(), link));
    const QString leafLink = makeScratchFolder() + "/GammaLink";
    ASSERT_TRUE(QFile::link(target, leafLink));
    const QString file = QFileInfo(target).absolutePath() + "/loose.txt";
    writeFile(file, "x");
    volumes->mount("Stick", 1000, 10, false);
    const struct {
        const char* name;
        QString added;
        QString pendingName;
        QStringList namesAfter;
        bool systemItems;
    } cases[] = {
        {"a folder with system items", root, "with-system", {"Mac", "Data", "Stick", "with-system"}, true},
        {"a folder reached through a link", link + "/target", "target", {"Mac", "Data", "Stick", "target"}, false},
        {"a link to a folder", leafLink, "GammaLink", {"Mac", "Data", "Stick", "target"}, false},
        {"a file", file, "loose.txt", {"Mac", "Data", "Stick"}, false},
        {"a volume", FakeVolumeProvider::pathOf("Stick"), "Stick", {"Mac", "Data", "Stick"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetLocationPreferences();
        if (QString(c.name) == "a volume")
            testPreferences().setObject(QVariantList{FakeVolumeProvider::pathOf("Stick")}, "Removed Disks");
        FakeHost host;
        auto list = makeList(host);
        volumes->hangOn(c.added.section('/', -1));
        post(search_messages::kAddNewLocationItems, {{search_messages::kItemsArrayKey, QVariantList{c.added}}});
        QVSVLocationController* pending = rowNamed(*list, c.pendingName);
        ASSERT_NE(pending, nullptr) << names(*list).join(',').toStdString();
        EXPECT_TRUE(pending->state().isLookPending());
        EXPECT_FALSE(pending->excludeSystemCheck()->isEnabled());
        pending->locationView()->locCheck()->click();
        volumes->answerHungPath();
        settle(*list);
        EXPECT_EQ(names(*list), c.namesAfter);
        if (QString(c.name) == "a file") {
            EXPECT_TRUE(preference("Added Folders").isEmpty()) << "no location: nothing is kept";
            continue;
        }
        const bool volume = QString(c.name) == "a volume";
        QVSVLocationController* row = rowNamed(*list, volume ? QStringLiteral("Stick") : c.namesAfter.last());
        ASSERT_NE(row, nullptr);
        if (volume) {
            EXPECT_TRUE(row->isDisk());
            EXPECT_TRUE(preference("Removed Disks").isEmpty());
            continue;
        }
        EXPECT_FALSE(row->state().isLookPending());
        EXPECT_FALSE(row->path().contains("/through/") || row->path().endsWith("/GammaLink"))
            << "the row is the folder the link leads to";
        EXPECT_EQ(row->excludeSystemCheck()->isEnabled(), c.systemItems);
        EXPECT_EQ(row->state().checkState(), 1) << "the tick given meanwhile stays";
        EXPECT_EQ(preference("Added Folders"), QStringList{row->path()});
    }
}

// A folder reached through a link is kept as the folder it leads to, so that removing its row lasts,
// whatever the form it was stored in and whichever window removes it.
TEST_F(LocationList, AFolderAddedThroughALinkIsKeptAsItsTargetAndItsRemovalLasts)
{
    const QString target = folderNamed("RealDocs");
    const QString link = makeScratchFolder() + "/Docs";
    ASSERT_TRUE(QFile::link(target, link));
    const QString stored = location_paths::absoluteForm(target);
    const QString other = folderNamed("Other");
    enum class Start { DroppedLink, LinkStoredByAnEarlierVersion };
    for (const Start start : {Start::DroppedLink, Start::LinkStoredByAnEarlierVersion}) {
        SCOPED_TRACE(start == Start::DroppedLink ? "dropped" : "stored earlier");
        resetLocationPreferences();
        testPreferences().setObject(start == Start::DroppedLink ? QVariantList{} : QVariantList{link}, "Added Folders");
        FakeHost first, second;
        auto one = makeList(first);
        auto two = makeList(second);
        if (start == Start::DroppedLink)
            drop(*one, {link});
        settle(*one);
        settle(*two);
        EXPECT_EQ(names(*one), (QStringList{"Mac", "Data", "RealDocs"}));
        EXPECT_EQ(preference("Added Folders"), QStringList{stored});

        // The link chosen again while its folder is listed: nothing changes, nothing is lost.
        drop(*two, {link});
        settle(*one);
        EXPECT_EQ(names(*one), (QStringList{"Mac", "Data", "RealDocs"}));
        EXPECT_EQ(names(*two), (QStringList{"Mac", "Data", "RealDocs"}));
        EXPECT_EQ(preference("Added Folders"), QStringList{stored});
        FakeHost third;
        EXPECT_EQ(names(*makeList(third)), (QStringList{"Mac", "Data", "RealDocs"}));

        // Removed in one window; the other window adds a folder afterwards, which keeps the removal.
        removeRowNamed(*one, "RealDocs");
        settle(*two);
        EXPECT_EQ(names(*two), (QStringList{"Mac", "Data"}));
        EXPECT_TRUE(preference("Added Folders").isEmpty());
        drop(*two, {other});
        EXPECT_EQ(preference("Added Folders"), QStringList{location_paths::absoluteForm(other)});
        FakeHost fourth;
        EXPECT_EQ(names(*makeList(fourth)), (QStringList{"Mac", "Data", "Other"})) << "a new window lists it no more";
        removeRowNamed(*two, "Other");
    }
}

// A stored link on a volume that is not mounted keeps its form until the volume comes and its look
// answers; then it is kept as its target.
TEST_F(LocationList, AStoredLinkOnAVolumeThatComesLaterIsKeptAsItsTarget)
{
    const QString target = folderNamed("Far");
    const QString onStick = FakeVolumeProvider::pathOf("Stick") + "/far link";
    testPreferences().setObject(QVariantList{onStick}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    EXPECT_EQ(preference("Added Folders"), QStringList{onStick}) << "not there: kept as stored";
    volumes->linkOn(onStick, target);
    volumes->mount("Stick");
    settle(*list);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "Stick", "Far"}));
    EXPECT_EQ(preference("Added Folders"), QStringList{location_paths::absoluteForm(target)});
    removeRowNamed(*list, "Far");
    EXPECT_TRUE(preference("Added Folders").isEmpty());
}

// Listing the volumes asks each for its space, which a volume that stops answering never gives: neither
// a new window's list nor a mount waits for it; its row comes when it answers.
TEST_F(LocationList, AVolumeThatDoesNotAnswerHoldsNeitherANewListNorAMount)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "a new list" : "a mount");
        volumes->unmount("Stick", false);
        FakeHost host;
        std::unique_ptr<QVSVScanListCntrl> list;
        if (!atStart)
            list = makeList(host);
        volumes->hangOn(FakeVolumeProvider::pathOf("Stick"));
        std::atomic<bool> answered{false};
        std::thread answerer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            answered = true;
            volumes->answerHungPath();
        });
        if (atStart) {
            volumes->mount("Stick", 1000, 10, false);
            list = std::make_unique<QVSVScanListCntrl>(host, volumes);
            list->scrollView()->resize(360, 600);
            list->awakeFromNib();
            list->installSummaryNotification();
        } else {
            volumes->mount("Stick");
        }
        EXPECT_FALSE(answered) << "the window's thread waited on the volume";
        answerer.join();
        list->waitUntilListIsBuilt();
        settle(*list);
        // A disk mounted later goes where the volumes' listing puts it, as at start.
        EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "Stick"}));
    }
}

TEST_F(LocationList, RowsNeverLieUnderTheScroller)
{
    FakeHost host;
    auto list = makeList(host);
    QVSVScanListScroll* scroll = list->scrollView();
    scroll->resize(360, 200);
    scroll->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(scroll->verticalScrollBar()->isVisible());
    // Rows added until the scroller shows.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(list->addChosenLocation(folderNamed(QStringLiteral("many%1").arg(i))));
    settle(*list);
    QCoreApplication::processEvents();
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    for (const QVSVLocationController* row : list->locationViewsArray())
        EXPECT_EQ(row->locationView()->width(), scroll->viewport()->width());
}

// A folder dropped on a list that scrolls is scrolled into sight, wherever the list was scrolled to.
TEST_F(LocationList, AnAddedFolderIsScrolledIntoSight)
{
    QStringList stored;
    for (int i = 0; i < 8; ++i)
        stored.append(folderNamed(QStringLiteral("earlier%1").arg(i)));
    testPreferences().setObject(QVariantList(stored.begin(), stored.end()), "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    QVSVScanListScroll* scroll = list->scrollView();
    scroll->resize(360, 150);
    scroll->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    scroll->verticalScrollBar()->setValue(0);
    drop(*list, {folderNamed("dropped last")});
    QCoreApplication::processEvents();
    QVSVLocationController* row = rowNamed(*list, "dropped last");
    ASSERT_NE(row, nullptr);
    const QRect shown(row->locationView()->mapTo(scroll->viewport(), QPoint(0, 0)), row->locationView()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " in " << scroll->viewport()->height();
}

TEST_F(LocationList, WithoutAddedFoldersNoDiskIsMarked)
{
    FakeHost host;
    auto list = makeList(host);
    EXPECT_TRUE(marks(*list).isEmpty());
}

TEST_F(LocationList, AFolderDroppedInOneWindowIsListedInEveryWindowOnce)
{
    FakeHost first, second;
    auto one = makeList(first);
    auto two = makeList(second);
    const QString folder = folderNamed("dropped");
    writeFile(folder + "/../loose.txt", "x");

    // A synthetic drop of file URLs on the first window's list.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(QFileInfo(folder + "/../loose.txt").absoluteFilePath())});
    QVSVScanListScroll* scroll = one->scrollView();
    scroll->show();
    QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Highlighted once the worker told that a location is among the items.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->locHighlight(); }, 10000));
    QDragMoveEvent move(QPoint(12, 12), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &move);
    EXPECT_EQ(scroll->dashPhase(), 1);
    QDropEvent drop(QPointF(12, 12), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &drop);
    settle(*one);
    settle(*two);
    EXPECT_FALSE(scroll->locHighlight());
    EXPECT_EQ(names(*one), (QStringList{"Mac", "Data", "dropped"}));
    EXPECT_EQ(names(*two), (QStringList{"Mac", "Data", "dropped"}));
    EXPECT_EQ(preference("Added Folders"), QStringList{location_paths::absoluteForm(folder)});
    // Appended after the disks, the last of which now carries the mark.
    EXPECT_EQ(marks(*one), QStringList{"Data"});

    // A file manager that offers copy or move gets a copy (the folder is only referred to); one that
    // offers only a move is refused, so that nothing is taken away from it.
    QDragEnterEvent copyOrMove(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &copyOrMove);
    EXPECT_TRUE(copyOrMove.isAccepted());
    EXPECT_EQ(copyOrMove.dropAction(), Qt::CopyAction);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(scroll->viewport(), &leave);
    QDragEnterEvent moveOnly(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_FALSE(scroll->locHighlight());

    // A file alone is no location: once the look answered, no highlight, the drag is refused and a drop
    // adds nothing.
    QMimeData fileOnly;
    fileOnly.setUrls({QUrl::fromLocalFile(QFileInfo(folder + "/../loose.txt").absoluteFilePath())});
    QDragEnterEvent refused(QPoint(10, 10), Qt::LinkAction, &fileOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &refused);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QDragMoveEvent over(QPoint(14, 14), Qt::LinkAction, &fileOnly, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(scroll->viewport(), &over);
        return !over.isAccepted();
    }, 10000));
    EXPECT_FALSE(scroll->locHighlight());
    QDropEvent fileDrop(QPointF(14, 14), Qt::LinkAction, &fileOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scroll->viewport(), &fileDrop);
    EXPECT_FALSE(fileDrop.isAccepted());
    settle(*one);
    EXPECT_EQ(names(*one), (QStringList{"Mac", "Data", "dropped"}));
}

TEST_F(LocationList, RemovingADiskInOneWindowRemovesItEverywhereAndKeepsItRemoved)
{
    FakeHost first, second;
    auto one = makeList(first);
    auto two = makeList(second);
    rowNamed(*one, "Data")->locationView()->setIsSelected(true);
    EXPECT_TRUE(one->thereAreSelected());
    one->removeAction();
    settle(*one);
    settle(*two);
    EXPECT_EQ(names(*one), QStringList{"Mac"});
    EXPECT_EQ(names(*two), QStringList{"Mac"});
    EXPECT_EQ(preference("Removed Disks"), QStringList{"/Volumes/Data"});
    EXPECT_EQ(one->scanListView()->height(), one->locationViewsArray().first()->locationView()->height());
    // With the rows gone, the window's Remove button goes off in both windows.
    EXPECT_TRUE(first.segments.contains(qMakePair(2, false)));
    EXPECT_TRUE(second.segments.contains(qMakePair(2, false)));

    // A later mount or a new window does not bring it back; adding it again does.
    volumes->mount("Data");
    settle(*one);
    EXPECT_EQ(names(*one), QStringList{"Mac"});
    FakeHost third;
    EXPECT_EQ(names(*makeList(third)), QStringList{"Mac"});
    post(search_messages::kAddNewLocationItems, {{search_messages::kItemsArrayKey, QVariantList{"/Volumes/Data"}}});
    settle(*one);
    EXPECT_EQ(names(*one), (QStringList{"Mac", "Data"}));  // where the volumes' listing puts it
    EXPECT_TRUE(preference("Removed Disks").isEmpty());
}

TEST_F(LocationList, RemovingEverythingLeavesTheTopRow)
{
    const QString folder = folderNamed("only");
    testPreferences().setObject(QVariantList{folder}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    for (QVSVLocationController* row : list->locationViewsArray())
        row->locationView()->setIsSelected(true);
    list->removeAction();
    settle(*list);
    EXPECT_EQ(names(*list), QStringList{"Mac"});
    EXPECT_FALSE(list->thereAreSelected());  // a single row is never "selected" for removal
}

TEST_F(LocationList, MountAndUnmountFollowTheVolumesWithoutTouchingThePreferences)
{
    const QString onDisk = "/Volumes/Stick/Photos";
    testPreferences().setObject(QVariantList{onDisk}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data"}));

    volumes->mount("Stick");
    settle(*list);
    // After the disk carrying the mark (the list started with an added folder); its folder comes back at the end.
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "Stick", "Photos"}));
    EXPECT_EQ(marks(*list), QStringList{"Stick"});

    volumes->unmount("Stick");
    settle(*list);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data"}));
    EXPECT_EQ(preference("Added Folders"), QStringList{onDisk});
    EXPECT_TRUE(preference("Removed Disks").isEmpty());

    volumes->mount("Stick");
    settle(*list);
    EXPECT_EQ(names(*list).last(), "Photos");
}

// A disk that comes in stands among the disks: after the one carrying the last-disk mark, else at the top;
// above the libraries row and the folders in either case. It is drawn there, and Tab reaches it there.
TEST_F(LocationList, AMountedDiskIsDrawnAndReachedByTabAmongTheDisks)
{
    const QString libraries = QStringLiteral("(libraries)");
    const QString folder = folderNamed("Folder");
    const struct {
        const char* name;
        QVariantList addedAtStart;
        bool addFolder;
        QStringList shown;
    } cases[] = {
        {"the last disk carries the mark, no folder row is listed", {QStringLiteral("/Volumes/Stick/Photos")}, false,
         {"Mac", "Data", "Other", libraries}},
        {"a folder row added below", {}, true, {"Mac", "Data", "Other", libraries, "Folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetLocationPreferences();
        volumes->unmount("Other", false);
        testPreferences().setObject(true, "Show Applications Support");
        testPreferences().setObject(c.addedAtStart, "Added Folders");
        FakeHost host;
        auto list = makeList(host);
        ASSERT_TRUE(list->appsSupport());
        if (c.addFolder) {
            ASSERT_TRUE(list->addChosenLocation(folder));
            settle(*list);
        }
        QWidget* window = host.panel();
        list->scrollView()->setParent(window);
        list->scrollView()->setGeometry(0, 0, 360, 900);
        window->resize(360, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        volumes->mount("Other");
        settle(*list);

        // Where the rows are drawn, from the top.
        QList<QWidget*> views;
        for (QVSVLocationController* row : list->locationViewsArray())
            views.append(row->locationView());
        views.append(list->appsSupport()->locationView());
        std::sort(views.begin(), views.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        auto nameOf = [&](const QWidget* view) {
            for (QVSVLocationController* row : list->locationViewsArray())
                if (row->locationView() == view)
                    return row->name();
            return libraries;
        };
        QStringList shown;
        int y = 0;
        for (QWidget* view : std::as_const(views)) {
            shown.append(nameOf(view));
            EXPECT_EQ(view->y(), y) << nameOf(view).toStdString();
            y += view->height();
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(list->scanListView()->height(), y);

        // Tab from the top row's first control through every row, in the order drawn.
        auto rowOf = [&](QWidget* w) -> QWidget* {
            for (QWidget* view : std::as_const(views))
                if (w && view->isAncestorOf(w))
                    return view;
            return nullptr;
        };
        QWidget* first = nullptr;
        for (QWidget* w = window->nextInFocusChain(); w != window && !first; w = w->nextInFocusChain())
            if (rowOf(w) == views.first() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                first = w;
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int presses = 0; presses < 80; ++presses) {
            QWidget* row = rowOf(window->focusWidget());
            if (!row)
                break;
            if (visited.isEmpty() || visited.last() != nameOf(row))
                visited.append(nameOf(row));
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        }
        QStringList expected = c.shown;
        if (!visited.contains(libraries))
            expected.removeAll(libraries);  // nothing of it takes the focus while it has no library
        EXPECT_EQ(visited, expected);
        list.reset();
    }
}

TEST_F(LocationList, RubberBandSelectsTheRowsItTouches)
{
    FakeHost host;
    auto list = makeList(host);
    int touched = 0;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(&context, search_messages::kLocationItemDidTouched, list->windowId(),
                                                        [&](const pl::Notification&) { ++touched; });
    const QVSVScanLocation* second = list->locationViewsArray().at(1)->locationView();
    // The hit area spans the icon and the check box at the check box's height.
    const QRect check = second->locCheck()->geometry().translated(second->pos());
    list->scrollView()->moveRubberRectWithPoint(check.center() + QPoint(3, 3), check.center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->locationViewsArray().at(0)->locationView()->isSelected());
    EXPECT_TRUE(list->locationViewsArray().at(1)->locationView()->isSelected());
    EXPECT_EQ(touched, 1);

    // Dragged with the mouse from the empty space below the rows up over the last row only.
    QVSVScanListScroll* scroll = list->scrollView();
    scroll->show();
    QWidget* viewport = scroll->viewport();
    const QVSVScanLocation* last = list->locationViewsArray().last()->locationView();
    const QPoint below(200, last->y() + last->height() + 20);
    const QPoint onLast(5, last->y() + last->locCheck()->geometry().center().y());
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, below);
    for (const QPoint& at : {QPoint(150, below.y() - 10), onLast}) {
        QMouseEvent drag(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drag);
    }
    EXPECT_FALSE(QVSVDragLayerView::rubberRect().isNull());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, onLast);
    EXPECT_TRUE(QVSVDragLayerView::rubberRect().isNull());
    EXPECT_FALSE(scroll->layerDragView()->isVisible());
    EXPECT_TRUE(list->locationViewsArray().last()->locationView()->isSelected());
    EXPECT_FALSE(list->locationViewsArray().first()->locationView()->isSelected());

    // A band dragged past the list's corner stops 2 points inside it.
    list->scrollView()->moveRubberRectWithPoint(QPoint(-40, -40), QPoint(30, 30));
    EXPECT_EQ(QVSVDragLayerView::rubberRect(), QRect(2, 2, 28, 28));
    EXPECT_EQ(QVSVScanListScroll::rectFromString(QVSVScanListScroll::stringFromRect(QRect(2, 3, 40, 50))), QRect(2, 3, 40, 50));
}

TEST_F(LocationList, RequestRefusalsAndTheirMessages)
{
    QStringList folders;
    QVariantList added;
    for (int i = 0; i < 9; ++i) {
        folders.append(folderNamed(QStringLiteral("f%1").arg(i)));
        added.append(folders.last());
    }
    testPreferences().setObject(added, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    ScopedAlerts alerts;
    QVariantMap request;

    // Nothing checked: the info line first, then the alert; an accepted request starts again.
    EXPECT_FALSE(list->listToScan(request, false));
    EXPECT_TRUE(host.infoKeys.isEmpty());
    EXPECT_FALSE(list->listToScan(request, true));
    EXPECT_EQ(host.infoKeys, QStringList{"No_Location"});
    EXPECT_TRUE(alerts->titles.isEmpty());
    EXPECT_FALSE(list->listToScan(request, true));
    EXPECT_EQ(alerts->titles, QStringList{errorTitle("No_Location")});
    EXPECT_TRUE(request.isEmpty());

    for (int i = 0; i < 8; ++i)
        rowNamed(*list, QStringLiteral("f%1").arg(i))->setLocationCheckValue(1, false);
    ASSERT_TRUE(list->listToScan(request, true));
    EXPECT_FALSE(list->errorAlreadyHappened());
    EXPECT_EQ(request.value("listToScan").toList().size(), 8);
    EXPECT_EQ(request.value("isMail"), false);
    EXPECT_FALSE(request.contains("views"));
    EXPECT_FALSE(request.contains("ExcludedApps"));

    rowNamed(*list, "f8")->setLocationCheckValue(1, false);
    alerts->titles.clear();
    EXPECT_FALSE(list->listToScan(request, false));
    EXPECT_TRUE(alerts->titles.isEmpty());
    EXPECT_FALSE(list->listToScan(request, true));
    EXPECT_EQ(alerts->titles, QStringList{errorTitle("LocationsLimitReached")});
    testPreferences().setObject(false, "Show Sorvane! Label");
    EXPECT_TRUE(list->listToScan(request, true));
    EXPECT_EQ(request.value("listToScan").toList().size(), 9);

    // Strategy requests carry one view per record.
    QVariantMap strategy;
    list->setIsStrategy(true);
    ASSERT_TRUE(list->listToScan(strategy, false));
    list->setIsStrategy(false);
    EXPECT_EQ(strategy.value("views").toList().size(), strategy.value("listToScan").toList().size());
}

TEST_F(LocationList, RestoreAddsMissingRowsOnceAndReportsWhatIsGone)
{
    const QString kept = folderNamed("kept");
    const QString later = folderNamed("later");
    const QString target = folderNamed("target");
    // The same folder reached through a linked parent folder.
    const QString link = makeScratchFolder() + "/linked";
    ASSERT_TRUE(QFile::link(QFileInfo(target).absolutePath(), link));
    testPreferences().setObject(QVariantList{kept, target}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    ScopedAlerts alerts;
    // A trailing "/" and a doubled "/" are the same folders: matched, never re-added forever.
    const QVariantMap saved{{"listToScan", QVariantList{
        QVariantMap{{"path", QString(kept + "/")}, {"excluded", QVariantList{QString(kept + "/x")}}},
        QVariantMap{{"path", QString(later).replace("/later", "//later")}},
        QVariantMap{{"path", QStringLiteral("/no/such/place")}},
        // A listed folder reached through a link is that folder: checked, not listed twice.
        QVariantMap{{"path", QString(link + "/target")}},
    }}};
    list->setListToScan(saved, false);
    settle(*list);
    EXPECT_EQ(names(*list), (QStringList{"Mac", "Data", "kept", "target", "later"}));
    EXPECT_FALSE(rowNamed(*list, "target")->locationToSearch(false).isEmpty());
    EXPECT_EQ(rowNamed(*list, "kept")->locationToSearch(false).value("excluded").toList(), QVariantList{QString(kept + "/x")});
    EXPECT_FALSE(rowNamed(*list, "later")->locationToSearch(false).isEmpty());
    EXPECT_TRUE(rowNamed(*list, "Mac")->locationToSearch(false).isEmpty());
    // Named by its path on this system, not in the form the list keeps it.
    EXPECT_EQ(alerts->titles, QStringList{errorTitle("No_item_at_path_sing", {"/no/such/place"})});

    alerts->titles.clear();
    QVariantMap two = saved;
    two["listToScan"] = QVariantList{QVariantMap{{"path", "/gone/1"}}, QVariantMap{{"path", "/gone/2"}}};
    list->setListToScan(two, false);
    EXPECT_EQ(alerts->titles, QStringList{errorTitle("No_item_at_path_plur", {"2"})});
    alerts->titles.clear();
    list->setListToScan(two, true);
    EXPECT_TRUE(alerts->titles.isEmpty());
    two["listToScan"] = QVariantList{QVariantMap{{"path", "/gone/1"}, {"No_Show_Error", true}}};
    list->setListToScan(two, false);
    EXPECT_TRUE(alerts->titles.isEmpty());
}

TEST_F(LocationList, ExcludedAppsBringTheLibrariesRowBackOnlyWhenTheyExcludeSomething)
{
    FakeHost host;
    auto list = makeList(host);
    int shown = 0;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, QVSVScanListCntrl::kApplicationSupportItemVisibilityChanged, pl::bundleIdentifier(),
        [&](const pl::Notification& n) { shown += n.userInfo.value("show").toBool() ? 1 : 0; });
    list->setExcludedApps({});
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(testPreferences().objectForKey("Show Applications Support").toBool());
    list->setExcludedApps({QVariantMap{{"tag", 1}}});
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(testPreferences().objectForKey("Show Applications Support").toBool());
}

TEST_F(LocationList, CheckTogglingAndUncheckingAll)
{
    FakeHost host;
    auto list = makeList(host);
    QList<int> tags;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(&context, search_messages::kCheckLocationWasTouched, list->windowId(),
                                                        [&](const pl::Notification& n) { tags.append(n.userInfo.value("tag").toInt()); });
    list->locationViewsArray().at(0)->locationView()->setIsSelected(true);
    list->checkUncheckSelection();
    EXPECT_EQ(list->locationViewsArray().at(0)->locationView()->locCheck()->checkState(), Qt::Checked);
    EXPECT_EQ(list->locationViewsArray().at(1)->locationView()->locCheck()->checkState(), Qt::Unchecked);
    EXPECT_EQ(tags, QList<int>{list->locationViewsArray().last()->locationView()->tag()});
    list->uncheckAll(nullptr, false);
    EXPECT_EQ(list->locationViewsArray().at(0)->locationView()->locCheck()->checkState(), Qt::Unchecked);
}

TEST_F(LocationList, SmartFoldersAreRowsWithoutContentsAndOnlyOneIsSearched)
{
    const QString folder = folderNamed("searches");
    writeFile(folder + "/Recent.savedSearch", "<plist version=\"1.0\"><dict/></plist>");
    writeFile(folder + "/Large.savedSearch", "<plist version=\"1.0\"><dict/></plist>");
    FakeHost host;
    auto list = makeList(host);
    ScopedAlerts alerts;
    ASSERT_TRUE(list->addChosenLocation(folder + "/Recent.savedSearch"));
    ASSERT_TRUE(list->addChosenLocation(folder + "/Large.savedSearch"));
    settle(*list);
    QVSVLocationController* recent = rowNamed(*list, "Recent");
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isSmartFolder());
    EXPECT_FALSE(recent->locationView()->triangle()->isVisibleTo(recent->locationView()));
    recent->setLocationCheckValue(1, false);
    rowNamed(*list, "Large")->setLocationCheckValue(1, false);
    testPreferences().setObject(false, "Show Sorvane! Label");
    QVariantMap request;
    EXPECT_FALSE(list->listToScan(request, true));
    EXPECT_EQ(alerts->titles, QStringList{errorTitle("SmartFolderLimitReached")});
    rowNamed(*list, "Large")->setLocationCheckValue(0, false);
    ASSERT_TRUE(list->listToScan(request, true));
    const QVariantMap record = request.value("listToScan").toList().first().toMap();
    EXPECT_EQ(record.value("name"), "Recent");
    EXPECT_EQ(record.value("isSmartFolder"), true);
}

// The same volumes found mounted in another order (a restart, a stick plugged in before the other disk)
// give the same rows: the same names, " 1" included, in the same order, so that the added folder stands
// where a person found it.
TEST_F(LocationList, TheOrderOfMountingChangesNeitherTheDiskRowsNorWhereTheAddedFolderStands)
{
    const QString mounts = makeScratchFolder("mount-points");
    for (const char* point : {"vm", "stick", "exfat-a", "exfat-b"})
        ASSERT_TRUE(QDir(mounts).mkpath(QLatin1String(point)));
    const QString folder = folderNamed("Found here");
    const QHash<QString, QString> labels{{"/dev/sorvane-vm", "vm"}, {"/dev/sorvane-stick", "Stick"},
                                         {"/dev/sorvane-exfat-a", "exfat"}, {"/dev/sorvane-exfat-b", "exfat"}};
    const QByteArray root = "1 0 250:1 / / rw - ext4 /dev/sorvane-test-root rw\n";
    const QList<QByteArray> disks{
        "2 1 8:1 / " + QFile::encodeName(mounts) + "/vm rw - ext4 /dev/sorvane-vm rw\n",
        "3 1 8:2 / " + QFile::encodeName(mounts) + "/exfat-a rw - exfat /dev/sorvane-exfat-a rw\n",
        "4 1 8:3 / " + QFile::encodeName(mounts) + "/stick rw - vfat /dev/sorvane-stick rw\n",
        "5 1 8:4 / " + QFile::encodeName(mounts) + "/exfat-b rw - exfat /dev/sorvane-exfat-b rw\n"};
    struct Seen {
        QStringList names;
        QStringList places;  // where each row's item is
        int folderY = -1;
    };
    auto listMountedIn = [&](const QList<int>& order) {
        QByteArray table = root;
        for (int i : order)
            table += disks.at(i);
        pl::setMountInfoForTesting(table, labels, QStringLiteral("testhost"));
        testPreferences().setObject(QVariantList{folder}, "Added Folders");
        testPreferences().setObject(QVariantList{}, "Removed Disks");
        FakeHost host;
        auto list = std::make_unique<QVSVScanListCntrl>(host, std::make_shared<SystemVolumeProvider>());
        list->scrollView()->resize(360, 600);
        list->awakeFromNib();
        list->installSummaryNotification();
        list->waitUntilListIsBuilt();
        settle(*list);
        Seen seen;
        for (const QVSVLocationController* row : list->locationViewsArray()) {
            seen.names.append(row->name());
            seen.places.append(location_paths::nativePath(row->path()));
            if (row->name() == QLatin1String("Found here"))
                seen.folderY = row->locationView()->y();
        }
        return seen;
    };
    const Seen first = listMountedIn({0, 1, 2, 3});
    pl::setMountInfoForTesting({});
    EXPECT_EQ(first.names, (QStringList{"testhost", "exfat", "exfat 1", "Stick", "vm", "Found here"}));
    EXPECT_EQ(first.places.value(1), mounts + "/exfat-a");
    EXPECT_GT(first.folderY, 0);
    for (const QList<int>& order : {QList<int>{3, 2, 1, 0}, QList<int>{2, 3, 0, 1}}) {
        QStringList mounted;
        for (int i : order)
            mounted << QString::number(i);
        SCOPED_TRACE(mounted.join(QLatin1Char(' ')).toStdString());
        const Seen again = listMountedIn(order);
        pl::setMountInfoForTesting({});
        EXPECT_EQ(again.names, first.names);
        EXPECT_EQ(again.places, first.places);
        EXPECT_EQ(again.folderY, first.folderY) << "the added folder moved";
    }
}

/*
 * Checks the process-wide application state (window counters, the controller list, menus, basket
 * ids, kept images) and the lookups of running programs. The state is reached through free
 * functions and outlives a single test, so what one test leaves behind is there for a later one in
 * the same process. Counts expected to start at zero and images expected not to be loaded yet need
 * a state that nothing has touched before. The process tests work on real child processes and
 * windows.
 */
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "platform/notify.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>

namespace {

// Sets the system version for one test and puts the default back.
class SystemVersionScope {
public:
    // The destructor puts back the default constant, not the version that was set before, so a
    // nested scope would end the outer one's effect as well.
    explicit SystemVersionScope(int version) { pl::setSystemVersion(version); }
    ~SystemVersionScope() { pl::setSystemVersion(pl::kDefaultSystemVersion); }
};

}  // namespace

TEST(ApplicationState, GlobalPrefsIsNullUntilSet)
{
    EXPECT_EQ(GetGlobalPrefs(), nullptr);
}

TEST(ApplicationState, SizeDividerFollowsTheSystemVersion)
{
    // The divider changes exactly at 0x1060: 0x105F still gives 1024 and 0x1060 already gives
    // 1000.
    const struct {
        int version;
        int divider;
    } cases[] = {{0x1058, 1024}, {0x105F, 1024}, {0x1060, 1000}, {0x1068, 1000}};
    for (const auto& c : cases) {
        SystemVersionScope scope(c.version);
        EXPECT_EQ(SystemVersion(), c.version);
        EXPECT_EQ(SizeDivider(), c.divider) << std::hex << c.version;
    }
}

TEST(ApplicationState, DecrementRemovesThatVeryController)
{
    // The count and the list are checked apart, and the count only against before, so earlier
    // windows don't matter to it. With before at 2, the stranger takes the count to 1 with both
    // controllers still listed, and first takes it to 0 and leaves only second in the list.
    QObject first, second, stranger;
    IncrementWindowCount();
    AddSearchController(&first);
    IncrementWindowCount();
    AddSearchController(&second);
    const int before = SearchWindowCount();

    DecrementSearchWindowCount(&stranger);  // not in the list: only the count changes
    EXPECT_EQ(SearchWindowCount(), before - 1);
    EXPECT_EQ(WindowsArray().size(), 2);

    DecrementSearchWindowCount(&first);
    EXPECT_EQ(SearchWindowCount(), before - 2);
    ASSERT_EQ(WindowsArray().size(), 1);
    EXPECT_EQ(WindowsArray().first(), &second);
    DecrementSearchWindowCount(&second);
    EXPECT_TRUE(WindowsArray().isEmpty());
}

TEST(ApplicationState, CountersCountUpFromZero)
{
    EXPECT_EQ(DupeWindowsCount(), 0);
    IncrementDupeWindowsCount();
    IncrementDupeWindowsCount();
    IncrementUniqueWindowsCount();
    IncrementCustomWindowsCount();
    IncrementEmptyFoldersWindowsCount();
    IncrementAllCreatedCount();
    EXPECT_EQ(DupeWindowsCount(), 2);
    EXPECT_EQ(UniqueWindowsCount(), 1);
    EXPECT_EQ(CustomWindowsCount(), 1);
    EXPECT_EQ(EmptyFoldersWindowsCount(), 1);
    EXPECT_EQ(AllCreatedCount(), 1);
}

TEST(ApplicationState, MenusAndWindowsAreNotOwned)
{
    // FileMenu must notice that the menu is gone: it answers null after the delete instead of a
    // dangling pointer, so the caller who made the menu stays its owner.
    auto* menu = new QMenu;
    SetFileMenu(menu);
    EXPECT_EQ(FileMenu(), menu);
    delete menu;
    EXPECT_EQ(FileMenu(), nullptr);

    QWidget window;
    SetLastServedWindow(&window);
    EXPECT_EQ(LastServedWindow(), &window);
}

TEST(ApplicationState, LanguageComesFromTheDefaultTable)
{
    EXPECT_EQ(CurrAppLanguage(), "en");
}

TEST(ApplicationState, BasketIdsAndVolumeName)
{
    EXPECT_TRUE(TemporaryBasketIds().isEmpty());
    AddBasketId(7);
    AddBasketId(9);
    EXPECT_EQ(TemporaryBasketIds(), (QList<qint64>{7, 9}));
    ReleaseBasketIds();
    EXPECT_TRUE(TemporaryBasketIds().isEmpty());

    QString name = "Macintosh HD";
    SetDefaultVolumeName(name);
    name.clear();
    EXPECT_EQ(DefaultVolumeName(), "Macintosh HD");
}

TEST(ApplicationState, SetMakeKeyPostsOpenFirstWindowOnlyForYes)
{
    int seen = 0;
    QObject context;
    pl::NotificationCenter::distributedCenter().addObserver(
        &context, kOpenFirstWindowNotification, pl::bundleIdentifier(), [&](const pl::Notification& n) {
            EXPECT_TRUE(n.userInfo.isEmpty());
            ++seen;
        });
    // seen is compared straight after each call, with no event loop run by the test, so the
    // notification has to arrive before SetMakeKey returns.
    SetMakeKey(false);
    EXPECT_EQ(seen, 0);
    SetMakeKey(true);
    EXPECT_EQ(seen, 1);
}

TEST(ApplicationState, ImagesLoadOnceAndOutOfRangeIndexesGiveNone)
{
    const QList<QIcon> labels = Labelmages();
    ASSERT_EQ(labels.size(), 8);
    for (const QIcon& image : labels)
        EXPECT_FALSE(image.isNull());

    // The valid indexes are 1 to 6, so 0 and 7 are the nearest wrong ones on each side; they give
    // a null icon even with a bundle to load from.
    EXPECT_TRUE(DisclosureImages(0, &ResourceBundle::mainBundle()).isNull());
    EXPECT_TRUE(DisclosureImages(7, &ResourceBundle::mainBundle()).isNull());
    for (int index = 1; index <= 6; ++index) {
        const QIcon image = DisclosureImages(index, &ResourceBundle::mainBundle());
        ASSERT_FALSE(image.isNull()) << index;
        // Crisp at twice the scale: the SVG gives a full-resolution pixmap.
        EXPECT_EQ(image.pixmap(QSize(13, 13), 2.0).size(), QSize(26, 26)) << index;
    }
    // Kept: later calls without a bundle still answer the image.
    EXPECT_FALSE(DisclosureImages(3, nullptr).isNull());

    EXPECT_TRUE(FlagImage(nullptr).isNull());  // nothing kept yet and nowhere to load from
    // The order of these three calls matters: this one loads and keeps the image, after which the
    // same null bundle that gave nothing above gives the flag.
    EXPECT_FALSE(FlagImage(&ResourceBundle::mainBundle()).isNull());
    EXPECT_FALSE(FlagImage(nullptr).isNull());
}

TEST(ApplicationState, MissingImageInABundleGivesNone)
{
    const ResourceBundle empty(testing_support::makeScratchFolder("bundle"));
    EXPECT_TRUE(empty.image("Flag").isNull());
}

TEST(Processes, UnknownApplicationsAreNeverFound)
{
    // Filled with ones so that the zeros checked below can only come from the failed lookup.
    pl::ProcessSerialNumber psn{1, 1};
    EXPECT_FALSE(FindAProcess("com.apple.iTunes", psn));
    EXPECT_EQ(psn.highLongOfPSN, 0u);
    EXPECT_EQ(psn.lowLongOfPSN, 0u);
}

TEST(Processes, FindsARunningProgramOfOurs)
{
    // A program whose executable is named like ours.
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleep.isEmpty());
    const QString folder = testing_support::makeScratchFolder("bin");
    const QString program = folder + "/" + pl::kUpdaterExecutable;
    ASSERT_TRUE(QFile::copy(sleep, program));

    pl::ProcessSerialNumber psn;
    // Another program of ours (started by a test outside this one's lock) would be found first.
    QDeadlineTimer othersGone(20000);
    while (FindAProcess(pl::kUpdaterBundleIdentifier, psn) && !othersGone.hasExpired())
        QThread::msleep(100);
    // The loop can also end by its deadline, hence this second look. A foreign process would make
    // the checks below meaningless, so the test is skipped and not failed.
    if (FindAProcess(pl::kUpdaterBundleIdentifier, psn))
        GTEST_SKIP() << "another program named like the updater is running";
    QProcess process;
    process.start(program, {"30"});
    ASSERT_TRUE(process.waitForStarted());
    EXPECT_TRUE(FindAProcess(pl::kUpdaterBundleIdentifier, psn));
    EXPECT_EQ(qint64(psn.lowLongOfPSN), process.processId());
    // Case matters.
    EXPECT_FALSE(FindAProcess("org.sorvane.qvupdate", psn));
    // waitForFinished also collects the dead child; until then the system would still list it as a
    // process, and the last lookup could find it.
    process.kill();
    process.waitForFinished();
    EXPECT_FALSE(FindAProcess(pl::kUpdaterBundleIdentifier, psn));
}

TEST(Processes, ThisProgramIsInFrontOnlyWhileOneOfItsWindowsIsActive)
{
    QWidget window;
    EXPECT_FALSE(IsThisTheFrontProcess());
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(IsThisTheFrontProcess());
    window.hide();
    QApplication::setActiveWindow(nullptr);
    EXPECT_FALSE(IsThisTheFrontProcess());
}

// Volumes mounted while a list is shown, as a person plugs in a stick: real loop-mounted volumes, seen
// through the mount table the program watches.
#include "locations/LocationPaths.h"
#include "locations/ui/LocationViewAnimation.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "locations/ui/QVSVScanLocation.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "tests/common/loop_device.h"
#include "tests/common/run_tool.h"
#include "tests/common/test_support.h"
#include "tests/locations/locations_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include <climits>

#include <memory>
#include <unistd.h>

using namespace locations_testing;
using testing_support::makeScratchFolder;

namespace {

// A small ext4 volume mounted on a folder of the given name, the name its row shows.
class MountedVolume {
public:
    MountedVolume(const QString& scratch, const QString& name)
    {
        if (::geteuid() != 0) {
            skipReason_ = QStringLiteral("mounting a volume needs root");
            return;
        }
        const QString image = scratch + QLatin1Char('/') + name + QStringLiteral(".img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(8 << 20)) {
            skipReason_ = QStringLiteral("no image file can be made");
            return;
        }
        file.close();
        QString output;
        if (!testing_support::runTool(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-L", name, image}, &output)) {
            skipReason_ = QStringLiteral("no ext4 image can be made here: ") + output;
            return;
        }
        disk_ = std::make_unique<testing_support::LoopDevice>(image);
        if (!disk_->attached()) {
            skipReason_ = QStringLiteral("no loop device can hold the image here: ") + disk_->error();
            return;
        }
        const QString point = scratch + QStringLiteral("/points/") + name;
        QDir().mkpath(point);
        if (!testing_support::runTool(QStringLiteral("mount"), {disk_->path(), point}, &output)) {
            skipReason_ = QStringLiteral("a loop image cannot be mounted here: ") + output;
            return;
        }
        path_ = point;
    }
    ~MountedVolume()
    {
        if (!path_.isEmpty())
            testing_support::runTool(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    bool mounted() const { return !path_.isEmpty(); }
    QString skipReason() const { return skipReason_; }

private:
    std::unique_ptr<testing_support::LoopDevice> disk_;
    QString path_;
    QString skipReason_;
};

QStringList names(const QVSVScanListCntrl& list)
{
    QStringList result;
    for (const QVSVLocationController* row : list.locationViewsArray())
        result.append(row->name());
    return result;
}

std::unique_ptr<QVSVScanListCntrl> makeList(FakeHost& host)
{
    auto list = std::make_unique<QVSVScanListCntrl>(host, std::make_shared<SystemVolumeProvider>());
    list->awakeFromNib();
    list->installSummaryNotification();
    list->waitUntilListIsBuilt();
    list->waitUntilAnimationIsTerminated();
    return list;
}

void settle(QVSVScanListCntrl& list)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list.hasPendingLooks(); }, 10000));
    list.waitUntilAnimationIsTerminated();
    QCoreApplication::processEvents();
}

class MountedWhileShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        testPreferences();
        resetLocationPreferences();
    }
    void TearDown() override { resetLocationPreferences(); }
};

}  // namespace

// Two volumes mounted while the pointer rests on a row below where theirs go: they take the places the
// listing gives them at a start (the startup volume first, then by name), and the row under the pointer
// stays there, so that a click aimed at it still reaches it. Once the pointer leaves, the list is as
// high as its rows again.
TEST_F(MountedWhileShown, NewVolumesTakeTheirPlaceInTheListingAndTheRowUnderThePointerStays)
{
    const QString scratch = makeScratchFolder("mounted-while-shown");
    const QString folder = scratch + QStringLiteral("/Kept folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    testPreferences().setObject(QVariantList{folder}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    QWidget* window = host.panel();
    list->scrollView()->setParent(window);
    list->scrollView()->setGeometry(0, 0, 360, 160);
    window->resize(360, 160);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const qsizetype before = list->locationViewsArray().size();
    QVSVScanLocation* pointed = list->locationViewsArray().last()->locationView();
    ASSERT_EQ(list->locationViewsArray().last()->name(), QStringLiteral("Kept folder"));
    list->scrollView()->ensureWidgetVisible(pointed, 0, 0);
    QCoreApplication::processEvents();
    const QPoint aim = pointed->mapToGlobal(QPoint(40, pointed->height() / 2));
    const int top = pointed->mapToGlobal(QPoint(0, 0)).y();
    QCursor::setPos(aim);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pointed->isAncestorOf(QApplication::widgetAt(aim)) || QApplication::widgetAt(aim) == pointed);

    // Named to go right under the startup volume.
    MountedVolume second(scratch, QStringLiteral("0 sorvane b"));
    MountedVolume first(scratch, QStringLiteral("0 sorvane a"));
    if (!first.mounted() || !second.mounted())
        GTEST_SKIP() << QString(first.skipReason() + second.skipReason()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->locationViewsArray().size() == before + 2; }, 20000))
        << names(*list).join(',').toStdString();
    settle(*list);

    FakeHost again;
    EXPECT_EQ(names(*list), names(*makeList(again))) << "not the order of a list made now";
    // The scroller that may come narrows the rows; they do not move up or down.
    EXPECT_EQ(pointed->mapToGlobal(QPoint(0, 0)).y(), top) << "the pointed row moved";
    QWidget* under = QApplication::widgetAt(aim);
    EXPECT_TRUE(under == pointed || pointed->isAncestorOf(under));

    QCursor::setPos(window->mapToGlobal(QPoint(600, 600)));
    QTest::qWait(50);
    int rowsBottom = 0;
    for (const QVSVLocationController* row : list->locationViewsArray())
        rowsBottom = qMax(rowsBottom, row->locationView()->geometry().bottom() + 1);
    EXPECT_EQ(list->scanListView()->height(), rowsBottom);
    list.reset();
}

namespace {

// The list in its window, the rows of the added folders listed after the disks; none of the rows slides.
struct ShownList {
    FakeHost host;
    std::unique_ptr<QVSVScanListCntrl> list;
    QWidget* window = nullptr;
};

void showList(ShownList& shown, int height)
{
    shown.list = makeList(shown.host);
    shown.window = shown.host.panel();
    shown.list->scrollView()->setParent(shown.window);
    shown.list->scrollView()->setGeometry(0, 0, 360, height);
    shown.window->resize(360, height);
    shown.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window));
    QCoreApplication::processEvents();
}

QVSVScanLocation* rowNamed(const QVSVScanListCntrl& list, const QString& name)
{
    for (QVSVLocationController* row : list.locationViewsArray())
        if (row->name() == name)
            return row->locationView();
    return nullptr;
}

bool listed(const QVSVScanListCntrl& list, const QString& name) { return rowNamed(list, name) != nullptr; }

int screenTop(const QWidget* view) { return view->mapToGlobal(QPoint(0, 0)).y(); }

bool isUnder(const QWidget* view, const QPoint& aim)
{
    QWidget* under = QApplication::widgetAt(aim);
    return under == view || view->isAncestorOf(under);
}

void pointAwayFrom(QWidget* window)
{
    QCursor::setPos(window->mapToGlobal(QPoint(600, 600)));
    QTest::qWait(50);
}

// Once the pointer has left, the rows stand one under another from the list's top (the libraries row among
// them) and the list is as high as they are.
void expectClosedUp(const QVSVScanListCntrl& list)
{
    QList<QWidget*> views;
    for (const QVSVLocationController* row : list.locationViewsArray())
        views.append(row->locationView());
    if (list.appsSupport())
        views.append(list.appsSupport()->locationView());
    std::sort(views.begin(), views.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    int bottom = 0;
    for (const QWidget* view : std::as_const(views)) {
        EXPECT_EQ(view->y(), bottom) << "rows over one another or apart";
        bottom = view->y() + view->height();
    }
    EXPECT_EQ(list.scanListView()->height(), bottom);
}

// The row still shows at its place under the pointer; once the pointer has left, the rows close up.
void expectHeldThenClosedUp(ShownList& shown, const QWidget* pointed, int top, const QPoint& aim, const char* moved)
{
    EXPECT_EQ(screenTop(pointed), top) << moved;
    EXPECT_TRUE(isUnder(pointed, aim));
    pointAwayFrom(shown.window);
    expectClosedUp(*shown.list);
    shown.list.reset();
}

}  // namespace

// A stick pulled out while the pointer rests on a row below its own: the row under the pointer stays
// where it is, whether the list can scroll by the stick's row or is too short to scroll at all (other
// volumes of the machine come and go meanwhile: the row stays through them too).
TEST_F(MountedWhileShown, AVolumeUnmountedAboveThePointedRowLeavesItWhereItIs)
{
    const struct {
        const char* name;
        bool scrolls;
    } cases[] = {{"a list scrolled part way", true}, {"a list too short to scroll", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetLocationPreferences();
        const QString scratch = makeScratchFolder("unmounted-while-pointed");
        QVariantList folders;
        for (const char* name : {"Kept folder", "Below 1", "Below 2", "Below 3", "Below 4"}) {
            folders.append(QString(scratch + QLatin1Char('/') + QLatin1String(name)));
            ASSERT_TRUE(QDir().mkpath(folders.last().toString()));
        }
        testPreferences().setObject(folders, "Added Folders");
        const QString stickName = QStringLiteral("0 sorvane pulled");
        auto stick = std::make_unique<MountedVolume>(scratch, stickName);
        if (!stick->mounted())
            GTEST_SKIP() << stick->skipReason().toStdString();
        ShownList shown;
        // Well above every row's height, to let a list be too short to scroll even with other volumes in.
        FakeHost probe;
        int rowsHeight = makeList(probe)->scanListView()->height();
        ASSERT_NO_FATAL_FAILURE(showList(shown, c.scrolls ? 200 : rowsHeight + 400));
        QVSVScanListCntrl& list = *shown.list;
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(list, stickName); }, 20000));
        settle(list);
        QVSVScanLocation* pointed = rowNamed(list, QStringLiteral("Kept folder"));
        ASSERT_NE(pointed, nullptr);
        QScrollBar* bar = list.scrollView()->verticalScrollBar();
        if (c.scrolls) {
            bar->setValue(pointed->y() - 50);
            ASSERT_GT(bar->value(), 0);
            ASSERT_LT(bar->value(), bar->maximum()) << "the list is at its end";
        } else {
            ASSERT_EQ(bar->maximum(), 0) << "the list scrolls";
        }
        QCoreApplication::processEvents();
        const QPoint aim = pointed->mapToGlobal(QPoint(40, pointed->height() / 2));
        const int top = screenTop(pointed);
        QCursor::setPos(aim);
        QCoreApplication::processEvents();
        ASSERT_TRUE(isUnder(pointed, aim));

        stick.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listed(list, stickName); }, 20000));
        settle(list);
        expectHeldThenClosedUp(shown, pointed, top, aim, "the pointed row moved");
    }
}

// A stick plugged in while the pointer is away: the rows below it slide down; the pointer that comes over
// a row meanwhile stops the slide, and the row stays where it was when the pointer came.
TEST_F(MountedWhileShown, ARowSlidingWhenThePointerComesStaysWhereThePointerFoundIt)
{
    const QString scratch = makeScratchFolder("slides-while-pointed");
    const QString folder = scratch + QStringLiteral("/Kept folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    testPreferences().setObject(QVariantList{folder}, "Added Folders");
    ShownList shown;
    FakeHost probe;
    const int rowsHeight = makeList(probe)->scanListView()->height();
    ASSERT_NO_FATAL_FAILURE(showList(shown, rowsHeight + 400));
    QVSVScanListCntrl& list = *shown.list;
    QVSVScanLocation* pointed = rowNamed(list, QStringLiteral("Kept folder"));
    ASSERT_NE(pointed, nullptr);
    pointAwayFrom(shown.window);
    const int before = pointed->y();
    const int previousDuration = LocationViewAnimation::defaultDuration();
    LocationViewAnimation::setDefaultDurationForTesting(3000);  // a slide the pointer can catch

    // The list waits for its slide before it goes on: the pointer comes from a timer.
    QPoint aim;
    int top = 0;
    bool sliding = false;
    QTimer catcher;
    catcher.setInterval(20);
    QObject::connect(&catcher, &QTimer::timeout, [&] {
        if (sliding || pointed->y() <= before + 5 || !list.isAnimating())
            return;
        sliding = true;
        aim = pointed->mapToGlobal(QPoint(40, pointed->height() / 2));
        top = screenTop(pointed);
        QCursor::setPos(aim);
    });
    catcher.start();
    const QString stickName = QStringLiteral("0 sorvane new");
    MountedVolume stick(scratch, stickName);
    if (!stick.mounted()) {
        LocationViewAnimation::setDefaultDurationForTesting(previousDuration);
        GTEST_SKIP() << stick.skipReason().toStdString();
    }
    const bool caught = QTest::qWaitFor([&] { return sliding; }, 20000);
    LocationViewAnimation::setDefaultDurationForTesting(previousDuration);
    ASSERT_TRUE(caught) << "the row did not slide";
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(list, stickName) && !list.isAnimating(); }, 20000));
    settle(list);
    QTest::qWait(300);
    expectHeldThenClosedUp(shown, pointed, top, aim, "the row went on sliding under the pointer");
}

// A row opened (slowly, with Shift) while a stick comes in: once its box is open, the rows stand one under
// another and the list is as high as they are, so that the open box can be scrolled into sight.
TEST_F(MountedWhileShown, ARowOpenedWhileAVolumeComesInLeavesTheListAsHighAsItsRows)
{
    const QString scratch = makeScratchFolder("opened-while-mounted");
    const QString folder = scratch + QStringLiteral("/Open folder");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Inside")));
    testPreferences().setObject(QVariantList{folder}, "Added Folders");
    ShownList shown;
    ASSERT_NO_FATAL_FAILURE(showList(shown, 200));
    QVSVScanListCntrl& list = *shown.list;
    pointAwayFrom(shown.window);
    QVSVScanLocation* row = rowNamed(list, QStringLiteral("Open folder"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->triangle(), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(row->viewIsAnimating());
    QTest::keyRelease(shown.window, Qt::Key_Shift);  // the list's own slides go at their usual pace

    const QString stickName = QStringLiteral("0 sorvane opened");
    MountedVolume stick(scratch, stickName);
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(list, stickName); }, 20000));
    settle(list);
    ASSERT_TRUE(row->viewIsAnimating()) << "the box opened before the stick came";
    QAbstractAnimation* opening = row->viewAnimation();
    opening->setCurrentTime(opening->duration());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->viewIsAnimating(); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(row->isOpen());
    expectClosedUp(list);
    shown.list.reset();
}

// A row whose items are shown keeps them shown while volumes are mounted and unmounted around it, as a
// person's open folder stays open when a stick is plugged in or pulled out.
TEST_F(MountedWhileShown, AnOpenRowStaysOpenWhileVolumesComeAndGo)
{
    const QString scratch = makeScratchFolder("open-while-mounted");
    const QString folder = scratch + QStringLiteral("/Open folder");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Inside")));
    testPreferences().setObject(QVariantList{folder}, "Added Folders");
    FakeHost host;
    auto list = makeList(host);
    QWidget* window = host.panel();
    list->scrollView()->setParent(window);
    list->scrollView()->setGeometry(0, 0, 360, 300);
    window->resize(360, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QVSVScanLocation* row = list->locationViewsArray().last()->locationView();
    ASSERT_EQ(list->locationViewsArray().last()->name(), QStringLiteral("Open folder"));
    QTest::mouseClick(row->triangle(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isOpen(); }, 10000));
    settle(*list);
    // Other volumes of the machine may come and go meanwhile: the stick's own row is waited for.
    const QString stickName = QStringLiteral("0 sorvane stick");
    {
        MountedVolume stick(scratch, stickName);
        if (!stick.mounted())
            GTEST_SKIP() << stick.skipReason().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(*list, stickName); }, 20000));
        settle(*list);
        EXPECT_TRUE(row->isOpen()) << "a stick plugged in closed the row";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed(*list, stickName); }, 20000));
    settle(*list);
    EXPECT_TRUE(row->isOpen()) << "a stick pulled out closed the row";
    list.reset();
}

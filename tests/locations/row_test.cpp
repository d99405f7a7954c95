/*
 * Drives the location list and its row views as a user would, with clicks, drags and menu actions,
 * and then measures the widgets. The fixture builds one list over a fake volume provider holding a
 * single disk, and each test adds folders to it. Much of the work ends later, on workers or
 * through animations and notifications, so a test has to wait for the matching condition before it
 * reads sizes or contents. Two coordinate systems are in use: QWidget's y runs down from the top,
 * while ViewFrame's y runs up from the bottom of the parent.
 */
#include "core/ui/views/NSView_extension.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "locations/LocationPaths.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVLocationOutlineView.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/notify.h"
#include "tests/common/test_support.h"
#include "tests/locations/locations_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QtTest/QTest>

using namespace locations_testing;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Members are destroyed in reverse order, so the list goes first, while the host and the volumes
// it was built with still exist. Keep list as the last one declared.
class LocationRowView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the animation time and the preferences are set before a list exists,
        // so that it starts from clean settings, and the disk is mounted before the list first
        // looks for volumes. Waiting at the end means that each test begins with the Mac row in
        // place.
        LocationViewAnimation::setDefaultDurationForTesting(0);
        testPreferences();
        resetLocationPreferences();
        volumes = std::make_shared<FakeVolumeProvider>();
        volumes->mount("Mac", 1000, 500, false);
        list = std::make_unique<QVSVScanListCntrl>(host, volumes);
        list->scrollView()->resize(380, 600);
        list->awakeFromNib();
        list->installSummaryNotification();
        list->waitUntilListIsBuilt();
    }

    QVSVLocationController* addFolder(const QString& path)
    {
        // A non-void function allows only EXPECT here. If the folder were refused, last() below
        // would return the row that was last before it.
        EXPECT_TRUE(list->addChosenLocation(path));
        list->waitUntilAnimationIsTerminated();
        return list->locationViewsArray().last();
    }

    // A centre line in y-up coordinates of the row.
    static double centreY(const QWidget* view) { return ViewFrame(view).y() + ViewFrame(view).height() / 2.0; }

    FakeHost host;
    std::shared_ptr<FakeVolumeProvider> volumes;
    std::unique_ptr<QVSVScanListCntrl> list;
};

}  // namespace

TEST_F(LocationRowView, SmallRowsAreA24PointBandWithAnIconOf18)
{
    // Set before the folder is added, so the row is made small from the start. Rows that exist
    // already change only through changeAllLocationsSize, as the next tests show.
    testPreferences().setObject(true, "Location Size");
    QVSVLocationController* row = addFolder(folderNamed("small"));
    QVSVScanLocation* view = row->locationView();
    EXPECT_EQ(view->height(), QVSVLocationController::kSmallBand);
    EXPECT_EQ(ViewFrame(view->locImage()).size(), QSize(18, 18));
    // Half of the 24 point band is 12; the tolerance of one point allows for controls of odd
    // height, whose centre falls between pixels.
    EXPECT_NEAR(centreY(view->triangle()), 12, 1);
    EXPECT_NEAR(centreY(view->locImage()), 12, 1);
    EXPECT_NEAR(centreY(view->locCheck()), 12, 1);
    // right() is the last column inside the frame, so + 1 gives the edge. The gap is 6 points from
    // triangle to icon and 1 point from icon to check box.
    EXPECT_EQ(ViewFrame(view->locImage()).x(), ViewFrame(view->triangle()).right() + 1 + 6);
    EXPECT_EQ(ViewFrame(view->locCheck()).x(), ViewFrame(view->locImage()).right() + 1 + 1);
    // A disk mounted while small rows are in force hides its size fields.
    volumes->mount("Stick");
    // The volumes are listed again on a worker: the row comes when it answers.
    QVSVScanLocation* disk = nullptr;
    // The new disk is looked up by name, as its place among the rows is not promised. Finding it
    // is not enough: the wait also lasts until no look at a volume is pending, so that the row is
    // measured in its final state.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QVSVLocationController* r : list->locationViewsArray()) {
            if (r->name() == "Stick")
                disk = r->locationView();
        }
        return disk && !list->hasPendingLooks();
    }, 10000));
    list->waitUntilAnimationIsTerminated();
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->height(), QVSVLocationController::kSmallBand);
    EXPECT_FALSE(disk->locCapacityFld()->isVisibleTo(disk));
}

TEST_F(LocationRowView, SwitchingAllRowsKeepsThemStackedAndBack)
{
    QVSVLocationController* row = addFolder(folderNamed("switch"));
    QVSVScanLocation* disk = list->locationViewsArray().first()->locationView();
    // The full height is remembered rather than written as a number, so the way back can be
    // compared with it.
    const int big = disk->height();
    testPreferences().setObject(true, "Location Size");
    list->changeAllLocationsSize();
    QTRY_VERIFY_WITH_TIMEOUT(!disk->isAnimating(), 10000);
    EXPECT_EQ(disk->height(), QVSVLocationController::kSmallBand);
    // The folder is the second row, so its top lies one band down, and two rows make the list 48
    // points high.
    EXPECT_EQ(row->locationView()->y(), QVSVLocationController::kSmallBand);
    EXPECT_EQ(list->scanListView()->height(), 2 * QVSVLocationController::kSmallBand);
    EXPECT_NEAR(centreY(row->locationView()->locCheck()), 12, 1);

    testPreferences().setObject(false, "Location Size");
    list->changeAllLocationsSize();
    QTRY_VERIFY_WITH_TIMEOUT(!disk->isAnimating(), 10000);
    EXPECT_EQ(disk->height(), big);
    EXPECT_EQ(ViewFrame(disk->locImage()).size(), QSize(36, 36));
    // A disk's check box ends 22 points below the top; its size fields come back.
    EXPECT_EQ(ViewFrame(disk->locCheck()).y(), big - 22);
    EXPECT_TRUE(disk->locCapacityFld()->isVisibleTo(disk));
    EXPECT_FALSE(disk->isAnimating());
}

TEST_F(LocationRowView, AnOpenRowSwitchedToSmallShrinksOnlyItsHeader)
{
    QVSVLocationController* row = addFolder(folderNamed("open"));
    QVSVScanLocation* view = row->locationView();
    list->scrollView()->show();
    view->triangle()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->viewIsAnimating(), 10000);
    ASSERT_TRUE(view->isOpen());
    const int openHeight = view->height();
    const int boxFromBottom = ViewFrame(view->invisibleBox()).y();  // y-up: the box's distance from the bottom
    // The header alone shrinks, from its full height to 24 points. The open row must lose just
    // this difference: a header of 60 points would take 36 off the whole row, and the box below
    // would keep its size.
    const int delta = view->bigSize().height() - QVSVLocationController::kSmallBand;

    testPreferences().setObject(true, "Location Size");
    list->changeAllLocationsSize();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isAnimating(), 10000);
    EXPECT_EQ(view->height(), openHeight - delta);
    // The distance from the bottom is unchanged, which shows that the space was taken from above
    // the box and not from the box itself.
    EXPECT_EQ(ViewFrame(view->invisibleBox()).y(), boxFromBottom);
    // The header's controls are centred 12 points below the new top.
    for (const QWidget* control : {static_cast<const QWidget*>(view->triangle()), static_cast<const QWidget*>(view->locImage()),
                                   static_cast<const QWidget*>(view->locCheck())})
        EXPECT_NEAR(centreY(control), view->height() - 12, 1);
}

TEST_F(LocationRowView, CheckBoxWidthRule)
{
    // All four rows agree with the smaller of text + 22 and the larger of space and max. 50 + 22 =
    // 72 fits. 150 + 22 = 172 is cut to 100, and 100 + 22 = 122 is cut to 120 when max is the
    // larger bound.
    const struct {
        float text, space, max, width;
    } cases[] = {
        {50, 100, 80, 72},    // a short name: its width plus 22
        {150, 100, 80, 100},  // a long one: the room there is
        {100, 100, 80, 100},
        {100, 100, 120, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVSVLocationController::newWidthWithPoint(c.text, c.space, c.max), c.width);
}

TEST_F(LocationRowView, TheBoxOutlineExcludesOnReleaseOverTheButtonOnly)
{
    const QString folder = folderNamed("outlined");
    QDir(folder).mkpath("keep");
    QDir(folder).mkpath("drop");
    writeFile(folder + "/file.txt", "x");
    QVSVLocationController* row = addFolder(folder);
    // Checked first, because an unchecked row has no record to search and the excluded list is
    // read from that record later on.
    row->setLocationCheckValue(1, false);
    list->scrollView()->show();
    // Collects the "start" value of each progress notification sent for this list's window, in
    // order of arrival.
    QList<bool> progress;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(&context, "progressForGenericJob", list->windowId(),
                                                        [&](const pl::Notification& n) { progress.append(n.userInfo.value("start").toBool()); });
    row->locationView()->triangle()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!row->locationView()->viewIsAnimating(), 10000);
    QVSVLocationOutlineView* outline = row->locationView()->locContentList();
    ASSERT_NE(row->rootItem(), nullptr);
    auto* model = row->contentsModel();
    // The animation and the reading of the folder end independently, so each one has its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!model->isReading(), 10000);
    // The window's progress shows from the opening until the level is in.
    EXPECT_EQ(progress, (QList<bool>{true, false}));
    // The model hands out its lines in portions; all are fetched so that the count covers keep,
    // drop and file.txt.
    while (model->canFetchMore({}))
        model->fetchMore({});
    ASSERT_EQ(model->rowCount(), 3);
    // The lines are searched by name because the order in which a folder is read is not fixed.
    QModelIndex drop;
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data().toString() == "drop")
            drop = model->index(i, 0);
    }
    ASSERT_TRUE(drop.isValid());
    // The outline gets a known size before the button's rectangle is worked out, since that
    // rectangle is derived from where the line is drawn.
    outline->resize(300, 200);
    const QRect button = QVSVImageAndTextCell::excludeButtonRect(outline->visualRect(drop));

    // Pressed, dragged off and released: nothing happens.
    QTest::mousePress(outline->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_TRUE(outline->excludeIsSelected());
    // A move event changes no button, so NoButton stands for the cause and LeftButton for what is
    // held down. The point is 80 to the right of the button's centre, which is enough to leave it.
    QMouseEvent away(QEvent::MouseMove, QPointF(button.center() + QPoint(80, 0)), outline->viewport()->mapToGlobal(QPointF(button.center() + QPoint(80, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(outline->viewport(), &away);
    EXPECT_FALSE(outline->excludeIsSelected());
    QTest::mouseRelease(outline->viewport(), Qt::LeftButton, Qt::NoModifier, button.center() + QPoint(80, 0));
    EXPECT_TRUE(row->excludedItems().isEmpty());

    // Released on it: excluded, and gone from the outline.
    QTest::mousePress(outline->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    QTest::mouseRelease(outline->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_EQ(row->excludedItems(), QStringList{folder + "/drop"});
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(row->locationView()->excludedPopup()->isVisibleTo(row->locationView()));
    // The exclusion has to reach the record given to the search, not just the outline and the
    // pop-up.
    EXPECT_EQ(row->locationToSearch(false).value("excluded").toList(), QVariantList{QString(folder + "/drop")});

    // Giving everything back hides the pop-up.
    row->restoreExcludedAction({}, true);
    EXPECT_TRUE(row->excludedItems().isEmpty());
    EXPECT_FALSE(row->locationView()->excludedPopup()->isVisibleTo(row->locationView()));
}

TEST_F(LocationRowView, IconClicksSelectAndTheCheckTellsTheWindow)
{
    QVSVLocationController* row = addFolder(folderNamed("clicks"));
    int touched = 0;
    QList<bool> checks;
    QObject context;
    auto& center = pl::NotificationCenter::defaultCenter();
    // Both observers are bound to this list's window id, so they count what this window reports.
    center.addObserver(&context, "locationItemDidTouched", list->windowId(), [&](const pl::Notification&) { ++touched; });
    center.addObserver(&context, "checkLocationWasTouched", list->windowId(),
                       [&](const pl::Notification& n) { checks.append(n.userInfo.value("isChecked").toBool()); });
    row->locationView()->locImage()->click();
    EXPECT_TRUE(row->locationView()->isSelected());
    row->locationView()->locImage()->click();
    EXPECT_FALSE(row->locationView()->isSelected());
    // Selecting and deselecting are both reported, so two clicks give two notifications.
    EXPECT_EQ(touched, 2);
    row->locationView()->locCheck()->click();
    // Setting the state from code does not emit clicked(), so the action is called by hand. A
    // partly checked box is reported as not checked.
    row->locationView()->locCheck()->setCheckState(Qt::PartiallyChecked);
    row->locationView()->checkAction(row->locationView()->locCheck());
    EXPECT_EQ(checks, (QList<bool>{true, false}));
}

TEST_F(LocationRowView, OpeningTheBoxGrowsTheRowAndMovesTheRowsBelow)
{
    QVSVLocationController* first = addFolder(folderNamed("first"));
    QVSVLocationController* second = addFolder(folderNamed("second"));
    list->scrollView()->show();
    QVSVScanLocation* view = first->locationView();
    const int closed = view->height();
    // The heights are taken while everything is closed; the growth of the row and of the list is
    // measured against them.
    const int listHeight = list->scanListView()->height();
    const int boxHeight = view->invisibleBox()->height();
    view->triangle()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->viewIsAnimating(), 10000);
    // An open row is the closed height, the box and 2 points more. The row below and the whole
    // list move by the same amount, so no gap or overlap appears.
    EXPECT_EQ(view->height(), closed + boxHeight + 2);
    EXPECT_TRUE(view->isOpen());
    EXPECT_EQ(second->locationView()->y(), view->y() + view->height());
    EXPECT_EQ(list->scanListView()->height(), listHeight + boxHeight + 2);
    // The box and its outline span the row's width, and follow the list when it widens.
    const int outlineMargin = view->invisibleBox()->width() - view->locContentList()->geometry().right();
    EXPECT_EQ(view->invisibleBox()->width(), view->width());
    EXPECT_EQ(view->width(), list->scanListView()->width());
    list->scrollView()->resize(list->scrollView()->width() + 120, list->scrollView()->height());
    // Lets the events caused by the resize be delivered before the widths are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->width(), list->scanListView()->width());
    EXPECT_EQ(view->invisibleBox()->width(), view->width());
    EXPECT_EQ(view->invisibleBox()->width() - view->locContentList()->geometry().right(), outlineMargin);
    // The box lies below the header, inside the row.
    const QRect box = view->invisibleBox()->geometry();
    EXPECT_GE(box.top(), closed - 2);
    EXPECT_LE(box.bottom(), view->height());

    view->triangle()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->viewIsAnimating(), 10000);
    EXPECT_EQ(view->height(), closed);
    EXPECT_FALSE(view->isOpen());
    EXPECT_EQ(first->rootItem(), nullptr);  // closing forgets the contents
}

TEST_F(LocationRowView, OutlineMenuOffersAddAsLocationForOneFolderOnly)
{
    const QString folder = folderNamed("menu");
    QDir(folder).mkpath("sub");
    writeFile(folder + "/file.txt", "x");
    QVSVLocationController* row = addFolder(folder);
    // Reads the contents without opening the box, which is all that the menu needs.
    row->reloadList();
    auto* model = row->contentsModel();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isReading(), 10000);
    QModelIndex sub, file;
    for (int i = 0; i < model->rowCount(); ++i)
        (model->index(i, 0).data().toString() == "sub" ? sub : file) = model->index(i, 0);
    QItemSelectionModel* selection = row->locationView()->locContentList()->selectionModel();
    using Tag = QVSVLocationController::ListMenuTag;
    EXPECT_FALSE(row->validateListMenuItem(Tag::kExcludeItems));  // nothing selected
    selection->select(sub, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(row->validateListMenuItem(Tag::kAddAsLocations));
    EXPECT_TRUE(row->validateListMenuItem(Tag::kRevealItem));
    // Select adds to the selection, so both lines are selected from here on. Adding as a location
    // and revealing now fail, while opening still works for several items.
    selection->select(file, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_FALSE(row->validateListMenuItem(Tag::kAddAsLocations));
    EXPECT_FALSE(row->validateListMenuItem(Tag::kRevealItem));
    EXPECT_TRUE(row->validateListMenuItem(Tag::kOpenItems));
    // Excluding both selected lines excludes both.
    row->listContextualMenuAction(Tag::kExcludeItems);
    QStringList excluded = row->excludedItems();
    excluded.sort();
    EXPECT_EQ(excluded, (QStringList{folder + "/file.txt", folder + "/sub"}));
    // Both lines were excluded, so the outline has nothing left to show.
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(LocationRowView, RemovingTwoMiddleRowsClosesTheGapInEveryWindow)
{
    for (const char* name : {"r1", "r2", "r3", "r4"})
        addFolder(folderNamed(QString::fromLatin1(name)));
    // A second window with its own host over the same volumes. It was not told about the four
    // folders, yet it must list them: one disk and four folders make five rows.
    FakeHost otherHost;
    QVSVScanListCntrl other(otherHost, volumes);
    other.awakeFromNib();
    other.installSummaryNotification();
    other.waitUntilListIsBuilt();
    ASSERT_EQ(other.locationViewsArray().size(), 5);
    // Row 0 is the disk, so 2 and 3 are r2 and r3, two neighbours in the middle.
    list->locationViewsArray().at(2)->locationView()->setIsSelected(true);
    list->locationViewsArray().at(3)->locationView()->setIsSelected(true);
    list->removeAction();
    list->waitUntilAnimationIsTerminated();
    // The removal is asked for in the first list only; the other one follows and has animations of
    // its own to finish.
    other.waitUntilAnimationIsTerminated();
    for (const QVSVScanListCntrl* each : {static_cast<const QVSVScanListCntrl*>(list.get()), static_cast<const QVSVScanListCntrl*>(&other)}) {
        QStringList names;
        // Each row must begin where the one above ends. Adding up the heights finds a gap or an
        // overlap at any place, and the final sum must be the height of the list.
        int y = 0;
        for (const QVSVLocationController* row : each->locationViewsArray()) {
            names.append(row->name());
            EXPECT_EQ(row->locationView()->y(), y);
            y += row->locationView()->height();
        }
        EXPECT_EQ(names, (QStringList{"Mac", "r1", "r4"}));
        EXPECT_EQ(each->scanListView()->height(), y);
    }
}

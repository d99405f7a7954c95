// Showing and hiding option boxes: frames at the end of the animation, the threshold, the refused
// click, the slow animation under Shift, and the notification after a hide.
#include "core/ui/views/NSView_extension.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui/views/ViewHandles.h"
#include "platform/notify.h"

#include <QAbstractAnimation>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture with a pane inside a superview, set among neighbours that show what a growing pane has
// to move and what it must leave alone. The pane and its neighbours are placed in Qt's
// coordinates, the controls and boxes inside the pane in y-up frames.
class OptionBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(420, 500);
        superview = new QWidget(&window);  // Qt's own coordinates: y grows downwards
        superview->setGeometry(0, 0, 400, 400);
        above = new QWidget(superview);
        above->setGeometry(0, 0, 300, 10);
        pane = new QVSubview(superview);
        pane->setGeometry(0, 20, 300, 160);
        sameY = new QWidget(superview);
        sameY->setGeometry(310, 20, 20, 20);
        // Starts 10 under the pane's bottom edge at 20 + 160 = 180, so a growing pane would cover
        // it unless it is pushed down by the same amount.
        below = new QWidget(superview);
        below->setGeometry(0, 190, 300, 40);
        hiddenBelow = new QWidget(superview);
        hiddenBelow->setGeometry(0, 240, 300, 40);
        hiddenBelow->hide();

        // Inside the pane frames are y-up from its bottom edge.
        check1 = new QVDisclosureButton(pane);
        // In a pane 160 high, y-up 140 with height 13 puts the top at 160 - 140 - 13 = 7 in Qt's
        // coordinates.
        SetViewFrame(check1, QRect(10, 140, 13, 13));
        check1->setProperty("tag", 1);
        SetAutoresizingMask(check1, kViewMinYMargin);
        box1 = new QVSubview;
        box1->resize(100, 50);
        boxLabel = new QLabel(QStringLiteral("option"), box1);
        SetAutoresizingMask(boxLabel, kViewWidthSizable);
        // 140 is the y-up position of the box's top edge, which is also the bottom edge of check1.
        // 300 is the width from which the box's own width is derived.
        pane->makeHiddenAndAppendView(box1, 140, 300);

        check2 = new QCheckBox(pane);
        SetViewFrame(check2, QRect(10, 60, 13, 13));
        check2->setProperty("tag", 2);
        SetAutoresizingMask(check2, kViewMinYMargin);
        box2 = new QVSubview;
        box2->resize(100, 30);
        pane->makeHiddenAndAppendView(box2, 60, 300);

        // The keys have to equal the "tag" properties of the controls, because a click on a
        // control whose tag has no record changes nothing.
        table[1] = OptionBoxRecord{box1, check1, std::nullopt, nullptr, {}};
        table[2] = OptionBoxRecord{box2, check2, std::nullopt, nullptr, {}};
        // The lambda captures this, so the table and the threshold are read at the time of the
        // click. Tests can therefore change both after SetUp.
        QObject::connect(check1, &QAbstractButton::clicked, pane, [this] { pane->showHideBox(check1, table, threshold); });
        window.show();
        // isVisible() is true only when the ancestors are shown too, so the threshold test needs
        // the window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Jumps the running animation to its end instead of waiting for it. The ASSERTs leave only
    // this helper: a failure here is recorded, but the calling test goes on.
    void runToEnd()
    {
        QAbstractAnimation* animation = pane->viewAnimation();
        ASSERT_NE(animation, nullptr);
        animation->setCurrentTime(animation->totalDuration());
        ASSERT_FALSE(pane->viewIsAnimating());
    }

    // Owns the widgets parented below it; the raw pointers that follow are mere references into
    // that tree.
    QWidget window;
    QWidget* superview = nullptr;
    QWidget* above = nullptr;
    QVSubview* pane = nullptr;
    QWidget* sameY = nullptr;
    QWidget* below = nullptr;
    QWidget* hiddenBelow = nullptr;
    QVDisclosureButton* check1 = nullptr;
    QVSubview* box1 = nullptr;
    QLabel* boxLabel = nullptr;
    QCheckBox* check2 = nullptr;
    QVSubview* box2 = nullptr;
    OptionBoxTable table;
    // Height at which a growing box becomes visible. It is passed on with each click of check1.
    float threshold = 10;
};

TEST_F(OptionBoxes, InstallingHangsTheBoxHiddenUnderItsTopEdge)
{
    EXPECT_TRUE(box1->isHidden());
    EXPECT_EQ(ViewFrame(box1), QRect(20, 90, 262, 50));  // width - 38, top edge at 140
    EXPECT_EQ(box1->geometry(), QRect(20, 20, 262, 50));  // the same in Qt's coordinates

    auto* view = new QWidget;
    view->resize(50, 24);
    // The third value is the y-up top edge: a view 24 high gets the origin 40 - 24 = 16. Its width
    // of 50 is replaced by the pane's 300.
    NSView_extension::addViewWithDictionary({pane, view, 40});
    EXPECT_EQ(ViewFrame(view), QRect(0, 16, 300, 24));
    EXPECT_TRUE(view->isHidden());
}

TEST_F(OptionBoxes, ShowingGrowsThePaneAndMovesOnlyTheVisibleViewsBelowIt)
{
    QTest::mouseClick(check1, Qt::LeftButton);
    EXPECT_EQ(check1->state(), 1);
    EXPECT_TRUE(pane->viewIsAnimating());
    EXPECT_EQ(pane->viewAnimation()->duration(), NSView_extension::kDefaultAnimationDuration);
    // The pane is animating already, but the box has not reached the threshold height of 10.
    EXPECT_TRUE(box1->isHidden());
    runToEnd();

    // The pane grows by the box's height plus 2 points, and the superview and the views below
    // follow by the same 52.
    const int delta = 50 + 2;
    EXPECT_FALSE(box1->isHidden());
    EXPECT_EQ(pane->geometry(), QRect(0, 20, 300, 160 + delta));
    EXPECT_EQ(superview->geometry(), QRect(0, 0, 400, 400 + delta));
    EXPECT_EQ(ViewFrame(box1), QRect(20, 140, 262, 50));  // grew from its old top edge
    EXPECT_EQ(ViewFrame(check1), QRect(10, 140 + delta, 13, 13));  // stays at the pane's top
    // The pane is now 212 high, so the box's top is at 212 - 140 - 50 = 22 and the control's last
    // row at 7 + 13 - 1 = 19, a distance of 3.
    EXPECT_LT(box1->geometry().top() - check1->geometry().bottom(), 5);  // hangs just under it
    // The boxes below keep their distance to the pane's bottom edge.
    EXPECT_EQ(ViewFrame(box2), QRect(20, 30, 262, 30));
    // Under its own mask check2 would follow the pane's top edge as check1 does, from 60 to 112.
    // It stays because the masks differ while the pane grows, which is why they are compared
    // afterwards.
    EXPECT_EQ(ViewFrame(check2), QRect(10, 60, 13, 13));
    EXPECT_EQ(below->geometry(), QRect(0, 190 + delta, 300, 40));
    EXPECT_EQ(hiddenBelow->geometry(), QRect(0, 240, 300, 40));  // hidden: not moved
    EXPECT_EQ(sameY->geometry(), QRect(310, 20, 20, 20));        // same origin: not moved
    EXPECT_EQ(above->geometry(), QRect(0, 0, 300, 10));
    // Masks are back as they were.
    EXPECT_EQ(AutoresizingMaskOf(check2), unsigned(kViewMinYMargin));
    EXPECT_EQ(AutoresizingMaskOf(box2), unsigned(kViewNotSizable));
    EXPECT_EQ(AutoresizingMaskOf(box1), unsigned(kViewNotSizable));
    EXPECT_EQ(AutoresizingMaskOf(boxLabel), unsigned(kViewWidthSizable));
}

TEST_F(OptionBoxes, HidingShrinksBackPostsTheEndAndHangsTheFullBoxUnderItsControl)
{
    QList<pl::Notification> received;
    QObject observer;
    pl::NotificationCenter::defaultCenter().addObserver(&observer, NSView_extension::kAnimationDidEndNotification, {},
                                                        [&](const pl::Notification& note) { received.append(note); });
    QTest::mouseClick(check1, Qt::LeftButton);
    runToEnd();
    EXPECT_TRUE(received.isEmpty());  // only a hide posts it

    QTest::mouseClick(check1, Qt::LeftButton);
    EXPECT_EQ(check1->state(), 0);
    runToEnd();
    EXPECT_TRUE(box1->isHidden());
    EXPECT_EQ(pane->geometry(), QRect(0, 20, 300, 160));
    EXPECT_EQ(superview->geometry(), QRect(0, 0, 400, 400));
    EXPECT_EQ(below->geometry(), QRect(0, 190, 300, 40));
    // The box has its full height again although it shrank while hiding, so the next show starts
    // from the same frame as the first.
    EXPECT_EQ(ViewFrame(box1), QRect(20, 140 - 50, 262, 50));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(ViewForHandle(received.first().object), box1);
    EXPECT_TRUE(received.first().userInfo.isEmpty());
}

TEST_F(OptionBoxes, DeltaOriginYAndABoxSuperviewAreHonoured)
{
    auto* container = new QVSubview(pane);
    SetViewFrame(container, QRect(0, 0, 300, 80));
    // Lowers the hidden box by 6 more points: its origin becomes 140 - 6 - 50 = 84 instead of 90.
    // The container named in the record grows by the usual 52 and shrinks back.
    table[1].deltaOriginY = 6;
    table[1].boxSuperview = container;
    QTest::mouseClick(check1, Qt::LeftButton);
    runToEnd();
    EXPECT_EQ(ViewFrame(container).height(), 80 + 52);
    QTest::mouseClick(check1, Qt::LeftButton);
    runToEnd();
    EXPECT_EQ(ViewFrame(container).height(), 80);
    EXPECT_EQ(ViewFrame(box1), QRect(20, 140 - 6 - 50, 262, 50));
}

TEST_F(OptionBoxes, AClickWhileAnimatingIsRefusedAndPutBack)
{
    QTest::mouseClick(check1, Qt::LeftButton);
    ASSERT_TRUE(pane->viewIsAnimating());
    QAbstractAnimation* running = pane->viewAnimation();
    const QRect paneFrame = pane->geometry();
    // The click itself toggles the button to 0 before the pane can refuse it, so the pane has to
    // restore the state, or the button would disagree with the box.
    QTest::mouseClick(check1, Qt::LeftButton);
    EXPECT_EQ(check1->state(), 1);  // set back
    EXPECT_EQ(pane->viewAnimation(), running);
    EXPECT_EQ(pane->geometry(), paneFrame);
    runToEnd();
    EXPECT_FALSE(box1->isHidden());
}

TEST_F(OptionBoxes, ShiftMakesTheAnimationSlow)
{
    QTest::mouseClick(check1, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(pane->viewIsAnimating());
    EXPECT_EQ(pane->viewAnimation()->duration(), NSView_extension::kSlowAnimationDuration);
    runToEnd();
}

TEST_F(OptionBoxes, TheBoxAppearsOnceItReachesTheThresholdAndVanishesBelowIt)
{
    threshold = 25;
    QTest::mouseClick(check1, Qt::LeftButton);
    QAbstractAnimation* animation = pane->viewAnimation();
    bool seenHidden = false;
    for (int time = 0; time <= animation->duration(); time += 10) {
        animation->setCurrentTime(time);
        // Leave before comparing once the animation has ended. After a hide the box is hidden but
        // back at its full height of 50, which the height rule below would take for visible.
        if (!pane->viewIsAnimating())
            break;
        const int height = ViewFrame(box1).height();
        EXPECT_EQ(box1->isVisible(), height >= 25) << "at " << time << " ms, height " << height;
        seenHidden |= box1->isHidden();
    }
    // Makes sure the loop met at least one step under the threshold; otherwise the comparison
    // would have proved little.
    EXPECT_TRUE(seenHidden);
    EXPECT_FALSE(box1->isHidden());

    // The show must have ended by now, since a click during a running animation is refused.
    QTest::mouseClick(check1, Qt::LeftButton);
    animation = pane->viewAnimation();
    for (int time = 0; time <= animation->duration(); time += 10) {
        animation->setCurrentTime(time);
        if (!pane->viewIsAnimating())
            break;
        const int height = ViewFrame(box1).height();
        // At exactly 25 a shrinking box is already hidden, while a growing one is already visible.
        EXPECT_EQ(box1->isVisible(), height > 25) << "at " << time << " ms, height " << height;
    }
    EXPECT_TRUE(box1->isHidden());
}

TEST_F(OptionBoxes, ADisabledControlStartsNothing)
{
    check1->setEnabled(false);
    QTest::mouseClick(check1, Qt::LeftButton);
    EXPECT_EQ(check1->state(), 0);
    EXPECT_FALSE(pane->viewIsAnimating());
    // No animation has been created at all, as opposed to one that was started and has ended.
    EXPECT_EQ(pane->viewAnimation(), nullptr);
}

TEST_F(OptionBoxes, AnUnknownTagDoesNothing)
{
    // The table holds the tags 1 and 2, so the click finds no record to show or hide.
    check1->setProperty("tag", 9);
    QTest::mouseClick(check1, Qt::LeftButton);
    EXPECT_FALSE(pane->viewIsAnimating());
    EXPECT_EQ(pane->geometry(), QRect(0, 20, 300, 160));
}

}  // namespace

// The hover collection view: the area an item reacts in, the pointing hand, the delayed redisplay
// and the item a press started in.
#include "core/ui/views/QVCollectionView.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the redisplay requests and passes them on, so the view behaves as usual while a test
// tells an immediate request from a delayed one.
class CountingView : public QVCView {
public:
    using QVCView::QVCView;
    void markForDisplay() override
    {
        ++marks;
        QVCView::markForDisplay();
    }
    int marks = 0;
};

// Gives each test a window with two items. The list of items is a snapshot from SetUp, so a test
// that sets new content has to ask for the views again. The window owns the collection as its
// child.
class Collection : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        collection = new QVCollectionView(&window);
        collection->setGeometry(0, 0, 400, 200);
        // Builds one item: the icon covers x 5 to 37 and the title x 40 to 100, in a view of 150
        // by 50. The tests' coordinates rest on these numbers.
        collection->setItemPrototype([](QWidget* parent) {
            auto* view = new CountingView(parent);
            view->resize(150, 50);
            auto* icon = new QVCImageView(view);
            icon->setGeometry(5, 5, 32, 32);
            auto* title = new QVCTextField(QStringLiteral("Item"), view);
            title->setGeometry(40, 12, 60, 16);
            return view;
        });
        collection->setContent({QVariantMap{{QStringLiteral("name"), 1}}, QVariantMap{{QStringLiteral("name"), 2}}});
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        items = collection->itemViews();
        ASSERT_EQ(items.size(), 2);
    }

    // The cast holds because the prototype above makes nothing but CountingView items.
    CountingView* item(int index) const { return static_cast<CountingView*>(items.at(index)); }

    QWidget window;
    QVCollectionView* collection = nullptr;
    QList<QVCView*> items;
};

TEST_F(Collection, ItemsSitInAGridAndReactOverIconAndTitleOnly)
{
    EXPECT_EQ(item(0)->pos(), QPoint(0, 0));
    EXPECT_EQ(item(1)->pos(), QPoint(150, 0));
    // Starts at the icon's corner (5, 5) and is 32 + 60 + 4 = 96 wide and as high as the icon, so
    // it ends at x 101 and y 37.
    EXPECT_EQ(item(0)->trackingRect(), QRect(5, 5, 32 + 60 + 4, 32));
    EXPECT_EQ(item(0)->itemInfo().value(QStringLiteral("name")), 1);
    EXPECT_EQ(item(0)->hitTest(QPoint(20, 20)), item(0));
    EXPECT_EQ(item(0)->hitTest(QPoint(120, 20)), nullptr);  // beside the title
    // Points are given in the collection's coordinates: the second item begins at x 150, so 170 is
    // 20 within it.
    EXPECT_EQ(item(1)->hitTest(QPoint(150 + 20, 20)), item(1));

    QVCView bare;
    // A view without a child of that class gives an empty rectangle.
    EXPECT_EQ(bare.rectWithClassName(QVCImageView::staticMetaObject), QRect());
}

TEST_F(Collection, HoveringShowsTheHandAtOnceAndRedisplaysLater)
{
    QTest::mouseMove(item(0), QPoint(120, 40));  // inside the item, outside its area
    EXPECT_FALSE(item(0)->isInside());
    QTest::mouseMove(item(0), QPoint(20, 20));
    EXPECT_TRUE(item(0)->isInside());
    EXPECT_EQ(item(0)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(item(0)->currArea(), item(0)->trackingArea());
    // The hand shows at once but the redisplay is delayed, so no request has been made yet.
    EXPECT_EQ(item(0)->marks, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(0)->marks == 1; }, 1000));

    QTest::mouseMove(item(0), QPoint(130, 20));
    EXPECT_FALSE(item(0)->isInside());
    EXPECT_EQ(item(0)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(item(0)->currArea(), nullptr);
    // Leaving asks for the redisplay immediately, hence no wait before this check.
    EXPECT_EQ(item(0)->marks, 2);
}

TEST_F(Collection, ClicksBesideTheItemsDoNothing)
{
    QTest::mouseClick(collection, Qt::LeftButton, {}, QPoint(300, 150));
    // Inside the item's 150 by 50 frame but outside its 96 by 32 area, so it must not count as a
    // press.
    QTest::mouseClick(item(0), Qt::LeftButton, {}, QPoint(130, 45));
    EXPECT_EQ(item(0)->marks, 0);
    EXPECT_FALSE(QVCView::sharedMouseIsDown());
}

TEST_F(Collection, APressKeepsItsItemCurrentAndOthersDark)
{
    QTest::mouseMove(item(0), QPoint(20, 20));
    QTest::mousePress(item(0), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(QVCView::sharedMouseIsDown());
    EXPECT_EQ(QVCView::sharedCurrentArea(), item(0)->trackingArea());
    const int marksOfOther = item(1)->marks;
    // Dragging over the other item: the press keeps the mouse with its item.
    QTest::mouseMove(item(0), QPoint(170, 20));
    // The drag point 170 is relative to the first item and falls at 20 in the second, well inside
    // its area. Without the press it would light up.
    EXPECT_EQ(item(1)->marks, marksOfOther);
    EXPECT_FALSE(item(1)->isInside());
    EXPECT_EQ(item(0)->currArea(), nullptr);
    // Back over its own area: it becomes current again.
    QTest::mouseMove(item(0), QPoint(20, 20));
    EXPECT_EQ(item(0)->currArea(), item(0)->trackingArea());
    QTest::mouseRelease(item(0), Qt::LeftButton, {}, QPoint(20, 20));
    // Both values are shared by all the views, so the release has to clear them or a later press
    // would start from stale state.
    EXPECT_FALSE(QVCView::sharedMouseIsDown());
    EXPECT_EQ(QVCView::sharedCurrentArea(), nullptr);
}

TEST_F(Collection, NewContentRefreshesEveryTrackingArea)
{
    // Hovers first, so that there is a current area when the content is replaced; the checks below
    // would prove little without it.
    QTest::mouseMove(item(0), QPoint(20, 20));
    collection->setContent({QVariantMap{{QStringLiteral("name"), 3}}, QVariantMap{{QStringLiteral("name"), 4}},
                            QVariantMap{{QStringLiteral("name"), 5}}});
    const QList<QVCView*> fresh = collection->itemViews();
    ASSERT_EQ(fresh.size(), 3);
    for (QVCView* view : fresh) {
        ASSERT_NE(view->trackingArea(), nullptr);
        EXPECT_EQ(view->trackingArea()->rect, QRect(5, 5, 96, 32));
        EXPECT_EQ(view->currArea(), nullptr);
    }
    EXPECT_EQ(fresh.at(2)->itemInfo().value(QStringLiteral("name")), 5);
    EXPECT_EQ(fresh.at(2)->pos(), QPoint(0, 50));  // two columns fit in 400 points
    EXPECT_EQ(QVCView::sharedCurrentArea(), nullptr);
}

}  // namespace

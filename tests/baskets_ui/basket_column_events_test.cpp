// The basket column driven by the user's own events: clicks on the title rows, Alt-clicks, drags
// and drops, the column's buttons and its divider.
#include "results/ResultPreferences.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultDrawer.h"
#include "tests/results/results_support.h"

#include <algorithm>

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

constexpr int kAnItemOfEach = 3;
constexpr int kAllButOne = 4;

class BasketColumnEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.basket-events-test")}, nullptr);
        ASSERT_TRUE(prefs);
        SetGlobalPrefs(prefs.get());
        prefs->setObject(false, QStringLiteral("Basket Size"));
        a = makeTree({{"one.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
        b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')},
                      {"c.bin", QByteArray(200, 'y')},   {"d.bin", QByteArray(200, 'y')}});
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(),
                                        {testing_support::folderLocation(a), testing_support::folderLocation(b)},
                                        progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(900, 600);
        panel->panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
        ASSERT_TRUE(settle());
    }
    QVSVBasketCntrl& column() const { return *static_cast<QVSVBasketCntrl*>(panel->basketCntrl()); }
    bool settled() const
    {
        QVSVBasketCntrl& c = column();
        return panel->resultList()->jobDidTerminate() && c.basketsCount() >= 5 && !c.isWorking() && c.jobDidTerminate();
    }
    bool settle()
    {
        const bool done = waitUntil([&] { return settled(); }, 60000);
        QCoreApplication::processEvents();
        return done && waitUntil([&] { return settled(); });
    }
    QVSVBasketSuperview* view(int index) const
    {
        QListWidget* list = column().basketList();
        return qobject_cast<QVSVBasketSuperview*>(list->itemWidget(list->item(index)));
    }
    QString imageOf(int index) const { return view(index)->imageBtn()->property("imageName").toString(); }
    QPoint titlePoint(int index) const { return view(index)->hilightRect().center(); }
    QPoint rowPointInList(int index) const
    {
        return column().basketList()->visualItemRect(column().basketList()->item(index)).topLeft()
            + view(index)->hilightRect().center();
    }
    // A drag of found items entering the column over a row, with the move that always follows an enter
    // there, dropped when drop is set and the move was taken; answers whether the column took it.
    bool dragOver(int index, const QMimeData& data, bool drop)
    {
        QWidget* viewport = column().basketList()->viewport();
        const QPoint at = rowPointInList(index);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        if (!drop || !move.isAccepted())
            return move.isAccepted();
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &dropEvent);
        return dropEvent.isAccepted();
    }

    void TearDown() override
    {
        panel.reset();
        SetGlobalPrefs(nullptr);
    }

    std::unique_ptr<QVSVPreferences> prefs;
    QString a, b;
    std::unique_ptr<QVSVResultPanel> panel;
};

// A hand's drag over a window: the pointer's path in small steps, each point given to the widget under it
// that takes drops as the window does it (a leave and an enter when that widget changes, then a move), and
// on release a drop where the last move was taken, else the drag ends with nothing dropped. The offscreen
// platform runs no drag loop of its own (its QDrag::exec ends at once), so this is that loop, and it
// delivers as Qt does: a widget that refused the enter sees no move and no drop while the pointer stays
// over it.
class HandDrag {
public:
    HandDrag(QWidget* window, const QMimeData* data) : window_(window), data_(data) {}
    ~HandDrag() { leave(); }
    // Moves the pointer from where it is to point of widget; answers whether a drop there would be taken.
    bool moveTo(QWidget* widget, const QPoint& point)
    {
        const QPoint to = widget->mapTo(window_, point);
        const QPoint from = started_ ? at_ : to;
        started_ = true;
        const int steps = std::max(1, (to - from).manhattanLength() / 8);
        for (int step = 1; step <= steps; ++step)
            stepTo(from + (to - from) * step / steps);
        return canDrop_;
    }
    // Answers whether the drop was taken.
    bool release()
    {
        if (!target_ || !canDrop_) {
            leave();
            return false;
        }
        QDropEvent drop(QPointF(target_->mapFrom(window_, at_)), Qt::CopyAction, data_, Qt::NoButton, {});
        QCoreApplication::sendEvent(target_, &drop);
        target_ = nullptr;
        return drop.isAccepted();
    }

private:
    void stepTo(const QPoint& at)
    {
        at_ = at;
        QWidget* under = window_->childAt(at);
        while (under && !(under->acceptDrops() && under->isEnabled()))
            under = under->isWindow() ? nullptr : under->parentWidget();
        if (under != target_) {
            leave();
            target_ = under;
            if (!target_)
                return;  // nothing there takes drops
            QDragEnterEvent enter(target_->mapFrom(window_, at), Qt::CopyAction, data_, Qt::LeftButton, {});
            QCoreApplication::sendEvent(target_, &enter);
            entered_ = enter.isAccepted();
            canDrop_ = entered_;
        }
        // A widget that refused the enter gets no move and no drop until the pointer has left it; only
        // its leave comes.
        if (!target_ || !entered_)
            return;
        // An enter taken is always followed by a move; a move starts with the answer to the one before.
        QDragMoveEvent move(target_->mapFrom(window_, at), Qt::CopyAction, data_, Qt::LeftButton, {});
        move.setAccepted(canDrop_);
        QCoreApplication::sendEvent(target_, &move);
        canDrop_ = move.isAccepted();
    }
    void leave()
    {
        canDrop_ = false;
        entered_ = false;
        if (!target_)
            return;
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(std::exchange(target_, nullptr), &leave);
    }

    QWidget* window_;
    const QMimeData* data_;
    QPointer<QWidget> target_;
    QPoint at_;
    bool started_ = false;
    bool entered_ = false;
    bool canDrop_ = false;
};

}  // namespace

TEST_F(BasketColumnEventsTest, OnlyAReleaseInTheTitleRowSelectsAndTheSelectedBasketStaysAsItIs)
{
    QVSVBasketCntrl& c = column();
    QVSVBasketSuperview* smart = view(kAllButOne);
    const QRect title = smart->hilightRect();
    ASSERT_TRUE(title.isValid());
    const QPoint below(title.center().x(), std::min(smart->height() - 1, title.bottom() + 8));
    ASSERT_FALSE(title.contains(below));

    // Pressed in the title row, released under it: nothing.
    QTest::mousePress(smart, Qt::LeftButton, {}, title.center());
    QTest::mouseRelease(smart, Qt::LeftButton, {}, below);
    EXPECT_EQ(c.currSelected(), 0);
    // Pressed under it, released in it: selected, and the list shows it.
    QTest::mousePress(smart, Qt::LeftButton, {}, below);
    QTest::mouseRelease(smart, Qt::LeftButton, {}, title.center());
    EXPECT_EQ(c.currSelected(), kAllButOne);
    EXPECT_TRUE(smart->isKey());
    EXPECT_FALSE(view(0)->isKey()) << "one basket is key";
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->resultList()->model()->rowCount(), 3);

    // A click on the selected basket changes nothing.
    const int generation = c.basketAtIndex(kAllButOne)->generation();
    QTest::mouseClick(smart, Qt::LeftButton, Qt::AltModifier, title.center());
    EXPECT_EQ(c.basketAtIndex(kAllButOne)->generation(), generation) << "Alt on the selected basket does nothing";
    EXPECT_EQ(c.currSelected(), kAllButOne);
}

TEST_F(BasketColumnEventsTest, AnAltClickEmptiesAnUnselectedSmartBasketWhichIsThenEvaluatedAgain)
{
    QVSVBasketCntrl& c = column();
    std::shared_ptr<QVSVBasketController> smart = c.basketAtIndex(kAnItemOfEach);
    const int generation = smart->generation();
    ASSERT_EQ(smart->totals().values().count, 2);
    QTest::mouseClick(view(kAnItemOfEach), Qt::LeftButton, Qt::AltModifier, titlePoint(kAnItemOfEach));
    EXPECT_EQ(c.currSelected(), kAnItemOfEach);
    EXPECT_GT(smart->generation(), generation) << "its items were dropped";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(smart->isComputed());
    EXPECT_EQ(smart->totals().values().count, 2) << "computed again when shown";
    EXPECT_EQ(panel->resultList()->model()->rowCount(), 2);
    EXPECT_EQ(imageOf(kAnItemOfEach), "Smart_Basket");
}

TEST_F(BasketColumnEventsTest, DropsGoToAManualBasketThatIsNotSelectedNeverToASearchBasket)
{
    QVSVBasketCntrl& c = column();
    // The column's + button: the first manual basket is proposed under its creation number.
    auto* newBtn = panel->panel()->findChild<QToolButton*>("newManualBasketBtn");
    ASSERT_TRUE(newBtn);
    QTest::mouseClick(newBtn, Qt::LeftButton);
    const int manual = c.basketsCount() - 1;
    ASSERT_TRUE(c.isBasketManualAtIndex(manual));
    EXPECT_EQ(c.basketTitleAtIndex(manual), FillPlaceholders(pl::localizedString("New_Manually_Basket"), {"1"}));
    EXPECT_EQ(imageOf(manual), "Empty_Manual_Basket");
    c.newSearchBasketWithDict("Found", {});
    const int search = c.basketsCount() - 1;
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageOf(search), "Empty_Search_Basket");
    EXPECT_EQ(c.currSelected(), search) << "a search basket is selected when made";

    const QVSVFoundItemList all = panel->resultList()->foundItemsCntrl()->allItems();
    std::unique_ptr<QMimeData> two(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), {all[0], all[1]}));
    EXPECT_FALSE(dragOver(search, *two, true)) << "a search basket takes no drops";
    EXPECT_TRUE(c.manualItemsAtIndex(search).empty());
    EXPECT_FALSE(dragOver(kAllButOne, *two, false)) << "a smart basket takes no drops";

    EXPECT_TRUE(dragOver(manual, *two, false));
    auto* manualView = qobject_cast<QVSVManualBasket*>(view(manual));
    ASSERT_TRUE(manualView);
    EXPECT_TRUE(manualView->locHighlight()) << "the drop frame shows while the drag is over it";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(c.basketList()->viewport(), &leave);
    EXPECT_FALSE(manualView->locHighlight());
    EXPECT_TRUE(dragOver(manual, *two, true));
    EXPECT_FALSE(manualView->locHighlight());
    EXPECT_EQ(c.manualItemsAtIndex(manual).size(), 2u);
    EXPECT_EQ(imageOf(manual), "Manual_Basket");

    QTest::mouseClick(view(manual), Qt::LeftButton, {}, titlePoint(manual));
    ASSERT_TRUE(settle());
    ASSERT_EQ(c.currSelected(), manual);
    std::unique_ptr<QMimeData> third(QVSVBasketCntrl::mimeDataForItems(panel->windowId(), {all[2]}));
    EXPECT_FALSE(dragOver(manual, *third, true)) << "the selected basket is what the list shows";
    EXPECT_EQ(c.manualItemsAtIndex(manual).size(), 2u);
}

// A hand dragging found rows meets the column wherever its path goes: over a basket that takes no drops
// or below the last one. It goes on over a smart basket to a manual one, which takes the rows; released
// over a smart basket, the rows go nowhere.
TEST_F(BasketColumnEventsTest, ADragEnteringTheColumnWhereNoBasketTakesItStillDropsOnAManualBasketFurtherOn)
{
    QVSVBasketCntrl& c = column();
    QTest::mouseClick(panel->panel()->findChild<QToolButton*>("newManualBasketBtn"), Qt::LeftButton);
    const int manual = c.basketsCount() - 1;
    ASSERT_TRUE(c.isBasketManualAtIndex(manual));
    ASSERT_TRUE(settle());
    auto* manualView = qobject_cast<QVSVManualBasket*>(view(manual));
    ASSERT_TRUE(manualView);
    QListWidget* baskets = c.basketList();
    QVSVFoundListView* list = panel->resultList()->list();
    ASSERT_EQ(list->model()->rowCount(), 5);
    const auto rowPoint = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    // The rows chosen by clicks, then what the list hands to its drag.
    const auto pickRows = [&](std::initializer_list<int> rows) {
        Qt::KeyboardModifiers modifiers;
        for (const int row : rows) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rowPoint(row));
            modifiers = Qt::ControlModifier;
        }
        EXPECT_EQ(list->selectionModel()->selectedRows().size(), int(rows.size()));
        return std::unique_ptr<QMimeData>(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    };
    const QRect last = baskets->visualItemRect(baskets->item(manual));
    const QPoint belowTheLast(last.center().x(), last.bottom() + 12);
    ASSERT_TRUE(baskets->viewport()->rect().contains(belowTheLast)) << "room below the last basket";
    ASSERT_EQ(baskets->row(baskets->itemAt(belowTheLast)), -1);

    const struct {
        const char* enteredOver;
        QPoint entry;
        std::initializer_list<int> rows;
    } cases[] = {{"the all-items basket", rowPointInList(0), {0, 1}}, {"the room below the last basket", belowTheLast, {2}}};
    std::size_t held = 0;
    for (const auto& entered : cases) {
        SCOPED_TRACE(entered.enteredOver);
        std::unique_ptr<QMimeData> dragged = pickRows(entered.rows);
        HandDrag hand(panel->panel(), dragged.get());
        hand.moveTo(list->viewport(), rowPoint(*entered.rows.begin()));
        EXPECT_FALSE(hand.moveTo(baskets->viewport(), entered.entry)) << "no drop where it entered";
        EXPECT_FALSE(hand.moveTo(baskets->viewport(), rowPointInList(kAllButOne))) << "no drop on a smart basket";
        EXPECT_FALSE(manualView->locHighlight());
        EXPECT_TRUE(hand.moveTo(baskets->viewport(), rowPointInList(manual)));
        EXPECT_TRUE(manualView->locHighlight()) << "the drop frame shows";
        EXPECT_TRUE(hand.release());
        EXPECT_FALSE(manualView->locHighlight());
        held += entered.rows.size();
        EXPECT_EQ(c.manualItemsAtIndex(manual).size(), held);
    }
    EXPECT_EQ(imageOf(manual), "Manual_Basket");

    // Released over a smart basket: nothing is added anywhere.
    std::shared_ptr<QVSVBasketController> smart = c.basketAtIndex(kAllButOne);
    const auto smartCount = smart->totals().values().count;
    std::unique_ptr<QMimeData> dragged = pickRows({3});
    HandDrag hand(panel->panel(), dragged.get());
    hand.moveTo(list->viewport(), rowPoint(3));
    hand.moveTo(baskets->viewport(), rowPointInList(0));
    EXPECT_TRUE(hand.moveTo(baskets->viewport(), rowPointInList(manual))) << "the manual basket would take it";
    EXPECT_FALSE(hand.moveTo(baskets->viewport(), rowPointInList(kAllButOne)));
    EXPECT_FALSE(hand.release());
    EXPECT_FALSE(manualView->locHighlight());
    EXPECT_EQ(c.manualItemsAtIndex(manual).size(), held);
    EXPECT_EQ(smart->totals().values().count, smartCount);
}

TEST_F(BasketColumnEventsTest, TheColumnsDividerStaysBetweenWhatItsButtonsNeedAnd500)
{
    auto* splitter = panel->panel()->findChild<QSplitter*>("mainSplitter");
    ASSERT_TRUE(splitter);
    QWidget* column = splitter->widget(0);
    auto* menuButton = column->findChild<QToolButton*>(QStringLiteral("basketsMenuBtn"));
    ASSERT_TRUE(menuButton);
    QSplitterHandle* handle = splitter->handle(1);
    // Room enough for the widest column beside the list, once the drawer has slid into place.
    panel->panel()->resize(1600, 900);
    QTest::qWait(400);
    // The user drags the divider far to the left, then far to the right.
    auto drag = [&](int to) {
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip.x() + to - handle->x(), grip.y()),
                         handle->mapToGlobal(QPointF(grip.x() + to - handle->x(), grip.y())), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(grip.x() + to - handle->x(), grip.y()));
        QCoreApplication::processEvents();
        return splitter->sizes().front();
    };
    // At its narrowest the column still holds its new, remove and Baskets buttons whole, and never goes
    // below 100.
    const int narrowest = drag(20);
    EXPECT_GE(narrowest, QVSVBasketCntrl::kMinimumColumnWidth);
    EXPECT_EQ(narrowest, std::max(QVSVBasketCntrl::kMinimumColumnWidth, column->minimumSizeHint().width()));
    QCoreApplication::processEvents();
    EXPECT_GE(menuButton->width(), menuButton->minimumSizeHint().width());
    EXPECT_LE(menuButton->geometry().right(), column->contentsRect().right());
    EXPECT_EQ(drag(800), QVSVBasketCntrl::kMaximumColumnWidth);
    // A width set from elsewhere (the drawer sharing the window out) below that is raised to it.
    QList<int> sizes = splitter->sizes();
    sizes[1] += sizes[0] - 60;
    sizes[0] = 60;
    splitter->setSizes(sizes);
    EXPECT_EQ(splitter->sizes().front(), narrowest);
}

TEST_F(BasketColumnEventsTest, TheSizeCommandAnimatesTheBasketsOfEveryWindowAndLaterBasketsFollow)
{
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(b)}, progress, window);
    QVSVResultPanel other;
    other.showResult(run.info, std::move(run.engine));
    auto& otherColumn = *static_cast<QVSVBasketCntrl*>(other.basketCntrl());
    ASSERT_TRUE(waitUntil([&] { return otherColumn.basketsCount() >= 3 && !otherColumn.isWorking(); }, 60000));
    QVSVBasketCntrl& c = column();
    const int largeHeight = c.basketList()->item(kAllButOne)->sizeHint().height();

    QAction* small = nullptr;
    for (QAction* action : c.basketsMenu()->actions())
        if (action->objectName() == "Small_Baskets_Item")
            small = action;
    ASSERT_TRUE(small);
    small->trigger();
    EXPECT_TRUE(c.runningSizeAnimation()) << "the baskets shrink in steps";
    EXPECT_TRUE(otherColumn.runningSizeAnimation()) << "every result window follows";
    ASSERT_TRUE(waitUntil([&] { return !c.runningSizeAnimation() && !otherColumn.runningSizeAnimation(); }));
    EXPECT_TRUE(c.isSmallSize());
    EXPECT_TRUE(otherColumn.isSmallSize());
    EXPECT_TRUE(small->isChecked());
    const int smallHeight = c.basketList()->item(kAllButOne)->sizeHint().height();
    EXPECT_LT(smallHeight, largeHeight);
    // A basket made now is small at once.
    const int manual = c.newManualBasket("Mine");
    QWidget* manualRow = view(manual);
    EXPECT_FALSE(manualRow->findChild<QLabel*>("counts")->isVisibleTo(manualRow));

    small->trigger();
    ASSERT_TRUE(waitUntil([&] { return !c.runningSizeAnimation(); }));
    EXPECT_FALSE(c.isSmallSize());
    EXPECT_NEAR(c.basketList()->item(kAllButOne)->sizeHint().height(), largeHeight, 1);
}

TEST_F(BasketColumnEventsTest, TheTriangleOpensABasketsBoxWithItsTotals)
{
    QVSVBasketCntrl& c = column();
    const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    for (int index : {2, kAllButOne}) {
        SCOPED_TRACE(index);
        QVSVBasketSuperview* basketView = view(index);
        const int closedHeight = c.basketList()->item(index)->sizeHint().height();
        ASSERT_TRUE(basketView->triangle());
        QTest::mouseClick(basketView->triangle(), Qt::LeftButton);
        EXPECT_TRUE(basketView->isOpen());
        EXPECT_GT(c.basketList()->item(index)->sizeHint().height(), closedHeight);
        const QVSVBasketTotals::Values values = c.basketAtIndex(index)->totals().values();
        EXPECT_EQ(basketView->findChild<QLabel*>("foundCountFld")->text(), numbers.numberToFormatString(double(values.count)));
        EXPECT_EQ(basketView->findChild<QLabel*>("foundSizeFld")->text(), result_prefs::formattedSize(values.size));
        EXPECT_EQ(c.currSelected(), 0) << "the triangle does not select";
        QTest::mouseClick(basketView->triangle(), Qt::LeftButton);
        EXPECT_FALSE(basketView->isOpen());
        EXPECT_NEAR(c.basketList()->item(index)->sizeHint().height(), closedHeight, 1);
    }
}

// Clicking baskets shows their items in the columns the list had: the widths the window gave them and one the
// user set stay, and every column stays in sight, click after click.
TEST_F(BasketColumnEventsTest, BasketClicksKeepTheColumnsWidthsAndEveryColumnInSight)
{
    QVSVFoundListView* list = panel->resultList()->list();
    QHeaderView* header = list->header();
    QVSVFoundItemsModel* model = panel->resultList()->model();
    // The window's drawer open: the columns share what the window leaves the list, not the stored widths.
    ASSERT_TRUE(waitUntil([&] {
        return panel->drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open
            || panel->drawer()->drawerState() == QVSVResultDrawer::DrawerState::Closed;
    }));
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();  // the fit the drawer's last step asked for
    EXPECT_LE(header->length(), list->viewport()->width()) << "every column in sight before the clicks";
    const int kind = model->columnOf(QStringLiteral("Kind"));
    ASSERT_GE(kind, 0);
    header->resizeSection(kind, header->sectionSize(kind) - 12);  // as the user drags its edge
    // The last column takes the room the others leave: every other width stays as it was.
    const int last = header->logicalIndex(header->count() - 1);
    const auto widths = [&] {
        QList<int> sizes;
        for (int section = 0; section < model->columnCount(); ++section)
            if (section != last)
                sizes << header->sectionSize(section);
        return sizes;
    };
    const QList<int> before = widths();
    const QStringList shown = model->columnIdentifiers();
    for (int round = 0; round < 3; ++round)
        for (const int index : {1, kAllButOne, 2, kAnItemOfEach, 0}) {
            QTest::mouseClick(column().basketList()->viewport(), Qt::LeftButton, {}, rowPointInList(index));
            ASSERT_EQ(column().currSelected(), index) << "round " << round;
            ASSERT_TRUE(settle());
            QCoreApplication::processEvents();
            ASSERT_EQ(model->columnIdentifiers(), shown);
            EXPECT_EQ(widths(), before) << "round " << round << ", basket " << index;
            EXPECT_EQ(header->length(), list->viewport()->width())
                << "the last column's right edge is in sight and at the list's, round " << round << ", basket " << index;
        }
}

// A column whose edge the user dragged keeps that width: while the button is held the edge follows the
// pointer, once it is let go the room the column gave goes to the names, and then no basket click nor the
// rows and kinds it brings give the column another width. The last column, one in the middle and the name
// column (whose room the last column then takes) alike.
TEST_F(BasketColumnEventsTest, AColumnTheUserNarrowedKeepsItsWidthThroughBasketClicks)
{
    QVSVFoundListView* list = panel->resultList()->list();
    QHeaderView* header = list->header();
    QVSVFoundItemsModel* model = panel->resultList()->model();
    panel->panel()->resize(1300, 600);
    ASSERT_TRUE(waitUntil([&] {
        return panel->drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open
            || panel->drawer()->drawerState() == QVSVResultDrawer::DrawerState::Closed;
    }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(waitUntil([&] { return header->length() == list->viewport()->width(); }));
    const auto widths = [&] {
        QList<int> sizes;
        for (int section = 0; section < model->columnCount(); ++section)
            sizes << header->sectionSize(section);
        return sizes;
    };
    for (const char* identifier : {"Kind", "Date_Modified", "Name"}) {
        SCOPED_TRACE(identifier);
        const int section = model->columnOf(QString::fromLatin1(identifier));
        ASSERT_GE(section, 0);
        const int before = header->sectionSize(section);
        ASSERT_GT(before, 40);
        const int edge = header->sectionViewportPosition(section) + before - 1;
        const int middle = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, middle));
        QTest::mouseMove(header->viewport(), QPoint(edge - 10, middle));
        QTest::mouseMove(header->viewport(), QPoint(edge - 20, middle));
        QCoreApplication::processEvents();
        EXPECT_EQ(header->sectionSize(section), before - 20) << "the edge follows the pointer";
        EXPECT_EQ(header->sectionViewportPosition(section) + header->sectionSize(section) - 1, edge - 20);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 20, middle));
        QCoreApplication::processEvents();
        const int narrowed = before - 20;
        EXPECT_EQ(header->sectionSize(section), narrowed);
        EXPECT_EQ(header->length(), list->viewport()->width()) << "the room it gave is taken at once";
        const QList<int> kept = widths();
        for (int round = 0; round < 2; ++round)
            for (const int index : {1, kAllButOne, 2, kAnItemOfEach, 0}) {
                QTest::mouseClick(column().basketList()->viewport(), Qt::LeftButton, {}, rowPointInList(index));
                ASSERT_EQ(column().currSelected(), index);
                ASSERT_TRUE(settle());
                QTest::qWait(150);  // the kinds of the rows shown are read and their column asked again
                EXPECT_EQ(header->sectionSize(section), narrowed) << "round " << round << ", basket " << index;
                EXPECT_EQ(widths(), kept) << "round " << round << ", basket " << index;
                EXPECT_EQ(header->length(), list->viewport()->width()) << "round " << round << ", basket " << index;
            }
    }
}

// Tab brings the keyboard to the basket list: its current basket shows it with a ring that stands out from
// the selected basket's dark strip, and loses it when the keyboard leaves.
TEST_F(BasketColumnEventsTest, TheBasketListShowsTheKeyboardFocusOnItsCurrentBasket)
{
    QWidget* window = panel->panel();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QListWidget* baskets = column().basketList();
    QVSVFoundListView* list = panel->resultList()->list();
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    QVSVBasketSuperview* current = view(baskets->currentRow());
    ASSERT_TRUE(current && current->isKey());
    // Bright pixels of the highlight's hue: the ring's. The row's icon may hold some too, and the list may
    // still be laying out (a scroll bar coming), so the ring is told by how many more the focused row has.
    const QColor highlight = window->palette().color(QPalette::Active, QPalette::Highlight);
    auto highlightPixels = [&](const QImage& shown) {
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                if (pixel.hslSaturation() > 60 && std::abs(pixel.hslHue() - highlight.hslHue()) < 30 && pixel.lightness() > 90)
                    ++count;
            }
        return count;
    };
    QCoreApplication::processEvents();
    const int unfocused = highlightPixels(current->grab().toImage());
    for (int presses = 0; presses < 40 && !baskets->hasFocus(); ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(baskets->hasFocus()) << "Tab reaches the basket list";
    QCoreApplication::processEvents();
    const QImage focused = current->grab().toImage();
    EXPECT_GE(highlightPixels(focused) - unfocused, focused.width()) << "the focus ring is seen on the current basket";
    // The keyboard leaves: the ring goes.
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    QCoreApplication::processEvents();
    EXPECT_LE(highlightPixels(current->grab().toImage()), unfocused);
}

// The column by keys alone: Tab brings the keyboard to its list, the triangles of its rows being no stops of
// their own; Up and Down (and Home) choose a basket and the list shows it; Space and Return neither open a box
// nor choose another basket; Right and Left open and close the box of the basket under the focus.
TEST_F(BasketColumnEventsTest, TheKeysChooseABasketAndOpenItsBoxWhileTheTrianglesTakeNoFocus)
{
    QWidget* window = panel->panel();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QVSVBasketCntrl& c = column();
    QListWidget* baskets = c.basketList();
    QVSVFoundItemsModel* model = panel->resultList()->model();
    panel->resultList()->list()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->list()->hasFocus(); }));
    bool reached = false;
    for (int presses = 0; presses < 60; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        reached |= focus == baskets;
        for (int index = 0; index < c.basketsCount(); ++index)
            ASSERT_NE(focus, view(index)->titleRowTriangle()) << "Tab stopped on the triangle of basket " << index;
    }
    ASSERT_TRUE(reached) << "Tab reaches the basket list";
    for (int presses = 0; presses < 60 && !baskets->hasFocus(); ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(baskets->hasFocus());
    ASSERT_EQ(c.currSelected(), 0);

    // The list shows the chosen basket's items.
    const auto shows = [&](int index) {
        const int count = c.basketAtIndex(index)->totals().values().count;
        return count > 0 && waitUntil([&] { return settled() && model->rowCount() == count; });
    };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        return settle();
    };
    const Qt::Key downs[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down};
    int expected = 0;
    for (const Qt::Key key : downs) {
        ASSERT_TRUE(press(key));
        ++expected;
        EXPECT_EQ(c.currSelected(), expected);
        EXPECT_TRUE(view(expected)->isKey());
        EXPECT_TRUE(shows(expected)) << "basket " << expected;
    }
    ASSERT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(c.currSelected(), kAnItemOfEach);
    EXPECT_TRUE(shows(kAnItemOfEach));
    EXPECT_TRUE(baskets->hasFocus()) << "the keyboard stays in the list";

    // Space and Return: the basket stays chosen, its box stays closed.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        ASSERT_TRUE(press(key));
        EXPECT_EQ(c.currSelected(), kAnItemOfEach);
        EXPECT_FALSE(view(kAnItemOfEach)->isOpen());
        EXPECT_TRUE(baskets->hasFocus());
    }

    // Right opens the box, a second Right leaves it open, Left closes it; the choice stays.
    for (const int index : {kAnItemOfEach, 0}) {
        SCOPED_TRACE(index);
        if (index == 0)
            ASSERT_TRUE(press(Qt::Key_Home));
        ASSERT_EQ(c.currSelected(), index);
        const int closedHeight = baskets->item(index)->sizeHint().height();
        ASSERT_TRUE(press(Qt::Key_Right));
        EXPECT_TRUE(view(index)->isOpen());
        EXPECT_GT(baskets->item(index)->sizeHint().height(), closedHeight);
        ASSERT_TRUE(press(Qt::Key_Right));
        EXPECT_TRUE(view(index)->isOpen());
        ASSERT_TRUE(press(Qt::Key_Left));
        EXPECT_FALSE(view(index)->isOpen());
        EXPECT_NEAR(baskets->item(index)->sizeHint().height(), closedHeight, 1);
        EXPECT_EQ(c.currSelected(), index);
        EXPECT_TRUE(baskets->hasFocus());
    }
    EXPECT_TRUE(shows(0));
}

// The basket column of a result window: all items, two label baskets, the two default smart baskets,
// a manual basket and a search basket; the all-items basket with its information box open.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "criteria_panes/ui/QVSVSummaryTextView.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/folders.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/screenshots/found_items_fixture.h"
#include "tests/screenshots/shots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a whole result panel from seven made-up items, brings its basket column into the state
// asked for and embeds the panel's window in the shot's own widget. The constructor does this in a
// fixed order: show the result, wait for the list and the column to settle, add the manual and
// search baskets, open boxes if asked, and select the pictured basket last. Its waits run the
// event loop for at most about ten seconds, after which it goes on with whatever state was
// reached. Key input is held back until the widget is shown.
struct BasketShotItem {
    QString relativePath;
    int bytes;
    uint32_t group;
};

// The flags are independent: small sets the column's small size, openInfo fills and opens the
// all-items box, and openBoxes adds a saved smart basket and opens two other boxes. The selected
// basket is an index in the column: 0 is all items, 1 to 4 are the other baskets that come by
// themselves, 5 is the manual one and 6 the search one.
class BasketColumnShot : public QWidget {
public:
    explicit BasketColumnShot(int selectedBasket, bool small = false, bool openInfo = false, bool openBoxes = false)
    {
        // Copies of one file share a group number and a byte count: three of the first, two each
        // of the others, 9,044,200 bytes together.
        const std::vector<BasketShotItem> items = {
            {"Photos/beach.jpg", 812'000, 1},  {"Backup/beach.jpg", 812'000, 1}, {"Backup/old/beach.jpg", 812'000, 1},
            {"Photos/notes.txt", 4'100, 2},    {"Backup/notes.txt", 4'100, 2},   {"Photos/song.ogg", 3'300'000, 3},
            {"Backup/song.ogg", 3'300'000, 3}};
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        engine_ = std::make_shared<QVSVSearchController>();
        for (const BasketShotItem& item : items)
            found_.addCopy(item.relativePath, item.bytes, item.group);
        // Comes after the loop, so that the result covers the seven items; the two locations are
        // the top folders of their paths.
        const QVariantMap info = found_.takeResultInfo(
            *engine_, {{search_result_keys::isSameSearch, true},
                       {search_result_keys::locations, found_.locations({QStringLiteral("Photos"), QStringLiteral("Backup")})}});
        panel_.showResult(info, engine_);
        auto* column = static_cast<QVSVBasketCntrl*>(panel_.basketCntrl());
        QElapsedTimer waited;
        waited.start();
        // Five baskets are the all-items one, two for labels and two smart ones. Going on earlier
        // could give the manual basket a lower index than the 5 that its shot selects.
        while ((!panel_.resultList()->jobDidTerminate() || column->basketsCount() < 5 || column->isWorking()) &&
               waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
        const QVSVFoundItemList all = panel_.resultList()->foundItemsCntrl()->allItems();
        const int manual = column->newManualBasket(QStringLiteral("To look at"));
        if (all.size() >= 2) {
            std::unique_ptr<QMimeData> data(QVSVBasketCntrl::mimeDataForItems(panel_.windowId(), {all[0], all[3]}));
            column->dropItems(data.get(), manual);
        }
        // Takes the first three items, or the whole list if it is shorter, so the end iterator
        // cannot run past it.
        column->newSearchBasketWithDict(QStringLiteral("beach"), {all.begin(), all.begin() + std::min<size_t>(3, all.size())});
        column->setSmallSize(small);
        if (openInfo) {
            // The summary as the search window styles it: pane headings, and a criterion it found invalid.
            RenderedSummary summary;
            summary.text = QStringLiteral("Common attributes\n\nItems whose size and content are the same,\n"
                                          "folders and packages are not compared.\n\nFiles and packages\n\n"
                                          "the extension is \"\".\n");
            // The position is searched for, not counted, and comes to 102 here; the run and the
            // paragraph ranges below all follow from it.
            const int second = int(summary.text.indexOf(QStringLiteral("Files and packages")));
            // A run is start, length and style. "Common attributes" has 17 characters and "Files
            // and packages" 18; two line breaks after the latter put the invalid criterion at
            // second + 20, that is 122, and it is 20 long. Changing the text means counting these
            // again.
            summary.runs = {{0, 17, 1}, {second, 18, 1}, {second + 20, 20, 2}};
            QTextDocument styled;
            QVSVSummaryTextView::writeSummary(styled, summary, QApplication::font());
            // Each pane's paragraph in its box, as the drawer lists them.
            QVariantList paragraphs(6, QString());
            // The two ranges meet at 102, where the second heading starts, and the second ends
            // with the text at 143.
            paragraphs.insert(0, QVariantMap{{QStringLiteral("start"), 0}, {QStringLiteral("end"), second}});
            paragraphs.insert(1, QVariantMap{{QStringLiteral("start"), second}, {QStringLiteral("end"), int(summary.text.size())}});
            panel_.setSearchCriteria(styled.toHtml(), paragraphs);
            column->setItemsCheckedCount(1284);
            QCoreApplication::processEvents();
            if (all.size() >= 7) {
                // One removal is made with the flag set and one with it clear, so the box has both
                // kinds to report. Index 6 is why seven items are required.
                column->itemWillRemoveFromAllBasket(*all[6], true);
                column->itemWillRemoveFromAllBasket(*all[4], false);
            }
            QCoreApplication::processEvents();
            // The triangle is clicked after the counts are set and the events handled, so the box
            // opens on the final figures.
            if (QVSVAllItemsBasket* info = column->allItemsBasketView())
                info->triangle()->click();
        }
        if (openBoxes) {
            // A saved basket's description: its heading, the labels of this window, a rule of a label
            // this window does not have.
            const QVariantMap rules{{QStringLiteral("basketName"), QStringLiteral("Labelled copies")},
                                    {QStringLiteral("isSorvaneLabel"), true},
                                    {QStringLiteral("sorvaneLabelStruct"),
                                     QVariantMap{{QStringLiteral("whichItems"), QVariantList{1, 4}}}}};
            column->createSmartBasket(
                rules,
                QStringLiteral("<p align=\"center\"><b style=\"color:#555\">Miscellaneous</b></p>"
                               "<p>Items labelled \"<img src=\"x\" width=\"8\" height=\"18\" /> old\" or "
                               "\"<img src=\"y\" width=\"8\" height=\"18\" /> other\".</p>"),
                {}, 99);
            // A label basket's and the saved basket's boxes, with their totals.
            for (int index : {2, column->basketsCount() - 1})
                if (auto* basketView = qobject_cast<QVSVBasketSuperview*>(
                        column->basketList()->itemWidget(column->basketList()->item(index))))
                    if (basketView->triangle())
                        basketView->triangle()->click();
        }
        // The search basket selected itself as it came: its display ends first, or it takes the selection
        // back from the basket chosen here.
        waited.restart();
        // The clock was restarted, so time spent on the first wait does not shorten this one.
        while (!column->jobDidTerminate() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
        column->selectBasketAtIndex(selectedBasket);
        waited.restart();
        // Idle jobs are not enough: the column must also report the wanted index, or the picture
        // could show another basket's items.
        while ((!panel_.resultList()->jobDidTerminate() || !column->jobDidTerminate()
                || column->currSelected() != selectedBasket)
               && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        panel_.setShowWindowTerminated(true);
        panel_.updateProgressStatus();
        QWidget* window = panel_.panel();
        window->hide();
        // With the plain widget flag the panel's window stops being a top-level window and becomes
        // a child that the layout can hold. Changing the parent leaves it hidden, hence the show
        // below.
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        window->show();
        resize(1000, openInfo || openBoxes ? 640 : 460);
    }

    // The keyboard in the basket list, its box opened by Right as a person opens it.
    void openSelectedBoxByKeys()
    {
        // Only sets a flag, so it must be called before the shot is shown; showEvent does the
        // rest.
        keysOnShow_ = true;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!keysOnShow_)
            return;
        QListWidget* list = static_cast<QVSVBasketCntrl*>(panel_.basketCntrl())->basketList();
        activateWindow();
        // The Tab reason makes this count as focus from the keyboard, which is what lets a style
        // draw its focus mark.
        list->setFocus(Qt::TabFocusReason);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        // Delivered at once and not kept by Qt, so the event can live on the stack.
        QCoreApplication::sendEvent(list, &right);
        // A few short rounds let the box open and the layout follow before the picture is taken.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    // Members are destroyed from the last to the first, so the panel goes before the engine and
    // the found items it was shown with.
    shots::FoundItemsFixture found_;
    std::shared_ptr<QVSVSearchController> engine_;
    QVSVResultPanel panel_;
    bool keysOnShow_ = false;
};

}  // namespace

SORVANE_SCREENSHOT("basket_column_all_but_one_selected")
{
    return std::make_unique<BasketColumnShot>(4);
}

SORVANE_SCREENSHOT("basket_column_manual_selected")
{
    return std::make_unique<BasketColumnShot>(5);
}

SORVANE_SCREENSHOT("basket_column_small")
{
    return std::make_unique<BasketColumnShot>(3, true);
}

SORVANE_SCREENSHOT("basket_column_all_items_info")
{
    return std::make_unique<BasketColumnShot>(0, false, true);
}

SORVANE_SCREENSHOT("basket_column_boxes_open")
{
    return std::make_unique<BasketColumnShot>(3, false, false, true);
}

SORVANE_SCREENSHOT("basket_column_label_box_open_selected")
{
    return std::make_unique<BasketColumnShot>(2, false, false, true);
}

SORVANE_SCREENSHOT("basket_column_keyboard_box_open")
{
    auto shot = std::make_unique<BasketColumnShot>(3, false, false);
    shot->openSelectedBoxByKeys();
    // Both box flags are off here, so the constructor chose the height of 460; the opened box
    // needs the 640 of the other open-box shots.
    shot->resize(1000, 640);
    return shot;
}

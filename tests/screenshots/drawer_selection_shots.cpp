// A result window of two locations after another basket was chosen: the drawer with nothing selected,
// and the line under the list for an item whose group the basket holds only in part.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/search/QVSVSearchController.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/screenshots/found_items_fixture.h"
#include "tests/screenshots/shots.h"
#include "ui_ResultPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int kBackupBasket = 2;  // after the all-items basket and the "Photos" basket

class BasketChangeShot : public QWidget {
public:
    // selectInBasket: the item of that name selected in the "Backup" basket; empty for none.
    explicit BasketChangeShot(const QString& selectInBasket)
    {
        struct Item {
            QString relativePath;
            int bytes;
            uint32_t group;
        };
        // beach.jpg has one copy in each location; the two notes are both in Backup.
        const std::vector<Item> items = {{"Photos/beach.jpg", 812'000, 1}, {"Backup/beach.jpg", 812'000, 1},
                                         {"Backup/notes.txt", 4'100, 2},   {"Backup/old/notes.txt", 4'100, 2},
                                         {"Photos/song.ogg", 3'300'000, 3}, {"Backup/song.ogg", 3'300'000, 3}};
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        engine_ = std::make_shared<QVSVSearchController>();
        for (const Item& item : items)
            found_.addCopy(item.relativePath, item.bytes, item.group);
        const QVariantMap info = found_.takeResultInfo(
            *engine_, {{search_result_keys::isSameSearch, true},
                       {search_result_keys::locations, found_.locations({QStringLiteral("Photos"), QStringLiteral("Backup")})}});
        panel_.showResult(info, engine_);
        auto* column = static_cast<QVSVBasketCntrl*>(panel_.basketCntrl());
        QVSVResultList* list = panel_.resultList();
        const auto waitFor = [](const std::function<bool()>& done) {
            QElapsedTimer waited;
            waited.start();
            while (!done() && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(2);
            }
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        const auto atRest = [&] {
            return list->jobDidTerminate() && column->basketsCount() >= 5 && !column->isWorking()
                && column->jobDidTerminate() && !list->foundItemsCntrl()->isDisplaying();
        };
        waitFor(atRest);
        waitFor([this] { return panel_.drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open; });
        // An item of the all-items basket selected: the drawer describes it until the basket changes.
        selectNamed(QStringLiteral("Photos/beach.jpg"));
        column->selectBasketAtIndex(kBackupBasket);
        waitFor([&] { return atRest() && column->currSelected() == kBackupBasket; });
        if (!selectInBasket.isEmpty())
            selectNamed(selectInBasket);
        panel_.setShowWindowTerminated(true);
        panel_.updateProgressStatus();
        QWidget* window = panel_.panel();
        window->hide();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        window->show();
        setProperty(shots::kResizableProperty, true);
        resize(1100, 520);
    }

private:
    void selectNamed(const QString& relativePath)
    {
        QVSVFoundListView* view = panel_.outlets().list;
        QVSVFoundItemsModel* model = panel_.resultList()->model();
        const QString path = found_.path(relativePath);
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == path)
                view->selectionModel()->select(model->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    shots::FoundItemsFixture found_;
    std::shared_ptr<QVSVSearchController> engine_;
    QVSVResultPanel panel_;
};

}  // namespace

SORVANE_SCREENSHOT("result_drawer_empty_after_basket_change")
{
    return std::make_unique<BasketChangeShot>(QString());
}

SORVANE_SCREENSHOT("result_status_line_group_partly_in_basket")
{
    return std::make_unique<BasketChangeShot>(QStringLiteral("Backup/beach.jpg"));
}

// A result window of two locations after another basket was chosen: the drawer with nothing selected,
// and the line under the list for an item whose group the basket holds only in part.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/handles.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/screenshots/shots.h"
#include "ui_ResultPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTemporaryDir>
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
        ArrayCStyle* head = nullptr;
        std::map<uint32_t, GroupCounter*> counters;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const QString path = folder_.path() + QLatin1Char('/') + it->relativePath;
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(it->bytes, 'x'));
            file.close();
            auto* node = new TreeToCheck;
            node->info.ref = pl::makeFSRef(path);
            node->info.originalName = QFileInfo(path).fileName();
            node->info.dataSize = uint64_t(it->bytes);
            node->info.dateMod = 3'786'000'000u + uint32_t(it->bytes);
            node->info.label = int16_t(it->relativePath.startsWith(QLatin1String("Backup")) ? 1 : 0);
            node->groupId = it->group;
            GroupCounter*& counter = counters[it->group];
            if (!counter)
                counter = new GroupCounter;
            ++counter->members;
            node->groupCount = counter;
            head = new ArrayCStyle{node, head};
        }
        const QVariantList locations{
            QVariantMap{{location_keys::path, QString(folder_.path() + QStringLiteral("/Photos"))},
                        {location_keys::name, QStringLiteral("Photos")}},
            QVariantMap{{location_keys::path, QString(folder_.path() + QStringLiteral("/Backup"))},
                        {location_keys::name, QStringLiteral("Backup")}}};
        QVariantMap info{{search_result_keys::result,
                          QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<ArrayCStyle>(head))},
                         {search_result_keys::resultCount, int(items.size())},
                         {search_result_keys::isSameSearch, true},
                         {search_result_keys::locations, locations},
                         {search_result_keys::searchDelegate, QVariant::fromValue<qulonglong>(
                                                                  pl::HandleRegistry::shared().add<QVSVSearchController>(
                                                                      engine_.get()))}};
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
        const QString path = folder_.path() + QLatin1Char('/') + relativePath;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == path)
                view->selectionModel()->select(model->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QTemporaryDir folder_;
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

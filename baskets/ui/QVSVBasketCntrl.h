#pragma once
#include "baskets/QVSVBasketController.h"
#include "platform/handles.h"
#include "results/QVSVBasketColumn.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QBoxLayout;
class QListWidget;
class QMimeData;
class QWidget;
class QVSVFoundItemsController;

// The basket column of one result window: the all-items basket, one label basket per searched location,
// the smart baskets and the manual baskets. The list of baskets is guarded by the column's own lock,
// which no thread holds while it waits for anything; the filling jobs run on worker threads and hand
// their totals to the rows by queued calls.
class QVSVBasketCntrl : public QObject, public QVSVBasketColumn {
    Q_OBJECT
public:
    static inline const QString kFoundItemsMimeType = QStringLiteral("application/x-sorvane-found-items");
    static constexpr int kAllItemsBasketId = 0;
    // Ids of baskets made by the column itself (label, manual, search) start here; saved ones keep theirs.
    static constexpr int kFirstOwnBasketId = 100000;

    // The column's rows go into layout inside columnView; windowId is the window's own handle.
    QVSVBasketCntrl(QWidget* columnView, QBoxLayout* layout, pl::HandleId windowId);
    ~QVSVBasketCntrl() override;

    void setFoundItemsController(QVSVFoundItemsController* controller);
    // The smart baskets a new window loads (records as the "Baskets" preference keeps them); the default
    // baskets when never set.
    void setSmartBasketRecords(const QVariantList& records);

    QListWidget* basketList() const { return list; }
    std::shared_ptr<QVSVBasketController> basketAtIndex(int index) const;
    std::shared_ptr<QVSVBasketController> basketWithId(int basketId) const;
    int indexOfBasketId(int basketId) const;
    void selectBasketAtIndex(int index);
    // Some filling job still runs.
    bool isWorking() const { return runningJobs.load() > 0; }
    // Stops taking new work and waits for the running jobs (none of them waits for this thread).
    void windowWillClose();

    // ---- manual baskets ----
    int newManualBasket(const QString& title);
    // The drag payload of found items of the given window (this process only).
    static QMimeData* mimeDataForItems(pl::HandleId windowId, const QVSVFoundItemList& items);
    // Adds the dragged items to the manual basket at index; refused (false) unless the payload comes from
    // this process and this window and names items still in its store.
    bool dropItems(const QMimeData* data, int index);
    // The remove button and the Delete key: takes the items out of the selected manual basket.
    int removeItemsFromSelectedBasket(const QVSVFoundItemList& items);
    void renameBasketAtIndex(int index, const QString& title);
    bool deleteBasketAtIndex(int index);

    // ---- QVSVBasketColumn ----
    int basketsCount() const override;
    int currSelected() const override { return currSelected_.load(); }
    bool isBasketLabelAtIndex(int index) const override;
    bool isBasketManualAtIndex(int index) const override;
    bool isBasketSmartAtIndex(int index) const override;
    bool isUserBasketAtIndex(int index) const override;
    int labelIDAtIndex(int index) const override;
    QVSVFoundItemList manualItemsAtIndex(int index) const override;
    QVSVFoundItemList smartItemsAtIndex(int index) const override;
    void setSmartBasketItems(const QVSVFoundItemList& items, int index) override;
    QString basketTitleAtIndex(int index) const override;
    void changeAllBasketIcon(int itemsCount) override;
    void itemWillRemoveFromAllBasket(QVSVFoundItem& item, bool isTrashed) override;
    void itemWillRemoveFromLabelBasket(QVSVFoundItem& item, int16_t label, bool isTrashed) override;
    void updateAllNeededBaskets() override;
    void newSearchBasketWithDict(const QString& name, const QVSVFoundItemList& items) override;

    // The text a row shows under its title.
    static QString countsText(const QVSVBasketTotals::Values& values);

signals:
    // A basket's totals or content changed; on the main thread.
    void basketDidUpdate(int basketId);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void listCreated();
    int appendBasket(std::shared_ptr<QVSVBasketController> basket);
    void addRow(const QVSVBasketController& basket);
    void refreshBasket(int basketId);
    void startFill(const std::shared_ptr<QVSVBasketController>& basket);
    void startJob(std::function<void()> work);
    std::vector<QVSVItemBasket*> allNotEmptyUsersBaskets() const;
    void selectionChanged(int row);

    QPointer<QWidget> view;
    QListWidget* list = nullptr;
    pl::HandleId windowId_ = pl::kNoHandle;
    QVSVFoundItemsController* controller = nullptr;
    QVariantList smartRecords;
    bool smartRecordsSet = false;
    int nextOwnId = kFirstOwnBasketId;

    mutable std::mutex columnLock;  // guards baskets
    std::vector<std::shared_ptr<QVSVBasketController>> baskets;
    std::atomic<int> currSelected_{0};
    std::atomic<int> runningJobs{0};
    std::atomic<bool> closing{false};
    std::vector<std::thread> jobs;  // started and joined on the main thread
};

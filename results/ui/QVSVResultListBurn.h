#pragma once
#include "actions/ui/QVBurn.h"
#include "results/QVSVBurnPreparation.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>



// The burn road of one result list: the items parked by the command, the list's `burn` sheet (made on
// first use and kept) and the preparation thread the sheet starts.
class QVSVResultListBurn : public QVBurnListDelegate {
public:
    QVSVResultListBurn(QVSVFoundItemsController* model, QWidget* window);
    ~QVSVResultListBurn() override;

    // Parks a copy of the items and shows the sheet.
    void showBurnSheet(const QVSVFoundItemList& items);
    QVBurn* burn() const { return burn_.get(); }
    // The sheet is open, or its preparation or burn runs.
    bool isBusy() const;

    quint64 sizeOfParkedItemsWithFlagOption(int option, int* foundCount) override;
    void doContinueBurn(const QVariantMap& burnOptions) override;

private:
    void waitForPreparation();

    QVSVFoundItemsController* model_;
    QPointer<QWidget> window_;
    std::unique_ptr<QVBurn> burn_;
    QVSVFoundItemList parked;
    std::thread preparation;
    std::atomic<bool> preparing{false};
};

/*
 * Carries found items from a command to a burn in two steps. showBurnSheet parks the items and
 * opens the sheet with this object as its delegate; doContinueBurn then takes the chosen options
 * and prepares the burn on a worker thread. The worker uses the model and the sheet through raw
 * pointers, so both must outlive it.
 */
#include "results/ui/QVSVResultListBurn.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

QStringList namesOf(const QVariantMap& dictionary)
{
    return dictionary.value(QVSVBurnPreparation::kAdditionNameKey).toStringList();
}

}  // namespace

QVSVResultListBurn::QVSVResultListBurn(QVSVFoundItemsController* model, QWidget* window)
    : model_(model), window_(window)
{
}

// The sheet is freed last, once the worker that points to it has been joined.
QVSVResultListBurn::~QVSVResultListBurn()
{
    if (burn_)
        burn_->job()->stop();
    waitForPreparation();
    burn_.reset();
}

void QVSVResultListBurn::waitForPreparation()
{
    // The preparation may wait for a question on this thread: answer it while waiting.
    while (preparing.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The flag drops just before the worker returns, so this join is brief.
    if (preparation.joinable())
        preparation.join();
}

bool QVSVResultListBurn::isBusy() const
{
    return preparing.load() || (burn_ && burn_->isBusy());
}

void QVSVResultListBurn::showBurnSheet(const QVSVFoundItemList& items)
{
    if (!burn_)
        burn_ = std::make_unique<QVBurn>();
    parked = items;
    burn_->showPanelWithDict(window_, this);
}

quint64 QVSVResultListBurn::sizeOfParkedItemsWithFlagOption(int option, int* foundCount)
{
    return QVSVBurnPreparation::sizeOfItemsWithFlagOption(parked, option, foundCount);
}

void QVSVResultListBurn::doContinueBurn(const QVariantMap& burnOptions)
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    waitForPreparation();
    // The worker gets its own list, so showBurnSheet can park others meanwhile.
    QVSVFoundItemList items = std::move(parked);
    parked.clear();
    if (burnOptions.contains(burn_keys::cancel))
        return;  // the parked items are dropped; nothing else to do
    QVSVBurnAlerts alerts;
    alerts.askToTheUser = [](const QVariantMap& question) {
        return QVSVErrorDelegate::sharedControl().askToTheUser(
            question.value(QVSVBurnPreparation::kStringKey).toString(), QString(), namesOf(question),
            question.value(QVSVBurnPreparation::kDefaultButtonKey).toString(),
            question.value(QVSVBurnPreparation::kAlternateButtonKey).toString(), QString());
    };
    alerts.showError = [](const QVariantMap& alert) {
        QVSVErrorDelegate::sharedControl().showError(alert.value(QVSVBurnPreparation::kStringKey).toString(), QString(),
                                                     namesOf(alert));
    };
    // Set before the thread starts, so that it cannot overwrite the worker's false.
    preparing = true;
    preparation = std::thread([this, burnOptions, items = std::move(items), alerts = std::move(alerts)] {
        QVSVBurnPreparation(model_, burn_.get(), alerts).doContinueBurn(burnOptions, items);
        preparing = false;
    });
}

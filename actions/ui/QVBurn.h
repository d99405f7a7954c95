#pragma once
#include "actions/QVBurnJob.h"
#include "results/QVSVBurnPreparation.h"

#include <QObject>
#include <QDialog>
#include <QPointer>

#include <memory>
#include <mutex>

class QDialog;
class QTimer;
class QWidget;
class QVBurnSetupPanel;
class QVBurnProgressPanel;
namespace Ui {
class BurnPanel;
}

// What the burn sheet asks of the result list that opened it.
class QVBurnListDelegate {
public:
    virtual ~QVBurnListDelegate() = default;
    // Size and count of the parked items of a flag option.
    virtual quint64 sizeOfParkedItemsWithFlagOption(int option, int* foundCount) = 0;
    // Detaches the list's preparation with BurnOptions, or with {"cancel"} (the parked items are dropped).
    virtual void doContinueBurn(const QVariantMap& burnOptions) = 0;
};

// The burn sheet of a result window ("BurnPanel"): the disc's name, which items, whether their folders
// are rebuilt; then the list's preparation and the burn job, with their progress, the setup panel of each
// disc and the progress panel of each write.
class QVBurn : public QObject, public QVSVBurnSheet, public QVBurnJobDelegate {
    Q_OBJECT
public:
    QVBurn();
    ~QVBurn() override;

    void showPanelWithDict(QWidget* window, QVBurnListDelegate* delegate);
    void optionsMtxAction();
    void performAction(int tag);
    // The 0.1-second tick of a running job.
    void updateProgressStatus();
    // The preparation or the burn runs.
    bool isWorking() const { return isWorking_.load() || job_->isRunning(); }
    // The sheet is shown or a job of it runs: the list starts no other action meanwhile.
    bool isBusy() const;

    // ---- QVSVBurnSheet: called by the preparation's thread ----
    void setAlreadyCheckedCount(int count) override { job_->counters().alreadyCheckedCount = count; }
    void updateFieldInfoWithString(const QString& text) override;
    bool wasStopped() const override { return job_->counters().wasStopped.load(); }
    void setBurnItems(const QVSVFoundItemList& items, quint64 totSize, const QVariantMap& otherInfo) override;

    // ---- QVBurnJobDelegate: on the main thread ----
    void closeOptionsPanel() override;
    std::unique_ptr<pl::DiscRecorder> runSetupPanel(const QVBurnSetupRequest& request) override;
    int askToTheUser(const QString& title, const QString& message, const QStringList& additionalNames,
                     const QString& defaultButton, const QString& alternateButton) override;
    void beep() override;
    void burnProgressPanelWillBegin(const QVBurnSetupRequest& disc, const QString& target, bool asSheet) override;
    void burnProgress(quint64 done, quint64 total) override;
    void burnProgressPanelDidFinish(const QVBurnDiscResult& result, const QList<QVBurnLeftOut>& leftOut) override;

    QDialog* panel() const { return panel_; }
    Ui::BurnPanel& ui() const { return *ui_; }
    QVBurnJob* job() const { return job_.get(); }
    QVBurnSetupPanel* setupPanel() const { return setupPanel_.get(); }
    QVBurnProgressPanel* progressPanel() const { return progressPanel_.get(); }

signals:
    void burnDidEnd(const QVBurnJob::Result& result);

private:
    void setProgressFieldsVisible(bool visible);
    void jobDidEnd(const QVBurnJob::Result& result);

    std::unique_ptr<Ui::BurnPanel> ui_;
    QPointer<QDialog> panel_;
    QPointer<QWidget> window_;
    QVBurnListDelegate* delegate_ = nullptr;
    QTimer* pTimer = nullptr;
    std::unique_ptr<QVBurnJob> job_;
    std::unique_ptr<QVBurnSetupPanel> setupPanel_;
    std::unique_ptr<QVBurnProgressPanel> progressPanel_;
    std::atomic<bool> isWorking_{false};
    bool currentIsImageFile = false;

    std::mutex handOverLock;  // the preparation hands over on its thread, the timer takes on the main one
    bool handedOver = false;
    QList<QVBurnItem> burnItems;
    QVariantMap burnDict;
    quint64 burnSize = 0;
};

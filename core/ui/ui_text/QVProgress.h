#pragma once
#include <QMutex>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <QString>
#include <atomic>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
namespace Ui {
class Progress;
}

// Told when the user presses Stop in a progress panel (the saved-result restore is one).
class QVProgressDelegate {
public:
    virtual ~QVProgressDelegate() = default;
    // Stop was pressed; the default does nothing (the delegate only polls wasStopped).
    virtual void basketsDidTerminated() {}
};

// What showPanel starts with.
struct ShowPanelInfo {
    QVProgressDelegate* delegate = nullptr;  // not owned; may be none
    QString info;                            // key of the default strings table
    QWidget* window = nullptr;               // the parent window; none for a modal panel
};

// A small progress panel for a long job on a worker thread: spinning bar, information text, processed
// count and Stop (Escape too). A sheet on its window, or an application-modal panel that lets the Quit key
// through. The job's thread polls wasStopped and may set the text and the Stop button; every other change
// is made on the main thread (calls from other threads are queued there).
class QVProgress : public QObject {
    Q_OBJECT
public:
    QVProgress();
    ~QVProgress() override;

    void showPanel(const ShowPanelInfo& info);
    void setProcessedCount(qint32 count);
    void setInfoField(const QString& text);
    QString infoFieldContent() const;
    void enableStopBtn(bool enabled);
    bool wasStopped() const { return wasStopped_.load(); }
    void setWasStopped(bool stopped) { wasStopped_.store(stopped); }
    // The window made key when the job ends (not owned).
    void setDelegateWindow(QWidget* window) { dWindow_ = window; }
    // YES ends the panel; NO does nothing.
    void setJobIsTerminated(bool terminated);

    QDialog* panel() const { return panel_; }
    QLabel* infoFld() const;
    QLabel* itemsInfoFld() const;
    QProgressBar* progressBar() const;
    QPushButton* stopBtn() const;

    void stopAction();
    void removeSheetDidEnd(QDialog* sheet, int returnCode);

private:
    // Runs fn on the main thread: at once there, else queued (dropped if this object is gone by then).
    void onMainThread(std::function<void()> fn);
    void startSpinning(bool spinning);

    std::unique_ptr<Ui::Progress> ui_;
    QPointer<QDialog> panel_;
    std::atomic<bool> wasStopped_{false};
    bool session_ = false;  // shown as an application-modal panel
    bool isSheet_ = false;
    QVProgressDelegate* delegate_ = nullptr;
    QPointer<QWidget> dWindow_;
    mutable QMutex infoMutex_;
    QString infoText_;
};

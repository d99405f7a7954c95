#pragma once
#include "app/documents/SavedResultFile.h"
#include "app/documents/SavedResultItems.h"
#include "baskets/QVSVBasketRecords.h"
#include "core/ui/ui_text/QVProgress.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QTimer;
class QVSVResultPanel;
class QVSVSearchPanel;
class QVSVSearchController;

// Saves a result window as a saved-result document, or opens one again in a search window as if its
// search had just ended. Each direction runs its work on a worker thread, shows the shared progress
// panel when it lasts half a second or more, and stops at Stop: a stopped save writes nothing (an older
// file of that name stays), a stopped read opens nothing. A result window keeps one object for all its
// saves; every restore has an object of its own, which ends with exactly one jobDidEnd. A worker holds
// only a state it shares with this object and is never waited for on the window's thread: one stuck on a
// volume that does not answer is let go after a short grace at Stop or Quit, and ends as stopped.
class QVSVSavedResult : public QObject, public QVProgressDelegate {
    Q_OBJECT
public:
    static constexpr int kProgressTickMs = 100;
    static constexpr int kPanelDelayMs = 500;

    explicit QVSVSavedResult(QObject* parent = nullptr);
    // A worker still running is stopped and let go: it holds its own state and reports to nobody.
    ~QVSVSavedResult() override;

    // The result window's save command: asks where to save (a sheet on the window), then saves.
    void openSavePanelWithDict(QVSVResultPanel& window);
    // The save panel's OK: saves the window's result to path.
    void savePanelDidEnd(QVSVResultPanel& window, const QString& path);

    // Reads the saved result at path and shows it in a result window of searchWindow.
    void openWithULR(const QString& path, QVSVSearchPanel& searchWindow);

    bool isWorking() const { return working; }
    QVProgress& progress();
    // QVProgressDelegate: Stop; the running step ends at its next check.
    void basketsDidTerminated() override;
    // Quit: stops every save and every reading of a saved result; one whose worker does not end within
    // the grace (a volume that does not answer) is let go, so that the program can end.
    static void stopEveryJob();
    // A save or reading whose worker does not end this long after Stop is let go and ends as stopped; a
    // save let go never puts its file in place, even when its volume answers later.
    static constexpr int kStopGraceMs = 2000;

    // What the last job did (for the window and the tests).
    struct Outcome {
        bool written = false;      // save: the file was written
        int saved = 0;             // save: items written
        int leftOut = 0;           // save: items whose file no longer exists
        bool opened = false;       // restore: a result window was opened
        uint32_t notFound = 0;     // restore: items of the file not found again
        // restore: folders found as copies that came back as no one's copy (changed inside, or no sound record)
        uint32_t foldersNotHeldAsFound = 0;
        bool stopped = false;
        QString error;             // why nothing was written or opened
    };
    const Outcome& outcome() const { return outcome_; }
    // Test seam: runs on the saving thread right before the file is written.
    void setBeforeWriteHook(std::function<void()> hook) { beforeWrite = std::move(hook); }
    // The result window the last restore opened (none when it opened none, or it is gone).
    QVSVResultPanel* resultWindow() const;

signals:
    void jobDidEnd();

private:
    struct WorkerState;
    struct SaveJob;
    struct RestoreRead;
    struct BasketsRestore;
    void intializeProgressView(bool isReading);
    void updateProgressStatus();
    // Runs work on the worker, which holds state; done follows on the window's thread unless this object
    // is gone or has let the worker go.
    void startWorker(std::shared_ptr<WorkerState> state, std::function<void()> work,
                     std::function<void(QVSVSavedResult&)> done);
    static void doSave(SaveJob& job);
    void saveDidEnd(std::shared_ptr<SaveJob> job);
    void restoreReadDidEnd(std::shared_ptr<RestoreRead> read);
    void letGoOfStuckWorker();
    bool workerRuns() const;
    void stopWorker();
    void continueSavedResult();
    void waitForStartUpBaskets();
    void continueToRestore();
    void restoreBasketsDidEnd(std::vector<QVSVFoundItemList> manualItems);
    void finish();
    void showMessages();
    void joinWorker();
    bool stopWasRequested() const;

    std::unique_ptr<QVProgress> progress_;
    QTimer* progressTimer = nullptr;
    qint64 startTime = 0;
    std::thread worker;
    bool working = false;
    bool finished = false;
    bool listTaken = false;  // the restored window's list has been gone on with
    bool isReadingFile = false;
    bool panelAlreadyShown = false;
    bool showInfomationPanel = false;
    int stepShown = 0;
    bool jobIsTerminated = false;
    bool stopRequested = false;
    Outcome outcome_;
    // The running worker's state, shared with it: a worker let go keeps it and touches nothing else.
    std::shared_ptr<WorkerState> running_;
    QTimer* stopGrace = nullptr;
    // The window being saved, as the save took it.
    QPointer<QVSVResultPanel> savedWindow_;
    QByteArray savedDigest_;

    // The restore.
    QString documentPath;
    QPointer<QVSVSearchPanel> sWindowCntrl;
    QPointer<QVSVResultPanel> resultWindow_;
    std::shared_ptr<QVSVSearchController> engine;
    quint64 engineHandle = 0;
    saved_result::BasketsSettings basketsSettings;
    std::unordered_set<saved_result::FileKey, saved_result::FileKeyHash> flagged;
    QTimer* basketWait = nullptr;
    std::function<void()> beforeWrite;
};

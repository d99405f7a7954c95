#pragma once
#include "platform/notify.h"
#include "updater/download/QVDownload.h"
#include "updater/install/QVUInstaller.h"
#include "updater/startup/UpdaterCommandLine.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>

class QVUFoundItemsModel;
class QVUpdateWindow;

// Notification names exchanged with the client (distributed) and the private end of a check.
inline const QString kQVUpdateCheckDidTerminateForUI = QStringLiteral("QVUpdateCheckDidTerminateForUI");
inline const QString kQVUpdateNoUpdates = QStringLiteral("QVUpdateNoUpdates");
inline const QString kQVUpdateWillTerminate = QStringLiteral("QVUpdateWillTerminate");
inline const QString kQVUpdateBring = QStringLiteral("QVUpdateBring");
inline const QString kQVUpdateWillHide = QStringLiteral("QVUpdateWillHide");
inline const QString kQVUpdateWillUnhide = QStringLiteral("QVUpdateWillUnhide");
inline const QString kQVUpdateWillResignActive = QStringLiteral("QVUpdateWillResignActive");
inline const QString kEndCheck = QStringLiteral("endCheck");
inline const QString kNoUpdatesStringKey = QStringLiteral("string");
inline const QString kForceShowKey = QStringLiteral("forceShow");

// An alert as the installation worker hands it over: {"title", "mess", "button"}.
struct UpdaterAlertRecord {
    QString title;
    QString mess;
    QString button;
};

// The owner of one update run: start-up, the check, the list window, the downloads and, in install
// mode, the replacement of the client's application folder.
class QVUDelegate : public QObject {
    Q_OBJECT
public:
    // How a check ended.
    enum class CheckOutcome { FoundNewer, NothingNewer, Failed, Stopped };

    // clientPid: the process that started QVUpdate (its parent); notifications are accepted only
    // from it, and in install mode its folder is the one replaced.
    QVUDelegate(UpdaterRunState state, qint64 clientPid, QObject* parent = nullptr);
    ~QVUDelegate() override;

    // Launch: the start error alert, the window, observers, the check.
    void applicationDidFinishLaunching();
    // The observers of the client's notifications (part of the launch).
    void registerObservers();

    // Quitting: the updater posts "QVUpdateWillTerminate" and calls this (QCoreApplication::exit by default).
    std::function<void(int exitCode)> quitHandler;
    // Replacement for the relaunch of the installed application (tests); default: start it detached.
    std::function<bool(const QString& executable)> launchHandler;

    // Check (feed fetching).
    void startToCheckForUpdates();
    void doCheck();
    void startCheckDownloadForName(int index);
    void notifyDownloadError(const DownloadErrorInfo& info);
    void finishingCheckDownload(QVDownload* download, const QString& fileName);
    void checkIsTerminated();
    void stopPAction();

    // Downloads.
    void downloadUAction();
    void doDownloadWithDict(const QVariantMap& item);
    void finishingItemDownload(QVDownload* download, const QString& fileName);
    void downloadIsTerminated(const QString& name);
    void restoreVariables();
    void progressIndicatorExpectedLenght(qint64 received, qint64 expected);

    // Installation.
    // The client's application folder, or "" with the reason in appToUpgradeProblem (not running, locked,
    // a shared folder without an install manifest); a shared folder's own files go to appOwnFiles.
    QString applicationFSRef();
    void checkForTheInstallation();
    // The locate panel: the folder the user chose, or "" when cancelled.
    QString locateApptoUpdate(const QString& prompt);
    // Replacement for the locate panel in the tests' copy of QVUpdate, run with no one at its panel;
    // default: locateApptoUpdate.
    std::function<QString(const QString& prompt)> locateHandler;
    void installNewApp();
    void doContinueToInstall(bool wasOpened);
    void installDidEnd(bool succeeded, const QString& message);

    // Window.
    void storeDownloadStrings();
    void updateUIStartDownloadWithDict(const QVariantMap& item);
    void restoreWindow();

    // Alerts (QVUpdate's strings table; one at a time).
    // messageInserts fill the message's "%@" in one pass.
    bool showInformationPanel(const QString& titleKey, const QString& insertString, const QString& messageKey,
                              const QString& firstBtn, const QString& secondBtn,
                              const QStringList& messageInserts = {});
    void showInformation(const UpdaterAlertRecord& record);
    void showError(const QString& text);

    // Closing.
    void closeUAction();
    void closeApp(bool quit);
    void continueToClose(bool quit);
    bool applicationShouldTerminate() const { return shouldTerminate_; }
    void applicationWillTerminate();

    // Notification handlers (accepted only from the client process).
    void bringToFrontUpdateAppl(const pl::Notification& notification);
    void clientAppWillHide(const pl::Notification& notification);
    void clientAppWillUnhide(const pl::Notification& notification);
    void clientAppWillResignActive(const pl::Notification& notification);
    void serverAppWillTerminate(const pl::Notification& notification);
    void setFrontMe(bool front);
    QString applicationName() const;

    // State, for the launcher and the tests.
    const UpdaterRunState& runState() const { return state_; }
    QVUpdateWindow* updatePanel() const { return updatePanel_.get(); }
    QVUFoundItemsModel* foundItems() const { return model_.get(); }
    bool iStayWorking() const { return iStayWorking_; }
    bool isChecking() const { return isChecking_; }
    bool isHide() const { return isHide_; }
    std::optional<CheckOutcome> lastCheckOutcome() const { return lastCheckOutcome_; }
    QString lastPathToOpen() const { return lastPathToOpen_; }
    bool installRunning() const { return installer_ && installer_->isRunning(); }
    // Milliseconds between looks at the client while waiting for it to quit (1000 by default).
    void setClientPollIntervalForTests(int milliseconds) { clientPollMs_ = milliseconds; }

signals:
    void checkEnded(QVUDelegate::CheckOutcome outcome);
    void downloadsEnded();
    void installationEnded(bool succeeded, const QString& message);

private:
    bool acceptsSender(const pl::Notification& notification) const;
    // folder when it can be updated (its own files in appOwnFiles_ when it is shared), else "" with the
    // reason in appToUpgradeProblem_.
    QString checkedApplicationFolder(const QString& folder);
    // Where the downloaded update lies, as the user is told.
    QString downloadFolderText() const;
    void quit(int exitCode = 0);
    bool clientIsRunning() const;
    QString checkErrorText() const;
    void resetDownloads();

    UpdaterRunState state_;
    qint64 clientPid_;
    QString clientExecutable_;  // /proc/<pid>/exe at launch
    std::unique_ptr<QVUFoundItemsModel> model_;
    std::unique_ptr<QVUpdateWindow> updatePanel_;
    QObject observerContext_;

    // Format texts of the progress fields.
    QString infoQuantityStr_, infoCurrSizeStr_, infoTotSizeStr_, infoPercentageStr_;

    bool shouldTerminate_ = true;
    bool iStayWorking_ = false;
    bool isCancelled_ = false;
    bool isDeactivate_ = false;
    bool isHide_ = false;
    bool isInFront_ = false;
    bool isChecking_ = false;
    bool panelIsAlreadyShown_ = false;
    bool errorAlreadyShown_ = false;
    bool checkEndPosted_ = false;
    bool quitting_ = false;
    std::optional<DownloadError> error_;
    std::optional<CheckOutcome> lastCheckOutcome_;

    // Check.
    std::unique_ptr<QTemporaryDir> feedFolder_;
    std::unique_ptr<QVDownload> download_;
    int numItemsToCheck_ = 0;
    int numItemsAlreadyChecked_ = 0;
    int currentCheckIndex_ = 0;

    // Downloads.
    QVariantList downloadArray_;
    int currNumDown_ = 0;
    int totToDown_ = 0;
    QString lastPathToOpen_;

    // Installation.
    QString appToUpgradeRef_;
    QStringList appOwnFiles_;
    QString appToUpgradeProblem_;
    bool isLocked_ = false;  // the last folder checked, or its parent, is locked
    bool wasOpened_ = false;
    int clientQuestions_ = 0;
    int clientPollMs_ = 1000;
    std::unique_ptr<QVUInstaller> installer_;
};

// Install mode: the client's application folder, the wait for the client to quit, the worker,
// the report and the relaunch.
#include "updater/QVUDelegate.h"

#include "core/files/QVFileReferences.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "updater/check/UpdateFeed.h"
#include "updater/install/ApplicationFolder.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {
// The client may be found running four times with a request to close it; the fifth time the
// updater gives up.
constexpr int kClientQuestions = 4;
constexpr int kLocateAttempts = 2;

bool isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}
}  // namespace

// Returns the client's folder, or an empty string with the reason in appToUpgradeProblem_, which
// checkForTheInstallation shows when it asks for the folder.
QString QVUDelegate::applicationFSRef()
{
    appOwnFiles_.clear();
    appToUpgradeProblem_.clear();
    // The client is the process that started us, and it must be the program the command line names.
    if (!clientIsRunning()) {
        appToUpgradeProblem_ = updaterString(kClientNotRunningKey);
        return {};
    }
    pl::ProcessSerialNumber psn;
    psn.lowLongOfPSN = quint32(clientPid_);
    const std::optional<QString> identifier = pl::processBundleIdentifier(psn);
    // A running parent process is not enough: its identifier must match the one from the command
    // line, ignoring case. An identifier that cannot be read counts as a mismatch.
    if (!identifier || identifier->compare(state_.identifier, Qt::CaseInsensitive) != 0) {
        pl::systemLog(QStringLiteral("The process that started the updater is not %1.").arg(state_.identifier));
        appToUpgradeProblem_ = updaterString(kClientNotRunningKey);
        return {};
    }
    return checkedApplicationFolder(QFileInfo(clientExecutable_).absolutePath());
}

// Tests a folder, whether it comes from the client or from the user. An empty result means
// refusal, with the reason stored. On success, an empty appOwnFiles_ means the whole folder
// belongs to the application; a filled one limits the update to those files.
QString QVUDelegate::checkedApplicationFolder(const QString& folder)
{
    appOwnFiles_.clear();
    appToUpgradeProblem_.clear();
    isLocked_ = false;
    const QString program = QFileInfo(clientExecutable_).fileName();
    const QString parent = QFileInfo(folder).absolutePath();
    const QVFileReferences refs;
    // The folder must hold a file with the name of the client's executable, so pointing at some
    // unrelated folder is refused.
    if (program.isEmpty() || !QFileInfo(QDir(folder).filePath(program)).isFile()) {
        appToUpgradeProblem_ = FillPlaceholders(updaterString(kNoProgramInFolderKey), {folder, program});
        return {};
    }
    if (refs.itemIsLocked(folder) || refs.itemIsLocked(parent)) {
        appToUpgradeProblem_ = FillPlaceholders(updaterString(kLockedLocationKey + kMessSuffix), {folder});
        isLocked_ = true;
        return {};
    }
    if (!application_folder::isApplicationFolderOfItsOwn(folder, program)) {
        // A shared folder of programs: only the files the installation listed as ours are replaced.
        appOwnFiles_ = application_folder::ownFilesFromManifest(folder, program);
        // Without a list nothing tells our files from those of the other programs, so the folder
        // is refused, not treated as wholly ours.
        if (appOwnFiles_.isEmpty()) {
            appToUpgradeProblem_ = FillPlaceholders(updaterString(kSharedFolderKey),
                                                    {folder, QDir(parent).filePath(application_folder::kInstallManifestPath)});
            return {};
        }
        if (!isWritableFolder(folder)) {
            appToUpgradeProblem_ = FillPlaceholders(updaterString(kNotWritableKey), {folder});
            // A refused folder must not leave its file list behind, because doContinueToInstall
            // passes on whatever is stored here.
            appOwnFiles_.clear();
            return {};
        }
        return folder;
    }
    // A folder of its own needs a writable parent too; the shared case above tests the folder
    // alone.
    if (!isWritableFolder(folder) || !isWritableFolder(parent)) {
        // If the folder is writable, the parent must be the one that failed. If both fail, the
        // folder is named.
        appToUpgradeProblem_ = FillPlaceholders(updaterString(kNotWritableKey), {isWritableFolder(folder) ? parent : folder});
        return {};
    }
    return folder;
}

// Falls back to the general download folder when no verified file is on record.
QString QVUDelegate::downloadFolderText() const
{
    const QString folder = lastPathToOpen_.isEmpty() ? QVDownload::privateDownloadFolder()
                                                     : QFileInfo(lastPathToOpen_).absolutePath();
    return QDir::toNativeSeparators(folder);
}

// Makes sure there is a folder to update before the installation starts. The questions are skipped
// if appToUpgradeRef_ is already set.
void QVUDelegate::checkForTheInstallation()
{
    clientQuestions_ = 0;
    wasOpened_ = false;
    // The folder could not be taken from the client: the user is told why and may point at it, twice;
    // a cancel counts as one of the two.
    for (int attempt = 1; appToUpgradeRef_.isEmpty() && attempt <= kLocateAttempts; ++attempt) {
        const QString prompt = updaterString(kAskForApplicationKey) + QStringLiteral("\n") + appToUpgradeProblem_;
        const QString chosen = locateHandler ? locateHandler(prompt) : locateApptoUpdate(prompt);
        if (chosen.isEmpty())
            continue;
        // cleanPath removes a trailing slash. With "/opt/app/" the parent worked out in
        // checkedApplicationFolder would be "/opt/app" itself instead of "/opt".
        appToUpgradeRef_ = checkedApplicationFolder(QDir::cleanPath(chosen));
        // The notice about a locked place is shown only if another attempt follows; after the last
        // one the closing message below takes over.
        if (appToUpgradeRef_.isEmpty() && isLocked_ && attempt < kLocateAttempts)
            showInformationPanel(kLockedLocationKey, {}, {}, kOKKeyU, {});
    }
    // Giving up keeps the verified download, and the panel tells the user where it is.
    if (appToUpgradeRef_.isEmpty()) {
        pl::systemLog(QStringLiteral("No application folder to update (%1); the download is kept at %2.")
                          .arg(appToUpgradeProblem_, lastPathToOpen_));
        showInformationPanel(kSuccessfulDownloadKey, {}, kSuccessfulMessKey, kCloseKey, {}, {downloadFolderText()});
        quit(1);
        return;
    }
    installNewApp();
}

QString QVUDelegate::locateApptoUpdate(const QString& prompt)
{
    // The window manager shows a line of the title at most: the question and its reason are in the panel.
    return QVInterfaceUtilities::chooseFolderModally(updatePanel_.get(), updaterString(kAskForApplicationKey), prompt);
}

// Waits for the client to quit by calling itself again through a timer, asking the user each time.
// doContinueToInstall is reached only when the client is no longer running.
void QVUDelegate::installNewApp()
{
    if (clientIsRunning()) {
        // Remembered across the repeated calls, so installDidEnd knows to start the application
        // again.
        wasOpened_ = true;
        if (clientQuestions_ >= kClientQuestions) {
            pl::beep();
            showInformationPanel(kSuccessfulDownloadKey, {}, kSuccessfulMessKey, kCloseKey, {}, {downloadFolderText()});
            quit(1);
            return;
        }
        ++clientQuestions_;
        showInformationPanel(kCloseToContinueKey, applicationName(), {}, kContinueKey, {});
        // The client needs a moment to quit after the answer.
        QTimer::singleShot(clientPollMs_, this, &QVUDelegate::installNewApp);
        return;
    }
    doContinueToInstall(wasOpened_);
}

void QVUDelegate::doContinueToInstall(bool /*wasOpened*/)
{
    // The last downloaded item is the one lastPathToOpen_ belongs to, so name, version and archive
    // match. The first found item serves when no download list exists.
    const QVariantMap feed = downloadArray_.isEmpty() ? model_->foundItemsArray().value(0).toMap()
                                                      : downloadArray_.last().toMap();
    InstallRequest request;
    request.archivePath = lastPathToOpen_;
    request.QVUName = feed.value(kQVUName).toString();
    request.applicationFolder = appToUpgradeRef_;
    request.executableName = QFileInfo(clientExecutable_).fileName();
    request.ownFiles = appOwnFiles_;
    // The feed item's version is the one its verified signature covers.
    request.newVersion = feed.value(kQVUVersion).toString();
    request.installedVersion = state_.arrayToCheck.value(0).toMap().value(kVersionKey).toString();
    // The installer is held as a member because it has to outlive this call, and finished is
    // connected before start so that an early end is not missed.
    installer_ = std::make_unique<QVUInstaller>(request);
    connect(installer_.get(), &QVUInstaller::finished, this, &QVUDelegate::installDidEnd);
    installer_->start();
}

void QVUDelegate::installDidEnd(bool succeeded, const QString& message)
{
    // The archive has served; it is removed whatever the outcome.
    if (!lastPathToOpen_.isEmpty())
        QFile::remove(lastPathToOpen_);
    // Clearing the path keeps later code, such as downloadFolderText, from referring to the
    // deleted archive.
    lastPathToOpen_.clear();
    emit installationEnded(succeeded, message);
    if (!succeeded) {
        pl::systemLog(QStringLiteral("Installation failed: %1").arg(message));
        // downloadIsTerminated had disabled this button. After a failure the updater does not quit
        // by itself, so the user needs it to close the window.
        if (updatePanel_)
            updatePanel_->closeBtn()->setEnabled(true);
        showInformationPanel(kUnsuccessfulInstalledKey, {}, kUnsuccessfulInstalledMessKey, kOKKeyU, {});
        return;
    }
    showInformationPanel(kSuccessfulInstalledKey, {}, {}, kOKKeyU, {});
    // The application is started again only if it was running when the installation was about to
    // begin.
    if (wasOpened_ && !appToUpgradeRef_.isEmpty()) {
        const QString executable = QDir(appToUpgradeRef_).filePath(QFileInfo(clientExecutable_).fileName());
        // The process is detached so that it survives the updater's own quit, which follows. A
        // failed start is logged and does not undo the successful update.
        const bool launched = launchHandler ? launchHandler(executable)
                                            : QProcess::startDetached(executable, {}, appToUpgradeRef_);
        if (!launched)
            pl::systemLog(QStringLiteral("The new version at %1 could not be started.").arg(executable));
    }
    quit();
}

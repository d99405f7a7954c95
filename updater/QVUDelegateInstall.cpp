// Install mode: the client's application folder, the wait for the client to quit, the worker,
// the report and the relaunch.
#include "updater/QVUDelegate.h"

#include "core/files/QVFileReferences.h"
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
constexpr int kClientQuestions = 4;

bool isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}
}  // namespace

QString QVUDelegate::applicationFSRef() const
{
    // The client is the process that started us, and it must be the program the command line names.
    if (!clientIsRunning())
        return {};
    pl::ProcessSerialNumber psn;
    psn.lowLongOfPSN = quint32(clientPid_);
    const std::optional<QString> identifier = pl::processBundleIdentifier(psn);
    if (!identifier || identifier->compare(state_.identifier, Qt::CaseInsensitive) != 0) {
        pl::systemLog(QStringLiteral("The process that started the updater is not %1.").arg(state_.identifier));
        return {};
    }
    const QString folder = QFileInfo(clientExecutable_).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    const QVFileReferences refs;
    if (refs.itemIsLocked(folder) || refs.itemIsLocked(parent) || !isWritableFolder(folder)
        || !isWritableFolder(parent))
        return {};
    if (!application_folder::isApplicationFolderOfItsOwn(folder, QFileInfo(clientExecutable_).fileName())) {
        pl::systemLog(QStringLiteral("%1 holds other programs than %2: it is not replaced.")
                          .arg(folder, state_.identifier));
        return {};
    }
    return folder;
}

void QVUDelegate::checkForTheInstallation()
{
    if (appToUpgradeRef_.isEmpty()) {
        // The folder could not be taken from the client: nothing is replaced; the download stays.
        pl::systemLog(QStringLiteral("No application folder to update; the download is kept at %1.").arg(lastPathToOpen_));
        showInformationPanel(kLockedLocationKey, {}, {}, kOKKeyU, {});
        showInformationPanel(kSuccessfulDownloadKey, {}, kSuccessfulMessKey, kCloseKey, {});
        quit(1);
        return;
    }
    clientQuestions_ = 0;
    wasOpened_ = false;
    installNewApp();
}

void QVUDelegate::installNewApp()
{
    if (clientIsRunning()) {
        wasOpened_ = true;
        if (clientQuestions_ >= kClientQuestions) {
            pl::beep();
            showInformationPanel(kSuccessfulDownloadKey, {}, kSuccessfulMessKey, kCloseKey, {});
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
    const QVariantMap feed = downloadArray_.isEmpty() ? model_->foundItemsArray().value(0).toMap()
                                                      : downloadArray_.last().toMap();
    InstallRequest request;
    request.archivePath = lastPathToOpen_;
    request.QVUName = feed.value(kQVUName).toString();
    request.applicationFolder = appToUpgradeRef_;
    request.executableName = QFileInfo(clientExecutable_).fileName();
    installer_ = std::make_unique<QVUInstaller>(request);
    connect(installer_.get(), &QVUInstaller::finished, this, &QVUDelegate::installDidEnd);
    installer_->start();
}

void QVUDelegate::installDidEnd(bool succeeded, const QString& message)
{
    // The archive has served; it is removed whatever the outcome.
    if (!lastPathToOpen_.isEmpty())
        QFile::remove(lastPathToOpen_);
    lastPathToOpen_.clear();
    emit installationEnded(succeeded, message);
    if (!succeeded) {
        pl::systemLog(QStringLiteral("Installation failed: %1").arg(message));
        if (updatePanel_)
            updatePanel_->closeBtn()->setEnabled(true);
        showInformationPanel(kUnsuccessfulInstalledKey, {}, kUnsuccessfulInstalledMessKey, kOKKeyU, {});
        return;
    }
    showInformationPanel(kSuccessfulInstalledKey, {}, {}, kOKKeyU, {});
    if (wasOpened_ && !appToUpgradeRef_.isEmpty()) {
        const QString executable = QDir(appToUpgradeRef_).filePath(QFileInfo(clientExecutable_).fileName());
        const bool launched = launchHandler ? launchHandler(executable)
                                            : QProcess::startDetached(executable, {}, appToUpgradeRef_);
        if (!launched)
            pl::systemLog(QStringLiteral("The new version at %1 could not be started.").arg(executable));
    }
    quit();
}

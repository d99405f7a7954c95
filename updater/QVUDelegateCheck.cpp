// The feed check: one feed per command-line item, in order, into a private folder.
#include "updater/QVUDelegate.h"

#include "platform/plist.h"
#include "platform/system.h"
#include "updater/check/UpdateFeed.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace {
// Feeds are small; anything bigger is not a feed.
constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
}

// Both flags go up before doCheck, because stopPAction and checkIsTerminated return at once while
// isChecking_ is false, so a check started without it could neither be stopped nor end.
void QVUDelegate::startToCheckForUpdates()
{
    iStayWorking_ = true;
    isChecking_ = true;
    doCheck();
}

// Clears what an earlier run left and fetches the first feed. The others follow one at a time,
// each started from finishingCheckDownload when the one before it has succeeded.
void QVUDelegate::doCheck()
{
    numItemsToCheck_ = int(state_.arrayToCheck.size());
    numItemsAlreadyChecked_ = 0;
    currentCheckIndex_ = 0;
    error_.reset();
    errorAlreadyShown_ = false;
    // With this flag down, the first checkIsTerminated of the run does the work and later ones
    // return, however many were queued.
    checkEndPosted_ = false;
    lastCheckOutcome_.reset();
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder along
    // with any feed left in it.
    feedFolder_ = std::make_unique<QTemporaryDir>();
    if (!feedFolder_->isValid()) {
        error_ = DownloadError{QVDownload::kWriteError, QStringLiteral("No private folder for the feeds.")};
        errorAlreadyShown_ = true;
        // The end is queued, not called, so checkEnded is not emitted until startToCheckForUpdates
        // has returned to its caller.
        QTimer::singleShot(0, this, &QVUDelegate::checkIsTerminated);
        return;
    }
    QFile::setPermissions(feedFolder_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    startCheckDownloadForName(0);
}

// Fetches one feed into the private folder. The index is stored because the finishing callback
// receives no index and looks its item up through currentCheckIndex_.
void QVUDelegate::startCheckDownloadForName(int index)
{
    currentCheckIndex_ = index;
    const QVariantMap item = state_.arrayToCheck.value(index).toMap();
    const QString name = item.value(kItemNameKey).toString();
    DownloadRequest request;
    request.URL = QUrl(state_.URLFolderStringXML + name);
    request.caller = this;
    request.progressInd = false;
    request.UIAllowed = state_.UIAllowed;
    request.destPath = feedFolder_->path();
    request.fileName = name;
    request.maxBytes = kMaxFeedBytes;
    request.finishingSEL = [this](QVDownload* download, const QString& fileName) {
        finishingCheckDownload(download, fileName);
    };
    request.notifyErrorSel = [this](const DownloadErrorInfo& info) { notifyDownloadError(info); };
    request.hasApplicationName = clientIsRunning();
    request.applicationName = applicationName();
    // The version sent along is that of the first command-line item, whichever index is being
    // fetched.
    request.Version = state_.arrayToCheck.value(0).toMap().value(kVersionKey).toString();
    download_ = QVDownload::initWithDict(request);
    if (!download_) {
        // A null download means the request was refused. The specific reason is used if
        // refusalOfAddress gives one, else a general text with the address. The run then ends
        // through the queued call, like the other failures.
        error_ = QVDownload::refusalOfAddress(request.URL)
                     .value_or(DownloadError{QVDownload::kInsecureAddressError,
                                             QStringLiteral("The feed address %1 cannot be fetched.")
                                                 .arg(QVDownload::addressText(request.URL))});
        errorAlreadyShown_ = true;
        QTimer::singleShot(0, this, &QVUDelegate::checkIsTerminated);
    }
}

// Shared by the feed check and the item downloads. It just records the error; the finishing
// callbacks read errorAlreadyShown_ and then neither use the file nor start the next one.
void QVUDelegate::notifyDownloadError(const DownloadErrorInfo& info)
{
    errorAlreadyShown_ = true;
    error_ = info.error;
}

// Reads one finished feed, adds it to the model if it is newer, then starts the next feed or ends
// the check. The first error ends the whole run, but items found before it stay in the model.
void QVUDelegate::finishingCheckDownload(QVDownload* download, const QString& fileName)
{
    // The path is copied first because it is still needed for the removal after the file has been
    // dealt with.
    const QString path = download ? download->destPath() : QString();
    if (!errorAlreadyShown_) {
        const QVariantMap item = state_.arrayToCheck.value(currentCheckIndex_).toMap();
        QFile file(path);
        QString readError;
        std::optional<QVariant> feed;
        // The size is tested before readAll, so an oversized file is never loaded into memory. A
        // file of exactly 4194304 bytes still passes. A missing file has size 0 and fails at open,
        // which supplies the error text.
        if (file.size() > kMaxFeedBytes)
            readError = QStringLiteral("the file is too large");
        else if (file.open(QIODevice::ReadOnly))
            feed = pl::readPlist(file.readAll(), &readError);
        else
            readError = file.errorString();
        file.close();
        QFile::remove(path);
        if (!feed || feed->typeId() != QMetaType::QVariantMap) {
            // An answer that is no feed is a failed check, never "nothing newer".
            errorAlreadyShown_ = true;
            error_ = DownloadError{QVDownload::kHttpStatusError,
                                   QStringLiteral("The update information “%1” cannot be read (%2).")
                                       .arg(fileName, readError.isEmpty() ? QStringLiteral("not a dictionary") : readError)};
        } else {
            QVariantMap found = feed->toMap();
            if (isNewerVersion(item.value(kVersionKey).toString(), found.value(kQVUVersion).toString())) {
                // Newer items start out ticked; downloadUAction picks its items by this key.
                found.insert(kIsCheckedKey, true);
                model_->appendItem(found);
            }
        }
    }
    // Covers the path where an error was already recorded and the block above was skipped. After a
    // normal read the file is already gone and this does nothing.
    if (path.size())
        QFile::remove(path);
    download_.reset();
    if (!errorAlreadyShown_) {
        ++numItemsAlreadyChecked_;
        // With three items, indexes 0 and 1 each start the next feed; at index 2 the test 3 < 3
        // fails and the check ends.
        if (currentCheckIndex_ + 1 < numItemsToCheck_) {
            startCheckDownloadForName(currentCheckIndex_ + 1);
            return;
        }
    }
    QTimer::singleShot(0, this, &QVUDelegate::checkIsTerminated);
}

// Does nothing unless a check is running. If a finished download has already queued an end, the
// flag set here still turns that end into a stop, and the second queued call is ignored.
void QVUDelegate::stopPAction()
{
    if (!isChecking_)
        return;
    if (download_)
        download_->cancel();
    download_.reset();
    isCancelled_ = true;
    QTimer::singleShot(0, this, &QVUDelegate::checkIsTerminated);
}

QString QVUDelegate::checkErrorText() const
{
    return error_ ? error_->localizedDescription : QString();
}

void QVUDelegate::checkIsTerminated()
{
    if (checkEndPosted_ || !isChecking_)
        return;
    checkEndPosted_ = true;
    if (state_.UIAllowed && updatePanel_)
        updatePanel_->progressPanel()->hide();
    if (error_)
        pl::systemLog(QStringLiteral("Download error:\n\t{code: %1 - description: %2}")
                          .arg(error_->code)
                          .arg(error_->localizedDescription));

    const bool stopped = isCancelled_;
    const bool foundNewer = !model_->foundItemsArray().isEmpty();
    // A stop outranks everything else, and a failure counts only if nothing newer was found. If
    // the first feed offers a newer version and the second fails, the outcome is FoundNewer and
    // the error is just logged.
    CheckOutcome outcome = stopped            ? CheckOutcome::Stopped
                           : error_ && !foundNewer ? CheckOutcome::Failed
                           : foundNewer       ? CheckOutcome::FoundNewer
                                              : CheckOutcome::NothingNewer;
    lastCheckOutcome_ = outcome;
    download_.reset();
    // The state is cleared before the signal, so a directly connected slot already sees the check
    // as over.
    iStayWorking_ = false;
    isChecking_ = false;
    isCancelled_ = false;
    emit checkEnded(outcome);

    if (outcome == CheckOutcome::Stopped) {
        // A stop is no answer: nothing is reported as "no updates".
        if (!(foundNewer && state_.UIAllowed))
            quit(1);
        return;
    }
    if (outcome != CheckOutcome::FoundNewer) {
        if (state_.UIAllowed) {
            if (outcome == CheckOutcome::Failed)
                showError(updaterString(kCheckErrKey));
            else
                showInformationPanel(kNoUpdateFoundKey, {}, {}, kOKKeyU, {});
        }
        if (state_.isLongForm || state_.showOnlyDownloadNote)
            pl::NotificationCenter::distributedCenter().post(kQVUpdateNoUpdates, state_.identifier,
                                                             {{kNoUpdatesStringKey, checkErrorText()}});
        // The exit code separates a failed check (1) from one that found nothing newer (0).
        quit(outcome == CheckOutcome::Failed ? 1 : 0);
        return;
    }
    if (state_.UIAllowed)
        return;
    pl::NotificationCenter::distributedCenter().post(kQVUpdateCheckDidTerminateForUI, state_.identifier);
    if (state_.showOnlyDownloadNote && !state_.isLongForm) {
        quit();
        return;
    }
    pl::beep();
    if (updatePanel_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame geometry is used because move() places the window by its outer frame, so
            // title bar and borders count in the centring.
            QRect frame = updatePanel_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            updatePanel_->move(frame.topLeft());
        }
        updatePanel_->show();
        setFrontMe(true);
    }
}

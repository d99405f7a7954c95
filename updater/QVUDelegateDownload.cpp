// The download sequence of the ticked items, and the progress area.
#include "updater/QVUDelegate.h"

#include "core/ui_text/FillPlaceholders.h"
#include "platform/system.h"
#include "updater/check/UpdateFeed.h"
#include "updater/install/UpdateVerifier.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUNumberFormats.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// QProgressBar works with int, so byte counts are shown in units of 100 bytes, which moves the
// limit from about 2 GB to about 214 GB.
constexpr int kProgressDivider = 100;
constexpr int kSizeScale = 4;
}  // namespace

// Keeps the label texts as templates with their placeholders. It must run before the first
// updateUIStartDownloadWithDict, which overwrites the labels; a later call would store texts
// already filled in.
void QVUDelegate::storeDownloadStrings()
{
    infoQuantityStr_ = updatePanel_->infoQuantityUFld()->text();
    infoCurrSizeStr_ = updatePanel_->infoCurrSizeUFld()->text();
    infoTotSizeStr_ = updatePanel_->totSizeFld()->text();
    infoPercentageStr_ = updatePanel_->infoPercentageUFld()->text();
}

// Resets the progress area for one item, filling the stored templates with zeros.
void QVUDelegate::updateUIStartDownloadWithDict(const QVariantMap& item)
{
    const auto& numbers = qvupdate::QVNumberUtilities::sharedControl();
    // The same button cancels while downloads run: downloadUAction tells the two uses apart by
    // iStayWorking_.
    updatePanel_->changeDownladButtonTitle(kCancelKey);
    updatePanel_->closeBtn()->setEnabled(false);
    // currNumDown_ counts from 0, so the first of three items is shown as 1 and 3.
    updatePanel_->infoQuantityUFld()->setText(FillPlaceholders(
        infoQuantityStr_, {localizedItemWithDict(item, kQVUName, state_.language).toString(),
                           numbers.plainNumber(currNumDown_ + 1), numbers.plainNumber(totToDown_)}));
    updatePanel_->infoCurrSizeUFld()->setText(FillPlaceholders(infoCurrSizeStr_, {QStringLiteral("0")}));
    updatePanel_->totSizeFld()->setText(FillPlaceholders(infoTotSizeStr_, {QStringLiteral("0")}));
    updatePanel_->infoPercentageUFld()->setText(
        FillPlaceholders(infoPercentageStr_, {QStringLiteral("0"), QStringLiteral("%")}));
    // An empty range makes the bar show plain activity until a total size is known.
    updatePanel_->progressUBar()->setRange(0, 0);
}

// Without a known total the bar keeps showing activity. With 250000 of 1000000 bytes received, the
// range becomes 0 to 10000, the value 2500 and the percentage 25.
void QVUDelegate::progressIndicatorExpectedLenght(qint64 received, qint64 expected)
{
    if (expected <= 0)
        return;
    const auto& numbers = qvupdate::QVNumberUtilities::sharedControl();
    QProgressBar* bar = updatePanel_->progressUBar();
    // The cap is applied while the number is still 64 bits wide; converting first could overflow
    // int.
    bar->setRange(0, int(std::min<qint64>(expected / kProgressDivider, INT_MAX)));
    bar->setValue(int(std::min<qint64>(received / kProgressDivider, INT_MAX)));
    updatePanel_->infoCurrSizeUFld()->setText(
        FillPlaceholders(infoCurrSizeStr_, {numbers.sizeToFormatString(quint64(received), kSizeScale, true)}));
    updatePanel_->totSizeFld()->setText(
        FillPlaceholders(infoTotSizeStr_, {numbers.sizeToFormatString(quint64(expected), kSizeScale, true)}));
    updatePanel_->infoPercentageUFld()->setText(
        numbers.percentageToFormatString(100.0 * double(received) / double(expected)));
}

// Returns the window to its state before the download, so the button starts a new one. The found
// items and their ticks are left alone.
void QVUDelegate::restoreWindow()
{
    if (!updatePanel_)
        return;
    updatePanel_->showHideUProgress(false);
    updatePanel_->changeDownladButtonTitle(state_.isInstall ? kInstallKey : kDownloadKey);
    updatePanel_->closeBtn()->setEnabled(true);
    updatePanel_->progressUBar()->setRange(0, 0);
    download_.reset();
    iStayWorking_ = false;
}

void QVUDelegate::resetDownloads()
{
    downloadArray_.clear();
    currNumDown_ = totToDown_ = 0;
}

// One button, two actions: it cancels while work is going on, otherwise it downloads the ticked
// items one after another.
void QVUDelegate::downloadUAction()
{
    if (iStayWorking_) {
        // Cancel.
        if (download_)
            download_->cancel();
        download_.reset();
        isCancelled_ = true;
        closeApp(false);
        return;
    }
    downloadArray_.clear();
    for (const QVariant& item : model_->foundItemsArray())
        if (item.toMap().value(kIsCheckedKey).toBool())
            downloadArray_.append(item);
    totToDown_ = int(downloadArray_.size());
    currNumDown_ = 0;
    // Nothing ticked: nothing to start (and nothing to cancel later).
    if (downloadArray_.isEmpty())
        return;
    iStayWorking_ = true;
    shouldTerminate_ = false;
    // A check can end with newer items and still leave an error behind. Unless it is cleared here,
    // finishingItemDownload would skip verification and end the sequence as failed.
    errorAlreadyShown_ = false;
    error_.reset();
    isCancelled_ = false;
    // The labels are filled before the progress area is shown, so the bare templates do not
    // appear.
    updateUIStartDownloadWithDict(downloadArray_.first().toMap());
    updatePanel_->showHideUProgress(true);
    doDownloadWithDict(downloadArray_.first().toMap());
}

// Starts the download of one item. currNumDown_ must already be that item's index, since both the
// quantity line and finishingItemDownload rely on it.
void QVUDelegate::doDownloadWithDict(const QVariantMap& item)
{
    const QUrl url(localizedItemWithDict(item, kQVUDirectLink, state_.language).toString());
    DownloadRequest request;
    request.URL = url;
    request.caller = this;
    request.pWindow = updatePanel_.get();
    request.progressInd = true;
    request.UIAllowed = true;
    request.fileName = QVDownload::safeFileName(url);
    // A stated size of "12.5 MB" allows 13.5 MB, that is 14155776 bytes, because the feed's figure
    // is rounded.
    request.maxBytes = downloadLimitForSize(localizedItemWithDict(item, kQVUFileSize, state_.language).toString());
    request.finishingSEL = [this](QVDownload* download, const QString& fileName) {
        finishingItemDownload(download, fileName);
    };
    request.notifyErrorSel = [this](const DownloadErrorInfo& info) { notifyDownloadError(info); };
    request.progressIndicator = [this] { return updatePanel_->progressUBar(); };
    request.progressIndicatorExpectedLenght = [this](qint64 received, qint64 expected) {
        progressIndicatorExpectedLenght(received, expected);
    };
    request.hasApplicationName = clientIsRunning();
    request.applicationName = applicationName();
    request.Version = state_.arrayToCheck.value(0).toMap().value(kVersionKey).toString();
    updateUIStartDownloadWithDict(item);
    download_ = QVDownload::initWithDict(request);
    // A refused address gives no download to wait for, so the sequence is ended directly. There is
    // no file name yet, and the error text gets a blank in its place.
    if (!download_) {
        error_ = QVDownload::refusalOfAddress(url).value_or(
            DownloadError{QVDownload::kInsecureAddressError,
                          QStringLiteral("The address %1 cannot be downloaded.").arg(QVDownload::addressText(url))});
        errorAlreadyShown_ = true;
        shouldTerminate_ = true;
        downloadIsTerminated(QString());
        return;
    }
    shouldTerminate_ = false;
}

// Verifies the finished file, then starts the next item or ends the sequence. One refused file
// stops the rest.
void QVUDelegate::finishingItemDownload(QVDownload* download, const QString& fileName)
{
    if (!errorAlreadyShown_ && download) {
        // Kept only when the bytes are the ones the feed vouches for; a refused file is gone.
        const QVariantMap item = downloadArray_.value(currNumDown_).toMap();
        const QString sha256 = item.value(kQVUSHA256).toString();
        const QString signature = item.value(kQVUSignature).toString();
        UpdateVerification verification;
        // Both values are required. If either is missing, the file is deleted without consulting
        // the verifier and the item counts as failed.
        if (sha256.isEmpty() || signature.isEmpty()) {
            QFile::remove(download->destPath());
            verification.message = QStringLiteral("The update information gives no checksum or signature for “%1”.")
                                       .arg(fileName);
        } else {
            verification = UpdateVerifier::verifyFile(download->destPath(), sha256, signature,
                                                      UpdateVerifier::configuredPublicKey(),
                                                      item.value(kQVUVersion).toString());
        }
        if (verification.verified) {
            // Each verified item overwrites the path, so at the end it names the last one, which
            // is the archive doContinueToInstall uses.
            lastPathToOpen_ = download->destPath();
        } else {
            errorAlreadyShown_ = true;
            error_ = DownloadError{QVDownload::kWriteError, verification.message};
        }
    }
    download_.reset();
    if (!errorAlreadyShown_) {
        // The index moves on only after the item above has been looked up with it. With two items
        // it goes 0, 1, 2, and at 2 the sequence ends.
        ++currNumDown_;
        if (currNumDown_ < totToDown_) {
            // Downloads are never opened; the next one starts.
            doDownloadWithDict(downloadArray_.at(currNumDown_).toMap());
            return;
        }
    }
    // Just the last suffix is dropped: "App-2.1.zip" becomes "App-2.1". The name is used in the
    // error message.
    downloadIsTerminated(QFileInfo(fileName).completeBaseName());
}

// Ends a sequence in one of three ways, tested in this order: an error is logged and shown and the
// window restored, a cancel is merely signalled, and a success goes on to installing or reporting.
// downloadsEnded is emitted in each case.
void QVUDelegate::downloadIsTerminated(const QString& name)
{
    shouldTerminate_ = true;
    if (errorAlreadyShown_) {
        if (error_)
            pl::systemLog(QStringLiteral("Download error:\n{code: %1 - description: %2}")
                              .arg(error_->code)
                              .arg(error_->localizedDescription));
        showError(FillPlaceholders(updaterString(kDownloadErrKey), {name.isEmpty() ? QStringLiteral(" ") : name}));
        restoreWindow();
        emit downloadsEnded();
        return;
    }
    if (isCancelled_) {
        emit downloadsEnded();
        return;
    }
    emit downloadsEnded();
    // True when every found item was ticked. Installation is offered on this path alone; with
    // items left over, the user chooses between closing and returning to the list.
    if (totToDown_ == model_->foundItemsArray().size()) {
        if (state_.isInstall) {
            // restoreWindow enables the close button, so it has to come before the two lines that
            // lock the window for the installation.
            restoreWindow();
            updatePanel_->closeBtn()->setEnabled(false);
            updatePanel_->downloadUBtn()->setEnabled(false);
            checkForTheInstallation();
            return;
        }
        showInformationPanel(kSuccessfulDownloadKey, {}, kSuccessfulMessKey, kCloseKey, {}, {downloadFolderText()});
        closeApp(true);
        return;
    }
    if (showInformationPanel(kSuccessfulDownloadKey, {}, kContinueLowerKey, kCloseKey, kContinueKey))
        closeApp(true);
    else
        restoreWindow();
}

void QVUDelegate::restoreVariables()
{
    // The last download stays where it is: it is shown to nobody's file manager and never opened.
    lastPathToOpen_.clear();
    resetDownloads();
}

/*
 * Carries a search's progress from the engine's threads to a window-modal sheet. prepareToSearch
 * resets the state and starts a timer; each tick runs updateProgressStatus, which opens the sheet
 * once the search has lasted long enough, copies the reported counts to the labels, and closes up
 * when isSearching_ has turned false. Counts cross threads under progressLock and the two flags as
 * atomics, while texts are handed to the main thread. The labels in ui_ belong to the dialog, so
 * code that may run after the window is gone checks panel_ before it touches them.
 */
#include "engine/ui/QVSVSearchProgress.h"

#include "core/files/QVFilesUtilities.h"
#include "platform/mainthread.h"
#include "platform/paths.h"
#include "platform/accessibletext.h"
#include "platform/strings.h"
#include "ui_SearchProgress.h"

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kScanningKey = QStringLiteral("scanning");
const QString kLocationNameKey = QStringLiteral("name");
const QString kLocationPathKey = QStringLiteral("path");
const QString kLocationIsDiskKey = QStringLiteral("isDisk");
const QString kLocationIsSmartFolderKey = QStringLiteral("isSmartFolder");

double currentSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

}  // namespace

QVSVSearchProgress::QVSVSearchProgress(QWidget* window)
    : wObject(window), ui_(std::make_unique<Ui::SearchProgress>()), panel_(new QDialog(window))
{
    ui_->setupUi(panel_);
    panel_->setWindowModality(Qt::WindowModal);
    // Closing the sheet is not stopping: only Stop asks the engine to end.
    panel_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    QObject::connect(ui_->stopBtn, &QPushButton::clicked, this, [this] { stopAction(); });
    // Escape is Stop, as on any sheet whose button ends its work; it never hides the sheet alone.
    ui_->stopBtn->setShortcut(QKeySequence::Cancel);
    mainInfoName_ = pl::localizedString(kScanningKey);
    ui_->mainInfoFld->setText(mainInfoName_);
    // Each count is read with its title ("Found: 1,204"), its number as the label's text.
    for (auto [title, count] : {std::pair{ui_->foundItemsTitle, ui_->foundItemsFld}, {ui_->checkedTitle, ui_->checkedFld},
                                {ui_->elapsedTimeTitle, ui_->elapsedTimeFld}, {ui_->itemsToCheckTitle, ui_->itemsToCheckFld}})
        count->setAccessibleName(title->text());
    ui_->progressBar->setAccessibleName(pl::accessibleText(QStringLiteral("search_progress")));
}

QVSVSearchProgress::~QVSVSearchProgress()
{
    if (pTimer)
        pTimer->stop();
    // The dialog is a child of the window, which may have deleted it already; the QPointer is then
    // null and the delete does nothing.
    delete panel_.data();
}

// These getters don't check panel_, so they may be called only while the dialog exists.
QPushButton* QVSVSearchProgress::stopBtn() const { return ui_->stopBtn; }
QLabel* QVSVSearchProgress::checkedFld() const { return ui_->checkedFld; }
QLabel* QVSVSearchProgress::itemsToCheckFld() const { return ui_->itemsToCheckFld; }
QLabel* QVSVSearchProgress::elapsedTimeFld() const { return ui_->elapsedTimeFld; }
QLabel* QVSVSearchProgress::foundItemsFld() const { return ui_->foundItemsFld; }
QLabel* QVSVSearchProgress::locationFld() const { return ui_->locationFld; }
QLabel* QVSVSearchProgress::mainInfoFld() const { return ui_->mainInfoFld; }
QLabel* QVSVSearchProgress::imageCntrl() const { return ui_->imageCntrl; }
QProgressBar* QVSVSearchProgress::progressBar() const { return ui_->progressBar; }

bool QVSVSearchProgress::timerIsRunning() const
{
    return pTimer && pTimer->isActive();
}

void QVSVSearchProgress::prepareToSearch()
{
    // Set before the timer starts: a tick that found the flag false would take the search for
    // ended and stop the timer.
    isSearching_.store(true);
    wasStopped_.store(false);
    panelAlreadyShown_ = false;
    // These hold what the labels show, so they go to 0 together with the label texts below;
    // showFieldCount would otherwise skip a needed update.
    foundCount = checkedCount = itemsToCheckCount = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        foundCounts = checkedCounts = itemsToCheckCounts = 0;
    }
    const QString zero = QStringLiteral("0");
    if (!panel_)
        return;
    ui_->foundItemsFld->setText(zero);
    ui_->checkedFld->setText(zero);
    ui_->itemsToCheckFld->setText(zero);

    locationName_.clear();
    mainInfoName_ = pl::localizedString(kScanningKey);
    ui_->mainInfoFld->setText(mainInfoName_);

    startTime = currentSeconds();
    now = 0;
    if (!pTimer) {
        pTimer = new QTimer(this);
        pTimer->setInterval(kTickMilliseconds);
        QObject::connect(pTimer, &QTimer::timeout, this, [this] { updateProgressStatus(); });
    }
    pTimer->start();
}

void QVSVSearchProgress::setLocationName(const QVariantMap& location)
{
    if (!pl::isMainThread()) {
        // The queued call may run after this object is destroyed; the QPointer is then null and
        // the call does nothing.
        QPointer<QVSVSearchProgress> self(this);
        pl::performOnMainThread([self, location] {
            if (self)
                self->setLocationName(location);
        });
        return;
    }
    locationName_ = location.value(kLocationNameKey).toString();
    if (!panel_)
        return;  // the search window, and the sheet with it, are gone
    ui_->locationFld->setText(pl::displayPath(locationName_));
    // The picture comes from what the search tells of the location, never from the item: the search may
    // be waiting on its volume. A location that is neither a disk nor a smart folder is a folder; a
    // library tells only the path of its application's or its disk's icon.
    const QString path = location.value(kLocationPathKey).toString();
    using Known = QVVolumes::KnownItem;
    // The smart folder is tested first because its map can carry the isDisk key as well, and for
    // that key presence alone counts, not its value.
    const Known known = location.value(kLocationIsSmartFolderKey).toBool() ? Known::SmartFolder
                        : location.contains(kLocationIsDiskKey)             ? Known::Folder
                                                                            : Known::ByName;
    const QIcon icon = QVFilesUtilities::sharedControl().iconOfKnownItem(path, known);
    ui_->imageCntrl->setPixmap(icon.pixmap(kLocationIconSize, kLocationIconSize));
}

void QVSVSearchProgress::setMainInfoName(const QString& text)
{
    if (!pl::isMainThread()) {
        QPointer<QVSVSearchProgress> self(this);
        pl::performOnMainThread([self, text] {
            if (self)
                self->setMainInfoName(text);
        });
        return;
    }
    mainInfoName_ = text;
    if (panel_)
        ui_->mainInfoFld->setText(mainInfoName_);
}

// Nothing is drawn here: the next tick picks the number up, so engine threads can report often
// without touching a widget.
void QVSVSearchProgress::setFoundCount(uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(progressLock);
    foundCounts = count;
}

void QVSVSearchProgress::setCheckedCount(uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(progressLock);
    checkedCounts = count;
}

void QVSVSearchProgress::setItemsToCheckCount(uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(progressLock);
    itemsToCheckCounts = count;
}

void QVSVSearchProgress::stopAction()
{
    // Set before the sheet is hidden: isSearching_ may stay true for a while, and this flag keeps
    // the next tick from opening the sheet again.
    wasStopped_.store(true);
    // The sheet ends now: the search may be held by a volume that does not answer, and then ends on its
    // own; its end (and the window's word that it was stopped) comes when it does.
    if (!pl::isMainThread()) {
        QPointer<QVSVSearchProgress> self(this);
        pl::performOnMainThread([self] {
            if (self)
                self->hideSheetAtStop();
        });
        return;
    }
    hideSheetAtStop();
}

void QVSVSearchProgress::hideSheetAtStop()
{
    // A stop can come before the sheet has been shown. The timer runs on in either case, and
    // endPanel stops it when the search ends.
    if (!panel_ || !panelAlreadyShown_)
        return;
    panel_->hide();
    panelAlreadyShown_ = false;
}

void QVSVSearchProgress::showPanel()
{
    if (!panel_)
        return;
    // A range of 0 to 0 makes the bar show activity without a percentage; endPanel sets 0 to 1 to
    // end that.
    ui_->progressBar->setRange(0, 0);
    ui_->locationFld->setText(pl::displayPath(locationName_));
    ui_->elapsedTimeFld->setText(QVNumberUtilities::sharedControl().secondsToFormatString(0));
    if (wObject) {
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget inside the window.
        panel_->setParent(wObject, panel_->windowFlags());
        panel_->setWindowModality(Qt::WindowModal);
    }
    panel_->open();
}

void QVSVSearchProgress::showFieldCount(QLabel* field, uint32_t reported, uint32_t* written)
{
    if (reported == *written)
        return;
    field->setText(numberFormat.numberToFormatString(reported));
    *written = reported;
}

void QVSVSearchProgress::endPanel()
{
    if (pTimer && !panel_)
        pTimer->stop();
    if (!panel_)
        return;
    if (panelAlreadyShown_) {
        panel_->hide();
        panelAlreadyShown_ = false;
    }
    ui_->progressBar->setRange(0, 1);
    if (pTimer)
        pTimer->stop();
}

void QVSVSearchProgress::updateProgressStatus()
{
    if (!panel_) {
        if (pTimer)
            pTimer->stop();
        return;
    }
    now = currentSeconds() - startTime;
    // Read before the counts: when it is already false, the counts reported before the end are in
    // this last copy.
    const bool searching = isSearching_.load();
    if (now >= kShowAfterSeconds && !panelAlreadyShown_ && searching && !wasStopped_.load()) {
        showPanel();
        panelAlreadyShown_ = true;
    }
    if (panelAlreadyShown_) {
        uint32_t toCheck, checked, found;
        {
            // The three are copied under one lock and written to the labels after it is released,
            // so that engine threads don't wait for text work.
            std::lock_guard<std::recursive_mutex> lock(progressLock);
            toCheck = itemsToCheckCounts;
            checked = checkedCounts;
            found = foundCounts;
        }
        showFieldCount(ui_->itemsToCheckFld, toCheck, &itemsToCheckCount);
        showFieldCount(ui_->checkedFld, checked, &checkedCount);
        showFieldCount(ui_->foundItemsFld, found, &foundCount);
        ui_->elapsedTimeFld->setText(numberFormat.secondsToFormatString(static_cast<qint32>(now)));
    }
    // Comes last, so that a sheet on screen gets its final counts before it goes. A search of 0.3
    // seconds ends here without having shown one.
    if (!searching)
        endPanel();
}

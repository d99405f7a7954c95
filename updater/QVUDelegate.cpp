// Start-up, notifications, front handling, alerts and closing.
#include "updater/QVUDelegate.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
const QString kBringToFrontValue = QStringLiteral("1");
// Values of the forceShow entry: 1 brings the window to the front, -1 repeats the last known
// state. Anything else, or a missing entry (read as 0), raises nothing.
constexpr int kForceShowFront = 1;
constexpr int kForceShowKeep = -1;
}  // namespace

QVUDelegate::QVUDelegate(UpdaterRunState state, qint64 clientPid, QObject* parent)
    : QObject(parent), state_(std::move(state)), clientPid_(clientPid),
      model_(std::make_unique<QVUFoundItemsModel>())
{
    // Read from state_, because the parameter has been moved from by now.
    model_->setLanguage(state_.language);
    // Remembered at launch so that clientIsRunning can later tell this process from another with
    // the same id. Without a positive pid it stays empty and the client counts as not running.
    if (clientPid_ > 0)
        clientExecutable_ = QFileInfo(QStringLiteral("/proc/%1/exe").arg(clientPid_)).symLinkTarget();
    quitHandler = [](int exitCode) { QCoreApplication::exit(exitCode); };
}

// The observers' lambdas hold this, so they must be gone before the object is.
QVUDelegate::~QVUDelegate()
{
    pl::NotificationCenter::distributedCenter().removeObservers(&observerContext_);
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    if (download_)
        download_->cancel();
}

void QVUDelegate::applicationDidFinishLaunching()
{
    shouldTerminate_ = true;
    // A bad start ends here with exit code 2 and no window, which is why methods used on this path
    // must cope with a null updatePanel_.
    if (state_.startErr) {
        pl::beep();
        showInformationPanel(kLaunchDirectlyErrKey, {}, kLaunchDirectlyMessKey, kOKKeyU, {});
        quit(2);
        return;
    }
    updatePanel_ = std::make_unique<QVUpdateWindow>(model_.get());
    // Returning false keeps the window open. The answer follows shouldTerminate_, so code that
    // wants the window closed has to set that flag first.
    updatePanel_->shouldClose = [this] {
        if (!shouldTerminate_)
            return false;
        quit();
        return true;
    };
    storeDownloadStrings();
    updatePanel_->showHideUProgress(false);
    updatePanel_->changeDownladButtonTitle(state_.isInstall ? kInstallKey : kDownloadKey);
    connect(updatePanel_->downloadUBtn(), &QPushButton::clicked, this, &QVUDelegate::downloadUAction);
    connect(updatePanel_->closeBtn(), &QPushButton::clicked, this, &QVUDelegate::closeUAction);
    connect(updatePanel_->stopPBtn(), &QPushButton::clicked, this, &QVUDelegate::stopPAction);
    // The window is shown before setFrontMe, which ignores a window that isn't visible.
    if (state_.UIAllowed) {
        updatePanel_->show();
        setFrontMe(true);
        updatePanel_->progressPanel()->show();
    }
    // Observers are in place, the flags reset and, in install mode, the target folder looked up
    // before the check starts, so the check never runs on half-prepared state.
    registerObservers();
    iStayWorking_ = isHide_ = isCancelled_ = isDeactivate_ = false;
    appToUpgradeRef_.clear();
    if (state_.isInstall)
        appToUpgradeRef_ = applicationFSRef();
    startToCheckForUpdates();
}

bool QVUDelegate::acceptsSender(const pl::Notification& notification) const
{
    // Only the client that started us; never our own posts (delivered in-process, pid 0).
    return clientPid_ > 0 && notification.senderPid == clientPid_;
}

// Earlier observers are removed first, so a second call doesn't run the handlers twice for one
// notification. The identifier limits them to notifications posted for this run's object.
void QVUDelegate::registerObservers()
{
    pl::NotificationCenter::distributedCenter().removeObservers(&observerContext_);
    pl::NotificationCenter& center = pl::NotificationCenter::distributedCenter();
    const QVariant object = state_.identifier;
    const auto add = [&](const QString& name, void (QVUDelegate::*handler)(const pl::Notification&)) {
        center.addObserver(&observerContext_, name, object, [this, handler](const pl::Notification& n) {
            if (acceptsSender(n))
                (this->*handler)(n);
        });
    };
    add(kQVUpdateBring, &QVUDelegate::bringToFrontUpdateAppl);
    add(kQVUpdateWillHide, &QVUDelegate::clientAppWillHide);
    add(kQVUpdateWillUnhide, &QVUDelegate::clientAppWillUnhide);
    add(kQVUpdateWillResignActive, &QVUDelegate::clientAppWillResignActive);
    add(kQVUpdateWillTerminate, &QVUDelegate::serverAppWillTerminate);
}

// Whichever value arrives, setFrontMe also clears isDeactivate_.
void QVUDelegate::bringToFrontUpdateAppl(const pl::Notification& notification)
{
    const int forceShow = notification.userInfo.value(kForceShowKey).toInt();
    if (forceShow == kForceShowFront)
        setFrontMe(true);
    else if (forceShow == kForceShowKeep)
        setFrontMe(isInFront_);
    else
        setFrontMe(false);
}

// Only noted here; continueToClose reads the flag to show the window again once the work is over.
void QVUDelegate::clientAppWillHide(const pl::Notification&)
{
    isHide_ = true;
}

void QVUDelegate::clientAppWillUnhide(const pl::Notification&)
{
    if (updatePanel_ && updatePanel_->isVisible()) {
        updatePanel_->raise();
        updatePanel_->activateWindow();
    }
    isHide_ = false;
}

void QVUDelegate::clientAppWillResignActive(const pl::Notification&)
{
    isDeactivate_ = true;
}

// Asks only while work other than a check is going on; otherwise the updater quits along with its
// client. A false answer means Continue, and that is also what comes back when another alert is
// already up, so the download then goes on unasked.
void QVUDelegate::serverAppWillTerminate(const pl::Notification&)
{
    if (iStayWorking_ && !isChecking_) {
        // Quit at index 1 (the default button), Continue keeps downloading.
        if (showInformationPanel(kDownloadInCourseKey, {}, kDownloadInCourseMessKey, kQuitKey, kContinueKey)) {
            if (download_)
                download_->cancel();
            download_.reset();
            shouldTerminate_ = true;
            quit();
        }
        return;
    }
    shouldTerminate_ = true;
    quit();
}

// isInFront_ is set only when a visible window was really raised, while isDeactivate_ is cleared
// even when front is false.
void QVUDelegate::setFrontMe(bool front)
{
    // The desktop decides which window is active; we can only ask for ours.
    if (front && updatePanel_ && updatePanel_->isVisible()) {
        updatePanel_->raise();
        updatePanel_->activateWindow();
        isInFront_ = true;
    }
    isDeactivate_ = false;
}

QString QVUDelegate::applicationName() const
{
    if (!clientIsRunning())
        return {};
    return QFileInfo(clientExecutable_).fileName();
}

bool QVUDelegate::clientIsRunning() const
{
    if (clientPid_ <= 0 || clientExecutable_.isEmpty())
        return false;
    // The same process still: its id and its program (a reused id has another program, or none).
    const QString now = QFileInfo(QStringLiteral("/proc/%1/exe").arg(clientPid_)).symLinkTarget();
    // Linux adds " (deleted)" to the link when the program's file has been removed or replaced
    // while it runs; the process is still the same client.
    return now == clientExecutable_ || now == clientExecutable_ + QStringLiteral(" (deleted)");
}

// True means the first button. False means either the second button or that no alert was shown
// because one was already open, so callers should let false stand for the harmless choice. The
// flag stays up for the whole of runModal, which turns away requests that arrive meanwhile.
bool QVUDelegate::showInformationPanel(const QString& titleKey, const QString& insertString,
                                       const QString& messageKey, const QString& firstBtn, const QString& secondBtn,
                                       const QStringList& messageInserts)
{
    if (panelIsAlreadyShown_)
        return false;
    AlertRequest request;
    request.style = AlertRequest::Style::Informational;
    request.title = updaterString(titleKey);
    if (!insertString.isEmpty())
        request.title = FillPlaceholders(request.title, {insertString});
    request.message = updaterString(messageKey);
    if (!messageInserts.isEmpty())
        request.message = FillPlaceholders(request.message, messageInserts);
    request.buttons.append({updaterString(firstBtn), 1});
    if (!secondBtn.isEmpty())
        request.buttons.append({updaterString(secondBtn), 0});
    setFrontMe(true);
    panelIsAlreadyShown_ = true;
    const int result = QVSVErrorDelegate::sharedControl().presenter().runModal(request);
    panelIsAlreadyShown_ = false;
    return result == 1;
}

// The record's fields are keys into the strings table, not finished text.
void QVUDelegate::showInformation(const UpdaterAlertRecord& record)
{
    showInformationPanel(record.title, {}, record.mess, record.button, {});
}

void QVUDelegate::showError(const QString& text)
{
    if (panelIsAlreadyShown_)
        return;
    AlertRequest request;
    request.style = AlertRequest::Style::Warning;
    request.title = updaterString(kErrorTitleKey);
    if (!text.isEmpty())
        request.title = FillPlaceholders(request.title, {text});
    // An error whose code equals the number in kErrorTitleKey takes its message from the strings
    // table; another error brings its own description, and with no error_ the message stays empty.
    if (error_ && error_->code == kErrorTitleKey.toInt())
        request.message = updaterString(kErrorTitleKey + kMessSuffix);
    else if (error_)
        request.message = error_->localizedDescription;
    request.buttons.append({updaterString(kOKKeyU), 1});
    setFrontMe(true);
    panelIsAlreadyShown_ = true;
    QVSVErrorDelegate::sharedControl().presenter().runModal(request);
    panelIsAlreadyShown_ = false;
    errorAlreadyShown_ = false;
}

// The flag is set before close() so that shouldClose agrees. The final quit() covers the case
// without a window, and quitting_ makes it do nothing if shouldClose has already quit.
void QVUDelegate::closeUAction()
{
    shouldTerminate_ = true;
    if (updatePanel_)
        updatePanel_->close();
    quit();
}

void QVUDelegate::closeApp(bool quitNow)
{
    restoreWindow();
    restoreVariables();
    continueToClose(quitNow);
}

// With quitNow false the updater stays open: shouldTerminate_ turns false, so shouldClose refuses
// until closeUAction or another path sets it again. The window then comes back if the client was
// hidden or lost focus in the meantime.
void QVUDelegate::continueToClose(bool quitNow)
{
    shouldTerminate_ = quitNow;
    if (quitNow) {
        quit();
        return;
    }
    if (isHide_ && updatePanel_)
        updatePanel_->show();
    if (isDeactivate_)
        setFrontMe(true);
    isCancelled_ = false;
}

// registerObservers listens for this same name, so without the sender check our own post would
// come back to serverAppWillTerminate.
void QVUDelegate::applicationWillTerminate()
{
    pl::NotificationCenter::distributedCenter().post(kQVUpdateWillTerminate, state_.identifier);
}

// quitting_ is set before anything is posted, so the notification goes out once and the first exit
// code wins: quit(2) followed by quit() still ends with 2.
void QVUDelegate::quit(int exitCode)
{
    if (quitting_)
        return;
    quitting_ = true;
    applicationWillTerminate();
    if (quitHandler)
        quitHandler(exitCode);
}

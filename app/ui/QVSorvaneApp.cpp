#include "app/ui/QVSorvaneApp.h"

#include "app/QVSVBasketSweeps.h"
#include "app/QVSVUpdateSchedule.h"
#include "app/crash/QVSVCrashReports.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVAbout.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/QVSVCrashWindow.h"
#include "app/ui/QVSVTrashSound.h"
#include "app/ui/documents/QVSVSavedResult.h"
#include "actions/QVSVLabelJob.h"
#include "actions/QVSVMoveToTrash.h"
#include "actions/ui/QVSVRestore.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "app/ui/QVSVPreferencesPanel.h"
#include "core/files/ApplicationsByCreator.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/state/BoundedWait.h"
#include "core/ui/state/FinderLabels.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/system.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVSearchPanel.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>

#include <thread>

namespace {

const QString kPrefsFileDamagedKey = QStringLiteral("Prefs_File_Damaged");
const QString kPrefsFileDamagedMessKey = QStringLiteral("Prefs_File_Damaged_Mess");
constexpr std::chrono::milliseconds kFollowUpJobsBound{3000};

}  // namespace

QVSorvaneApp::QVSorvaneApp(QString basketsFolder, QObject* parent)
    : QObject(parent), defaults_(std::move(basketsFolder)),
      documentController_(std::make_unique<QVSVDocumentController>())
{
}

QVSorvaneApp::~QVSorvaneApp()
{
    QVSVWindowRegistry::shared().setMenuBarInstaller({});
    crashWindow_.reset();
    documentController_.reset();
    if (GetGlobalPrefs() == prefs_.get())
        SetGlobalPrefs(nullptr);
}

bool QVSorvaneApp::finishLaunching()
{
    lookForNewCrashReports();
    // There is no earlier version's domain to fall back on.
    prefs_ = QVSVPreferences::initWithApplication({pl::bundleIdentifier()}, &defaults_);
    if (!prefs_)
        return false;
    SetGlobalPrefs(prefs_.get());
    // The label table for every menu, pane and panel to come; the user's own label names follow it
    // from a thread.
    SystemLabelImageWithKey(0, &ResourceBundle::mainBundle());
    // The applications of creator codes, for the criteria sentences, from a look on a thread.
    applications_by_creator::lookAgain();
    basket_sweeps::removeLocationBasketsIfAny();
    // A job cut short may have left a .trashinfo whose item never went, or a copy half written. Their
    // places are the user's Trash folders and folders on any volume, which may not answer: they are
    // cleared on a thread, never joined. Each one left is judged by its age or its writer's process,
    // so a job started meanwhile keeps its own.
    std::thread([] { QVSVMoveToTrash::removeLeftoversOfCutShortJobs(); }).detach();
    pl::setTrashSound(&trash_sound::play);

    QVSVApplicationMenus::Commands commands;
    commands.newDocument = [this] { documentController_->newDocument(); };
    commands.openDocument = [this] { documentController_->openDocument(); };
    commands.openSavedResult = [this] { documentController_->openSavedResult(); };
    commands.saveResult = [this] { documentController_->saveResultOfKeyWindow(); };
    commands.exportCriteria = [this] { documentController_->exportCriteriaOfKeyWindow(); };
    commands.showPreferences = [this] { showPrefPanelAction(); };
    commands.showAbout = [this] { about().openAboutPanel(this, false); };
    commands.checkForUpdatesNow = [this] { checkForUpdatesNowAction(); };
    commands.thereArePermanentFiles = [] { return QVSVRestore::thereArePermanentFiles(); };
    commands.restorePersistent = [this] {
        if (!restore_)
            restore_ = std::make_unique<QVSVRestore>();
        restore_->showWindow();
    };
    commands.quit = [] { quitIfEveryWindowCloses(); };
    menus_ = std::make_unique<QVSVApplicationMenus>(std::move(commands));
    menus_->setupUnitMenusFromPreferences();
    menus_->setupWebMenu();
    SetQuickLook(true);  // the in-program preview window is always there
    if (QuickLook())
        menus_->insertQuickLookItem();
    QVSVWindowRegistry::shared().setMenuBarInstaller([this](QWidget* window) { menus_->installInto(window); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QVSorvaneApp::applicationWillTerminate);
    // Qt turns a quit into closing every window, which a window with a running job refuses: the quit
    // would be dropped and a termination signal ignored.
    qApp->installEventFilter(this);

    if (prefs_->objectForKey(kCheckForUpdateKey).toBool()) {
        updateTimer_ = new QTimer(this);
        updateTimer_->setInterval(update_schedule::kCheckTimerIntervalMs);
        connect(updateTimer_, &QTimer::timeout, this, &QVSorvaneApp::checkForUpdate);
        updateTimer_->start();
    }
    return true;
}

void QVSorvaneApp::lookForNewCrashReports()
{
    std::optional<QVSVCrashReports::Report> report = QVSVCrashReports().lookForNewReports();
    if (!report)
        return;
    crashWindow_ = std::make_unique<QVSVCrashWindow>(std::move(*report));
    crashWindow_->show();
    crashWindow_->raise();
    crashWindow_->activateWindow();
}

QVSVCrashWindow* QVSorvaneApp::crashWindow() const
{
    return crashWindow_.get();
}

void QVSorvaneApp::openFiles(const QStringList& paths)
{
    // Once the window is on screen.
    QTimer::singleShot(0, this, &QVSorvaneApp::tellOfDamagedPreferences);
    if (!paths.isEmpty()) {
        documentController_->openFiles(paths);
        return;
    }
    const QList<QWidget*> windows = QVSVWindowRegistry::shared().searchWindows();
    if (windows.isEmpty() && crashWindow_ && crashWindow_->isVisible()) {
        // One first window waits for the crash window, however often the program is started meanwhile.
        const QList<QVSVController*> documents = documentController_->documents();
        if (std::none_of(documents.cbegin(), documents.cend(), [](QVSVController* document) { return !document->searchPanel(); }))
            documentController_->newDocumentAfterCrashWindow();
        crashWindow_->raise();
        crashWindow_->activateWindow();
        return;
    }
    if (windows.isEmpty()) {
        documentController_->newDocument();
        return;
    }
    QWidget* window = windows.constLast();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void QVSorvaneApp::tellOfDamagedPreferences()
{
    if (damagedPreferencesTold_ || !prefs_)
        return;
    const QString keptAs = prefs_->damagedFileKeptAs();
    if (keptAs.isEmpty())
        return;
    QWidget* window = nullptr;
    const QVSVWindowRegistry& registry = QVSVWindowRegistry::shared();
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate->isVisible() && (registry.isSearchWindow(candidate) || registry.isResultWindow(candidate))) {
            window = candidate;
            break;
        }
    }
    damagedPreferencesTold_ = true;
    QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(window, kPrefsFileDamagedKey,
                                                                       kPrefsFileDamagedMessKey, {keptAs});
}

// A panel still asking (the desktop's file chooser may never answer) ends unanswered, its request closed,
// before the windows it belongs to go.
void QVSorvaneApp::endFilePanel()
{
    if (QVFilePanel* panel = QVFilePanel::current())
        panel->cancel();
}

bool QVSorvaneApp::quitIfEveryWindowCloses()
{
    SetApplicationTerminatedNow(true);
    endFilePanel();
    QVSVLabelJob::stopEveryJob();
    QVSVMoveToTrash::stopEveryJob();
    QVSVSavedResult::stopEveryJob();
    QVSVBasketCntrl::letGoOfStuckFills();
    waitForFollowUpJobs();
    if (!askOnceForTheResultsLost()) {
        SetApplicationTerminatedNow(false);
        return false;
    }
    QApplication::closeAllWindows();
    // A window that stays (a job of its own still runs, or the user said no) keeps the application running.
    const QVSVWindowRegistry& registry = QVSVWindowRegistry::shared();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && (registry.isSearchWindow(window) || registry.isResultWindow(window))) {
            SetApplicationTerminatedNow(false);
            return false;
        }
    }
    QCoreApplication::quit();
    return true;
}

bool QVSorvaneApp::askOnceForTheResultsLost()
{
    // One question for all the windows whose lists would be lost, rather than one per window; Review
    // Each lets every window ask its own, to keep some.
    QList<QVSVResultPanel*> asking;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* panel = dynamic_cast<QVSVResultPanel*>(QVWindowActivityDelegate::delegateForWindow(window));
        if (panel && panel->wouldAskBeforeClosing())
            asking.append(panel);
    }
    if (asking.size() < 2)
        return true;
    const int answer = QVSVErrorDelegate::sharedControl().askToTheUser(
        QStringLiteral("quit_lose_results"), QStringLiteral("quit_lose_results_mess"), {QString::number(asking.size())},
        QStringLiteral("Quit_Lose_Them"), QStringLiteral("Cancel"), QStringLiteral("Review_Each"));
    if (answer == 0)
        return false;
    if (answer == 1)
        for (QVSVResultPanel* panel : std::as_const(asking))
            panel->closeWithoutAsking();
    return true;
}

void QVSorvaneApp::waitForFollowUpJobs()
{
    // A stopped job hands its gone items to its window's list, whose removal is short: each window then
    // asks its own question, as after any job. A job that goes on longer keeps its window (it says why).
    const auto busy = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* panel = dynamic_cast<QVSVResultPanel*>(QVWindowActivityDelegate::delegateForWindow(window));
            if (panel && window->isVisible() && panel->jobsRunning())
                return true;
        }
        return false;
    };
    turnEventLoopWhile(busy, kFollowUpJobsBound);
}

void QVSorvaneApp::quitNow()
{
    SetApplicationTerminatedNow(true);
    endFilePanel();
    QVSVLabelJob::stopEveryJob();
    QVSVMoveToTrash::stopEveryJob();
    QVSVSavedResult::stopEveryJob();
    QVSVBasketCntrl::letGoOfStuckFills();
    QCoreApplication::exit(0);
}

bool QVSorvaneApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        quitNow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool QVSorvaneApp::updateTimerIsActive() const
{
    return updateTimer_ && updateTimer_->isActive();
}

void QVSorvaneApp::checkForUpdate()
{
    if (SearchWindowCount() != 1 || !prefs_)
        return;
    if (updateTimer_) {
        updateTimer_->stop();
        updateTimer_->deleteLater();
    }
    const double checkDate = QVSVPreferencesPanel::currDateToCheckUpdate();
    const float lastChecked = prefs_->objectForKey(QVSVPreferenceDefaults::kLastCheckedDateKey).toFloat();
    if (update_schedule::decide(1, checkDate, lastChecked) != update_schedule::Decision::Start)
        return;
    prefsPanel().startCheckUpdate();
    prefs_->setObject(float(checkDate), QVSVPreferenceDefaults::kLastCheckedDateKey);
    prefs_->saveDefaults();
}

void QVSorvaneApp::applicationWillTerminate()
{
    SetApplicationTerminatedNow(true);
    const QList<qint64> temporaryBaskets = TemporaryBasketIds();
    if (!temporaryBaskets.isEmpty())
        basket_sweeps::deleteAllLocationBaskets(temporaryBaskets);
    ReleaseBasketIds();
}

QVAbout& QVSorvaneApp::about()
{
    if (!about_)
        about_ = std::make_unique<QVAbout>();
    return *about_;
}

QVSVPreferencesPanel& QVSorvaneApp::prefsPanel()
{
    if (!prefsPanel_)
        prefsPanel_ = std::make_unique<QVSVPreferencesPanel>();
    return *prefsPanel_;
}

void QVSorvaneApp::showPrefPanelAction()
{
    prefsPanel().showPanelAndShowPane(QString());
}

void QVSorvaneApp::checkForUpdatesNowAction()
{
    QVSVPreferencesPanel& panel = prefsPanel();
    panel.setIsCheckNow(true);
    panel.startCheckUpdate();
    if (prefs_) {
        prefs_->setObject(float(QVSVPreferencesPanel::currDateToCheckUpdate()), QVSVPreferenceDefaults::kLastCheckedDateKey);
        prefs_->saveDefaults();
    }
}

#pragma once
#include "app/prefs/QVSVPreferenceDefaults.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QTimer;
class QVAbout;
class QVSVCrashWindow;
class QVSVApplicationMenus;
class QVSVDocumentController;
class QVSVPreferences;
class QVSVPreferencesPanel;
class QVSVRestore;
class QVSVSingleInstance;

// The application object: launches (preferences, basket sweep, menus, the monthly update check), owns the
// documents and the Preferences window, opens the files it is given, and cleans up when it quits.
class QVSorvaneApp : public QObject {
    Q_OBJECT
public:
    static inline const QString kCheckForUpdateKey = QStringLiteral("Check for update");

    // basketsFolder: where the default-basket files are.
    explicit QVSorvaneApp(QString basketsFolder = QVSVPreferenceDefaults::kBundleBasketsFolder, QObject* parent = nullptr);
    ~QVSorvaneApp() override;

    // false when the preferences cannot be made; nothing else has run then.
    bool finishLaunching();
    // Launch's first step: a crash report written since the last look is shown in the crash window, and the
    // first search window waits until that window has closed.
    void lookForNewCrashReports();
    QVSVCrashWindow* crashWindow() const;
    // Hands files from a second start (or the command line) to the documents; none: a window to work in.
    void openFiles(const QStringList& paths);

    // The periodic check: runs every 0.5 s until exactly one search window is open, then once.
    void checkForUpdate();
    bool updateTimerIsActive() const;

    // Quit: stops the running jobs, closes every window and quits only when all of them closed; false
    // when one stayed.
    static bool quitIfEveryWindowCloses();
    // Several result windows would lose their lists: asks once (Quit, Cancel or Review Each). False
    // when the quit is cancelled.
    static bool askOnceForTheResultsLost();
    // A quit that comes from outside (a termination signal, the session): the jobs stop after their
    // current item and the program ends without asking.
    static void quitNow();
    // Quitting: the short list work that follows the stopped jobs (their gone items) may end first.
    static void waitForFollowUpJobs();
    void applicationWillTerminate();
    void showPrefPanelAction();
    void checkForUpdatesNowAction();
    QVSVPreferencesPanel& prefsPanel();
    // The About panel, made on first use.
    QVAbout& about();
    // Tells once, on the first window, that the preference file could not all be read and where the old
    // one is kept.
    void tellOfDamagedPreferences();

    QVSVPreferenceDefaults& defaults() { return defaults_; }
    QVSVPreferences* prefs() const { return prefs_.get(); }
    QVSVDocumentController& documentController() { return *documentController_; }
    QVSVApplicationMenus& menus() { return *menus_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void endFilePanel();

    QVSVPreferenceDefaults defaults_;
    std::unique_ptr<QVSVPreferences> prefs_;
    std::unique_ptr<QVSVDocumentController> documentController_;
    std::unique_ptr<QVSVApplicationMenus> menus_;
    std::unique_ptr<QVSVPreferencesPanel> prefsPanel_;
    std::unique_ptr<QVSVRestore> restore_;
    std::unique_ptr<QVAbout> about_;
    std::unique_ptr<QVSVCrashWindow> crashWindow_;
    QPointer<QTimer> updateTimer_;
    bool damagedPreferencesTold_ = false;
};

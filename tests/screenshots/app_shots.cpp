// The application's windows: the search window as it opens (before its parts are filled), the
// Preferences window on each tab, and the menus.
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "app/ui/QVAbout.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVCrashWindow.h"
#include "app/ui/QVSVPreferencesPanel.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "criteria_panes/ui/QVSVCriteriaPane.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "engine/search/QVSVSearchController.h"
#include "tests/common/search_run.h"
#include "tests/screenshots/shots.h"
#include "ui_MainMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QElapsedTimer>
#include <QTimeZone>
#include <functional>

namespace {

// Runs the event loop until done() or the time is up.
void waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!(done && done()) && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The windows below live until the program ends; each shot is a picture of one of them.
// The application's own table of defaults, whatever other shots installed before: the windows show it.
void ensurePreferences()
{
    static QVSVPreferenceDefaults defaults;
    static std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.shots.app")}, &defaults);
    SetGlobalPrefs(prefs.get());
}

QVSVApplicationMenus& menus()
{
    static auto* theMenus = new QVSVApplicationMenus(QVSVApplicationMenus::Commands{});
    return *theMenus;
}

std::unique_ptr<QWidget> pictureOf(QWidget* window)
{
    window->show();
    waitFor({}, 50);
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    shots::rememberSource(picture.get(), window);
    window->hide();
    return picture;
}

std::unique_ptr<QWidget> searchWindowShot(bool basic = true, const QVariantMap& lastCriteria = {})
{
    ensurePreferences();
    GetGlobalPrefs()->setObject(basic, QStringLiteral("Is basic search"));
    GetGlobalPrefs()->setObject(lastCriteria, QStringLiteral("Last Criteria Used"));
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto* panel = new QVSVSearchPanel;
    QMainWindow* window = panel->window();
    menus().installInto(window);
    window->show();
    waitFor([&] { return panel->startUpTerminated(); }, 1000);
    return pictureOf(window);
}

// The advanced mode of a new search window showing the pane of that tag alone, the window of that size if
// one is given.
QVSVSearchPanel* searchWindowShowingPaneAlone(int tag, QSize size = {})
{
    ensurePreferences();
    GetGlobalPrefs()->setObject(false, QStringLiteral("Is basic search"));
    GetGlobalPrefs()->setObject(QVariantMap(), QStringLiteral("Last Criteria Used"));
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto* panel = new QVSVSearchPanel;
    QMainWindow* window = panel->window();
    menus().installInto(window);
    if (size.isValid())
        window->resize(size);
    window->show();
    waitFor([&] { return panel->startUpTerminated(); }, 1000);
    QVSVCriteriaHosting* hosting = panel->criteriaHosting();
    hosting->setAnimated(false);
    hosting->criteriaMenuViewAction(2, tag);
    hosting->finishAnimations();
    return panel;
}

// The advanced mode showing one criteria pane alone, as a person sees it in the window itself: with every
// row of it open, or with every box of it ticked and its rows closed again, so that each row's title is the
// sentence of its criterion.
std::unique_ptr<QWidget> paneInSearchWindowShot(int tag, bool everythingTicked = false)
{
    QVSVSearchPanel* panel = searchWindowShowingPaneAlone(tag);
    QMainWindow* window = panel->window();
    QVSVCriteriaHosting* hosting = panel->criteriaHosting();
    for (QToolButton* triangle : hosting->viewForTag(tag)->findChildren<QToolButton*>())
        if (triangle->objectName().endsWith(QLatin1String("Triangle")) && triangle->isCheckable() && !triangle->isChecked())
            triangle->click();
    hosting->finishAnimations();
    if (everythingTicked) {
        QWidget* pane = hosting->viewForTag(tag);
        // A ticked box may enable others: a second round ticks those.
        for (int round = 0; round < 2; ++round)
            for (QCheckBox* box : pane->findChildren<QCheckBox*>())
                if (box->isEnabled() && box->isVisibleTo(pane) && !box->isChecked())
                    box->click();
        if (auto* labels = pane->findChild<QComboBox*>(QStringLiteral("labelPopup2"))) {
            const int orange = labels->findData(14);
            labels->setCurrentIndex(orange);
            emit labels->activated(orange);
        }
        for (QToolButton* triangle : pane->findChildren<QToolButton*>())
            if (triangle->objectName().endsWith(QLatin1String("Triangle")) && triangle->isCheckable() && triangle->isChecked())
                triangle->click();
        hosting->finishAnimations();
    }
    hosting->relayout();
    waitFor({}, 100);
    return pictureOf(window);
}

std::unique_ptr<QWidget> preferencesShot(const QString& tab)
{
    ensurePreferences();
    auto* panel = new QVSVPreferencesPanel;
    panel->showPanelAndShowPane(tab);
    return pictureOf(panel->window());
}

std::unique_ptr<QWidget> menuShot(QMenu* menu)
{
    menus().menuNeedsUpdate(menu);
    menu->popup(QPoint(0, 0));
    waitFor({}, 50);
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(menu->grab());
    picture->setFixedSize(menu->size());
    shots::rememberSource(picture.get(), menu);
    menu->hide();
    return picture;
}

}  // namespace

SORVANE_SCREENSHOT("search_window") { return searchWindowShot(); }
SORVANE_SCREENSHOT("search_window_advanced") { return searchWindowShot(false); }
SORVANE_SCREENSHOT("search_window_summary")
{
    return searchWindowShot(false, {{QStringLiteral("isName"), true}, {QStringLiteral("isModified"), true},
                                    {QStringLiteral("isSize"), true}, {QStringLiteral("isExtension"), true}});
}
SORVANE_SCREENSHOT("search_window_common_rows_open") { return paneInSearchWindowShot(0); }
SORVANE_SCREENSHOT("search_window_files_rows_open") { return paneInSearchWindowShot(1); }
SORVANE_SCREENSHOT("search_window_miscellaneous_rows_open") { return paneInSearchWindowShot(2); }
SORVANE_SCREENSHOT("search_window_music_rows_open") { return paneInSearchWindowShot(3); }
SORVANE_SCREENSHOT("search_window_photo_rows_open") { return paneInSearchWindowShot(4); }
SORVANE_SCREENSHOT("search_window_special_rows_open") { return paneInSearchWindowShot(5); }
SORVANE_SCREENSHOT("search_window_common_rows_ticked") { return paneInSearchWindowShot(0, true); }
SORVANE_SCREENSHOT("search_window_files_rows_ticked") { return paneInSearchWindowShot(1, true); }
SORVANE_SCREENSHOT("search_window_miscellaneous_rows_ticked") { return paneInSearchWindowShot(2, true); }
SORVANE_SCREENSHOT("search_window_music_rows_ticked") { return paneInSearchWindowShot(3, true); }
SORVANE_SCREENSHOT("search_window_photo_rows_ticked") { return paneInSearchWindowShot(4, true); }
SORVANE_SCREENSHOT("search_window_special_rows_ticked") { return paneInSearchWindowShot(5, true); }
// The files pane alone on a 1024 x 700 screen, its content criterion on with every option and its row closed:
// the row's title is the whole sentence of the criterion.
SORVANE_SCREENSHOT("search_window_files_content_1024")
{
    QVSVSearchPanel* panel = searchWindowShowingPaneAlone(1, QSize(1024, 700));
    QMainWindow* window = panel->window();
    QVSVCriteriaHosting* hosting = panel->criteriaHosting();
    QWidget* pane = hosting->viewForTag(1);
    auto* triangle = pane->findChild<QToolButton*>(QStringLiteral("contTriangle"));
    pane->findChild<QCheckBox*>(QStringLiteral("contCheck"))->click();
    triangle->click();
    hosting->finishAnimations();
    for (const char* name : {"contCompData", "contCompRes", "contSkipData", "contSkipRes"})
        if (auto* box = pane->findChild<QCheckBox*>(QLatin1String(name)); box && box->isEnabled() && !box->isChecked())
            box->click();
    triangle->click();
    hosting->finishAnimations();
    hosting->relayout();
    waitFor({}, 100);
    return pictureOf(window);
}
namespace {

// The files pane alone with Content ticked and the given choices of it, after a press on Search that
// the criteria refused: the note under the row, the info line.
std::unique_ptr<QWidget> refusedSearchShot(const QStringList& choices)
{
    QVSVSearchPanel* panel = searchWindowShowingPaneAlone(1);
    QMainWindow* window = panel->window();
    QVSVCriteriaHosting* hosting = panel->criteriaHosting();
    QWidget* pane = hosting->viewForTag(1);
    pane->findChild<QCheckBox*>(QStringLiteral("contCheck"))->click();
    pane->findChild<QToolButton*>(QStringLiteral("contTriangle"))->click();
    hosting->finishAnimations();
    for (const char* name : {"contCompData", "contCompRes", "contSkipData", "contSkipRes"})
        if (auto* box = pane->findChild<QCheckBox*>(QLatin1String(name)); box && box->isChecked() != choices.contains(QLatin1String(name)))
            box->click();
    const QString folder = QDir::tempPath();
    panel->searchRoad()->setListToScan([folder](QVariantMap& request, bool) {
        request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(folder)});
        return true;
    });
    panel->searchRoad()->road().searchAction();
    hosting->relayout();
    waitFor({}, 100);
    return pictureOf(window);
}

}  // namespace

// Content ticked without any of its choices: switched off by the search, which says so under the row.
SORVANE_SCREENSHOT("search_window_content_switched_off") { return refusedSearchShot({}); }
// Content ticked alone: the note under the row says why it cannot search.
SORVANE_SCREENSHOT("search_window_content_alone") { return refusedSearchShot({QStringLiteral("contSkipData")}); }
// A search stopped by Stop or Escape: the window's info line says so.
SORVANE_SCREENSHOT("search_window_search_stopped")
{
    QVSVSearchPanel* panel = searchWindowShowingPaneAlone(1);
    panel->installInfoTimer(QStringLiteral("Search_Stopped"));
    waitFor({}, 50);
    return pictureOf(panel->window());
}

// The About window as it opens: the application's image over the credits.
SORVANE_SCREENSHOT("about_window")
{
    static QVAbout about;
    about.openAboutPanel(nullptr, false);
    waitFor({}, 50);
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(about.panel()->grab());
    picture->setFixedSize(about.panel()->size());
    shots::rememberSource(picture.get(), about.panel());
    about.closeAction();
    return picture;
}
SORVANE_SCREENSHOT("preferences_general") { return preferencesShot(QStringLiteral("general")); }
SORVANE_SCREENSHOT("preferences_trash_preview") { return preferencesShot(QStringLiteral("safety")); }
SORVANE_SCREENSHOT("preferences_warnings") { return preferencesShot(QStringLiteral("warnings")); }
SORVANE_SCREENSHOT("preferences_updates") { return preferencesShot(QStringLiteral("updates")); }
SORVANE_SCREENSHOT("menu_application") { return menuShot(menus().outlets().applicationMenu); }
SORVANE_SCREENSHOT("menu_file") { return menuShot(menus().outlets().fileMenu); }
SORVANE_SCREENSHOT("menu_view") { return menuShot(menus().outlets().viewMenu); }
SORVANE_SCREENSHOT("menu_search") { return menuShot(menus().outlets().searchMenu); }
SORVANE_SCREENSHOT("menu_criteria_panes") { return menuShot(menus().outlets().criteriaPanesMenu); }
SORVANE_SCREENSHOT("menu_result") { return menuShot(menus().outlets().resultMenu); }
SORVANE_SCREENSHOT("menu_label") { return menuShot(menus().outlets().labelMenu); }
SORVANE_SCREENSHOT("menu_basket") { return menuShot(menus().outlets().basketMenu); }
SORVANE_SCREENSHOT("menu_window") { return menuShot(menus().outlets().windowMenu); }
SORVANE_SCREENSHOT("menu_help") { return menuShot(menus().outlets().helpMenu); }
SORVANE_SCREENSHOT("crash_report_window")
{
    QString text = QStringLiteral("Sorvane 0.1.0 crashed\nSignal: 11 (SIGSEGV), code 1, address 0x0\nProcess: 4242\n"
                                  "Time: 1766016000 (seconds since 1970, UTC)\nBacktrace:\n");
    for (int frame = 0; frame < 14; ++frame)
        text += QStringLiteral("/usr/bin/Sorvane(+0x%1)[0x55d0a1%2]\n").arg(0x4a1703 + frame * 0x1f3, 0, 16).arg(0x174703 + frame * 0x1f3, 0, 16);
    QVSVCrashReports::Report report{QStringLiteral("/tmp/Sorvane-1766016000-4242.crash"),
                                    QDateTime(QDate(2026, 12, 18), QTime(0, 40), QTimeZone::utc()), text};
    return std::make_unique<QVSVCrashWindow>(report);
}

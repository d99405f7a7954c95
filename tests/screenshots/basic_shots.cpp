// Basic mode: every collection, some hidden, a job chosen, a tip open, and the two help panels.
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"
#include "tests/screenshots/shots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Shows the basic mode in a plain window of its own, with no search window around it. A shot first
// writes which collections are visible into the global preferences, then lets basicWindow make the
// controller, lay out its view and run an optional prepare step, which opens a collection or
// clicks a button on the live widgets. The preferences outlast the shot, so the shots that use
// basicWindow set the visible collections anew before they call it. The mode buttons and the help
// panels are made directly.
class ShotPreferences : public QVSVPreferencesDelegate {
public:
    void defaultValues(QVariantMap& defaults) override
    {
        QVariantMap visible;
        // The keys are the tags as text, "1" to "10"; setVisible writes the same shape, so both
        // loops must cover the same range.
        for (int tag = 1; tag <= 10; ++tag)
            visible.insert(QString::number(tag), true);
        defaults.insert("Visible basic views", visible);
    }
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override { values = prefs.defaultValues(); }
    void savePreferencesToDefaults(const QVariantMap&, QVSVPreferences&) override {}
};

// The preferences of the screenshot program, made once.
QVSVPreferences& shotPreferences()
{
    // Declared before the preferences that are given its address, so it is built first and
    // destroyed last.
    static ShotPreferences delegate;
    static std::unique_ptr<QVSVPreferences> prefs = QVSVPreferences::initWithApplication(
        {QStringLiteral("org.sorvane.shots.") + QUuid::createUuid().toString(QUuid::Id128).left(8)}, &delegate);
    // Done on every call, not just the first, because other shots of the program install their own
    // global preferences.
    SetGlobalPrefs(prefs.get());
    return *prefs;
}

// Takes the tags to hide: {2, 3, 6, 8} leaves 1, 4, 5, 7, 9 and 10 true, and an empty list shows
// all ten.
void setVisible(const QList<int>& hidden)
{
    QVariantMap visible;
    for (int tag = 1; tag <= 10; ++tag)
        visible.insert(QString::number(tag), !hidden.contains(tag));
    shotPreferences().setObject(visible, "Visible basic views");
}

// A window holding the basic mode; the controller lives as long as the window.
std::unique_ptr<QWidget> basicWindow(const std::function<void(QVSVBasicModeContrl&)>& prepare = {})
{
    auto window = std::make_unique<QWidget>();
    window->resize(760, 640);
    auto mode = QVSVBasicModeContrl::initWithDelegate(nullptr, QRect(0, 0, 760, 640), window.get());
    // Ownership passes from the smart pointer to the window as Qt parent; without the release the
    // controller would be deleted twice.
    QVSVBasicModeContrl* controller = mode.release();
    controller->setParent(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->mainBasicView());
    // Shown and laid out before prepare runs, so that its clicks meet widgets already on screen.
    window->show();
    QApplication::processEvents();
    if (prepare)
        prepare(*controller);
    return window;
}

void openCollection(QVSVBasicJobsView* view, int tag)
{
    QAbstractButton* triangle = view->dictViews().at(tag).triangle;
    triangle->setChecked(true);  // opens the box as a click does
    (void)view->waitUntilshowHideBoxAnimationIsTerminated();
}

}  // namespace

SORVANE_SCREENSHOT("basic_mode_all_collections")
{
    setVisible({});
    return basicWindow();
}

SORVANE_SCREENSHOT("basic_mode_some_hidden")
{
    setVisible({2, 3, 6, 8});
    auto window = basicWindow();
    // Puts the shared preferences back once the window is built, so that the hidden tags do not
    // stay behind.
    setVisible({});
    return window;
}

SORVANE_SCREENSHOT("basic_mode_job_chosen")
{
    setVisible({});
    return basicWindow([](QVSVBasicModeContrl& mode) {
        QVSVBasicJobsView* view = mode.jobsBasicView();
        openCollection(view, 9);
        // The cell is found by object name; if there is none, the picture shows the opened
        // collection with no job chosen.
        if (auto* cell = view->findChild<QAbstractButton*>("jobCell73"))
            cell->click();
    });
}

SORVANE_SCREENSHOT("basic_mode_library_collection")
{
    setVisible({});
    return basicWindow([](QVSVBasicModeContrl& mode) { openCollection(mode.jobsBasicView(), 4); });
}

SORVANE_SCREENSHOT("basic_mode_tip")
{
    setVisible({});
    return basicWindow([](QVSVBasicModeContrl& mode) {
        QVSVBasicJobsView* view = mode.jobsBasicView();
        openCollection(view, 1);
        if (QAbstractButton* info = view->infoButtonWithTag(1))
            info->click();
    });
}

SORVANE_SCREENSHOT("basic_mode_buttons")
{
    auto holder = std::make_unique<QWidget>();
    holder->resize(100, 36);
    auto* view = new QVSVModeToolbarView(QRect(10, 4, 80, 28), {}, holder.get());
    view->baseModeBtn()->setChecked(true);
    return holder;
}

SORVANE_SCREENSHOT("quick_help_getting_started") { return QVSVQuickHelp::panelCopy(false); }

SORVANE_SCREENSHOT("quick_help_result_tip") { return QVSVQuickHelp::panelCopy(true); }

// The strategy assistant: each of its seventeen steps over the criteria area, and the search window
// showing the assistant.
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "search_window/QVSVSearchRoad.h"
#include "search_window/ui/QVSVSearchModes.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVStrategyHosting.h"
#include "strategy/StrategyBuilders.h"
#include "strategy/ui/QVSVSMSuperview.h"
#include "strategy/ui/QVSVStrategyCntrl.h"
#include "strategy/ui/QVSVStrategyStepViews.h"
#include "tests/screenshots/shots.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QVBoxLayout>

namespace k = strategy_keys;

namespace {

// Takes still pictures of the strategy assistant, both step by step in a bare holder widget and
// inside a whole search window. In each case the widget is built, brought to the wanted state,
// left to run its event loop for a while through settle(), then grabbed into a label that is
// returned in its place. The step shots are registered in a loop when the program starts, the
// window shots through the macro. The window shots share one set of global preferences, made by
// whichever of them runs first.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Serves the same three fixed records through both entry points: two folders and one application
// library. A null list asks for the count alone, so checkForLocations(nullptr) returns 3 and
// copies nothing.
class ShotLocations : public QVSVStrategyLocations {
public:
    QVariantList records{QVariantMap{{k::path, QStringLiteral("/Volumes/Data/Photos")}},
                         QVariantMap{{k::path, QStringLiteral("/Volumes/Backup/Photos copy")}},
                         QVariantMap{{k::isAppSupport, true}, {k::isiPhoto, true}, {k::iPhotoName, QStringLiteral("iPhoto")}}};
    int checkForLocations(QVariantList* locations) override
    {
        if (locations)
            *locations = records;
        return int(records.size());
    }
    QVariantList locationsArray() override { return records; }
};

// With noCopiesChosen the duplicate-in step gets isSorvaneLabel false and an empty whichItems;
// otherwise it gets true and the single item 1. The other steps ignore the flag.
std::unique_ptr<QWidget> stepShot(int index, bool noCopiesChosen = false)
{
    // Static because every step is given its address below.
    static ShotLocations locations;
    auto holder = std::make_unique<QWidget>();
    holder->resize(640, 470);
    // Declared after the holder, so it is destroyed first, while its parent widget still exists.
    // The returned label holds only a pixmap and needs neither of them.
    std::unique_ptr<QVSVStrategyCntrl> assistant =
        QVSVStrategyCntrl::initWithFrame(holder->rect(), QVSVSearchRoad::emptyCriteria(), holder.get());
    assistant->startBasketView().setEmptyCriteria(strategy_builders::emptyBasketCriteria());
    QVSVStrategySteps& steps = assistant->steps();
    // All steps get the locations before any view is added, not just the one in the picture.
    for (QVSVStrategyStep* step : steps.all())
        step->setScanListCntrl(&locations);
    steps.start.selectTag(QVSVSMStartRules::kImages);
    steps.end.strategyName = QStringLiteral("Photo copies on the backup");
    // The start step is always entered first, so a later step is reached from it with the image
    // rule already chosen. When the start step itself is wanted it is not added twice.
    assistant->addView(strategy_step::kStart, true);
    if (index != strategy_step::kStart)
        assistant->addView(index, true);
    QVSVSMSuperview* view = assistant->stepView(index);
    // Each branch changes the step's own data first and then has the view read it again. The index
    // decides the view's class, which is why the casts are used unchecked. A step without a branch
    // is shown as it was built.
    if (index == strategy_step::kLabel) {
        steps.label.buildRows();
        steps.label.toggleChecked(1);
        qobject_cast<QVSVSMLocationTableStep*>(view)->reloadData();
    } else if (index == strategy_step::kDuplicateIn) {
        // Without a location chosen as holding the copies the step explains that every location is listed.
        steps.duplicateIn.setChosenLabel({{k::basketCriteria, QVariantMap{{"isSorvaneLabel", !noCopiesChosen},
                                                                          {"sorvaneLabelStruct", QVariantMap{{"whichItems", noCopiesChosen ? QVariantList() : QVariantList{1}}}}}}});
        qobject_cast<QVSVSMLocationTableStep*>(view)->reloadData();
    } else if (index == strategy_step::kKeep) {
        steps.keep.setChosenLabel({{k::basketCriteria, QVariantMap{{"sorvaneLabelStruct", QVariantMap{{"whichItems", QVariantList{1}}}}}}});
        steps.keep.addItems({QStringLiteral("/Volumes/Backup/Photos copy/Favourites")});
        qobject_cast<QVSVSMKeep*>(view)->reloadData();
    } else if (index == strategy_step::kMarkCopy) {
        steps.markCopy.acceptDrop({QStringLiteral("/Volumes/Data/Photos/Imported twice")});
        qobject_cast<QVSVSMMarkCopy*>(view)->reloadData();
    } else if (index == strategy_step::kGroups) {
        // MP3 files: the bit-rate choice unfolds.
        steps.groups.setMP3IsChosen({{k::isMusic, true}});
        steps.groups.bitRateCheck = true;
        qobject_cast<QVSVSMGroups*>(view)->syncControls();
    } else if (index == strategy_step::kEnd) {
        qobject_cast<QVSVSMEnd*>(view)->syncControls();
    }
    assistant->view()->setGeometry(holder->rect());
    assistant->view()->show();
    // Called on both sides of the resize: the holder's minimum height is read after the first
    // call, and the second fits the view to the final size. With a minimum of 520 the holder grows
    // from 470 to 520; with 400 it stays at 470.
    assistant->adjustViewSize();
    holder->resize(holder->width(), std::max(holder->height(), holder->minimumHeight()));
    assistant->adjustViewSize();
    settle(30);
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(holder->grab());
    picture->setFixedSize(holder->size());
    return picture;
}

// The initialiser runs for its effect, and the constant only gives it a place to run at program
// start. Numbers are padded to two digits, so index 3 becomes strategy_step_03. The index is
// captured by value, because the builder can be called after the loop has ended.
const bool registered = [] {
    for (int index = 0; index < strategy_step::kCount; ++index)
        shots::registerShot(QStringLiteral("strategy_step_%1").arg(index, 2, 10, QLatin1Char('0')),
                            [index] { return stepShot(index); });
    shots::registerShot(QStringLiteral("strategy_step_%1_no_copies").arg(strategy_step::kDuplicateIn, 2, 10, QLatin1Char('0')),
                        [] { return stepShot(strategy_step::kDuplicateIn, true); });
    return true;
}();

}  // namespace

SORVANE_SCREENSHOT("search_window_strategy_assistant")
{
    // Both are static because the global preferences keep a plain pointer to them after this
    // function returns. The defaults come first, so they outlive the preferences that refer to
    // them.
    static QVSVPreferenceDefaults defaults;
    static std::unique_ptr<QVSVPreferences> own;
    if (!GetGlobalPrefs()) {
        own = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.shots.strategy")}, &defaults);
        SetGlobalPrefs(own.get());
    }
    // Both counts go up before the panel is constructed, so its start-up code already finds this
    // window counted.
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto* panel = new QVSVSearchPanel;  // lives until the program ends, like every window shot
    QMainWindow* window = panel->window();
    window->show();
    QElapsedTimer clock;
    clock.start();
    // Start-up goes on in the event loop. After two seconds the shot continues with whatever state
    // the window has reached.
    while (!panel->startUpTerminated() && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    panel->strategyHosting()->showStrategyFromHelpMenu();
    settle(800);
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    // The label is only a copy, so the live window is passed along with it.
    shots::rememberSource(picture.get(), window);
    return picture;
}

namespace {

// The assistant shown, then a switch to the basic mode held at the given part of the way: its
// navigation bar fades out while Search and Reset fade in.
std::unique_ptr<QWidget> strategyModeSwitchShot(double partOfTheWay)
{
    // These are separate from the statics of the shot above. If that one ran first, the global
    // preferences are already set and this pointer stays null.
    static QVSVPreferenceDefaults defaults;
    static std::unique_ptr<QVSVPreferences> own;
    if (!GetGlobalPrefs()) {
        own = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.shots.strategy")}, &defaults);
        SetGlobalPrefs(own.get());
    }
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto* panel = new QVSVSearchPanel;  // lives until the program ends, like every window shot
    QMainWindow* window = panel->window();
    window->show();
    QElapsedTimer clock;
    clock.start();
    while (!panel->startUpTerminated() && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    panel->strategyHosting()->showStrategyFromHelpMenu();
    settle(800);
    panel->searchModes()->showSearchMode(true, true);
    // There may be no animation to hold, and then the picture shows the mode as the switch left
    // it.
    if (QAbstractAnimation* crossFade = panel->searchModes()->modeAnimation()) {
        // Paused first, so that the settling below cannot carry the fade further. A fade of 400 ms
        // at 0.5 stands at 200; at 1.0 the time equals the total duration, which makes Qt end the
        // animation, so that picture shows the finished switch.
        crossFade->pause();
        crossFade->setCurrentTime(int(crossFade->totalDuration() * partOfTheWay));
    }
    settle(100);
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    shots::rememberSource(picture.get(), window);
    return picture;
}

}  // namespace

SORVANE_SCREENSHOT("search_window_strategy_to_basic_halfway")
{
    return strategyModeSwitchShot(0.5);
}

SORVANE_SCREENSHOT("search_window_strategy_to_basic_end")
{
    return strategyModeSwitchShot(1.0);
}

/*
 * Runs the strategy assistant inside one search window, from making it on first use to turning a
 * finished strategy into a search. Showing and hiding both go through showStrategyPaneWithFlag(),
 * which swaps the Search and Reset buttons for the navigation bar and flips isStrategyVisible_.
 * Continue leads through navigationAction(): a location step must first yield a usable location
 * list, other steps just advance, and the end step closes the assistant and may start the search
 * on the window's search road. Strategies are saved from the assistant's view history, either as
 * the last one used or under a name the user gives.
 */
#include "search_window/ui/QVSVStrategyHosting.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/views/ViewHandles.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "search_window/NamedSets.h"
#include "search_window/QVSVSearchRoad.h"
#include "search_window/SearchWindowMessages.h"
#include "search_window/StrategyAssistantInstall.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVNamedSetSheets.h"
#include "search_window/ui/QVSVSearchModes.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "strategy/StrategyBuilders.h"
#include "strategy/StrategyKeys.h"
#include "strategy/StrategyRecords.h"
#include "strategy/ui/QVSVSMSuperview.h"
#include "strategy/ui/QVSVStrategyCntrl.h"

#include "ui_SearchPanel.h"

#include <QPushButton>

namespace k = strategy_keys;

namespace {
// The files and packages pane, whose kind lists lie under the assistant.
constexpr int kFilesPaneTag = 1;
}  // namespace

QVSVStrategyHosting::QVSVStrategyHosting(QVSVSearchPanel& window) : window_(window)
{
    // The assistant is there once a search window can host it; Window > Strategy Assistant asks the key
    // search window to show it.
    if (!strategy_assistant::isInstalled()) {
        // This handler is shared by all search windows and installed by the first. It captures
        // nothing from that window, so it stays valid after the window closes; the handle in the
        // notification says which window is meant.
        strategy_assistant::setShowAssistant([](pl::HandleId searchWindow) {
            pl::NotificationCenter::defaultCenter().post(search_messages::kShowStrategyFromHelpMenu, QVariant::fromValue(searchWindow));
        });
    }
    Ui::SearchPanel& ui = window_.outlets();
    connect(ui.backStrategyBtn, &QPushButton::clicked, this, [this] { navigationAction(kBack); });
    connect(ui.continueStrategyBtn, &QPushButton::clicked, this, [this] { navigationAction(kContinue); });
    // Close Assistant hides it.
    connect(ui.closeStrategyBtn, &QPushButton::clicked, this, [this] {
        if (isStrategyVisible_)
            showStrategyPaneWithFlag(kShowOrHide);
    });
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    const QVariant windowObject = HandleForView(window_.panel());
    // Filtering by this panel's handle keeps one window from reacting to another window's
    // assistant. A null rectangle means that no frame was remembered, so there is nothing to undo.
    center.addObserver(&observerContext_, k::strategyVisibilityTerminated, windowObject, [this](const pl::Notification&) {
        // The criteria area gets back the frame it had before the assistant came.
        if (!oldMainViewRect_.isNull()) {
            window_.outlets().criteriaScrollView->setMinimumHeight(0);
            oldMainViewRect_ = QRect();
        }
    });
}

// The observers' lambdas capture this, so both contexts must be unregistered before the object
// goes.
QVSVStrategyHosting::~QVSVStrategyHosting()
{
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    pl::NotificationCenter::defaultCenter().removeObservers(&saveObserverContext_);
}

void QVSVStrategyHosting::strategyCntrl()
{
    // Callers may call this freely: an existing assistant is kept with its history, and the
    // observer below is registered just once.
    if (strategyCntrl_)
        return;
    // Over the viewport, the assistant's steps are among the window's accessible controls.
    QWidget* area = window_.outlets().criteriaScrollView->viewport();
    strategyCntrl_ = QVSVStrategyCntrl::initWithFrame(area->rect(), QVSVSearchRoad::emptyCriteria(), area);
    strategyCntrl_->startBasketView().setEmptyCriteria(strategy_builders::emptyBasketCriteria());
    strategyCntrl_->addView(strategy_step::kStart, true);
    pl::NotificationCenter::defaultCenter().addObserver(
        &observerContext_, k::updateContinueBtn, HandleForView(window_.panel()), [this](const pl::Notification& n) {
            // A notification without the enable entry reads as false and so disables Continue.
            window_.outlets().continueStrategyBtn->setEnabled(n.userInfo.value(k::enable).toBool());
        });
}

void QVSVStrategyHosting::rememberCriteriaFrame()
{
    // While the assistant is shown, the area may no longer have its own frame, so the one
    // remembered earlier is kept.
    if (!isStrategyVisible_)
        oldMainViewRect_ = window_.outlets().criteriaScrollView->geometry();
}

void QVSVStrategyHosting::updateBackButton()
{
    window_.outlets().backStrategyBtn->setEnabled(strategyCntrl_ && !strategyCntrl_->hystoryIsEmpty());
}

// This is a toggle: whether it shows or hides depends on the current visibility, not on the flag.
// The flag only chooses how to show, so even kNewStrategy hides an assistant that is visible.
// Callers who want it shown must check isStrategyVisible_ first.
void QVSVStrategyHosting::showStrategyPaneWithFlag(int flag)
{
    strategyCntrl();
    Ui::SearchPanel& ui = window_.outlets();
    // A mode cross-fade that moves the navigation bar ends before the bar changes again.
    if (window_.searchModes())
        window_.searchModes()->waitUntilAnimationIsTerminated();
    const bool wasVisible = isStrategyVisible_;
    if (!wasVisible && window_.isBasicMode() && window_.searchModes())
        window_.searchModes()->showSearchMode(false, false);  // the assistant lives over the criteria area
    ui.strategyNavView->setVisible(!wasVisible);
    ui.searchBtn->setVisible(wasVisible);
    ui.resetBtn->setVisible(wasVisible);
    // The assistant covers the files pane's kind lists: they leave the Tab order while it is shown.
    if (window_.criteriaHosting() && window_.criteriaHosting()->isBuilt())
        if (QVSVCriteriaPane* files = window_.criteriaHosting()->viewForTag(kFilesPaneTag))
            files->setListsEnabled(wasVisible);
    // A new strategy starts from reset criteria panes and has no earlier step, so Back is off. In
    // the other cases the assistant's existing panel is shown or hidden with its history intact.
    if (flag == kNewStrategy && !wasVisible) {
        if (window_.criteriaHosting() && window_.criteriaHosting()->isBuilt())
            window_.criteriaHosting()->resetAction();
        ui.backStrategyBtn->setEnabled(false);
        strategyCntrl_->showNewPanel();
    } else {
        updateBackButton();
        strategyCntrl_->showPanel(!wasVisible);
    }
    // The flag flips only after the panels have switched, so code called during the switch still
    // sees the old visibility.
    isStrategyVisible_ = !wasVisible;
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    if (isStrategyVisible_) {
        // kShowAsItWas leaves Continue as the current step last set it, possibly disabled.
        if (flag != kShowAsItWas)
            ui.continueStrategyBtn->setEnabled(true);
        // The save request is heard only while the assistant is shown. It has its own context
        // object, so dropping it on hiding leaves the observers on observerContext_ in place.
        center.addObserver(&saveObserverContext_, k::saveStrategy, HandleForView(window_.panel()),
                           [this](const pl::Notification&) { saveStrategy(strategyDataToSave(), false); });
    } else {
        center.removeObservers(&saveObserverContext_);
    }
}

void QVSVStrategyHosting::showStrategyFromHelpMenu()
{
    // Going on would hide the visible assistant, since the call below toggles; a beep answers
    // instead.
    if (isStrategyVisible_) {
        pl::beep();
        return;
    }
    rememberCriteriaFrame();
    strategyCntrl();
    showStrategyPaneWithFlag(kNewStrategy);
}

void QVSVStrategyHosting::showStrategyAction(int tag)
{
    rememberCriteriaFrame();
    // Tag 3 brings back an assistant that exists and is hidden, and never makes one. Tag 1 starts
    // afresh, but not over a visible assistant. Other tags do nothing more.
    if (tag == kShowAsItWas) {
        if (strategyCntrl_ && !isStrategyVisible_)
            showStrategyPaneWithFlag(kShowAsItWas);
        return;
    }
    if (tag == kNewStrategy && !isStrategyVisible_) {
        strategyCntrl();
        showStrategyPaneWithFlag(kNewStrategy);
    }
}

void QVSVStrategyHosting::navigationAction(int tag)
{
    if (!strategyCntrl_)
        return;
    Ui::SearchPanel& ui = window_.outlets();
    if (tag == kBack) {
        strategyCntrl_->addView(-1, false);
        // The step being left may have disabled Continue, so going back turns it on again.
        ui.continueStrategyBtn->setEnabled(true);
        updateBackButton();
        return;
    }
    QVSVScanListCntrl* list = window_.scanListCntrl();
    // Steps other than the location step have nothing to refuse. On the location step this turns
    // false until the list delivers a request, so a missing or refusing list keeps the user there.
    bool accepted = true;
    if (strategyCntrl_->isLocationView()) {
        QVariantMap request;
        accepted = false;
        if (list) {
            // The strategy mark is set only around this one call, so that ordinary searches do not
            // find it on the shared list.
            list->setIsStrategy(true);
            accepted = list->listToScan(request, true);
            list->setIsStrategy(false);
        }
        if (accepted) {
            // The list cannot be null here, because only a list can have set accepted back to
            // true.
            list->setOriginalStrategyLocations(request);
            strategyCntrl_->addLocationsController(list);
        }
    }
    if (!strategyCntrl_->isEndView()) {
        // The order of the tests matters: continueStrategy() runs only after acceptance, and the
        // second isLocationView() already asks about the step it led to. Arriving at a location
        // step loads the criteria gathered so far into the panes.
        if (accepted && strategyCntrl_->continueStrategy() && strategyCntrl_->isLocationView()
            && window_.criteriaHosting() && window_.criteriaHosting()->isBuilt())
            window_.criteriaHosting()->setControlsValueFromCriteria(strategyCntrl_->currCriteria());
        updateBackButton();
        return;
    }
    // The options are read while the end step is still showing, before the next line hides the
    // assistant. It closes whether or not a search follows.
    const QVariantMap options = strategyCntrl_->endOptions();
    showStrategyPaneWithFlag(kShowOrHide);
    QVSVSearchRoad* road = window_.searchRoad() ? &window_.searchRoad()->road() : nullptr;
    if (options.value(k::install).toBool() && road) {
        if (road->isSearching()) {
            pl::beep();  // one search at a time; the strategy stays as it is
            return;
        }
        // One snapshot of the history feeds both the search and the "last used" record, so the two
        // describe the same strategy. The road gets the strategy before the search starts.
        const QVariantList history = strategyDataToSave();
        const QVariantMap request = strategy_records::searchRequest(history);
        road->setStrategyDict(request);
        road->proceedToSearchWithDict(request);
        saveStrategy(history, true);
    }
    updateBackButton();
}

QVariantList QVSVStrategyHosting::strategyDataToSave() const
{
    if (!strategyCntrl_)
        return {};
    // Without a location list the strategy is still put together, with an empty list of original
    // locations.
    QVSVScanListCntrl* list = window_.scanListCntrl();
    return strategy_records::strategyDataToSave(strategyCntrl_->viewHistory(), strategyCntrl_->endOptions(),
                                                list ? list->originalStrategyLocationsArray() : QVariantList());
}

void QVSVStrategyHosting::saveStrategy(const QVariantList& history, bool lastUsed)
{
    const QByteArray description =
        window_.searchRoad() ? window_.searchRoad()->descriptionData() : QByteArray();
    const QVariantMap record = strategy_records::strategyRecord(history, description);
    // The last used strategy goes straight to the preferences, replacing the one before it without
    // a question. Any other save asks for a name in a sheet on this window.
    if (lastUsed) {
        if (QVSVPreferences* prefs = GetGlobalPrefs()) {
            prefs->setObject(record, k::lastStrategyUsedPreference);
            prefs->saveDefaults();
        }
        return;
    }
    named_sets::SaveRequest request;
    request.key = named_sets::kSavedStrategyKey;
    request.value = record;
    QVSVNamedSetSave::sharedControl().askNameToSave(request, window_.panel());
}

void QVSVStrategyHosting::installSavedStrategy(const QVariantMap& saved)
{
    const QVariantList history = saved.value(k::viewHistory).toList();
    if (history.isEmpty()) {
        pl::beep();
        return;
    }
    rememberCriteriaFrame();
    strategyCntrl();
    // The locations come from the last criteria in the history and go into the window's list
    // before the assistant replays the strategy.
    const QVariantMap last = strategy_records::lastCriteria(history);
    if (QVSVScanListCntrl* list = window_.scanListCntrl()) {
        list->setListToScan(last, false);
        list->setOriginalStrategyLocations(last);
        strategyCntrl_->addLocationsController(list);
    }
    strategyCntrl_->installSavedStrategy(saved);
    if (window_.criteriaHosting() && window_.criteriaHosting()->isBuilt())
        window_.criteriaHosting()->setControlsValueFromCriteria(strategyCntrl_->currCriteria());
    // kNewStrategy would reset the panes just filled and open a new panel, so the plain toggle is
    // used, and only when the assistant is hidden, as it would otherwise close.
    if (!isStrategyVisible_)
        showStrategyPaneWithFlag(kShowOrHide);
    updateBackButton();
}

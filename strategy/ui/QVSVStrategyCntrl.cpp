/*
 * Runs the strategy assistant for one search window. The history decides which step is current and
 * calls back to show or hide it; this controller then fits the pane to its contents, enlarges the
 * criteria area where needed and centres the pane in the container. The panes work on rule objects
 * kept in steps_, so a saved strategy goes into the history first and is copied into the controls
 * afterwards. The scan list is reached through adapters that hold it weakly and are handed out as
 * plain pointers, so they must stay owned here while the history and panes use them.
 */
#include "strategy/ui/QVSVStrategyCntrl.h"

#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui/views/ViewHandles.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "strategy/ui/QVSVStrategyStepViews.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

namespace k = strategy_keys;

namespace {

// The steps' view of the search window's location list.
class ScanListLocations : public QVSVStrategyLocations {
public:
    explicit ScanListLocations(QVSVScanListCntrl* list) : list_(list) {}
    // Once the list has been destroyed, the answer is -1 and the caller's array is left untouched.
    int checkForLocations(QVariantList* locations) override { return list_ ? list_->checkForLocations(locations) : -1; }
    // The strategy's own locations: what step 9 fixed (or a replay put back).
    QVariantList locationsArray() override { return list_ ? list_->originalStrategyLocationsArray() : QVariantList(); }

private:
    QPointer<QVSVScanListCntrl> list_;
};

// A drag of sub-locations is the strategy's when one of the source's ancestors is a row the strategy
// took (and, with labels, a row of one of them).
class ScanListDropRules : public QVSVStrategyDropRules {
public:
    explicit ScanListDropRules(QVSVScanListCntrl* list) : list_(list) {}
    bool dragIsFromStrategyLocation(const QObject* source, const QList<int>* labels) const override
    {
        if (!list_)
            return false;
        // Climbs from the widget the drag began in to its top-level window. A null source, as with
        // a drag from another application, or one that is not a widget ends the loop at once and
        // gives false.
        for (auto* view = qobject_cast<const QWidget*>(source); view; view = view->parentWidget()) {
            if (labels ? list_->labelIsMarked(view, *labels) : list_->viewWasChosen(view))
                return true;
        }
        return false;
    }

private:
    QPointer<QVSVScanListCntrl> list_;
};

}  // namespace

std::unique_ptr<QVSVStrategyCntrl> QVSVStrategyCntrl::initWithFrame(const QRect& frame, const QVariantMap& emptyCriteria,
                                                                     QWidget* holder)
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<QVSVStrategyCntrl> controller(new QVSVStrategyCntrl(frame, holder));
    controller->steps_.start.setEmptyCriteria(emptyCriteria);
    return controller;
}

QVSVStrategyCntrl::QVSVStrategyCntrl(const QRect& frame, QWidget* holder) : wRect_(frame), holder_(holder)
{
    services_.beep = [] { pl::beep(); };
    services_.askSameBasket = [] {
        return QVSVErrorDelegate::sharedControl().askToTheUserWithView(k::sameBasketKey, QString(), {}, k::continueButtonKey,
                                                                      k::cancelButtonKey, QString(),
                                                                      k::askSameBasketPreference);
    };
    // The steps get the address of services_, whose aperture entry is filled in later by
    // addLocationsController.
    for (QVSVStrategyStep* step : steps_.all())
        step->setServices(&services_);
    mainView_ = QVSVSMSuperview::initWithFrame(wRect_, holder);
    // The container must exist before the panes, which are its children, and the panes before the
    // history, whose callbacks look them up in viewsArray_.
    makeSteps();
    history_ = std::make_unique<QVSVStrategyHistory>(
        steps_.all(), QVSVStrategyHistory::Display{[this](int i) { showStep(i); }, [this](int i) { hideStep(i); }});
    // Installed after the history is made, because placeStep, which the filter calls, reads
    // history_ without testing it.
    if (holder)
        holder->installEventFilter(this);
}

QVSVStrategyCntrl::~QVSVStrategyCntrl()
{
    // The callbacks capture this controller and its panes, so they are removed before either goes
    // away.
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    if (holder_)
        holder_->removeEventFilter(this);
    // Takes the step panes with it as children. They refer to the rules in steps_, a member that
    // is destroyed after this body has run.
    delete mainView_;
}

void QVSVStrategyCntrl::makeSteps()
{
    using namespace strategy_step;
    QWidget* parent = mainView_;
    // The loop below uses each slot without a test, so every step constant up to kCount needs its
    // pane here.
    viewsArray_[kStart] = new QVSVSMStart(steps_.start, parent);
    viewsArray_[kImage] = new QVSVSMImage(steps_.image, parent);
    viewsArray_[kMusic] = new QVSVSMMusic(steps_.music, parent);
    viewsArray_[kMovie] = new QVSVSMMovie(steps_.movie, parent);
    viewsArray_[kText] = new QVSVSMText(steps_.text, parent);
    viewsArray_[kDocuments] = new QVSVSMDocument(steps_.documents, parent);
    viewsArray_[kMusicInfo] = new QVSVSMMusicInfo(steps_.musicInfo, parent);
    viewsArray_[kVisibility] = new QVSVSMVisibility(steps_.visibility, parent);
    viewsArray_[kMatchKind] = new QVSVSMMatchKind(steps_.matchKind, parent);
    viewsArray_[kLocation] = new QVSVSMLocation(parent);
    viewsArray_[kStartBasket] = new QVSVSMStartBasket(parent);
    viewsArray_[kLabel] = new QVSVSMLabel(steps_.label, parent);
    viewsArray_[kKeep] = new QVSVSMKeep(steps_.keep, parent);
    viewsArray_[kDuplicateIn] = new QVSVSMDuplicateIn(steps_.duplicateIn, parent);
    viewsArray_[kGroups] = new QVSVSMGroups(steps_.groups, parent);
    viewsArray_[kMarkCopy] = new QVSVSMMarkCopy(steps_.markCopy, parent);
    viewsArray_[kEnd] = new QVSVSMEnd(steps_.end, parent);
    for (QVSVSMSuperview* step : viewsArray_) {
        // An explicit hide keeps a pane hidden when the container is shown; otherwise Qt would
        // show all the children together.
        step->hide();
        // A step that folds or unfolds is fitted again while it is shown.
        pl::NotificationCenter::defaultCenter().addObserver(&observerContext_, k::subviewChangedFrame, HandleForView(step),
                                                            [this, step](const pl::Notification&) {
                                                                if (step->isVisible())
                                                                    adjustViewSize();
                                                            });
    }
}

QVSVSMSuperview* QVSVStrategyCntrl::stepView(int index) const
{
    // A negative or too large index gives null, which the callers take as no step.
    return index >= 0 && index < strategy_step::kCount ? viewsArray_[size_t(index)] : nullptr;
}

void QVSVStrategyCntrl::syncStep(int index)
{
    QVSVSMSuperview* view = stepView(index);
    // Panes that match no branch have nothing to copy here: the location tables, Keep and Mark
    // Copy reload their lists whenever they are shown, and steps 9 and 10 hold no choices.
    if (auto* popup = qobject_cast<QVSVSMPopupStep*>(view))
        popup->syncControls();
    else if (auto* kind = qobject_cast<QVSVSMKindStep*>(view))
        kind->syncControls();
    else if (auto* matrix = qobject_cast<QVSVSMMatrixStep*>(view))
        matrix->syncControls();
    else if (auto* groups = qobject_cast<QVSVSMGroups*>(view))
        groups->syncControls();
    else if (auto* end = qobject_cast<QVSVSMEnd*>(view))
        end->syncControls();
}

void QVSVStrategyCntrl::showStep(int index)
{
    QVSVSMSuperview* view = stepView(index);
    if (!view)
        return;
    view->show();
    view->raise();
    adjustViewSize();
}

void QVSVStrategyCntrl::hideStep(int index)
{
    if (QVSVSMSuperview* view = stepView(index))
        view->hide();
}

void QVSVStrategyCntrl::addView(int index, bool forward)
{
    history_->addView(index, forward);
}

bool QVSVStrategyCntrl::continueStrategy()
{
    return history_->continueStrategy();
}

void QVSVStrategyCntrl::addLocationsController(QVSVScanListCntrl* scanList)
{
    locations_ = std::make_unique<ScanListLocations>(scanList);
    // The Aperture the libraries row's own look found: the window's thread reads no bundle or library.
    services_.aperture = [list = QPointer<QVSVScanListCntrl>(scanList)] {
        // The list is looked up at each call, so a destroyed list or a missing libraries row gives
        // empty facts instead of a stale pointer.
        const QVSVASLocationCntrl* row = list ? list->appsSupport() : nullptr;
        return row ? strategy_builders::ApertureFacts{row->apertureApplication(), row->apertureVersion()}
                   : strategy_builders::ApertureFacts{};
    };
    dropRules_ = std::make_unique<ScanListDropRules>(scanList);
    history_->addLocationsController(locations_.get());
    static_cast<QVSVSMKeep*>(viewsArray_[strategy_step::kKeep])->setDropRules(dropRules_.get());
    static_cast<QVSVSMMarkCopy*>(viewsArray_[strategy_step::kMarkCopy])->setDropRules(dropRules_.get());
    // A change of the strategy's locations resets the steps that list them.
    if (locationsObserver_)
        pl::NotificationCenter::defaultCenter().removeObserver(locationsObserver_);
    // Zero means no observer. Calling this again therefore never leaves two of them, and a null
    // list leaves none.
    locationsObserver_ = 0;
    if (scanList)
        locationsObserver_ = pl::NotificationCenter::defaultCenter().addObserver(
            &observerContext_, k::strategyLocationsChanged, HandleForView(scanList->panelWindow()),
            [this](const pl::Notification&) {
                // The observer is tied to the list's own panel window, so a change in another
                // search window does not reset these steps.
                for (int index : {strategy_step::kLabel, strategy_step::kKeep, strategy_step::kDuplicateIn,
                                  strategy_step::kMarkCopy})
                    steps_.all()[size_t(index)]->strategyLocationsChanged();
            });
}

void QVSVStrategyCntrl::showNewPanel()
{
    // The history puts the new strategy's step in place before the container slides in.
    history_->showNewStrategy();
    showPanel(true);
}

void QVSVStrategyCntrl::showPanel(bool show)
{
    if (show)
        adjustViewSize();
    mainView_->showWithAnimation(show);
}

void QVSVStrategyCntrl::installSavedStrategy(const QVariantMap& record)
{
    // The rules must hold the record before the panes are synchronised, since syncStep reads
    // nothing but the rules.
    history_->installSavedStrategy(record);
    for (int index = 0; index < strategy_step::kCount; ++index)
        syncStep(index);
}

// The step's width is the holder's less 24, kept between 240 and 500: a holder of 400 gives 376,
// one of 200 gives 240, one of 800 gives 500.
void QVSVStrategyCntrl::adjustViewSize()
{
    QWidget* holder = mainView_->parentWidget();
    // Before the history is made, -1 finds no pane and the method leaves without placing anything.
    const int shown = history_ ? history_->shownStep() : -1;
    QVSVSMSuperview* step = stepView(shown);
    if (!holder || !step)
        return;
    // A narrow criteria area narrows the step rather than cutting it.
    step->setFixedWidth(std::max(240, std::min(QVSVSMSuperview::kStepWidth, holder->width() - 24)));
    // Comes after the width is fixed, because the height of wrapped text depends on it.
    step->fitToContents();
    // The 90 covers the 60 that placeStep leaves above the step and 30 below it.
    const int needed = step->height() + 90;
    if (holder->height() < needed) {
        // Over a scroll area's viewport, the scroll area is what grows.
        auto* area = qobject_cast<QAbstractScrollArea*>(holder->parentWidget());
        // Adds what surrounds the viewport: needed 490, viewport 400 and area 420 give a minimum
        // of 510, so the viewport itself reaches 490.
        if (area && area->viewport() == holder)
            area->setMinimumHeight(needed + area->height() - holder->height());
        else
            holder->setMinimumHeight(needed);
    }
    mainView_->resize(holder->size());
    placeStep();
}

void QVSVStrategyCntrl::placeStep()
{
    QVSVSMSuperview* step = stepView(history_->shownStep());
    if (!step)
        return;
    // A container 800 wide and a step 500 wide give x = 400 - 250 = 150.
    step->move(mainView_->width() / 2 - step->width() / 2, 60);
}

bool QVSVStrategyCntrl::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the holder while the container is visible; a hidden one takes the holder's size when
    // it is next shown. The event is not consumed, so the holder still handles its own resize.
    if (watched == holder_ && event->type() == QEvent::Resize && mainView_->isVisible()) {
        mainView_->resize(holder_->size());
        placeStep();
    }
    return QObject::eventFilter(watched, event);
}

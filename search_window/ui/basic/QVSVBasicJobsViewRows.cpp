// The collections' rows: where each stands, and their animations as they are shown and hidden.

#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicJobsViewInternal.h"

#include "search_window/ui/basic/QVSVJobMatrix.h"

#include <QAbstractButton>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace basic_jobs;
using namespace basic_jobs_view_internal;

namespace {

// Places the rows and animates them as they come and go. showJobs and hideJobs take the tags one
// at a time: showOneJob or hideOneJob starts a sequence, and the caller spins the event loop until
// showHideJobsDidEnd clears the flag that marks it as running. Showing first makes room and then
// fades the row in; hiding fades first and then takes the room away. During a step the rows
// beneath get a temporary resizing mask, and the end of the step puts the saved masks back.
constexpr float kEmptyListPosition = 69;
constexpr float kAfterLastPosition = 13;
constexpr float kBelowBottomLine = -13;

// The argument is the state of the shift key at the start of a step: holding it gives the slow
// duration.
int stepDuration(bool slow) { return slow ? NSView_extension::kSlowAnimationDuration : NSView_extension::kDefaultAnimationDuration; }

// A curve with a soft start and end, used when the view grows for a new row; shrinking keeps the
// animation's default linear pace.
QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

// Entries may be null, so users of this list test each one. The box is not among them and has to
// be handled apart.
QList<QWidget*> QVSVBasicJobsView::rowControls(const CollectionViews& views) const
{
    return {views.triangle, views.check, views.field1};
}

void QVSVBasicJobsView::hideAllJobs()
{
    for (auto& [tag, views] : dictViews_) {
        for (QWidget* view : rowControls(views))
            if (view) {
                view->hide();
                SetAutoresizingMask(view, kViewMinYMargin);
            }
        if (views.box)
            views.box->hide();
    }
}

// Finds the base height for a row from the first visible row with a larger tag, so visible must be
// in ascending order. With {3, 7, 9} and tag 4 the icon of 7 decides; if it has y 40 and height
// 20, the answer is 40 - 10 - 5 = 25. Callers add the row height themselves.
float QVSVBasicJobsView::positionForTag(int tag, const QList<int>& visible) const
{
    if (visible.isEmpty())
        return kEmptyListPosition;
    for (const int other : visible) {
        if (other <= tag)
            continue;
        const QRect icon = ViewFrame(dictViews_.at(other).check);
        return float(icon.y()) - float(icon.height()) / 2 - kRowGap;
    }
    // Also serves as a mark: callers compare with this constant to learn that no visible row has a
    // larger tag, and then use kBelowBottomLine instead.
    return kAfterLastPosition;
}

void QVSVBasicJobsView::moveControls(const CollectionViews& views, float line, bool showJobsView)
{
    for (QWidget* view : rowControls(views)) {
        if (!view)
            continue;
        const QRect frame = ViewFrame(view);
        SetViewFrame(view, QRect(frame.x(), static_cast<int>(std::lround(line - frame.height() / 2.0f)), frame.width(),
                                 frame.height()));
    }
    if (showJobsView && views.box && views.check) {
        QVSVBasicJobChoiceView* box = views.box;
        const QRect icon = ViewFrame(views.check);
        makeHiddenAndAppendView(box, float(icon.y()), float(width()));
        // The height is read only after the call above has prepared the box. The box then ends
        // where the icon begins, so it hangs directly under its row.
        SetViewFrame(box, QRect(0, icon.y() - box->height(), width(), box->height()));
    }
}

void QVSVBasicJobsView::showControls(const CollectionViews& views)
{
    for (QWidget* view : rowControls(views))
        if (view)
            view->show();
}

QList<QWidget*> QVSVBasicJobsView::moveLocationViewDown(float line, int exceptTag) const
{
    QList<QWidget*> targets;
    for (const int tag : visibleViews()) {
        if (tag == exceptTag)
            continue;
        const CollectionViews& views = dictViews_.at(tag);
        // Only rows whose icon starts below the line are gathered; those at or above it keep their
        // own masks.
        if (ViewFrame(views.check).y() >= line)
            continue;
        // The box goes with its row even when closed, and may be null; saveMasks skips null
        // entries.
        targets << views.check << views.field1 << views.triangle << views.box;
    }
    return targets;
}

void QVSVBasicJobsView::setJobsHeight(int height)
{
    // Inside a parent, the parent takes the new height first and this view then fills it; a view
    // that is itself a window changes only its own frame.
    if (QWidget* superview = parentWidget(); superview && !isWindow()) {
        superview->resize(superview->width(), height);
        setFrame(QRect(0, 0, superview->width(), height));
    } else {
        setFrame(QRect(frame().x(), frame().y(), width(), height));
    }
}

void QVSVBasicJobsView::saveMasks(const QList<QWidget*>& views, unsigned mask)
{
    for (QWidget* view : views) {
        if (!view)
            continue;
        const bool saved = std::any_of(originalResizingMasks_.cbegin(), originalResizingMasks_.cend(),
                                       [view](const SavedMask& entry) { return entry.control == view; });
        // Only the first mask of a control is recorded. A second save before restoreMasks would
        // otherwise record the temporary mask as the original.
        if (!saved)
            originalResizingMasks_.append({view, AutoresizingMaskOf(view)});
        SetAutoresizingMask(view, mask);
    }
}

void QVSVBasicJobsView::restoreMasks()
{
    for (const SavedMask& saved : std::as_const(originalResizingMasks_))
        if (saved.control)
            SetAutoresizingMask(saved.control, saved.mask);
    // Emptied so that the next step records the masks afresh.
    originalResizingMasks_.clear();
}

bool QVSVBasicJobsView::showJobs(const QList<int>& tags, const QList<int>& visible, bool withAnimation)
{
    if (showJobIsAnimating_ && !waitUntilAnimationIsTerminated())
        return false;
    if (!withAnimation) {
        // Taken once before the loop, because setJobsHeight changes height() and each new height
        // is counted from the starting one.
        const int height = this->height();
        int i = 0;
        for (const int tag : tags) {
            const auto found = dictViews_.find(tag);
            if (found == dictViews_.end())
                continue;
            // Counts only tags that have an entry, so an unknown tag leaves no gap.
            ++i;
            const float p = positionForTag(tag, visible);
            const float line = p == kAfterLastPosition ? kBelowBottomLine : p + float(kRowHeight * i);
            const int newHeight = height + kRowHeight * i;
            setJobsHeight(newHeight);
            moveControls(found->second, line - float(newHeight), true);
            showControls(found->second);
        }
        return true;
    }
    // Several rows are shown one after another, so that each lands where showing it alone puts it.
    for (const int tag : tags) {
        showOneJob(tag, visibleViews());
        if (!waitUntilAnimationIsTerminated())
            return false;
    }
    return true;
}

void QVSVBasicJobsView::showOneJob(int tag, const QList<int>& visible)
{
    const auto found = dictViews_.find(tag);
    if (found == dictViews_.end())
        return;
    const CollectionViews& views = found->second;
    const int height = this->height();
    const float p = positionForTag(tag, visible);
    const float line = p == kAfterLastPosition ? kBelowBottomLine : p + float(kRowHeight);
    moveControls(views, line, true);
    const QList<QWidget*> targets = moveLocationViewDown(line, tag);

    shiftKeyDown_ = shiftKeyHeld();
    const int duration = stepDuration(shiftKeyDown_);
    saveMasks(targets, kViewMaxYMargin);
    // Set before the animation starts, since waitUntilAnimationIsTerminated would otherwise return
    // at once.
    showJobIsAnimating_ = true;

    auto* resize = new QVariantAnimation();
    resize->setStartValue(height);
    resize->setEndValue(height + kRowHeight);
    resize->setDuration(duration);
    resize->setEasingCurve(easeInEaseOut());
    connect(resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setJobsHeight(value.toInt()); });

    auto* fades = new QParallelAnimationGroup();
    for (QWidget* view : rowControls(views)) {
        if (!view)
            continue;
        // The effect starts at opacity 0 while the controls are still hidden, so when showControls
        // reveals them after the resize they do not flash before the fade.
        auto* fade = new QPropertyAnimation(fadeEffectOf(view, 0.0), "opacity", fades);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(duration);
    }
    auto* step = new QSequentialAnimationGroup(this);
    step->addAnimation(resize);
    // The lambda holds its own copy of the views, as the reference in this function is gone by the
    // time the resize ends.
    connect(resize, &QAbstractAnimation::finished, this, [this, views] { showControls(views); });
    step->addAnimation(fades);
    stepAnimation_ = step;
    connect(step, &QAbstractAnimation::finished, this, [this, step, views] {
        for (QWidget* view : rowControls(views))
            if (view)
                view->setGraphicsEffect(nullptr);
        if (views.field1)
            setAttributedStringToTitleFields({views.field1}, Qt::AlignLeft);
        step->deleteLater();
        // Comes last because it clears the flag: whoever waits on it finds the effects already
        // removed.
        showHideJobsDidEnd(true);
    });
    step->start();
}

bool QVSVBasicJobsView::hideJobs(const QList<int>& tags, const QList<int>& visible, bool)
{
    if (hideJobIsAnimating_ && !waitUntilAnimationIsTerminated())
        return false;
    // One row always stays; several rows leave one after another.
    int taken = 0;
    for (const int tag : visible) {
        // With {3, 4, 7} visible and all three to be hidden, 3 and 4 leave; then 3 - 2 = 1 and the
        // loop stops with 7 still there.
        if (visible.size() - taken == 1)
            break;
        if (!tags.contains(tag))
            continue;
        // Asks for the visible rows again, because the list passed in still names those that have
        // already left.
        hideOneJob(tag, visibleViews());
        if (!waitUntilAnimationIsTerminated())
            return false;
        ++taken;
    }
    return true;
}

void QVSVBasicJobsView::hideOneJob(int tag, const QList<int>& visible)
{
    const auto found = dictViews_.find(tag);
    if (found == dictViews_.end() || visible.size() < 2)
        return;
    const CollectionViews& views = found->second;
    hideJobIsAnimating_ = true;
    indexesToHide_.clear();
    int height = this->height();
    // Gathers the rows beneath this one, which must hold their place while the view shrinks.
    const QList<QWidget*> targets = moveLocationViewDown(float(ViewFrame(views.check).y()), tag);
    const QList<QWidget*> fading = rowControls(views);
    // The open box leaves with its row; it is not faded, as the titles in it carry effects of their own.
    QPointer<QVSVBasicJobChoiceView> openBox;
    if (views.box && !views.box->isHidden()) {
        // An open box takes its own height away together with that of the row, so the view shrinks
        // once for both.
        height -= views.box->height();
        openBox = views.box;
        if (views.triangle) {
            ToggleHold hold(trianglesFlag());  // the box leaves with its row, unanimated
            views.triangle->setChecked(false);
        }
    }
    indexesToHide_ << tag;
    height -= kRowHeight;

    shiftKeyDown_ = shiftKeyHeld();
    const int duration = stepDuration(shiftKeyDown_);
    saveMasks(targets, kViewMaxYMargin);

    auto* fades = new QParallelAnimationGroup();
    for (QWidget* view : fading) {
        if (!view)
            continue;
        auto* fade = new QPropertyAnimation(fadeEffectOf(view, 1.0), "opacity", fades);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(duration);
    }
    auto* resize = new QVariantAnimation();
    resize->setStartValue(this->height());
    resize->setEndValue(height);
    resize->setDuration(duration);
    connect(resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setJobsHeight(value.toInt()); });
    // The box disappears between the two phases, after the row has faded and before the view
    // shrinks. The guarded pointer covers a box destroyed in the meantime.
    connect(fades, &QAbstractAnimation::finished, this, [openBox] {
        if (openBox)
            openBox->hide();
    });
    auto* step = new QSequentialAnimationGroup(this);
    step->addAnimation(fades);
    step->addAnimation(resize);
    stepAnimation_ = step;
    connect(step, &QAbstractAnimation::finished, this, [this, step] {
        step->deleteLater();
        showHideJobsDidEnd(false);
    });
    step->start();
}

// Ends either kind of step. The flag for hiding is cleared only after the rows and choices have
// been dealt with, so a waiting caller finds them settled.
void QVSVBasicJobsView::showHideJobsDidEnd(bool wasShow)
{
    if (wasShow) {
        showJobIsAnimating_ = false;
        restoreMasks();
        return;
    }
    for (const int tag : std::as_const(indexesToHide_)) {
        const CollectionViews& views = dictViews_.at(tag);
        for (QWidget* view : rowControls(views) + QList<QWidget*>{views.box}) {
            if (!view)
                continue;
            view->hide();
            view->setGraphicsEffect(nullptr);
        }
        if (views.field1)
            setAttributedStringToTitleFields({views.field1}, Qt::AlignLeft);
        for (QVSVJobMatrix* matrix : std::as_const(matrixes_)) {
            // A job chosen in a collection that leaves is dropped with it, so that no choice stays
            // in force without a row to show it.
            if (matrix->tag() == tag && selectedJobTag_ != 0 && matrix->cellWithTag(selectedJobTag_)) {
                matrix->deselectAllCells();
                selectedJobTag_ = 0;
                clearInfoLine();
            }
        }
        // The option belonging to the leaving collection goes off for the same reason: 4 has the
        // iPhoto option and 7 the iTunes one.
        if (tag == 4 && deadImagesTag_ != 0)
            setiPhotoOption(false);
        if (tag == 7 && deadSongsTag_ != 0)
            setiTunesOption(false);
    }
    indexesToHide_.clear();
    hideJobIsAnimating_ = false;
    restoreMasks();
}

void QVSVBasicJobsView::animationDidEnd(QAbstractAnimation* animation)
{
    if (viewIsAnimating())
        NSView_extension::animationDidEnd(animation);
}

// Waits for the steps of the rows, not for the boxes. False means that the view was destroyed
// during the wait, so the caller must return without using its members.
bool QVSVBasicJobsView::waitUntilAnimationIsTerminated()
{
    return spinUntil(this, [this] { return !showJobIsAnimating_ && !hideJobIsAnimating_; });
}

// The counterpart for the boxes: it waits on viewIsAnimating and not on the row flags, and false
// has the same meaning.
bool QVSVBasicJobsView::waitUntilshowHideBoxAnimationIsTerminated()
{
    return spinUntil(this, [this] { return !viewIsAnimating(); });
}

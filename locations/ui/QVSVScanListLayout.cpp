/*
 * Stacks the rows of the list by computed y positions, animates them as they come, go or change
 * size, and keeps the row under the pointer where it shows. An animated change collects start and
 * end frames, hands them to a LocationViewAnimation, and lets restackRows set the exact positions
 * once the frames have run. The two animating flags and runningAnimation_ are shared by these
 * steps; waitUntilAnimationIsTerminated lets a change finish first, but turns the event loop, so
 * its callers stop when it answers false. The array gives the order of the location rows, while
 * the libraries row stands outside it and is placed by its y alone, which is why the layout steps
 * go through rowViewsInOrder.
 */
#include "locations/ui/QVSVScanListCntrl.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/NestedWaits.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanLocation.h"
#include "locations/ui/ScanListValues.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/SearchWindowMessages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

// Where the rows stand, how they come and go (the animations) and their sizes.

using scan_list_values::variantsOf;

namespace {

// In milliseconds, for the second part of adding a row: the fade that follows the slide.
constexpr int kFadeInDuration = 200;

}  // namespace

// Puts the new row into the array and the list in one go, then either shows it at once or slides
// the others apart and fades it in. A dict from which no controller can be made leaves the list
// untouched.
void QVSVScanListCntrl::addLocationViewWithDict(const QVariantMap& dict)
{
    // animatingView_ holds one row, so a second addition has to wait for the first. A removal
    // alone is not waited for here, so a row can enter the array while others are fading out.
    if (addItemIsAnimating_ && !waitUntilAnimationIsTerminated())
        return;
    std::unique_ptr<QVSVLocationController> made = QVSVLocationController::initWithDict(dict, this);
    if (!made)
        return;
    // From here the array owns the row through a plain pointer, and takeRowsAway deletes it.
    QVSVLocationController* row = made.release();
    QWidget* list = scanListView();
    QVSVScanLocation* view = row->locationView();
    const int index = dict.value(kIndexKey, -1).toInt();
    const bool intoSight = dict.value(kIntoSightKey).toBool();
    view->setParent(list);
    view->setRowWidth(list->width());
    // A box opening or closing grows the list by what it measured at its start: a row that came or went
    // meanwhile would leave the list too short for the open box, or rows over one another.
    connect(view, &QVSVScanLocation::boxDidSettle, this, [this] {
        // animatingView_ is set only while the others slide apart. During the fade that follows it
        // is null again, the rows already stand in their places, and a box that settles then has
        // to restack them itself.
        if (!removeItemIsAnimating_ && !(addItemIsAnimating_ && animatingView_))  // their ends restack
            restackRows();
    });
    // The list may have grown below its rows to keep a row under the pointer: a row that goes last goes
    // right under the rows.
    int rowsBottom = 0;
    for (const QWidget* shown : rowViewsInOrder())
        rowsBottom = qMax(rowsBottom, shown->y() + shown->height());
    int y = rowsBottom;
    // A missing or negative index appends, and one past the end is cut to the end: with 4 rows,
    // index 9 becomes 4.
    const qsizetype at = index < 0 ? locationViewsArray_.size() : qMin<qsizetype>(index, locationViewsArray_.size());
    if (index >= 0) {
        // Right under the row it follows in the array: the libraries row, which is not in the array but
        // follows the disks, moves down with the rows below, also when the new row is the array's last.
        const QWidget* above = at > 0 ? locationViewsArray_.at(at - 1)->locationView() : nullptr;
        // Without a row above, the new one starts at the top of the rows, which is not 0 while
        // room is kept above them.
        y = above ? above->y() + above->height() : topOfRows();
        // A new disk is placed no lower than the libraries row. If the row above ends at 120 and
        // the libraries row stands at 80, y becomes 80 and the libraries row moves down with the
        // rest.
        if (appsSupport_ && dict.value(LocationRowState::kIsDiskKey).toBool() && appsSupport_->locationView()->y() < y)
            y = appsSupport_->locationView()->y();
    }
    // Rows do not slide under the pointer: the list then takes the row at once and scrolls by its height.
    const PointedRow pointed = pointedRow();
    // Only rows at or below y get pushed down. With the pointer on a row above the insertion
    // nothing moves beneath it, so the slide may run.
    const bool holdPointedRow = pointed.view && pointed.view->y() >= y;
    const bool useAnimation = dict.value(kUseAnimationKey).toBool() && !holdPointedRow;
    // The larger of the two heights counts, so room kept below the rows is not lost while the
    // pointer is there: a list of 400 whose rows end at 300 grows to 440 for a row of 40.
    const int newHeight = qMax(list->height(), rowsBottom) + view->height();
    QList<ViewAnimationEntry> entries;
    if (useAnimation)
        entries.append(ViewAnimationEntry::move(list, list->geometry(), QRect(list->pos(), QSize(list->width(), newHeight))));
    else
        list->resize(list->width(), newHeight);
    // This runs before the row enters the array, otherwise the new row could be shifted by its own
    // height. The move includes a row standing exactly at y, whose place the new one takes.
    entries += moveLocationViewDownGreaterThan(y, view->height(), true, useAnimation);
    view->move(0, y);
    locationViewsArray_.insert(at, row);
    // The pointed row has moved down by now, while its shownAt dates from before the move, so the
    // list scrolls by the difference.
    if (holdPointedRow)
        showPointedRowWhereItWas(pointed);
    view->triangle()->setEnabled(true);
    // The tag is a running number and not the index, so a row keeps its tag when rows above it
    // come or go.
    view->setTag(++lastLocTag_);
    orderFocusChain();
    if (!useAnimation) {
        view->show();
        if (intoSight)
            scrollView_->ensureWidgetVisible(view, 0, 0);
        return;
    }
    shiftKeyDown_ = LocationViewAnimation::shiftKeyDown();
    // Stays set through both the slide and the fade, and is cleared when the fade has finished, so
    // a waiting caller sees one change and not two.
    addItemIsAnimating_ = true;
    animatingView_ = view;
    view->hide();
    auto* move = new LocationViewAnimation(entries, LocationViewAnimation::durationForShift(shiftKeyDown_),
                                           LocationViewAnimation::Curve::EaseInOut, this);
    runningAnimation_ = move;
    connect(move, &LocationViewAnimation::finished, this, [this, move, intoSight] {
        // The animation is still sending its signal here, so it is deleted later, from the event
        // loop.
        move->deleteLater();
        // Room the list kept for a row under the pointer goes now if the pointer left meanwhile.
        restackRows();
        // Scrolling comes after the restack, because only then does the row have its final
        // position.
        if (intoSight && animatingView_)
            scrollView_->ensureWidgetVisible(animatingView_, 0, 0);
        QList<ViewAnimationEntry> fade{ViewAnimationEntry::fade(animatingView_, ViewAnimationEntry::Effect::FadeIn)};
        if (animatingView_)
            animatingView_->show();
        // The slide is over: from now on a box that settles restacks the rows again.
        animatingView_ = nullptr;
        // A default duration of 0 carries over to the fade, so the addition does not linger on its
        // second part.
        const int duration = LocationViewAnimation::defaultDuration() == 0 ? 0 : kFadeInDuration;
        auto* fadeIn = new LocationViewAnimation(fade, duration, LocationViewAnimation::Curve::Linear, this);
        runningAnimation_ = fadeIn;
        connect(fadeIn, &LocationViewAnimation::finished, this, [this, fadeIn] {
            fadeIn->deleteLater();
            addItemIsAnimating_ = false;
        });
        fadeIn->start();
    });
    move->start();
}

// Maps the pointer into the list's coordinates and takes the last row that starts at or above it.
// With rows at 0, 40 and 80, a pointer at 95 gives the row at 80, and so does one far below it. If
// the list is scrolled by 50, shownAt is 30.
QVSVScanListCntrl::PointedRow QVSVScanListCntrl::pointedRow() const
{
    QWidget* viewport = scrollView_ ? scrollView_->viewport() : nullptr;
    if (!viewport || !viewport->isVisible())
        return {};
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    if (!viewport->rect().contains(at))
        return {};
    const int y = scanListView()->mapFrom(viewport, at).y();
    QWidget* found = nullptr;
    for (QWidget* view : rowViewsInOrder()) {
        // The first row is taken even when the pointer is above it, in room kept over the rows.
        // The others must start at or above the pointer, and since they come from the top the
        // search can end at the first that does not.
        if (!found || view->y() <= y)
            found = view;
        if (view->y() > y)
            break;
    }
    if (!found)
        return {};
    return {found, found->y() - scrollView_->verticalScrollBar()->value()};
}

void QVSVScanListCntrl::showPointedRowWhereItWas(const PointedRow& pointed)
{
    if (!pointed.view || !scrollView_)
        return;
    QWidget* list = scanListView();
    // The scroll value that puts the row back: a row now at 120 that showed at 30 needs 90.
    int wanted = pointed.view->y() - pointed.shownAt;
    // A list cannot scroll above its top, so the rows go down instead. A row now at 0 that showed
    // at 30 gives -30: each row moves down by 30 and the scroll value becomes 0.
    if (wanted < 0) {
        for (QWidget* view : rowViewsInOrder())
            view->move(0, view->y() - wanted);
        wanted = 0;
    }
    int rowsBottom = 0;
    for (const QWidget* view : rowViewsInOrder())
        rowsBottom = qMax(rowsBottom, view->y() + view->height());
    // To scroll to a value, the list must reach a whole viewport beyond it: 90 in a viewport of
    // 300 needs a height of 390, even if the rows end at 350.
    const int needed = wanted > 0 ? qMax(rowsBottom, wanted + scrollView_->viewport()->height()) : rowsBottom;
    if (list->height() < needed)
        list->resize(list->width(), needed);
    // A scroll bar cuts a value to its range, so the list must have grown before this.
    scrollView_->verticalScrollBar()->setValue(wanted);
}

// 0 after a plain restack, and more while showPointedRowWhereItWas keeps room above the rows.
int QVSVScanListCntrl::topOfRows() const
{
    const QList<QWidget*> views = rowViewsInOrder();
    return views.isEmpty() ? 0 : views.first()->y();
}

void QVSVScanListCntrl::pointerEntered()
{
    if (!(addItemIsAnimating_ || removeItemIsAnimating_) || !runningAnimation_)
        return;
    // Read before the animations are finished, because their ends move the rows and shownAt must
    // describe what the user saw.
    const PointedRow pointed = pointedRow();
    // Each end may start the next part of the change (a row fades in once it has its place).
    for (int part = 0; part < 3 && runningAnimation_ && runningAnimation_->isRunning(); ++part)
        runningAnimation_->stopAndFinish();
    restackRows(pointed.view ? pointed : pointedRow());  // the row it was on may have gone
}

void QVSVScanListCntrl::fitToRowsOnceLeft()
{
    if (isAnimating())
        return;  // the animation's end stacks the rows
    // With the pointer gone no row is held, so the rows stack from 0 and the list shrinks to their
    // height. If the pointer is back over a row, that row is held again.
    restackRows();
}

// With animation the rows stay put and their frames are returned; without it they move at once and
// the returned list is empty. For y 40 and offset 40, inclusive, rows at 0, 40 and 80 end at 0, 80
// and 120.
QList<ViewAnimationEntry> QVSVScanListCntrl::moveLocationViewDownGreaterThan(int y, int offset, bool inclusive,
                                                                             bool withAnimation)
{
    QList<ViewAnimationEntry> entries;
    for (QWidget* view : rowViewsInOrder()) {
        if (view->y() > y || (inclusive && view->y() == y)) {
            const QRect moved = view->geometry().translated(0, offset);
            if (withAnimation)
                entries.append(ViewAnimationEntry::move(view, view->geometry(), moved));
            else
                view->move(moved.topLeft());
        }
    }
    return entries;
}

// Returns frames and moves nothing, so repeated calls for several removed rows all start from the
// same geometry. The row at y itself, the one being removed, is left out.
QList<ViewAnimationEntry> QVSVScanListCntrl::moveLocationViewUpGreaterThan(int y, int offset)
{
    QList<ViewAnimationEntry> entries;
    for (QWidget* view : rowViewsInOrder()) {
        if (view->y() > y)
            entries.append(ViewAnimationEntry::move(view, view->geometry(), view->geometry().translated(0, -offset)));
    }
    return entries;
}

bool QVSVScanListCntrl::waitUntilAnimationIsTerminated()
{
    // This wait runs a nested event loop, which a quit cannot end: an animation that does not reach its
    // end in its own time (and a margin) is finished at once, so the wait always ends. The loop may close
    // the window and this list with it.
    constexpr qint64 kMarginMs = 1000;
    // Tested after each turn of the event loop, before any member is read.
    const QPointer<QVSVScanListCntrl> self(this);
    const NestedWaitScope scope;
    QElapsedTimer waited;
    waited.start();
    while (addItemIsAnimating_ || removeItemIsAnimating_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!self)
            return false;
        // Quit waits for no animation (one slowed by Shift lasts seconds): the rows take their places now.
        const bool quitting = ApplicationTerminatedNow();
        // An animation of 300 ms gets 1300 ms in all; without a running one just the margin
        // counts.
        const qint64 limit = (runningAnimation_ ? runningAnimation_->duration() : 0) + kMarginMs;
        if (!quitting && waited.elapsed() <= limit)
            continue;
        if (!runningAnimation_ || !runningAnimation_->isRunning())
            break;  // nothing left to finish: the rows stay as they are rather than the window hanging
        runningAnimation_->stopAndFinish();
        // Finishing one part may start the next, which gets its own time limit.
        waited.restart();
    }
    return true;
}

void QVSVScanListCntrl::activateAllTriangleLocation(bool enable)
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_))
        row->locationView()->triangle()->setEnabled(enable);
}

// ---- Removing ----

QStringList QVSVScanListCntrl::removeLocationItems(bool fromThisWindow)
{
    // Works on the selected rows. From this window the removal is also written to the stored lists
    // and its paths are returned; otherwise only the rows go, and the result names at most the
    // libraries row.
    if (!waitUntilAnimationIsTerminated())
        return {};
    QStringList paths;
    QList<int> removed;
    bool addedChanged = false;
    bool removedChanged = false;
    if (fromThisWindow)
        readStoredLists();
    // Counts the rows of the array, without the libraries row, so that one of them stays. With
    // three rows, all selected, the lower two go and the first remains.
    int remaining = int(locationViewsArray_.size());
    if (appsSupport_ && appsSupport_->locationView()->isSelected() && remaining >= 1) {
        paths.append(kApplicationSupportMarker);
        removeASLocationView(fromThisWindow);
        if (fromThisWindow) {
            pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId());
            savePreferences(false, false);
        }
    }
    // Runs from the last row up, so the indexes in removed are descending, and if not all selected
    // rows may go it is the topmost one that stays.
    for (int i = int(locationViewsArray_.size()) - 1; i >= 0 && remaining > 1; --i) {
        QVSVLocationController* row = locationViewsArray_.at(i);
        if (!row->locationView()->isSelected())
            continue;
        removed.append(i);
        --remaining;
        if (!fromThisWindow)
            continue;
        if (row->isDisk()) {
            // A disk is remembered as removed, whereas a folder is simply dropped from the added
            // ones. Each list is marked for saving only if it really changed.
            if (!removedDisks_.contains(row->path())) {
                removedDisks_.append(row->path());
                removedChanged = true;
            }
        } else if (addedFolders_.removeAll(row->path()) > 0) {
            addedChanged = true;
        }
        paths.append(row->path());
    }
    if (removed.isEmpty())
        return paths;
    if (fromThisWindow) {
        pl::NotificationCenter::defaultCenter().post(search_messages::kLocationItemDidTouched, windowId());
        if (addedChanged || removedChanged)
            savePreferences(addedChanged, removedChanged);
    }

    // The rows fade out, then the rows below them move up.
    removeItemIsAnimating_ = true;
    indexesToRemove_.clear();
    QWidget* list = scanListView();
    QRect target = list->geometry();
    QList<ViewAnimationEntry> fades;
    QList<ViewAnimationEntry> moves;
    // Adds up how far each remaining row must climb. With rows of 40 at 0, 40, 80 and 120,
    // removing the middle two first gives the row at 120 an end of 80, and the second pass moves
    // that end to 40.
    for (int index : std::as_const(removed)) {
        QVSVScanLocation* view = locationViewsArray_.at(index)->locationView();
        target.setHeight(target.height() - view->height());
        for (const ViewAnimationEntry& entry : moveLocationViewUpGreaterThan(view->y(), view->height())) {
            auto existing = std::find_if(moves.begin(), moves.end(),
                                         [&entry](const ViewAnimationEntry& e) { return e.target == entry.target; });
            if (existing != moves.end()) {
                existing->startFrame = entry.startFrame;
                existing->endFrame.translate(0, -view->height());
            } else {
                auto* rowView = qobject_cast<QVSVScanLocation*>(entry.target.data());
                if (!rowView || !rowView->isSelected())
                    moves.append(entry);
            }
        }
        fades.append(ViewAnimationEntry::fade(view, ViewAnimationEntry::Effect::FadeOut));
        indexesToRemove_.append(index);
    }
    // Rows being removed do not move.
    moves.erase(std::remove_if(moves.begin(), moves.end(),
                               [](const ViewAnimationEntry& e) {
                                   auto* v = qobject_cast<QVSVScanLocation*>(e.target.data());
                                   return v && v->isSelected();
                               }),
                moves.end());
    moves.append(ViewAnimationEntry::move(list, list->geometry(), target));
    shiftKeyDown_ = LocationViewAnimation::shiftKeyDown();
    const int duration = LocationViewAnimation::durationForShift(shiftKeyDown_);
    auto* fadeOut = new LocationViewAnimation(fades, duration, LocationViewAnimation::Curve::Linear, this);
    // Built now, while the frames match the rows on screen, but started only when the fade has
    // ended.
    auto* move = new LocationViewAnimation(moves, duration, LocationViewAnimation::Curve::Linear, this);
    // The rows themselves, not their positions: a row added meanwhile must not shift the choice.
    QList<QVSVLocationController*> doomed;
    for (int index : std::as_const(indexesToRemove_))
        doomed.append(locationViewsArray_.at(index));
    // Holds its own copy of the rows, as it runs after this method has returned. The flag is
    // cleared last, so a waiting caller goes on only when the rows are gone and the others
    // restacked.
    const auto takeAway = [this, doomed] {
        indexesToRemove_.clear();
        takeRowsAway(doomed);
        removeItemIsAnimating_ = false;
    };
    // Rows do not slide under the pointer: the rows gone, the others close up around the one it is on.
    connect(fadeOut, &LocationViewAnimation::finished, this, [this, fadeOut, move, takeAway] {
        fadeOut->deleteLater();
        // The slide is dropped unused, and takeAway restacks the rows in one step.
        if (pointedRow().view) {
            move->deleteLater();
            takeAway();
            return;
        }
        runningAnimation_ = move;
        move->start();
    });
    connect(move, &LocationViewAnimation::finished, this, [move, takeAway] {
        move->deleteLater();
        takeAway();
    });
    runningAnimation_ = fadeOut;
    fadeOut->start();
    // The caller gets the paths while the rows may still be fading and still be in the array.
    return paths;
}

void QVSVScanListCntrl::takeRowsAway(const QList<QVSVLocationController*>& rows)
{
    for (QVSVLocationController* row : rows) {  // lowest row first
        // A row no longer in the array has been deleted already, so its pointer is left alone.
        if (locationViewsArray_.removeOne(row))
            delete row;
    }
    // The rows left close up exactly (an animation may have been cut short).
    restackRows();
    searchPanelCntrl_.setLocationsSegmentEnabled(false, kRemoveSegment);
}

void QVSVScanListCntrl::removeAction()
{
    const QStringList paths = removeLocationItems(true);
    pl::NotificationCenter::defaultCenter().post(kRemoveLocationItemsNotification, pl::bundleIdentifier(),
                                                 {{kPathsArrayKey, variantsOf(paths)}});
}

// Moves each selection into the wasSelected mark, so that removeLocationItems, which goes by the
// selection, can be used for other rows. selectSavedLocations is the way back.
void QVSVScanListCntrl::currLocSelectedAndUnselect()
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        QVSVScanLocation* view = row->locationView();
        if (view->isSelected()) {
            view->setIsSelected(false);
            view->setWasSelected(true);
        }
    }
}

void QVSVScanListCntrl::selectSavedLocations()
{
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        QVSVScanLocation* view = row->locationView();
        if (view->wasSelected()) {
            view->setIsSelected(true);
            view->setWasSelected(false);
        }
    }
}

// Removes the rows with these paths by borrowing the selection: the user's is set aside, the
// matching rows are selected and removed without touching the preferences, and the user's is then
// restored.
void QVSVScanListCntrl::removeLocationItemsNotification(const QStringList& paths)
{
    const QPointer<QVSVScanListCntrl> self(this);
    if (!waitUntilAnimationIsTerminated())
        return;
    if (paths.contains(kApplicationSupportMarker) && appsSupport_) {
        appsSupport_->setiTunesAvailability(false);
        appsSupport_->setiPhotoAvailability(false);
        appsSupport_->setApertureAvailability(false);
        appsSupport_->setMailAvailability(false);
        removeASLocationView(false);
    }
    currLocSelectedAndUnselect();
    bool any = false;
    for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
        if (paths.contains(row->path())) {
            row->locationView()->setIsSelected(true);
            // Clears the saved mark, so this row is not selected again by the restoring step if it
            // is the one that has to stay.
            row->locationView()->setWasSelected(false);
            any = true;
        }
    }
    if (any)
        removeLocationItems(false);
    // removeLocationItems waits too and may come back with the list deleted, so self is tested
    // before the call. The selection returns only after the fading rows are gone.
    if (!self || !waitUntilAnimationIsTerminated())
        return;
    selectSavedLocations();
}

QList<QWidget*> QVSVScanListCntrl::rowViewsInOrder() const
{
    QList<QWidget*> views;
    for (QVSVLocationController* row : locationViewsArray_)
        views.append(row->locationView());
    if (appsSupport_) {
        QWidget* libraries = appsSupport_->locationView();
        // The libraries row goes before the first row that starts lower: among rows at 0, 40 and
        // 120, one at 80 becomes the third. Its y is therefore the record of its place and must be
        // kept meaningful whenever rows move.
        const auto below = std::find_if(views.begin(), views.end(), [libraries](QWidget* v) { return v->y() > libraries->y(); });
        views.insert(below, libraries);
    }
    return views;
}

void QVSVScanListCntrl::restackRows()
{
    // The pointer is looked up before any row moves, so the row it is on can be put back where it
    // shows.
    restackRows(pointedRow());
}

void QVSVScanListCntrl::restackRows(const PointedRow& held)
{
    int y = 0;
    // The order is fixed before the loop starts, so moving rows inside it cannot change where the
    // libraries row belongs.
    for (QWidget* view : rowViewsInOrder()) {
        view->move(0, y);
        y += view->height();
    }
    // Drops any room kept above or below the rows; the next call adds it again if the held row
    // still needs it.
    scanListView()->resize(scanListView()->width(), y);
    showPointedRowWhereItWas(held);
    orderFocusChain();
}

void QVSVScanListCntrl::orderFocusChain()
{
    // Tab goes through the rows as they are shown: a row put above others later (a disk mounted) would
    // otherwise be reached in the order the rows were made. Each row's own controls keep their order.
    const QList<QWidget*> rows = rowViewsInOrder();
    if (rows.size() < 2)
        return;
    QWidget* top = rows.first()->window();
    // The controls are gathered for all rows first, because setting the tab order changes the very
    // chain being walked.
    QList<QList<QWidget*>> controlsOfRow(rows.size());
    // The focus chain is a ring, so the walk ends when it is back at the window.
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i)->isAncestorOf(w)) {
                controlsOfRow[i].append(w);
                break;
            }
        }
    }
    QWidget* previous = nullptr;
    for (const QList<QWidget*>& controls : std::as_const(controlsOfRow)) {
        for (QWidget* control : controls) {
            // Links each control to the one before it, across row borders too: a1, a2 and b1, b2
            // become a1, a2, b1, b2.
            if (previous)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

// ---- Size ----

void QVSVScanListCntrl::changeAllLocationsSize()
{
    // Rows must not be coming or going here, since the end frames are computed from the present
    // set of rows and their heights.
    if (!waitUntilAnimationIsTerminated())
        return;
    const bool small = preference(kLocationSizePreference).toBool();
    QWidget* list = scanListView();
    QRect target = list->geometry();
    QList<ViewAnimationEntry> entries;
    int y = 0;
    const QList<QWidget*> order = rowViewsInOrder();
    for (QWidget* view : order) {
        QVSVLocationController* row = nullptr;
        for (QVSVLocationController* r : std::as_const(locationViewsArray_))
            if (r->locationView() == view)
                row = r;
        const int oldHeight = view->height();
        // A view without a controller in the array can only be the libraries row, so appsSupport_
        // is set here.
        const int newHeight = row ? int(row->changeViewInSmallSize(small, true, &entries))
                                  : int(appsSupport_->changeViewInSmallSize(small, true, &entries));
        QRect end = view->geometry();
        end.setHeight(newHeight);
        // Each row ends where the new heights above it add up to: two rows shrinking from 60 to 40
        // end at 0 and 40, and the list loses 40 in height.
        end.moveTop(y);
        y += newHeight;
        entries.prepend(ViewAnimationEntry::move(view, view->geometry(), end));
        target.setHeight(target.height() + newHeight - oldHeight);
    }
    entries.prepend(ViewAnimationEntry::move(list, list->geometry(), target));
    shiftKeyDown_ = LocationViewAnimation::shiftKeyDown();
    auto* animation = new LocationViewAnimation(entries, LocationViewAnimation::durationForShift(shiftKeyDown_),
                                                LocationViewAnimation::Curve::EaseInOut, this);
    animation->setProgressMarkStep(0.1f);
    connect(animation, &LocationViewAnimation::progressMarkReached, this, [this, small](float p) {
        // The progress value of a row runs towards 1 for large and towards 0 for small, so on the
        // way to small a mark of 0.3 is passed on as 0.7.
        for (QVSVLocationController* row : std::as_const(locationViewsArray_))
            row->locationView()->setAnimatioProgress(small ? 1.0f - p : p);
        if (appsSupport_)
            appsSupport_->locationView()->setAnimatioProgress(small ? 1.0f - p : p);
    });
    connect(animation, &LocationViewAnimation::finished, this, [this, animation] {
        animation->deleteLater();
        for (QVSVLocationController* row : std::as_const(locationViewsArray_)) {
            row->setOldMasks();
            row->locationViewChanged();
        }
        if (appsSupport_) {
            appsSupport_->setOldMasks();
            appsSupport_->locationViewChanged();
        }
        // Comes after the rows have taken on their final state, and also brings back the row under
        // the pointer, which the size change may have carried away.
        restackRows();
        scanListView()->update();
    });
    runningAnimation_ = animation;
    animation->start();
}


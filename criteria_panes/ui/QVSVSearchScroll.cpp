/*
 * Takes a criteria file dropped on the scroll area and hands its path to the window's loader
 * callback. The enter event decides whether the drag is welcome and keeps the answer in
 * locHighlight_, which the move and drop events rely on; leaving or dropping clears it.
 */
#include "criteria_panes/ui/QVSVSearchScroll.h"

#include "criteria_panes/CriteriaFileCheck.h"

#include <QDragEnterEvent>
#include <QMimeData>

QVSVSearchScroll::QVSVSearchScroll(QWidget* parent) : QScrollArea(parent)
{
    setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void QVSVSearchScroll::redisplayPanes()
{
    if (widget()) {
        widget()->update();
        for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->update();
    }
}

void QVSVSearchScroll::dragEnterEvent(QDragEnterEvent* event)
{
    // A callback that was not set counts as "no", so without a window state the file check alone
    // decides.
    const bool refused = (window_.isSearching && window_.isSearching())
                         || (window_.isStrategyVisible && window_.isStrategyVisible())
                         || !acceptedCriteriaFileDrop(event->mimeData());
    if (refused) {
        event->ignore();
        return;
    }
    dashPhase_ = 0.0f;
    locHighlight_ = true;
    redisplayPanes();
    event->acceptProposedAction();
}

void QVSVSearchScroll::dragMoveEvent(QDragMoveEvent* event)
{
    if (!locHighlight_) {
        event->ignore();
        return;
    }
    // The phase moves one step per drag-move event, not with a timer, so the outline rests while
    // the pointer rests.
    dashPhase_ += 1.0f;
    redisplayPanes();
    event->acceptProposedAction();
}

void QVSVSearchScroll::dragLeaveEvent(QDragLeaveEvent* event)
{
    locHighlight_ = false;
    redisplayPanes();
    QScrollArea::dragLeaveEvent(event);
}

void QVSVSearchScroll::dropEvent(QDropEvent* event)
{
    // Only the path that was checked when the drag entered is loaded, checked again here.
    const std::optional<QString> path = locHighlight_ ? acceptedCriteriaFileDrop(event->mimeData()) : std::nullopt;
    locHighlight_ = false;
    redisplayPanes();
    if (!path) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // A missing loader counts as a failed load, so dropLoadedNothing is still emitted with the
    // path.
    const bool loaded = window_.setCriteriaFromFile && window_.setCriteriaFromFile(*path);
    if (!loaded)
        emit dropLoadedNothing(*path);
}

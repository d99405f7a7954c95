/*
 * Arranges item views in a grid and makes each react to the pointer only over its icon and title.
 * New content rebuilds the item views through the factory, places them, then sets their reaction
 * areas and hands over their objects. Pointer moves over an item or its subviews end in one check
 * that compares the position with the area and turns a change into an enter or an exit. Two
 * file-wide variables hold the current area and the button state, so a press in one item affects
 * how the others react.
 */
#include "core/ui/views/QVCollectionView.h"

#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace {

// Shared by every item view: the area a press started in, and whether the button is down.
const QVTrackingArea* gSharedCurrentArea = nullptr;
bool gSharedMouseIsDown = false;

}  // namespace

QVCView::QVCView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

QVCView::~QVCView()
{
    // The shared pointer may refer to this view's area, so it must not outlive the view.
    removeTrackingAreas();
}

const QVTrackingArea* QVCView::sharedCurrentArea()
{
    return gSharedCurrentArea;
}

bool QVCView::sharedMouseIsDown()
{
    return gSharedMouseIsDown;
}

void QVCView::setItem(const QVariantMap& itemInfo)
{
    itemInfo_ = itemInfo;
}

QVariant QVCView::delegate() const
{
    return itemInfo_.value(kDelegateKey);
}

QRect QVCView::rectWithClassName(const QMetaObject& className) const
{
    // Only direct children are examined, so the geometry found is already in this view's
    // coordinates.
    for (QObject* child : children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (view && view->metaObject()->inherits(&className))
            return view->geometry();
    }
    return {};
}

// An icon at (10, 5) sized 32 by 32 with a title 80 wide gives (10, 5) sized 116 by 32. The title
// contributes only its width. Without an icon the height is 0 and the area contains no point.
QRect QVCView::trackingRect() const
{
    const QRect image = rectWithClassName(QVCImageView::staticMetaObject);
    const QRect title = rectWithClassName(QVCTextField::staticMetaObject);
    // From the icon's corner, as high as the icon, across icon and title and a small gap.
    return {image.topLeft(), QSize(image.width() + title.width() + kTitleGap, image.height())};
}

void QVCView::setTrackingAreas()
{
    trackingArea_ = std::make_unique<QVTrackingArea>(QVTrackingArea{trackingRect()});
    // The icon and the title lie over the area: the pointer is followed over them too.
    for (QWidget* subview : findChildren<QWidget*>()) {
        subview->setMouseTracking(true);
        // This method can run again for the same subviews; taking the filter off first leaves a
        // single registration.
        subview->removeEventFilter(this);
        subview->installEventFilter(this);
    }
}

bool QVCView::eventFilter(QObject* watched, QEvent* event)
{
    // The position is relative to the subview, so it is mapped before the check. The event is
    // passed on, not consumed.
    if (event->type() == QEvent::MouseMove) {
        if (auto* subview = qobject_cast<QWidget*>(watched))
            followPointer(subview->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
    }
    return QWidget::eventFilter(watched, event);
}

void QVCView::removeTrackingAreas()
{
    if (!trackingArea_)
        return;
    trackingArea_.reset();
    // Both raw pointers can refer to the area just freed.
    currArea_ = nullptr;
    gSharedCurrentArea = nullptr;
}

void QVCView::updateTrackingAreas()
{
    removeTrackingAreas();
    setTrackingAreas();
}

QVCView* QVCView::hitTest(const QPoint& point)
{
    // Before the area is set up, the rectangle is computed on the spot. It is in item coordinates,
    // hence the shift by pos() to match a point in the parent's. The result stays in hitInside_
    // for mousePressEvent().
    const QRect area = trackingArea_ ? trackingArea_->rect : trackingRect();
    hitInside_ = area.translated(pos()).contains(point);
    return hitInside_ ? this : nullptr;
}

void QVCView::markForDisplay()
{
    update();
}

QVCView* QVCView::copy(QWidget* parent) const
{
    auto* view = new QVCView(parent);
    view->setGeometry(geometry());
    return view;
}

void QVCView::mouseEntered(const QVTrackingArea* area)
{
    if (!trackingArea_)
        return;
    // With the button up, the view's own area is enough. With it down, only the area remembered as
    // current passes, so dragging from one item onto another does not redisplay the second, though
    // its cursor still changes.
    if ((area == trackingArea_.get() && !gSharedMouseIsDown) || (area == gSharedCurrentArea && gSharedMouseIsDown)) {
        gSharedCurrentArea = area;
        currArea_ = area;
        // Passing this as the context drops the pending call if the view is destroyed within the
        // delay.
        QTimer::singleShot(kRedisplayDelay, this, [this] { markForDisplay(); });
    }
    isInside_ = true;
    setCursor(Qt::PointingHandCursor);
}

void QVCView::mouseExited(const QVTrackingArea* area)
{
    if (!trackingArea_)
        return;
    // The shared area is left alone, so a press dragged out of the item can still come back in.
    if (area == trackingArea_.get()) {
        currArea_ = nullptr;
        markForDisplay();
    }
    isInside_ = false;
    setCursor(Qt::ArrowCursor);
}

void QVCView::followPointer(const QPoint& position)
{
    if (!trackingArea_)
        return;
    // The area reports only while its window is the key window.
    if (!window()->isActiveWindow())
        return;
    // isInside_ holds the last reported side, so only a crossing of the border is reported, not
    // each move.
    const bool inside = trackingArea_->rect.contains(position);
    if (inside && !isInside_)
        mouseEntered(trackingArea_.get());
    else if (!inside && isInside_)
        mouseExited(trackingArea_.get());
}

void QVCView::mouseMoveEvent(QMouseEvent* event)
{
    followPointer(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void QVCView::leaveEvent(QEvent* event)
{
    // The pointer can leave the widget straight from the area, with no move outside it to report
    // the exit.
    if (isInside_ && trackingArea_)
        mouseExited(trackingArea_.get());
    QWidget::leaveEvent(event);
}

void QVCView::mousePressEvent(QMouseEvent* event)
{
    if (!hitTest(mapToParent(event->position().toPoint()))) {
        event->ignore();  // beside the icon and title: the collection view gets the click
        return;
    }
    // Covers a press with no enter recorded, for instance because the window was not active and
    // followPointer() returned early.
    if (trackingArea_ && !currArea_ && hitInside_) {
        gSharedCurrentArea = trackingArea_.get();
        currArea_ = trackingArea_.get();
    }
    gSharedMouseIsDown = true;
    markForDisplay();
}

void QVCView::mouseReleaseEvent(QMouseEvent* event)
{
    hitInside_ = false;
    gSharedCurrentArea = nullptr;
    gSharedMouseIsDown = false;
    QWidget::mouseReleaseEvent(event);
}

QVCollectionView::QVCollectionView(QWidget* parent) : QWidget(parent) {}

void QVCollectionView::setMaxNumberOfColumns(int columns)
{
    maxColumns_ = columns;
    layoutItems();
}

QList<QVCView*> QVCollectionView::itemViews() const
{
    QList<QVCView*> views;
    for (const QPointer<QVCView>& item : items_) {
        if (item)
            views.append(item);
    }
    return views;
}

void QVCollectionView::setContent(const QVariantList& content)
{
    // What every collection view does: one item view per content object.
    for (const QPointer<QVCView>& item : std::as_const(items_))
        delete item.data();
    items_.clear();
    content_ = content;
    if (factory_) {
        for (qsizetype i = 0; i < content_.size(); ++i) {
            QVCView* view = factory_(this);
            if (!view)
                continue;
            // The view is attached here even if the factory ignored its argument. A child added to
            // a visible parent stays hidden until shown.
            view->setParent(this);
            view->show();
            items_.append(view);
        }
    }
    layoutItems();
    // Then each item view follows its new object.
    for (qsizetype i = 0; i < content_.size() && i < items_.size(); ++i) {
        if (!items_[i])
            continue;
        items_[i]->updateTrackingAreas();
        items_[i]->setItem(content_[i].toMap());
    }
}

void QVCollectionView::layoutItems()
{
    if (items_.isEmpty())
        return;
    const QSize itemSize = items_.first() ? items_.first()->size() : QSize();
    if (itemSize.isEmpty())
        return;
    // The first item's size serves as the cell for the whole grid. At width 350 with items 100 by
    // 80 there are 3 columns, and index 4 lands in column 1, row 1, at (100, 80). A view narrower
    // than one item still gets one column, which keeps the division below valid.
    int columns = std::max(1, width() / itemSize.width());
    if (maxColumns_ > 0)
        columns = std::min(columns, maxColumns_);
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i])
            items_[i]->move(int(i % columns) * itemSize.width(), int(i / columns) * itemSize.height());
    }
}

void QVCollectionView::paintEvent(QPaintEvent*) {}

// The empty body leaves the event accepted, so the click stops here instead of going on to the
// parent widget.
void QVCollectionView::mousePressEvent(QMouseEvent*) {}

void QVCollectionView::resizeEvent(QResizeEvent* event)
{
    layoutItems();
    QWidget::resizeEvent(event);
}

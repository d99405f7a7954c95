/*
 * Scrolls the list of location rows, paints its background, takes folders dropped on it and lets
 * the user draw a selection band. Mouse events from the document or the bare viewport end up in
 * the same three band methods, in document coordinates; each move stores the band, posts it as
 * text and repaints the layer above the rows. A drag is accepted first and judged later, when a
 * lookup answers, and a running drag number tells a current answer from a stale one. A drop adds
 * no row itself: it posts the paths for others to act on.
 */
#include "locations/ui/QVSVScanListScroll.h"

#include "core/state/ApplicationState.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "search_window/SearchWindowMessages.h"
#include "search_window/SearchWindowState.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

namespace {
// The band being drawn, in document coordinates; null means none. Both rectangles are static to
// the program, so all lists share them, and making a layer clears them.
QRect gRubberRect;
// The last finished band, kept after release until a layer paints without a current one.
QRect gCleanRubberRect;
}  // namespace

QVSVDragLayerView::QVSVDragLayerView(QWidget* parent) : QWidget(parent)
{
    // The layer covers the rows while a band is drawn, so the mouse must pass through it to the
    // document, which drives the band.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    gRubberRect = QRect();
    gCleanRubberRect = QRect();
}

QRect QVSVDragLayerView::rubberRect() { return gRubberRect; }
QRect QVSVDragLayerView::cleanRubberRect() { return gCleanRubberRect; }
void QVSVDragLayerView::setRubberRect(const QRect& rect) { gRubberRect = rect; }
void QVSVDragLayerView::setCleanRubberRect(const QRect& rect) { gCleanRubberRect = rect; }

void QVSVDragLayerView::paintEvent(QPaintEvent*)
{
    if (gRubberRect.isNull()) {
        gCleanRubberRect = QRect();
        return;
    }
    QPainter painter(this);
    painter.fillRect(gRubberRect, QColor::fromRgbF(0, 0, 0, 0.3f));
    painter.setPen(QColor::fromRgbF(0.48f, 0.48f, 0.48f, 1.0f));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height; shrinking by one keeps it within the filled area.
    painter.drawRect(gRubberRect.adjusted(0, 0, -1, -1));
}

QVSVScanListDocumentView::QVSVScanListDocumentView(QVSVScanListScroll* scroll) : scroll_(scroll)
{
    setAutoFillBackground(false);
}

void QVSVScanListDocumentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        scroll_->rubberBandPressed(event->position().toPoint());
}

void QVSVScanListDocumentView::mouseMoveEvent(QMouseEvent* event)
{
    // Sent on without a test, as rubberBandMoved drops moves while no band is tracked.
    scroll_->rubberBandMoved(event->position().toPoint());
}

void QVSVScanListDocumentView::mouseReleaseEvent(QMouseEvent*)
{
    scroll_->rubberBandReleased();
}

QVSVScanListScroll::QVSVScanListScroll(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("scanListScroll"));
    setAccessibleName(pl::accessibleText(QStringLiteral("location_list")));
    setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the document: its width comes from fitDocumentWidth and its
    // height is set separately.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    documentView_ = new QVSVScanListDocumentView(this);
    documentView_->setObjectName(QStringLiteral("scanListView"));
    documentView_->resize(viewport()->width(), 0);
    setWidget(documentView_);
    layerDragView_ = new QVSVDragLayerView(documentView_);
    layerDragView_->setMainViewDelegate(documentView_);
    layerDragView_->hide();
    autoscroll_.setInterval(kAutoscrollInterval);
    connect(&autoscroll_, &QTimer::timeout, this, &QVSVScanListScroll::autoscrollTick);
}

// Gives the document and its rows the viewport's width and leaves the document's height alone.
// Only direct children are touched, since anything deeper belongs to a row. An unchanged width
// returns early, which also means that rows are not widened in that case.
void QVSVScanListScroll::fitDocumentWidth()
{
    const int width = viewport()->width();
    if (documentView_->width() == width)
        return;
    documentView_->resize(width, documentView_->height());
    for (QWidget* row : documentView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The layer is a child of the document too, but rubberBandPressed sizes it.
        if (row == layerDragView_)
            continue;
        if (auto* location = qobject_cast<QVSVScanLocation*>(row))
            location->setRowWidth(width);
        else
            row->resize(width, row->height());
    }
}

void QVSVScanListScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitDocumentWidth();
}

// Paint events end here, so the base class adds no painting of its own. Enter and leave are only
// signalled and go on to the base, and moves and releases are taken only while a band is tracked.
bool QVSVScanListScroll::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        emit pointerEntered();
    if (event->type() == QEvent::Leave)
        emit pointerLeft();
    if (event->type() == QEvent::Paint) {
        QPainter painter(viewport());
        const QRect bounds = viewport()->rect();
        painter.fillRect(bounds, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
        painter.setPen(QColor::fromRgbF(0.78f, 0.78f, 0.78f, 1.0f));
        painter.drawRect(bounds.adjusted(0, 0, -1, -1));
        if (locHighlight_) {
            painter.save();
            painter.fillRect(bounds, QColor::fromRgbF(0, 0.384f, 0.808f, 0.1f));
            painter.restore();
            // The right side gives up 15 more pixels than the others. A viewport of 300 by 200
            // gets an outline at 5, 5 that is 275 wide and 190 high.
            QRectF outline = QRectF(bounds).adjusted(0, 0, -15, 0).adjusted(5, 5, -5, -5);
            QPainterPath path;
            path.addRoundedRect(outline, 6, 6);
            QPen pen(Qt::white, 3);
            pen.setDashPattern({qreal(kDashOn) / 3, qreal(kDashOff) / 3});  // Qt's dashes count in pen widths
            pen.setDashOffset(dashPhase_ / 3);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(pen);
            painter.drawPath(path);
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Presses on the viewport arrive in its own coordinates; mapping them keeps the band
            // tied to the rows when the list is scrolled.
            rubberBandPressed(documentView_->mapFrom(viewport(), mouse->position().toPoint()));
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove && tracking_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        rubberBandMoved(documentView_->mapFrom(viewport(), mouse->position().toPoint()));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && tracking_) {
        rubberBandReleased();
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

void QVSVScanListScroll::paintEvent(QPaintEvent* event)
{
    QScrollArea::paintEvent(event);
}

// Gives the local paths among the dropped URLs, in their order; no data or no URLs gives an empty
// list. The path is taken percent-encoded and decoded to raw bytes, so %20 becomes a space and %E9
// stays the single byte E9, even where that is not valid UTF-8.
QStringList QVSVScanListScroll::droppedPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        // The bytes of the name as the file manager wrote them, whatever their encoding.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty())
            paths.append(pl::decodeNativePath(bytes));
    }
    return paths;
}

// Link wins over copy: an offer of copy and move gives copy, an offer of all three gives link.
Qt::DropAction QVSVScanListScroll::referringAction(Qt::DropActions offered)
{
    // A location is only referred to: a drop offered only as a move is refused, so that the file
    // manager never takes the dropped folders away.
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

void QVSVScanListScroll::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (referringAction(event->possibleActions()) == Qt::IgnoreAction || paths.isEmpty() || !lookUpLocations_) {
        event->ignore();
        return;
    }
    // Which items are locations is asked on a worker (a volume may not answer): the list is highlighted
    // when it tells of one, and a drag of none of them is refused from then on.
    const int drag = ++dragNumber_;
    // Clears what the previous drag left, since leaving the list does not reset its answer.
    dragAnswered_ = false;
    dragLocations_.clear();
    dashPhase_ = 0;
    locHighlight_ = false;
    QPointer<QVSVScanListScroll> self(this);
    lookUpLocations_(paths, [self, drag](const QStringList& locations) {
        // If drag 4 has left the list or been dropped, the number is already 5 or more, and its
        // late answer must not light the highlight again.
        if (!self || drag != self->dragNumber_)
            return;
        self->dragAnswered_ = true;
        self->dragLocations_ = locations;
        self->locHighlight_ = !locations.isEmpty();
        self->viewport()->update();
    });
    // The action is set explicitly because the one proposed by the source could be a move.
    event->setDropAction(referringAction(event->possibleActions()));
    event->accept();
}

void QVSVScanListScroll::dragMoveEvent(QDragMoveEvent* event)
{
    // Until the lookup answers, the drag stays accepted; only an answer naming no location refuses
    // it.
    if (dragAnswered_ && dragLocations_.isEmpty()) {
        event->ignore();
        return;
    }
    if (locHighlight_) {
        // Each move shifts the dashes a little, so the outline seems to run while the pointer
        // moves.
        dashPhase_ += 1;
        viewport()->update();
    }
    event->setDropAction(referringAction(event->possibleActions()));
    event->accept();
}

void QVSVScanListScroll::dragLeaveEvent(QDragLeaveEvent*)
{
    ++dragNumber_;  // a late answer belongs to no drag
    if (IsThisTheFrontProcess())
        SetSearchWindowIsActive(true);
    locHighlight_ = false;
    viewport()->update();
}

void QVSVScanListScroll::dropEvent(QDropEvent* event)
{
    Qt::DropAction action = referringAction(event->possibleActions());
    QStringList paths = action == Qt::IgnoreAction ? QStringList() : droppedPaths(event->mimeData());
    // Once the look answered, only its locations are added; before, every item is, each row made from
    // its name until its own look tells what it is.
    if (dragAnswered_)
        paths = dragLocations_;
    if (paths.isEmpty())
        action = Qt::IgnoreAction;
    // Retires this drag's number, so an answer still on its way cannot bring the highlight back
    // after the drop.
    ++dragNumber_;
    if (!paths.isEmpty()) {
        QVariantList items;
        for (const QString& path : paths)
            items.append(path);
        pl::NotificationCenter::defaultCenter().post(search_messages::kAddNewLocationItems, pl::bundleIdentifier(),
                                                     {{search_messages::kItemsArrayKey, items}});
    }
    if (IsThisTheFrontProcess())
        SetSearchWindowIsActive(true);
    locHighlight_ = false;
    viewport()->update();
    // Tested only now, so a refused drop clears the highlight as well.
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// Works for a drag in any direction: 50, 80 and 20, 100 give a rectangle at 20, 80 that is 30 wide
// and 20 high.
QRect QVSVScanListScroll::RectFromPoints(const QPoint& a, const QPoint& b)
{
    return QRect(qMin(a.x(), b.x()), qMin(a.y(), b.y()), qAbs(a.x() - b.x()), qAbs(a.y() - b.y()));
}

// The rectangle above becomes {{20, 80}, {30, 20}}, which rectFromString can read back.
QString QVSVScanListScroll::stringFromRect(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Picks out the numbers and ignores what stands between them. Anything but exactly four gives a
// null rectangle, and fractions are cut off, so 12.9 becomes 12.
QRect QVSVScanListScroll::rectFromString(const QString& text)
{
    static const QRegularExpression numbers(QStringLiteral("-?\\d+(?:\\.\\d+)?"));
    QList<double> values;
    for (auto it = numbers.globalMatch(text); it.hasNext();)
        values.append(it.next().captured().toDouble());
    if (values.size() != 4)
        return {};
    return QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

// Only prepares the band; no rectangle is set before the first move, so a plain click selects
// nothing by itself. The layer is at least as high as the viewport, for bands drawn below a short
// list, and is raised above rows added since.
void QVSVScanListScroll::rubberBandPressed(const QPoint& point)
{
    tracking_ = true;
    start_ = point;
    lastPoint_ = point;
    layerDragView_->setGeometry(0, 0, documentView_->width(), qMax(documentView_->height(), viewport()->height()));
    layerDragView_->show();
    layerDragView_->raise();
}

void QVSVScanListScroll::moveRubberRectWithPoint(QPoint point, const QPoint& start)
{
    // Keeps the moving corner at least two pixels inside the document's top and left edges.
    point.setX(qMax(point.x(), 2));
    point.setY(qMax(point.y(), 2));
    QRect band = RectFromPoints(start, point);
    // Two points inside the visible part of the list.
    const int visibleBottom = verticalScrollBar()->value() + viewport()->height();
    const int visibleRight = viewport()->width();
    // Cuts the band back to two pixels inside the visible part. Starting at y 50 with the pointer
    // at 400 and the visible bottom at 300, the height of 350 loses 102 and becomes 248, ending at
    // 298.
    if (point.y() >= visibleBottom)
        band.setHeight(band.height() - (point.y() - visibleBottom + 2));
    if (point.x() >= visibleRight)
        band.setWidth(band.width() - (point.x() - visibleRight + 2));
    QVSVDragLayerView::setRubberRect(band);
    // Sent with windowId_ because the stored rectangle does not tell which list it belongs to.
    pl::NotificationCenter::defaultCenter().post(kSelectByRectNotification, windowId_,
                                                 {{kRubberRectKey, stringFromRect(band)}});
    layerDragView_->update();
}

void QVSVScanListScroll::rubberBandMoved(const QPoint& point)
{
    if (!tracking_)
        return;
    lastPoint_ = point;
    moveRubberRectWithPoint(point, start_);
    const QPoint inViewport = documentView_->mapTo(viewport(), point);
    const bool outside = !viewport()->rect().contains(inViewport);
    // A pointer held still outside sends no moves, so a timer goes on scrolling until it comes
    // back or the button is released.
    if (outside && !autoscroll_.isActive())
        autoscroll_.start();
    else if (!outside && autoscroll_.isActive())
        autoscroll_.stop();
}

void QVSVScanListScroll::autoscrollTick()
{
    if (!tracking_) {
        autoscroll_.stop();
        return;
    }
    const QPoint inViewport = documentView_->mapTo(viewport(), lastPoint_);
    QScrollBar* bar = verticalScrollBar();
    // The bar may stop short at its end, so the real change is measured: from 95 with a maximum of
    // 100 it moves 5, and the point follows by 5, not 10. A pointer outside only to the side
    // scrolls nothing.
    const int before = bar->value();
    if (inViewport.y() >= viewport()->height())
        bar->setValue(before + 10);
    else if (inViewport.y() < 0)
        bar->setValue(before - 10);
    // The document moved under the pointer; the band keeps its starting corner on the same row.
    lastPoint_.setY(lastPoint_.y() + (bar->value() - before));
    moveRubberRectWithPoint(lastPoint_, start_);
}

void QVSVScanListScroll::rubberBandReleased()
{
    if (!tracking_)
        return;
    tracking_ = false;
    autoscroll_.stop();
    // The finished band is copied before it is cleared; a press without a move has none, and
    // leaves the previous copy alone.
    if (!QVSVDragLayerView::rubberRect().isNull()) {
        QVSVDragLayerView::setCleanRubberRect(QVSVDragLayerView::rubberRect());
        QVSVDragLayerView::setRubberRect(QRect());
    }
    layerDragView_->hide();
    viewport()->update();
}

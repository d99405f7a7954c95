/*
 * Paints three widgets from fixed grays. Only the toolbar strip depends on its window's activity:
 * event() asks for a repaint when an event may change it, and paintEvent then queries
 * WindowIsActive afresh, so no activity state is stored here.
 */
#include "core/ui/views/QVSimilToolbarView.h"

#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/QVGradientFunctions.h"
#include "core/ui/views/QVWindowActivityDelegate.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor gray(float white, float alpha = 1.0f)
{
    return QColor::fromRgbF(white, white, white, alpha);
}

}  // namespace

void QVSVSimilToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // After the flip y = 0 is the bottom edge, so the shading below runs from the top down to 0
    // and the line at y = 0 lies at the bottom.
    CocoaGeometry::flipPainter(painter, height());
    const QRectF bounds(0, 0, width(), height());
    const bool active = WindowIsActive(this);
    const float top = active ? 0.75f : 0.9098f;
    const float bottom = active ? 0.62f : 0.8235f;
    // The evaluator wants a start and a change, not two ends: active, 0.62 - 0.75 = -0.13, which
    // darkens downwards.
    const float change = bottom - top;
    const float block[7] = {top, top, top, change, change, change, 1.0f};
    DrawAxialShading(painter, QPointF(0, bounds.height()), QPointF(0, 0), ColorGradientEvaluate, block, false, false);
    // A one-point line along the bottom edge.
    painter.fillRect(QRectF(bounds.x(), bounds.y(), bounds.width(), 1), gray(0.48f));
}

bool QVSVSimilToolbarView::event(QEvent* event)
{
    if (ChangesWindowActivity(event))
        update();
    return QWidget::event(event);
}

void QVSubSplitPathView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect(), gray(0.9f));
}

void QVGenericView::drawGenericRect(QPainter& painter, const QRectF& rect, bool stroke) const
{
    painter.save();
    painter.translate(rect.x(), rect.y());
    QPainterPath path;
    // The path starts at the origin and takes only its size from rect; the translation above
    // supplies the position.
    CreateSquarePathAndAddInContext(path, rect, false, false, false, false, 0);
    painter.setBrush(gray(0.2f));
    painter.setPen(stroke ? QPen(gray(0.24f), 1.0) : QPen(Qt::NoPen));
    painter.drawPath(path);
    painter.restore();
}

void QVGenericView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawGenericRect(painter, rect(), true);
}

/*
 * Converts frames and points between y-up and y-down coordinates by reflecting them in the
 * parent's height. Each reverse conversion calls the forward one, so a change to the formula
 * affects both directions.
 */
#include "core/ui/views/CocoaGeometry.h"

#include <QPainter>

namespace CocoaGeometry {

QRectF toQt(const QRectF& cocoaFrame, qreal parentHeight)
{
    // In a parent 100 high, y 10 with height 20 gives 100 - 10 - 20 = 70, and 70 gives 10 again.
    return {cocoaFrame.x(), parentHeight - cocoaFrame.y() - cocoaFrame.height(), cocoaFrame.width(),
            cocoaFrame.height()};
}

QRectF fromQt(const QRectF& qtRect, qreal parentHeight)
{
    // The same reflection: y' = H - y - h.
    return toQt(qtRect, parentHeight);
}

QRect toQt(const QRect& cocoaFrame, int parentHeight)
{
    return {cocoaFrame.x(), parentHeight - cocoaFrame.y() - cocoaFrame.height(), cocoaFrame.width(),
            cocoaFrame.height()};
}

QRect fromQt(const QRect& qtRect, int parentHeight)
{
    return toQt(qtRect, parentHeight);
}

QPointF pointToQt(const QPointF& cocoaPoint, qreal parentHeight)
{
    return {cocoaPoint.x(), parentHeight - cocoaPoint.y()};
}

QPointF pointFromQt(const QPointF& qtPoint, qreal parentHeight)
{
    return pointToQt(qtPoint, parentHeight);
}

void flipPainter(QPainter& painter, qreal height)
{
    // Moving the origin must come first; scaling first would turn the shift upside down too.
    painter.translate(0, height);
    painter.scale(1, -1);
}

}  // namespace CocoaGeometry

#pragma once
#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainter;

// Frames written in Cocoa's coordinates (origin at the bottom-left corner, y growing upwards, inside a
// parent of a given height) and Qt's (origin at the top-left corner, y growing downwards).
// The conversion is its own inverse: a frame's top edge in one system is its bottom edge in the other.
namespace CocoaGeometry {

QRectF toQt(const QRectF& cocoaFrame, qreal parentHeight);
QRectF fromQt(const QRectF& qtRect, qreal parentHeight);
// Whole-point forms for widget geometry.
QRect toQt(const QRect& cocoaFrame, int parentHeight);
QRect fromQt(const QRect& qtRect, int parentHeight);

QPointF pointToQt(const QPointF& cocoaPoint, qreal parentHeight);
QPointF pointFromQt(const QPointF& qtPoint, qreal parentHeight);

// Makes the painter draw in y-up coordinates over an area of the given height: after the call,
// (0, 0) is the bottom-left corner. Text drawn afterwards must be drawn with the flip undone.
void flipPainter(QPainter& painter, qreal height);

}  // namespace CocoaGeometry

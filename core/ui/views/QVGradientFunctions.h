#pragma once
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

// The gradients and box paths the views of every window share. Coordinates are those of the painter as
// the caller set it up; the views draw in y-up coordinates (CocoaGeometry::flipPainter) and translate
// to a rectangle's origin before calling.

// A shading function: one input t in [0, 1], four outputs (red, green, blue, alpha).
using ShadingEvaluate = void (*)(const float* info, const float* in, float* out);

// info: start red, start green, start blue, red change, green change, blue change, alpha.
void ColorGradientEvaluate(const float* info, const float* in, float* out);
// info: start gray, gray change, alpha.
void GrayscaleGradientEvaluate(const float* info, const float* in, float* out);

// The light-gray vertical shading of pane backgrounds: flat 0.9 over the upper third, darkening to
// 0.692 at the bottom; inverted, 0.692 at the top to 0.9 at the bottom over the whole height.
void DrawLigthGrayShadingForContext(QPainter& context, const QRectF& rect, bool inverted);

// Adds a (w x h) rectangle at the origin to the path, rounding the chosen corners: a (0, h), b (w, h),
// c (0, 0), d (w, 0), which in y-up coordinates are top-left, top-right, bottom-left, bottom-right.
bool CreateSquarePathAndAddInContext(QPainterPath& context, const QRectF& rect, bool a, bool b, bool c, bool d,
                                     float radius);

// An axial shading from start to end, filled over the painter's clip; beyond an end that is not
// extended nothing is drawn.
void DrawAxialShading(QPainter& context, const QPointF& start, const QPointF& end, ShadingEvaluate evaluate,
                      const float* info, bool extendStart, bool extendEnd);

// The tangent arc of the platform's path API: from the current point towards corner, then towards
// towards, rounded with radius. Ends at the second tangent point.
void AddArcToPoint(QPainterPath& path, const QPointF& corner, const QPointF& towards, qreal radius);

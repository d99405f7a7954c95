/*
 * Fills areas with linear colour gradients and builds rectangles with selectively rounded corners.
 * A shading is described by a float block and a function that turns a position from 0 to 1 into a
 * colour; DrawAxialShading() samples that function into gradient stops and fills a very wide band
 * across the axis. The corner code works apart from it: the rectangle is traced corner by corner,
 * and the arc helper continues from wherever the path currently ends.
 */
#include "core/ui/views/QVGradientFunctions.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Enough stops that clamped components (a gray above 1) stay close to the evaluated curve.
constexpr int kShadingSamples = 32;
// Half-width of the band that an axial shading fills; the painter clips it to the device.
constexpr qreal kShadingReach = 100000.0;

// Components that overshoot are held within 0 to 1, so a gray of 1.2 is drawn as 1.0.
QColor colorFromComponents(const float* out)
{
    auto unit = [](float value) { return std::clamp(static_cast<double>(value), 0.0, 1.0); };
    return QColor::fromRgbF(unit(out[0]), unit(out[1]), unit(out[2]), unit(out[3]));
}

}  // namespace

// The block holds seven floats: three start components, three changes over the whole axis, then a
// constant alpha. A start of 0.9 with a change of -0.208 gives 0.796 at t = 0.5.
void ColorGradientEvaluate(const float* info, const float* in, float* out)
{
    const float t = in[0];
    out[0] = std::fmaf(t, info[3], info[0]);
    out[1] = std::fmaf(t, info[4], info[1]);
    out[2] = std::fmaf(t, info[5], info[2]);
    out[3] = info[6];
}

// Here the block has only three floats: start gray, change and alpha. It cannot be exchanged with
// the block of the colour version.
void GrayscaleGradientEvaluate(const float* info, const float* in, float* out)
{
    const float gray = std::fmaf(in[0], info[1], info[0]);
    out[0] = gray;
    out[1] = gray;
    out[2] = gray;
    out[3] = info[2];
}

void DrawAxialShading(QPainter& context, const QPointF& start, const QPointF& end, ShadingEvaluate evaluate,
                      const float* info, bool extendStart, bool extendEnd)
{
    const QPointF axis = end - start;
    const qreal length = std::hypot(axis.x(), axis.y());
    // Without a length there is no direction, and the division below would fail; nothing is drawn,
    // even with extension asked for.
    if (length <= 0.0)
        return;
    const QPointF along = axis / length;
    const QPointF across(-along.y(), along.x());

    QLinearGradient gradient(start, end);
    // Padding repeats the end colours beyond the axis, which is what fills the extended parts of
    // the band.
    gradient.setSpread(QGradient::PadSpread);
    // The inclusive bound gives 33 stops, 1/32 apart, so both ends of the axis get their exact
    // colour.
    for (int i = 0; i <= kShadingSamples; ++i) {
        const float t = static_cast<float>(i) / kShadingSamples;
        float out[4] = {};
        evaluate(info, &t, out);
        gradient.setColorAt(t, colorFromComponents(out));
    }

    // Distances are measured along the axis from its start. With length 30 and only the start
    // extended, the band runs from -100000 to 30, and nothing is painted past the end.
    const qreal from = extendStart ? -kShadingReach : 0.0;
    const qreal to = extendEnd ? length + kShadingReach : length;
    QPainterPath band;
    band.moveTo(start + along * from + across * kShadingReach);
    band.lineTo(start + along * to + across * kShadingReach);
    band.lineTo(start + along * to - across * kShadingReach);
    band.lineTo(start + along * from - across * kShadingReach);
    band.closeSubpath();

    context.save();
    context.setPen(Qt::NoPen);
    context.fillPath(band, gradient);
    context.restore();
}

// The rectangle only positions the axis. The fill reaches far past its sides, so the caller's clip
// has to confine it.
void DrawLigthGrayShadingForContext(QPainter& context, const QRectF& rect, bool inverted)
{
    constexpr float kLight = 0.9f;
    constexpr float kDark = 0.692f;
    const qreal axisX = (rect.x() + rect.width()) / 2;
    const qreal height = rect.height();
    // For height 30 the normal form starts at y 20, goes from 0.9 down to 0.692 at y 0, and stays
    // at 0.9 above 20. The inverted form starts at y 30 and goes from 0.692 up to 0.9.
    const QPointF start(axisX, inverted ? height : height - height / 3);
    const QPointF end(axisX, 0);
    const float from = inverted ? kDark : kLight;
    const float change = (inverted ? kLight : kDark) - from;
    const float block[7] = {from, from, from, change, change, change, 1.0f};
    DrawAxialShading(context, start, end, ColorGradientEvaluate, block, true, false);
}

// Rounds the corner between the path's current point and towards, which only gives a direction.
// The path ends at the second tangent point, not at towards, so the next side has to be added by
// the caller.
void AddArcToPoint(QPainterPath& path, const QPointF& corner, const QPointF& towards, qreal radius)
{
    const QPointF current = path.currentPosition();
    const QPointF toCurrent = current - corner;
    const QPointF toNext = towards - corner;
    const qreal lengthCurrent = std::hypot(toCurrent.x(), toCurrent.y());
    const qreal lengthNext = std::hypot(toNext.x(), toNext.y());
    // With no radius or no direction on one side, the corner stays sharp.
    if (radius <= 0.0 || lengthCurrent <= 0.0 || lengthNext <= 0.0) {
        path.lineTo(corner);
        return;
    }
    const QPointF u1 = toCurrent / lengthCurrent;
    const QPointF u2 = toNext / lengthNext;
    const qreal cosine = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    const qreal angle = std::acos(cosine);
    // At an angle of 0 the sine and tangent below are zero, and at a straight line the two unit
    // vectors cancel out, leaving no bisector.
    if (angle <= 1e-9 || angle >= M_PI - 1e-9) {  // collinear: no arc fits
        path.lineTo(corner);
        return;
    }
    // For a right angle and radius 5 the tangent points lie 5 from the corner and the centre about
    // 7.07 from it. The distance is not capped by the sides, so the radius has to fit them.
    const qreal tangentDistance = radius / std::tan(angle / 2);
    const QPointF tangent1 = corner + u1 * tangentDistance;
    const QPointF tangent2 = corner + u2 * tangentDistance;
    QPointF bisector = u1 + u2;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF center = corner + bisector * (radius / std::sin(angle / 2));

    // QPainterPath angles run counter-clockwise with y pointing down.
    auto angleOf = [&center](const QPointF& point) {
        return qRadiansToDegrees(std::atan2(-(point.y() - center.y()), point.x() - center.x()));
    };
    const qreal startAngle = angleOf(tangent1);
    qreal sweep = angleOf(tangent2) - startAngle;
    // Angles jump at 180 degrees, so the difference is brought back to the short way round: from
    // 170 to -170 gives -340, which becomes 20.
    while (sweep > 180.0)
        sweep -= 360.0;
    while (sweep < -180.0)
        sweep += 360.0;
    // arcTo() first draws a line from the current point to the start of the arc, and that forms
    // the straight part of the side.
    path.arcTo(QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

// Only the rectangle's size is used; the outline starts at the origin. In turn, a, b, c and d
// round the corners (0, h), (w, h), (0, 0) and (w, 0). With none set, the radius is ignored.
bool CreateSquarePathAndAddInContext(QPainterPath& context, const QRectF& rect, bool a, bool b, bool c, bool d,
                                     float radius)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    if (!a && !b && !c && !d) {
        context.addRect(0, 0, w, h);
        return true;
    }
    QPainterPath path;
    if (b) {
        // Starting halfway along the side gives the arc helper a current point away from the
        // corner; starting on the corner would leave it sharp.
        path.moveTo(w, h / 2);
        AddArcToPoint(path, {w, h}, {w / 2, h}, radius);
    } else {
        path.moveTo(w, h);
        path.lineTo(w, h);
    }
    if (a)
        AddArcToPoint(path, {0, h}, {0, h / 2}, radius);
    else
        path.lineTo(0, h);
    if (c)
        AddArcToPoint(path, {0, 0}, {w / 2, 0}, radius);
    else
        path.lineTo(0, 0);
    if (d)
        AddArcToPoint(path, {w, 0}, {w, h / 2}, radius);
    else
        path.lineTo(w, 0);
    // Closing draws the rest of the side back to the starting point, wherever the first branch put
    // it.
    path.closeSubpath();
    context.addPath(path);
    return true;
}

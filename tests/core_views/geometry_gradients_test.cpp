// Cocoa frames to Qt rects, the gradient callbacks, the box path and the light-gray shading.
#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/QVGradientFunctions.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(CocoaGeometry, ConvertsFramesBothWaysAndKeepsTheTopWhenGrowingDownwards)
{
    struct Case {
        QRect cocoa;
        int parentHeight;
        QRect qt;
    };
    // An option box installed at y = 100 with height 40 inside a pane 200 high: origin (20, 60).
    const Case cases[] = {
        {QRect(20, 60, 262, 40), 200, QRect(20, 100, 262, 40)},
        {QRect(0, 0, 300, 200), 200, QRect(0, 0, 300, 200)},
        {QRect(5, 150, 10, 0), 200, QRect(5, 50, 10, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CocoaGeometry::toQt(c.cocoa, c.parentHeight), c.qt);
        EXPECT_EQ(CocoaGeometry::fromQt(c.qt, c.parentHeight), c.cocoa);
        EXPECT_EQ(CocoaGeometry::toQt(QRectF(c.cocoa), c.parentHeight), QRectF(c.qt));
    }
    // A kinds pane grows by 129 with its origin lowered by 129: its top edge stays where it was.
    const QRect before(0, 300, 400, 200);
    const QRect after(0, 300 - 129, 400, 200 + 129);
    EXPECT_EQ(CocoaGeometry::toQt(before, 800).top(), CocoaGeometry::toQt(after, 800).top());
    EXPECT_EQ(CocoaGeometry::pointToQt(QPointF(3, 10), 50), QPointF(3, 40));
}

TEST(GradientFunctions, EvaluateWithOneFusedStepPerComponent)
{
    const float color[7] = {0.2f, 0.4f, 0.6f, 0.5f, -0.25f, 0.1f, 0.7f};
    const float gray[3] = {0.65f, 0.4f, 1.0f};
    for (float t : {0.0f, 0.5f, 1.0f}) {
        float out[4] = {};
        ColorGradientEvaluate(color, &t, out);
        EXPECT_FLOAT_EQ(out[0], std::fmaf(t, 0.5f, 0.2f));
        EXPECT_FLOAT_EQ(out[1], std::fmaf(t, -0.25f, 0.4f));
        EXPECT_FLOAT_EQ(out[2], std::fmaf(t, 0.1f, 0.6f));
        EXPECT_FLOAT_EQ(out[3], 0.7f);
        GrayscaleGradientEvaluate(gray, &t, out);
        EXPECT_FLOAT_EQ(out[0], std::fmaf(t, 0.4f, 0.65f));
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(out[1], out[2]);
        EXPECT_FLOAT_EQ(out[3], 1.0f);
    }
    const float one = 1.0f;
    float out[4] = {};
    GrayscaleGradientEvaluate(gray, &one, out);
    EXPECT_FLOAT_EQ(out[0], 0.65f + 0.4f);  // above 1: shown as white
}

TEST(GradientFunctions, SquarePathRoundsOnlyTheChosenCorners)
{
    const QRectF rect(7, 9, 100, 40);  // only the size counts
    {
        QPainterPath path;
        EXPECT_TRUE(CreateSquarePathAndAddInContext(path, rect, false, false, false, false, 12));
        EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 40));
        EXPECT_EQ(path.elementCount(), 5);  // a plain rectangle whatever the radius
    }
    {
        QPainterPath path;
        CreateSquarePathAndAddInContext(path, rect, false, true, false, false, 8);
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(100, 20));
        EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(100, 20));
        EXPECT_FALSE(path.contains(QPointF(99.5, 39.5)));  // the rounded corner (w, h)
        EXPECT_TRUE(path.contains(QPointF(0.5, 39.5)));    // square corners stay
        EXPECT_TRUE(path.contains(QPointF(99.5, 0.5)));
    }
    {
        QPainterPath path;
        CreateSquarePathAndAddInContext(path, rect, true, false, true, true, 8);
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(100, 40));
        EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(100, 40));
        EXPECT_TRUE(path.contains(QPointF(99.5, 39.5)));
        EXPECT_FALSE(path.contains(QPointF(0.5, 39.5)));
        EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
        EXPECT_FALSE(path.contains(QPointF(99.5, 0.5)));
        // The arcs touch the edges at the radius from each corner.
        EXPECT_TRUE(path.contains(QPointF(8, 39.5)));
        EXPECT_TRUE(path.contains(QPointF(0.5, 8.5)));
    }
}

// Gray level (0-255) of a row of a 10 x 90 image shaded in y-up coordinates.
QImage shaded(bool inverted)
{
    QImage image(10, 90, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    CocoaGeometry::flipPainter(painter, image.height());
    DrawLigthGrayShadingForContext(painter, QRectF(0, 0, 10, 90), inverted);
    return image;
}

TEST(GradientFunctions, LightGrayShadingHasAFlatUpperThirdUnlessInverted)
{
    const QImage normal = shaded(false);
    EXPECT_NEAR(qRed(normal.pixel(5, 0)), 230, 1);   // top (y-up 90): 0.9
    EXPECT_NEAR(qRed(normal.pixel(5, 29)), 230, 1);  // the upper third is flat
    EXPECT_NEAR(qRed(normal.pixel(5, 89)), 177, 2);  // bottom: 0.692
    EXPECT_LT(qRed(normal.pixel(5, 60)), 225);
    EXPECT_GT(qRed(normal.pixel(5, 60)), 180);

    const QImage inverted = shaded(true);
    EXPECT_NEAR(qRed(inverted.pixel(5, 0)), 177, 2);
    EXPECT_NEAR(qRed(inverted.pixel(5, 89)), 229, 2);
    EXPECT_LT(qRed(inverted.pixel(5, 15)), qRed(inverted.pixel(5, 30)));  // no flat band
    EXPECT_EQ(qGreen(inverted.pixel(5, 45)), qRed(inverted.pixel(5, 45)));
}

TEST(GradientFunctions, AxialShadingLeavesTheSideThatIsNotExtended)
{
    QImage image(4, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    const float block[3] = {0.0f, 1.0f, 1.0f};
    DrawAxialShading(painter, QPointF(0, 10), QPointF(0, 30), GrayscaleGradientEvaluate, block, true, false);
    painter.end();
    EXPECT_EQ(image.pixel(1, 2), qRgb(0, 0, 0));      // before the start: extended
    EXPECT_EQ(image.pixel(1, 35), QColor(Qt::red).rgb());  // beyond the end: untouched
    EXPECT_NEAR(qRed(image.pixel(1, 20)), 128, 8);
}

}  // namespace

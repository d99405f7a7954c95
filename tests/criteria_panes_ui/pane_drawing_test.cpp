// Each criteria pane draws its title strip and its open row boxes in its own colour.
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "pane_window.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <cmath>

namespace {

class FixedActivity : public QVWindowActivityDelegate {
public:
    bool windowIsActive() const override { return active; }
    bool active = false;
};

// How far a pixel is from a colour, channel by channel.
int distance(const QColor& pixel, const QColor& color)
{
    return std::max({std::abs(pixel.red() - color.red()), std::abs(pixel.green() - color.green()),
                     std::abs(pixel.blue() - color.blue())});
}

// How far, at most, pixels of a row span move from `from` towards `to` (in channel units).
double maxStepTowards(const QImage& image, int firstX, int lastX, int y, const QColor& from, const QColor& to)
{
    const double dr = to.red() - from.red(), dg = to.green() - from.green(), db = to.blue() - from.blue();
    const double length = std::sqrt(dr * dr + dg * dg + db * db);
    double best = 0;
    for (int x = firstX; x <= lastX && length > 0; ++x) {
        const QColor p = image.pixelColor(x, y);
        best = std::max(best, ((p.red() - from.red()) * dr + (p.green() - from.green()) * dg + (p.blue() - from.blue()) * db) / length);
    }
    return best;
}

// The frame is the pane colour at 35 % over the strip's 0.9 white.
QColor frameColor(const QColor& pane)
{
    auto mix = [](double channel) { return int(std::lround(channel * 255 * 0.35 + 0.9 * 255 * 0.65)); };
    return QColor(mix(pane.redF()), mix(pane.greenF()), mix(pane.blueF()));
}

TEST(PaneDrawing, TitleStripAndOpenBoxesAreDrawnInThePaneColour)
{
    PaneWindow window;
    FixedActivity activity;
    QVWindowActivityDelegate::setDelegateForWindow(&window.scroll, &activity);
    window.scroll.resize(700, 1400);
    window.scroll.show();
    QApplication::processEvents();
    struct Case {
        int tag;
        QColor color;
    };
    const Case cases[] = {
        {0, QColor::fromRgbF(0.9724f, 0.4656f, 0.0944f)}, {1, QColor::fromRgbF(0.6338f, 0.4921f, 0.0748f)},
        {2, QColor::fromRgbF(0.5551f, 0.0196f, 0.1456f)}, {3, QColor::fromRgbF(0.1338f, 0.3937f, 0.9921f)},
        {4, QColor::fromRgbF(0.0f, 0.0f, 0.0f)},          {5, QColor::fromRgbF(0.2559f, 0.1811f, 0.0551f)},
    };
    for (const Case& c : cases) {
        auto* pane = static_cast<QVSVCriteriaPane*>(window.hosting.viewForTag(c.tag));
        ASSERT_TRUE(pane) << c.tag;
        // Panes out of the window's stack are drawn the same once shown.
        pane->show();
        pane->resize(660, std::max(pane->height(), pane->sizeHint().height()));
        QApplication::processEvents();
        const auto* title = pane->findChild<QLabel*>(QStringLiteral("viewNameFld"));
        ASSERT_TRUE(title) << c.tag;
        activity.active = false;
        const QImage inactive = pane->grab().toImage();
        const int belowTitle = title->geometry().bottom() + 6;
        EXPECT_EQ(inactive.pixelColor(0, belowTitle), QColor(230, 230, 230)) << "no frame in an inactive window, pane " << c.tag;
        activity.active = true;
        const QImage active = pane->grab().toImage();
        EXPECT_LE(distance(active.pixelColor(0, belowTitle), frameColor(c.color)), 3) << "pane " << c.tag;
        // The frame begins below the title, never across it.
        EXPECT_EQ(active.pixelColor(0, title->geometry().bottom()), QColor(230, 230, 230)) << "frame across the title of pane " << c.tag;

        // The first row with a box: its outline, 4 points in from the box's left edge, takes the colour.
        const QList<PaneRow> rows = pane->paneRows();
        const auto withBox = std::find_if(rows.begin(), rows.end(), [](const PaneRow& row) { return row.box && row.triangle; });
        if (withBox == rows.end())
            continue;
        QTest::mouseClick(withBox->triangle, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !withBox->box->isHidden(); }, 5000)) << c.tag;
        pane->resize(660, std::max(pane->height(), pane->sizeHint().height()));
        QApplication::processEvents();
        const QImage open = pane->grab().toImage();
        const QRect box(withBox->box->mapTo(pane, QPoint(0, 0)), withBox->box->size());
        // The 1-point outline is smoothed over two pixels: it leads from the box's inside towards the colour.
        const QColor inside = open.pixelColor(box.x() + 14, box.center().y());
        EXPECT_GE(maxStepTowards(open, box.x() + 2, box.x() + 6, box.center().y(), inside, c.color), 20.0)
            << "box outline of pane " << c.tag;
        QTest::mouseClick(withBox->triangle, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return withBox->box->isHidden(); }, 5000)) << c.tag;
    }
    QVWindowActivityDelegate::setDelegateForWindow(&window.scroll, nullptr);
}

}  // namespace

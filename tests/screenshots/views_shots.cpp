// Sample windows of the pane views: option boxes closed and open, and the shared controls with
// their window active and inactive.
#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/NSView_extension.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui/views/QVGradientFunctions.h"
#include "core/ui/views/QVSimilToolbarView.h"
#include "core/ui/views/QVTitleTextField.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "tests/screenshots/shots.h"

#include <QAbstractAnimation>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

namespace {

// Builds two kinds of sample window from the shared pane views and returns them as live widgets.
// Each window answers windowIsActive() with a fixed value, so the active and inactive looks do not
// depend on the real focus. One kind appends hidden option boxes to two panes and, when asked,
// opens them and runs their animations to the end; the other sets out the controls, title strips
// and gradient swatches. Frames given to place() count from the bottom as in Cocoa, while those
// given to setGeometry() count from the top.
class SampleWindow : public QWidget, public QVWindowActivityDelegate {
public:
    explicit SampleWindow(bool active) : active_(active) {}
    bool windowIsActive() const override { return active_; }

private:
    bool active_;
};

// A criteria pane: the shaded rounded box behind its controls.
class SamplePane : public QVSubview {
public:
    using QVSubview::QVSubview;
    // Keyed by the tag of the control that opens the box, so the tag property and the key used
    // here must be the same number.
    OptionBoxTable boxes;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // After this y grows upward from the bottom edge, so the box below leaves 4.5 at the
        // bottom and 2.5 at the top. In a pane 76 high it runs from 4.5 to 73.5.
        CocoaGeometry::flipPainter(painter, height());
        drawBackgroundBox(painter, QRectF(0.5, 4.5, width() - 1, height() - 7), 0.55f, 0.62f, 0.78f);
    }
};

// The parent is set before the frame, because a frame that counts from the bottom has a meaning
// only within a parent of known height. Returns the view with its own type, so that calls can be
// chained to it.
template <class T>
T* place(QWidget* parent, const QRect& cocoaFrame, unsigned mask, T* view)
{
    view->setParent(parent);
    SetViewFrame(view, cocoaFrame);
    SetAutoresizingMask(view, mask);
    return view;
}

QVTitleTextFieldGray* paneTitle(QWidget* pane, const QString& text, int width, int height)
{
    // Starts 28 below the top edge and is 20 high, which leaves 8 above it: in a pane 76 high it
    // covers 48 to 68. The flexible bottom margin keeps it at the top when the pane grows.
    auto* title = place(pane, QRect(12, height - 28, width - 26, 20), kViewMinYMargin, new QVTitleTextFieldGray);
    title->setText(text);
    title->setPaneColor(0.2f, 0.35f, 0.9f);
    return title;
}

// Jumps to the final values at once, with no need of an event loop. Without an animation there is
// nothing left to finish.
void runToEnd(NSView_extension* pane)
{
    if (QAbstractAnimation* animation = pane->viewAnimation())
        animation->setCurrentTime(animation->totalDuration());
}

std::unique_ptr<QWidget> optionBoxesWindow(bool open)
{
    auto window = std::make_unique<SampleWindow>(true);
    window->setWindowTitle(QStringLiteral("Option boxes"));
    auto* container = new QWidget(window.get());
    // Holds both panes in Qt's top-down coordinates: 76 for the first, a gap of 6, then 66 for the
    // second, 148 in all.
    container->setGeometry(10, 10, 400, 148);

    // Name pane: a triangle opens two more choices.
    auto* name = new SamplePane(container);
    name->setGeometry(0, 0, 400, 76);
    paneTitle(name, QStringLiteral("Name"), 400, 76);
    auto* triangle = place(name, QRect(18, 18, 13, 13), kViewMinYMargin, new QVDisclosureButton);
    // The same number is the key of this triangle's record in the pane's table below.
    triangle->setProperty("tag", 1);
    triangle->setChangeColorWhenHighlighted(true);
    place(name, QRect(36, 14, 240, 20), kViewMinYMargin, new QLabel(QStringLiteral("More name options")))->setBuddy(triangle);
    auto* nameBox = new QVSubview;
    // Sized before its rows go in, since their frames count from its bottom edge: the two check
    // boxes cover 28 to 48 and 6 to 26 of the 52.
    nameBox->resize(100, 52);
    place(nameBox, QRect(18, 28, 300, 20), kViewNotSizable, new QCheckBox(QStringLiteral("Ignore case")));
    place(nameBox, QRect(18, 6, 300, 20), kViewNotSizable, new QCheckBox(QStringLiteral("Match the whole name")));
    name->makeHiddenAndAppendView(nameBox, 14, 400);
    name->boxes[1] = OptionBoxRecord{nameBox, triangle, std::nullopt, nullptr, {}};

    // Size pane: a check box opens the limit.
    auto* size = new SamplePane(container);
    size->setGeometry(0, 82, 400, 66);
    paneTitle(size, QStringLiteral("Size"), 400, 66);
    auto* limit = place(size, QRect(18, 12, 240, 22), kViewMinYMargin, new QCheckBox(QStringLiteral("Limit the size")));
    limit->setProperty("tag", 1);
    auto* sizeBox = new QVSubview;
    sizeBox->resize(100, 34);
    auto* atMost = place(sizeBox, QRect(18, 7, 70, 20), kViewNotSizable, new QLabel(QStringLiteral("At most")));
    auto* spin = place(sizeBox, QRect(90, 4, 90, 26), kViewNotSizable, new QSpinBox);
    atMost->setBuddy(spin);
    spin->setRange(1, 9999);
    spin->setValue(250);
    place(sizeBox, QRect(188, 7, 40, 20), kViewNotSizable, new QLabel(QStringLiteral("MB")));
    size->makeHiddenAndAppendView(sizeBox, 12, 400);
    size->boxes[1] = OptionBoxRecord{sizeBox, limit, std::nullopt, nullptr, {}};

    if (open) {
        // No signal is connected here, so the control is switched and the box opened by two
        // separate calls. The state goes first, because showHideBox() is handed the control
        // itself.
        triangle->setState(1);
        name->showHideBox(triangle, name->boxes, 10);
        // The first pane reaches its final height before the second starts to open.
        runToEnd(name);
        limit->setChecked(true);
        size->showHideBox(limit, size->boxes, 10);
        runToEnd(size);
    }
    // The container's height is read only now, after any opening. It adds the margin of 10 on each
    // side; with the boxes closed the window is 420 by 168.
    window->resize(420, container->height() + 20);
    return window;
}

SORVANE_SCREENSHOT("views_option_boxes_hidden")
{
    return optionBoxesWindow(false);
}

SORVANE_SCREENSHOT("views_option_boxes_shown")
{
    return optionBoxesWindow(true);
}

// A swatch of the shared gradients and box paths, with its caption below.
class Swatch : public QWidget {
public:
    // The order counts: paintEvent() takes everything from kRoundedTop on as a rounded kind, and
    // controlsWindow() makes the kinds from the numbers 0 to 4.
    enum Kind { kLightGray, kLightGrayInverted, kRoundedTop, kRoundedAll, kRoundedDiagonal };
    Swatch(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        CocoaGeometry::flipPainter(painter, height());
        // The inset of half a pixel puts the centre of a line one pixel wide in the middle of a
        // pixel, which keeps it sharp.
        const QRectF area(0.5, 0.5, width() - 1, height() - 1);
        painter.translate(area.topLeft());
        QPainterPath path;
        switch (kind_) {
        case kLightGray:
        case kLightGrayInverted:
            CreateSquarePathAndAddInContext(path, area, false, false, false, false, 0);
            painter.setClipPath(path);
            DrawLigthGrayShadingForContext(painter, area, kind_ == kLightGrayInverted);
            break;
        case kRoundedTop:
            CreateSquarePathAndAddInContext(path, area, true, true, false, false, 8);
            break;
        case kRoundedAll:
            CreateSquarePathAndAddInContext(path, area, true, true, true, true, 8);
            break;
        case kRoundedDiagonal:
            CreateSquarePathAndAddInContext(path, area, false, true, true, false, 12);
            break;
        }
        if (kind_ >= kRoundedTop) {
            // Saving and restoring confines the clip to the gradient. If the clip stayed, the
            // outline drawn afterwards would lose the half that lies outside the path.
            painter.save();
            painter.setClipPath(path);
            const float block[7] = {0.55f, 0.7f, 0.95f, -0.25f, -0.25f, -0.15f, 1.0f};
            // With y growing upward, the shading runs from the top edge down to the bottom one.
            DrawAxialShading(painter, QPointF(0, area.height()), QPointF(0, 0), ColorGradientEvaluate, block, false,
                             false);
            painter.restore();
        }
        painter.setPen(QPen(QColor::fromRgbF(0.35f, 0.35f, 0.4f), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

private:
    Kind kind_;
};

// A pane with its title strip above the framed content.
class TitledPane : public QVSubview {
public:
    using QVSubview::QVSubview;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        CocoaGeometry::flipPainter(painter, height());
        drawTitleBackRect(painter, QRectF(0, 0, width(), 24), 0.2f, 0.35f, 0.9f);
    }
};

QLabel* caption(QWidget* parent, const QString& text, const QRect& frame)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The flag sets the window's fixed activity and the wording of two titles. All positions are the
// same in both pictures, so they can be compared directly.
std::unique_ptr<QWidget> controlsWindow(bool active)
{
    auto window = std::make_unique<SampleWindow>(active);
    window->setWindowTitle(QStringLiteral("Shared controls"));
    window->resize(460, 372);

    auto* strip = new QVSVSimilToolbarView(window.get());
    strip->setGeometry(0, 0, 460, 34);
    auto* stripTitle = new QLabel(active ? QStringLiteral("Toolbar strip (active)") : QStringLiteral("Toolbar strip"),
                                  strip);
    stripTitle->setGeometry(12, 0, 300, 33);

    auto* black = new QVTitleTextFieldBlack(window.get());
    black->setGeometry(0, 34, 460, 26);
    black->setMode(QVTitleTextFieldBlack::kBasicMode);
    black->setTextShadow(true, Qt::AlignLeft, true, 0);

    // Triangles: white ones on the dark view, gray ones on the light one.
    auto* dark = new QVGenericView(window.get());
    dark->setGeometry(12, 72, 212, 44);
    auto* light = new QVSubSplitPathView(window.get());
    light->setGeometry(236, 72, 212, 44);
    const char* names[] = {"closed", "open"};
    // The counter is both the column and the state: 0 is closed at x 16, 1 is open at x 116.
    for (int i = 0; i < 2; ++i) {
        auto* white = new QVDisclosureButton(dark);
        white->setGeometry(16 + i * 100, 15, 13, 13);
        white->setState(i);
        auto* whiteCaption = new QLabel(QString::fromLatin1(names[i]), dark);
        whiteCaption->setGeometry(34 + i * 100, 12, 60, 20);
        whiteCaption->setStyleSheet(QStringLiteral("color: rgb(230, 230, 230)"));
        // The triangle has no text of its own, so the caption is tied to it as its label, which
        // also gives it a name for accessibility.
        whiteCaption->setBuddy(white);
        auto* gray = new QVDisclosureButton(light);
        // This is the only setting in which the triangles on the light view differ from those on
        // the dark one.
        gray->setChangeColorWhenHighlighted(true);
        gray->setGeometry(16 + i * 100, 15, 13, 13);
        gray->setState(i);
        auto* grayCaption = new QLabel(QString::fromLatin1(names[i]), light);
        grayCaption->setGeometry(34 + i * 100, 12, 60, 20);
        grayCaption->setBuddy(gray);
    }

    auto* grayTitle = new QVTitleTextFieldGray(window.get());
    grayTitle->setGeometry(12, 128, 436, 22);
    grayTitle->setText(active ? QStringLiteral("Pane title (tinted while active)") : QStringLiteral("Pane title"));
    grayTitle->setPaneColor(0.2f, 0.35f, 0.9f);

    auto* titled = new TitledPane(window.get());
    titled->setGeometry(12, 160, 436, 74);
    auto* titledLabel = new QLabel(QStringLiteral("Title strip; framed below it while active"), titled);
    titledLabel->setGeometry(10, 2, 400, 20);

    // Listed in the order of Swatch::Kind, since one index picks both the caption and the kind.
    const QString captions[] = {QStringLiteral("light gray"), QStringLiteral("inverted"),
                                QStringLiteral("top corners"), QStringLiteral("all corners"),
                                QStringLiteral("two corners")};
    for (int i = 0; i < 5; ++i) {
        auto* swatch = new Swatch(static_cast<Swatch::Kind>(i), window.get());
        // Columns are 88 apart, so the last swatch ends at 444 of the 460. A caption is 96 wide
        // and starts 8 further left, which gives it the same middle as its swatch: 52 in the first
        // column.
        swatch->setGeometry(12 + i * 88, 248, 80, 80);
        caption(window.get(), captions[i], QRect(4 + i * 88, 332, 96, 20));
    }
    return window;
}

SORVANE_SCREENSHOT("views_controls_active")
{
    return controlsWindow(true);
}

SORVANE_SCREENSHOT("views_controls_inactive")
{
    return controlsWindow(false);
}

}  // namespace

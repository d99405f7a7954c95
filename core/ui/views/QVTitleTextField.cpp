/*
 * Draws two title labels entirely by their own paintEvent: a vertical gray shading first, then the
 * text through the shared drawFieldText. The setters only store what the next paint reads, and the
 * text colour travels through the palette's WindowText role. The black field can override
 * alignment, add a tab and cast a shadow. The gray one can leave out its background and adds a
 * tint that depends on the window's activity, so it also watches for activity events.
 */
#include "core/ui/views/QVTitleTextField.h"

#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/QVGradientFunctions.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "platform/strings.h"

#include <QEvent>
#include <QPainter>
#include <QTextOption>

namespace {

const QString kTabFormat = QStringLiteral("\t%1");
constexpr int kTextMargin = 4;
constexpr qreal kTabInterval = 28;

QColor calibratedWhite(float white)
{
    return QColor::fromRgbF(white, white, white, 1.0f);
}

// Draws text over the field's bounds as a single line, in y-down coordinates.
void drawFieldText(QPainter& painter, const QLabel& field, const QString& text, Qt::Alignment alignment,
                   const QColor& color, bool shadow)
{
    // A field 200 wide leaves its text the span from 4 to 196.
    const QRectF area = QRectF(field.rect()).adjusted(kTextMargin, 0, -kTextMargin, 0);
    QTextOption option((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    // Tab stops every 28 points, as in a plain paragraph of the system's text fields.
    option.setTabStopDistance(kTabInterval);
    painter.setFont(field.font());
    if (shadow) {
        // A black shadow 2 points below the text, blurred over about 3 points.
        const QPointF offsets[] = {{0, 2}, {-0.75, 2}, {0.75, 2}, {0, 2.75}, {0, 1.25}};
        // The passes overlap and their alphas compound: where all five cover a pixel the black
        // reaches 1 - 0.45 * 0.8^4, about 0.82, while the rim stays fainter. They must come before
        // the text, which would otherwise be darkened by them.
        const qreal alphas[] = {0.55, 0.2, 0.2, 0.2, 0.2};
        for (int i = 0; i < 5; ++i) {
            painter.setPen(QColor::fromRgbF(0, 0, 0, alphas[i]));
            painter.drawText(area.translated(offsets[i]), text, option);
        }
    }
    painter.setPen(color);
    painter.drawText(area, text, option);
}

}  // namespace

QVTitleTextFieldBlack::QVTitleTextFieldBlack(QWidget* parent) : QLabel(parent)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, calibratedWhite(0.9f));
    setPalette(colors);
}

void QVTitleTextFieldBlack::setTextShadow(bool shadow, Qt::Alignment justification, bool withTab, float)
{
    shadow_ = shadow;
    withTab_ = withTab;
    justification_ = justification;
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, calibratedWhite(0.9f));
    setPalette(colors);
    // Flags and alignment are plain members that no base class watches, so the repaint has to be
    // requested here.
    update();
}

void QVTitleTextFieldBlack::setMode(int mode)
{
    currMode_ = mode;
    // A plain text: the shadow and tab of an earlier setTextShadow go with the old text.
    shadow_ = false;
    withTab_ = false;
    // Without an override paintEvent falls back to the label's own alignment().
    justification_.reset();
    setText(pl::localizedString(kBasicModeKey));
}

QString QVTitleTextFieldBlack::displayedText() const
{
    // The tab is added only for drawing; text() stays without it. For left-aligned text it moves
    // the start to the first tab stop, 28 from the left of the text area.
    return withTab_ ? kTabFormat.arg(text()) : text();
}

void QVTitleTextFieldBlack::drawShadingTitleRect(QPainter& painter, const QRectF& rect) const
{
    // 0.1 at the bottom edge rising to 0.4 at the top, continued above the top.
    painter.save();
    CocoaGeometry::flipPainter(painter, height());
    painter.translate(rect.x(), rect.y());
    // Start gray and gray change: halfway up the value is 0.1 + 0.5 * 0.3 = 0.25.
    const float block[3] = {0.1f, 0.3f, 1.0f};
    DrawAxialShading(painter, QPointF(0, 0), QPointF(0, rect.height()), GrayscaleGradientEvaluate, block, false, true);
    painter.restore();
}

void QVTitleTextFieldBlack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawShadingTitleRect(painter, rect());
    drawFieldText(painter, *this, displayedText(), justification_.value_or(alignment()),
                  palette().color(QPalette::WindowText), shadow_);
}

QVTitleTextFieldGray::QVTitleTextFieldGray(QWidget* parent) : QLabel(parent)
{
    canDrawBackGround_ = true;
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, calibratedWhite(0.2f));
    setPalette(colors);
    setAlignment(Qt::AlignCenter);
}

void QVTitleTextFieldGray::setPaneColor(float red, float green, float blue)
{
    // Until this is called the colour is black, so an active window's tint darkens the shading by
    // a tenth: 0.65 becomes 0.585.
    color_ = {red, green, blue};
    update();
}

void QVTitleTextFieldGray::setCanDrawBackGround(bool draw)
{
    canDrawBackGround_ = draw;
    update();
}

void QVTitleTextFieldGray::drawShadingTitleRect(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    CocoaGeometry::flipPainter(painter, height());
    // This inner save limits the translation to the shading. The tint is placed from the widget's
    // own origin, which matches because paintEvent passes rect(), starting at (0, 0).
    painter.save();
    painter.translate(rect.x(), rect.y());
    // 0.65 at the bottom edge rising by 0.4 towards the top (white above 1), continued above the top.
    const float block[3] = {0.65f, 0.4f, 1.0f};
    // The gray reaches 1 at 0.35 / 0.4 = 0.875 of the height, so the top eighth is white.
    DrawAxialShading(painter, QPointF(0, 0), QPointF(0, rect.height()), GrayscaleGradientEvaluate, block, false, true);
    painter.restore();
    if (WindowIsActive(this))
        painter.fillRect(QRectF(0, 0, rect.width(), rect.height()),
                         QColor::fromRgbF(color_.red, color_.green, color_.blue, 0.1f));
    painter.restore();
}

void QVTitleTextFieldGray::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (canDrawBackGround_)
        drawShadingTitleRect(painter, rect());
    drawFieldText(painter, *this, text(), alignment(), palette().color(QPalette::WindowText), false);
}

bool QVTitleTextFieldGray::event(QEvent* event)
{
    // The tint is decided while painting, so an activity change needs a new paint; the event still
    // goes on to QLabel.
    if (ChangesWindowActivity(event))
        update();
    return QLabel::event(event);
}

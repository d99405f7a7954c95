/*
 * Styles and paints the dark pane of the basic mode: label and button colours, title shadows,
 * focus rings and the boxes behind the job choices. The box paths are built in y-up coordinates
 * from a zero origin and moved into place, and the drawing methods flip the painter for them. Each
 * flip sits between a save and a restore, so callers hand over an unflipped painter and get it
 * back unchanged. The scroll area paints its viewport in the same background colour and keeps its
 * document as wide as the viewport.
 */
#include "search_window/ui/basic/QVSVBasicViews.h"

#include "core/ui/views/CocoaGeometry.h"
#include "platform/accessibletext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QResizeEvent>
#include <QtMath>

namespace {

constexpr qreal kCornerRadius = 6;
constexpr qreal kPointX = 8;  // where the left side's point begins

QColor calibratedWhite(qreal white) { return QColor::fromRgbF(white, white, white, 1.0); }

QFont boldTitleFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    // A pixel size overrides the base font's point size, so titles are equally high whatever font
    // they start from.
    font.setPixelSize(13);
    return font;
}

// A rounded corner at p1 between the current point and p2, as a tangent arc of radius r.
void arcToPoint(QPainterPath& path, QPointF p1, QPointF p2, qreal r)
{
    // The path must already have a current point, as the incoming leg is measured from it.
    const QPointF p0 = path.currentPosition();
    QPointF u = p0 - p1, v = p2 - p1;
    const qreal lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
    // A leg of length zero has no direction and would lead to a division by zero, so the corner is
    // left sharp.
    if (lu == 0 || lv == 0) {
        path.lineTo(p1);
        return;
    }
    u /= lu;
    v /= lv;
    // Rounding can push the cosine slightly past 1 or -1, where acos gives no number; the clamp
    // prevents that.
    const qreal theta = std::acos(std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0));
    // Legs that fold back on each other would put the tangent points endlessly far away, and legs
    // in one line have no corner to round.
    if (theta < 1e-6 || theta > M_PI - 1e-6) {
        path.lineTo(p1);
        return;
    }
    // d is the distance from the corner to where the arc touches each leg. At a right angle with r
    // 6, tan(45°) is 1, so the arc starts 6 before the corner and ends 6 after it.
    const qreal d = r / std::tan(theta / 2);
    const QPointF t1 = p1 + u * d, t2 = p1 + v * d;
    // This is the usual handle length for a cubic curve standing in for a circular arc that turns
    // by pi - theta. For the same right angle it is 8 * tan(22.5°), about 3.3.
    const qreal handle = r * 4.0 / 3.0 * std::tan((M_PI - theta) / 4);
    path.lineTo(t1);
    path.cubicTo(t1 - u * handle, t2 - v * handle, t2);
}

QPainterPath taskBoxPath(const QRectF& r)
{
    const qreal w = r.width(), h = r.height();
    QPainterPath path;
    // Starting halfway up the right side gives the first corner a straight leg to come from, and
    // lets the closing line run along that side.
    path.moveTo(w, h / 2);
    arcToPoint(path, {w, h}, {w / 2, h}, kCornerRadius);
    // The last point only sets the direction in which the arc leaves the corner; the next call
    // joins on from where the arc ended.
    arcToPoint(path, {kPointX, h}, {0, h / 2}, kCornerRadius);
    arcToPoint(path, {kPointX, 0}, {w / 2, 0}, kCornerRadius);
    arcToPoint(path, {w, 0}, {w, h / 2}, kCornerRadius);
    path.closeSubpath();
    return path.translated(r.topLeft());
}

// In y-up coordinates h is the top edge: the top corners are rounded as in taskBoxPath, so a strip
// of the same width fits the box's top, while the corners at y 0 stay square against the box's
// body.
QPainterPath titleStripPath(const QRectF& r)
{
    const qreal w = r.width(), h = r.height();
    QPainterPath path;
    path.moveTo(w, h / 2);
    arcToPoint(path, {w, h}, {w / 2, h}, kCornerRadius);
    arcToPoint(path, {kPointX, h}, {0, h / 2}, kCornerRadius);
    path.lineTo(kPointX, 0);
    path.lineTo(w, 0);
    path.closeSubpath();
    return path.translated(r.topLeft());
}

// A radio button's or check box's mark on the dark pane: a dark hole when off, a light mark when on, as on
// a light window the other way round; the focus ring in the pane's focus colour.
void setDarkIndicatorColors(QPalette& palette)
{
    // The groups are set one by one because the rim differs when disabled. The text colour, set
    // after the loop, is dimmed for disabled buttons too.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, calibratedWhite(0.12));
        palette.setColor(group, QPalette::Button, calibratedWhite(0.12));
        // Styles draw the mark's rim a shade darker than the window colour: a light rim here.
        palette.setColor(group, QPalette::Window, calibratedWhite(group == QPalette::Disabled ? 0.5 : 0.8));
        palette.setColor(group, QPalette::Highlight, QVSVBasicSuperview::focusColor());
    }
    palette.setColor(QPalette::Active, QPalette::Text, calibratedWhite(1.0));
    palette.setColor(QPalette::Inactive, QPalette::Text, calibratedWhite(1.0));
    palette.setColor(QPalette::Disabled, QPalette::Text, calibratedWhite(0.45));
}

}  // namespace

QVSVBasicSuperview::QVSVBasicSuperview(QWidget* parent) : NSView_extension(parent) {}

// Walks each widget and then its children, depth first, so a container can be passed in place of
// its buttons and labels. Null items are skipped.
void QVSVBasicSuperview::setTextColorToFields(const QList<QWidget*>& items)
{
    for (QWidget* item : items) {
        if (!item)
            continue;
        if (auto* label = qobject_cast<QLabel*>(item)) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, calibratedWhite(0.75));
            // The call above sets the colour for all groups, so the disabled shade has to be set
            // after it or it would be overwritten.
            palette.setColor(QPalette::Disabled, QPalette::WindowText, calibratedWhite(0.45));
            label->setPalette(palette);
        } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
            // Buttons without a title, or titled "Button", keep their font and colours; their
            // children are still walked.
            if (!button->text().isEmpty() && button->text() != QLatin1String("Button")) {
                button->setFont(boldTitleFont(button->font()));
                QPalette palette = button->palette();
                palette.setColor(QPalette::WindowText, calibratedWhite(0.9));
                palette.setColor(QPalette::ButtonText, calibratedWhite(0.9));
                palette.setColor(QPalette::Disabled, QPalette::WindowText, calibratedWhite(0.45));
                palette.setColor(QPalette::Disabled, QPalette::ButtonText, calibratedWhite(0.45));
                const bool marked = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
                if (marked)
                    setDarkIndicatorColors(palette);
                button->setPalette(palette);
                // The style's own focus frame is a faint shade of the selection colour, lost on the dark pane.
                if (marked)
                    button->setStyleSheet(QStringLiteral("QRadioButton, QCheckBox { border: 2px solid transparent; "
                                                         "border-radius: 4px; } QRadioButton:focus, QCheckBox:focus "
                                                         "{ border-color: %1; }")
                                              .arg(focusColor().name()));
            }
        }
        QList<QWidget*> children;
        // Child widgets that are windows of their own, such as dialogs, are left out and keep
        // their normal colours.
        for (QObject* child : item->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
                children.append(widget);
        setTextColorToFields(children);
    }
}

void QVSVBasicSuperview::setAttributedStringToTitleFields(const QList<QLabel*>& fields, Qt::Alignment alignment)
{
    for (QLabel* field : fields) {
        if (!field)
            continue;
        field->setFont(boldTitleFont(field->font()));
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, calibratedWhite(1.0));
        field->setPalette(palette);
        // The caller chooses the horizontal alignment only; vertical centring is added here.
        field->setAlignment(alignment | Qt::AlignVCenter);
        // Each field needs its own effect, as an effect serves one widget at a time. Setting it
        // deletes the field's earlier one, so repeated calls don't pile up shadows.
        auto* shadow = new QGraphicsDropShadowEffect(field);
        shadow->setOffset(0, 1);  // one point below, in y-down coordinates
        shadow->setBlurRadius(3);
        shadow->setColor(Qt::black);
        field->setGraphicsEffect(shadow);
    }
}

QColor QVSVBasicSuperview::backgroundColor() { return calibratedWhite(0.2); }

QColor QVSVBasicSuperview::focusColor()
{
    // The desktop's selection hue, light enough to stand out on the dark background.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    // A grey highlight has hue -1 and gets saturation 0, which gives a light grey. Otherwise
    // saturation is raised to at least 0.6: 0.3 becomes 0.6, and 0.9 stays. Lightness is fixed at
    // 0.72.
    return QColor::fromHslF(highlight.hslHueF(), highlight.hslHueF() < 0 ? 0.0f : std::max(highlight.hslSaturationF(), 0.6f),
                            0.72f);
}

// The focus colour is written into the style sheet at the time of the call, so a later change of
// the desktop palette shows only after another call.
void QVSVBasicSuperview::showFocusOnDarkPane(QAbstractButton* button)
{
    // Room for the ring in every state, so that the button keeps its size when it takes the focus.
    button->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 4px; "
                                         "background: transparent; } QToolButton:focus { border-color: %1; }")
                              .arg(focusColor().name()));
}

void QVSVBasicSuperview::drawBackgroundRect(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, backgroundColor());
}

// Paints from back to front: shadow, box, title strip, outline. The outline comes last so that the
// strip can't cover the white line.
void QVSVBasicSuperview::drawTaskBoxRect(QPainter& painter, qreal viewHeight, const QRectF& boxRect,
                                         const QRectF& titleRect)
{
    painter.save();
    CocoaGeometry::flipPainter(painter, viewHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = taskBoxPath(boxRect);
    // The shadow: black, 5 to the right and 5 down, softened.
    for (int i = 3; i >= 1; --i) {
        QColor shadow(0, 0, 0, 40);
        // The three passes are offset by (6, -6), (5, -5) and (4, -4); negative y is down here.
        // Where they overlap the black adds up, so the shadow is darkest in the middle and fades
        // at its edge.
        painter.fillPath(box.translated(5 + i - 2, -5 - i + 2), shadow);
    }
    painter.fillPath(box, QColor::fromRgbF(0.28, 0.28, 0.28, 1.0));
    // The flip is undone first because drawOtherTitleRect flips the painter itself, and a second
    // flip would cancel the first.
    painter.restore();
    drawOtherTitleRect(painter, viewHeight, titleRect);
    painter.save();
    CocoaGeometry::flipPainter(painter, viewHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(box);
    painter.restore();
}

void QVSVBasicSuperview::drawOtherTitleRect(QPainter& painter, qreal viewHeight, const QRectF& titleRect)
{
    painter.save();
    CocoaGeometry::flipPainter(painter, viewHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(titleStripPath(titleRect), QColor::fromRgbF(0.45, 0.45, 0.45, 1.0));
    painter.restore();
}

void QVSVBasicSuperview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackgroundRect(painter, rect());
}

QVSVBasicModeScroll::QVSVBasicModeScroll(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAccessibleName(pl::accessibleText(QStringLiteral("basic_collections")));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, QVSVBasicSuperview::backgroundColor());
    setPalette(palette);
    // The viewport is a widget of its own and paints what lies behind the document, so it is told
    // to fill itself and given the palette directly.
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Always there, so that the job boxes keep the width they were laid out for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void QVSVBasicModeScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    QWidget* document = widget();
    // Resizes can arrive before a document has been set.
    if (!document)
        return;
    const int width = viewport()->width();
    // Only the width follows the viewport. With a viewport 382 wide and a document 500 high, the
    // document becomes 382 by 500, and each pane directly inside it is stretched to that same
    // area.
    document->resize(width, document->height());
    for (QObject* child : document->children())
        if (auto* pane = qobject_cast<NSView_extension*>(child))
            pane->setFrame(QRect(0, 0, width, document->height()));
}

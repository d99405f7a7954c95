#include "search_window/ui/basic/QVSVBasicViews.h"

#include "core/ui/views/CocoaGeometry.h"
#include "platform/accessibletext.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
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
    font.setPixelSize(13);
    return font;
}

// A rounded corner at p1 between the current point and p2, as a tangent arc of radius r.
void arcToPoint(QPainterPath& path, QPointF p1, QPointF p2, qreal r)
{
    const QPointF p0 = path.currentPosition();
    QPointF u = p0 - p1, v = p2 - p1;
    const qreal lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
    if (lu == 0 || lv == 0) {
        path.lineTo(p1);
        return;
    }
    u /= lu;
    v /= lv;
    const qreal theta = std::acos(std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0));
    if (theta < 1e-6 || theta > M_PI - 1e-6) {
        path.lineTo(p1);
        return;
    }
    const qreal d = r / std::tan(theta / 2);
    const QPointF t1 = p1 + u * d, t2 = p1 + v * d;
    const qreal handle = r * 4.0 / 3.0 * std::tan((M_PI - theta) / 4);
    path.lineTo(t1);
    path.cubicTo(t1 - u * handle, t2 - v * handle, t2);
}

QPainterPath taskBoxPath(const QRectF& r)
{
    const qreal w = r.width(), h = r.height();
    QPainterPath path;
    path.moveTo(w, h / 2);
    arcToPoint(path, {w, h}, {w / 2, h}, kCornerRadius);
    arcToPoint(path, {kPointX, h}, {0, h / 2}, kCornerRadius);
    arcToPoint(path, {kPointX, 0}, {w / 2, 0}, kCornerRadius);
    arcToPoint(path, {w, 0}, {w, h / 2}, kCornerRadius);
    path.closeSubpath();
    return path.translated(r.topLeft());
}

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

}  // namespace

QVSVBasicSuperview::QVSVBasicSuperview(QWidget* parent) : NSView_extension(parent) {}

void QVSVBasicSuperview::setTextColorToFields(const QList<QWidget*>& items)
{
    for (QWidget* item : items) {
        if (!item)
            continue;
        if (auto* label = qobject_cast<QLabel*>(item)) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, calibratedWhite(0.75));
            palette.setColor(QPalette::Disabled, QPalette::WindowText, calibratedWhite(0.45));
            label->setPalette(palette);
        } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
            if (!button->text().isEmpty() && button->text() != QLatin1String("Button")) {
                button->setFont(boldTitleFont(button->font()));
                QPalette palette = button->palette();
                palette.setColor(QPalette::WindowText, calibratedWhite(0.9));
                palette.setColor(QPalette::ButtonText, calibratedWhite(0.9));
                palette.setColor(QPalette::Disabled, QPalette::WindowText, calibratedWhite(0.45));
                palette.setColor(QPalette::Disabled, QPalette::ButtonText, calibratedWhite(0.45));
                button->setPalette(palette);
            }
        }
        QList<QWidget*> children;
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
        field->setAlignment(alignment | Qt::AlignVCenter);
        auto* shadow = new QGraphicsDropShadowEffect(field);
        shadow->setOffset(0, 1);  // one point below, in y-down coordinates
        shadow->setBlurRadius(3);
        shadow->setColor(Qt::black);
        field->setGraphicsEffect(shadow);
    }
}

QColor QVSVBasicSuperview::backgroundColor() { return calibratedWhite(0.2); }

void QVSVBasicSuperview::drawBackgroundRect(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, backgroundColor());
}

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
        painter.fillPath(box.translated(5 + i - 2, -5 - i + 2), shadow);
    }
    painter.fillPath(box, QColor::fromRgbF(0.28, 0.28, 0.28, 1.0));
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
    if (!document)
        return;
    const int width = viewport()->width();
    document->resize(width, document->height());
    for (QObject* child : document->children())
        if (auto* pane = qobject_cast<NSView_extension*>(child))
            pane->setFrame(QRect(0, 0, width, document->height()));
}

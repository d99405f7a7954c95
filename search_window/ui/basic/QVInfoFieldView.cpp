/*
 * Shows a tip as a yellow note with a shadow. The constructor measures the wrapped text, sizes the
 * widget from it and places a label, and paintEvent() draws the paper around wherever that label
 * lies.
 */
#include "search_window/ui/basic/QVInfoFieldView.h"

#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "search_window/BasicJobs.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

int QVInfoFieldView::measuredTextHeight(int width, const QString& infoTip)
{
    // Wrapping is measured 64 pixels narrower than the view, and the height is rounded up so that
    // no fraction of a line is lost.
    const QSizeF size = QVInterfaceUtilities::sharedControl().sizeOfString(infoTip, kSmallSystemFontID, float(width - 64));
    return static_cast<int>(std::ceil(size.height()));
}

QVInfoFieldView::QVInfoFieldView(int width, const QString& infoTip, QWidget* parent) : QWidget(parent)
{
    const int textHeight = measuredTextHeight(width, infoTip);
    resize(width, textHeight + 30);
    const int separators = basic_jobs::blankLineSeparatorCount(infoTip);
    // For a width of 300, a text height of 40 and two separators, the view is 300 by 70 and the
    // label 240 by 54.
    addFieldWithFrame(QRect(0, 0, width - 60, textHeight + 4 * separators + 6), infoTip);
}

void QVInfoFieldView::addFieldWithFrame(const QRect& frame, const QString& text)
{
    field_ = new QLabel(text, this);
    field_->setGeometry(frame);
    field_->setWordWrap(true);
    field_->setTextInteractionFlags(Qt::NoTextInteraction);
    field_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = field_->font();
    font.setPixelSize(11);
    field_->setFont(font);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.2, 0.2, 0.2, 1.0));
    field_->setPalette(palette);
    field_->setAutoFillBackground(false);
    // Only the position changes here; the size from the frame stays.
    field_->move(6, 6);
}

void QVInfoFieldView::paintEvent(QPaintEvent*)
{
    if (!field_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card reaches 3 pixels beyond the label on each side. Below it, three translucent copies
    // shifted by 7, 6 and 5 pixels overlap, so the shadow fades towards its edge.
    const QRectF card = QRectF(field_->geometry()).adjusted(-3, -3, 3, 3);
    // The shadow falls 6 to the right and 6 down.
    for (int i = 3; i >= 1; --i)
        painter.fillRect(card.translated(4 + i, 4 + i), QColor(77, 77, 77, 45));
    const QColor paper = QColor::fromRgbF(0.97, 0.97, 0.705, 1.0);
    painter.fillRect(card, paper);
    painter.setPen(QColor::fromRgbF(0.39, 0.39, 0.39, 1.0));
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
}

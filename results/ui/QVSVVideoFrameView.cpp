/*
 * Paints the latest movie frame centred on black. setFrame() and clear() only store the picture
 * and its shape and ask for a repaint; paintEvent() does the scaling, so a resized view needs no
 * new frame.
 */
#include "results/ui/QVSVVideoFrameView.h"

#include <QPainter>

QVSVVideoFrameView::QVSVVideoFrameView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoFrameView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // paintEvent() fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVSVVideoFrameView::setFrame(const QImage& frame, const QSize& displaySize)
{
    const bool resized = displaySize != displaySize_;
    frame_ = frame;
    displaySize_ = displaySize;
    if (resized)
        updateGeometry();
    update();
}

void QVSVVideoFrameView::clear()
{
    frame_ = QImage();
    displaySize_ = QSize();
    updateGeometry();
    update();
}

QSize QVSVVideoFrameView::sizeHint() const
{
    return displaySize_.isValid() && !displaySize_.isEmpty() ? displaySize_ : QSize();
}

void QVSVVideoFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    // A display size of 1024 by 576 in a view of 512 by 512 is drawn 512 by 288, 112 pixels from
    // the top.
    const QSize shape = displaySize_.isEmpty() ? frame_.size() : displaySize_;
    const QSize fitted = shape.scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
}

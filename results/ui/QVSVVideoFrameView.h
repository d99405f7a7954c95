#pragma once
#include <QImage>
#include <QSize>
#include <QWidget>

// A movie's picture: the player's latest frame, painted as large as the view lets it be with its shape
// kept, on black.
class QVSVVideoFrameView : public QWidget {
    Q_OBJECT
public:
    explicit QVSVVideoFrameView(QWidget* parent = nullptr);

    // `displaySize` is the frame's shape on the screen (its pixels may not be square).
    void setFrame(const QImage& frame, const QSize& displaySize);
    void clear();
    const QImage& frame() const { return frame_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
    QSize displaySize_;
};

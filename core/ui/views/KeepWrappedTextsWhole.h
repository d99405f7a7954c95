#pragma once
#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QWidget>

// A window does not take the height its wrapped texts need at a width of its own: its least height comes
// from its layout's least size, which gives each wrapped text a line or two. This keeps the window's least
// height at what its layout needs at the window's least width (the narrowest, so the tallest it gets), and
// follows every change of what the layout holds (a text shown or hidden, a longer text).
class KeepWrappedTextsWhole final : public QObject {
public:
    explicit KeepWrappedTextsWhole(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
            update();
        return false;
    }

private:
    void update()
    {
        QLayout* layout = window_->layout();
        if (!layout || !layout->hasHeightForWidth() || updating_)
            return;
        updating_ = true;
        const int width = window_->minimumWidth() > 0 ? window_->minimumWidth() : layout->totalMinimumSize().width();
        const int least = layout->totalHeightForWidth(width);
        if (least > 0 && least != window_->minimumHeight() && least <= window_->maximumHeight())
            window_->setMinimumHeight(least);
        updating_ = false;
    }

    QWidget* window_;
    bool updating_ = false;
};

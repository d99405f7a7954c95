#include "platform/ui/sheetsonscreen.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace pl {
namespace {

bool isPlacedWindow(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;  // a window of its own, a result window or the search window among them
    }
}

// The window a dialog belongs to, when it is shown.
const QWidget* ownerOf(const QWidget* dialog)
{
    const QWidget* parent = dialog->parentWidget();
    const QWidget* owner = parent ? parent->window() : nullptr;
    return owner && owner->isVisible() ? owner : nullptr;
}

QScreen* screenFor(const QWidget* dialog)
{
    if (const QWidget* owner = ownerOf(dialog))
        return owner->screen();
    if (const QWindow* handle = dialog->windowHandle(); handle && handle->transientParent())
        return handle->transientParent()->screen();
    return dialog->screen();
}

// The frame the window system puts around the dialog: its own once known, else its window's, which the
// same window manager decorates alike (a window not yet shown has no frame to tell).
QMargins frameOf(const QWidget* dialog)
{
    if (const QWindow* handle = dialog->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    if (const QWidget* owner = ownerOf(dialog))
        if (const QWindow* handle = owner->windowHandle())
            return handle->frameMargins();
    return {};
}

// How long after its showing a window is still being placed by the window manager, which learns its
// frame (the title bar) only once it is mapped.
constexpr qint64 kSettlingMs = 1500;
const char* const kShownAtProperty = "sorvaneShownAt";

QElapsedTimer& clock()
{
    static QElapsedTimer& running = *[] {
        auto* timer = new QElapsedTimer;
        timer->start();
        return timer;
    }();
    return running;
}

class DialogsOnTheirScreen final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !event->spontaneous() && isPlacedWindow(widget)) {
            widget->setProperty(kShownAtProperty, clock().elapsed());
            place(widget);
        } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && event->spontaneous()
                   && widget->isWindow() && isSettling(widget)) {
            // The place was given before the frame was known: a title bar the window manager put above
            // the screen (or a frame past its edge) is brought in once it is known.
            if (const QScreen* screen = screenFor(widget); screen && !screen->availableGeometry().contains(widget->frameGeometry()))
                place(widget);
        }
        return false;
    }

private:
    static bool isSettling(const QWidget* widget)
    {
        const QVariant shownAt = widget->property(kShownAtProperty);
        return shownAt.isValid() && widget->isVisible() && clock().elapsed() - shownAt.toLongLong() < kSettlingMs;
    }

    static void place(QWidget* dialog)
    {
        const QScreen* screen = screenFor(dialog);
        if (!screen)
            return;
        const QPoint framePosition = dialog->pos();
        const OnScreenPlace placed =
            placeWithin(framePosition, dialog->size(), dialog->minimumSize(), frameOf(dialog), screen->availableGeometry());
        // A place given for this showing only: the next showing is laid out and centred anew, as Qt does
        // for a dialog nobody placed or sized.
        if (placed.size != dialog->size()) {
            const bool resized = dialog->testAttribute(Qt::WA_Resized);
            dialog->resize(placed.size);
            dialog->setAttribute(Qt::WA_Resized, resized);
        }
        if (placed.framePosition != framePosition) {
            const bool moved = dialog->testAttribute(Qt::WA_Moved);
            dialog->move(placed.framePosition);
            dialog->setAttribute(Qt::WA_Moved, moved);
        }
    }
};

}  // namespace

OnScreenPlace placeWithin(QPoint framePosition, QSize size, QSize leastSize, QMargins margins, QRect available)
{
    const QSize room = available.size().shrunkBy(margins);
    const QSize bounded = size.boundedTo(room).expandedTo(leastSize.boundedTo(size));
    QRect frame(framePosition, bounded.grownBy(margins));
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    // A window larger than the room even so keeps its title and its left edge on the screen.
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return {frame.topLeft(), bounded};
}

void keepWindowsOnTheirScreen()
{
    static QPointer<DialogsOnTheirScreen>& installed = *new QPointer<DialogsOnTheirScreen>;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installed = new DialogsOnTheirScreen(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

}  // namespace pl

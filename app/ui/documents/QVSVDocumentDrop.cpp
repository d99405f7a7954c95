#include "app/ui/documents/QVSVDocumentDrop.h"

#include "app/documents/SavedResultFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

QVSVDocumentDrop* QVSVDocumentDrop::install(QWidget* window, Handler handler)
{
    if (!window)
        return nullptr;
    return new QVSVDocumentDrop(window, std::move(handler));
}

QVSVDocumentDrop::QVSVDocumentDrop(QWidget* window, Handler handler) : QObject(window), handler_(std::move(handler))
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

std::optional<QString> QVSVDocumentDrop::savedResultOf(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return std::nullopt;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return std::nullopt;
    // Told by its name: a drag passes over the window many times a second, and the file may lie on a
    // volume that does not answer. The document's reader, on its own thread, refuses what is not a file.
    const QFileInfo file(url.toLocalFile());
    if (file.suffix().compare(saved_result::kExtension, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return file.absoluteFilePath();
}

bool QVSVDocumentDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!savedResultOf(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> path = savedResultOf(drop->mimeData());
        if (!path)
            return false;
        drop->acceptProposedAction();
        if (handler_)
            handler_(*path);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

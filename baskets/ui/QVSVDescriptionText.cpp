#include "baskets/ui/QVSVDescriptionText.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// A description opens at its beginning: laid out while its box was closed, the text would otherwise
// show from wherever that narrow layout had scrolled it.
class ShowFromTop : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the box's layout has settled, which happens once the show is handled.
        if (event->type() == QEvent::Show)
            if (auto* view = qobject_cast<QTextEdit*>(watched))
                QMetaObject::invokeMethod(
                    view, [view] { view->verticalScrollBar()->setValue(0); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QVSVDescriptionDocument& descriptionDocumentOf(QTextEdit& view)
{
    if (auto* document = dynamic_cast<QVSVDescriptionDocument*>(view.document()))
        return *document;
    auto* document = new QVSVDescriptionDocument(&view);
    document->setDocumentMargin(view.document()->documentMargin());
    document->setDefaultFont(view.font());
    view.setDocument(document);
    view.installEventFilter(new ShowFromTop(&view));
    return *document;
}

void showDescription(QTextEdit& view, const QString& description)
{
    descriptionDocumentOf(view).setDescription(description);
    view.verticalScrollBar()->setValue(0);
}

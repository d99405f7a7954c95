#include "baskets/ui/QVSVDescriptionText.h"

#include <QTextEdit>

QVSVDescriptionDocument& descriptionDocumentOf(QTextEdit& view)
{
    if (auto* document = dynamic_cast<QVSVDescriptionDocument*>(view.document()))
        return *document;
    auto* document = new QVSVDescriptionDocument(&view);
    document->setDocumentMargin(view.document()->documentMargin());
    document->setDefaultFont(view.font());
    view.setDocument(document);
    return *document;
}

void showDescription(QTextEdit& view, const QString& description)
{
    descriptionDocumentOf(view).setDescription(description);
    view.moveCursor(QTextCursor::Start);
}

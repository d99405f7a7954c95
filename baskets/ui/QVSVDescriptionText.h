#pragma once
#include "baskets/QVSVDescriptionDocument.h"

class QTextEdit;

// A basket's text view shows its description through a description document, installed on first use,
// so that the view never loads what the text names.
QVSVDescriptionDocument& descriptionDocumentOf(QTextEdit& view);
// Shows the description from its beginning.
void showDescription(QTextEdit& view, const QString& description);

#pragma once
#include "baskets/QVSVDescriptionDocument.h"

class QTextEdit;

// A basket's text view shows its description through a description document, installed on first use,
// so that the view never loads what the text names.
QVSVDescriptionDocument& descriptionDocumentOf(QTextEdit& view);

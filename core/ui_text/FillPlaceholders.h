#pragma once
#include <QString>
#include <QStringList>

inline const QString kPlaceholder = QStringLiteral("%@");

// Fills the "%@" places of text with names, in order, in one pass: each name goes into the next
// place of the original text, and what was inserted is never searched again, so a name that itself
// holds "%@" (or "%1", "%d") stays as it is. Surplus names are ignored; surplus places stay.
// A "{one|other}" of the text after a place takes its first form when the name put there is "1"
// ("%@ {item|items}"); before any place it stays as it is.
QString FillPlaceholders(const QString& text, const QStringList& names);

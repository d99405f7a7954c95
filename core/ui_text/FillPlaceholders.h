#pragma once
#include <QString>
#include <QStringList>

inline const QString kPlaceholder = QStringLiteral("%@");

// Fills the "%@" places of text with names, in order, in one pass: each name goes into the next
// place of the original text, and what was inserted is never searched again, so a name that itself
// holds "%@" (or "%1", "%d") stays as it is. Surplus names are ignored; surplus places stay.
QString FillPlaceholders(const QString& text, const QStringList& names);

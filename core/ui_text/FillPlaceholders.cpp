/*
 * Fills placeholders from left to right with the names, and settles each "{one|other}" choice by
 * the name placed last before it. After "1", " {file|files}" becomes " file"; after "3", " files".
 * Surplus names are ignored, and surplus placeholders stay as they are.
 */
#include "core/ui_text/FillPlaceholders.h"

namespace {

// A count of one, as the number utilities write it ("1", " 1 ").
bool isOne(const QString& name)
{
    return name.trimmed() == QLatin1String("1");
}

// Copies template text, choosing in each "{one|other}" by the last name put in before it.
void appendTemplate(QString& filled, QStringView piece, const QString* lastName)
{
    qsizetype from = 0;
    // Before the first name there is nothing to choose by, so the text is copied with its braces.
    while (lastName && from < piece.size()) {
        const qsizetype open = piece.indexOf(u'{', from);
        if (open < 0)
            break;
        const qsizetype close = piece.indexOf(u'}', open);
        const qsizetype bar = piece.indexOf(u'|', open);
        // Not a complete choice: the brace is kept as ordinary text and the search resumes just
        // after it.
        if (close < 0 || bar < 0 || bar > close) {
            filled += piece.mid(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        filled += piece.mid(from, open - from);
        filled += isOne(*lastName) ? piece.mid(open + 1, bar - open - 1) : piece.mid(bar + 1, close - bar - 1);
        from = close + 1;
    }
    filled += piece.mid(from);
}

}  // namespace

QString FillPlaceholders(const QString& text, const QStringList& names)
{
    if (names.isEmpty())
        return text;
    QString filled;
    filled.reserve(text.size());
    qsizetype from = 0;
    const QString* lastName = nullptr;
    for (const QString& name : names) {
        // Searches the template, not the result, so a placeholder inside a name is not filled.
        const qsizetype at = text.indexOf(kPlaceholder, from);
        if (at < 0)
            break;
        appendTemplate(filled, QStringView(text).mid(from, at - from), lastName);
        filled += name;
        lastName = &name;
        from = at + kPlaceholder.size();
    }
    appendTemplate(filled, QStringView(text).mid(from), lastName);
    return filled;
}

#include "core/ui_text/FillPlaceholders.h"

QString FillPlaceholders(const QString& text, const QStringList& names)
{
    if (names.isEmpty())
        return text;
    QString filled;
    filled.reserve(text.size());
    qsizetype from = 0;
    for (const QString& name : names) {
        const qsizetype at = text.indexOf(kPlaceholder, from);
        if (at < 0)
            break;
        filled += QStringView(text).mid(from, at - from);
        filled += name;
        from = at + kPlaceholder.size();
    }
    filled += QStringView(text).mid(from);
    return filled;
}

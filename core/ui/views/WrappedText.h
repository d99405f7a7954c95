#pragma once
#include "core/ui/views/ShortenedText.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <algorithm>

// A text that the code breaks onto as many lines as the room a control gives it needs, measured in the
// control's own font, so that the whole text reads; for controls that cannot wrap by themselves (a check
// box's title). Words stay whole unless one alone is wider than the room. The whole text stays under
// kWholeTextProperty, as for a shortened one.
inline QString WrappedText(const QString& whole, const QFont& font, int width)
{
    QTextLayout layout(whole, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        QString text = whole.mid(line.textStart(), line.textLength());
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        lines << text;
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// The width of the widest word: below it a wrapped text can only break words.
inline int WidestWord(const QString& whole, const QFont& font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& word : whole.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

inline void SetWrappedText(QWidget* control, const QString& whole, int width)
{
    if (!control)
        return;
    ShowInPlaceOfWholeText(control, whole, WrappedText(whole, control->font(), width), false);
}

/*
 * Builds text as a list of runs, each plain text or an icon, and derives the plain string and the
 * icon count from that list.
 */
#include "core/ui/ui_text/QVAttributedString.h"

QVAttributedString::QVAttributedString(const QString& text, const QColor& foreground)
{
    QVAttributedRun run;
    run.text = text;
    run.foreground = foreground;
    // Added even when the text is empty, unlike in appendText.
    runs_ << run;
}

void QVAttributedString::append(const QVAttributedString& other)
{
    runs_ << other.runs_;
}

void QVAttributedString::appendText(const QString& text)
{
    if (text.isEmpty())
        return;
    QVAttributedRun run;
    run.text = text;
    runs_ << run;
}

QString QVAttributedString::string() const
{
    QString text;
    for (const QVAttributedRun& run : runs_)
        text += run.attachment ? QString(kAttachmentCharacter) : run.text;
    return text;
}

int QVAttributedString::attachmentCount() const
{
    int count = 0;
    for (const QVAttributedRun& run : runs_)
        count += run.attachment ? 1 : 0;
    return count;
}

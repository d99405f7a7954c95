/*
 * Builds the text that describes the chosen criteria, together with the styles to draw it in.
 * assembleSummaryPart turns one pane's rows into a text and a string of style runs, toUserInfo and
 * fromUserInfo carry that part through a QVariantMap, and renderSummaryParts joins the parts and
 * shifts their runs to positions in the joined text. Runs point into the text by offset, so a
 * change of length before or inside a recorded run would style the wrong characters.
 */
#include "criteria_panes/CriteriaSummary.h"

QVariantMap SummaryPart::toUserInfo() const
{
    return {{kSummaryCriteriaStringKey, criteriaString},
            {kSummaryAttributesKey, attributes},
            {kSummarySenderViewTagKey, senderViewTag}};
}

SummaryPart SummaryPart::fromUserInfo(const QVariantMap& userInfo)
{
    SummaryPart part;
    part.criteriaString = userInfo.value(kSummaryCriteriaStringKey).toString();
    part.attributes = userInfo.value(kSummaryAttributesKey).toString();
    // A missing tag becomes -1, so it cannot be taken for the pane with tag 0.
    part.senderViewTag = userInfo.value(kSummarySenderViewTagKey, -1).toInt();
    return part;
}

namespace {
QString run(qsizetype start, qsizetype length, int style)
{
    return QString::number(start) + u',' + QString::number(length) + u',' + QString::number(style)
           + QStringLiteral("#_#");
}

// Each sentence stands on its own lines, so it begins as a sentence does, whichever word starts it (a
// mode cell's title, a check box's title, a phrase piece); only a-z, as the drawer's first letter.
void capitalizeFirstLetter(QString& sentence)
{
    if (!sentence.isEmpty() && sentence[0] >= u'a' && sentence[0] <= u'z')
        sentence[0] = sentence[0].toUpper();
}
}  // namespace

SummaryPart assembleSummaryPart(const QString& paneTitle, const QList<SummaryRow>& rows, int senderViewTag)
{
    SummaryPart part;
    part.senderViewTag = senderViewTag;
    for (const SummaryRow& row : rows) {
        if (!row.taken)
            continue;
        QString sentence = row.sentence;
        capitalizeFirstLetter(sentence);
        // The title waits for the first non-empty sentence, so a pane without one keeps an empty
        // criteriaString and renderSummaryParts skips it.
        if (!sentence.isEmpty() && part.criteriaString.isEmpty()) {
            part.attributes += run(0, paneTitle.size(), 1);
            part.criteriaString += paneTitle + QStringLiteral("\n\n");
        }
        // Recorded before the sentence is appended, while the size of the text is still the
        // sentence's start: after the title "Music" and two line breaks, the first sentence starts
        // at 7.
        if (row.invalid && !sentence.isEmpty())
            part.attributes += run(part.criteriaString.size(), sentence.size(), 2);
        else
            part.attributes += run(0, 0, 0);
        // Each replacement puts a line break for a space, two characters for two, so the run
        // recorded above still fits. The modified and created date rows (2 and 3) keep their
        // commas and colons inline.
        if (row.kind != 2 && row.kind != 3) {
            sentence.replace(QStringLiteral(", "), QStringLiteral(",\n"));
            sentence.replace(QStringLiteral(": "), QStringLiteral(":\n"));
        }
        if (!sentence.isEmpty())
            part.criteriaString += sentence + QStringLiteral(",\n");
    }
    return part;
}

RenderedSummary renderSummaryParts(const QList<SummaryPart>& parts)
{
    RenderedSummary rendered;
    for (int slot = 0; slot < parts.size(); ++slot) {
        const SummaryPart& part = parts[slot];
        if (part.criteriaString.isEmpty())
            continue;
        const int offset = int(rendered.text.size());
        const QStringList pieces = part.attributes.split(QStringLiteral("#_#"));
        // Every run ends with the separator, so split leaves an empty last piece, which the bound
        // skips.
        for (int i = 0; i + 1 < pieces.size(); ++i) {
            if (pieces[i] == QStringLiteral("0,0,0"))
                continue;
            const QStringList numbers = pieces[i].split(u',');
            if (numbers.size() != 3)
                continue;
            bool okStart = false, okLength = false, okStyle = false;
            const int start = numbers[0].toInt(&okStart), length = numbers[1].toInt(&okLength),
                      style = numbers[2].toInt(&okStyle);
            // Runs come from our own panes, but a run outside its text would draw over another pane's.
            if (!okStart || !okLength || !okStyle || start < 0 || length < 0
                || start + length > part.criteriaString.size())
                continue;
            rendered.runs.append({offset + start, length, style});
        }
        rendered.text += part.criteriaString + u'\n';
        rendered.paragraphs.append({slot, offset, int(rendered.text.size())});
    }
    if (!rendered.text.isEmpty()) {
        if (rendered.text[0] >= u'a' && rendered.text[0] <= u'z')
            rendered.text[0] = rendered.text[0].toUpper();
        // Parts from assembleSummaryPart end in a comma and a line break, and the loop adds one
        // more break; those three characters become a full stop and one line break.
        if (rendered.text.size() >= 3)
            rendered.text = rendered.text.left(rendered.text.size() - 3) + QStringLiteral(".\n");
    }
    return rendered;
}

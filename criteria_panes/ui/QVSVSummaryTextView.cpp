/*
 * Turns a rendered summary into styled text: the plain text goes into the document first, then the
 * offsets of its runs select the stretches to format. The constructor sets an empty summary, so
 * the view shows the placeholder until setSummary brings another.
 */
#include "criteria_panes/ui/QVSVSummaryTextView.h"

#include "platform/accessibletext.h"
#include "platform/strings.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

QVSVSummaryTextView::QVSVSummaryTextView(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("summaryFld"));
    // Named as the panel that holds it is titled.
    setAccessibleName(pl::localizedString(QStringLiteral("summary_title")));
    setAccessibleDescription(pl::accessibleText(QStringLiteral("summary_description")));
    setReadOnly(true);
    setSummary({});
}

void QVSVSummaryTextView::setSummary(const RenderedSummary& summary)
{
    if (summary.text.isEmpty()) {
        setPlainText(pl::localizedString(kNoCriteriaKey));
        return;
    }
    writeSummary(*document(), summary, font());
}

void QVSVSummaryTextView::writeSummary(QTextDocument& document, const RenderedSummary& summary, const QFont& font)
{
    // Plain text first: summary offsets count UTF-16 units of exactly this text.
    document.setPlainText(summary.text);
    QTextCursor cursor(&document);
    for (const SummaryRun& run : summary.runs) {
        // A run reaching past the text is skipped whole, not clipped: in 10 units of text, start 8
        // and length 3 end at 11. QTextCursor refuses such a position and stays put, which would
        // format the wrong stretch.
        if (run.start < 0 || run.length <= 0 || run.start + run.length > summary.text.size())
            continue;
        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        if (run.style == 1) {
            QFont heading = font;
            heading.setBold(true);
            heading.setPointSize(12);
            format.setFont(heading);
            format.setForeground(Qt::darkGray);
            QTextBlockFormat centred;
            centred.setAlignment(Qt::AlignHCenter);
            // Alignment belongs to the block, so the whole paragraph is centred even when the run
            // covers part of it.
            cursor.mergeBlockFormat(centred);
        } else if (run.style == 2) {
            format.setForeground(Qt::red);
        } else {
            continue;
        }
        cursor.mergeCharFormat(format);
    }
}

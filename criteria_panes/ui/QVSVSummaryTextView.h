#pragma once
#include "criteria_panes/CriteriaSummary.h"

#include <QTextEdit>

// A read-only view of a window's criteria summary: each pane's heading bold and centred, invalid
// criteria in red, and a short text when no pane holds criteria.
class QVSVSummaryTextView : public QTextEdit {
    Q_OBJECT
public:
    static inline const QString kNoCriteriaKey = QStringLiteral("summary_no_criteria");

    explicit QVSVSummaryTextView(QWidget* parent = nullptr);

    void setSummary(const RenderedSummary& summary);
    // The styled summary in a document of its own (headings from the font given), as other views show it
    // again; an empty summary leaves the document empty.
    static void writeSummary(QTextDocument& document, const RenderedSummary& summary, const QFont& font);
};

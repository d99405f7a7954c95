#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

// The summary notifications of one search window (object: the window's id).
inline const QString kStartUpdateSummaryFieldNotification = QStringLiteral("startUpdateSummaryField");
inline const QString kCreateSummaryStringNotification = QStringLiteral("createSummaryString");
inline const QString kJustUpdateSummaryFieldNotification = QStringLiteral("justUpdateSummaryField");

// Keys of a pane's summary part.
inline const QString kSummaryCriteriaStringKey = QStringLiteral("criteriaString");
inline const QString kSummaryAttributesKey = QStringLiteral("attributes");
inline const QString kSummarySenderViewTagKey = QStringLiteral("senderViewTag");

inline constexpr int kCriteriaPaneCount = 6;

// One row as the summary sees it: whether it is taken (its check box on and enabled, or an options row),
// its kind, its sentence and whether the sentence builder judged it invalid.
struct SummaryRow {
    bool taken = false;
    int kind = 0;
    QString sentence;
    bool invalid = false;
};

// A pane's part of the summary: its text (the title, two line breaks, then each non-empty sentence
// followed by ",\n"), its style runs ("start,length,style#_#", style 1 the title, 2 an invalid row,
// 0 nothing) and the pane's tag. Offsets count UTF-16 code units.
struct SummaryPart {
    QString criteriaString;
    QString attributes;
    int senderViewTag = 0;

    QVariantMap toUserInfo() const;
    static SummaryPart fromUserInfo(const QVariantMap& userInfo);
};

SummaryPart assembleSummaryPart(const QString& paneTitle, const QList<SummaryRow>& rows, int senderViewTag);

// The drawer's text made of the six parts, slot by slot: the style ranges to draw (1 heading, 2 red), the
// range of each pane's paragraph, the first letter upper-cased and the end turned into ".\n".
struct SummaryRun {
    int start = 0;
    int length = 0;
    int style = 0;
    bool operator==(const SummaryRun&) const = default;
};
struct RenderedSummary {
    QString text;
    QList<SummaryRun> runs;
    struct Paragraph {
        int slot = 0;
        int start = 0;
        int end = 0;
    };
    QList<Paragraph> paragraphs;
};
RenderedSummary renderSummaryParts(const QList<SummaryPart>& parts);

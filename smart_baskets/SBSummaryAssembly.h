#pragma once
#include "smart_baskets/SBCriteriaSentences.h"

#include <QList>
#include <QString>

// The editor's summary made of the four panes' parts and the sheet's own options: the text, with one
// object-replacement character where each label image goes, and the ranges to style.
namespace sbpane {

inline constexpr int kSummaryPaneCount = 4;
inline constexpr QChar kSummaryImageCharacter = QChar(0xFFFC);

// The sheet's options that the summary states after the criteria.
struct SummaryOptions {
    bool doNotReportOtherBasket = false;
    QString excludeCheckName;
    QList<MenuItemState> basketItems;  // the sheet's basket pop-up
    bool loadAlways = false;
    QString loadAlwaysTitle;
    bool japanese = false;
};

struct SummaryStyle {
    enum Kind { Title, Invalid, Superscript };
    Kind kind = Title;
    int start = 0;
    int length = 0;
    bool operator==(const SummaryStyle&) const = default;
};

// An image in the text: a location label's (labelNumber) or, for labelNumber -1, the image of the
// basket pop-up's item with basketItemTag.
struct SummaryImage {
    int position = 0;
    int labelNumber = -1;
    int basketItemTag = 0;
    bool operator==(const SummaryImage&) const = default;
};

struct AssembledSummary {
    QString text;  // empty: nothing is described
    QList<SummaryStyle> styles;
    QList<SummaryImage> images;
};

// parts: at each pane's tag its part, or an empty part where none arrived.
AssembledSummary assembleSummary(const QList<PaneSummaryInfo>& parts, const SummaryOptions& options);

}  // namespace sbpane

#pragma once
#include "smart_baskets/SBRowConversion.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace sbpane {

// The words of a pane's rows, from its window file: check-box tag -> phrase key -> piece.
using RowPhraseDictionary = QHash<QString, QString>;
using PhraseDictionaries = QMap<int, RowPhraseDictionary>;

namespace phrase_keys {
inline const QString invalidString = QStringLiteral("invalidString");
inline const QString MustBeGreater = QStringLiteral("MustBeGreater");
inline const QString ExtraStr = QStringLiteral("ExtraStr");
inline const QString ExtraStr2 = QStringLiteral("ExtraStr2");
inline const QString name = QStringLiteral("name");
inline const QString invalidNumber = QStringLiteral("invalidNumber");
}  // namespace phrase_keys

// Stands in the sentences for a Finder label's image until the summary puts the image there.
inline const QString kImagePlaceholder = QStringLiteral("[image]");

struct SentenceEnvironment {
    RowEnvironment row;
    bool japanese = false;  // the application language is "ja": values before their operators
    // The name of the application with a creator code ("'ABCD'"); empty when none.
    std::function<QString(const QString& creator)> applicationNameWithCreator;

    static SentenceEnvironment standard();
};

struct RowSentence {
    QString text;
    bool invalid = false;  // the row holds an invalid value: the summary shows its sentence in red
};

// The sentence of one row in the words of its window file. sender is the row's check box: its title opens
// most sentences and its tag picks the row's phrases. What the user typed only ever fills a place of a
// phrase; it is never used as a format. A type, extension or creator list is rewritten into its accepted
// form, in the row's "field1" too.
RowSentence stringFromCntrlDict(RowControlsDictionary& row, const PhraseDictionaries& names, const ControlState& sender,
                                const SentenceEnvironment& environment);

// The words for the ticked and enabled items of a multiple-choice pop-up; *itemsCount grows by their number.
QString multiplePopupSelectionString(const ControlState& popup, const QString& conjunction, int* itemsCount);
// The label numbers of the ticked and enabled items, up to the first such item tagged above 9; an item
// standing for a label basket gives that basket's label.
QList<int> multiplePopupSelectionImages(const ControlState& popup);

// What a pane hands over for its part of the summary ("allControlsDicts" built with "check1",
// "allNamesDicts", "Name", "senderViewTag").
struct PaneDictionaries {
    QList<RowControlsDictionary> allControlsDicts;
    PhraseDictionaries allNamesDicts;
    QString name;
    int senderViewTag = 0;
};

// A pane's part of the summary: its text, its style runs ("start,length,style#_#", with style 1 the title,
// 2 an invalid row, 3 a row with label images "list,0,3,start,length#_#", "0,0,0#_#" nothing), the label
// numbers of each image row and the pane's tag. Offsets count UTF-16 code units of criteriaString.
struct PaneSummaryInfo {
    QString criteriaString;
    QString attributes;
    QList<QList<int>> images;
    int senderViewTag = 0;

    QVariantMap toUserInfo() const;
    static PaneSummaryInfo fromUserInfo(const QVariantMap& userInfo);
};

PaneSummaryInfo updateCriteriaSummaryWithDict(PaneDictionaries& pane, const SentenceEnvironment& environment);

}  // namespace sbpane

#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What each criterion row writes into a criteria dictionary: its flag (empty for the two options rows,
// which write their struct without one), its struct (empty for the flag-only empty-file row) and the
// struct's keys in the order the row conversion fills them.
struct RowKindEntry {
    int kind = 0;
    QString flag;
    QString structKey;
    QStringList keys;
};

inline constexpr int kLastRowKind = 31;
// The entry of a row kind 1 to kLastRowKind; nullptr for any other.
const RowKindEntry* rowKindEntry(int kind);

// The panes of a search window: their tags, window files and the row kinds they hold.
struct PaneEntry {
    int senderViewTag = 0;
    QString windowFile;
    QList<int> rowKinds;
};
const QList<PaneEntry>& paneEntries();
const PaneEntry* paneEntry(int senderViewTag);

// The order in which a window collects its panes' criteria: Common, Files, Music, Miscellaneous, Photo, Special.
inline const QList<int>& kCriteriaCollectionOrder = *new QList<int>{0, 1, 3, 2, 4, 5};

// True when any criterion of the dictionary is switched on (a flag that is true).
bool criteriaIsValid(const QVariantMap& criteria);

#pragma once
#include "engine/records/SearchItemInfo.h"
#include "engine/tests/ItemTestHost.h"

#include <QByteArray>
#include <QString>

// What happens to every item a search meets: whether it is tested at all, the attribute filter, the
// comparison name, the files of excluded libraries, the progress counters, and at the end either the
// record's objects are freed or the record goes to the item queue. Runs on every thread that produces
// items at once; each call works on its own copy of the record.
class QVSVItemProcessing {
public:
    explicit QVSVItemProcessing(ItemTestHost& host);

    // Entry for folders: not tested (and dropped) when the criteria exclude folders.
    void processFolderItem(SearchItemInfo item);
    // Entry for files and library items: dropped when the criteria look for empty or non-empty folders.
    void processFileItem(SearchItemInfo item);
    // The per-item test; the duration pass calls it again for the parked songs.
    void performTestOneForItem(SearchItemInfo item);

    bool nameForSearch(const QString& name, SearchItemInfo* itemInfo) const;
    QString stringExpression(const QString& name) const;
    static QString originalName(const QByteArray& catalogName);
    // True for system and application files, which are never orphans or unused preference files.
    static bool isntRight(const SearchItemInfo* item);

private:
    uint32_t raise(uint32_t* counter);

    ItemTestHost& host;
};

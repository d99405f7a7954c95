#pragma once
#include "engine/records/SearchItemInfo.h"
#include "engine/tests/ItemTestHost.h"

#include <QString>

// The test every item passes before it may enter the duplicate tree or the found items: every
// condition of the criteria that is not a same or unique key, in a fixed order, the first failing
// condition rejecting the item. Takes no lock: it reads the criteria and the host's flags and writes
// only into the record it is given (its comparison name, extension and photo properties, which stay
// with the record whether it passes or not).
class QVSVAttributeFilter {
public:
    explicit QVSVAttributeFilter(ItemTestHost& host);

    // True when the item satisfies every condition of the criteria.
    bool checkForNoSameUniqueCriteria(SearchItemInfo* item) const;
    bool checkPermissions(const FSPermissionInfo& permissions) const;
    // Whether the application is of the wanted generation; no Classic applications exist here.
    bool isRightApp(const SearchItemInfo* item) const;

    // The string operators of the name, music and photo tests: case ignored, otherwise literal.
    enum class StringOperator { Contains, Starts, Ends, Is, IsNot, DoesntContain };
    static bool compareStrings(const QString& itemString, const QString& criterion, StringOperator op);

private:
    bool nameForSearch(SearchItemInfo* item) const;
    bool passesVisibility(const SearchItemInfo& item) const;
    bool passesDate(uint32_t date, uint32_t value, uint32_t betweenValue, const bool (&flags)[8]) const;
    bool passesSizes(const SearchItemInfo& item) const;
    bool passesKind(SearchItemInfo* item) const;
    bool passesCompressed(SearchItemInfo* item) const;
    bool passesName(SearchItemInfo* item) const;
    bool passesUnusedPreferences(SearchItemInfo* item) const;
    bool passesPhoto(SearchItemInfo* item) const;
    bool passesSong(SearchItemInfo* item) const;

    ItemTestHost& host;
    const QVSVSearchCriteria& criteria;
};

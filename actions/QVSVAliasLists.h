#pragma once
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

// The two lists of the alias window, from which the user chooses the kept copy (master) of each
// duplicate group whose items are replaced by links: by hand, one member per group; or by basket, a
// basket that holds exactly one kept copy of a group. Built on a worker; no widgets here.
namespace alias_lists {

struct MemberRow {
    QVSVFoundItemPtr item;
    bool isEnabled = true;  // not among the items to replace
    bool check = false;
};

struct GroupRow {
    int group = 0;
    QVSVFoundItemPtr item;        // the group's first item to replace
    std::vector<MemberRow> members;  // enabled members first
    bool allRemoved() const;      // every member is to be replaced: no master can be chosen
    // The chosen member, or -1.
    int chosenIndex() const;
    // Chooses a member (flipping it) and unchooses the others; false for a disabled member.
    bool radioButtonAction(int member);
};

struct BasketSource {
    int index = 0;        // in the basket column
    QString title;
    QVSVFoundItemList items;
    int16_t label = -1;   // a label basket's label
};

struct BasketRow {
    int index = 0;
    QString title;
    int groups = 0;       // groups it gives a master for
    int itemsCount = 0;
    int16_t label = -1;
    QVSVFoundItemList masters;  // one per group
    bool check = false;
};

// True for an alias file: a symbolic link, or a file with the Finder alias flag.
bool isAliasFile(const QVSVFoundItemPtr& item);
QVSVFoundItemList sortedByGroup(QVSVFoundItemList items);
// Number of distinct groups among items sorted by group.
int groupCount(const QVSVFoundItemList& sortedItems);

// By hand: every group of the items to replace (toReplace) with all its members that are no alias
// files, from all the window's items; groups with a single member are left out. Stops when working
// turns false.
std::vector<GroupRow> gatherManualMasters(const QVSVFoundItemList& toReplace, const QVSVFoundItemList& allItems,
                                          const std::atomic<bool>& working);
// By basket: a basket gives a group's master when exactly one of its items of that group is kept (not
// to be replaced), and that item is no alias file. Baskets that give none are left out.
std::vector<BasketRow> gatherBasketMasters(const QVSVFoundItemList& toReplace, const std::vector<BasketSource>& baskets,
                                           const std::atomic<bool>& working);

// Whether the alias window opens (n items to replace, a items in the all-items basket).
enum class Availability { Available, OnlyManualIfConfirmed, SameCount, NoItems };
Availability checkForBasketsAvailability(bool allItemsBasketSelected, int n, int a);

}  // namespace alias_lists

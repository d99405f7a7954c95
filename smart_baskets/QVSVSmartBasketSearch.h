#pragma once
#include "results/QVSVBasketColumn.h"
#include "results/QVSVFoundItem.h"
#include "smart_baskets/QVSVSmartBasketCriteria.h"
#include "smart_baskets/SmartBasketKeepOrder.h"
#include "smart_baskets/SmartBasketPresence.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

class QVSVFoundItemsController;

// What the evaluation asks of the result window that fills its smart baskets: the library lists of
// its found items, the song headers, the user's non-empty baskets and the lock under which the
// window's basket threads change the items' basket lists.
class QVSVSmartBasketSearchDelegate {
public:
    virtual ~QVSVSmartBasketSearchDelegate() = default;
    virtual QVSVFoundItemList iTunesItems() const = 0;
    virtual QVSVFoundItemList iPodItems() const = 0;
    virtual QVSVFoundItemList iPhotoItems() const = 0;
    virtual QVSVFoundItemList apertureItems() const = 0;
    virtual QVSVFoundItemList mailItems() const = 0;
    // Reads the song tags, durations and bit rates of the window's songs (once per window).
    virtual void songHeadersInfoWithArray(const QVSVFoundItemList& items) = 0;
    // The manual and smart baskets of the basket column that hold at least one item, in column order.
    virtual std::vector<QVSVItemBasket*> allNotEmptyUsersBaskets() const = 0;
    // Held while the evaluation copies the items' basket lists; addBasket() runs under it too.
    virtual std::recursive_mutex& basketsLock() const = 0;
};

// The delegate of a result window's found-items controller; the user's baskets come from the basket
// column through the given function.
class QVSVFoundItemsSearchDelegate : public QVSVSmartBasketSearchDelegate {
public:
    using UserBaskets = std::function<std::vector<QVSVItemBasket*>()>;
    QVSVFoundItemsSearchDelegate(QVSVFoundItemsController& controller, UserBaskets userBaskets);
    QVSVFoundItemList iTunesItems() const override;
    QVSVFoundItemList iPodItems() const override;
    QVSVFoundItemList iPhotoItems() const override;
    QVSVFoundItemList apertureItems() const override;
    QVSVFoundItemList mailItems() const override;
    void songHeadersInfoWithArray(const QVSVFoundItemList& items) override;
    std::vector<QVSVItemBasket*> allNotEmptyUsersBaskets() const override;
    std::recursive_mutex& basketsLock() const override;

private:
    QVSVFoundItemsController& controller;
    UserBaskets userBaskets;
};

// Keys of the object an evaluator is made with.
inline const QString kMaxSorvaneLabelKey = QStringLiteral("maxSorvaneLabel");
inline const QString kSongsTagAleadyTakenKey = QStringLiteral("songsTagAleadyTaken");
inline const QString kIsSameSearchKey = QStringLiteral("isSameSearch");
// Which copy the group rules keep: a keep_order::Order as a number; without it, the first in path order.
inline const QString kKeepOrderObjectKey = QStringLiteral("keepOrder");

// Computes which found items of one result window belong to one smart basket. One evaluator per
// basket and evaluation; it runs on the caller's thread and shares nothing with other evaluators.
//
// Group rules never leave a group without a kept copy by mistake: the copy that "one item of each
// group" takes, and that "all but one" leaves out, is a member whose file is still there (the first of
// the group in the order of the paths), and "all but one" takes every member of a partial group only while another
// member that is still there stays outside the basket.
class QVSVSmartBasketSearch {
public:
    // object: {"maxSorvaneLabel", "songsTagAleadyTaken", "isSameSearch", "keepOrder"}; the delegate is not owned.
    QVSVSmartBasketSearch(const QVariantMap& object, QVSVSmartBasketSearchDelegate* delegate);
    ~QVSVSmartBasketSearch();

    // The items of foundItems that belong to the basket described by criteria; never fails. isSongTags
    // receives whether the criteria read song tags, unless the start set was empty.
    QVSVFoundItemList prepareToSearchIn(const QVSVFoundItemList& foundItems, const QVariantMap& criteria,
                                        bool* isSongTags);

    // The per-item tests, against the criteria of the running evaluation (or of setCriteria).
    bool itemMatch(QVSVFoundItem& item) const;
    bool itemMatchTag(QVSVFoundItem& item) const;
    bool checkForExif(QVSVFoundItem& item) const;
    bool stringContainsNumber(const QString* string) const;
    // The owner's id and mode of the item's file; 0 or the failure.
    static int itemPermission(const pl::FSRef& ref, uint32_t* ownerID, uint16_t* mode);
    bool checkPermissions(uint32_t ownerID, uint16_t mode) const;

    // Installs criteria for the per-item tests alone (no evaluation).
    void setCriteria(const QVariantMap& criteria);
    const QVSVSmartBasketCriteria* criteria() const { return criteria_.get(); }

private:
    using Group = QVSVFoundItemList;
    // The members of each duplicate group of a list, together, ordered by the paths their references
    // were made with (no disk access) and then by id, so that the order inside a group does not depend
    // on the order the items came in: places in the list, and where each group's run of them starts.
    struct GroupRuns {
        std::vector<uint32_t> places;
        std::vector<uint32_t> starts;  // one past the last run ends the list
    };
    static GroupRuns groupRuns(const QVSVFoundItemList& items);
    // Each whole run put in keep order, so that its first member is the copy a person would keep.
    void putRunsInKeepOrder(const QVSVFoundItemList& items, GroupRuns& runs);
    // The files that symbolic links among the window's found items lead to, by device and inode.
    void learnLinkTargets();
    // Marks which member of each whole run is the kept copy, for the list to show, and which members a
    // found link leads to, for the Trash and Move sheet to say.
    void markKeptCopies(const QVSVFoundItemList& items, const GroupRuns& runs) const;

    QVSVFoundItemList doSearch();
    // Stages and their rules.
    void excludeItemsInBakets(QVSVFoundItemList& items) const;
    bool isInLeftOutBasket(const QVSVFoundItem& item) const;
    QVSVFoundItemList itemsMatchInPaths(const QVSVFoundItemList& items) const;
    bool checkForMutipleNotPaths(const QString& path) const;
    QVSVFoundItemList prepareTSearchForEachGroup(const QVSVFoundItemList& items, bool isFromBitRate);
    Group itemsFromGroup(const Group& run, bool isFromBitRate);
    Group itemsFromGroupAllButOne(const Group& group);
    Group itemFromGroupAnItem(const Group& group) const;
    Group searchForEachGroup(const Group& group, const QString& key, bool ascending, bool isFromBitRate) const;
    Group itemsFromDuplicateInAndSorvaneLabels(const Group& group) const;
    Group itemsDuplicateIn(const Group& group) const;
    Group itemsWithLabels(const Group& group) const;
    // Start set.
    QVSVFoundItemList appSuppIsInItems() const;
    QVSVFoundItemList appSuppLibItems(const QVSVFoundItemList& items) const;
    QVSVFoundItemList appSuppLibItemsWithTag(const QVSVFoundItemList& items, int tag, bool isNot) const;
    bool isOfLibraryKind(QVSVFoundItem& item) const;
    static QVSVFoundItemList arrayNotInArray(const QVSVFoundItemList& array, const QVSVFoundItemList& fromArray);
    void requestSongHeaders(const QVSVFoundItemList& items);
    // Whether the item's file is still there: learnt for the copies groups keep, else asked.
    bool isPresent(const QVSVFoundItem& item) const;
    void learnPresenceOfKeptCopies(const QVSVFoundItemList& items, const GroupRuns& runs);
    // The place of the member a group keeps: its first one still there; with none left, the first.
    // memberAt(i) answers the group's i-th member.
    template <typename MemberAt>
    std::size_t keptMember(std::size_t count, MemberAt memberAt) const;
    // Appends "all but one" of a group's members: all but the kept one, or every one when a copy still
    // there lies outside them.
    template <typename MemberAt>
    void allButOneOf(std::size_t count, MemberAt memberAt, QVSVFoundItemList& chosen);
    // "One item" and "all but one" on a run of items that no other group test narrows: the chosen members
    // go straight to the selection.
    void chooseFromRun(const QVSVFoundItemList& items, const uint32_t* places, std::size_t count,
                       QVSVFoundItemList& selection);
    // Whether a member of the item's group that is still there lies outside the given run.
    bool groupHasPresentMemberOutside(int32_t group, const Group& run);

    QVSVSmartBasketSearchDelegate* delegate = nullptr;
    std::unique_ptr<QVSVSmartBasketCriteria> criteria_;
    const QVSVFoundItemList* foundItems = nullptr;  // the caller's list, during prepareToSearchIn
    QVSVFoundItemList allItems;  // the start set when it is not the caller's list
    const QVSVFoundItemList* startSet = nullptr;
    int maxSorvaneLabel = 0;
    bool songsTagAleadyTaken = false;
    bool isSameSearch = false;
    keep_order::Order keepOrder = keep_order::Order::PathOrder;

    // Taken under the delegate's lock before the stages: the left-out baskets and each item's baskets.
    std::vector<QVSVItemBasket*> leftOutBaskets;
    std::unordered_map<const QVSVFoundItem*, std::vector<QVSVItemBasket*>> basketsOfItems;
    // Every found item by group number, made when a partial group first asks for it.
    std::unordered_map<int32_t, std::vector<QVSVFoundItem*>> membersByGroup;
    bool membersByGroupMade = false;
    std::mutex membersByGroupLock;
    SmartBasketPresence presence;
    std::set<std::pair<dev_t, ino_t>> linkTargets;
    bool linkTargetsLearnt = false;
};

#pragma once
#include "engine/criteria/QVSVSearchCriteria.h"
#include "engine/records/EngineTrees.h"
#include "engine/records/SearchItemInfo.h"

#include <cstdint>
#include <mutex>

class QVFilesUtilities;

// The counters of a search that the per-item test raises, all guarded by one recursive lock.
struct ItemTestCounters {
    std::recursive_mutex* progressLock = nullptr;
    uint32_t* itemsToCheck = nullptr;
    uint32_t* checkedFilesCount = nullptr;
    uint32_t* notDupesCount = nullptr;
    uint32_t* itemsFoundCount = nullptr;
};

// What the per-item test and the attribute filter need from the search that runs them. The search
// controller is the one real host; tests give their own. Called from every thread that produces
// items, so every answer must be safe to give concurrently (the criteria do not change during a search).
class ItemTestHost {
public:
    virtual ~ItemTestHost() = default;

    // ---- state of the search ----
    virtual const QVSVSearchCriteria& searchCriteria() const = 0;
    virtual bool sameSearch() const = 0;
    virtual bool uniqueSearch() const = 0;
    // The duration pass re-tests parked songs by their duration only.
    virtual bool isOnlyDuration() const = 0;
    virtual bool isTimeAlreadyGot() const = 0;
    // Set once the applications of an unused-preferences search are collected.
    virtual bool isCollectAppTerminated() const = 0;
    // The files of libraries left out of folder searches; null when there is none.
    virtual FSRefTree* libraryOwnedFiles() const = 0;
    // -2 when itemToFind is one of the files of the tree.
    virtual int16_t appItemAlreadyExists(FSRefTree* root, const SearchItemInfo& itemToFind) const = 0;
    // The file utility of the calling thread (walkers have their own).
    virtual QVFilesUtilities& fileUtility() const;

    // ---- counters and their reports ----
    virtual ItemTestCounters counters() = 0;
    // One more item to check, and its report; a host may add up several before it reports.
    virtual void countItemToCheck();
    virtual void setItemsToCheckProgress(uint32_t count) = 0;
    virtual void setItemsCheckedProgress(uint32_t count) = 0;
    virtual void setItemsFoundProgress(uint32_t count) = 0;

    // ---- the end of a record ----
    // Frees the objects of a record that goes nowhere.
    virtual void releaseUnusedMemoryItem(SearchItemInfo* item) = 0;
    // Hands a passing record to the item queue; from then on the queue owns its objects.
    virtual void pushItemToQueue(SearchItemInfo item) = 0;

    // ---- tests that belong to the special, music and photo searches ----
    // Each answers false (the item fails) until the search that owns it is wired in: a condition
    // that cannot be evaluated rejects the item.
    virtual bool startCheckForEmptyFolder(SearchItemInfo* item) { return false; }
    virtual bool isSoundItem(SearchItemInfo* item) { return false; }
    virtual bool isOrphanItem(SearchItemInfo* item) { return false; }
    virtual bool isUnusedPreferences(SearchItemInfo* item) { return false; }
    // The photo properties of the file, owned by the caller; null when they cannot be read.
    virtual ExifInfo* exifInfoWithFSRef(const pl::FSRef& ref, int32_t options) { return nullptr; }
    virtual bool checkForExif(SearchItemInfo* item) { return false; }
    virtual bool isRightSong(SearchItemInfo* item) { return false; }
};

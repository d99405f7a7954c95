/*
 * Answers the per-item test in place of a real search, so that a test can set each condition and
 * read back what happened. Queries return public fields or go to optional hooks, and an empty hook
 * answers no, zero or null. Results come back through the queue, the release count, the report
 * lists and the four counters, which the code under test updates through pointers. Two locks split
 * this state: progressLock goes out with the counters, while reportLock stays inside and covers
 * the rest. A test sets the fields before it processes items and reads the results once its
 * producing threads have ended.
 */
#pragma once
#include "engine/tests/ItemTestHost.h"

#include <functional>
#include <mutex>
#include <vector>

// A search as the per-item test sees it, with every answer set by the test.
class FakeItemHost : public ItemTestHost {
public:
    QVSVSearchCriteria criteria;
    bool isSame = false, isUnique = false, onlyDuration = false, timeGot = false, collectAppTerminated = false;
    FSRefTree* libraryFiles = nullptr;
    // Returning true makes appItemAlreadyExists answer -2, and false or an empty hook gives 0. The
    // tree argument is ignored, so an empty tree is enough for a test.
    std::function<bool(const SearchItemInfo&)> isLibraryFile;
    std::function<bool(SearchItemInfo*)> sound, orphan, unusedPrefs, emptyFolder, exif, song;
    std::function<ExifInfo*(const pl::FSRef&, int32_t)> readExif;

    // Recursive, so a thread that already holds it can lock it again. This class never takes it
    // itself; it only passes the address on in counters().
    std::recursive_mutex progressLock;
    uint32_t itemsToCheck = 0, checkedFilesCount = 0, notDupesCount = 0, itemsFoundCount = 0;
    std::vector<uint32_t> toCheckReports, checkedReports, foundReports;
    std::vector<SearchItemInfo> queue;
    int released = 0;
    // Guards the report lists, the queue and the released count, but not the four counters.
    std::mutex reportLock;

    void record(std::vector<uint32_t>& reports, uint32_t count)
    {
        std::lock_guard<std::mutex> lock(reportLock);
        reports.push_back(count);
    }

    const QVSVSearchCriteria& searchCriteria() const override { return criteria; }
    bool sameSearch() const override { return isSame; }
    bool uniqueSearch() const override { return isUnique; }
    bool isOnlyDuration() const override { return onlyDuration; }
    bool isTimeAlreadyGot() const override { return timeGot; }
    bool isCollectAppTerminated() const override { return collectAppTerminated; }
    FSRefTree* libraryOwnedFiles() const override { return libraryFiles; }
    int16_t appItemAlreadyExists(FSRefTree*, const SearchItemInfo& item) const override
    {
        return isLibraryFile && isLibraryFile(item) ? -2 : 0;
    }
    ItemTestCounters counters() override
    {
        // These are addresses of this object's own fields, so the host has to outlive whatever
        // uses them and must not be moved meanwhile.
        return {&progressLock, &itemsToCheck, &checkedFilesCount, &notDupesCount, &itemsFoundCount};
    }
    // Reports arrive from every producing thread, outside the counters' lock.
    void setItemsToCheckProgress(uint32_t count) override { record(toCheckReports, count); }
    void setItemsCheckedProgress(uint32_t count) override { record(checkedReports, count); }
    void setItemsFoundProgress(uint32_t count) override { record(foundReports, count); }
    void releaseUnusedMemoryItem(SearchItemInfo* item) override
    {
        std::lock_guard<std::mutex> lock(reportLock);
        ++released;
        // The pointer is set to null right after the delete, so that the item does not keep an
        // address already freed. The info must have come from new.
        delete item->exifInfo();
        item->setExifInfo(nullptr);
        item->originalName = QString();
        item->setName(QString());
        item->setExtension(QString());
    }
    void pushItemToQueue(SearchItemInfo item) override
    {
        std::lock_guard<std::mutex> lock(reportLock);
        queue.push_back(std::move(item));
    }

    bool startCheckForEmptyFolder(SearchItemInfo* item) override { return emptyFolder && emptyFolder(item); }
    bool isSoundItem(SearchItemInfo* item) override { return sound && sound(item); }
    bool isOrphanItem(SearchItemInfo* item) override { return orphan && orphan(item); }
    bool isUnusedPreferences(SearchItemInfo* item) override { return unusedPrefs && unusedPrefs(item); }
    ExifInfo* exifInfoWithFSRef(const pl::FSRef& ref, int32_t options) override
    {
        return readExif ? readExif(ref, options) : nullptr;
    }
    bool checkForExif(SearchItemInfo* item) override { return exif && exif(item); }
    bool isRightSong(SearchItemInfo* item) override { return song && song(item); }
};

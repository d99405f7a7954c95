#pragma once
#include <QByteArray>

#include <absl/container/flat_hash_map.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Reads the folders a walk is about to go into while the walker is still in the ones before: each
// folder's list and the status of every entry in it, so that the walker finds them in memory. On a disk
// that has them no more, a walker waits for each folder's blocks in turn; several threads here keep
// as many reads in flight. A folder the threads find in memory already is not gone into further, so that
// a walk in memory costs next to nothing more. Only what the system reads for a status is asked for:
// no file is opened, nothing is kept.
class FolderLookAhead {
public:
    explicit FolderLookAhead(unsigned threads = kThreads);
    ~FolderLookAhead();  // drops what is left and joins the threads
    FolderLookAhead(const FolderLookAhead&) = delete;
    FolderLookAhead& operator=(const FolderLookAhead&) = delete;

    // The folders (native paths) of the device to read ahead; the threads start with the first. Only
    // folders on a disk of the machine are read: a share or a stick may answer slowly or count lookups.
    void ask(uint64_t device, std::vector<QByteArray> folders);
    // Whether a walker's read of count entries that took this long came from the disk.
    static bool cameFromDisk(int64_t nanoseconds, size_t count);

    static constexpr unsigned kThreads = 8;

private:
    bool servesDevice(uint64_t device, const QByteArray& folder);
    void queue(uint64_t device, std::vector<QByteArray>& folders);
    void work();
    void readAhead(uint64_t device, const QByteArray& folder, std::vector<QByteArray>* inside);

    const unsigned wanted_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<uint64_t, QByteArray>> queue_;
    std::vector<std::thread> threads_;
    absl::flat_hash_map<uint64_t, bool> served_;  // per device, under lock_
    std::atomic<bool> quit_{false};
};

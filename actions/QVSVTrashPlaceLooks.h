#pragma once
#include "actions/QVSVTrashRecord.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trash_records {

// Where the entries of trash records are now, learnt on workers: one worker per volume, so that a volume
// that does not answer holds back its own entries only, and never the thread that asks. A worker stuck in
// the kernel stays so until the volume answers or the process ends; later looks at that volume queue
// behind it rather than start a thread each. No lock is held while a worker looks.
class PlaceLooks {
public:
    // Starts the looks at once.
    explicit PlaceLooks(const QList<TrashRecordEntry>& entries);
    // The answers still to come are no longer wanted.
    ~PlaceLooks();
    PlaceLooks(const PlaceLooks&) = delete;
    PlaceLooks& operator=(const PlaceLooks&) = delete;

    qsizetype size() const { return size_; }
    // Entry i's place, once its volume has answered.
    std::optional<EntryPlace> answer(qsizetype i) const;
    qsizetype answeredCount() const;
    // On a thread that may wait: until every entry is answered, no answer has come for `quiet` from the
    // volumes they wait for, to these looks or to those queued ahead of them (a volume that does not
    // answer; a slow or busy one that answers goes on), or stop() says so. True when every entry is.
    bool waitForAnswers(std::chrono::milliseconds quiet, const std::function<bool()>& stop = {}) const;

    struct State;

private:
    std::shared_ptr<State> state_;
    qsizetype size_ = 0;
};

// What the Restore window shows of one record: its count from the record itself, the places of its
// entries as far as they are known (an entry without an answer is counted as unanswered).
struct RecordSummary {
    QString path;
    bool readable = false;
    int movedCount = 0;    // what its job moved
    int itemsInTrash = 0;  // entries whose item is in the Trash as recorded
    // Entries not to be put back whose .trashinfo still stands (another item under the name, or none):
    // the record stays for them.
    int infosStanding = 0;
    // Entries that wait for a volume that is not mounted, by volume, in the order of the record.
    QList<QPair<QString, int>> waiting;
    // Entries whose volume has not answered yet, by volume, in the order of the record.
    QList<QPair<QString, int>> unanswered;
    double secondsSince2001 = 0;
    // The names of the record's first items, in its order, that tell one job from another.
    QStringList firstNames;

    // Every entry answered, and none of them is in the Trash or waits: nothing of the record is left.
    bool nothingLeft() const
    {
        return readable && itemsInTrash == 0 && infosStanding == 0 && waiting.isEmpty() && unanswered.isEmpty();
    }
};
// looks: those of read's entries, or null when none were asked for.
RecordSummary summarize(const QString& path, const ReadResult& read, const PlaceLooks* looks);

}  // namespace trash_records

#include "actions/QVSVTrashPlaceLooks.h"

#include "actions/QVSVFileOps.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace trash_records {

// How many looks a volume's worker has answered since the process began, whoever asked them.
using LaneProgress = std::shared_ptr<std::atomic<quint64>>;

struct PlaceLooks::State {
    std::mutex lock;
    std::condition_variable answered;
    std::vector<std::optional<EntryPlace>> places;
    qsizetype answeredCount = 0;
    std::atomic<bool> wanted{true};
    // The lanes its entries wait in: looks asked earlier queue ahead of them, and a lane that answers
    // those is a volume that answers.
    std::vector<LaneProgress> lanes;

    quint64 laneProgress() const
    {
        quint64 sum = 0;
        for (const LaneProgress& lane : lanes)
            sum += lane->load();
        return sum;
    }
};

namespace {

struct Look {
    std::shared_ptr<PlaceLooks::State> state;
    qsizetype index = 0;
    TrashRecordEntry entry;
};

// The looks waiting per volume, and which volumes have a worker. Never destroyed: a worker the kernel
// lets go at the end of the process may still come back to it.
struct Lanes {
    std::mutex lock;
    QHash<QByteArray, std::deque<Look>> waiting;
    QHash<QByteArray, LaneProgress> progress;
};

Lanes& lanes()
{
    static Lanes* shared = new Lanes;
    return *shared;
}

// The volume an entry's look asks: the one its record noted, else its Trash folder's.
QByteArray laneOf(const TrashRecordEntry& entry)
{
    if (!entry.volumeTop.bytes().isEmpty())
        return entry.volume.uuid.isEmpty() ? QByteArray("top:" + entry.volumeTop.bytes())
                                           : QByteArray("uuid:" + entry.volume.uuid.toUtf8());
    return "trash:" + actions::parentOf(actions::parentOf(entry.newPath)).bytes();
}

void runLane(const QByteArray& lane, const LaneProgress& progress)
{
    for (;;) {
        Look look;
        {
            std::lock_guard guard(lanes().lock);
            auto queue = lanes().waiting.find(lane);
            if (queue->empty()) {
                lanes().waiting.erase(queue);
                return;
            }
            look = std::move(queue->front());
            queue->pop_front();
        }
        if (!look.state->wanted)
            continue;
        EntryPlace place = placeOf(look.entry);
        ++*progress;
        {
            std::lock_guard guard(look.state->lock);
            look.state->places[size_t(look.index)] = std::move(place);
            ++look.state->answeredCount;
        }
        look.state->answered.notify_all();
    }
}

}  // namespace

PlaceLooks::PlaceLooks(const QList<TrashRecordEntry>& entries)
    : state_(std::make_shared<State>()), size_(entries.size())
{
    state_->places.resize(size_t(entries.size()));
    QList<QPair<QByteArray, LaneProgress>> started;
    {
        std::lock_guard guard(lanes().lock);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QByteArray lane = laneOf(entries.at(i));
            LaneProgress& progress = lanes().progress[lane];
            if (!progress)
                progress = std::make_shared<std::atomic<quint64>>(0);
            if (std::find(state_->lanes.cbegin(), state_->lanes.cend(), progress) == state_->lanes.cend())
                state_->lanes.push_back(progress);
            auto queue = lanes().waiting.find(lane);
            if (queue == lanes().waiting.end()) {
                queue = lanes().waiting.insert(lane, {});
                started.append({lane, progress});
            }
            queue->push_back({state_, i, entries.at(i)});
        }
    }
    // A lane that exists has its worker; a new one gets its own, never joined.
    for (const auto& [lane, progress] : std::as_const(started))
        std::thread(runLane, lane, progress).detach();
}

PlaceLooks::~PlaceLooks()
{
    state_->wanted = false;
}

std::optional<EntryPlace> PlaceLooks::answer(qsizetype i) const
{
    if (i < 0 || i >= size_)
        return std::nullopt;
    std::lock_guard guard(state_->lock);
    return state_->places[size_t(i)];
}

qsizetype PlaceLooks::answeredCount() const
{
    std::lock_guard guard(state_->lock);
    return state_->answeredCount;
}

bool PlaceLooks::waitForAnswers(std::chrono::milliseconds quiet, const std::function<bool()>& stop) const
{
    constexpr std::chrono::milliseconds kSlice{50};
    std::unique_lock guard(state_->lock);
    // Progress is any answer of the lanes this waits in, also to looks queued ahead of its own (the
    // Restore window's, for the same record): a busy volume is not one that does not answer.
    quint64 seen = state_->laneProgress();
    auto deadline = std::chrono::steady_clock::now() + quiet;
    while (state_->answeredCount < size_) {
        if (stop && stop())
            return false;
        if (const quint64 now = state_->laneProgress(); now != seen) {
            seen = now;
            deadline = std::chrono::steady_clock::now() + quiet;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        state_->answered.wait_for(guard, kSlice);
    }
    return true;
}

namespace {

void countIn(QList<QPair<QString, int>>* byVolume, const QString& volume)
{
    for (auto& [name, count] : *byVolume)
        if (name == volume) {
            ++count;
            return;
        }
    byVolume->append({volume, 1});
}

}  // namespace

RecordSummary summarize(const QString& path, const ReadResult& read, const PlaceLooks* looks)
{
    constexpr qsizetype kFirstNamesShown = 3;
    RecordSummary summary;
    summary.path = path;
    summary.secondsSince2001 = recordTime(actions::lastComponent(path));
    summary.readable = read.readable;
    summary.movedCount = read.movedCount();
    for (qsizetype i = 0; i < read.entries.size() && summary.firstNames.size() < kFirstNamesShown; ++i)
    {
        QString oldPath = read.entries.at(i).oldPath.text();
        while (oldPath.size() > 1 && oldPath.endsWith(QLatin1Char('/')))
            oldPath.chop(1);  // a folder's
        summary.firstNames.append(actions::lastComponent(oldPath));
    }
    for (qsizetype i = 0; i < read.entries.size(); ++i) {
        const std::optional<EntryPlace> place = looks ? looks->answer(i) : std::nullopt;
        if (!place)
            countIn(&summary.unanswered, volumeNameOf(read.entries.at(i)));
        else if (place->state == EntryState::InTrash)
            ++summary.itemsInTrash;
        else if (place->state == EntryState::VolumeAbsent)
            countIn(&summary.waiting, place->volumeName);
        else if (place->infoStands)
            ++summary.infosStanding;
    }
    return summary;
}

}  // namespace trash_records

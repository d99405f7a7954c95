#include "actions/QVSVLabelJob.h"

#include "actions/QVSVFileOps.h"
#include "actions/QVSVJobGate.h"
#include "core/state/BoundedWait.h"
#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr quint16 kLabelMask = 0x000E;
// How long the window waits for a stuck worker to be outside its state before it tries again.
constexpr std::chrono::milliseconds kTakeOverBound{300};

// Each call into the item's volume is a wait outside the job's state: a window that lets go of the job
// meanwhile finds the state free, and the worker, when the call returns, goes no further.
template <typename Call>
auto outside(Call call)
{
    const actions::JobGate::Away away;
    return call();
}

QList<QVSVLabelJob*>& liveJobs()
{
    static QList<QVSVLabelJob*>& jobs = *new QList<QVSVLabelJob*>;
    return jobs;
}

int jobsLetGo = 0;

// The attribute's bytes; false with errno when it cannot be read (a missing one is empty, true).
bool readAttribute(const QByteArray& path, const char* name, QByteArray* value)
{
    value->clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t length = ::lgetxattr(path.constData(), name, nullptr, 0);
        if (length < 0)
            return errno == ENODATA;
        value->resize(length);
        const ssize_t read = ::lgetxattr(path.constData(), name, value->data(), size_t(length));
        if (read >= 0) {
            value->resize(read);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool writeAttribute(const QByteArray& path, const char* name, const QByteArray& value)
{
    if (value.isEmpty())
        return ::lremovexattr(path.constData(), name) == 0 || errno == ENODATA;
    return ::lsetxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

}  // namespace

// What a job's worker and its window share. The worker holds the gate while it touches `result`; the
// rest is either atomic or the window's own (`owner`, on the main thread only).
struct QVSVLabelJob::Run {
    actions::JobGate gate;
    Result result;
    std::atomic<int> handled{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> workerEnded{false};  // it has posted its report and left the gate
    int total = 0;
    QVSVLabelJob* owner = nullptr;  // null once the job was let go or is gone: its reports are dropped
};

QVSVLabelJob::QVSVLabelJob(QObject* parent) : QObject(parent)
{
    graceTimer_.setSingleShot(true);
    graceTimer_.setInterval(kStopGrace);
    connect(&graceTimer_, &QTimer::timeout, this, [this] { letGoOfStuckWorker(false); });
    liveJobs().append(this);
}

QVSVLabelJob::~QVSVLabelJob()
{
    liveJobs().removeOne(this);
    if (run_ && worker_.joinable()) {
        run_->stopRequested = true;
        // The item in hand may end within the grace; a worker still in the volume after it is let go.
        QElapsedTimer waited;
        waited.start();
        while (!run_->workerEnded.load() && waited.elapsed() < kStopGrace.count())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!run_->workerEnded.load() && !run_->gate.takeOver(kTakeOverBound))
            run_->gate.abandon();
    }
    if (run_)
        run_->owner = nullptr;
    if (!worker_.joinable())
        return;
    if (run_ && !run_->workerEnded.load()) {
        ++jobsLetGo;
        worker_.detach();
    } else {
        worker_.join();
    }
}

void QVSVLabelJob::waitForJob()
{
    if (worker_.joinable())
        worker_.join();
}

int QVSVLabelJob::itemsToLabelCount() const
{
    return run_ ? run_->total : 0;
}

int QVSVLabelJob::labelledItemsCount() const
{
    return run_ ? run_->handled.load() : 0;
}

int QVSVLabelJob::abandonedWorkers()
{
    return jobsLetGo;
}

void QVSVLabelJob::stop()
{
    if (!running_ || !run_)
        return;
    stopping_ = true;
    run_->stopRequested = true;
    if (!graceTimer_.isActive())
        graceTimer_.start();
}

void QVSVLabelJob::stopEveryJob()
{
    const auto anyRunning = [] {
        return std::any_of(liveJobs().cbegin(), liveJobs().cend(), [](const QVSVLabelJob* job) { return job->isRunning(); });
    };
    if (!anyRunning())
        return;
    for (QVSVLabelJob* job : std::as_const(liveJobs()))
        job->stop();
    // A stopped job ends after its current item; its report comes through the event loop.
    turnEventLoopWhile(anyRunning, kStopGrace);
    const QList<QVSVLabelJob*> jobs = liveJobs();
    for (QVSVLabelJob* job : jobs)
        if (job->isRunning())
            job->letGoOfStuckWorker(true);
}

void QVSVLabelJob::letGoOfStuckWorker(bool quitting)
{
    if (!running_ || !run_ || run_->workerEnded.load())
        return;  // it ended meanwhile: its own report follows
    const bool tookOver = run_->gate.takeOver(kTakeOverBound);
    if (tookOver && run_->workerEnded.load())
        return;
    if (!tookOver) {
        if (!quitting) {
            graceTimer_.start();  // it holds its state: tried again, the window stays live meanwhile
            return;
        }
        run_->gate.abandon();
    }
    qWarning("A label job's worker did not end after Stop (a volume does not answer): it is left to the end of the process");
    ++jobsLetGo;
    // As a stop after the item before: what was labelled stays labelled and is reported; the item the
    // worker waits on is not counted, and the worker goes no further should the volume answer.
    Result result;
    if (tookOver)
        result = run_->result;
    result.stopped = true;
    run_->owner = nullptr;
    if (worker_.joinable())
        worker_.detach();
    end(result);
}

void QVSVLabelJob::end(const Result& result)
{
    graceTimer_.stop();
    running_ = false;
    stopping_ = false;
    emit finished(result);
}

QByteArray QVSVLabelJob::replacedTags(const QByteArray& tags, const QString& oldName, const QString& newName)
{
    QList<QByteArray> names = tags.isEmpty() ? QList<QByteArray>() : tags.split(',');
    const QByteArray oldTag = oldName.toUtf8();
    const QByteArray newTag = newName.toUtf8();
    if (!oldTag.isEmpty())
        names.removeOne(oldTag);
    if (!newTag.isEmpty() && !names.contains(newTag))
        names.append(newTag);
    return names.join(',');
}

QVSVLabelJob::Outcome QVSVLabelJob::labelItem(const pl::FSRef& ref, int label, const QString& tagName,
                                              quint16* newFlags, QVSVItemStamp* before, QVSVItemStamp* after,
                                              int* error)
{
    int unused = 0;
    int& cause = error ? *error : unused;
    cause = 0;
    if (!ref.isValid())
        return Outcome::Changed;
    const QByteArray path = ref.nativePath.toByteArray();
    if (const int injected = actions::FileOps::fault(actions::FileOp::WriteLabel, ref.path())) {
        cause = injected;
        return Outcome::Failed;
    }
    // The item itself stays open while it is written, so that its stamps are of that item whatever
    // happens to its path meanwhile.
    const int fd = outside([&] { return ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    const auto closeItem = qScopeGuard([fd] {
        if (fd >= 0)
            outside([fd] { return ::close(fd); });
    });
    const QVSVItemStamp found = outside([fd] { return QVSVItemStamp::ofDescriptor(fd); });
    // Where the volume's numbers do not last (a stick, a share) the item is the one at its place.
    if (!found.valid || (pl::inodeNumbersLastAt(ref.path()) && (found.device != ref.device || found.inode != ref.inode)))
        return Outcome::Changed;
    if (before)
        *before = found;
    auto stampAfter = qScopeGuard([fd, after] {
        if (after)
            *after = outside([fd] { return QVSVItemStamp::ofDescriptor(fd); });
    });
    // Tags first: a file system without user attributes says so here, before anything is written.
    QByteArray tags;
    QByteArray written;
    if (!outside([&] { return readAttribute(path, kXdgTagsAttribute, &tags) && readAttribute(path, kWrittenTagAttribute, &written); })) {
        cause = errno;
        stampAfter.dismiss();
        return cause == ENOTSUP ? Outcome::NoUserAttributes : Outcome::Failed;
    }
    pl::FinderInfo info;
    if (outside([&] { return pl::readFinderInfo(path, &info); }) != pl::kNoErr) {
        cause = errno != 0 ? errno : EIO;
        stampAfter.dismiss();
        return Outcome::Failed;
    }
    info.finderFlags = quint16((info.finderFlags & ~kLabelMask) | (label > 0 ? (label & 7) << 1 : 0));
    const QByteArray newTags = replacedTags(tags, QString::fromUtf8(written), tagName);
    if (!outside([&] { return writeAttribute(path, kXdgTagsAttribute, newTags); })) {
        cause = errno;
        return cause == ENOTSUP ? Outcome::NoUserAttributes : Outcome::Failed;
    }
    errno = 0;
    if (!outside([&] {
            return writeAttribute(path, kWrittenTagAttribute, tagName.toUtf8()) && pl::writeFinderInfo(path, info) == pl::kNoErr;
        })) {
        cause = errno != 0 ? errno : EIO;
        // The tag list goes back as it was, so a failed label leaves the item as it was.
        outside([&] { return writeAttribute(path, kXdgTagsAttribute, tags); });
        return Outcome::Failed;
    }
    if (newFlags)
        *newFlags = info.finderFlags;
    return Outcome::Labelled;
}

bool QVSVLabelJob::start(QList<Entry> entries, int label, LabelName labelName, std::function<bool()> aborted)
{
    if (running_.load())
        return false;
    waitForJob();
    running_ = true;
    stopping_ = false;
    run_ = std::make_shared<Run>();
    run_->total = int(entries.size());
    run_->owner = this;
    const QString tagName = label > 0 && labelName ? labelName(label) : QString();
    // The worker touches only the shared run: its reports go through the application, which drops
    // them once the job was let go or is gone.
    QObject* const reports = QCoreApplication::instance();
    worker_ = std::thread([run = run_, reports, entries = std::move(entries), label, tagName,
                           aborted = std::move(aborted)] {
        run->gate.enter();
        const auto stopNow = [&] { return run->stopRequested.load() || (aborted && aborted()); };
        Result& result = run->result;
        auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
        for (const Entry& entry : entries) {
            if (stopNow()) {
                result.stopped = true;
                break;
            }
            run->handled = result.handled + 1;
            quint16 flags = 0;
            QVSVItemStamp before;
            QVSVItemStamp after;
            int error = 0;
            const Outcome outcome = labelItem(entry.ref, label, tagName, &flags, &before, &after, &error);
            ++result.handled;
            if (after.valid)
                result.touched.append({entry.id, before, after});
            switch (outcome) {
            case Outcome::Labelled:
                result.labelled.append(entry.id);
                result.flags.append(flags);
                break;
            case Outcome::NoUserAttributes: ++result.noUserAttributes; break;
            case Outcome::Changed: ++result.changed; break;
            case Outcome::Failed:
                ++result.failed;
                ++result.failedErrors[error];
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= kProgressInterval && reports) {
                lastReport = now;
                QMetaObject::invokeMethod(reports, [run, done = result.handled] {
                    if (run->owner)
                        emit run->owner->progress(done, run->total);
                }, Qt::QueuedConnection);
            }
            if (stopNow()) {
                result.stopped = result.handled < int(entries.size());
                break;
            }
        }
        if (reports)
            QMetaObject::invokeMethod(reports, [run, result] {
                if (run->owner)
                    run->owner->end(result);
            }, Qt::QueuedConnection);
        run->workerEnded = true;
        run->gate.leave();
    });
    return true;
}

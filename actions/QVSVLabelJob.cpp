#include "actions/QVSVLabelJob.h"

#include "actions/QVSVFileOps.h"
#include "core/state/BoundedWait.h"
#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/volumetraits.h"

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

// The worker holds the gate while it touches `result`; `handled` is read by the window meanwhile.
struct QVSVLabelJob::Run : actions::WorkerRun {
    Result result;
    std::atomic<int> handled{0};
    int total = 0;
};

QVSVLabelJob::QVSVLabelJob(QObject* parent)
    : QObject(parent), runner_("A label job's worker", kStopGrace, [this](bool tookOver) {
          // As a stop after the item before: what was labelled stays labelled and is reported; the item
          // the worker waits on is not counted, and the worker goes no further should the volume answer.
          Result result;
          if (tookOver)
              result = run_->result;
          result.stopped = true;
          end(result);
      }, &jobsLetGo)
{
    liveJobs().append(this);
}

QVSVLabelJob::~QVSVLabelJob()
{
    liveJobs().removeOne(this);
}

void QVSVLabelJob::waitForJob()
{
    runner_.waitForJob();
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
    if (runner_.stop())
        stopping_ = true;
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
            job->runner_.letGoOfStuckWorker(true);
}

void QVSVLabelJob::end(const Result& result)
{
    runner_.ended();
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
    if (runner_.isRunning())
        return false;
    stopping_ = false;
    const auto run = std::make_shared<Run>();
    run->total = int(entries.size());
    run_ = run;
    const QString tagName = label > 0 && labelName ? labelName(label) : QString();
    // The worker touches only the shared run: its reports are dropped once the job was let go or is gone.
    return runner_.start(run, [this, run, entries = std::move(entries), label, tagName, aborted = std::move(aborted)] {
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
            if (now - lastReport >= kProgressInterval) {
                lastReport = now;
                actions::JobRunner::post(run, [this, done = result.handled, total = run->total] {
                    emit progress(done, total);
                });
            }
            if (stopNow()) {
                result.stopped = result.handled < int(entries.size());
                break;
            }
        }
        return [this, result] { end(result); };
    });
}

/*
 * Runs a burn on a worker thread and puts its questions and panels to the delegate on the main
 * thread. start launches prepareToBurn, which chooses one disc or several. A single disc is
 * gathered before its recorder is requested; with several, the recorder comes first, because its
 * free space decides which items go on. Both paths end in writeDisc. wasStopped is the shared
 * brake: stop, a cancelled panel and a failed write set it, and the steps check it. Last, the
 * worker queues a call that joins it, clears running and emits finished.
 */
#include "actions/QVBurnJob.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/disc.h"
#include "platform/mainthread.h"
#include "platform/strings.h"
#include "results/ResultPreferences.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

#include <sys/resource.h>

namespace {

inline const QString kErrorsTable = QStringLiteral("Errors");
constexpr qint16 kSizeScale = 4;
// The shortest gap between progress reports, so about ten a second; the report that reaches the
// total is exempt.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

QString formattedSize(quint64 bytes)
{
    return QVNumberUtilities::sharedControl().sizeToFormatString(
        bytes, kSizeScale, result_prefs::boolValue(result_prefs::doublePrecision, true));
}

// A burn reads many files at once: the soft limit of open files goes up to the hard one meanwhile.
class RaisedOpenFilesLimit {
public:
    RaisedOpenFilesLimit()
    {
        if (::getrlimit(RLIMIT_NOFILE, &saved) != 0)
            return;
        rlimit raised = saved;
        raised.rlim_cur = saved.rlim_max;
        // A process may raise its soft limit up to the hard one without privileges. If this fails,
        // the burn goes on under the old limit and the destructor has nothing to restore.
        changed = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~RaisedOpenFilesLimit()
    {
        if (changed)
            ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    // A copy would put the old limit back when it was destroyed, while the burn still relied on
    // the raised one.
    RaisedOpenFilesLimit(const RaisedOpenFilesLimit&) = delete;
    RaisedOpenFilesLimit& operator=(const RaisedOpenFilesLimit&) = delete;

private:
    rlimit saved{};
    bool changed = false;
};

}  // namespace

QVBurnJob::QVBurnJob(QVBurnJobDelegate* delegate, QObject* parent) : QObject(parent), delegate_(delegate)
{
    // Lets a Result travel through queued signal connections, which copy their arguments by
    // registered type.
    qRegisterMetaType<QVBurnJob::Result>();
}

QVBurnJob::~QVBurnJob()
{
    // The flag comes first so that the worker winds down while wait handles its calls. The
    // delegate must still exist here, since the worker may call it until it ends.
    stop();
    wait();
}

void QVBurnJob::wait()
{
    // The job waits for main-thread answers: let them run while waiting for it here.
    while (running.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Normally joined already by the queued call that cleared running.
    if (worker.joinable())
        worker.join();
}

// Runs work on the main thread and blocks the worker until it is done, which is why callers can
// capture locals by reference. A result type must be default-constructible and assignable, because
// it is filled in from the other thread.
template <typename F>
auto QVBurnJob::onMain(F&& work)
{
    using Answer = decltype(work());
    if constexpr (std::is_void_v<Answer>) {
        pl::performOnMainThreadAndWait([&] { work(); });
    } else {
        Answer answer{};
        pl::performOnMainThreadAndWait([&] { answer = work(); });
        return answer;
    }
}

void QVBurnJob::start(QList<QVBurnItem> items, const QVariantMap& otherInfo)
{
    // Assigning to a std::thread that is still joinable ends the program. Call start only after
    // the earlier job has finished: this join does not process the events that a running worker's
    // questions wait for.
    if (worker.joinable())
        worker.join();
    counters_.wasStopped = false;
    result_ = Result();
    // Set before the thread exists, so a wait right after start does not miss the job.
    running = true;
    worker = std::thread([this, items = std::move(items), otherInfo] { prepareToBurn(items, otherInfo); });
}

bool QVBurnJob::deviceContainsSuitableMedia(quint64 writableSpace, quint64 currSizeToBurn, QString* prompt)
{
    // An exact match is enough, and a size of 0 accepts any medium. The prompt may be null and is
    // left alone on success.
    if (writableSpace >= currSizeToBurn)
        return true;
    if (prompt)
        *prompt = FillPlaceholders(pl::localizedString(burn_texts::kNotEnoughSpace, kErrorsTable),
                                   {formattedSize(writableSpace), formattedSize(currSizeToBurn)});
    return false;
}

QVBurnJob::DiscSplit QVBurnJob::setupMultipleDiscs(const std::vector<quint64>& sizes, quint64 capacity)
{
    DiscSplit split;
    quint64 total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const quint64 size = discSizeOfItem(sizes[i]);
        // Strictly below, so an item that would fill the disc exactly waits. With capacity 20000
        // and sizes 10000, 12000 and 100, the first fits, the second would make 22000 and waits,
        // and the third counts as 4096, makes 14096 and fits: fitting is {0, 2}, waiting {1}. With
        // capacity 0 everything waits.
        if (total + size < capacity) {
            total += size;
            split.fitting.push_back(int(i));
        } else {
            split.waiting.push_back(int(i));
        }
    }
    return split;
}

int QVBurnJob::askFileGreaterDiscOfSize(quint64 capacity, const QList<QVBurnItem>& waiting)
{
    // Sums plain sizes without the 4096 floor, so two files of 100 bytes are shown as 200 bytes.
    quint64 total = 0;
    for (const QVBurnItem& item : waiting)
        total += item.size;
    const QString word = pl::localizedString(waiting.size() == 1 ? burn_texts::kItem : burn_texts::kItems, kErrorsTable);
    // The text takes the capacity and the word first, then the waiting size and count: a text of its own,
    // since the media check's two values would leave two placeholders unfilled.
    QString prompt = FillPlaceholders(pl::localizedString(burn_texts::kNotEnoughSpaceWaiting, kErrorsTable),
                                      {formattedSize(capacity), word});
    prompt = FillPlaceholders(prompt, {formattedSize(total),
                                       QVNumberUtilities::sharedControl().numberToFormatString(double(waiting.size()))});
    return onMain([&] {
        return delegate_->askToTheUser(prompt, QString(), {}, burn_texts::kContinueButton, burn_texts::kCancelButton);
    });
}

void QVBurnJob::prepareToBurn(QList<QVBurnItem> items, QVariantMap otherInfo)
{
    if (items.isEmpty()) {
        // With nothing to burn the job still ends through finished, reported as stopped.
        counters_.wasStopped = true;
    } else {
        // Lives until the end of this block, so the old limit is back before finished is queued.
        RaisedOpenFilesLimit openFiles;
        counters_.alreadyCheckedCount = 0;
        counters_.sizeToBurn = 0;
        counters_.currSizeToBurn = 0;
        counters_.itemsToBurnCount = int(items.size());
        QString discName = otherInfo.value(burn_keys::discName).toString().trimmed();
        if (discName.isEmpty())
            discName = burn_texts::kDefaultDiscName;
        const bool preserve = otherInfo.value(burn_keys::preserveDirOption).toInt() == 1;
        if (otherInfo.value(burn_keys::containsFolders).toBool())
            burnOneDisc(items, discName, preserve);
        else
            burnSeveralDiscs(std::move(items), discName, preserve);
    }
    result_.stopped = counters_.wasStopped.load();
    // The queued call carries its own copy, so a slot that starts a new job, which resets result_,
    // does not change the result being delivered.
    const Result result = result_;
    QMetaObject::invokeMethod(this, [this, result] {
        if (worker.joinable())
            worker.join();
        // Joined and cleared before the signal, so a slot on finished can call start at once.
        running = false;
        emit finished(result);
    }, Qt::QueuedConnection);
}

void QVBurnJob::burnOneDisc(const QList<QVBurnItem>& items, const QString& discName, bool preserve)
{
    QVBurnDiscContents contents(counters_, result_.leftOut);
    const QVBurnDiscNode folder = contents.createVirtualFolderWithName(discName, items, preserve);
    if (counters_.wasStopped)
        return;
    onMain([&] { delegate_->closeOptionsPanel(); });
    // The medium must hold the image itself, its file system included.
    pl::DiscImage sizing(discName);
    // writeDisc fills a second image from the same tree and reports what cannot be read; keeping
    // this list would name those items twice.
    QList<QVBurnLeftOut> ignored;
    QVBurnDiscContents::addToImage(folder, sizing, ignored);
    QVBurnSetupRequest disc;
    disc.discName = discName;
    // The larger of the gathered bytes and the image's size, so the setup panel does not accept a
    // medium that holds the files but not the file system around them.
    disc.currSizeToBurn = std::max(counters_.currSizeToBurn.load(), sizing.imageSize());
    std::unique_ptr<pl::DiscRecorder> recorder = onMain([&] { return delegate_->runSetupPanel(disc); });
    if (!recorder) {
        counters_.wasStopped = true;
        return;
    }
    result_.discs.append(writeDisc(folder, *recorder, disc, true));
}

void QVBurnJob::burnSeveralDiscs(QList<QVBurnItem> items, const QString& discName, bool preserve)
{
    bool multipleDiscsAlreadyAsked = false;
    int discNumber = 1;
    while (!items.isEmpty() && !counters_.wasStopped) {
        QVBurnSetupRequest disc;
        disc.discName = discName;
        disc.severalDiscs = true;
        disc.discNumber = discNumber;
        std::unique_ptr<pl::DiscRecorder> recorder = onMain([&] { return delegate_->runSetupPanel(disc); });
        if (!recorder) {
            counters_.wasStopped = true;
            break;
        }
        const quint64 writableSpace = recorder->writableSpace();
        // The comparison keeps the unsigned subtraction from wrapping: 5 MiB leaves 4 MiB, while 1
        // MiB or less gives 0, and then nothing fits.
        const quint64 capacity = writableSpace > kFileSystemReserve ? writableSpace - kFileSystemReserve : 0;
        std::vector<quint64> sizes;
        for (const QVBurnItem& item : items)
            sizes.push_back(item.size);
        const DiscSplit split = setupMultipleDiscs(sizes, capacity);
        if (split.fitting.empty())
            onMain([&] { delegate_->beep(); });
        // Asked once per job, at the first disc that cannot take everything; later discs go ahead
        // without the question.
        if (!split.waiting.empty() && !multipleDiscsAlreadyAsked) {
            multipleDiscsAlreadyAsked = true;
            const int answer = onMain([&] {
                return delegate_->askToTheUser(burn_texts::kMultipleBurnDiscs, burn_texts::kMultipleBurnDiscsMess, {},
                                               burn_texts::kContinueButton, burn_texts::kCancelButton);
            });
            if (answer != 1)
                counters_.wasStopped = true;
        }
        if (counters_.wasStopped)
            break;
        // The list and discNumber are unchanged, so Continue brings up the setup panel again for
        // the same disc number.
        if (split.fitting.empty()) {
            // Continue asks for another, larger disc; the items still wait.
            if (askFileGreaterDiscOfSize(writableSpace, items) != 1)
                counters_.wasStopped = true;
            continue;
        }
        // The indexes in split refer to items as it stands now, so both lists are built before
        // items is replaced. An item that gathering then leaves out is not tried on a later disc.
        QList<QVBurnItem> onDisc, waiting;
        for (const int index : split.fitting)
            onDisc.append(items.at(index));
        for (const int index : split.waiting)
            waiting.append(items.at(index));
        items = std::move(waiting);
        QVBurnDiscContents contents(counters_, result_.leftOut);
        const QVBurnDiscNode folder = contents.createVirtualFolderWithName(discName, onDisc, preserve);
        // A stop during gathering leaves a partial tree, which must not be written.
        if (counters_.wasStopped)
            break;
        disc.currSizeToBurn = counters_.currSizeToBurn.load();
        result_.discs.append(writeDisc(folder, *recorder, disc, false));
        ++discNumber;
    }
    // Reached however the loop ended, so the burn sheet closes after a cancel too.
    onMain([&] { delegate_->closeOptionsPanel(); });
}

QVBurnDiscResult QVBurnJob::writeDisc(const QVBurnDiscNode& folder, pl::DiscRecorder& recorder,
                                      const QVBurnSetupRequest& disc, bool asSheet)
{
    QVBurnDiscResult result;
    result.discName = disc.discName;
    result.target = recorder.title();
    pl::DiscImage image(disc.discName);
    QVBurnDiscContents::addToImage(folder, image, result_.leftOut);
    onMain([&] { delegate_->burnProgressPanelWillBegin(disc, result.target, asSheet); });
    // Set one interval back so that the first report passes the check below.
    auto last = std::chrono::steady_clock::now() - kProgressInterval;
    QString failure;
    const pl::DiscRecorder::Outcome outcome = recorder.write(
        image,
        [&](quint64 done, quint64 total) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < kProgressInterval && done < total)
                return;
            last = now;
            // Queued rather than waited for, so a busy main thread does not hold up the write.
            // Both numbers are captured by value because the callback has returned by the time
            // they are used.
            QMetaObject::invokeMethod(this, [this, done, total] { delegate_->burnProgress(done, total); },
                                      Qt::QueuedConnection);
        },
        counters_.wasStopped, &failure);
    switch (outcome) {
    case pl::DiscRecorder::Outcome::Written:
        result.outcome = QVBurnDiscResult::Outcome::Written;
        break;
    case pl::DiscRecorder::Outcome::Stopped:
        result.outcome = QVBurnDiscResult::Outcome::Stopped;
        break;
    case pl::DiscRecorder::Outcome::Failed:
        result.outcome = QVBurnDiscResult::Outcome::Failed;
        result.failure = failure;
        // A disc that failed ends the job: the next one would fail the same way.
        counters_.wasStopped = true;
        break;
    }
    counters_.currSizeToBurn = 0;
    // The worker waits during this call, so leftOut can be passed by reference without changing
    // while the delegate reads it.
    onMain([&] { delegate_->burnProgressPanelDidFinish(result, result_.leftOut); });
    return result;
}

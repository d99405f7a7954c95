#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVLinkTargets.h"
#include "actions/QVSVMoveToTrashInternal.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/checkedfilewriter.h"
#include "platform/claimnotes.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/trash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QSet>

#include <cerrno>

using namespace move_engine;

namespace {

constexpr int kProgressIntervalMs = 200;
constexpr uint kJobStackSize = 52428800;

const QString kWriteLogPreference = QStringLiteral("Write Log");
const QString kSecurityTrashPreference = QStringLiteral("Security Trash");

// Info texts of the default strings table.
const QString kPreparingTrash = QStringLiteral("Preparing_Trash");
const QString kPreparingMove = QStringLiteral("Preparing_Move");
const QString kRestoringItems = QStringLiteral("Restoring_Items");
const QString kSendingAppleEvent = QStringLiteral("Sending_AppleEvent");
const QString kCheckEmptyFolders = QStringLiteral("Start to check for empty folders...");

// Undo action names.
const QString kCreatedFolders = QStringLiteral("created folders");
const QString kMoveOneItem = QStringLiteral("move 1 item");
const QString kMoveItems = QStringLiteral("move %@ items");
const QString kSameAsMasterPair = QStringLiteral("Same_As_Master_Pair");
const QString kErrorsTable = QStringLiteral("Errors");

}  // namespace

QVSVFailureKind failureKindForErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QVSVFailureKind::NoPermission;
    case EROFS: return QVSVFailureKind::DiskLocked;
    case EEXIST:
    case ENOTEMPTY: return QVSVFailureKind::SameName;
    case EBUSY:
    case ETXTBSY: return QVSVFailureKind::Busy;
    case ENOENT: return QVSVFailureKind::NotFound;
    case ENOTSUP: return QVSVFailureKind::NotCopied;
    case ENAMETOOLONG: return QVSVFailureKind::TooLong;
    case EINVAL:
    case EILSEQ: return QVSVFailureKind::BadName;
    default: return QVSVFailureKind::ExecutionStopped;
    }
}

QVSVFailureKind failureKindForStatus(int status)
{
    switch (status) {
    case pl::kAccessDeniedErr: return QVSVFailureKind::NoPermission;
    case pl::kVolumeLockedErr: return QVSVFailureKind::DiskLocked;
    case pl::kDuplicateNameErr: return QVSVFailureKind::SameName;
    case pl::kFileNotFoundErr:
    case pl::kDirNotFoundErr: return QVSVFailureKind::NotFound;
    case pl::kBadNameErr: return QVSVFailureKind::BadName;
    default: return QVSVFailureKind::ExecutionStopped;
    }
}

QString errorEntryKind(QVSVFailureKind kind)
{
    switch (kind) {
    case QVSVFailureKind::Locked: return QStringLiteral("lockedItems");
    case QVSVFailureKind::NotFound: return QStringLiteral("notFound");
    case QVSVFailureKind::Changed: return QStringLiteral("changedItems");
    case QVSVFailureKind::NotSameAsKept: return QStringLiteral("notSameAsOtherCopies");
    case QVSVFailureKind::NotCompared: return QStringLiteral("notComparedWithACopy");
    case QVSVFailureKind::LastMember: return QStringLiteral("notTrashedSecurity");
    case QVSVFailureKind::NoPermission: return QStringLiteral("noPermissions");
    case QVSVFailureKind::Busy: return QStringLiteral("itemBusy");
    case QVSVFailureKind::DiskLocked: return QStringLiteral("diskLocked");
    case QVSVFailureKind::SameName: return QStringLiteral("alreadyExist");
    case QVSVFailureKind::BadName: return QStringLiteral("badFileName");
    case QVSVFailureKind::TooLong: return QStringLiteral("tooLongPath");
    case QVSVFailureKind::NotRestored: return QStringLiteral("notRestored");
    case QVSVFailureKind::NotCopied: return QStringLiteral("notCopied");
    case QVSVFailureKind::MasterChanged: return QStringLiteral("masterChanged");
    case QVSVFailureKind::SameAsMaster: return QStringLiteral("sameFileAsMaster");
    case QVSVFailureKind::OtherVolume: return QStringLiteral("otherVolumeThanMaster");
    case QVSVFailureKind::NotMarked: return QStringLiteral("notMarked");
    case QVSVFailureKind::CopyChanged: return QStringLiteral("copyChanged");
    case QVSVFailureKind::CopyAdded: return QStringLiteral("copyAdded");
    case QVSVFailureKind::MovedChanged: return QStringLiteral("movedChanged");
    case QVSVFailureKind::ChangedInTrash: return QStringLiteral("changedInTrash");
    case QVSVFailureKind::GoneFromTrash: return QStringLiteral("goneFromTrash");
    case QVSVFailureKind::PlaceholderLeft: return QStringLiteral("placeholderLeft");
    case QVSVFailureKind::ExecutionStopped: return QStringLiteral("executionStopped");
    }
    return QString();
}

QVSVMoveSettings QVSVMoveSettings::fromPreferences()
{
    QVSVMoveSettings settings;
    if (QVSVPreferences* prefs = GetGlobalPrefs()) {
        const QVariant log = prefs->objectForKey(kWriteLogPreference);
        if (log.isValid())
            settings.writeLog = log.toBool();
        const QVariant security = prefs->objectForKey(kSecurityTrashPreference);
        if (security.isValid())
            settings.securityTrash = security.toInt();
    }
    return settings;
}

namespace {

// The engines of the process, touched on the main thread only.
QList<QVSVMoveToTrash*>& liveEngines()
{
    static QList<QVSVMoveToTrash*>& engines = *new QList<QVSVMoveToTrash*>;
    return engines;
}

bool quittingNow = false;  // the jobs that complete while every job is stopped show no alert

// A worker let go is never joined, and its thread object never destroyed: both last as the process.
QList<QThread*>& threadsLetGo()
{
    static QList<QThread*>& threads = *new QList<QThread*>;
    return threads;
}

// How long the window waits for a stuck worker to be outside its state before it tries again.
constexpr std::chrono::milliseconds kTakeOverBound{300};

}  // namespace

QVSVMoveToTrash::QVSVMoveToTrash(QObject* parent) : QObject(parent)
{
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &QVSVMoveToTrash::tick);
    abandonTimer_.setSingleShot(true);
    abandonTimer_.setInterval(kStopGrace);
    connect(&abandonTimer_, &QTimer::timeout, this, &QVSVMoveToTrash::letGoOfStuckWorker);
    liveEngines().append(this);
}

QVSVMoveToTrash::~QVSVMoveToTrash()
{
    liveEngines().removeOne(this);
    // The worker waits for nothing of the main thread once its questions are answered "stop", so it
    // can be joined here: it ends after the item it is on. The questions' window may be gone already
    // (it takes its boxes with it).
    wasStopped_ = true;
    questions_ = nullptr;
    answerPendingWithStop();
    if (thread_)
        thread_->wait();
}

void QVSVMoveToTrash::stopAction()
{
    wasStopped_ = true;
    answerPendingWithStop();
    if (questions_)
        questions_->withdrawQuestions();
    if (running_ && !abandonTimer_.isActive())
        abandonTimer_.start();
    emit stopRequested();
}

int QVSVMoveToTrash::abandonedWorkers()
{
    return int(threadsLetGo().size());
}

void QVSVMoveToTrash::letGoOfStuckWorker()
{
    if (!busy_ || !running_ || !gate_)
        return;
    const bool tookOver = gate_->takeOver(kTakeOverBound);
    if (tookOver && !running_)
        return;  // it ended meanwhile: its own completion follows
    if (!tookOver) {
        if (!quittingNow) {
            abandonTimer_.start();  // it holds its state: tried again, the window stays live meanwhile
            return;
        }
        gate_->abandon();
    }
    qWarning("A job's worker did not end after Stop (a volume does not answer): it is left to the end of the process");
    threadsLetGo().append(thread_.release());
    gate_.reset();
    running_ = false;
    if (tookOver) {
        // As a stop after the item before: what went is gone from the list and in its record; the
        // item the worker waits on stays where it is unless the volume answers one day, and then it
        // is in the record too, which the journal wrote before the move.
        result_.stopped = true;
        result_.goneIds = doneIds_;
        if (record_.isOpen()) {
            result_.recordPath = record_.path();
            record_.close();
        }
        saveLinkChanges();
    }
    complete(tookOver);
}

void QVSVMoveToTrash::answerPendingWithStop()
{
    QList<std::shared_ptr<PendingQuestion>> pending;
    {
        std::lock_guard guard(questionsLock_);
        pending = pendingQuestions_;
    }
    for (const std::shared_ptr<PendingQuestion>& question : std::as_const(pending))
        question->finish({});
}

void QVSVMoveToTrash::stopEveryJob()
{
    quittingNow = true;
    for (QVSVMoveToTrash* engine : std::as_const(liveEngines()))
        if (engine->busy_)
            engine->stopAction();
    // The ticks complete the jobs; a stopped job ends after its current item.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!anyJobRunning())
            loop.quit();
    });
    if (anyJobRunning()) {
        poll.start();
        loop.exec();
    }
    quittingNow = false;
}

void QVSVMoveToTrash::removeLeftoversOfCutShortJobs()
{
    // A write killed at its commit leaves its temporary beside its file: the folders of our own files
    // (the records are in the home Trash) are all on the home volume, looked at first.
    for (const QString& folder : {pl::preferencesFolder(), pl::stateFolder(), pl::crashReportsFolder(),
                                  trash_records::recordsFolder()})
        if (!folder.isEmpty())
            pl::removeWriterLeftovers(folder);
    // Before the Trash's own sweep: a noted empty .trashinfo goes whatever its age.
    pl::removeClaimLeftovers();
    trash_records::removeTrashInfosWithoutItems();
    FileOps::removeLeftoverCopies();
}

bool QVSVMoveToTrash::anyJobRunning()
{
    for (const QVSVMoveToTrash* engine : std::as_const(liveEngines()))
        if (engine->busy_)
            return true;
    return false;
}

void QVSVMoveToTrash::startJob(Job job, int mode, std::function<void()> body)
{
    busy_ = true;
    job_ = job;
    mode_ = mode;
    wasStopped_ = false;
    alreadyManagedCount_ = 0;
    alreadyCheckedCount_ = 0;
    totToManage_ = 0;
    totToCheck_ = 0;
    result_ = QVSVMoveResult();
    result_.kind = QVSVMoveResult::Kind(int(job));
    doneIds_.clear();
    wentTo_.clear();
    jobMembersByGroup_.clear();
    copyDigests_.clear();
    undoCArray_.clear();
    validUndoItemsCount_ = 0;
    thereAreShared_ = false;
    securityApplyToAll_ = false;
    securityChosen_ = false;
    if (!hasSettings_)
        settings_ = QVSVMoveSettings::fromPreferences();
    elapsed_.start();
    running_ = true;
    if (thread_)
        thread_->wait();
    gate_ = std::make_shared<actions::JobGate>();
    // The worker holds its gate while it touches the engine; once let go it parks at the gate and
    // never comes back to the engine, which may be gone by then.
    thread_.reset(QThread::create([this, gate = gate_, body = std::move(body)] {
        gate->enter();
        pl::takeLeftPlaceholders();  // none of this job's: only what it leaves is its to say
        body();
        for (const QString& path : pl::takeLeftPlaceholders())
            fail(QVSVFailureKind::PlaceholderLeft, path);
        if (wasStopped_)
            result_.stopped = true;  // also a stop at a question asked before any pass
        FileOps::step(kStepJobEnd);
        running_ = false;
        QMetaObject::invokeMethod(this, &QVSVMoveToTrash::tick, Qt::QueuedConnection);
        gate->leave();
    }));
    thread_->setStackSize(kJobStackSize);
    thread_->start();
    progressTimer_.start();
    emit jobStarted(mode);
}

bool QVSVMoveToTrash::moveWithDict(const QVSVMoveRequest& request)
{
    if (busy_)
        return false;
    request_ = request;
    setInfo(request.isTrash ? kPreparingTrash : kPreparingMove);
    startJob(request.isTrash ? Job::Trash : Job::Move, request.isTrash ? 1 : 2,
             [this, request] { doMove(request); });
    return true;
}

bool QVSVMoveToTrash::undoMove()
{
    if (busy_ || !undo_.isAvailable())
        return false;
    QList<QVSVUndoEntry> entries = undo_.take();
    emit undoChanged(false, QString());
    request_ = QVSVMoveRequest();
    setInfo(kRestoringItems);
    startJob(Job::Undo, 3, [this, entries = std::move(entries)] { playBack(entries); });
    return true;
}

bool QVSVMoveToTrash::restoreItemsOfFileAtPath(const QString& recordPath)
{
    if (busy_)
        return false;
    request_ = QVSVMoveRequest();
    setInfo(kRestoringItems);
    startJob(Job::Restore, 3, [this, recordPath] { restoreRecord(recordPath); });
    return true;
}

void QVSVMoveToTrash::waitForJob()
{
    if (!busy_)
        return;
    QEventLoop loop;
    const QMetaObject::Connection done = connect(this, &QVSVMoveToTrash::jobFinished, &loop, &QEventLoop::quit);
    if (busy_)
        loop.exec();
    disconnect(done);
}

void QVSVMoveToTrash::setInfo(const QString& key)
{
    QMutexLocker locker(&infoLock_);
    infoKey_ = key;
}

void QVSVMoveToTrash::tick()
{
    if (!busy_)
        return;
    QVSVMoveProgress progress;
    {
        QMutexLocker locker(&infoLock_);
        progress.infoKey = infoKey_;
    }
    progress.mode = mode_;
    progress.elapsedSeconds = elapsed_.elapsed() / 1000.0;
    if (totToManage_ >= 1) {
        progress.done = alreadyManagedCount_;
        progress.total = totToManage_;
    } else {
        progress.done = alreadyCheckedCount_;
        progress.total = totToCheck_;
    }
    emit progressChanged(progress);
    if (!running_)
        complete();
}

void QVSVMoveToTrash::complete(bool handedOver)
{
    progressTimer_.stop();
    abandonTimer_.stop();
    if (thread_)
        thread_->wait();
    thread_.reset();
    gate_.reset();
    QVSVMoveResult result;
    if (handedOver) {
        result = result_;
    } else {
        result.kind = QVSVMoveResult::Kind(int(job_));
        logCntrl_.release();  // still the worker's
    }
    if (wasStopped_)
        result.stopped = true;

    if (!result.goneIds.isEmpty() && request_.delegate.isValid()) {
        QVariantList ids;
        for (const quint64 id : std::as_const(result.goneIds))
            ids.append(QVariant::fromValue(id));
        pl::NotificationCenter::defaultCenter().post(kItemsDidRemoveNotification, request_.delegate,
            {{kItemsKey, ids}, {kIsTrashedKey, request_.isTrash}, {kNotShowStopKey, true}});
    }
    if (request_.reportEmptyFolders == 1 && !result.foldersToCheckForEmpty.isEmpty() && request_.delegate.isValid())
        pl::NotificationCenter::defaultCenter().post(kStartFindEmptyFoldersNotification, request_.delegate,
            {{kEmptiesPathKey, result.foldersToCheckForEmpty}, {kNeastedEmptiedKey, request_.neastedEmptied == 1}});

    if (logCntrl_) {
        if (result.handledCount > 0 || result.restoredCount > 0)
            logCntrl_->writeEndSession(result.deleting);
        logCntrl_->closeLogsFiles();
        logCntrl_.reset();
    }

    // Undo is registered here, on the main thread, and only for a job that did something.
    if (job_ == Job::Move && !undoCArray_.isEmpty()) {
        QString name;
        if (validUndoItemsCount_ < 1)
            name = pl::localizedString(kCreatedFolders);
        else if (validUndoItemsCount_ == 1)
            name = pl::localizedString(kMoveOneItem);
        else
            name = FillPlaceholders(pl::localizedString(kMoveItems),
                                    {QVNumberUtilities().numberToFormatString(validUndoItemsCount_)});
        undo_.registerUndo(undoCArray_, name);
        undoCArray_.clear();
        emit undoChanged(true, name);
    }

    // The Trash sound, once items went to the Trash (a deletion is no trip to the Trash).
    if (job_ == Job::Trash && result.handledCount > 0 && !result.deleting && !result.sharedRefused)
        pl::playTrashSound();

    busy_ = false;
    if (questions_ && !quittingNow) {
        if (!result.stopDescription.isEmpty())
            questions_->showStopExecutionError(result.stopDescription);
        if (!result.stopped) {
            static const QList<QPair<QVSVFailureKind, QString>>& order = *new QList<QPair<QVSVFailureKind, QString>>{
                {QVSVFailureKind::Locked, QStringLiteral("Locked")},
                {QVSVFailureKind::NotFound, QStringLiteral("Not_Found")},
                {QVSVFailureKind::Changed, QStringLiteral("Changed")},
                {QVSVFailureKind::NotSameAsKept, QStringLiteral("Not_Same_As_Copies")},
                {QVSVFailureKind::NotCompared, QStringLiteral("Not_Compared")},
                {QVSVFailureKind::LastMember, QStringLiteral("Last_Member")},
                {QVSVFailureKind::NoPermission, QStringLiteral("Permission_Not_Allowed")},
                {QVSVFailureKind::Busy, QStringLiteral("Busy")},
                {QVSVFailureKind::DiskLocked, QStringLiteral("Disk_Locked")},
                {QVSVFailureKind::SameName, QStringLiteral("Same_Name")},
                {QVSVFailureKind::BadName, QStringLiteral("Bad_File_Name")},
                {QVSVFailureKind::TooLong, QStringLiteral("Too_Long_Path")},
                {QVSVFailureKind::NotRestored, QStringLiteral("Not_Restored")},
                {QVSVFailureKind::NotCopied, QStringLiteral("Not_Copied")},
                {QVSVFailureKind::MasterChanged, QStringLiteral("Master_Changed")},
                {QVSVFailureKind::SameAsMaster, QStringLiteral("Same_As_Master")},
                {QVSVFailureKind::OtherVolume, QStringLiteral("Other_Volume")},
                {QVSVFailureKind::NotMarked, QStringLiteral("Not_Marked")},
                {QVSVFailureKind::CopyChanged, QStringLiteral("Copy_Changed")},
                {QVSVFailureKind::CopyAdded, QStringLiteral("Copy_Added")},
                {QVSVFailureKind::MovedChanged, QStringLiteral("Moved_Changed")},
                {QVSVFailureKind::ChangedInTrash, QStringLiteral("Changed_In_Trash")},
                {QVSVFailureKind::GoneFromTrash, QStringLiteral("Gone_From_Trash")},
                {QVSVFailureKind::PlaceholderLeft, QStringLiteral("Placeholder_Left")},
            };
            QList<QVSVErrorReportLine> lines;
            for (const auto& [kind, stem] : order) {
                const int count = result.count(kind);
                if (count == 0)
                    continue;
                QVSVErrorReportLine line{stem + (count == 1 ? QStringLiteral("_Sing") : QStringLiteral("_Plur")), count, {}};
                for (const auto& [failed, path] : std::as_const(result.failedPaths))
                    if (failed == kind)
                        line.names.append(path);
                lines.append(line);
            }
            if (!lines.isEmpty())
                questions_->showErrorReport(lines);
        }
    }
    emit jobFinished(result);
}

void QVSVMoveToTrash::fail(QVSVFailureKind kind, const QString& path)
{
    result_.failures[kind] += 1;
    result_.failedPaths.append({kind, path});
    if (logCntrl_)
        logCntrl_->retainError(errorEntryKind(kind), path);
}

void QVSVMoveToTrash::failGone(const QVSVMoveItem& item, int error)
{
    // Decided now that the job found it gone, whatever the list had or had not looked at before.
    if (error != ENOENT || !item.claimSayingGone || item.claimSayingGone()) {
        failErrno(error, item.loggedPath());
        return;
    }
    // The list told the user already: logged and answered for, not said a second time.
    result_.failedPaths.append({QVSVFailureKind::NotFound, item.loggedPath()});
    if (logCntrl_)
        logCntrl_->retainError(errorEntryKind(QVSVFailureKind::NotFound), item.loggedPath());
}

void QVSVMoveToTrash::failErrno(int error, const QString& path)
{
    const QVSVFailureKind kind = failureKindForErrno(error);
    if (kind == QVSVFailureKind::ExecutionStopped && result_.stopDescription.isEmpty()) {
        result_.stopDescription = errnoText(error);
        if (logCntrl_)
            logCntrl_->retainError(result_.stopDescription, path);
        result_.failures[kind] += 1;
        result_.failedPaths.append({kind, path});
        return;
    }
    fail(kind, path);
}

void QVSVMoveToTrash::PendingQuestion::finish(QVSVMoveQuestions::SecurityAnswer value)
{
    {
        std::lock_guard guard(lock);
        if (done)
            return;
        done = true;
        answer = value;
    }
    answered.notify_all();
}

QVSVMoveQuestions::SecurityAnswer QVSVMoveToTrash::PendingQuestion::wait()
{
    std::unique_lock guard(lock);
    answered.wait(guard, [this] { return done; });
    return answer;
}

QVSVMoveQuestions::SecurityAnswer QVSVMoveToTrash::askOnMain(Question question, const QString& name, int group,
                                                              const QString& path)
{
    auto pending = std::make_shared<PendingQuestion>();
    {
        // Registered before it is posted, so that a stop from now on answers it.
        std::lock_guard guard(questionsLock_);
        if (wasStopped_)
            return {};
        pendingQuestions_.append(pending);
    }
    QMetaObject::invokeMethod(this, [this, pending, question, name, group, path] {
        if (wasStopped_ || !questions_) {
            pending->finish({});  // without anyone to ask: Cancel, and the last member stays
            return;
        }
        switch (question) {
        case Question::NoLog:
            questions_->askNoLog([pending](bool yes) { pending->finish({yes, false}); });
            break;
        case Question::Shared:
            questions_->askShared([pending](bool yes) { pending->finish({yes, false}); });
            break;
        case Question::LinkTarget:
            questions_->askLinkTarget(name, group, [pending](bool yes) { pending->finish({yes, false}); });
            break;
        case Question::Security:
            questions_->askSecurityForPath(name, path, group, [pending](QVSVMoveQuestions::SecurityAnswer answer) {
                pending->finish(answer);
            });
            break;
        }
    }, Qt::QueuedConnection);
    QVSVMoveQuestions::SecurityAnswer answer = [&pending] {
        const actions::JobGate::Away away;  // a window that takes over a stuck job never asks
        return pending->wait();
    }();
    {
        std::lock_guard guard(questionsLock_);
        pendingQuestions_.removeOne(pending);
    }
    if (wasStopped_)
        answer = {};
    return answer;
}

void QVSVMoveToTrash::openLogs(int option, bool askWhenMissing)
{
    logCntrl_.reset();
    if (!settings_.writeLog)
        return;
    auto log = std::make_unique<QVSVLogController>(option);
    if (log->openLogFiles()) {
        logCntrl_ = std::move(log);
        return;
    }
    qWarning("QVSVLogController: the log files could not be opened");
    if (askWhenMissing && !askOnMain(Question::NoLog).trash)
        result_.cancelled = true;
}

void QVSVMoveToTrash::doMove(const QVSVMoveRequest& request)
{
    openLogs(request.hardLink  ? QVSVLogController::HardLink
             : request.isTrash ? QVSVLogController::Trash
                               : QVSVLogController::Move,
             true);
    if (result_.cancelled)
        return;
    // A group's kept master is never among the items a job moves.
    QVSVMoveRequest job = request;
    // Each path goes through the job with its bytes: those of the found item, or encoded once, here.
    for (QVSVMoveItems* items : {&job.items, &job.masters})
        for (QVSVMoveItem& item : *items)
            if (item.pathBytes.isEmpty())
                item.pathBytes = pl::encodeNativePath(item.path);
    if (!job.masters.isEmpty()) {
        QSet<quint64> masterIds;
        // Looked up by (device, inode): a job of 50,000 pairs compares each item once, not with every master.
        QHash<QPair<quint64, quint64>, const QVSVMoveItem*> masterFiles;
        for (const QVSVMoveItem& master : std::as_const(job.masters)) {
            masterIds.insert(master.id);
            if (master.ref.isValid())
                masterFiles.insert({quint64(master.ref.device), quint64(master.ref.inode)}, &master);
        }
        job.items.removeIf([&](const QVSVMoveItem& item) {
            if (masterIds.contains(item.id))
                return true;
            const QVSVMoveItem* master =
                item.ref.isValid() ? masterFiles.value({quint64(item.ref.device), quint64(item.ref.inode)}) : nullptr;
            if (!master)
                return false;
            // Another name of the kept file itself: trashing it would free nothing and a link in its place
            // would lead to a file with one name less. It stays, and the report says so.
            fail(QVSVFailureKind::SameAsMaster,
                 FillPlaceholders(pl::localizedString(kSameAsMasterPair, kErrorsTable), {item.loggedPath(), master->path}));
            return true;
        });
    }
    masterIndex_ = 0;
    linkMasters_ = link_targets::masterPaths();
    linkMastersGoing_.clear();
    if (job.hardLink)
        hardLinkPass(job);
    else if (job.isTrash)
        trashPass(job);
    else
        movePass(job);
    // Once per job, also for a stopped one: the links it left stand.
    saveLinkChanges();
    dedupeFoldersToCheck();
}

void QVSVMoveToTrash::saveLinkChanges()
{
    // Not waited for: a save under way that this one is handed to may wait on a volume.
    linkChanges_.save([](bool written, const QString& error) {
        if (!written)
            qWarning("The list of kept copies that links lead to could not be written: %s", qUtf8Printable(error));
    });
}

void QVSVMoveToTrash::dedupeFoldersToCheck()
{
    if (result_.foldersToCheckForEmpty.isEmpty())
        return;
    setInfo(kCheckEmptyFolders);
    alreadyCheckedCount_ = 0;
    totToManage_ = 0;
    totToCheck_ = int(result_.foldersToCheckForEmpty.size());
    QSet<QString> seen;
    QStringList kept;
    for (const QString& folder : std::as_const(result_.foldersToCheckForEmpty)) {
        ++alreadyCheckedCount_;
        if (!seen.contains(folder)) {
            seen.insert(folder);
            kept.append(folder);
        }
    }
    result_.foldersToCheckForEmpty = kept;
}

void QVSVMoveToTrash::markLibraryItems(const QVSVMoveItems& items, const QVSVMoveRequest& request, bool trash)
{
    if (items.isEmpty() || wasStopped_)
        return;
    setInfo(kSendingAppleEvent);
    const int marked = request.markLibraryItems ? request.markLibraryItems(items, trash) : 0;
    if (marked == 1) {
        result_.libraryItemsMarked = int(items.size());
        return;
    }
    // Never passed over in silence: each item is said to be left as it is.
    for (const QVSVMoveItem& item : items)
        fail(QVSVFailureKind::NotMarked, item.loggedPath());
}


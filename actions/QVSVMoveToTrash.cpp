#include "actions/QVSVMoveToTrash.h"

#include "actions/QVSVAliasLinks.h"
#include "actions/QVSVLinkTargets.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/catalog.h"
#include "platform/fileref.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItemsController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// True when the item at the item's path is still the one the search found: same device and inode
// and, where the search saw its creation date, the same one (a freed inode is soon given to a new file).
bool isTheFoundItem(const QVSVMoveItem& item, const struct stat& st)
{
    if (st.st_dev != item.ref.device || st.st_ino != item.ref.inode)
        return false;
    if (!item.foundDateCreated || S_ISDIR(st.st_mode))
        return true;
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(item.path, pl::kFSCatInfoCreateDate, &info) != 0)
        return false;
    bool inRange = false;
    const MacTime created = QVDateUtilities::macTimeFromUnixSeconds(info.createDate.seconds, &inRange);
    return !inRange || created == *item.foundDateCreated;
}

// True when a file is no longer what the search compared: another size, modification or change time.
bool contentChanged(const QVSVMoveItem& item, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return false;
    if (item.foundChangeTime && qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec != *item.foundChangeTime)
        return true;
    if (!item.foundSize && !item.foundDateModified)
        return false;
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(item.path, pl::kFSCatInfoContentMod | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes,
                           &info) != 0)
        return true;
    if (item.foundSize && info.dataLogicalSize + info.rsrcLogicalSize != *item.foundSize)
        return true;
    if (item.foundDateModified) {
        bool inRange = false;
        const MacTime modified = QVDateUtilities::macTimeFromUnixSeconds(info.contentModDate.seconds, &inRange);
        if (inRange && modified != *item.foundDateModified)
            return true;
    }
    return false;
}

constexpr int kProgressIntervalMs = 200;
constexpr uint kJobStackSize = 52428800;

const QString kWriteLogPreference = QStringLiteral("Write Log");
const QString kSecurityTrashPreference = QStringLiteral("Security Trash");

// Info texts of the default strings table.
const QString kPreparingTrash = QStringLiteral("Preparing_Trash");
const QString kPreparingMove = QStringLiteral("Preparing_Move");
const QString kGrouping = QStringLiteral("Grouping");
const QString kGroupingMove = QStringLiteral("Grouping_Move");
const QString kTrashing = QStringLiteral("Trashing");
const QString kDeleting = QStringLiteral("Deleting");
const QString kMoving = QStringLiteral("Moving");
const QString kCopying = QStringLiteral("Copying");
const QString kRestoringItems = QStringLiteral("Restoring_Items");
const QString kSendingAppleEvent = QStringLiteral("Sending_AppleEvent");
const QString kCheckEmptyFolders = QStringLiteral("Start to check for empty folders...");

// Undo action names.
const QString kCreatedFolders = QStringLiteral("created folders");
const QString kMoveOneItem = QStringLiteral("move 1 item");
const QString kMoveItems = QStringLiteral("move %@ items");

// Step boundaries of a job, where a test may stop the process.
constexpr char kStepItemStart[] = "item-start";
constexpr char kStepInfoWritten[] = "trashinfo-written";
constexpr char kStepRecordWritten[] = "record-written";
constexpr char kStepItemDone[] = "item-done";
constexpr char kStepJobEnd[] = "job-end";

using actions::FileOps;
using actions::ItemIdentity;

// File systems whose items the Trash of the volume cannot take back for another machine's users.
bool isSharedVolume(const QString& path)
{
    if (FileOps::fault(actions::FileOp::Step, QStringLiteral("shared:") + path) != 0)
        return true;
    struct statfs fs {};
    if (::statfs(pl::encodeNativePath(actions::parentOf(path)).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564cUL:      // NCP
        return true;
    default:
        return false;
    }
}

bool isLocked(const QString& path)
{
    pl::CatalogInfo info;
    return pl::getCatalogInfo(path, pl::kFSCatInfoNodeFlags, &info) == pl::kNoErr && info.isLocked();
}

// "base  n.ext": the n-th free name for a taken one.
QString freeName(const QString& name, int n)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    QString candidate = base + QStringLiteral("  ") + QString::number(n);
    if (!extension.isEmpty())
        candidate += QLatin1Char('.') + extension;
    return candidate;
}

// The folder path an item's folder gets under the destination when the folder structure is kept: on
// the startup volume its path, on another volume its path inside that volume behind the volume's name
// ("/media/u/Data/Photos" of the volume "Data" is "/Data/Photos"). Empty for the root folder.
QString rebuiltFolderPath(const QString& nativeFolder)
{
    const QString stored = pl::volumesPathFromNativePath(nativeFolder);
    const QString volumes = QLatin1String(pl::kVolumesFolder) + QLatin1Char('/');
    QString path = stored != nativeFolder && stored.startsWith(volumes) ? stored.mid(volumes.size() - 1) : nativeFolder;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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
    case EINVAL:
    case ENAMETOOLONG:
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
    case QVSVFailureKind::LastMember: return QStringLiteral("notTrashedSecurity");
    case QVSVFailureKind::NoPermission: return QStringLiteral("noPermissions");
    case QVSVFailureKind::Busy: return QStringLiteral("itemBusy");
    case QVSVFailureKind::DiskLocked: return QStringLiteral("diskLocked");
    case QVSVFailureKind::SameName: return QStringLiteral("alreadyExist");
    case QVSVFailureKind::BadName: return QStringLiteral("badFileName");
    case QVSVFailureKind::NotRestored: return QStringLiteral("notRestored");
    case QVSVFailureKind::NotCopied: return QStringLiteral("notCopied");
    case QVSVFailureKind::MasterChanged: return QStringLiteral("masterChanged");
    case QVSVFailureKind::NotMarked: return QStringLiteral("notMarked");
    case QVSVFailureKind::CopyChanged: return QStringLiteral("copyChanged");
    case QVSVFailureKind::CopyAdded: return QStringLiteral("copyAdded");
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
    static QList<QVSVMoveToTrash*> engines;
    return engines;
}

bool quittingNow = false;  // the jobs that complete while every job is stopped show no alert

}  // namespace

QVSVMoveToTrash::QVSVMoveToTrash(QObject* parent) : QObject(parent)
{
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &QVSVMoveToTrash::tick);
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
    thread_.reset(QThread::create([this, body = std::move(body)] {
        body();
        if (wasStopped_)
            result_.stopped = true;  // also a stop at a question asked before any pass
        FileOps::step(kStepJobEnd);
        running_ = false;
        QMetaObject::invokeMethod(this, &QVSVMoveToTrash::tick, Qt::QueuedConnection);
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
             [this] { doMove(request_); });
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

void QVSVMoveToTrash::complete()
{
    progressTimer_.stop();
    if (thread_)
        thread_->wait();
    QVSVMoveResult result = result_;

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
            static const QList<QPair<QVSVFailureKind, QString>> order = {
                {QVSVFailureKind::Locked, QStringLiteral("Locked")},
                {QVSVFailureKind::NotFound, QStringLiteral("Not_Found")},
                {QVSVFailureKind::Changed, QStringLiteral("Changed")},
                {QVSVFailureKind::LastMember, QStringLiteral("Last_Member")},
                {QVSVFailureKind::NoPermission, QStringLiteral("Permission_Not_Allowed")},
                {QVSVFailureKind::Busy, QStringLiteral("Busy")},
                {QVSVFailureKind::DiskLocked, QStringLiteral("Disk_Locked")},
                {QVSVFailureKind::SameName, QStringLiteral("Same_Name")},
                {QVSVFailureKind::BadName, QStringLiteral("Bad_File_Name")},
                {QVSVFailureKind::NotRestored, QStringLiteral("Not_Restored")},
                {QVSVFailureKind::NotCopied, QStringLiteral("Not_Copied")},
                {QVSVFailureKind::MasterChanged, QStringLiteral("Master_Changed")},
                {QVSVFailureKind::NotMarked, QStringLiteral("Not_Marked")},
                {QVSVFailureKind::CopyChanged, QStringLiteral("Copy_Changed")},
                {QVSVFailureKind::CopyAdded, QStringLiteral("Copy_Added")},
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
    if (error != ENOENT || !item.goneAlreadySaid) {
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
    QVSVMoveQuestions::SecurityAnswer answer = pending->wait();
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
    openLogs(request.isTrash ? QVSVLogController::Trash : QVSVLogController::Move, true);
    if (result_.cancelled)
        return;
    // A group's kept master is never among the items a job moves.
    QVSVMoveRequest job = request;
    if (!job.masters.isEmpty()) {
        QSet<quint64> masterIds;
        for (const QVSVMoveItem& master : std::as_const(job.masters))
            masterIds.insert(master.id);
        job.items.removeIf([&](const QVSVMoveItem& item) {
            if (masterIds.contains(item.id))
                return true;
            for (const QVSVMoveItem& master : std::as_const(job.masters))
                if (master.ref.isValid() && master.ref == item.ref)
                    return true;
            return false;
        });
    }
    masterIndex_ = 0;
    linkMasters_ = link_targets::masterPaths();
    linkMastersGoing_.clear();
    if (job.isTrash)
        trashPass(job);
    else
        movePass(job);
    dedupeFoldersToCheck();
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

QString QVSVMoveToTrash::aliasTextFor(const QVSVMoveItem& item, const QVSVMoveRequest& request, bool* refused)
{
    *refused = false;
    currentMaster_ = alias_links::masterForGroup(request.masters, &masterIndex_, item.groupCount);
    if (!currentMaster_)
        return QString();
    struct stat st {};
    bool changed = false;
    if (inspectFoundItem(*currentMaster_, &st, &changed) != 0 || S_ISLNK(st.st_mode)) {
        *refused = true;
        return QString();
    }
    const QString text = alias_links::linkTextFor(item.path, currentMaster_->path, request.aliasType);
    if (text.isEmpty())
        *refused = true;
    return text;
}

int QVSVMoveToTrash::leaveAlias(const QVSVMoveItem& item, const QString& text)
{
    if (const int error = alias_links::makeLink(item.path, text))
        return error;
    // The link must lead to the very master that was checked.
    struct stat st {};
    const bool leads = currentMaster_ && ::stat(pl::encodeNativePath(item.path).constData(), &st) == 0
                       && st.st_dev == currentMaster_->ref.device && st.st_ino == currentMaster_->ref.inode;
    if (leads) {
        link_targets::remember(currentMaster_->path, st.st_dev, st.st_ino, item.path);
        return 0;
    }
    alias_links::removeOurLink(item.path, text);
    return ENOENT;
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

bool QVSVMoveToTrash::checkSecurity(const QVSVMoveItem& item)
{
    if (!item.itemsInGroup || item.itemsInGroup(0) != 1)
        return true;
    if (settings_.securityTrash == 2) {
        fail(QVSVFailureKind::LastMember, item.loggedPath());
        return false;
    }
    if (settings_.securityTrash == 1) {
        if (securityApplyToAll_)
            return securityChosen_;
        const QVSVMoveQuestions::SecurityAnswer answer = askOnMain(Question::Security, item.name, item.groupCount, item.path);
        if (answer.applyToAll)
            securityApplyToAll_ = true;
        securityChosen_ = answer.trash;
        return answer.trash;
    }
    return true;
}

bool QVSVMoveToTrash::checkLinkTarget(const QVSVMoveItem& item)
{
    if (!linkMasters_.contains(item.path))
        return true;
    struct stat st {};
    if (::lstat(pl::encodeNativePath(item.path).constData(), &st) != 0)
        return true;
    const int links = link_targets::linksLeadingTo(item.path, st);
    if (links == 0)
        return true;
    const bool goes =
        askOnMain(Question::LinkTarget, item.name.isEmpty() ? actions::lastComponent(item.path) : item.name, links).trash;
    if (goes)
        linkMastersGoing_.insert(item.path);
    return goes;
}

namespace {

// The engine as the grouping's progress delegate: its info line and examined count, and its Stop.
class GroupingProgress : public QVSVLocationGroupingDelegate {
public:
    GroupingProgress(QString infoKey, std::function<void(const QString&)> setInfo, std::atomic<int>& checked,
                     std::atomic<bool>& stopped)
        : infoKey_(std::move(infoKey)), setInfo_(std::move(setInfo)), checked_(checked), stopped_(stopped)
    {
    }
    QString infoText() const override { return pl::localizedString(infoKey_); }
    void updateFieldInfoWithString(const QString& text) override { setInfo_(text); }
    void setAlreadyCheckedCount(int count) override { checked_ = count; }
    bool wasStopped() const override { return stopped_.load(); }

private:
    QString infoKey_;
    std::function<void(const QString&)> setInfo_;
    std::atomic<int>& checked_;
    std::atomic<bool>& stopped_;
};

bool liesInside(const QString& path, const QString& folder)
{
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

}  // namespace

QVSVMoveItems QVSVMoveToTrash::groupedByLocation(const QVSVMoveItems& items)
{
    if (wasStopped_)
        return {};
    alreadyCheckedCount_ = 0;
    QString infoKey;
    {
        QMutexLocker locker(&infoLock_);
        infoKey = infoKey_;
    }
    GroupingProgress progress(infoKey, [this](const QString& text) { setInfo(text); }, alreadyCheckedCount_, wasStopped_);
    std::vector<QVSVLocationCandidate> candidates;
    candidates.reserve(size_t(items.size()));
    for (const QVSVMoveItem& item : items)
        candidates.push_back({pl::encodeNativePath(item.path), item.isDirectory && !item.isPackage, item.ref.isValid()});
    // Handled in the order the list gave them (the grouping answers the last first).
    std::vector<size_t> kept = groupCandidatesByLocation(candidates, &progress);
    std::reverse(kept.begin(), kept.end());
    QVSVMoveItems grouped;
    for (const size_t index : kept)
        grouped.append(items.at(qsizetype(index)));
    if (wasStopped_)
        return {};
    // A package keeps the items it holds and they are answered for one by one: each goes before the
    // package that would otherwise take it along.
    QStringList packages;
    for (const QVSVMoveItem& item : std::as_const(grouped))
        if (item.isPackage)
            packages.append(item.path);
    if (!packages.isEmpty()) {
        std::stable_partition(grouped.begin(), grouped.end(), [&](const QVSVMoveItem& item) {
            for (const QString& package : std::as_const(packages))
                if (liesInside(item.path, package))
                    return true;
            return false;
        });
    }
    return grouped;
}

int QVSVMoveToTrash::inspectFoundItem(const QVSVMoveItem& item, struct stat* st, bool* changed) const
{
    *changed = false;
    if (!item.ref.isValid() || item.path.isEmpty())
        return ENOENT;
    if (const int error = FileOps::inspect(item.path, st))
        return error;
    if (!isTheFoundItem(item, *st))
        return ENOENT;  // another item stands where the found one was
    if (contentChanged(item, *st)) {
        *changed = true;
        return ESTALE;
    }
    return 0;
}

QList<quint64> QVSVMoveToTrash::goneItems(const QVSVMoveItems& items) const
{
    QList<quint64> gone;
    for (const QVSVMoveItem& item : items) {
        struct stat st {};
        if (::lstat(pl::encodeNativePath(item.path).constData(), &st) != 0 || !item.ref.isValid()
            || !isTheFoundItem(item, st))
            gone.append(item.id);
    }
    return gone;
}

void QVSVMoveToTrash::trashPass(const QVSVMoveRequest& request)
{
    QVSVMoveItems toHandle;
    QVSVMoveItems libraryItems;
    bool sharedAsked = false;
    totToCheck_ = int(request.items.size());
    const bool lowerGroups = request.isSameSearch && request.excludeFolder;
    // Each item is checked against what the search saw before anything is asked. One that changed or
    // went is no copy of its group any more: the last-member checks of this job count the group
    // without it.
    QList<bool> inPlace;
    QVSVMoveItems leftTheirGroup;
    inPlace.reserve(request.items.size());
    for (const QVSVMoveItem& item : request.items) {
        struct stat st {};
        bool changed = false;
        const int error = wasStopped_ ? 0 : inspectFoundItem(item, &st, &changed);
        inPlace.append(error == 0);
        if (changed)
            fail(QVSVFailureKind::Changed, item.loggedPath());
        else if (error != 0)
            failGone(item, error);
        if (error != 0 && lowerGroups && item.itemsInGroup) {
            item.itemsInGroup(-1);
            leftTheirGroup.append(item);
        }
    }
    for (qsizetype i = 0; i < request.items.size(); ++i) {
        const QVSVMoveItem& item = request.items.at(i);
        if (wasStopped_)
            break;
        ++alreadyCheckedCount_;
        if (!inPlace.at(i))
            continue;  // reported above
        if (item.isLibraryItem) {
            libraryItems.append(item);  // marked for its application, never trashed here
            continue;
        }
        if (isLocked(item.path)) {
            fail(QVSVFailureKind::Locked, item.loggedPath());
            continue;
        }
        if (isSharedVolume(item.path) && !sharedAsked) {
            sharedAsked = true;
            if (askOnMain(Question::Shared).trash) {
                thereAreShared_ = true;
            } else {
                result_.sharedRefused = true;
                break;
            }
        }
        if (request.excludeFolder && !checkSecurity(item))
            continue;
        if (!checkLinkTarget(item))
            continue;  // kept, as the user chose
        if (lowerGroups && item.itemsInGroup)
            item.itemsInGroup(-1);
        toHandle.append(item);
    }
    if (lowerGroups) {
        for (const QVSVMoveItem& item : std::as_const(toHandle))
            if (item.itemsInGroup)
                item.itemsInGroup(+1);
        for (const QVSVMoveItem& item : std::as_const(leftTheirGroup))
            item.itemsInGroup(+1);
    }

    if (!toHandle.isEmpty() && !wasStopped_) {
        if (!request.excludeFolder) {
            setInfo(kGrouping);
            toHandle = groupedByLocation(toHandle);
        }
        if (wasStopped_)
            toHandle.clear();
        result_.deleting = thereAreShared_;
        setInfo(thereAreShared_ ? kDeleting : kTrashing);
        totToManage_ = int(toHandle.size());
        for (const QVSVMoveItem& item : std::as_const(toHandle)) {
            if (wasStopped_ || !result_.stopDescription.isEmpty())
                break;
            FileOps::step(kStepItemStart);
            const QString logged = item.loggedPath();
            // Again at the last moment: a question may have waited long since the first check.
            struct stat now {};
            bool changed = false;
            int error = inspectFoundItem(item, &now, &changed);
            if (changed) {
                fail(QVSVFailureKind::Changed, logged);
                continue;
            }
            if (error != 0) {
                failErrno(error, logged);
                continue;
            }
            // A replaced copy goes to the Trash with its record; a deletion never leaves a link.
            QString aliasText;
            if (request.isCreateAlias() && !thereAreShared_) {
                bool refused = false;
                aliasText = aliasTextFor(item, request, &refused);
                if (refused) {
                    fail(QVSVFailureKind::MasterChanged, logged);
                    continue;
                }
            }
            pl::TrashedItem trashed;
            if (thereAreShared_) {
                error = FileOps::removeTree(item.path);
            } else if ((error = FileOps::fault(actions::FileOp::Trash, item.path)) == 0) {
                int recordError = 0;
                bool changedMeanwhile = false;
                // The record entry is journalled before the .trashinfo is written: every .trashinfo of
                // ours has its entry, so one whose item never moved can be told and removed later.
                const auto journal = [&](const pl::TrashedItem& target) {
                    if (target.device != now.st_dev || target.inode != now.st_ino || target.size != now.st_size
                        || target.modificationSeconds != now.st_mtim.tv_sec
                        || target.modificationNanoseconds != now.st_mtim.tv_nsec) {
                        changedMeanwhile = true;
                        return pl::kFileNotFoundErr;
                    }
                    TrashRecordEntry entry;
                    entry.newPath = target.trashedPath;
                    entry.oldPath = logged;
                    entry.wasCreatedAlias = !aliasText.isEmpty();
                    entry.aliasText = aliasText;
                    entry.identity.device = target.device;
                    entry.identity.inode = target.inode;
                    entry.identity.size = target.size;
                    entry.identity.modificationSeconds = target.modificationSeconds;
                    entry.identity.modificationNanoseconds = target.modificationNanoseconds;
                    entry.identity.isFolder = target.isFolder;
                    recordError = record_.append(entry);
                    if (recordError != 0)
                        return pl::kIoErr;
                    FileOps::step(kStepRecordWritten);
                    return pl::kNoErr;
                };
                const auto infoWritten = [](const pl::TrashedItem&) {
                    FileOps::step(kStepInfoWritten);
                    return pl::kNoErr;
                };
                const int status = pl::moveToTrash(item.path, &trashed, infoWritten, pl::TrashNaming::SpacedFromOne, journal);
                if (changedMeanwhile) {
                    fail(QVSVFailureKind::Changed, logged);
                    continue;
                }
                if (recordError != 0)
                    error = recordError;
                else if (status == pl::kDifferentVolumeErr)
                    error = EXDEV;
                else if (status != pl::kNoErr) {
                    const QVSVFailureKind kind = failureKindForStatus(status);
                    struct stat still {};
                    const bool inPlace = ::lstat(pl::encodeNativePath(item.path).constData(), &still) == 0
                                         && still.st_dev == now.st_dev && still.st_ino == now.st_ino;
                    if (kind == QVSVFailureKind::ExecutionStopped || (kind == QVSVFailureKind::NotFound && inPlace)) {
                        // The item stands where it was: what failed is the Trash folder, said as it is.
                        const int cause = pl::errnoFromOsStatus(status);
                        error = cause == ENOENT || cause == 0 ? EIO : cause;
                    } else {
                        fail(kind, logged);
                        continue;
                    }
                }
            }
            if (error != 0) {
                failErrno(error, logged);
                continue;
            }
            if (!aliasText.isEmpty()) {
                const int linkError = leaveAlias(item, aliasText);
                if (linkError != 0) {
                    // No link, no replacement: the item comes back from the Trash at once.
                    if (FileOps::renameNoReplace(trashed.trashedPath, item.path) == 0) {
                        ::unlink(pl::encodeNativePath(trashed.infoPath).constData());
                        failErrno(linkError, logged);
                        continue;
                    }
                    // It cannot come back (something took its place): it stays in the Trash with its
                    // record, as any trashed item.
                } else {
                    ++result_.aliasesMade;
                }
            }
            ++alreadyManagedCount_;
            ++result_.handledCount;
            if (linkMastersGoing_.contains(item.path))
                link_targets::forget(item.path);
            if (logCntrl_)
                logCntrl_->writeSuccessActionFromPath(logged, QString(), alreadyManagedCount_, thereAreShared_);
            if (request.reportEmptyFolders == 1)
                result_.foldersToCheckForEmpty.append(actions::parentOf(item.path));
            FileOps::step(kStepItemDone);
        }
        result_.recordPath = record_.path();
        record_.close();
    }
    markLibraryItems(libraryItems, request, true);
    result_.stopped = wasStopped_;
    result_.goneIds = goneItems(request.items);
}

void QVSVMoveToTrash::movePass(const QVSVMoveRequest& request)
{
    if (request.items.isEmpty())
        return;
    struct stat destination {};
    const int destinationError = FileOps::inspect(request.destination, &destination);
    if (destinationError != 0 || !S_ISDIR(destination.st_mode)) {
        // A destination that cannot be used is said, never passed over in silence.
        result_.stopDescription = destinationError ? errnoText(destinationError) : errnoText(ENOTDIR);
        result_.failures[QVSVFailureKind::ExecutionStopped] += 1;
        return;
    }
    QVSVMoveItems sameVolume;
    QVSVMoveItems otherVolume;
    QVSVMoveItems libraryItems;
    totToCheck_ = int(request.items.size());
    for (const QVSVMoveItem& item : request.items) {
        ++alreadyCheckedCount_;
        if (wasStopped_)
            break;
        struct stat st {};
        bool changed = false;
        const int error = inspectFoundItem(item, &st, &changed);
        if (changed) {
            fail(QVSVFailureKind::Changed, item.loggedPath());
            continue;
        }
        if (error != 0) {
            failGone(item, error);
            continue;
        }
        if (item.isLibraryItem) {
            libraryItems.append(item);
            continue;
        }
        const bool copy = st.st_dev != destination.st_dev;
        if (!copy && !checkLinkTarget(item))
            continue;  // kept, as the user chose (a copy leaves it where it is)
        (copy ? otherVolume : sameVolume).append(item);
    }
    alreadyCheckedCount_ = 0;
    for (const bool copy : {false, true}) {
        QVSVMoveItems list = copy ? otherVolume : sameVolume;
        if (list.isEmpty() || wasStopped_ || !result_.stopDescription.isEmpty())
            continue;
        if (!request.excludeFolder) {
            setInfo(kGroupingMove);
            list = groupedByLocation(list);
        }
        setInfo(copy ? kCopying : kMoving);
        totToManage_ = int(list.size());
        alreadyManagedCount_ = 0;
        masterIndex_ = 0;
        for (const QVSVMoveItem& item : std::as_const(list)) {
            if (wasStopped_ || !result_.stopDescription.isEmpty())
                break;
            FileOps::step(kStepItemStart);
            struct stat now {};
            bool changed = false;
            const int error = inspectFoundItem(item, &now, &changed);
            if (changed)
                fail(QVSVFailureKind::Changed, item.loggedPath());
            else if (error != 0)
                failErrno(error, item.loggedPath());
            else
                handleOneMove(item, copy, request.destination, request);
            FileOps::step(kStepItemDone);
        }
    }
    markLibraryItems(libraryItems, request, false);
    result_.stopped = wasStopped_;
    result_.goneIds = goneItems(request.items);
}

void QVSVMoveToTrash::handleOneMove(const QVSVMoveItem& item, bool copy, const QString& destination,
                                    const QVSVMoveRequest& request)
{
    const QString logged = item.loggedPath();
    // A copy never leaves a link: the item stays in place.
    QString aliasText;
    if (request.isCreateAlias() && !copy) {
        bool refused = false;
        aliasText = aliasTextFor(item, request, &refused);
        if (refused) {
            fail(QVSVFailureKind::MasterChanged, logged);
            return;
        }
    }
    QString folder = destination;
    if (request.preserveDirOption == 1) {
        // The item's folder path below the destination, each folder made on the way an undo entry.
        const QString rebuilt = destination + rebuiltFolderPath(actions::parentOf(item.path));
        QStringList created;
        const int error = FileOps::makeFolders(rebuilt, &created);
        for (const QString& made : std::as_const(created)) {
            struct stat st {};
            if (::lstat(pl::encodeNativePath(made).constData(), &st) == 0)
                undoCArray_.prepend({QVSVUndoEntry::Kind::CreatedFolder, QString(), made, ItemIdentity::fromStat(st)});
        }
        if (error == 0)
            folder = rebuilt;
        else
            pl::beep();  // the item goes into the destination itself
    }
    const QString name = actions::lastComponent(item.path);
    QString target = actions::joinPath(folder, name);
    actions::CopyManifest copiedParts;
    auto attempt = [&](const QString& to) {
        if (copy)
            return FileOps::copyTree(item.path, to, &copiedParts);
        return FileOps::renameNoReplace(item.path, to);
    };
    int error = attempt(target);
    if (!copy && error == EXDEV) {
        // Another file system after all: copied, and the original stays where it was.
        copy = true;
        error = attempt(target);
    }
    if (error == EEXIST) {
        if (request.renameOption == 0) {
            fail(QVSVFailureKind::SameName, logged);
            return;
        }
        for (int n = 1; error == EEXIST && n < 100000; ++n) {
            target = actions::joinPath(folder, freeName(name, n));
            error = attempt(target);
        }
    }
    if (error != 0) {
        failErrno(error, logged);
        return;
    }
    if (copy)
        aliasText.clear();
    if (!aliasText.isEmpty()) {
        const int linkError = leaveAlias(item, aliasText);
        if (linkError != 0) {
            // No link, no replacement: the item goes back where it was at once.
            if (FileOps::renameNoReplace(target, item.path) == 0) {
                failErrno(linkError, logged);
                return;
            }
            aliasText.clear();  // it stays moved, with its undo entry
        } else {
            ++result_.aliasesMade;
        }
    }
    struct stat st {};
    ::lstat(pl::encodeNativePath(target).constData(), &st);
    undoCArray_.prepend({copy ? QVSVUndoEntry::Kind::Copied : QVSVUndoEntry::Kind::Moved,
                         copy ? QString() : logged, target, ItemIdentity::fromStat(st), aliasText, copiedParts});
    ++validUndoItemsCount_;
    ++alreadyManagedCount_;
    ++result_.handledCount;
    if (!copy && linkMastersGoing_.contains(item.path))
        link_targets::forget(item.path);
    if (logCntrl_)
        logCntrl_->writeSuccessActionFromPath(logged, target, result_.handledCount, false);
    if (!copy && request.reportEmptyFolders == 1)
        result_.foldersToCheckForEmpty.append(actions::parentOf(item.path));
}

int QVSVMoveToTrash::mergeFolder(const QString& from, const QString& to)
{
    // Entries of `from` go into the folder at `to`; nothing is replaced and no link is followed.
    int left = 0;
    DIR* dir = ::opendir(pl::encodeNativePath(from).constData());
    if (!dir)
        return -1;
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(pl::decodeNativePath(name));
    }
    ::closedir(dir);
    for (const QString& name : std::as_const(names)) {
        const QString source = actions::joinPath(from, name);
        const QString target = actions::joinPath(to, name);
        const int error = FileOps::renameNoReplace(source, target);
        if (error == 0)
            continue;
        struct stat a {};
        struct stat b {};
        if (error == EEXIST && ::lstat(pl::encodeNativePath(source).constData(), &a) == 0
            && ::lstat(pl::encodeNativePath(target).constData(), &b) == 0 && S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)
            && mergeFolder(source, target) == 0)
            continue;
        ++left;
    }
    if (left == 0 && FileOps::removeEmptyFolder(from) == 0)
        return 0;
    return -1;
}

int QVSVMoveToTrash::putBack(const QString& from, const QString& to, const ItemIdentity& identity,
                             const QString& aliasText)
{
    struct stat st {};
    if (::lstat(pl::encodeNativePath(from).constData(), &st) != 0 || !ItemIdentity::fromStat(st).sameItem(identity))
        return ENOENT;  // not the item that was moved
    if (!aliasText.isEmpty() && alias_links::isOurLink(to, aliasText)) {
        const int error = alias_links::removeOurLink(to, aliasText);
        if (error != 0)
            return error;
        const int back = putBack(from, to, identity);
        if (back != 0)
            alias_links::makeLink(to, aliasText);  // the item stays where it is: so does its link
        return back;
    }
    const QString parent = actions::parentOf(to);
    if (const int error = FileOps::makeFolders(parent, nullptr))
        return error;
    struct stat parentStat {};
    if (::stat(pl::encodeNativePath(parent).constData(), &parentStat) != 0)
        return errno;
    if (parentStat.st_dev != st.st_dev)
        return -1;  // an item cannot come back across volumes
    const int error = FileOps::renameNoReplace(from, to);
    if (error != EEXIST)
        return error;
    struct stat there {};
    if (S_ISDIR(st.st_mode) && ::lstat(pl::encodeNativePath(to).constData(), &there) == 0 && S_ISDIR(there.st_mode))
        return mergeFolder(from, to) == 0 ? 0 : -1;
    return -1;  // something else stands at the old path: both stay
}

void QVSVMoveToTrash::playBack(QList<QVSVUndoEntry> entries)
{
    openLogs(QVSVLogController::Restore, false);
    QStringList createdFolders;
    totToCheck_ = 0;
    for (const QVSVUndoEntry& entry : std::as_const(entries))
        if (entry.kind != QVSVUndoEntry::Kind::CreatedFolder)
            ++totToCheck_;
    for (const QVSVUndoEntry& entry : std::as_const(entries)) {
        FileOps::step(kStepItemStart);
        switch (entry.kind) {
        case QVSVUndoEntry::Kind::CreatedFolder:
            createdFolders.append(entry.currentPath);
            continue;
        case QVSVUndoEntry::Kind::Copied: {
            struct stat st {};
            if (::lstat(pl::encodeNativePath(entry.currentPath).constData(), &st) != 0 || st.st_dev != entry.identity.device
                || st.st_ino != entry.identity.inode) {
                fail(QVSVFailureKind::NotFound, entry.currentPath);
                break;
            }
            // Only what the copy wrote and what is unchanged since goes; the user's own stays, and is said.
            actions::CopyManifest parts = entry.copiedParts;
            if (parts.isEmpty())
                parts.append({QString(), entry.identity});
            QList<actions::LeftItem> left;
            FileOps::removeCopy(entry.currentPath, parts, &left);
            for (const actions::LeftItem& kept : std::as_const(left)) {
                if (kept.why == actions::LeftItem::Why::Changed)
                    fail(QVSVFailureKind::CopyChanged, kept.path);
                else if (kept.why == actions::LeftItem::Why::Added)
                    fail(QVSVFailureKind::CopyAdded, kept.path);
                else
                    failErrno(kept.error, kept.path);
            }
            break;
        }
        case QVSVUndoEntry::Kind::Moved: {
            QString oldPath = entry.oldPath;
            while (oldPath.size() > 1 && oldPath.endsWith(QLatin1Char('/')))
                oldPath.chop(1);
            const int error = putBack(entry.currentPath, oldPath, entry.identity, entry.aliasText);
            if (error == 0) {
                ++result_.restoredCount;
                if (logCntrl_)
                    logCntrl_->writeSuccessActionFromPath(entry.currentPath, entry.oldPath, result_.restoredCount, false);
            } else if (error == -1) {
                fail(QVSVFailureKind::NotRestored, entry.currentPath);
            } else {
                failErrno(error, entry.currentPath);
            }
            break;
        }
        }
        ++alreadyCheckedCount_;
        FileOps::step(kStepItemDone);
    }
    // Deeper folders come first; a folder that still holds anything stays.
    for (const QString& folder : std::as_const(createdFolders))
        FileOps::removeEmptyFolder(folder);
}

void QVSVMoveToTrash::restoreRecord(const QString& recordPath)
{
    result_.recordPath = recordPath;
    if (!trash_records::isRecordFileName(actions::lastComponent(recordPath))) {
        result_.recordKept = true;
        return;
    }
    // A record whose job still runs is that job's until it ends: nothing of it is put back now.
    int held = trash_records::takeRecord(recordPath);
    if (held < 0 && trash_records::recordInUse(recordPath)) {
        result_.recordKept = true;
        fail(QVSVFailureKind::NotRestored, recordPath);
        return;
    }
    auto release = qScopeGuard([&held] {
        if (held >= 0)
            ::close(std::exchange(held, -1));
    });
    const trash_records::ReadResult read = trash_records::readRecord(recordPath);
    if (!read.readable) {
        // Never removed: a record that cannot be read now may be the only way back later.
        result_.recordKept = true;
        fail(QVSVFailureKind::NotRestored, recordPath);
        return;
    }
    openLogs(QVSVLogController::Restore, false);
    QList<TrashRecordEntry> remaining;
    totToCheck_ = int(read.entries.size());
    for (qsizetype i = read.entries.size() - 1; i >= 0; --i) {
        const TrashRecordEntry& entry = read.entries.at(i);
        FileOps::step(kStepItemStart);
        ++alreadyCheckedCount_;
        // An entry whose item is not in the Trash as recorded (emptied, put back by hand, never moved,
        // or another file under that name) moves nothing.
        if (!trash_records::entryIsInTrash(entry)) {
            trash_records::removeTrashInfoOfMissingItem(entry);
            continue;
        }
        const int error = putBack(entry.newPath, entry.originalPath(), entry.identity,
                                  entry.wasCreatedAlias ? entry.aliasText : QString());
        if (error == 0) {
            ::unlink(pl::encodeNativePath(trash_records::trashInfoPathOf(entry)).constData());
            ++result_.restoredCount;
            if (logCntrl_)
                logCntrl_->writeSuccessActionFromPath(entry.newPath, entry.oldPath, result_.restoredCount, false);
        } else {
            remaining.prepend(entry);
            if (error == -1)
                fail(QVSVFailureKind::NotRestored, entry.newPath);
            else
                failErrno(error, entry.newPath);
        }
        FileOps::step(kStepItemDone);
    }
    if (remaining.size() == read.entries.size() && read.malformedEntries == 0) {
        result_.recordKept = true;  // nothing changed: the record stays as it was
    } else {
        const int error = trash_records::rewriteRecord(recordPath, remaining);
        result_.recordKept = !remaining.isEmpty() || error != 0;
    }
    release.dismiss();
    if (held >= 0)
        ::close(held);
    trash_records::removeTrashInfosWithoutItems();
}

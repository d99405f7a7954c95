#pragma once
#include "actions/QVSVJobGate.h"
#include "actions/QVSVLinkTargets.h"
#include "actions/QVSVLogController.h"
#include "actions/QVSVMoveItem.h"
#include "actions/QVSVMoveQuestions.h"
#include "actions/QVSVTrashRecord.h"
#include "actions/QVSVUndoRecorder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Why an item was not handled; each has its pair of "Errors" keys and its error-log kind.
enum class QVSVFailureKind {
    Locked,
    NotFound,
    Changed,          // not the content the search saw: left where it is
    NotSameAsKept,    // on a volume whose change times tell nothing: its bytes are no other copy's of its group
    NotCompared,      // the same, with no other copy of its group to read: no longer known to be a copy
    LastMember,
    NoPermission,
    Busy,
    DiskLocked,
    SameName,
    BadName,
    TooLong,          // a name, or the path down to it, longer than the system lets a program name
    NotRestored,      // an undo or restore that met a name clash, another volume or a partial merge
    NotCopied,        // the target cannot hold all the item carries (attributes, access lists, its kind)
    MasterChanged,    // the kept copy a link would lead to is not the one the search saw: nothing replaced
    SameAsMaster,     // a hard link of its kept copy (the same file): a link in its place would leave no copy
    OtherVolume,      // on another volume than its kept copy: no hard link joins them
    NotMarked,        // an application library item whose mark could not be sent: left as it is
    CopyChanged,      // an undo of a copy left an item of it that changed since the copy
    CopyAdded,        // an undo of a copy left an item put into it since the copy
    MovedChanged,     // an undo of a move left an item that changed since it was moved
    ChangedInTrash,   // a restore left an item that changed in the Trash since it was trashed: still recorded
    GoneFromTrash,    // a restore found an item no longer in the Trash (emptied, or put back another way)
    PlaceholderLeft,  // the empty item that held a name for a rename could not be removed (the volume refused)
    ExecutionStopped  // a failure the job cannot go past (a full disk, an input/output error...)
};

// The kind an errno value counts under.
QVSVFailureKind failureKindForErrno(int error);
// The kind an OSStatus of the platform layer counts under.
QVSVFailureKind failureKindForStatus(int status);
// The error-log kind ("lockedItems", "notFound" ...).
QString errorEntryKind(QVSVFailureKind kind);

// What the result list asks the engine to do (the MoveRequest).
struct QVSVMoveRequest {
    QVSVMoveItems items;
    bool isTrash = false;
    bool isSameSearch = false;
    bool excludeFolder = false;
    QVariant delegate;          // opaque id of the result list: object of the engine's notifications
    int reportEmptyFolders = 0;
    int neastedEmptied = 0;
    QVSVMoveItems masters;      // the kept masters of alias replacement, by ascending group: never moved
    bool createAlias = false;   // each item that goes leaves a link to its group's master
    int aliasType = 0;          // 0 an absolute link to the master, any other value a relative one
    // With createAlias: each item is replaced in place by another name of its master's file, a hard link,
    // instead of going to the Trash or elsewhere. Only files whose bytes were compared are replaced.
    bool hardLink = false;
    // Marks application library items for their application instead of moving them; answers 1 when
    // they were marked. Called on the job's thread.
    std::function<int(const QVSVMoveItems& items, bool trash)> markLibraryItems;
    bool isCreateAlias() const { return createAlias && !masters.isEmpty(); }
    // What the search compared of its groups' members (1 data forks, 2 resource forks, added). A file of
    // a group on a volume whose change times cannot be trusted (a rewrite that puts its date back shows
    // nowhere) is trashed, moved or linked only once these bytes are found to be another copy's of its
    // group. 0: the search compared no content, and nothing is read.
    int comparedContent = 0;
    // For the groups of those files: the members the job leaves in place (masters included). A group
    // given without a member goes whole; a group not given is not known, and its files stay. None given:
    // no file of the job lies on such a volume, and nothing is read but a link's master on one.
    QHash<int, QList<pl::EncodedPath>> keptMembers;
    QString destination;        // move only: native path of the destination folder
    int renameOption = 0;       // move only: a taken name becomes a free one
    int preserveDirOption = 0;  // move only: each item's folder path is rebuilt under the destination
};

// The preferences a job reads, taken from the application's preferences unless set.
struct QVSVMoveSettings {
    bool writeLog = true;
    int securityTrash = 1;  // 0 no last-member check, 1 ask, 2 keep every last member
    static QVSVMoveSettings fromPreferences();
};

// Exactly one per job: what was done and what failed, and why.
struct QVSVMoveResult {
    enum class Kind { Trash, Move, Undo, Restore };
    Kind kind = Kind::Trash;
    bool stopped = false;    // the Stop button
    bool deleting = false;   // the job deleted its items instead of trashing them
    bool cancelled = false;  // nothing was handled: the log question was cancelled
    bool sharedRefused = false;  // the shared-volume question was cancelled: the gathering ended there
    int handledCount = 0;
    int aliasesMade = 0;
    int libraryItemsMarked = 0;
    int restoredCount = 0;
    QList<quint64> goneIds;  // the request's items that are no longer in place
    QMap<QVSVFailureKind, int> failures;
    QList<QPair<QVSVFailureKind, QString>> failedPaths;
    QString stopDescription;  // the job ended on this failure
    QString recordPath;       // the trash record of a Trash job; the restored record of a restore
    bool recordKept = false;  // a restore left its record (entries not put back, or unreadable)
    // Entries a restore kept recorded for their volume, by volume in the order of the record: one that is
    // not mounted, and one that did not answer.
    QList<QPair<QString, int>> waitingForVolume;
    QList<QPair<QString, int>> waitingForAnswer;
    QStringList foldersToCheckForEmpty;

    int count(QVSVFailureKind kind) const { return failures.value(kind); }
};

struct QVSVMoveProgress {
    QString infoKey;  // what is being done (key of the default strings table)
    int done = 0;
    int total = 0;
    double elapsedSeconds = 0;
    int mode = 1;  // 1 Trash, 2 move, 3 restoring
};

inline const QString kItemsDidRemoveNotification = QStringLiteral("itemsDidRemove");
inline const QString kStartFindEmptyFoldersNotification = QStringLiteral("startFindEmptyFolders");
inline const QString kItemsKey = QStringLiteral("items");
inline const QString kIsTrashedKey = QStringLiteral("isTrashed");
inline const QString kNotShowStopKey = QStringLiteral("notShowStop");
inline const QString kEmptiesPathKey = QStringLiteral("emptiesPath");
inline const QString kNeastedEmptiedKey = QStringLiteral("neastedEmptied");
// Between the result windows of this process (object: the bundle identifier): a window's job takes
// items, and at its end which of them it moved. Other windows that show the same files neither say
// them gone nor look for them: they let them go quietly.
inline const QString kFoundItemsTakenByJobNotification = QStringLiteral("foundItemsTakenByJob");
inline const QString kFoundItemsMovedByJobNotification = QStringLiteral("foundItemsMovedByJob");
inline const QString kSenderKey = QStringLiteral("sender");
inline const QString kPathsKey = QStringLiteral("paths");      // native path bytes of files and packages
inline const QString kFoldersKey = QStringLiteral("folders");  // native path bytes of folders, with what is in them

// The move engine of one result list (and of the Restore window): moves found items to the Trash of
// their volume, moves them to a folder of the same volume or copies them to another one, and puts them
// back. One job at a time, on a worker thread; questions go through the main thread.
class QVSVMoveToTrash : public QObject {
    Q_OBJECT
public:
    explicit QVSVMoveToTrash(QObject* parent = nullptr);
    ~QVSVMoveToTrash() override;

    void setQuestions(QVSVMoveQuestions* questions) { questions_ = questions; }
    void setSettings(const QVSVMoveSettings& settings) { settings_ = settings; hasSettings_ = true; }

    // The items and destination of the next action, kept while its sheet is open.
    void parkItemsToMove(const QVSVMoveItems& items) { parkedItems_ = items; }
    QVSVMoveItems itemsToMove() const { return parkedItems_; }
    void parkDestination(const QString& destination) { parkedDestination_ = destination; }
    QString destination() const { return parkedDestination_; }
    void releaseParked() { parkedItems_.clear(); parkedDestination_.clear(); }

    // Starts a job and returns at once; false (nothing started) while a job runs.
    bool moveWithDict(const QVSVMoveRequest& request);
    bool isDeleting() const { return running_.load(); }  // a job runs (until it is completed)
    bool isBusy() const { return busy_; }
    // The Stop button: the job ends after its current item; every question it waits for is answered
    // "stop" at once (Keep, Cancel) and taken off the screen. A worker that has not ended within
    // kStopGrace (it waits on a volume that does not answer) is let go: the job ends as stopped, with
    // what it did so far, and the worker is left to the end of the process.
    void stopAction();
    bool wasStopped() const { return wasStopped_.load(); }
    static constexpr std::chrono::milliseconds kStopGrace{2000};
    // How many jobs of the process were let go with a worker stuck in the kernel.
    static int abandonedWorkers();

    // The leftovers of jobs a killed program cut short: .trashinfo files of items that never went, and
    // copies half written under their temporary names. Called once at start.
    static void removeLeftoversOfCutShortJobs();

    // Quitting: every engine's job is stopped, and the call returns when none runs any more.
    static void stopEveryJob();
    static bool anyJobRunning();

    // The window's one undo level.
    QVSVUndoRecorder& undoRecorder() { return undo_; }
    bool undoMove();

    // Puts back the items of a trash record, checking each first; the record is rewritten with the
    // entries not put back and removed when none remains. Returns at once; false while a job runs.
    bool restoreItemsOfFileAtPath(const QString& recordPath);

    // Runs the event loop until no job runs (the Restore window and tests).
    void waitForJob();
    const QVSVMoveResult& lastResult() const { return result_; }

signals:
    void jobStarted(int mode);
    void progressChanged(const QVSVMoveProgress& progress);
    void jobFinished(const QVSVMoveResult& result);
    void undoChanged(bool available, const QString& actionName);
    // The person pressed Stop: whoever marks library items for this job stops too.
    void stopRequested();

private:
    enum class Job { Trash, Move, Undo, Restore };
    void startJob(Job job, int mode, std::function<void()> body);
    void tick();
    // handedOver: the job's state is the window's (its worker ended, or was let go at a wait); false for
    // a worker let go while it held its state, whose result says only that it stopped.
    void complete(bool handedOver = true);
    // After the grace of a Stop: lets go of a worker still stuck, taking over what it did so far.
    void letGoOfStuckWorker();

    void doMove(const QVSVMoveRequest& request);
    void trashPass(const QVSVMoveRequest& request);
    void movePass(const QVSVMoveRequest& request);
    void hardLinkPass(const QVSVMoveRequest& request);
    // For the hard-link pass: true when the item and its master are as the search saw them, on one
    // volume, and the item is still a copy of the master; else it stays and is said (false).
    bool readyForHardLink(const QVSVMoveItem& item, const QVSVMoveItem* master, const QVSVMoveRequest& request,
                          struct stat* masterNow);
    // 0 when the item is the one the search saw, unchanged; else the errno it stays with, said.
    int inspectForHardLink(const QVSVMoveItem& item, bool isMaster, struct stat* now);
    // now: the item as inspected just before.
    void handleOneMove(const QVSVMoveItem& item, const struct stat& now, bool copy,
                       const pl::EncodedPath& destination, const QVSVMoveRequest& request);
    // With alias replacement, the text of the link that will stand in the item's place: empty when its
    // group has no master (handled without a link). False, and said, when the master is not the one the
    // search saw, or cannot be reached from there: the item then stays where it is.
    bool aliasTextFor(const QVSVMoveItem& item, const QVSVMoveRequest& request, QString* text);
    // Makes the link and checks that it leads to the master; 0 or an errno (nothing left behind).
    int leaveAlias(const QVSVMoveItem& item, const QString& text);
    void markLibraryItems(const QVSVMoveItems& items, const QVSVMoveRequest& request, bool trash);
    void dedupeFoldersToCheck();
    void saveLinkChanges();
    void playBack(QList<QVSVUndoEntry> entries);
    void restoreRecord(const QString& recordPath);
    // Puts an item back at `to`; 0, or the errno / kNotRestored / kChangedSince it failed with.
    // A link of ours at `to` (aliasText) goes first; any other item there stays. byPlace: the item at
    // `from` is told by its kind, size and modification time (a volume whose inode numbers do not last).
    static constexpr int kNotRestored = -1;
    static constexpr int kChangedSince = -2;
    int putBack(const pl::EncodedPath& from, const pl::EncodedPath& to, const actions::ItemIdentity& identity,
                const QString& aliasText = QString(), bool byPlace = false);
    int mergeFolder(const pl::EncodedPath& from, const pl::EncodedPath& to);

    QVSVMoveItems groupedByLocation(const QVSVMoveItems& items);
    // 0 when the item at its path is the one the search saw, unchanged; else the errno it counts under
    // (ENOENT gone or replaced); *changed is set for an item whose content changed since the search.
    int inspectFoundItem(const QVSVMoveItem& item, struct stat* st, bool* changed) const;
    QList<quint64> goneItems(const QVSVMoveItems& items) const;
    // For a file inspected as `now` just before it goes: true when it needs no content check, or its
    // compared bytes are another copy's of its group (one kept, else one of the job; with a link, the
    // master it will lead to); else it stays and is said (false; also on Stop). infoKey is the pass's info
    // text, shown again after the comparison.
    bool stillACopy(const QVSVMoveItem& item, const struct stat& now, const QVSVMoveRequest& request,
                    const QString& infoKey, const QVSVMoveItem* master);
    // The others of a file's group to compare it with, as they are now.
    QList<pl::EncodedPath> othersOfGroup(const QVSVMoveItem& item, const QVSVMoveRequest& request,
                                         const QVSVMoveItem* master);
    bool checkSecurity(const QVSVMoveItem& item);
    // A kept copy that links lead to goes only when the user says so.
    bool checkLinkTarget(const QVSVMoveItem& item);
    void fail(QVSVFailureKind kind, const QString& path);
    void failErrno(int error, const QString& path);
    // An item found gone (or another error) before it was handled.
    void failGone(const QVSVMoveItem& item, int error);
    void setInfo(const QString& key);
    void openLogs(int option, bool askWhenMissing);

    // One question the worker waits for: answered once, by the user or by a stop.
    struct PendingQuestion {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;
        QVSVMoveQuestions::SecurityAnswer answer;
        void finish(QVSVMoveQuestions::SecurityAnswer value);
        QVSVMoveQuestions::SecurityAnswer wait();
    };
    enum class Question { NoLog, Shared, Security, LinkTarget };
    // Asks on the main thread and waits; a stopped job, or no one to ask, answers "stop" (false).
    QVSVMoveQuestions::SecurityAnswer askOnMain(Question question, const QString& name = QString(), int group = 0,
                                                const QString& path = QString());
    void answerPendingWithStop();

    QVSVMoveQuestions* questions_ = nullptr;
    mutable std::mutex questionsLock_;
    QList<std::shared_ptr<PendingQuestion>> pendingQuestions_;
    QVSVMoveSettings settings_;
    bool hasSettings_ = false;
    QVSVMoveItems parkedItems_;
    QString parkedDestination_;

    std::unique_ptr<QThread> thread_;
    // Shared with the running job's worker, which outlives the engine when it is let go.
    std::shared_ptr<actions::JobGate> gate_;
    QTimer abandonTimer_;
    QTimer progressTimer_;
    QElapsedTimer elapsed_;
    std::atomic<bool> running_{false};
    std::atomic<bool> wasStopped_{false};
    bool busy_ = false;  // from start to completion
    Job job_ = Job::Trash;
    int mode_ = 1;
    QVSVMoveRequest request_;

    std::atomic<int> alreadyManagedCount_{0};
    std::atomic<int> alreadyCheckedCount_{0};
    std::atomic<int> totToManage_{0};
    std::atomic<int> totToCheck_{0};
    mutable QMutex infoLock_;
    QString infoKey_;

    // Worker state of the running job.
    QVSVMoveResult result_;
    QList<quint64> doneIds_;  // the request's items that went (to the Trash, or moved)
    QHash<quint64, pl::EncodedPath> wentTo_;  // where those went (empty: deleted)
    QHash<int, QList<qsizetype>> jobMembersByGroup_;  // the request's items by group, made when needed
    // The digests of the compared bytes of the copies read as the others of a group, by identity.
    QHash<QByteArray, QByteArray> copyDigests_;
    std::unique_ptr<QVSVLogController> logCntrl_;
    QVSVTrashRecordWriter record_;
    QList<QVSVUndoEntry> undoCArray_;
    int validUndoItemsCount_ = 0;
    bool thereAreShared_ = false;
    bool securityApplyToAll_ = false;
    bool securityChosen_ = false;
    QSet<QString> linkMasters_;       // the kept copies links lead to, read when a job starts
    QSet<QString> linkMastersGoing_;  // those the user let go in this job
    link_targets::JobChanges linkChanges_;  // what this job changes in the list of kept copies, saved at its end
    // The change times of the masters this job made hard links of, after the last: a link moves it.
    QHash<quint64, qint64> linkedMasterChangeTimes_;
    int masterIndex_ = 0;  // the alias masters are searched forward only, one list at a time
    const QVSVMoveItem* currentMaster_ = nullptr;
    QVSVUndoRecorder undo_;
};

#pragma once
#include "actions/QVSVJobRunner.h"
#include "platform/fileref.h"
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Gives found items a label on a worker thread: the label bits of the Finder information and, as the
// label's name, a tag in "user.xdg.tags" (the freedesktop tags the file managers show). Only the tag
// name this program wrote before is replaced; tags the user gave stay.
class QVSVLabelJob : public QObject {
    Q_OBJECT
public:
    static inline const char* const kXdgTagsAttribute = "user.xdg.tags";
    // The tag name written last, so that the next label replaces that name and no other.
    static inline const char* const kWrittenTagAttribute = "user.sorvane.label-tag";

    struct Entry {
        quint64 id = 0;
        pl::FSRef ref;  // the item as found; invalid: skipped
    };
    struct Result {
        QList<quint64> labelled;  // ids, with the new Finder flags in `flags`
        QList<quint16> flags;
        int handled = 0;          // items looked at (skipped ones too)
        int noUserAttributes = 0; // on a file system without user extended attributes
        int changed = 0;          // gone or another item since the search
        int failed = 0;           // any other refusal
        QMap<int, int> failedErrors;  // the failed items by their errno
        bool stopped = false;
        // Every item an attribute was written to, with its stamps just before and after: the writes move
        // its change time, which the list then takes as its own doing (QVSVFoundItem::followOwnChange).
        struct Touched {
            quint64 id = 0;
            QVSVItemStamp before;
            QVSVItemStamp after;
        };
        QList<Touched> touched;
    };
    // The label's name for the tag; empty for label 0 (no tag).
    using LabelName = std::function<QString(int label)>;

    explicit QVSVLabelJob(QObject* parent = nullptr);
    // A running job is stopped: its worker has the grace to end its item, and is let go after it.
    ~QVSVLabelJob() override;

    // false when a job runs. `aborted` is polled before and after each item.
    bool start(QList<Entry> entries, int label, LabelName labelName, std::function<bool()> aborted);
    bool isRunning() const { return runner_.isRunning(); }
    int itemsToLabelCount() const;
    int labelledItemsCount() const;
    // Joins a worker that ends by itself (a job without a window); its report is still queued.
    void waitForJob();

    // The window's Stop: the job ends after its current item. A worker that has not ended within
    // kStopGrace (it waits on a volume that does not answer) is let go: the job ends as stopped with
    // what it did so far, and the worker is left to the end of the process.
    void stop();
    bool isStopping() const { return stopping_; }
    static constexpr std::chrono::milliseconds kStopGrace{2000};
    // Quitting: every running label job is stopped, and let go after the grace when it does not end.
    static void stopEveryJob();
    // How many label jobs of the process were let go with a worker stuck in the kernel.
    static int abandonedWorkers();

    // Labels one item; a status of the Result counters' kinds. Used by the worker for each item.
    enum class Outcome { Labelled, NoUserAttributes, Changed, Failed };
    // before and after (when given) get the item's stamps around the writes; after stays invalid when
    // nothing was written.
    static Outcome labelItem(const pl::FSRef& ref, int label, const QString& tagName, quint16* newFlags,
                             QVSVItemStamp* before = nullptr, QVSVItemStamp* after = nullptr, int* error = nullptr);
    // The tag list with the old name taken out and the new one put in (either may be empty).
    static QByteArray replacedTags(const QByteArray& tags, const QString& oldName, const QString& newName);

signals:
    // At most ten a second, on the main thread.
    void progress(int handled, int total);
    // Exactly once per job, on the main thread.
    void finished(const QVSVLabelJob::Result& result);

private:
    struct Run;
    void end(const Result& result);

    // Shared with the running job's worker, which outlives the job when it is let go.
    std::shared_ptr<Run> run_;
    bool stopping_ = false;
    actions::JobRunner runner_;  // last: its worker ends, or is let go, before the rest goes
};

#pragma once
#include "platform/fileref.h"
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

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
    ~QVSVLabelJob() override;  // waits for a running job (stop it first through `aborted`)

    // false when a job runs. `aborted` is polled before and after each item.
    bool start(QList<Entry> entries, int label, LabelName labelName, std::function<bool()> aborted);
    bool isRunning() const { return running_.load(); }
    int itemsToLabelCount() const { return itemsToLabel_.load(); }
    int labelledItemsCount() const { return labelled_.load(); }
    void waitForJob();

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
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<int> itemsToLabel_{0};
    std::atomic<int> labelled_{0};
};

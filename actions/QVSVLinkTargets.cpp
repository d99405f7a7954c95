#include "actions/QVSVLinkTargets.h"

#include "actions/QVSVFileOps.h"
#include "platform/fileaccess.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "platform/volumetraits.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QVariantList>
#include <QVariantMap>

#include <condition_variable>
#include <memory>
#include <mutex>


namespace link_targets {

namespace {

const QString kMasterKey = QStringLiteral("master");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kLinksKey = QStringLiteral("links");

QVariantList readList()
{
    const std::optional<QVariant> value = pl::readPlistFile(listPath());
    return value && value->typeId() == QMetaType::QVariantList ? value->toList() : QVariantList();
}

bool writeList(const QVariantList& list, QString* error)
{
    const QString path = listPath();
    QDir().mkpath(actions::parentOf(path));
    // Our own state file: a link in its place is set aside, never written through.
    return pl::writePlistFile(path, list, error, pl::PlistFormat::Xml, pl::LinkRule::SetAside);
}

QString masterOf(const QVariantMap& entry)
{
    return pl::decodeNativePath(entry.value(kMasterKey).toByteArray());
}

// Whether target is the entry's kept copy: by its number, or where the kept copy's volume numbers its
// items anew, the item at the kept copy's place, of the same kind, size and modification time.
bool isTheMaster(const QVariantMap& entry, const struct stat& target)
{
    const QString master = masterOf(entry);
    if (pl::inodeNumbersLastAt(master))
        return qint64(target.st_dev) == entry.value(kDeviceKey).toLongLong()
               && qint64(target.st_ino) == entry.value(kInodeKey).toLongLong();
    return actions::FileOps::samePlacedItem(pl::EncodedPath(master), target);
}

// The links of an entry still standing that still lead to its kept copy.
int standingLinks(const QVariantMap& entry)
{
    int count = 0;
    for (const QVariant& link : entry.value(kLinksKey).toList()) {
        const QByteArray native = link.toByteArray();
        struct stat linkStat {};
        struct stat target {};
        if (pl::noteFileAccess(pl::FileAccess::Status, native) == 0 && ::lstat(native.constData(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)
            && ::stat(native.constData(), &target) == 0 && isTheMaster(entry, target))
            ++count;
    }
    return count;
}

}  // namespace

QString listPath()
{
    return pl::stateFolder() + QStringLiteral("/link-targets.plist");
}

void JobChanges::addLink(const QString& masterPath, dev_t device, ino_t inode, const QString& linkPath)
{
    links_.append({masterPath, qint64(device), qint64(inode), pl::encodeNativePath(linkPath)});
}

void JobChanges::forget(const QString& path)
{
    forgotten_.insert(path);
}

struct JobChanges::Pending {
    QList<Link> links;
    QSet<QString> forgotten;
    Heard heard;
};

namespace {

// The saves of jobs that end together are written one after another by the first of them. Its look at
// the links may wait on a volume that stopped answering: a job that waited for it behind a lock could
// never end, so the lock guards only the queue of what is still to be written.
struct Saves {
    QMutex lock;
    bool writing = false;
    QList<JobChanges::Pending> queued;
};

Saves& saves()
{
    static Saves& shared = *new Saves;
    return shared;
}

}  // namespace

bool JobChanges::apply(QVariantList& list, const Pending& pending)
{
    const qsizetype before = list.size();
    // Kept copies that went in this job, and those none of whose links lead to them any more (put
    // back, removed), are dropped: each remembered link is looked at once per job.
    list.removeIf([&](const QVariant& value) {
        const QVariantMap entry = value.toMap();
        return pending.forgotten.contains(masterOf(entry)) || standingLinks(entry) == 0;
    });
    bool changed = list.size() != before;
    QHash<QString, qsizetype> entryOfMaster;
    for (qsizetype i = 0; i < list.size(); ++i)
        entryOfMaster.insert(masterOf(list.at(i).toMap()), i);
    // The links each entry has and gains, only for the entries this job adds to.
    QHash<qsizetype, QSet<QByteArray>> linksOfEntry;
    QHash<qsizetype, QVariantList> added;
    for (const Link& link : pending.links) {
        auto found = entryOfMaster.constFind(link.masterPath);
        if (found != entryOfMaster.constEnd()) {
            const QVariantMap entry = list.at(*found).toMap();
            // The same path now names another file: its old entry's links lead elsewhere.
            // (Where the volume's numbers do not last, the place is the kept copy.)
            if (pl::inodeNumbersLastAt(link.masterPath)
                && (entry.value(kDeviceKey).toLongLong() != link.device || entry.value(kInodeKey).toLongLong() != link.inode))
                found = entryOfMaster.constEnd();
        }
        if (found == entryOfMaster.constEnd()) {
            found = entryOfMaster.insert(link.masterPath, list.size());
            list.append(QVariantMap{{kMasterKey, pl::encodeNativePath(link.masterPath)},
                                    {kDeviceKey, link.device},
                                    {kInodeKey, link.inode},
                                    {kLinksKey, QVariantList()}});
        }
        const qsizetype index = *found;
        auto known = linksOfEntry.find(index);
        if (known == linksOfEntry.end()) {
            known = linksOfEntry.insert(index, {});
            for (const QVariant& standing : list.at(index).toMap().value(kLinksKey).toList())
                known->insert(standing.toByteArray());
        }
        if (known->contains(link.linkPath))
            continue;
        known->insert(link.linkPath);
        added[index].append(link.linkPath);
    }
    for (auto it = added.constBegin(); it != added.constEnd(); ++it) {
        QVariantMap entry = list.at(it.key()).toMap();
        entry.insert(kLinksKey, entry.value(kLinksKey).toList() + it.value());
        list[it.key()] = entry;
        changed = true;
    }
    return changed;
}

void JobChanges::save(Heard heard)
{
    if (isEmpty()) {
        if (heard)
            heard(true, {});
        return;
    }
    Saves& shared = saves();
    {
        QMutexLocker locker(&shared.lock);
        shared.queued.append({std::exchange(links_, {}), std::exchange(forgotten_, {}), std::move(heard)});
        if (shared.writing)
            return;  // the save under way writes these too, and tells their outcome
        shared.writing = true;
    }
    for (;;) {
        QList<Pending> batch;
        {
            QMutexLocker locker(&shared.lock);
            if (shared.queued.isEmpty()) {
                shared.writing = false;
                break;
            }
            batch.swap(shared.queued);
        }
        // In the order the jobs ended, read and written once for all of them.
        QVariantList list = readList();
        bool changed = false;
        for (const Pending& pending : std::as_const(batch))
            changed = apply(list, pending) || changed;
        QString failure;
        const bool written = !changed || writeList(list, &failure);
        for (const Pending& pending : std::as_const(batch))
            if (pending.heard)
                pending.heard(written, failure);
    }
}

bool JobChanges::save(QString* error)
{
    struct Outcome {
        std::mutex lock;
        std::condition_variable ended;
        bool heard = false;
        bool written = false;
        QString error;
    };
    const auto outcome = std::make_shared<Outcome>();
    save([outcome](bool written, const QString& why) {
        std::lock_guard guard(outcome->lock);
        outcome->heard = true;
        outcome->written = written;
        outcome->error = why;
        outcome->ended.notify_all();
    });
    std::unique_lock guard(outcome->lock);
    outcome->ended.wait(guard, [&] { return outcome->heard; });
    if (!outcome->written && error)
        *error = outcome->error;
    return outcome->written;
}

QSet<QString> masterPaths()
{
    // The list is replaced whole by a rename: it is read as one save or the next left it.
    QSet<QString> paths;
    for (const QVariant& value : readList())
        paths.insert(masterOf(value.toMap()));
    return paths;
}

int linksLeadingTo(const QString& path, const struct stat& st)
{
    const QVariantList list = readList();
    int count = 0;
    for (const QVariant& value : std::as_const(list)) {
        const QVariantMap entry = value.toMap();
        if (masterOf(entry) != path || !isTheMaster(entry, st))
            continue;
        // Only the links still standing that still lead to this very item count.
        count += standingLinks(entry);
    }
    return count;
}

}  // namespace link_targets

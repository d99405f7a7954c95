#include "platform/moveditems.h"

#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/volumetraits.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>

#include <mutex>
#include <vector>

namespace pl {

FSRef findRenamedInFolder(const FSRef& lost, const ItemCheck& isTheItem)
{
    const QString native = lost.path();
    if (!inodeNumbersLastAt(native))
        return {};
    const qsizetype slash = native.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    DirectoryReader folder;
    if (folder.open(slash == 0 ? QStringLiteral("/") : native.left(slash)) != 0 || folder.device() != lost.device)
        return {};
    std::vector<DirectoryReader::Entry> entries;
    int status = 0;
    do {
        entries.clear();
        status = folder.readBulk(256, kFSCatInfoNodeID, &entries);
        for (const DirectoryReader::Entry& entry : entries) {
            if (entry.info.nodeID != lost.inode)
                continue;
            const FSRef ref = makeFSRef(native.left(slash + 1) + decodeNativePath(entry.name));
            if (ref.valid && ref.device == lost.device && ref.inode == lost.inode && isTheItem(ref))
                return ref;
        }
    } while (status == 0);
    return {};
}

namespace {

// Folders above the old one whose content is looked through for a moved item, and the entries read at
// most for one lost item: a move within a folder's neighbourhood is found, the whole volume is never
// walked for it.
constexpr int kMovedSearchLevels = 3;
constexpr int kMovedSearchEntries = 20000;
constexpr qint64 kMovedIndexLifetimeMs = 5000;

// What the last look saw, (device, inode) to native path: the items of a folder moved away are lost
// together, and one look serves them all. Every path taken from here is checked again.
struct MovedIndex {
    std::mutex lock;
    QHash<QPair<quint64, quint64>, QByteArray> paths;
    QList<QPair<dev_t, QByteArray>> roots;  // the folders walked whole
    qint64 madeAtMs = 0;
};

MovedIndex& movedIndex()
{
    static MovedIndex& index = *new MovedIndex;
    return index;
}

QByteArray childOf(const QByteArray& folder, const QByteArray& name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

// Walks the folder at root (staying on device, never into links), recording every entry; skips the
// folder `skipped` (walked already); stops once budget entries were read.
void indexFolder(const QByteArray& root, dev_t device, const QByteArray& skipped, int* budget,
                 QHash<QPair<quint64, quint64>, QByteArray>* paths)
{
    QList<QByteArray> folders{root};
    std::vector<DirectoryReader::Entry> entries;
    while (!folders.isEmpty() && *budget > 0) {
        const QByteArray folder = folders.takeFirst();
        DirectoryReader reader;
        if (reader.open(folder) != 0 || reader.device() != device)
            continue;
        int status = 0;
        do {
            entries.clear();
            status = reader.readBulk(256, kFSCatInfoNodeID, &entries);
            for (const DirectoryReader::Entry& entry : entries) {
                if (entry.info.volume != device)
                    continue;  // a mount below: another volume
                const QByteArray path = childOf(folder, entry.name);
                paths->insert({quint64(device), quint64(entry.info.nodeID)}, path);
                if (entry.info.isDirectory() && !entry.info.isSymbolicLink() && path != skipped)
                    folders.append(path);
            }
            *budget -= int(entries.size());
        } while (status == 0 && *budget > 0);
    }
}

}  // namespace

FSRef findMovedOnVolume(const FSRef& lost, const ItemCheck& isTheItem)
{
    if (!inodeNumbersLastAt(lost.path()))
        return {};
    const QPair<quint64, quint64> key{quint64(lost.device), quint64(lost.inode)};
    auto candidate = [&](const QByteArray& path) -> FSRef {
        const FSRef ref = makeFSRef(path);
        if (ref.valid && ref.device == lost.device && ref.inode == lost.inode && isTheItem(ref))
            return ref;
        return {};
    };
    MovedIndex& index = movedIndex();
    std::lock_guard guard(index.lock);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - index.madeAtMs > kMovedIndexLifetimeMs) {
        index.paths.clear();
        index.roots.clear();
    }
    if (const auto known = index.paths.constFind(key); known != index.paths.cend())
        if (const FSRef ref = candidate(*known); ref.valid)
            return ref;
    // From the old folder upward: its own content, then each folder above it, skipping the one below
    // (walked just before). A folder walked for an earlier lost item is not walked again.
    QByteArray folder = holdingFolderPath(lost.nativePath.toByteArray());
    QByteArray below;
    int budget = kMovedSearchEntries;
    QHash<QPair<quint64, quint64>, QByteArray> seen;
    for (int level = 0; level <= kMovedSearchLevels && budget > 0; ++level) {
        dev_t device = 0;
        ino_t inode = 0;
        // A folder of the item's old device number may now be another volume's, plugged in since.
        if (identityOfFolder(folder, &device, &inode) && device == lost.device
            && inodeNumbersLastAt(decodeNativePath(folder)) && !index.roots.contains({lost.device, folder})) {
            indexFolder(folder, lost.device, below, &budget, &seen);
            // Looked through, whole or as far as the budget went: the next lost items do not walk it
            // again, so that a burst of deleted items costs one look.
            index.roots.append({lost.device, folder});
            if (const auto hit = seen.constFind(key); hit != seen.cend()) {
                if (const FSRef ref = candidate(*hit); ref.valid) {
                    index.paths.insert(seen);
                    index.madeAtMs = now;
                    return ref;
                }
            }
        }
        if (folder == "/" || folder == ".")
            break;
        below = folder;
        folder = holdingFolderPath(folder);
    }
    index.paths.insert(seen);
    index.madeAtMs = now;
    return {};
}

}  // namespace pl

/*
 * Keeps checksums of file contents from one search to the next, so that unchanged files need not
 * be read again. A loader thread fills known_ from the store; the first lookup or save joins it in
 * openStore, and from then on the search thread alone uses that state. learn() gathers new sums in
 * learned_, and save() writes those worth writing. A store that fails goes through giveUp, which
 * turns the cache off for the rest of its life. Settings and the trouble reporter are shared by
 * the process under one mutex.
 */
#include "engine/cache/ContentCache.h"

#include "engine/cache/FingerprintCache.h"

#include "engine/compare/QVCrc32.h"
#include "engine/records/SearchItemInfo.h"
#include "platform/diskids.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "platform/volumetraits.h"

#include <QDateTime>
#include <QSet>
#include <QStandardPaths>

#include <mutex>

namespace content_cache {
namespace {

constexpr int64_t kRefreshMilliseconds = int64_t(24) * 3600 * 1000;
const QString kStoreFileName = QStringLiteral("content-sums.sqlite");
const QString kTroubleFormat = QStringLiteral("The content cache %1 is not used (%2: %3). Searches read every file they compare.");

struct ProcessState {
    std::mutex lock;
    Settings settings;
    std::function<void(const QString&)> reporter;
    QSet<QString> reported;  // the stores told of already
};

// Made once and kept: a search thread may still read it while the process ends.
ProcessState& processState()
{
    static ProcessState& state = *new ProcessState;
    return state;
}

// Once per store in the process: every later search would only say it again.
void reportOnce(const QString& storePath, const QString& message)
{
    ProcessState& state = processState();
    std::function<void(const QString&)> reporter;
    {
        std::lock_guard guard(state.lock);
        if (state.reported.contains(storePath))
            return;
        state.reported.insert(storePath);
        // Copied under the lock but called after it is released: a reporter that calls back into
        // this module would otherwise deadlock on the mutex.
        reporter = state.reporter;
    }
    if (reporter)
        reporter(message);
    else
        pl::systemLog(message);
}

QString storePathOf(const Settings& settings)
{
    return settings.storePath.isEmpty() ? defaultStorePath() : settings.storePath;
}

// Only a regular file's data, compared from its start, is kept: not a mail message's, not a folder's.
bool isKept(const SearchItemInfo& item)
{
    return !item.isMail && !item.isDirectory && !item.isPackage && item.dataSize > 0 && item.changeTime != 0
           && item.ref.hasPath();
}

void putNumber(QByteArray* key, uint64_t value)
{
    // Lowest byte first and eight bytes wide whatever the machine, so stored keys keep matching:
    // 258 becomes 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        key->append(char(uint8_t(value >> (8 * i))));
}

}  // namespace

void configure(const Settings& settings)
{
    ProcessState& state = processState();
    std::lock_guard guard(state.lock);
    state.settings = settings;
}

Settings currentSettings()
{
    ProcessState& state = processState();
    std::lock_guard guard(state.lock);
    return state.settings;
}

QString defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/sorvane/")
           + kStoreFileName;
}

void setTroubleReporter(std::function<void(const QString& message)> reporter)
{
    ProcessState& state = processState();
    std::lock_guard guard(state.lock);
    state.reporter = std::move(reporter);
}

bool clearStore(QString* error)
{
    const Settings settings = currentSettings();
    // The fingerprints are cleared only after the sums were, so a failure in the first store
    // leaves the second untouched.
    return ContentStore::clear(storePathOf(settings), error)
           && FingerprintCache::clear(FingerprintCache::storePathFor(settings), error);
}

std::unique_ptr<ContentCache> ContentCache::forSearch()
{
    const Settings settings = currentSettings();
    if (!settings.enabled)
        return nullptr;
    return std::make_unique<ContentCache>(settings);
}

ContentCache::ContentCache(const Settings& settings) : settings_(settings)
{
    // A cold store takes as long to open and read as a walk of thousands of files: it is read beside
    // the walk, and the first question waits only for what is left of it.
    try {
        // Started in the body, not the initialiser list, because load() writes members declared
        // after loader_, which must be constructed by then.
        loader_ = std::thread([this] { load(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first question loads it.
    }
}

ContentCache::~ContentCache()
{
    // The thread works on this object, and destroying a std::thread that is still joinable ends
    // the process, so even a cache that was never asked waits here.
    if (loader_.joinable())
        loader_.join();
}

void ContentCache::load()
{
    // Set whether or not the load succeeds, so openStore does not repeat it. A failure is only
    // noted here; giving up is left to the search thread. None of this needs a lock, as the
    // results are read after the join.
    loaded_ = true;
    QString error;
    store_ = ContentStore::open(storePathOf(settings_), settings_.byteLimit, &error);
    if (!store_) {
        loadTrouble_ = QStringLiteral("it cannot be opened");
        loadError_ = error;
    } else if (!store_->loadAll(&known_, &error)) {
        loadTrouble_ = QStringLiteral("it cannot be read");
        loadError_ = error;
    }
}

void ContentCache::giveUp(const QString& what, const QString& why)
{
    usable_ = false;
    store_.reset();
    // This ends the life of pointers that lookUp returned. Sums in learned_ may stay, since save()
    // returns early once usable_ is false.
    known_.clear();
    const QString path = storePathOf(settings_);
    // One arg() call with three values substitutes in a single pass, so a path that contains %2 is
    // left as it is.
    reportOnce(path, kTroubleFormat.arg(path, what, why));
}

bool ContentCache::openStore()
{
    // The store gets one attempt. Later calls return usable_, which a failed save may have cleared
    // since.
    if (tried_)
        return usable_;
    tried_ = true;
    if (loader_.joinable())
        loader_.join();
    if (!loaded_)
        load();
    if (!loadTrouble_.isEmpty()) {
        giveUp(loadTrouble_, loadError_);
        return false;
    }
    return true;
}

const ContentCache::Volume& ContentCache::volumeOf(const SearchItemInfo& item)
{
    // The mount table is consulted once per device, and an unknown place is remembered as well,
    // with an empty identity. The map moves its elements when it grows, so the returned reference
    // holds only until another device is added.
    const auto found = volumes_.find(item.ref.device);
    if (found != volumes_.end())
        return found->second;
    Volume volume;
    const QString path = item.ref.path();
    const pl::MountTable table = pl::currentMountTable();
    const QString mountPoint = table.mountPointForNativePath(path);
    const QString fsType = table.fileSystemTypeForNativePath(path);
    if (!mountPoint.isEmpty()) {
        volume.mountPoint = pl::encodeNativePath(mountPoint);
        volume.byInode = pl::inodeNumbersLastOnFileSystemType(fsType) && pl::changeTimesTrustedOnFileSystemType(fsType);
        const QString uuid = pl::volumeIdentityAt(mountPoint).uuid;
        // A UUID lets entries follow the volume to another mount point. Without one the mount
        // point becomes part of the identity, so entries match only while it is mounted at the
        // same place. The prefixes keep the three kinds from colliding.
        if (!uuid.isEmpty())
            volume.identity = "uuid:" + uuid.toLower().toUtf8();
        else if (volume.byInode)
            volume.identity = "device:" + QByteArray::number(quint64(item.ref.device)) + '@' + volume.mountPoint;
        else
            volume.identity = "place:" + fsType.toUtf8() + '@' + volume.mountPoint;
    }
    return volumes_.emplace(item.ref.device, std::move(volume)).first->second;
}

QByteArray ContentCache::keyOf(const SearchItemInfo& item)
{
    const Volume& volume = volumeOf(item);
    if (volume.identity.isEmpty())
        return {};
    QByteArray key;
    if (volume.byInode) {
        if (item.ref.inode == 0)
            return {};
        key = "i" + volume.identity + '\0';
        putNumber(&key, uint64_t(item.ref.inode));
    } else {
        const QByteArray native = item.ref.nativePath.toByteArray();
        if (!native.startsWith(volume.mountPoint))
            return {};
        // The path is kept relative to the volume: /media/a/x/y mounted at /media/a leaves /x/y.
        // For the root nothing is cut, as that would take the leading slash. The zero byte, which
        // no path contains, separates the path from the numbers.
        key = "p" + volume.identity + '\0' + native.mid(volume.mountPoint == "/" ? 0 : volume.mountPoint.size()) + '\0';
    }
    // These numbers are part of the stored key, so changing their order or width makes the entries
    // already stored unreachable.
    putNumber(&key, item.dataSize);
    putNumber(&key, item.dateMod);
    putNumber(&key, uint64_t(item.changeTime));
    return key;
}

QByteArray ContentCache::keyFor(const SearchItemInfo& item)
{
    return isKept(item) ? keyOf(item) : QByteArray();
}

const KnownSums* ContentCache::lookUp(const SearchItemInfo& item)
{
    // openStore comes last because it may wait for the loader: an item that is not kept gets its
    // answer without waiting.
    if (!usable_ || !isKept(item) || !openStore())
        return nullptr;
    const QByteArray key = keyOf(item);
    if (key.isEmpty())
        return nullptr;
    const auto found = known_.find(key);
    if (found == known_.end() || found->second.length != item.dataSize)
        return nullptr;
    return &found->second;
}

bool ContentCache::knows(const SearchItemInfo& item)
{
    return lookUp(item) != nullptr;
}

bool ContentCache::fill(const SearchItemInfo& item, uint32_t** crcs)
{
    const KnownSums* known = lookUp(item);
    return known
           && QVCrc32::cacheKnownSums(known->length, known->resourceEmpty, known->sums.data(),
                                      uint32_t(known->sums.size()), crcs);
}

void ContentCache::learn(const SearchItemInfo& item, const uint32_t* crcs)
{
    if (!usable_ || !crcs || !isKept(item))
        return;
    KnownSums sums;
    // Sums for another length than the item's are dropped: the key holds the item's size, and
    // lookUp would refuse them later.
    if (!QVCrc32::knownSums(crcs, &sums.length, &sums.resourceEmpty, &sums.sums) || sums.length != item.dataSize)
        return;
    QByteArray key = keyOf(item);
    if (key.isEmpty())
        return;
    auto [entry, added] = learned_.try_emplace(std::move(key));
    // Of two results under one key the one with more sums stays: after 10 sums, 3 change nothing
    // and 12 replace them.
    if (added || entry->second.sums.size() < sums.sums.size())
        entry->second = std::move(sums);
}

void ContentCache::save()
{
    if (!usable_ || !openStore())
        return;
    // What the store holds already is written again only to mark it used, once a day: a search of an
    // unchanged tree then writes next to nothing.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::vector<std::pair<QByteArray, KnownSums>> entries;
    entries.reserve(learned_.size());
    for (auto& [key, sums] : learned_) {
        const auto held = known_.find(key);
        // Unchanged sums last marked 5 hours ago are skipped, and those marked 30 hours ago are
        // written again with a new time. Sums that differ from the held ones are written whatever
        // their age.
        if (held != known_.end() && held->second.sums == sums.sums && held->second.resourceEmpty == sums.resourceEmpty
            && now - held->second.used < kRefreshMilliseconds)
            continue;
        entries.emplace_back(key, std::move(sums));
    }
    // The sums were moved out above, so what remains must not reach a second save.
    learned_.clear();
    QString error;
    if (!store_->save(entries, &error))
        giveUp(QStringLiteral("it cannot be written"), error);
}

}  // namespace content_cache

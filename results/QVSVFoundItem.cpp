// The found item's core: made from an engine node, the values the search recorded, the sizes and kinds
// known without reading, and what the list sorts by.
#include "results/QVSVFoundItem.h"
#include "results/QVSVFoundItemInternal.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFileKinds.h"
#include "core/files/QVFolderWalks.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/records/TreeToCheck.h"
#include "platform/launchservices.h"
#include "platform/volumetraits.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/ResultPreferences.h"

#include <QHash>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QThread>

#include <array>
#include <sys/stat.h>
#include <limits>
#include <mutex>

namespace {

inline const QString kNoItemAtPathKey = QStringLiteral("No_item_at_path_sing");
inline const QString kNoItemsAtPathKey = QStringLiteral("No_items_at_paths");
inline const QString kRemovePathsKey = QStringLiteral("RemovePaths");
inline const QString kRemovePathKey = QStringLiteral("RemovePath");
// Stands in for an empty text in an ascending sort, so that items without a value come after
// ordinary ones.
inline const QString kHighTextFiller = QStringLiteral("zzzzzzz");
// Stored codes that the Type and Creator columns treat as no value, along with 0.
constexpr uint32_t kBlankCode = 0x20202020;
constexpr uint32_t kFolderCode = 0x002F566F;

// Answers whenever no other services are installed. It is never destroyed, so a thread still
// running at exit can go on using it.
QVSVFoundItemServices& defaultServices = *new QVSVFoundItemServices;
std::atomic<QVSVFoundItemServices*> installedServices{nullptr};

// Guards the map below; callers hold it for as long as they use the returned reference.
std::mutex ascendingLock;
QVariantMap& ascendingFlags()
{
    static QVariantMap& flags = *new QVariantMap;
    return flags;
}

}  // namespace

namespace found_item_internal {

// Items share 256 locks, chosen by address, instead of carrying one each. Items at 0x1000 and
// 0x2000 both give stripe 0, so two unrelated items can share a lock. The mutex is recursive
// because a thread that holds a stripe may lock it again, through the same item or another one.
// Long work under this lock holds up strangers too.
std::recursive_mutex& lockOf(const void* item)
{
    // A stripe to a cache line: threads that lock neighbouring items do not slow each other down.
    struct alignas(64) Stripe {
        std::recursive_mutex mutex;
    };
    static std::array<Stripe, 256> stripes;
    return stripes[(reinterpret_cast<quintptr>(item) >> 4) % stripes.size()].mutex;
}

// Gives false when no application object exists.
bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QVFileKinds& kinds()
{
    static QVFileKinds& shared = *new QVFileKinds;
    return shared;
}

QString extensionOf(const QString& name)
{
    if (name.isEmpty())
        return QString();
    // The text after the last dot, provided something stands on both sides of it: "archive.tar.gz"
    // gives "gz", while ".profile" and "name." give nothing.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1);
}

void takeSongRecord(QVSVFoundItem::SongFields& song, QVariant* trackID, const SongInfo& info)
{
    // A null string means that the record has no such field and leaves the old value alone. An
    // empty string that is not null is a real value: it is stored and marks the field as present.
    auto take = [](QString& field, bool& has, const QString& value) {
        if (!value.isNull()) {
            field = value;
            has = true;
        }
    };
    take(song.songName, song.hasSongName, info.songName);
    take(song.artist, song.hasArtist, info.artist);
    take(song.album, song.hasAlbum, info.album);
    take(song.genre, song.hasGenre, info.genre);
    take(song.year, song.hasYear, info.year);
    if (info.trackID.isValid() && trackID)
        *trackID = info.trackID;
    song.isiTunesTrackID = info.isiTunesTrackID != 0;
    song.isSyncSong = info.isSyncSong != 0;
    song.duration = info.duration;
    song.bitRate = info.bitRate;
}

void takeImageRecord(QVSVFoundItem::ImageFields& image, const ExifInfo& info, bool fromEngine)
{
    image.dateTaken = info.dateTaken;
    // Negative sizes become 0; cast directly to unsigned they would turn into huge ones.
    image.width = uint32_t(std::max<int32_t>(0, info.pixelWidth));
    image.height = uint32_t(std::max<int32_t>(0, info.pixelHeight));
    image.orientation = info.orientation;
    // The engine's record is taken as it is. A later record replaces the coordinate only with a
    // positive value, so one that lacks a position does not wipe out what is known.
    if (fromEngine || info.latitude > 0.0)
        image.latitude = info.latitude;
    if (fromEngine || info.longitude > 0.0)
        image.longitude = info.longitude;
    image.latitudeRef = info.latitudeRef;
    image.longitudeRef = info.longitudeRef;
    image.camera = info.camera;
}

}  // namespace found_item_internal

using namespace found_item_internal;

// ---- services ----

bool QVSVFoundItemServices::showSorvaneLabel() const
{
    return result_prefs::boolValue(result_prefs::showSorvaneLabel, true);
}

bool QVSVFoundItemServices::showSongTag() const
{
    return result_prefs::boolValue(result_prefs::showSongTag, true);
}

bool QVSVFoundItemServices::calculateFolderSize() const
{
    return result_prefs::boolValue(result_prefs::calculateFolderSize, false);
}

QString QVSVFoundItemServices::kindOfItem(const QString& nativePath) const
{
    // From the name's own bytes, so that a name that is not UTF-8 still has its kind.
    return file_content::kindOfItem(pl::encodeNativePath(nativePath)).value_or(QString());
}

uint64_t QVSVFoundItemServices::folderSize(const QString& nativePath) const
{
    // An item that cannot be referred to measures 0, the same as an empty folder; callers cannot
    // tell the two apart by the result.
    const pl::FSRef ref = pl::makeFSRef(nativePath);
    if (!ref.valid)
        return 0;
    const ItemSizeInfo sizes = QVFolderWalks().iterateFolderForSize(ref, nullptr);
    return sizes.dataForkSize + sizes.resourceForkSize;
}

namespace {

// Items are found gone in bursts (a folder moved away, a list painted, sorted or filled): the burst
// gives one alert, and the asking thread never waits for it, so that no lock it holds can stall the
// window. Items found gone while the alert is up belong to it. What belongs to a window closed by the
// time the alert comes is left out: a window that is gone says nothing.
void sayGone(const QList<QVSVGoneItemNotice>& gone)
{
    struct Burst {
        std::mutex lock;
        QList<QVSVGoneItemNotice> gone;
        bool alertPending = false;
    };
    static Burst& burst = *new Burst;
    // The alert is delivered by the application's event loop, so without an application nothing is
    // gathered.
    if (!QCoreApplication::instance() || gone.isEmpty())
        return;
    {
        std::lock_guard guard(burst.lock);
        burst.gone.append(gone);
        // The call already queued, or the alert now showing, covers these items as well.
        if (burst.alertPending)
            return;
        burst.alertPending = true;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            QStringList paths;
            {
                // The lock is held only while the paths are collected. Were it held during the
                // alert, every thread that finds an item gone would wait for the alert to end.
                std::lock_guard guard(burst.lock);
                for (const QVSVGoneItemNotice& notice : std::as_const(burst.gone))
                    if (!notice.isOfAClosedWindow())
                        paths.append(notice.oldPath);
            }
            QVSVErrorDelegate& errors = QVSVErrorDelegate::sharedControl();
            // A single path is named in the message; several are only counted. When all the
            // notices belong to closed windows, neither branch runs.
            if (paths.size() == 1)
                errors.showError(kNoItemAtPathKey, kRemovePathKey, {pl::displayPath(paths.first())});
            else if (paths.size() > 1)
                errors.showError(kNoItemsAtPathKey, kRemovePathsKey,
                                 {QVNumberUtilities::sharedControl().numberToFormatString(double(paths.size()))});
            // Whatever was added while the alert was shown is dropped together with what it told.
            // Clearing the list and lowering the flag under one lock means that the next item
            // found gone starts a new burst.
            std::lock_guard guard(burst.lock);
            burst.gone.clear();
            burst.alertPending = false;
        },
        Qt::QueuedConnection);
}

// The pass that collects notices on this thread, or null when each is to be told at once.
thread_local QVSVGoneItemsOfOnePass* currentPass = nullptr;
// The window of the item being said gone on this thread, while its services are asked.
thread_local const std::shared_ptr<const QVSVGoneNoticeOwner>* sayingFor = nullptr;

}  // namespace

void QVSVFoundItem::sayFoundGone(const QString& oldPath) const
{
    if (noticeOwner_ && noticeOwner_->isClosed())
        return;
    // showPathError() receives only the path, so the owner reaches it through this thread-local
    // pointer. The former value is put back afterwards, which keeps nested calls right. The
    // pointer refers to the item's own member and is valid only during this call.
    const auto* before = std::exchange(sayingFor, &noticeOwner_);
    QVSVFoundItemServices::current().showPathError(oldPath);
    sayingFor = before;
}

void QVSVFoundItemServices::showPathError(const QString& oldPath) const
{
    const QVSVGoneItemNotice notice{oldPath, sayingFor ? *sayingFor : nullptr};
    // A pass active on this thread takes the notice and tells it later with the others; otherwise
    // it goes out as a burst of its own.
    if (QVSVGoneItemsOfOnePass::gather(notice))
        return;
    sayGone({notice});
}

// Makes the pass current for this thread and remembers the one before, so that scopes can be
// nested. They must end in the reverse order of their creation, on the thread that made them.
QVSVGoneItemsOfOnePass::OnThisThread::OnThisThread(QVSVGoneItemsOfOnePass& pass) : before_(currentPass)
{
    currentPass = &pass;
}

QVSVGoneItemsOfOnePass::OnThisThread::~OnThisThread()
{
    currentPass = before_;
}

bool QVSVGoneItemsOfOnePass::gather(const QVSVGoneItemNotice& gone)
{
    QVSVGoneItemsOfOnePass* pass = currentPass;
    if (!pass)
        return false;
    std::lock_guard guard(pass->lock_);
    // A pass that has told its items takes no more, since nothing would tell them. The false
    // result sends the caller to the ordinary alert.
    if (pass->told_)
        return false;
    pass->gone_.append(gone);
    return true;
}

void QVSVGoneItemsOfOnePass::tell()
{
    QList<QVSVGoneItemNotice> gone;
    {
        // Marking the pass as told and taking the list happen under one lock: a notice from
        // another thread is either in this list or refused by gather(), so none is lost between
        // the two. The alert is requested after the lock is released.
        std::lock_guard guard(lock_);
        told_ = true;
        gone.swap(gone_);
    }
    sayGone(gone);
}

// Falls back to the defaults when nothing is installed, so the reference is always usable.
QVSVFoundItemServices& QVSVFoundItemServices::current()
{
    QVSVFoundItemServices* services = installedServices.load();
    return services ? *services : defaultServices;
}

void QVSVFoundItemServices::install(QVSVFoundItemServices* services)
{
    // The pointer is not owned. Installed services must outlive their use, and installing null
    // brings back the defaults.
    installedServices = services;
}

// ---- creation ----

QVSVFoundItem::QVSVFoundItem() = default;
QVSVFoundItem::~QVSVFoundItem() = default;

QVSVFoundItemPtr QVSVFoundItem::itemWithTreeNode(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                                 QVSVFoundItemId id)
{
    // Asks for the label preference on each call. Code that makes many items can ask once and use
    // the overload below.
    return itemWithTreeNode(node, std::move(counter), id, QVSVFoundItemServices::current().showSorvaneLabel());
}

QVSVFoundItemPtr QVSVFoundItem::itemWithTreeNode(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                                 QVSVFoundItemId id, bool showsLabel)
{
    auto item = std::make_shared<QVSVFoundItem>();
    item->itemId = id;
    item->initializeWithNode(node, std::move(counter), showsLabel);
    return item;
}

// Copies the search's values into a new item. It takes no lock, so it has to finish before the
// item is handed to other threads. The optional parts for songs, images and libraries are
// allocated only when the node has such a record, which keeps plain items small.
void QVSVFoundItem::initializeWithNode(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                       bool showsLabel)
{
    const SearchItemInfo& info = node.info;
    // Must come before takeName(), which compares the name with the last component of this path.
    fsRef = info.ref;
    takeName(info.originalName);
    dateModified_ = info.dateMod;
    dateCreated_ = info.dateCreated;
    changeTime_ = info.changeTime;
    type_ = info.fInfo().fileType;
    creator_ = info.fInfo().fileCreator;
    finderFlags_ = info.fInfo().finderFlags;
    isDirectory_ = info.isDirectory != 0;
    isPackage_ = info.isPackage != 0;
    // -1 stands for a label that is not to be shown.
    sorvaneLabel_ = showsLabel ? info.label : int16_t(-1);
    // A folder starts at 0 and unmeasured. A file's size is the sum of both forks: 1000 data bytes
    // and 200 resource bytes give 1200.
    size_ = isDirectory_ ? 0 : info.dataSize + info.resSize();
    if (isDirectory_ && !info.heldDigest().isEmpty()) {
        // A copied folder comes measured: its size is what the search compared.
        copiedFolder_ = std::make_unique<const CopiedFolder>(
            CopiedFolder{info.heldDigest(), uint32_t(std::max(info.packagesitemsCount(), 0))});
        // sizeMeasured keeps a later request from walking the folder again, even when this size is
        // 0.
        size_ = info.dataSize;
        sizeMeasured = true;
    }
    groupCount_ = int32_t(node.groupId);
    groupCounter = std::move(counter);
    if (info.songInfo()) {
        song = std::make_unique<SongFields>();
        library = std::make_unique<LibraryFields>();
        takeSongRecord(*song, &library->trackID, *info.songInfo());
        song->isSong = true;
    }
    isMailItem_ = info.isMail != 0;
    if (info.appSuppInfo()) {
        if (!library)
            library = std::make_unique<LibraryFields>();
        // Replaces an id taken from a song record above, if there was one.
        library->trackID = info.appSuppInfo()->info;
        // A mail item keeps its dictionary in the same field, where mailDict() reads it, and so is
        // not marked as a photo.
        if (!isMailItem_) {
            if (info.appSuppInfo()->isAperture)
                isApertureItem_ = true;
            else
                isPhotoItem_ = true;
        }
    }
    if (info.exifInfo()) {
        image = std::make_unique<ImageFields>();
        takeImageRecord(*image, *info.exifInfo(), true);
        // Two or more parts separated by a comma and a space count as having the model already:
        // "A, B" does, "A" does not.
        image->modelIsAlreadyTaken = image->camera.split(QStringLiteral(", ")).size() >= 2;
    }
    userFlag_ = false;
}


// The caller holds the item's lock. The name is either its own string or decoded afresh from the
// path's last component.
QString QVSVFoundItem::currentName() const
{
    if (!nameIsPathName)
        return name_;
    const QByteArrayView last = fsRef.nativePath.lastComponent();
    return pl::decodeNativePath(last.data(), last.size());
}

void QVSVFoundItem::takeName(const QString& name)
{
    // Nearly every item is named as its path ends: its name then costs nothing of its own.
    const QByteArrayView last = fsRef.nativePath.lastComponent();
    // An empty name is never treated as the path's name, so it stays empty instead of turning into
    // the file's name.
    nameIsPathName = !name.isEmpty() && pl::decodeNativePath(last.data(), last.size()) == name;
    name_ = nameIsPathName ? QString() : name;
}

QString QVSVFoundItem::name() const
{
    std::lock_guard guard(lockOf(this));
    return currentName();
}

QString QVSVFoundItem::storedPath() const
{
    std::lock_guard guard(lockOf(this));
    return pathIsKept ? keptPath() : QString();
}

bool QVSVFoundItem::wasFoundGone() const
{
    std::lock_guard guard(lockOf(this));
    // True only when a path has been kept and is empty although the reference is valid. An item
    // with no kept path gives false: that says nothing about whether it still exists.
    return fsRef.valid && pathIsKept && !pathIsNative && path_.isEmpty();
}

QString QVSVFoundItem::extension() const
{
    std::lock_guard guard(lockOf(this));
    return extensionOf(currentName());
}

uint64_t QVSVFoundItem::itemsInGroup() const
{
    std::lock_guard guard(lockOf(this));
    // The members are counted down from several places, so a count below 0 is shown as 0. An item
    // without a counter gives 0 as well.
    return groupCounter ? uint64_t(std::max<int64_t>(0, groupCounter->members.load())) : 0;
}

QVariant QVSVFoundItem::trackID() const
{
    std::lock_guard guard(lockOf(this));
    return library ? library->trackID : QVariant();
}

bool QVSVFoundItem::isiTunesTrackID() const
{
    std::lock_guard guard(lockOf(this));
    return song && song->isiTunesTrackID;
}

bool QVSVFoundItem::isSyncSong() const
{
    std::lock_guard guard(lockOf(this));
    return song && song->isSyncSong;
}

bool QVSVFoundItem::isSong() const
{
    std::lock_guard guard(lockOf(this));
    return song && song->isSong;
}

// Returns a copy in the order of adding, so the caller can go through it without the lock while
// baskets are added or removed. The pointers are not owned, and the copy does not keep the baskets
// alive.
std::vector<QVSVItemBasket*> QVSVFoundItem::baskets() const
{
    std::lock_guard guard(lockOf(this));
    std::vector<QVSVItemBasket*> list;
    if (firstBasket) {
        list.reserve(1 + (moreBaskets ? moreBaskets->size() : 0));
        list.push_back(firstBasket);
        if (moreBaskets)
            list.insert(list.end(), moreBaskets->begin(), moreBaskets->end());
    }
    return list;
}

QVariantMap QVSVFoundItem::mailDict() const
{
    // The field holds a dictionary only for mail items; for others it is some library id, and an
    // empty map is returned.
    return isMailItem_ ? trackID().toMap() : QVariantMap();
}

int32_t QVSVFoundItem::durationValue() const
{
    std::lock_guard guard(lockOf(this));
    return song ? song->duration : 0;
}

// ---- setters ----

void QVSVFoundItem::setUserFlag()
{
    // Flips the flag rather than setting it. The exchange succeeds only if the value is still the
    // one read; on failure it reloads the value and the loop tries again. Two threads flipping at
    // once therefore cancel out instead of losing one flip.
    bool expected = userFlag_.load();
    while (!userFlag_.compare_exchange_weak(expected, !expected)) {
    }
}

// Makes the song part on first need, so any item can be given a duration or bit rate. The caller
// holds the item's lock.
QVSVFoundItem::SongFields& QVSVFoundItem::songFields()
{
    if (!song)
        song = std::make_unique<SongFields>();
    return *song;
}

void QVSVFoundItem::setDuration(int32_t seconds)
{
    std::lock_guard guard(lockOf(this));
    songFields().duration = seconds;
}

void QVSVFoundItem::setBitRate(int32_t kbits)
{
    std::lock_guard guard(lockOf(this));
    songFields().bitRate = kbits;
}

void QVSVFoundItem::addBasket(QVSVItemBasket* basket)
{
    std::lock_guard guard(lockOf(this));
    // The first basket has a place in the item itself, so an item in one basket needs no vector.
    // Nothing checks for duplicates: a basket added twice is listed twice, and each removal takes
    // away one.
    if (!firstBasket) {
        firstBasket = basket;
        return;
    }
    if (!moreBaskets)
        moreBaskets = std::make_unique<std::vector<QVSVItemBasket*>>();
    moreBaskets->push_back(basket);
}

void QVSVFoundItem::removeBasket(QVSVItemBasket* basket)
{
    std::lock_guard guard(lockOf(this));
    if (!basket || !firstBasket)
        return;
    if (firstBasket == basket) {
        // The next one, if any, becomes the first: the order of the baskets stays.
        firstBasket = nullptr;
        if (moreBaskets && !moreBaskets->empty()) {
            firstBasket = moreBaskets->front();
            moreBaskets->erase(moreBaskets->begin());
        }
    } else if (moreBaskets) {
        auto found = std::find(moreBaskets->begin(), moreBaskets->end(), basket);
        if (found != moreBaskets->end())
            moreBaskets->erase(found);
    }
    // Keeps the rule that the vector is either absent or holds something.
    if (moreBaskets && moreBaskets->empty())
        moreBaskets.reset();
}

void QVSVFoundItem::subtractUnitItemsInGroup()
{
    std::lock_guard guard(lockOf(this));
    if (groupCounter)
        groupCounter->members.fetch_sub(1);
}

void QVSVFoundItem::addUnitItemsInGroup()
{
    std::lock_guard guard(lockOf(this));
    if (groupCounter)
        groupCounter->members.fetch_add(1);
}

// groupCount_ carries the item's state: above 0 it is in a group, 0 means in none, and -1 means
// removed from the list.
void QVSVFoundItem::leaveGroup()
{
    std::lock_guard guard(lockOf(this));
    int32_t group = groupCount_.load();
    // The exchange succeeds only while the group number is the one just read. A second call finds
    // 0 and returns, so the shared counter is lowered once for this item.
    if (group <= 0 || !groupCount_.compare_exchange_strong(group, 0))
        return;
    if (groupCounter)
        groupCounter->members.fetch_sub(1);
    // With the counter released, a later removal of this item cannot lower the group's count
    // again.
    groupCounter.reset();
    keptCopy_ = false;
}

void QVSVFoundItem::itemWillRemoveWithFlag()
{
    std::lock_guard guard(lockOf(this));
    if (groupCount_.exchange(-1) == -1)
        return;  // removed once already: the counter was lowered then
    // fetch_sub returns the count from before the subtraction. A result of 1 means that nobody is
    // left in the group, and this item lets go of the counter.
    if (groupCounter && groupCounter->members.fetch_sub(1) <= 1)
        groupCounter.reset();
}


QVSVItemStamp QVSVItemStamp::ofDescriptor(int fd)
{
    struct stat st {};
    // A negative descriptor or a failed fstat gives a stamp with valid unset, which
    // followOwnChange() refuses.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    // Joins both parts of a time into one number that can be compared exactly: 2 seconds and 5
    // nanoseconds give 2000000005.
    auto nanoseconds = [](const struct timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
    return {true, st.st_dev, st.st_ino, int64_t(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// Accepts a change that this program made itself, so that the item still counts as the one the
// search saw. The first stamp is taken just before the change and the second just after it. On any
// mismatch it returns false and leaves the stored time alone.
bool QVSVFoundItem::followOwnChange(const QVSVItemStamp& before, const QVSVItemStamp& after)
{
    std::lock_guard guard(lockOf(this));
    // The change time moves with every change to an inode and cannot be set back: the same one as the
    // search saw means nothing touched the item until just before this program's change.
    const int64_t seen = changeTime_.load();
    // A stored time of 0 means that the search recorded none, so there is nothing to compare with.
    if (!before.valid || !after.valid || seen == 0 || before.changeTime != seen)
        return false;
    // Where the volume numbers its items anew, the place, size and time tell the item.
    const bool byNumber = pl::inodeNumbersLastAt(fsRef.path());
    // The same inode on the same device is required in both stamps and in the search's record, if
    // the volume keeps its numbers. Size and modification time must be equal everywhere, so a
    // change to the content is not accepted here.
    if ((byNumber && (before.device != fsRef.device || before.inode != fsRef.inode || after.device != before.device
                      || after.inode != before.inode))
        || after.size != before.size || after.modificationTime != before.modificationTime)
        return false;
    // The next change is compared with this time; without the update, a second change by the
    // program would be taken for a foreign one.
    changeTime_ = after.changeTime;
    return true;
}

void QVSVFoundItem::changeOtherInfoWithPath(const QString& newPath)
{
    if (newPath.isEmpty())
        return;
    std::lock_guard guard(lockOf(this));
    // Only the name is changed here, not the reference. "/a/b.txt" gives "b.txt"; a path without a
    // slash gives -1 here and is taken whole.
    const qsizetype slash = newPath.lastIndexOf(QLatin1Char('/'));
    takeName(newPath.mid(slash + 1));
}

// ---- kinds and sizes known without reading ----

QString QVSVFoundItem::kindFromName() const
{
    // A copied folder tells how much it holds, as the search counted it.
    if (isDirectory_ && copiedFolder_)
        return FillPlaceholders(pl::localizedString(kCopiedFolderKindKey),
                                {QVNumberUtilities::sharedControl().numberToFormatString(double(heldItemCount()))});
    // The order of the tests matters: plain folders are settled before the alias test, and
    // packages before the lookup by type, which is meant for files.
    if (isDirectory_ && !isPackage_)
        return pl::folderKind();
    if (isAlias())
        return pl::kindStringForTypeInfo(pl::fourCharCode("alis"), 0, QString()).value_or(QString());
    const QString ext = extension();
    if (isPackage_ && ext.compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
        return pl::localizedString(QStringLiteral("Application_Kind"));
    if (isPackage_)
        return pl::folderKind();
    // A million items have a few dozen types and extensions between them: each is looked up once.
    struct Known {
        std::mutex lock;
        QHash<QPair<uint32_t, QString>, QString> kinds;
    };
    static Known& known = *new Known;
    // The lock is not held during the lookup further down, so other threads are not kept waiting.
    // Two of them may then look up the same pair, and the later insertion simply replaces the
    // earlier one.
    const QPair<uint32_t, QString> key(type_, ext);
    {
        std::lock_guard guard(known.lock);
        if (const auto found = known.kinds.constFind(key); found != known.kinds.cend())
            return *found;
    }
    QString text = pl::kindStringForTypeInfo(type_, creator_, ext)
                       .value_or(QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")).comment());
    std::lock_guard guard(known.lock);
    known.kinds.insert(key, text);
    return text;
}

bool QVSVFoundItem::kindIfKnown(QString* text) const
{
    std::lock_guard guard(lockOf(this));
    // Reports only what was stored before and reads nothing. The text pointer may be null when the
    // caller just wants to know whether the kind is there.
    if (!kind_)
        return false;
    if (text)
        *text = *kind_;
    return true;
}

QString QVSVFoundItem::kindToShow() const
{
    // Prefers the stored kind and otherwise derives one from name and type, so a list can be
    // painted without waiting for a file to be read.
    QString text;
    return kindIfKnown(&text) ? text : kindFromName();
}

uint32_t QVSVFoundItem::type()
{
    // A plain folder reports no type, whatever code was recorded for it. Packages keep theirs.
    if (isDirectory_ && !isPackage_)
        return 0;
    return type_;
}

uint32_t QVSVFoundItem::creator()
{
    if (isDirectory_ && !isPackage_)
        return 0;
    return creator_;
}

// Gives the stored size, or walks the folder when there is none. Several threads may walk the same
// item at once; the first to finish stores its result and the others return that one.
uint64_t QVSVFoundItem::measuredOnce()
{
    QString walked;
    {
        std::lock_guard guard(lockOf(this));
        // A size of 0 is ambiguous by itself: sizeMeasured tells an empty folder from one never
        // measured.
        if (size_ != 0 || sizeMeasured)
            return size_;
        if (fsRef.valid)
            walked = fsRef.path();
    }
    // The walk runs outside the lock: the lock is shared by many items, which would all wait for it.
    const uint64_t bytes = walked.isEmpty() ? 0 : QVSVFoundItemServices::current().folderSize(walked);
    std::lock_guard guard(lockOf(this));
    // Checked again because the size may have been set during the walk, by another walk or by a
    // setter; the earlier value wins. An item without a usable path is marked as measured with 0
    // and is not tried again.
    if (!sizeMeasured) {
        sizeMeasured = true;
        size_ = bytes;
    }
    return size_;
}

// For a package this may walk its whole content, so it can be slow. A plain folder gives whatever
// is stored, which is 0 until it has been measured.
uint64_t QVSVFoundItem::size()
{
    if (isPackage_)
        return measuredOnce();
    std::lock_guard guard(lockOf(this));
    return size_;
}

uint64_t QVSVFoundItem::folderSize()
{
    if (!isDirectory_)
        return size_;
    // With the preference off, a folder gives 0 here even if a size is stored; noFolderSize()
    // returns the stored one then.
    if (!QVSVFoundItemServices::current().calculateFolderSize())
        return 0;
    return measuredOnce();
}

bool QVSVFoundItem::sizeIfKnown(uint64_t* bytes)
{
    std::lock_guard guard(lockOf(this));
    // Only an unmeasured package is unknown. The caller's variable is left untouched in that case,
    // and no walk is started.
    if (isPackage_ && size_ == 0 && !sizeMeasured)
        return false;
    *bytes = size_;
    return true;
}

void QVSVFoundItem::setPackageSize(uint64_t bytes)
{
    if (!isPackage_)
        return;
    std::lock_guard guard(lockOf(this));
    size_ = bytes;
    // Makes 0 a known size too, so that an empty package is not walked later.
    sizeMeasured = true;
}

void QVSVFoundItem::setFolderSize(uint64_t bytes)
{
    if (!isPlainFolder())
        return;
    std::lock_guard guard(lockOf(this));
    size_ = bytes;
    sizeMeasured = true;
}

// The counterpart of folderSize() for directories: with the preference on, the size comes from
// there and this gives 0; with it off, the roles are exchanged. For a file both return the same
// size.
uint64_t QVSVFoundItem::noFolderSize()
{
    if (!isDirectory_)
        return size_;
    if (QVSVFoundItemServices::current().calculateFolderSize())
        return 0;
    if (isPackage_)
        return size();
    std::lock_guard guard(lockOf(this));
    return size_;
}

bool QVSVFoundItem::noFolderSizeIfKnown(uint64_t* bytes)
{
    // With the preference off, noFolderSize() would walk an unmeasured package, so this case goes
    // through sizeIfKnown(). The remaining cases answer at once.
    if (isPackage_ && !QVSVFoundItemServices::current().calculateFolderSize())
        return sizeIfKnown(bytes);
    *bytes = noFolderSize();
    return true;
}


// The icon is looked up once and kept. The lookup runs without the lock, which is taken only to
// read and to store the result.
QIcon QVSVFoundItem::fileIcon()
{
    {
        std::lock_guard guard(lockOf(this));
        if (icon)
            return *icon;
    }
    const QString native = nativePath();
    // Icons need a GUI application. The empty icon returned here is not kept, so a later call can
    // still find the proper one.
    if (native.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    static const QMimeDatabase& mimeDatabase = *new QMimeDatabase;
    QIcon made;
    if (isDirectory_ && !isPackage_) {
        made = QIcon::fromTheme(QStringLiteral("folder"));
    } else {
        // Matching by extension only means that the file itself is not opened. If the theme lacks
        // the exact icon, the generic one of the type is used, and after that a plain text icon.
        const QMimeType mime = mimeDatabase.mimeTypeForFile(native, QMimeDatabase::MatchExtension);
        made = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        if (made.isNull())
            made = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    }
    std::lock_guard guard(lockOf(this));
    icon = std::make_unique<QIcon>(made);
    return *icon;
}

// ---- derived values ----

QString QVSVFoundItem::formattedDateModified() const
{
    return dateModified_ == 0 ? QString() : QVDateUtilities::sharedControl().stringWithSeconds(dateModified_, 3, true, false);
}

QString QVSVFoundItem::formattedDateCreated() const
{
    // 0 is a date the file system does not keep (no birth time on FAT or NFS): nothing to show, as in the list.
    return dateCreated_ == 0 ? QString() : QVDateUtilities::sharedControl().stringWithSeconds(dateCreated_, 3, true, false);
}

QString QVSVFoundItem::formattedDateTaken()
{
    // Read once, so that the test for 0 and the formatted text use the same value.
    const uint32_t taken = dateTaken();
    return taken == 0 ? QString() : QVDateUtilities::sharedControl().stringWithSeconds(taken, 3, true, false);
}

QString QVSVFoundItem::formattedLatitude()
{
    const double degrees = latitude();
    return QVNumberUtilities::sharedControl().mpsFromDegrees(degrees, latitudeRef());
}

QString QVSVFoundItem::formattedLongitude()
{
    const double degrees = longitude();
    return QVNumberUtilities::sharedControl().mpsFromDegrees(degrees, longitudeRef());
}

bool QVSVFoundItem::isImage()
{
    return kinds().isImage(type_, extension());
}

bool QVSVFoundItem::isText()
{
    return kinds().isText(type_, extension());
}

bool QVSVFoundItem::isFont()
{
    return kinds().isFont(type_, extension());
}

bool QVSVFoundItem::isInvisible() const
{
    // Either sign is enough: the flag bit, or a name that begins with a dot.
    if (finderFlags() & 0x4000)
        return true;
    const QString itemName = name();
    return !itemName.isEmpty() && itemName.startsWith(QLatin1Char('.'));
}

// ---- column values ----

QVariant QVSVFoundItem::valueForUndefinedKey(const QString& key)
{
    // A column without an entry in the map counts as descending. Each call looks the direction up
    // again; the overload below takes it as an argument, so a sort can fix it once for all items.
    return valueForUndefinedKey(key, AscendingDict().value(key).toBool());
}

QVariant QVSVFoundItem::valueForUndefinedKey(const QString& key, bool ascending)
{
    // Fillers of the widths of the values they stand beside, so that no real value passes them.
    const QVariant highU32 = QVariant::fromValue<qulonglong>(std::numeric_limits<qulonglong>::max());
    const QVariant lowU32 = QVariant::fromValue<qulonglong>(0);
    // Items without a value go last in both directions: ascending they get the highest number,
    // descending 0. With bit rates of 128, 320 and none, ascending gives 128, 320, none, and
    // descending gives 320, 128, none.
    auto unsignedValue = [&](qulonglong value, bool lacking) {
        if (lacking)
            return ascending ? highU32 : lowU32;
        return QVariant::fromValue<qulonglong>(value);
    };
    // The same rule for text: the filler sorts after ordinary words when ascending, and the empty
    // string comes last when descending.
    auto textValue = [&](const QString& text) {
        if (text.isEmpty())
            return QVariant(ascending ? kHighTextFiller : QString());
        return QVariant(text);
    };
    if (key == QLatin1String("Name"))
        return name();
    if (key == QLatin1String("Path"))
        return nativePath();  // sorted as shown
    if (key == QLatin1String("Date_Modified"))
        return QVariant::fromValue<qulonglong>(dateModified_);
    if (key == QLatin1String("Date_Created"))
        return QVariant::fromValue<qulonglong>(dateCreated_);
    if (key == QLatin1String("Type") || key == QLatin1String("Creator")) {
        // Both values are needed: the stored code shows the special codes, while type() and
        // creator() give 0 for a plain folder.
        const uint32_t stored = key == QLatin1String("Type") ? type_ : creator_;
        const uint32_t code = key == QLatin1String("Type") ? type() : creator();
        return unsignedValue(code, code == 0 || stored == kFolderCode || stored == kBlankCode);
    }
    if (key == QLatin1String("Kind"))
        return kindToShow();  // a sort by kind has the kinds read first, on workers
    if (key == QLatin1String("Extension"))
        return textValue(extension());
    if (key == QLatin1String("Size")) {
        const uint64_t bytes = size();
        // Only a plain folder with 0 counts as unmeasured. An empty file has a true size of 0 and
        // is sorted by it.
        return unsignedValue(bytes, isPlainFolder() && bytes == 0);
    }
    if (key == QLatin1String("SystemLabel")) {
        const uint16_t label = systemLabel();
        return unsignedValue(label, label == 0);
    }
    // The same value for all items, so sorting by this column sets none before another.
    if (key == QLatin1String("Priority"))
        return QVariant::fromValue<qulonglong>(0);
    if (key == QLatin1String("SorvaneLabel"))
        return QVariant::fromValue<qlonglong>(sorvaneLabel_);
    if (key == QLatin1String("Song_Name"))
        return textValue(songName());
    if (key == QLatin1String("Artist"))
        return textValue(artist());
    if (key == QLatin1String("Album"))
        return textValue(album());
    if (key == QLatin1String("Genre"))
        return textValue(genre());
    if (key == QLatin1String("Year")) {
        const QString text = year();
        // A text that is not a number gives 0 but still counts as a value; only an empty year is
        // lacking. "1999" gives 1999.
        return unsignedValue(qulonglong(std::max(0, text.toInt())), text.isEmpty());
    }
    if (key == QLatin1String("Duration"))
        return QVariant::fromValue<qlonglong>(durationValue());
    if (key == QLatin1String("Bit_Rate")) {
        // Copied under the lock, because another thread may be creating the song part. A rate of 0
        // or less counts as missing.
        int32_t rate = 0;
        {
            std::lock_guard guard(lockOf(this));
            rate = song ? song->bitRate : 0;
        }
        return unsignedValue(qulonglong(std::max(0, rate)), rate <= 0);
    }
    if (key == QLatin1String("DuplicateGroup"))
        return QVariant::fromValue<qlonglong>(groupCount());
    if (key == QLatin1String("Flag") || key == QLatin1String("Check"))
        return userFlag();
    if (key == QLatin1String("Parent"))
        return parent();
    if (key == QLatin1String("trackID"))
        return trackID();
    if (key == QLatin1String("Date_Taken")) {
        const uint32_t taken = dateTaken();
        return unsignedValue(taken, taken == 0);
    }
    if (key == QLatin1String("Latitude") || key == QLatin1String("Longitude")) {
        const double degrees = key == QLatin1String("Latitude") ? latitude() : longitude();
        // Only positive degrees count as a position. The fillers are doubles like the real values:
        // infinity puts the missing ones last when ascending, 0 when descending.
        if (degrees > 0.0)
            return degrees;
        return ascending ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (key == QLatin1String("Pixels_Width"))
        return unsignedValue(width(), width() == 0);
    if (key == QLatin1String("Pixels_Height"))
        return unsignedValue(height(), height() == 0);
    if (key == QLatin1String("Camera"))
        return textValue(camera());
    if (key == QLatin1String("Orientation"))
        return textValue(orientation());
    // An unknown column gives an empty text, so its items all compare as equal.
    return QString();
}

// ---- ascending flags ----

void SetAscendingDict(const QVariantMap& dictionary)
{
    // Replaces the whole map: columns absent from the new one become descending.
    std::lock_guard guard(ascendingLock);
    ascendingFlags() = dictionary;
}

QVariantMap AscendingDict()
{
    // The caller gets its own copy and can read it without the lock; later changes do not reach
    // it.
    std::lock_guard guard(ascendingLock);
    return ascendingFlags();
}

/*
 * Builds found items on top of real files in a temporary folder and runs smart basket searches
 * over them. The fixture swaps the process's item services for its own quiet ones while it lives
 * and puts the earlier ones back at the end. Items of one group share a counter, which holds no
 * useful total until sealGroups runs after the last item is made. The free functions assemble
 * criteria maps, pass them to a search and turn the resulting items into sorted names.
 */
#include "tests/smart_baskets/found_item_fixture.h"

#include "engine/records/TreeToCheck.h"
#include "platform/volumes.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "tests/common/finder_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace sbtest {

// The earlier services are saved in the initializer list, before the body installs the new ones.
// Nested fixtures must therefore end in reverse order.
FoundItemFixture::FoundItemFixture() : previousServices(&QVSVFoundItemServices::current())
{
    QVSVFoundItemServices::install(&services);
}

FoundItemFixture::~FoundItemFixture() { QVSVFoundItemServices::install(previousServices); }

QString FoundItemFixture::storedPath(const QString& relativePath) const
{
    return pl::volumesPathFromNativePath(nativePath(relativePath));
}

std::shared_ptr<QVSVGroupCounter> FoundItemFixture::counterOf(int32_t group)
{
    // Items outside a duplicate group get a null counter, so no entry appears in the map for group
    // 0.
    if (group <= 0)
        return {};
    // A reference into the map, so the counter created below is stored and the next item of the
    // group shares it.
    auto& counter = counters[group];
    if (!counter)
        counter = std::make_shared<QVSVGroupCounter>();
    return counter;
}

QVSVFoundItemPtr FoundItemFixture::make(const ItemSpec& spec)
{
    const QString path = nativePath(spec.relativePath);
    QDir().mkpath(QFileInfo(path).path());
    if (spec.isDirectory) {
        QDir().mkpath(path);
    } else {
        // The file stays empty; the item's size comes from the spec, not from the disk.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
    TreeToCheck node;
    SearchItemInfo& info = node.info;
    // The reference is made while the file exists, and only then is the file of a gone item
    // deleted.
    info.ref = pl::makeFSRef(path);
    if (!spec.present) {
        if (spec.isDirectory)
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    info.originalName = QFileInfo(path).fileName();
    info.setName(info.originalName);
    info.dataSize = spec.size;
    info.dateMod = spec.dateModified;
    info.dateCreated = spec.dateCreated;
    info.label = spec.label;
    info.isDirectory = spec.isDirectory || spec.isPackage;
    info.isPackage = spec.isPackage;
    info.setFInfo(testing_support::finderInfo(spec.type, spec.creator, spec.finderFlags));
    info.isMail = spec.isMail;
    // Declared outside the if, like exif and appSupp below, so that the record is still alive when
    // itemWithTreeNode reads the node.
    SongInfo song;
    if (spec.song) {
        song.songName = spec.song->songName;
        song.artist = spec.song->artist;
        song.album = spec.song->album;
        song.genre = spec.song->genre;
        song.year = spec.song->year;
        song.duration = spec.song->duration;
        song.bitRate = spec.song->bitRate;
        song.isSyncSong = spec.song->isSyncSong;
        song.isiTunesTrackID = spec.song->isiTunesTrackID;
        // The track ID equals the item's own ID, because ++lastId below yields this same lastId +
        // 1.
        if (spec.song->isSyncSong)
            song.trackID = int(lastId + 1);
        info.setSongInfo(&song);
    }
    ExifInfo exif;
    if (spec.exif) {
        exif.dateTaken = spec.exif->dateTaken;
        exif.latitude = spec.exif->latitude;
        exif.longitude = spec.exif->longitude;
        exif.latitudeRef = spec.exif->latitudeRef;
        exif.longitudeRef = spec.exif->longitudeRef;
        exif.camera = spec.exif->camera;
        exif.pixelWidth = spec.exif->width;
        exif.pixelHeight = spec.exif->height;
        info.setExifInfo(&exif);
    }
    AppSuppInfo appSupp;
    if (spec.isPhotoItem || spec.libraryInfo.isValid()) {
        appSupp.info = spec.libraryInfo.isValid() ? spec.libraryInfo : QVariant(int(lastId + 1));
        info.setAppSuppInfo(&appSupp);
    }
    node.groupId = uint32_t(std::max(0, spec.group));
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, counterOf(spec.group), ++lastId);
    // The node is destroyed after the three local records, so it must not keep pointing at them.
    info.setSongInfo(nullptr);
    info.setExifInfo(nullptr);
    info.setAppSuppInfo(nullptr);
    ++groupSizes[spec.group];
    return item;
}

QVSVFoundItemList FoundItemFixture::makeLargeGroup(int32_t group, int count, uint64_t size)
{
    const QString path = nativePath(QStringLiteral("large-%1.bin").arg(group));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.close();
    TreeToCheck node;
    node.info.ref = pl::makeFSRef(path);
    node.info.originalName = QFileInfo(path).fileName();
    node.info.dataSize = size;
    node.groupId = uint32_t(group);
    QVSVFoundItemList items;
    items.reserve(count);
    const auto counter = counterOf(group);
    for (int i = 0; i < count; ++i)
        items.push_back(QVSVFoundItem::itemWithTreeNode(node, counter, ++lastId));
    groupSizes[group] += count;
    return items;
}

// Gone items count as members too. Sizes noted for group 0 are ignored, since that group has no
// counter.
void FoundItemFixture::sealGroups()
{
    for (auto& [group, counter] : counters)
        counter->members = groupSizes[group];
}

std::vector<QVSVItemBasket*> TestSearchDelegate::allNotEmptyUsersBaskets() const
{
    bool free = false;
    // The probe needs its own thread: the mutex is recursive, so a try_lock here would succeed
    // even if this thread already held it.
    std::thread probe([this, &free] {
        free = lock.try_lock();
        if (free)
            lock.unlock();
    });
    probe.join();
    lockWasFreeDuringSnapshot = free;
    return userBaskets;
}

QVSVFoundItemList evaluate(const QVSVFoundItemList& items, const QVariantMap& criteria,
                           TestSearchDelegate* delegate, int maxLabel, bool isSameSearch)
{
    TestSearchDelegate fallback;
    QVSVSmartBasketSearch search({{kMaxSorvaneLabelKey, maxLabel},
                                  {kSongsTagAleadyTakenKey, true},
                                  {kIsSameSearchKey, isSameSearch}},
                                 delegate ? delegate : &fallback);
    bool isSongTags = false;
    return search.prepareToSearchIn(items, criteria, &isSongTags);
}

QVariantMap criterion(const QString& flag, const QString& structKey, const QVariantMap& values)
{
    return {{flag, true}, {structKey, values}};
}

// For a key found in several parts, the later part wins.
QVariantMap merged(std::initializer_list<QVariantMap> parts)
{
    QVariantMap result;
    for (const QVariantMap& part : parts)
        result.insert(part);
    return result;
}

QVariantMap reportGroup(int code)
{
    return criterion(sbcriteria::kReportGroup.flag, sbcriteria::kReportGroup.structKey,
                     {{sbcriteria::kWhichItemKey, code}});
}

QStringList namesOf(const QVSVFoundItemList& items)
{
    QStringList names;
    for (const QVSVFoundItemPtr& item : items)
        names.append(item->name());
    names.sort();
    return names;
}

}  // namespace sbtest

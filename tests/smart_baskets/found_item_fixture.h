#pragma once
#include "results/QVSVFoundItem.h"
#include "smart_baskets/QVSVSmartBasketSearch.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace sbtest {

// Item services that never ask the user or the preferences: labels and song tags shown, folder sizes
// from a table by native path.
class QuietItemServices : public QVSVFoundItemServices {
public:
    bool showSorvaneLabel() const override { return true; }
    bool showSongTag() const override { return false; }
    bool calculateFolderSize() const override { return false; }
    QString kindOfItem(const QString&) const override { return {}; }
    uint64_t folderSize(const QString& nativePath) const override { return folderSizes.value(nativePath, 0); }
    void showPathError(const QString&) const override {}

    QHash<QString, uint64_t> folderSizes;
};

struct SongSpec {
    QString songName, artist, album, genre, year;
    int32_t duration = 0;
    int32_t bitRate = 0;
    bool isSyncSong = false;
    bool isiTunesTrackID = false;
};

struct ExifSpec {
    uint32_t dateTaken = 0;
    double latitude = 0, longitude = 0;
    QString latitudeRef, longitudeRef, camera;
    int32_t width = 0, height = 0;
};

// One found item to make. Present items get a file of their own under the fixture's folder (or share
// `sharedFile`); gone items had a file that was deleted after their reference was made.
struct ItemSpec {
    QString relativePath;       // below the fixture's folder; the last component is the name
    int32_t group = 0;          // duplicate group number, 0 for none
    uint64_t size = 0;
    uint32_t dateModified = 0;  // Mac time
    uint32_t dateCreated = 0;
    int16_t label = 0;
    bool present = true;
    bool isDirectory = false;
    bool isPackage = false;
    uint32_t type = 0, creator = 0;
    uint16_t finderFlags = 0;
    std::optional<SongSpec> song;
    std::optional<ExifSpec> exif;
    bool isPhotoItem = false;
    bool isMail = false;
    QVariant libraryInfo;  // a library item's record (a Mail message's {"mailId", ...}); none when invalid
};

// Makes found items with real files in a temporary folder, with one shared member counter per group.
class FoundItemFixture {
public:
    FoundItemFixture();
    ~FoundItemFixture();

    QString root() const { return dir.path(); }
    QString nativePath(const QString& relativePath) const { return dir.path() + u'/' + relativePath; }
    // The stored form of a path below the fixture's folder ("/Volumes/<startup volume>/...").
    QString storedPath(const QString& relativePath) const;

    QVSVFoundItemPtr make(const ItemSpec& spec);
    // count present members of one group, all with the same file (for very large groups).
    QVSVFoundItemList makeLargeGroup(int32_t group, int count, uint64_t size);
    // Sets every group counter to the number of items made for its group.
    void sealGroups();

    QuietItemServices services;

private:
    std::shared_ptr<QVSVGroupCounter> counterOf(int32_t group);

    QVSVFoundItemServices* previousServices = nullptr;
    QTemporaryDir dir;
    std::map<int32_t, std::shared_ptr<QVSVGroupCounter>> counters;
    std::map<int32_t, int64_t> groupSizes;
    QVSVFoundItemId lastId = 0;
};

// A basket that is only an identity.
class TestBasket : public QVSVItemBasket {
public:
    void removeFoundItem(QVSVFoundItem&, bool) override {}
};

// A delegate with fixed library lists and user baskets.
class TestSearchDelegate : public QVSVSmartBasketSearchDelegate {
public:
    QVSVFoundItemList iTunesItems() const override { return iTunes; }
    QVSVFoundItemList iPodItems() const override { return iPod; }
    QVSVFoundItemList iPhotoItems() const override { return iPhoto; }
    QVSVFoundItemList apertureItems() const override { return aperture; }
    QVSVFoundItemList mailItems() const override { return mail; }
    void songHeadersInfoWithArray(const QVSVFoundItemList&) override { ++headerRequests; }
    std::vector<QVSVItemBasket*> allNotEmptyUsersBaskets() const override;
    std::recursive_mutex& basketsLock() const override { return lock; }

    QVSVFoundItemList iTunes, iPod, iPhoto, aperture, mail;
    std::vector<QVSVItemBasket*> userBaskets;
    int headerRequests = 0;
    mutable std::recursive_mutex lock;
    // Set by allNotEmptyUsersBaskets: whether another thread could take the lock at that moment.
    mutable std::optional<bool> lockWasFreeDuringSnapshot;
};

// Evaluates criteria over items as a duplicate search of maxLabel + 1 locations.
QVSVFoundItemList evaluate(const QVSVFoundItemList& items, const QVariantMap& criteria,
                           TestSearchDelegate* delegate = nullptr, int maxLabel = 0, bool isSameSearch = true);

// Criteria builders.
QVariantMap criterion(const QString& flag, const QString& structKey, const QVariantMap& values);
QVariantMap merged(std::initializer_list<QVariantMap> parts);
QVariantMap reportGroup(int code);  // 0 an item of each group, 1 all but one

// The relative paths of items, sorted (so that results compare whatever their order).
QStringList namesOf(const QVSVFoundItemList& items);

}  // namespace sbtest

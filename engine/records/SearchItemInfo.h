#pragma once
#include "engine/records/HeldApart.h"
#include "platform/fileref.h"

#include <QString>
#include <QVariant>
#include <cstdint>

// The engine keeps every item it looks at in plain records linked by pointers, allocated with new and
// freed with delete by whoever the hand-over protocol names (see TreeToCheck.h). They live in memory only.

// Owner, group and mode of an item; only those three are filled by the engine.
struct FSPermissionInfo {
    uint32_t userID = 0;
    uint32_t groupID = 0;
    uint8_t reserved1 = 0;
    uint8_t userAccess = 0;
    uint16_t mode = 0;
    // The engine never fills the access-control pointer; a constant keeps it readable without costing
    // each of the many records eight bytes and their padding.
    static constexpr void* fileSec = nullptr;
};

struct Point {
    int16_t v = 0;
    int16_t h = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// The 16 bytes of Finder information of a file, in the Mac's field order.
struct FileInfo {
    uint32_t fileType = 0;     // four-character code
    uint32_t fileCreator = 0;  // four-character code
    uint16_t finderFlags = 0;
    Point location;
    uint16_t reservedField = 0;

    friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// Music tags of one item.
struct SongInfo {
    QString songName;
    QString artist;
    QString album;
    QString genre;
    QString year;        // a numeric library year is written as its decimal text
    QVariant trackID;    // the library's track identifier, null when none
    char isiTunesTrackID = 0;  // 1: trackID comes from the iTunes library, 0: from the iPod
    char isSyncSong = 0;       // 1 when filled from a library rather than from the file's tags
    int32_t duration = 0;      // seconds
    int32_t bitRate = 0;       // kilobits per second
};

// Data of an item that belongs to a library (iPhoto, Aperture, Mail).
struct AppSuppInfo {
    char isAperture = 0;
    QVariant info;                 // iPhoto "trackId", Aperture identifier text, Mail message handle
    uint32_t messageSize = 0;      // Mail: bytes of the message proper
    uint16_t messageCharsCount = 0;  // Mail: characters of the byte-count line that starts an "emlx" file
};

// Photo properties.
struct ExifInfo {
    double latitude = 0;
    double longitude = 0;
    uint32_t dateTaken = 0;  // seconds since 1904
    QString latitudeRef;
    QString longitudeRef;
    QString camera;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    int32_t orientation = 0;
    int16_t subsecond = 0;
};

// The fields of an item that most items leave empty: the name as a name criterion compares it, the
// extension of a name compared without it, the sub-records, and what Linux files hardly ever have (a
// resource fork, Finder information, a package's item count). Held apart from the item (see
// HeldApart), so that the many plain files of a content search carry none of them.
struct SearchItemExtras {
    QString name;
    CompactString extension;
    SongInfo* songInfo = nullptr;
    AppSuppInfo* appSuppInfo = nullptr;
    ExifInfo* exifInfo = nullptr;
    uint64_t resSize = 0;
    FileInfo fInfo;
    int32_t packagesitemsCount = 0;  // folders and packages measured for a size criterion
    // A folder found as a copy of another: what it held at every depth when found (folder_copies::heldDigest).
    QByteArray heldDigest;

    bool isNull() const
    {
        return name.isNull() && extension.isNull() && !songInfo && !appSuppInfo && !exifInfo && resSize == 0
            && fInfo == FileInfo() && packagesitemsCount == 0 && heldDigest.isNull();
    }
};

// One item: file, folder, package, library track, photo or mail message. Copied by value between the
// walk and the tests; a copy takes over the sub-records its pointers name, and whoever the hand-over
// protocol names frees them (releaseUnusedMemoryItem). The item's strings and its own copy of those
// pointers go with it; a moved-from item reads every field held apart as unset.
struct SearchItemInfo {
    // What the comparison tree reads of every node it passes comes first, beside the node's own links
    // (TreeToCheck.h): a pass then touches one or two cache lines of a node rather than three.
    uint64_t dataSize = 0;

private:
    HeldApart<SearchItemExtras> extras;

public:
    uint32_t dateMod = 0;      // local wall-clock seconds since 1904
    uint32_t dateCreated = 0;  // same form
    int16_t label = 0;         // location label: -1 with a single location, else 0, 1, 2 ...
    // Only 0 and 1 are ever stored: one bit each, so that they share one byte, which they fill. The
    // unnamed struct (a GCC and Clang extension) has a copy of the item take the byte whole; bit-fields
    // of the item itself are copied one by one.
    struct {
        uint8_t isMail : 1 = 0;
        uint8_t isLocked : 1 = 0;
        uint8_t isDirectory : 1 = 0;
        uint8_t isPackage : 1 = 0;
        uint8_t isApplication : 1 = 0;
        uint8_t isImageContent : 1 = 0;  // always 0 in this system
        uint8_t isResourceKnownEmpty : 1 = 0;  // the walk found no resource fork: none need be read
        uint8_t isSeenUnchanged : 1 = 0;  // its bytes were all compared, and it was found as walked after
    };
    FSPermissionInfo permissions;
    // The inode's change time (ctime) in UTC nanoseconds since 1970; 0 when not known. Any change to the
    // item, its bytes or its attributes, moves it: what tells an item that changed since the search.
    int64_t changeTime = 0;
    pl::FSRef ref;
    CompactString originalName;  // a walked item's is dropped while it waits and decoded again from its path (ItemNameInPath.h)

    // The fields held apart read as null (or zero) while unset. A reference read here lasts until the
    // item's next set call.
    const QString& name() const { return extras.get().name; }  // the name as the name criterion compares it
    const QString& extension() const { return extras.get().extension; }
    SongInfo* songInfo() const { return extras.get().songInfo; }
    AppSuppInfo* appSuppInfo() const { return extras.get().appSuppInfo; }
    ExifInfo* exifInfo() const { return extras.get().exifInfo; }
    // These three are read in the comparisons of every item, hence find() (see HeldApart).
    uint64_t resSize() const  // bytes of the resource fork
    {
        const SearchItemExtras* held = extras.find();
        return held ? held->resSize : 0;
    }
    const FileInfo& fInfo() const
    {
        const SearchItemExtras* held = extras.find();
        return held ? held->fInfo : kNoFileInfo;
    }
    int32_t packagesitemsCount() const
    {
        const SearchItemExtras* held = extras.find();
        return held ? held->packagesitemsCount : 0;
    }
    const QByteArray& heldDigest() const { return extras.get().heldDigest; }

    void setName(QString text) { setExtra(&SearchItemExtras::name, std::move(text)); }
    void setExtension(QString text) { setExtra(&SearchItemExtras::extension, std::move(text)); }
    void setSongInfo(SongInfo* song) { setExtra(&SearchItemExtras::songInfo, song); }
    void setAppSuppInfo(AppSuppInfo* info) { setExtra(&SearchItemExtras::appSuppInfo, info); }
    void setExifInfo(ExifInfo* exif) { setExtra(&SearchItemExtras::exifInfo, exif); }
    void setResSize(uint64_t size) { setExtra(&SearchItemExtras::resSize, size); }
    void setFInfo(const FileInfo& info) { setExtra(&SearchItemExtras::fInfo, info); }
    void setPackagesitemsCount(int32_t count) { setExtra(&SearchItemExtras::packagesitemsCount, count); }
    void setHeldDigest(QByteArray digest) { setExtra(&SearchItemExtras::heldDigest, std::move(digest)); }
    // Whether the side record is allocated: only while one of its fields is set.
    bool holdsExtras() const noexcept { return extras.isSet(); }

private:
    static constexpr FileInfo kNoFileInfo{};

    static bool isUnset(const QString& text) { return text.isNull(); }
    static bool isUnset(const QByteArray& bytes) { return bytes.isNull(); }
    template <class Record>
    static bool isUnset(Record* record) { return record == nullptr; }
    static bool isUnset(uint64_t number) { return number == 0; }
    static bool isUnset(int32_t number) { return number == 0; }
    static bool isUnset(const FileInfo& info) { return info == FileInfo(); }

    template <class Field, class Value>
    void setExtra(Field SearchItemExtras::*field, Value&& value)
    {
        if (isUnset(value) && !extras.isSet())
            return;  // nothing held, nothing to clear
        extras.edit([&](SearchItemExtras& held) { held.*field = std::forward<Value>(value); });
    }
};
// The fields outside the reference take 56 bytes, one of them spare: packed, with no hole between fields
// (a tree node's size, TreeToCheck.h).
static_assert(sizeof(SearchItemInfo) == sizeof(pl::FSRef) + 56);

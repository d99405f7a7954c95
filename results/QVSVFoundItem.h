#pragma once
#include "platform/fileref.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct TreeToCheck;
class QVSVFoundItem;
class QVSVItemBasket;

// Stable id of a found item inside its window's store: given once, in creation order, never reused by
// that store. Baskets, drags and actions name items by it.
using QVSVFoundItemId = quint64;
inline constexpr QVSVFoundItemId kNoFoundItemId = 0;

using QVSVFoundItemPtr = std::shared_ptr<QVSVFoundItem>;
using QVSVFoundItemList = std::vector<QVSVFoundItemPtr>;

// The member counter of one duplicate group, shared by its members; freed with the last reference.
// The kind of a folder found as a copy: "%@" is the number of items it holds.
inline const QString kCopiedFolderKindKey = QStringLiteral("Copied_Folder_Kind");

struct QVSVGroupCounter {
    std::atomic<int64_t> members{0};
};

// What an item asks of the file system and of the application: the real services by default, a test
// may install its own (one process-wide instance; set before items are asked).
class QVSVFoundItemServices {
public:
    virtual ~QVSVFoundItemServices() = default;
    // "Show Sorvane! Label", "Show Song tag", "Calculate Folder Size" of the preferences.
    virtual bool showSorvaneLabel() const;
    virtual bool showSongTag() const;
    virtual bool calculateFolderSize() const;
    // The kind text of the item at a native path; empty on failure.
    virtual QString kindOfItem(const QString& nativePath) const;
    // The byte total of the folder at a native path (data and resource forks of everything inside).
    virtual uint64_t folderSize(const QString& nativePath) const;
    // The kept path of an item stopped resolving: one alert on the main thread for all the items found
    // gone together; the caller does not wait.
    virtual void showPathError(const QString& oldPath) const;
    // Called on a removal's thread before each item leaves the list; nothing to do but for a test that
    // holds the removal at an item.
    virtual void itemWillLeaveTheList() const {}

    static QVSVFoundItemServices& current();
    // Installs services (not owned; nullptr restores the real ones).
    static void install(QVSVFoundItemServices* services);
};

// The window whose found items these are, as far as telling them gone goes: once it has closed, nothing
// of its items is said, not even what was found gone just before and is not shown yet.
class QVSVGoneNoticeOwner {
public:
    void close() { closed_ = true; }
    bool isClosed() const { return closed_.load(); }

private:
    std::atomic<bool> closed_{false};
};

// A found item said gone, with the window it belongs to (none for an item of no window).
struct QVSVGoneItemNotice {
    QString oldPath;
    std::shared_ptr<const QVSVGoneNoticeOwner> owner;
    bool isOfAClosedWindow() const { return owner && owner->isClosed(); }
};

// The items found gone by one pass of a worker over many items (the rows of one drawing, checked one
// after the other) are said in one alert as the pass ends: said as each is found, the first could be
// shown alone before the pass reached the next. What the pass finds after tell() is said as it is found.
class QVSVGoneItemsOfOnePass {
public:
    // This pass takes the gone items the calling thread finds until the scope ends.
    class OnThisThread {
    public:
        explicit OnThisThread(QVSVGoneItemsOfOnePass& pass);
        ~OnThisThread();
        OnThisThread(const OnThisThread&) = delete;
        OnThisThread& operator=(const OnThisThread&) = delete;

    private:
        QVSVGoneItemsOfOnePass* before_;
    };
    // Says what the pass found gone so far (any thread; what follows is said as it comes).
    void tell();
    // The pass current on this thread took the item, to say it later.
    static bool gather(const QVSVGoneItemNotice& gone);

private:
    std::mutex lock_;
    QList<QVSVGoneItemNotice> gone_;  // under lock_
    bool told_ = false;  // under lock_
};

// What an item is on disk at one moment: enough to tell whether anything of it changed between two.
struct QVSVItemStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modificationTime = 0;  // UTC nanoseconds since 1970
    int64_t changeTime = 0;        // same form

    // The stamp of the item an open descriptor names (an O_PATH one does).
    static QVSVItemStamp ofDescriptor(int fd);
};

// One item a finished search returned. Made from an engine node (which goes back to the engine right
// after), shared by the window's lists and baskets. Values that cost file-system work are read on first
// request and kept; each is safe against two threads asking at once.
class QVSVFoundItem : public std::enable_shared_from_this<QVSVFoundItem> {
public:
    QVSVFoundItem();  // an empty item: every field zero or absent
    ~QVSVFoundItem();
    QVSVFoundItem(const QVSVFoundItem&) = delete;
    QVSVFoundItem& operator=(const QVSVFoundItem&) = delete;

    // A new item from a node; counter is the group's shared counter (null without a group). The item
    // takes nothing of the node. Its label is kept when labels are shown (the preference, unless given:
    // a list of many items reads it once).
    static QVSVFoundItemPtr itemWithTreeNode(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                             QVSVFoundItemId id = kNoFoundItemId);
    static QVSVFoundItemPtr itemWithTreeNode(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter,
                                             QVSVFoundItemId id, bool showsLabel);

    QVSVFoundItemId id() const { return itemId; }

    // ---- plain accessors (no file-system work) ----
    // The reference when the item still exists, copied under the item's lock; nothing when it is gone.
    // It looks whether the reference still names the item: a volume that stops answering holds the
    // caller (a worker: the window's thread asks path() instead), never the item's lock.
    std::optional<pl::FSRef> presentRef() const;
    // The reference as last recorded (a worker following a moved item may change it), copied under the
    // item's lock; never touches the disk.
    pl::FSRef storedRef() const;
    QString name() const;
    QString storedPath() const;  // the kept path, empty when none; never touches the disk
    // The item was found gone (and the user told so); never touches the disk.
    bool wasFoundGone() const;
    uint32_t dateModified() const { return dateModified_; }
    uint32_t dateCreated() const { return dateCreated_; }
    // The change time (ctime) the search saw, UTC nanoseconds since 1970; 0 when not known.
    int64_t changeTime() const { return changeTime_.load(); }
    // A folder found as a copy of another: what it held at every depth when found (empty for any other
    // item), and how many files and folders that was.
    QByteArray heldDigest() const { return copiedFolder_ ? copiedFolder_->heldDigest : QByteArray(); }
    uint32_t heldItemCount() const { return copiedFolder_ ? copiedFolder_->heldItemCount : 0; }
    QString extension() const;
    bool isDirectory() const { return isDirectory_; }
    bool isPackage() const { return isPackage_; }
    bool isPlainFolder() const { return isDirectory_ && !isPackage_; }
    int32_t groupCount() const { return groupCount_.load(); }
    uint64_t itemsInGroup() const;  // the counter's value, 0 without a counter
    QVariant trackID() const;
    bool isiTunesTrackID() const;
    bool isSyncSong() const;
    bool isSong() const;
    bool userFlag() const { return userFlag_.load(); }
    std::vector<QVSVItemBasket*> baskets() const;
    bool isPhotoItem() const { return isPhotoItem_; }
    bool isMailItem() const { return isMailItem_; }
    bool isApertureItem() const { return isApertureItem_; }
    QVariantMap mailDict() const;
    int32_t durationValue() const;
    int16_t sorvaneLabel() const { return sorvaneLabel_; }
    uint16_t finderFlags() const { return finderFlags_.load(); }
    uint16_t systemLabel() const { return finderFlags() & 0x0E; }
    bool isAlias() const { return (finderFlags() & 0x8000) != 0; }
    bool isRemoved() const { return groupCount() == -1; }

    // ---- setters ----
    void setUserFlag();  // toggles the mark
    void setUserFlagValue(bool flag) { userFlag_ = flag; }
    void setfFlags(uint16_t flags) { finderFlags_ = flags; }
    void setDuration(int32_t seconds);
    void setBitRate(int32_t kbits);
    void addBasket(QVSVItemBasket* basket);
    void removeBasket(QVSVItemBasket* basket);
    void subtractUnitItemsInGroup();
    void addUnitItemsInGroup();
    // Marks the item removed (-1) and lowers its group's counter; the member that brings it to 0 drops it.
    void itemWillRemoveWithFlag();
    // The item is no copy of its group any more (its bytes changed where no date shows it): it stays in
    // the window outside any group, and its group counts one member less.
    void leaveGroup();
    void setNewValues(const pl::FSRef& newRef);
    void changeOtherInfoWithPath(const QString& newPath);
    // After a change this program made to the item's metadata (a label, a new name): before and after are
    // the item's stamps taken just around it. The new change time is taken as the one the search saw
    // only when the item was, before, as the search saw it and the change touched nothing but metadata;
    // any other change keeps the item counted as changed. Answers whether it was taken.
    bool followOwnChange(const QVSVItemStamp& before, const QVSVItemStamp& after);
    // A job of this window moves, trashes or replaces the item (or the folder it is in): found gone, it
    // is neither said gone (the job reports what it could not do) nor looked for elsewhere (the Trash).
    void setTakenByOwnJob(bool taken) { takenByOwnJob_ = taken; }
    // The user is told once that the item is gone: by the window's alert or by a job's report, whichever
    // finds it gone first. True for that first caller only; any thread, at the moment it found it gone.
    bool claimSayingGone() { return !goneSaid_.exchange(true); }
    // Found gone: said through the services, unless its window has closed.
    void sayFoundGone(const QString& oldPath) const;
    // The window the item belongs to: once it has closed, the item is never said gone.
    void setNoticeOwner(std::shared_ptr<const QVSVGoneNoticeOwner> owner) { noticeOwner_ = std::move(owner); }
    // The copy of its group that the window's group rules keep ("all but one" leaves it out), as the
    // last filling of a basket with such a rule found; the list marks it.
    void setKeptCopy(bool kept) { keptCopy_ = kept; }
    bool isKeptCopy() const { return keptCopy_.load(); }
    // A symbolic link among the window's found items leads to this item (as the group rules last saw).
    void setLinkTarget(bool target) { linkTarget_ = target; }
    bool isLinkTarget() const { return linkTarget_.load(); }

    // ---- values read on first request ----
    // "/Volumes/..." form; "" once the item is found gone. On the window's thread it never touches the
    // disk: it answers what the search and the last check recorded and has a worker check the item again
    // (QVSVPathChecks), which reports a move or a loss.
    QString path();
    // Looks whether the item is still where it was recorded, follows it when it moved and says once when
    // it is gone (never for an item the window's own jobs took); the path it is at now. Off the window's
    // thread: a volume that stops answering holds the caller.
    QString checkedPath();
    // What path() answers on the window's thread: the recorded path, no file-system work.
    QString recordedPath();
    dev_t recordedDevice() const;
    QString nativePath();  // the path on this system
    QString parent();
    // The kind text: read from the file once and kept. Asked for on the window's thread, it never reads:
    // it answers the kept kind or, until a worker read one (refineKind), the kind the name tells.
    QString kind();
    // The kind as the name, the extension and the search's own record tell it; no file-system work.
    QString kindFromName() const;
    bool kindIfKnown(QString* text) const;
    // The kept kind, else the name's kind; never reads.
    QString kindToShow() const;
    // On a worker: reads the kind from the file the reference names and keeps it; false (nothing kept)
    // when the file could not be read.
    bool refineKind();
    // On a worker: reads once what the content tells (the kind, music tags and audio header when tags are
    // shown, image properties), each value whether or not the others could be read.
    void readContentValues();
    uint32_t type();
    uint32_t creator();
    uint64_t size();
    uint64_t folderSize();
    uint64_t noFolderSize();
    // What `noFolderSize` answers, without walking: false for a package not measured yet.
    bool noFolderSizeIfKnown(uint64_t* bytes);
    // A plain folder's size as the list's folder-size job measured it now.
    void setFolderSize(uint64_t bytes);
    // What `size` answers, without walking: false for a package not measured yet (the window has it
    // measured by a worker and shows it then).
    bool sizeIfKnown(uint64_t* bytes);
    // A package's size as a worker measured it.
    void setPackageSize(uint64_t bytes);
    QIcon fileIcon();
    QString songName();
    QString artist();
    QString album();
    QString genre();
    QString year();
    int32_t duration();
    int32_t bitRate();
    uint32_t dateTaken();
    double latitude();
    QString latitudeRef();
    double longitude();
    QString longitudeRef();
    uint32_t width();
    uint32_t height();
    QString orientation();  // "Landscape", "Portrait" (localized) or ""
    QString camera();
    void songTag();
    void headerSongInfo();

    // ---- derived values ----
    QString formattedDateModified() const;
    QString formattedDateCreated() const;
    QString formattedDateTaken();
    QString formattedLatitude();
    QString formattedLongitude();
    bool isImage();
    bool isText();
    bool isFont();
    bool isInvisible() const;

    // The value a column identifier sorts by; lacking values answer the filler that puts them last in
    // the direction of the process-wide ascending flag of that column.
    QVariant valueForUndefinedKey(const QString& key);
    // The same with the key's direction given: a sort asks it once, not once per item.
    QVariant valueForUndefinedKey(const QString& key, bool ascending);

    // Used by the model while it makes items from nodes.
    void setId(QVSVFoundItemId newId) { itemId = newId; }

    // Sub-records made only for items that have such values (most items have none).
    struct SongFields;
    struct ImageFields;
    struct LibraryFields;

private:
    void initializeWithNode(const TreeToCheck& node, std::shared_ptr<QVSVGroupCounter> counter, bool showsLabel);
    void imageExif();
    SongFields& songFields();  // made on first use, under the item's lock
    uint64_t measuredOnce();   // the kept size, walked the first time it is asked for

    // The name as shown: the kept one, or the last component of the reference's path when it is that.
    QString currentName() const;
    // Keeps a new name; nothing of it when it is the last component of the reference's path.
    void takeName(const QString& name);

    // A million of these can live in one window: the fields are ordered so that none pads, and what
    // most items never have is kept behind a pointer.
    QVSVFoundItemId itemId = kNoFoundItemId;
    pl::FSRef fsRef;
    uint64_t size_ = 0;
    QString name_;  // empty when the name is the last component of fsRef's path
    QString path_;
    // The same file under another name in the folder the reference names; invalid when there is none.
    pl::FSRef renamedInFolder(const pl::FSRef& lost) const;
    // The same file moved elsewhere near where it was on its volume (into or out of its folder's
    // neighbourhood, or with its folder renamed); invalid when none is found within a bounded look.
    pl::FSRef movedOnVolume(const pl::FSRef& lost) const;
    bool isStillThisFile(const QString& nativePath) const;
    QString keptPath() const { return pathIsNative ? fsRef.path() : path_; }
    // Keeps the path of the reference looked at as the item's, unless another thread kept one or
    // followed the item meanwhile; the path the item has now. Called without the item's lock.
    QString keepPathOf(const pl::FSRef& looked);
    // The item's lock is held for these two.
    bool foundGone() const;
    void keepAsGone();
    std::atomic<int64_t> changeTime_{0};
    std::shared_ptr<QVSVGroupCounter> groupCounter;
    std::shared_ptr<const QVSVGoneNoticeOwner> noticeOwner_;  // set once, before any worker reads the item
    std::unique_ptr<QString> kind_;  // made once the kind was read
    std::unique_ptr<SongFields> song;
    std::unique_ptr<ImageFields> image;
    std::unique_ptr<LibraryFields> library;
    std::unique_ptr<QIcon> icon;
    // Most items are in one basket at most: the first is kept here, any other in moreBaskets.
    QVSVItemBasket* firstBasket = nullptr;
    std::unique_ptr<std::vector<QVSVItemBasket*>> moreBaskets;
    uint32_t dateModified_ = 0;
    uint32_t dateCreated_ = 0;
    uint32_t type_ = 0;
    uint32_t creator_ = 0;
    std::atomic<int32_t> groupCount_{0};
    int16_t sorvaneLabel_ = 0;
    std::atomic<uint16_t> finderFlags_{0};
    std::atomic<bool> userFlag_{false};
    std::atomic<bool> takenByOwnJob_{false};
    std::atomic<bool> goneSaid_{false};
    std::atomic<bool> keptCopy_{false};
    std::atomic<bool> linkTarget_{false};
    bool nameIsPathName = false;
    bool pathIsKept = false;
    // The kept path is the native path itself (the startup volume): decoded from fsRef when asked for
    // rather than kept a second time.
    bool pathIsNative = false;
    bool isDirectory_ = false;
    bool isPackage_ = false;
    bool isPhotoItem_ = false;
    bool isMailItem_ = false;
    bool isApertureItem_ = false;
    bool sizeMeasured = false;
    // Set once, when the item is made; only folders found as copies have it.
    struct CopiedFolder {
        QByteArray heldDigest;
        uint32_t heldItemCount = 0;
    };
    std::unique_ptr<const CopiedFolder> copiedFolder_;
};

// The process-wide ascending flags: column identifier -> bool "ascending", replaced by every sort.
void SetAscendingDict(const QVariantMap& dictionary);
QVariantMap AscendingDict();

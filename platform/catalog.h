#pragma once
#include "platform/fileref.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Catalog information of items: the stat fields plus the Finder information and resource fork kept in
// extended attributes, read one item at a time or in bulk relative to an open folder.
namespace pl {

class CatalogReadPool;

// The extended attributes that carry what other file systems keep in the catalog.
inline constexpr char kFinderInfoAttribute[] = "user.com.apple.FinderInfo";
inline constexpr char kResourceForkAttribute[] = "user.com.apple.ResourceFork";
inline constexpr int kFinderInfoSize = 32;

// Which-information bits: a caller asks only for what it needs.
enum CatalogField : quint32 {
    kFSCatInfoNone = 0,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoCreateDate = 0x00000020,
    kFSCatInfoContentMod = 0x00000040,
    kFSCatInfoAttrMod = 0x00000080,
    kFSCatInfoAccessDate = 0x00000100,
    kFSCatInfoBackupDate = 0x00000200,
    kFSCatInfoPermissions = 0x00000400,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoValence = 0x00002000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
};

// Node flags.
inline constexpr quint16 kFSNodeLockedMask = 0x0001;
inline constexpr quint16 kFSNodeIsDirectoryMask = 0x0010;

// Finder flags.
inline constexpr quint16 kIsAlias = 0x8000;
inline constexpr quint16 kIsInvisible = 0x4000;
inline constexpr quint16 kHasBundle = 0x2000;
inline constexpr quint16 kColorMask = 0x000E;

// The 32 bytes of Finder information, big-endian on disk: type, creator, flags, location, reserved,
// then 16 bytes of extended information kept as they are.
struct FinderInfo {
    quint32 fileType = 0;
    quint32 fileCreator = 0;
    quint16 finderFlags = 0;
    qint16 locationV = 0;
    qint16 locationH = 0;
    quint16 reservedField = 0;
    std::array<unsigned char, 16> extended{};

    static FinderInfo fromBytes(const QByteArray& bytes);  // shorter data counts as zeros
    QByteArray toBytes() const;
    bool isZero() const;
    int label() const { return (finderFlags & kColorMask) >> 1; }  // 0..7
    void setLabel(int label) { finderFlags = quint16((finderFlags & ~kColorMask) | ((label & 7) << 1)); }
};

// A moment as the catalog gives it: UTC seconds and nanoseconds since 1970.
struct CatalogTime {
    qint64 seconds = 0;
    quint32 nanoseconds = 0;
};

struct CatalogInfo {
    quint16 nodeFlags = 0;
    dev_t volume = 0;
    ino_t nodeID = 0;
    CatalogTime createDate;  // birth time when the file system reports one, else the modification time
    CatalogTime contentModDate;
    CatalogTime attributeModDate;
    CatalogTime accessDate;
    uid_t userID = 0;
    gid_t groupID = 0;
    mode_t mode = 0;
    FinderInfo finderInfo;
    quint64 dataLogicalSize = 0;
    quint64 dataPhysicalSize = 0;
    quint64 rsrcLogicalSize = 0;
    quint64 rsrcPhysicalSize = 0;
    bool rsrcSizeKnown = false;  // the resource size was read (a regular file asked for it)

    bool isDirectory() const { return nodeFlags & kFSNodeIsDirectoryMask; }
    bool isLocked() const { return nodeFlags & kFSNodeLockedMask; }
    bool isSymbolicLink() const;
    bool isRegularFile() const;
};

// Catalog information of one item; the last component is never followed. Answers a status.
int getCatalogInfo(const QString& nativePath, quint32 whichInfo, CatalogInfo* info);
int getCatalogInfo(const QByteArray& nativePath, quint32 whichInfo, CatalogInfo* info);
int getCatalogInfo(const FSRef& ref, quint32 whichInfo, CatalogInfo* info);
// The same for the entry `name` of the open folder dirFd.
int getCatalogInfoAt(int dirFd, const QByteArray& name, quint32 whichInfo, CatalogInfo* info);

// Finder information: zeros when the item has none. Writing rewrites the whole 32 bytes (and removes
// the attribute when they are all zero).
int readFinderInfo(const QString& nativePath, FinderInfo* info);
int writeFinderInfo(const QString& nativePath, const FinderInfo& info);
// The same for a path already in the system's bytes.
int readFinderInfo(const QByteArray& nativePath, FinderInfo* info);
int writeFinderInfo(const QByteArray& nativePath, const FinderInfo& info);
// Read-modify-write of the flags or of the label bits.
int changeFinderFlags(const QString& nativePath, quint16 setMask, quint16 clearMask);
int setFinderLabel(const QString& nativePath, int label);

// An open folder read in batches, never following symbolic links.
class DirectoryReader {
public:
    struct Entry {
        QByteArray name;
        CatalogInfo info;
    };

    DirectoryReader() = default;
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Opens a folder by its native path, or a subfolder by name relative to an open reader.
    int open(const QString& nativePath);
    int open(const QByteArray& nativePath);
    int open(const NativePath& nativePath);
    int openAt(const DirectoryReader& parent, const QByteArray& name);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The (device, inode) of the open folder.
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

    // Reads up to `maximum` entries ("." and ".." left out). Answers 0 while more may follow,
    // kNoMoreItemsErr with the last batch (possibly empty), another status on failure. With a pool that
    // has helpers, the entries' catalog information is read side by side on its threads, a few batches
    // ahead: the same batches, entries, information and statuses as without, but for an entry that
    // changes or goes after it was read ahead (it is given as it was read).
    int readBulk(int maximum, quint32 whichInfo, std::vector<Entry>* entries, CatalogReadPool* pool = nullptr);

private:
    int adopt(int fd);
    void close();
    // A read lists its batch's names, then reads their catalog information. Pooled reads list and read a
    // few batches ahead of the caller, so that the helpers are woken once for all of them; the entries
    // wait here and are handed out a batch at a time.
    int takeAhead(int maximum, quint32 whichInfo, std::vector<Entry>* entries, CatalogReadPool* pool);
    void readAhead(size_t target, quint32 whichInfo, CatalogReadPool* pool);
    static void readCatalogs(Entry* entries, size_t count, int fd, quint32 whichInfo, CatalogReadPool* pool,
                             std::vector<int>* statuses);

    std::vector<Entry> m_ahead;
    size_t m_aheadAt = 0;
    quint32 m_aheadWhich = 0;
    int m_aheadEnd = 0;  // how the listing ended, 0 while it goes on

    int m_fd = -1;
    void* m_dir = nullptr;  // DIR*
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Alias records: our own small serialized record of an item (native path, device, inode and the
// name of its volume), resolved by path first, then by inode on the same volume. A record whose
// volume is no longer mounted answers kNoSuchVolumeErr.
QByteArray makeAliasRecord(const FSRef& ref);
FSRef resolveAliasRecord(const QByteArray& record, int* status);

}  // namespace pl

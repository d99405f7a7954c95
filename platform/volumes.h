#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <sys/types.h>

// Mounted volumes as a file manager shows them, and the one pair of conversions between the stored
// form "/Volumes/<volume name>/..." and native paths. Read from /proc/self/mountinfo, re-read when
// the kernel reports a change.
namespace pl {

inline constexpr char kVolumesFolder[] = "/Volumes";

struct Volume {
    QString name;        // unique among the listed volumes; a "/" of a label is written ":"
    QString mountPoint;  // native
    QString source;      // device or share
    QString fsType;
    dev_t device = 0;    // the file system's device number (st_dev of its items)
    int mountId = 0;
    bool isStartup = false;
    bool isNetwork = false;
    bool isReadOnly = false;
};

// File systems of the kernel's own (proc, sysfs, cgroup ...): never volumes, never walked.
bool isPseudoFileSystemType(const QString& fsType);
// Network shares (NFS, SMB, sshfs, WebDAV ...): volumes whatever their source.
bool isNetworkFileSystemType(const QString& fsType);

// The parsed table: the startup volume first, then the other volumes by name; neither their names nor
// their order depend on the order in which they were mounted.
class MountTable {
public:
    // labels: real device path -> label (as /dev/disk/by-label names them, unescaped).
    static MountTable fromMountInfo(const QByteArray& mountInfo, const QHash<QString, QString>& labels,
                                    const QString& hostName);

    const QList<Volume>& volumes() const { return m_volumes; }
    const Volume* startupVolume() const;
    const Volume* volumeNamed(const QString& name) const;      // names compared in NFKD
    const Volume* volumeForNativePath(const QString& path) const;  // longest mount point containing it
    const Volume* volumeWithMountId(int mountId) const;
    // The type of the file system a path is on, by the innermost mount containing it (any mount, not
    // only volumes); empty when no mount contains it.
    QString fileSystemTypeForNativePath(const QString& path) const;
    // The mount point of that innermost mount; empty when no mount contains it.
    QString mountPointForNativePath(const QString& path) const;

    QString nativePathFromVolumesPath(const QString& path) const;
    QString volumesPathFromNativePath(const QString& path) const;

private:
    struct Mount {
        QString mountPoint;
        QString fsType;
    };
    const Mount* innermostMountOf(const QString& path) const;
    QList<Volume> m_volumes;
    QList<Mount> m_mounts;  // every visible mount, volumes or not
};

// The labels of the block devices (/dev/disk/by-label).
QHash<QString, QString> deviceLabels();

// The current table (cached, re-read on change). A test may put its own mountinfo text in place;
// an empty text goes back to the system's.
MountTable currentMountTable();
void setMountInfoForTesting(const QByteArray& mountInfo, const QHash<QString, QString>& labels = {},
                            const QString& hostName = {});

// The stored form and the native form of a path. "/Volumes/<startup name>/x" and "/x" both name
// "/x"; an item on another volume is "/Volumes/<its name>/...". Paths that name no known volume
// are left as they are.
QString nativePathFromVolumesPath(const QString& path);
QString volumesPathFromNativePath(const QString& nativePath);

// Sizes and counts of a mounted file system.
struct VolumeSpace {
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;
    quint64 usedNodes = 0;   // files and folders together: the file system counts nothing finer
    bool readOnly = false;
};
int volumeSpace(const QString& mountPoint, VolumeSpace* space);

// Tells when the mount table changes (a volume mounted or unmounted), on the thread that made it,
// which must run an event loop. Without the kernel's table nothing is ever reported.
class MountTableWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountTableWatcher(QObject* parent = nullptr);
    ~MountTableWatcher() override;

signals:
    void mountTableChanged();

private:
    int fd_ = -1;
};

}  // namespace pl

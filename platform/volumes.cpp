/*
 * Turns the text of the kernel's mount table into a list of volumes with unique names, and answers
 * questions about paths by comparing them as text with the mount points. fromMountInfo builds the
 * whole table at once, and the lookups only read it. The process keeps one parsed table behind a
 * mutex; currentMountTable asks the kernel, through a descriptor kept open for that, whether to
 * parse again, and hands out a copy. The free path conversions work on that copy, while
 * volumeSpace asks the file system directly. MountTableWatcher has a descriptor of its own, so it
 * and the cache each notice every change.
 */
#include "platform/volumes.h"

#include "platform/fileref.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSocketNotifier>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pl {

namespace {

constexpr char kMountInfoFile[] = "/proc/self/mountinfo";
constexpr char kLabelsFolder[] = "/dev/disk/by-label";

// File systems of shares that a file manager lists as network volumes.
const QSet<QString>& networkTypes()
{
    // Allocated once and never deleted, so no destructor takes the set away at exit while other
    // code may still look a type up.
    static const QSet<QString>& types = *new QSet<QString>{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),      QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("afpfs"),      QStringLiteral("fuse.afpfs"),
        QStringLiteral("davfs"),      QStringLiteral("fuse.davfs2"), QStringLiteral("9p"),
        QStringLiteral("fuse.rclone"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"),
    };
    return types;
}

// A mount of one of these types still enters the table's list of mounts, so a path below /proc
// reports "proc", but it never becomes a volume.
const QSet<QString>& pseudoTypes()
{
    static const QSet<QString>& types = *new QSet<QString>{
        QStringLiteral("proc"),       QStringLiteral("sysfs"),     QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),    QStringLiteral("cgroup2"),
        QStringLiteral("debugfs"),    QStringLiteral("tracefs"),   QStringLiteral("securityfs"),
        QStringLiteral("pstore"),     QStringLiteral("bpf"),       QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),    QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),      QStringLiteral("selinuxfs"),
    };
    return types;
}

// Places the system keeps its own boot and package images; not volumes a user searches.
bool isSystemMountPoint(const QString& mountPoint)
{
    // Only whole path components match: "/boot" and "/boot/efi" do, "/bootcamp" does not.
    for (const char* prefix : {"/boot", "/efi", "/snap"}) {
        const QString p = QLatin1String(prefix);
        if (mountPoint == p || mountPoint.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}

// mountinfo writes space, tab, line feed and backslash as \ooo.
QString unescapeOctal(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // "My\040Disk" becomes "My Disk": 040 octal is 32, a space. The three digits are skipped
        // here and the backslash by the loop's own step. A backslash without three octal digits
        // after it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            const int value = ok ? digits.toInt(&ok, 8) : 0;
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return decodeNativePath(out);
}

// udev writes unsafe characters of labels as \xHH.
QString unescapeHex(const QString& name)
{
    // Works on bytes because each \xHH stands for a byte, not a character: "\xc3\xa9" gives two
    // bytes that only together decode to one "é".
    QByteArray bytes = QFile::encodeName(name);
    QByteArray out;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

// The form in which names are compared for equality: a composed "é" and an "e" with a combining
// accent become the same text. Case is kept, so "Data" and "data" stay two names.
QString normalized(const QString& s)
{
    return s.normalized(QString::NormalizationForm_KD);
}

// Names in the order a person reads them, whatever their case or composition.
int byName(const QString& a, const QString& b)
{
    // Gives 0 for "Data" and "data", which count as different names elsewhere; the sorts that use
    // it are stable, so such pairs keep the order they had.
    return QString::compare(normalized(a), normalized(b), Qt::CaseInsensitive);
}

QString lastComponent(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The character after the mount point must be a slash: "/media/a" holds "/media/a/x" but not
// "/media/ab". Reading it is within bounds, because a path that starts with the mount point and
// differs from it is longer.
bool isInside(const QString& path, const QString& mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

// One line of mountinfo. root is the folder of the file system that is mounted, "/" when it is
// mounted whole; options are those of this mount.
struct Row {
    int mountId = 0;
    dev_t device = 0;
    QString root;
    QString mountPoint;
    QString options;
    QString fsType;
    QString source;
};

std::optional<Row> parseRow(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(' ');
    // The number of optional fields before the "-" varies, so type and source are found from the
    // dash. In "41 28 8:17 / /media/usb rw shared:5 - vfat /dev/sdb1 rw" it is field 7, the type
    // field 8 and the source field 9. Six fixed fields must come before it.
    const int dash = fields.indexOf("-");
    if (fields.size() < 7 || dash < 6 || dash + 2 >= fields.size())
        return std::nullopt;
    Row row;
    bool ok = false;
    row.mountId = fields[0].toInt(&ok);
    if (!ok)
        return std::nullopt;
    const QList<QByteArray> numbers = fields[2].split(':');
    if (numbers.size() != 2)
        return std::nullopt;
    bool okMajor = false;
    bool okMinor = false;
    row.device = makedev(numbers[0].toUInt(&okMajor), numbers[1].toUInt(&okMinor));
    if (!okMajor || !okMinor)
        return std::nullopt;
    row.root = unescapeOctal(fields[3]);
    row.mountPoint = unescapeOctal(fields[4]);
    row.options = QString::fromLatin1(fields[5]);
    row.fsType = unescapeOctal(fields[dash + 1]);
    row.source = unescapeOctal(fields[dash + 2]);
    // The path lookups compare absolute paths, so a mount point that is not absolute is of no use
    // to them.
    if (!row.mountPoint.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return row;
}

// Follows links such as those in /dev/mapper to the device itself, the form in which deviceLabels
// keys its labels. A source that is no existing file, such as "server:/export", comes back
// unchanged.
QString realDevicePath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

}  // namespace

bool isPseudoFileSystemType(const QString& fsType)
{
    return pseudoTypes().contains(fsType);
}

bool isNetworkFileSystemType(const QString& fsType)
{
    return networkTypes().contains(fsType);
}

// Goes through the lines in the kernel's order first, since a later mount can hide an earlier one,
// and only then sorts, drops repeated file systems and gives names. Lines that cannot be parsed
// are skipped.
MountTable MountTable::fromMountInfo(const QByteArray& mountInfo, const QHash<QString, QString>& labels,
                                     const QString& hostName)
{
    std::optional<Row> startup;
    QList<Row> others;
    QList<Mount> mounts;
    for (const QByteArray& rawLine : mountInfo.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<Row> row = parseRow(line);
        if (!row)
            continue;
        // A later mount at the same point hides the earlier one.
        for (int i = others.size() - 1; i >= 0; --i) {
            if (others[i].mountPoint == row->mountPoint)
                others.removeAt(i);
        }
        // Both lists are cleared before the filters below run, so a tmpfs mounted over a stick's
        // mount point also takes the stick out of the volumes.
        for (int i = mounts.size() - 1; i >= 0; --i) {
            if (mounts[i].mountPoint == row->mountPoint)
                mounts.removeAt(i);
        }
        // Added before any filter, because the type of a path must be right on mounts that are no
        // volumes too.
        mounts.append({row->mountPoint, row->fsType});
        if (isPseudoFileSystemType(row->fsType))
            continue;
        if (row->mountPoint == QLatin1String("/")) {
            startup = row;  // whatever the root is (ext4, btrfs, overlay in a container)
            continue;
        }
        const bool isNetwork = networkTypes().contains(row->fsType);
        // A share's source looks like "server:/export", so only file systems that are not shares
        // need a device as their source.
        const bool isBlockDevice = row->source.startsWith(QLatin1String("/dev/"));
        if (!isNetwork && !isBlockDevice)
            continue;  // proc, sysfs, tmpfs, cgroup ...
        // A btrfs subvolume mounted at /home with the root "/@home" is left out here as well; its
        // paths then belong to the volume around it. Shares may show a subfolder as their root and
        // stay.
        if (row->root != QLatin1String("/") && !isNetwork)
            continue;  // a bind mount of a folder of another volume
        if (row->fsType == QLatin1String("squashfs") || isSystemMountPoint(row->mountPoint))
            continue;
        others.append(*row);
    }

    MountTable table;
    table.m_mounts = mounts;
    QSet<dev_t> devices;
    QSet<QString> usedNames;
    // The source is looked up as written first; the file system is asked to resolve it only when
    // that finds no label.
    auto labelOf = [&labels](const Row& row) {
        QString label = labels.value(row.source);
        if (label.isEmpty())
            label = labels.value(realDevicePath(row.source));
        return label;
    };
    // Gives names in the order of the calls: the first volume with a name gets it bare, so the
    // startup volume, added first, keeps its own.
    auto addVolume = [&](const Row& row, QString name, bool isStartup) {
        // The name becomes a single component of a /Volumes path, so it must not contain a slash.
        name.replace(QLatin1Char('/'), QLatin1Char(':'));
        if (name.isEmpty())
            name = hostName.isEmpty() ? QStringLiteral("Startup") : hostName;
        QString unique = name;
        // Numbered names are checked too: with two volumes labelled "USB" and one labelled "USB
        // 1", the second becomes "USB 1" and the third "USB 1 1". The comparison is the one
        // volumeNamed uses, so a name finds one volume only.
        for (int n = 1; usedNames.contains(normalized(unique)); ++n)
            unique = name + QLatin1Char(' ') + QString::number(n);
        usedNames.insert(normalized(unique));
        Volume v;
        v.name = unique;
        v.mountPoint = row.mountPoint;
        v.source = row.source;
        v.fsType = row.fsType;
        v.device = row.device;
        v.mountId = row.mountId;
        v.isStartup = isStartup;
        v.isNetwork = networkTypes().contains(row.fsType);
        v.isReadOnly = row.options.split(QLatin1Char(',')).contains(QLatin1String("ro"));
        table.m_volumes.append(v);
        devices.insert(row.device);
    };

    Row root;
    if (startup) {
        root = *startup;
    } else {
        // With no line for "/", as with an empty text, a bare entry is made for it. The list thus
        // starts with a startup volume in every case, which the last sort below relies on when it
        // skips the first element.
        root.mountPoint = QStringLiteral("/");
        root.root = QStringLiteral("/");
    }
    QString startupName = labelOf(root);
    addVolume(root, startupName.isEmpty() ? hostName : startupName, true);

    // Nothing below depends on the order of mounting, so that the same volumes give the same names and
    // the same list at every start: a file system mounted twice is known by its first mount point, a
    // name shared by several goes bare to the first mount point and with " 1", " 2" to the next ones, and
    // the volumes are listed by name after the startup volume.
    std::sort(others.begin(), others.end(), [](const Row& a, const Row& b) { return a.mountPoint < b.mountPoint; });
    struct Named {
        Row row;
        QString name;
    };
    QList<Named> named;
    for (const Row& row : others) {
        // The startup volume's device is in the set already, so another mount of the root file
        // system is not listed either.
        if (devices.contains(row.device))
            continue;  // the same file system mounted once more
        // Marked here because addVolume, which marks it too, runs only after this loop has ended.
        devices.insert(row.device);
        QString name = labelOf(row);
        if (name.isEmpty())
            name = lastComponent(row.mountPoint);
        named.append({row, name});
    }
    // Stable, so volumes with equal names stay in the order of their mount points, which decides
    // who gets the bare name.
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return byName(a.name, b.name) < 0;
    });
    for (const Named& volume : std::as_const(named))
        addVolume(volume.row, volume.name, false);
    // Sorted again because numbering changes names: labels "USB", "USB", "USB 0" become "USB",
    // "USB 1", "USB 0", and the last two must change places.
    std::stable_sort(table.m_volumes.begin() + 1, table.m_volumes.end(), [](const Volume& a, const Volume& b) {
        return byName(a.name, b.name) < 0;
    });
    return table;
}

// The pointer, like those of the other lookups, points into this table. currentMountTable returns
// a copy, so the caller must keep that copy for as long as it uses the pointer.
const Volume* MountTable::startupVolume() const
{
    for (const Volume& v : m_volumes) {
        if (v.isStartup)
            return &v;
    }
    return nullptr;
}

// Case counts: "usb" does not find "USB".
const Volume* MountTable::volumeNamed(const QString& name) const
{
    const QString wanted = normalized(name);
    for (const Volume& v : m_volumes) {
        if (normalized(v.name) == wanted)
            return &v;
    }
    return nullptr;
}

// Compares text only and follows no links. The startup volume is at "/", so an absolute path that
// no other volume holds falls to it, even when a tmpfs or another unlisted mount lies between.
const Volume* MountTable::volumeForNativePath(const QString& path) const
{
    const Volume* best = nullptr;
    for (const Volume& v : m_volumes) {
        if (isInside(path, v.mountPoint) && (!best || v.mountPoint.size() > best->mountPoint.size()))
            best = &v;
    }
    return best;
}

const Volume* MountTable::volumeWithMountId(int mountId) const
{
    for (const Volume& v : m_volumes) {
        if (v.mountId == mountId)
            return &v;
    }
    return nullptr;
}

// Unlike volumeForNativePath, this sees mounts that are no volumes: for a path below a tmpfs at
// /run it gives the tmpfs, not the startup volume. Two mounts cannot tie, since the table keeps
// one for each mount point.
const MountTable::Mount* MountTable::innermostMountOf(const QString& path) const
{
    const Mount* best = nullptr;
    for (const Mount& mount : m_mounts) {
        if (isInside(path, mount.mountPoint) && (!best || mount.mountPoint.size() > best->mountPoint.size()))
            best = &mount;
    }
    return best;
}

QString MountTable::fileSystemTypeForNativePath(const QString& path) const
{
    const Mount* mount = innermostMountOf(path);
    return mount ? mount->fsType : QString();
}

QString MountTable::mountPointForNativePath(const QString& path) const
{
    const Mount* mount = innermostMountOf(path);
    return mount ? mount->mountPoint : QString();
}

QString MountTable::nativePathFromVolumesPath(const QString& path) const
{
    const QString prefix = QLatin1String(kVolumesFolder) + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return path;
    // In "/Volumes/USB/a" the name starts at 9 and ends before the slash at 12, and the rest,
    // "/a", keeps its slash. With USB mounted at /media/usb the result is "/media/usb/a".
    const int end = path.indexOf(QLatin1Char('/'), prefix.size());
    const QString name = path.mid(prefix.size(), end < 0 ? -1 : end - prefix.size());
    const Volume* v = name.isEmpty() ? nullptr : volumeNamed(name);
    if (!v)
        return path;
    const QString rest = end < 0 ? QString() : path.mid(end);
    // The mount point "/" put before the rest would double the slash, so the rest alone is the
    // path.
    if (v->mountPoint == QLatin1String("/"))
        return rest.isEmpty() ? QStringLiteral("/") : rest;
    // "/Volumes/USB/" gives the mount point without a slash at its end.
    return rest == QLatin1String("/") ? v->mountPoint : v->mountPoint + rest;
}

QString MountTable::volumesPathFromNativePath(const QString& path) const
{
    const Volume* v = volumeForNativePath(path);
    if (!v || v->isStartup)
        return path;
    // Cutting off the mount point's length leaves the slash: "/media/usb/a" without its first 10
    // characters is "/a", and the mount point itself leaves nothing.
    return QLatin1String(kVolumesFolder) + QLatin1Char('/') + v->name + path.mid(v->mountPoint.size());
}

QHash<QString, QString> deviceLabels()
{
    QHash<QString, QString> labels;
    const QDir folder{QString::fromLatin1(kLabelsFolder)};
    // The entries are links to block devices, which Qt lists only when QDir::System is given.
    const QFileInfoList entries = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = entry.canonicalFilePath();
        // A link whose device is gone has no canonical path and is left out.
        if (!target.isEmpty())
            labels.insert(target, unescapeHex(entry.fileName()));
    }
    return labels;
}

namespace {

// The mutex guards all other fields. The descriptor stays open between calls because the kernel
// reports changes for each open descriptor separately. testTable, while set, takes the place of
// table.
struct TableCache {
    QMutex mutex;
    int fd = -1;
    bool loaded = false;
    MountTable table;
    std::optional<MountTable> testTable;
};

TableCache& cache()
{
    static TableCache& c = *new TableCache;
    return c;
}

QByteArray readWholeFd(int fd)
{
    QByteArray text;
    // The descriptor is read many times, so each reading goes back to the start.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    return text;
}

}  // namespace

MountTable currentMountTable()
{
    TableCache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (c.testTable)
        return *c.testTable;
    if (c.fd < 0)
        c.fd = ::open(kMountInfoFile, O_RDONLY | O_CLOEXEC);
    // The first call loads without asking for changes. If the kernel's file cannot be opened, the
    // text is empty and the table holds the startup volume alone.
    bool changed = !c.loaded;
    if (c.fd >= 0 && c.loaded) {
        // The timeout of 0 makes this a question, not a wait, so the lock is held only briefly
        // when nothing has changed.
        pollfd p{c.fd, POLLPRI, 0};
        changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }
    if (changed) {
        const QByteArray text = c.fd >= 0 ? readWholeFd(c.fd) : QByteArray();
        // Labels and host name are read together with the mounts, so they stay as they were until
        // the next change of the mount table.
        c.table = MountTable::fromMountInfo(text, deviceLabels(), QSysInfo::machineHostName());
        c.loaded = true;
    }
    return c.table;
}

void setMountInfoForTesting(const QByteArray& mountInfo, const QHash<QString, QString>& labels,
                            const QString& hostName)
{
    TableCache& c = cache();
    QMutexLocker lock(&c.mutex);
    // The cached table of the system is not touched; once the test table is gone, the next call
    // polls for what changed meanwhile.
    if (mountInfo.isEmpty())
        c.testTable.reset();
    else
        c.testTable = MountTable::fromMountInfo(mountInfo, labels, hostName);
}

QString nativePathFromVolumesPath(const QString& path)
{
    // Most paths are native already: no need to look at the table.
    if (!path.startsWith(QLatin1String(kVolumesFolder) + QLatin1Char('/')))
        return path;
    return currentMountTable().nativePathFromVolumesPath(path);
}

QString volumesPathFromNativePath(const QString& nativePath)
{
    return currentMountTable().volumesPathFromNativePath(nativePath);
}

// Returns kNoErr, or the status made from errno, in which case space is left as it was. space may
// be null when only the status is wanted.
int volumeSpace(const QString& mountPoint, VolumeSpace* space)
{
    struct statvfs s {};
    if (::statvfs(encodeNativePath(mountPoint).constData(), &s) != 0)
        return osStatusFromErrno(errno);
    if (space) {
        // Widened before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, more
        // than 32 bits hold.
        space->totalBytes = quint64(s.f_blocks) * s.f_frsize;
        // f_bavail leaves out the blocks reserved for the superuser, so this is what an ordinary
        // user can still write.
        space->freeBytes = quint64(s.f_bavail) * s.f_frsize;
        // The counts are unsigned, so more free nodes than nodes would wrap to a huge number; 0 is
        // given instead.
        space->usedNodes = s.f_files >= s.f_ffree ? quint64(s.f_files - s.f_ffree) : 0;
        space->readOnly = s.f_flag & ST_RDONLY;
    }
    return kNoErr;
}

MountTableWatcher::MountTableWatcher(QObject* parent) : QObject(parent)
{
    // The kernel marks its mount table exceptional (POLLPRI) at every change; each reader has its own mark.
    fd_ = ::open(kMountInfoFile, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Read once before listening, so that the notifier starts from the present state of the table.
    readWholeFd(fd_);
    auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        readWholeFd(fd_);  // clears the mark
        // Sent after the table is read, so a change made while the receivers run raises a new
        // mark. The cache's descriptor has its own, so a receiver that calls currentMountTable
        // gets the new table.
        emit mountTableChanged();
    });
}

MountTableWatcher::~MountTableWatcher()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace pl

/*
 * Checks how the text of a mount table becomes named volumes, and how paths pass between the
 * stored form "/Volumes/<name>/..." and the native one. The first tests parse made-up text into a
 * local table. Others install such text globally with setMountInfoForTesting(), which is where
 * QVFilesUtilities gets the volumes for its disk and folder records, so install must come before
 * the calls under test. TearDown undoes the global settings. The last tests cover system item
 * lists, special folders, icons and images, which need no made-up table.
 */
#include "core/files/QVFilesUtilities.h"
#include "core/state/ApplicationState.h"
#include "files_fixtures.h"
#include "platform/volumes.h"

#include <QColor>
#include <algorithm>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>

using namespace files_fixtures;

namespace {

// A machine with a labelled root, a USB stick whose mount point has a space, two disks labelled alike
// (one mounted inside the other), a network share, and the things that are not volumes.
const QByteArray kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "28 27 0:25 / /tmp rw - tmpfs tmpfs rw\n"
    "40 27 8:17 / /media/ann/USB\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n"
    "41 27 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n"
    "42 41 8:49 / /mnt/data/inner ro,relatime - ext4 /dev/sdd1 rw\n"
    "43 27 0:50 / /net/server/share rw - nfs4 server:/export/share rw\n"
    "44 27 8:33 / /srv/again rw - ext4 /dev/sdc1 rw\n"
    "45 27 254:0 /var/lib/x /etc/hosts rw - ext4 /dev/vda rw\n"
    "46 27 8:81 / /media/ann/Backup rw - ext4 /dev/sdf1 rw\n"
    "47 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "48 27 0:60 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
    "49 27 8:113 / /media/ann/cafe rw - ext4 /dev/sdh1 rw\n"
    "50 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n";

// The keys are the device names that follow the file system type in a mount line. The USB stick
// and the network shares are left out on purpose, so they have to be named after the last part of
// their mount point. "Old/Disk" holds a slash, which cannot stand in a path component and turns
// into a colon.
QHash<QString, QString> labels()
{
    return {{QStringLiteral("/dev/vda"), QStringLiteral("Work")},
            {QStringLiteral("/dev/sdc1"), QStringLiteral("Data")},
            {QStringLiteral("/dev/sdd1"), QStringLiteral("Data")},
            {QStringLiteral("/dev/sdf1"), QStringLiteral("Old/Disk")},
            {QStringLiteral("/dev/sdh1"), QStringLiteral("Caf\u00e9")}};
}

class Volumes : public ::testing::Test {
protected:
    void SetUp() override { SetDefaultVolumeName(QString()); }
    // The mount table and the default volume name are global and outlive the fixture, so a test
    // must not hand its own on to the next.
    void TearDown() override
    {
        pl::setMountInfoForTesting(QByteArray());
        SetDefaultVolumeName(QString());
    }
    QVFilesUtilities files;
};

// Keeps the table's order, so comparing the result checks the names and the sorting at once.
QStringList names(const pl::MountTable& table)
{
    QStringList out;
    for (const pl::Volume& v : table.volumes())
        out << v.name;
    return out;
}

}  // namespace

TEST_F(Volumes, MountInfoGivesTheVolumesAFileManagerShows)
{
    // Eight of the fourteen lines become volumes. /proc, /tmp, the squashfs image and /boot/efi
    // are dropped, and so is /etc/hosts, which shows only a part of the root's file system.
    // /srv/again has the same device number, 8:33, as /mnt/data and is no second volume. Sorting
    // ignores case: "remote" and "share" come before "USB Stick", where a plain comparison would
    // put the capital first.
    const pl::MountTable table = pl::MountTable::fromMountInfo(kMountInfo, labels(), QStringLiteral("box"));
    // The startup volume, then the others by name.
    EXPECT_EQ(names(table), (QStringList{QStringLiteral("Work"), QStringLiteral("Caf\u00e9"), QStringLiteral("Data"),
                                         QStringLiteral("Data 1"), QStringLiteral("Old:Disk"), QStringLiteral("remote"),
                                         QStringLiteral("share"), QStringLiteral("USB Stick")}));
    ASSERT_NE(table.startupVolume(), nullptr);
    EXPECT_EQ(table.startupVolume()->mountPoint, QStringLiteral("/"));
    // The mount's own options decide: the line for /mnt/data/inner says "ro,relatime" before the
    // dash, although the options at its end say rw.
    EXPECT_TRUE(table.volumeNamed(QStringLiteral("Data 1"))->isReadOnly);
    EXPECT_FALSE(table.volumeNamed(QStringLiteral("Data"))->isReadOnly);
    // One share is nfs4 and the other fuse.sshfs, so a kernel network file system and one run
    // through FUSE are both covered.
    EXPECT_TRUE(table.volumeNamed(QStringLiteral("share"))->isNetwork);
    EXPECT_TRUE(table.volumeNamed(QStringLiteral("remote"))->isNetwork);
    // The mount text writes a space as the octal escape \040, which has to be decoded before the
    // path can be used.
    EXPECT_EQ(table.volumeNamed(QStringLiteral("USB Stick"))->mountPoint, QStringLiteral("/media/ann/USB Stick"));

    // A container's overlay root is the startup volume, named after the host without a label.
    const pl::MountTable container = pl::MountTable::fromMountInfo(
        "600 500 0:40 / / rw - overlay overlay rw,lowerdir=/a\n601 600 0:41 / /proc rw - proc proc rw\n", {},
        QStringLiteral("box"));
    EXPECT_EQ(names(container), QStringList{QStringLiteral("box")});
    // Nothing parsable at all: still a startup volume at the root.
    const pl::MountTable garbage = pl::MountTable::fromMountInfo("not a mount table\n1 2\n", {}, QStringLiteral("box"));
    // Neither line has enough fields for a mount, so the startup volume has to be supplied without
    // any input. The next check shows that it also translates paths: "/Volumes/box/x" gives "/x".
    ASSERT_NE(garbage.startupVolume(), nullptr);
    EXPECT_EQ(garbage.nativePathFromVolumesPath(QStringLiteral("/Volumes/box/x")), QStringLiteral("/x"));
}

// The same volumes mounted in another order (a restart, a stick plugged in before the other disk) keep
// their names, their order and the mount point a file system mounted twice is known by.
TEST_F(Volumes, TheOrderOfMountingChangesNeitherNamesNorOrder)
{
    QList<QByteArray> lines = kMountInfo.split('\n');
    // The text ends in a newline, so split() yields an empty last piece. Left in, it would become
    // the first line after reversing.
    lines.removeAll(QByteArray());
    // Now /mnt/data/inner comes before /mnt/data, and /srv/again before both. Handing out names or
    // mount points on a first-come basis would swap "Data" with "Data 1" or move "Data" to
    // /srv/again.
    std::reverse(lines.begin(), lines.end());
    const pl::MountTable inOrder = pl::MountTable::fromMountInfo(kMountInfo, labels(), QStringLiteral("box"));
    const pl::MountTable reversed = pl::MountTable::fromMountInfo(lines.join('\n'), labels(), QStringLiteral("box"));
    // Has to be an ASSERT: the loop below indexes both lists by the length of one.
    ASSERT_EQ(names(reversed), names(inOrder));
    for (qsizetype i = 0; i < inOrder.volumes().size(); ++i)
        EXPECT_EQ(reversed.volumes().at(i).mountPoint, inOrder.volumes().at(i).mountPoint) << names(inOrder).at(i).toStdString();
    EXPECT_EQ(reversed.volumeNamed(QStringLiteral("Data"))->mountPoint, QStringLiteral("/mnt/data"));
    EXPECT_EQ(reversed.volumeNamed(QStringLiteral("Data 1"))->mountPoint, QStringLiteral("/mnt/data/inner"));
}

TEST_F(Volumes, StoredFormAndNativeFormBothWays)
{
    const pl::MountTable table = pl::MountTable::fromMountInfo(kMountInfo, labels(), QStringLiteral("box"));
    struct Case {
        QString stored, native;
        bool backToStored;  // the native path turns back into the stored form (not so on the startup volume)
    };
    // "innerX" guards the prefix match: /mnt/data/innerX starts with the letters of
    // /mnt/data/inner but lies on "Data", so a match must end at a slash. /mnt/data/inner/x lies
    // below both mount points and goes to the longer one. In "12:30 notes" the colon is part of a
    // file name and stays, as only volume names have a slash replaced.
    const QList<Case> cases{
        {QStringLiteral("/Volumes/Work/home/ann"), QStringLiteral("/home/ann"), false},
        {QStringLiteral("/Volumes/Work"), QStringLiteral("/"), false},
        {QStringLiteral("/Volumes/USB Stick/12:30 notes/c d.txt"), QStringLiteral("/media/ann/USB Stick/12:30 notes/c d.txt"), true},
        {QStringLiteral("/Volumes/USB Stick"), QStringLiteral("/media/ann/USB Stick"), true},
        {QStringLiteral("/Volumes/Data/x"), QStringLiteral("/mnt/data/x"), true},
        {QStringLiteral("/Volumes/Data/innerX/y"), QStringLiteral("/mnt/data/innerX/y"), true},
        {QStringLiteral("/Volumes/Data 1/x"), QStringLiteral("/mnt/data/inner/x"), true},
        {QStringLiteral("/Volumes/Data 1"), QStringLiteral("/mnt/data/inner"), true},
        {QStringLiteral("/Volumes/Old:Disk/f"), QStringLiteral("/media/ann/Backup/f"), true},
        {QStringLiteral("/Volumes/share/doc"), QStringLiteral("/net/server/share/doc"), true},
        {QStringLiteral("/Volumes/Caf\u00e9/a"), QStringLiteral("/media/ann/cafe/a"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(table.nativePathFromVolumesPath(c.stored), c.native);
        // Native paths on the startup volume come back unchanged, so "/home/ann" does not become
        // "/Volumes/Work/home/ann" again. The two directions are therefore not exact opposites.
        EXPECT_EQ(table.volumesPathFromNativePath(c.native), c.backToStored ? c.stored : c.native);
    }
    // Paths that name no volume stay as they are; a volume name in another normal form still matches.
    for (const QString& path : {QStringLiteral("/Volumes/Unknown/x"), QStringLiteral("/Volumes"),
                                QStringLiteral("/Volumes/"), QStringLiteral("/Volumes/work/x"), QStringLiteral("relative")})
        EXPECT_EQ(table.nativePathFromVolumesPath(path), path);
    // The label uses the single character U+00E9, while this path spells it as e followed by the
    // combining accent U+0301. Both must find the same volume. Case is not forgiven in the same
    // way: "/Volumes/work/x" above stays as it is.
    EXPECT_EQ(table.nativePathFromVolumesPath(QStringLiteral("/Volumes/Cafe\u0301/a")), QStringLiteral("/media/ann/cafe/a"));
    // The mount points of what is not a volume belong to the volume below them.
    EXPECT_EQ(table.volumesPathFromNativePath(QStringLiteral("/proc/1")), QStringLiteral("/proc/1"));
    // This is the second mount of the file system known as "Data". The path is not rewritten to
    // that volume but counts as lying on the startup volume, so it stays native.
    EXPECT_EQ(table.volumesPathFromNativePath(QStringLiteral("/srv/again/z")), QStringLiteral("/srv/again/z"));
}

// Puts real scratch folders into a made-up mount table, so that the volumes have believable names
// and flags while their contents can be created and read on disk.
class RealVolumes : public Volumes {
protected:
    void SetUp() override
    {
        Volumes::SetUp();
        data = makeScratchFolder(QStringLiteral("vol-data"));
        net = makeScratchFolder(QStringLiteral("vol-net"));
        network = makeScratchFolder(QStringLiteral("vol-network"));
    }
    // Replaces the global table, so a test can call it again to change the set of volumes. The
    // folder paths go in without octal escapes, so they must not contain spaces, which separate
    // the fields.
    void install(bool withNetwork)
    {
        QByteArray text = "27 1 254:0 / / rw - ext4 /dev/vda rw\n";
        // The leading 60 is the mount ID that comes back as driveRefNum, and "ro" is what makes
        // the record locked. Only the text says read-only: the folder itself stays writable for
        // the tests.
        text += "60 27 8:17 / " + QFile::encodeName(data) + " ro - ext4 /dev/sdb1 rw\n";
        text += "61 27 8:33 / " + QFile::encodeName(net) + " rw - ext4 /dev/sdc1 rw\n";
        if (withNetwork)
            text += "62 27 8:49 / " + QFile::encodeName(network) + " rw - ext4 /dev/sdd1 rw\n";
        pl::setMountInfoForTesting(text,
                                   {{QStringLiteral("/dev/sdb1"), QStringLiteral("Data")},
                                    {QStringLiteral("/dev/sdc1"), QStringLiteral("net")},
                                    {QStringLiteral("/dev/sdd1"), QStringLiteral("Network")}},
                                   QStringLiteral("testhost"));
    }
    QString data, net, network;
};

TEST_F(RealVolumes, VolumesLocationArrayListsDiskRecords)
{
    install(true);
    const QVariantList records = files.volumesLocationArray();
    QStringList listed;
    for (const QVariant& r : records)
        listed << r.toMap().value(QStringLiteral("name")).toString();
    // "net" is a disk named like the Mac's automounter point, not one: it is listed.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("testhost"), QStringLiteral("Data"), QStringLiteral("net"),
                                   QStringLiteral("Network")}));
    // SetUp cleared this name, so it was set on the way here, from the volume mounted at the root.
    EXPECT_EQ(DefaultVolumeName(), QStringLiteral("testhost"));

    const QVariantMap startup = records.first().toMap();
    EXPECT_EQ(startup.value(QStringLiteral("path")).toString(), QStringLiteral("/Volumes/testhost"));
    EXPECT_TRUE(startup.value(QStringLiteral("isDisk")).toBool());
    // The table is made up but "/" is real, so the sizes differ between machines. Only their
    // relation can be checked, and for the counts only that they are there.
    EXPECT_GT(startup.value(QStringLiteral("totSize")).toULongLong(), 0u);
    EXPECT_GE(startup.value(QStringLiteral("totSize")).toULongLong(), startup.value(QStringLiteral("freeSize")).toULongLong());
    EXPECT_TRUE(startup.contains(QStringLiteral("filesCount")));
    EXPECT_TRUE(startup.contains(QStringLiteral("foldersCount")));
    const QVariantMap dataRecord = records.at(1).toMap();
    EXPECT_EQ(dataRecord.value(QStringLiteral("path")).toString(), QStringLiteral("/Volumes/Data"));
    EXPECT_TRUE(dataRecord.value(QStringLiteral("isLocked")).toBool());  // mounted read-only
    EXPECT_FALSE(startup.value(QStringLiteral("isLocked")).toBool());

    const QVariantList entries = files.volumesArray();
    // Stops the test before the indexed reads below if an entry is missing. The order is that of
    // the records above: startup volume, Data, net, Network.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(2).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("net"));
    EXPECT_EQ(entries.at(1).toMap().value(QStringLiteral("path")).toString(), QStringLiteral("/Volumes/Data"));
    EXPECT_EQ(entries.at(1).toMap().value(QStringLiteral("driveRefNum")).toUInt(), 60u);

    // Without a volume named "Network" nothing stands at /Volumes/Network here, so nothing is added.
    install(false);
    // Leaves testhost, Data and net.
    EXPECT_EQ(files.volumesLocationArray().size(), 3);
}

TEST_F(RealVolumes, DirectoryInfoForPath)
{
    install(true);
    // The result is dropped on purpose. The test above finds the default volume name set once the
    // table is installed and this has run, and this test starts from the same state.
    files.volumesLocationArray();
    QDir().mkpath(child(data, QStringLiteral("sub folder")));
    // The Contents folder inside makes this a package rather than an ordinary folder, and packages
    // get no record.
    QDir().mkpath(child(data, QStringLiteral("Viewer.app/Contents")));
    ASSERT_TRUE(writeFile(child(data, QStringLiteral("Recent.savedSearch")), "<plist/>"));
    ASSERT_TRUE(writeFile(child(data, QStringLiteral("plain.txt")), "x"));

    const QVariantMap root = files.directoryInfoForPath(QStringLiteral("/"));
    EXPECT_TRUE(root.value(QStringLiteral("isDisk")).toBool());
    EXPECT_EQ(root.value(QStringLiteral("name")).toString(), QStringLiteral("testhost"));
    // The record uses the stored form even for the root, unlike volumesPathFromNativePath(), which
    // leaves startup paths native.
    EXPECT_EQ(root.value(QStringLiteral("path")).toString(), QStringLiteral("/Volumes/testhost"));

    // The mount point and its stored form have to lead to the same disk record.
    for (const QString& path : {data, QStringLiteral("/Volumes/Data")}) {
        const QVariantMap disk = files.directoryInfoForPath(path);
        EXPECT_TRUE(disk.value(QStringLiteral("isDisk")).toBool()) << path.toStdString();
        EXPECT_EQ(disk.value(QStringLiteral("name")).toString(), QStringLiteral("Data"));
        EXPECT_TRUE(disk.value(QStringLiteral("isLocked")).toBool());
    }

    const QVariantMap folder = files.directoryInfoForPath(QStringLiteral("/Volumes/Data/sub folder"));
    EXPECT_FALSE(folder.value(QStringLiteral("isDisk")).toBool());
    EXPECT_FALSE(folder.value(QStringLiteral("isSmartFolder")).toBool());
    EXPECT_EQ(folder.value(QStringLiteral("name")).toString(), QStringLiteral("sub folder"));
    EXPECT_EQ(folder.value(QStringLiteral("path")).toString(), QStringLiteral("/Volumes/Data/sub folder"));

    const QString home = makeScratchFolder(QStringLiteral("on-startup"));
    const QVariantMap startupFolder = files.directoryInfoForPath(home);
    // The native path is absolute and brings its own slash, so it is simply appended to the
    // volume's stored path.
    EXPECT_EQ(startupFolder.value(QStringLiteral("path")).toString(), QStringLiteral("/Volumes/testhost") + home);

    // On disk this is a file, but it stands for a folder of search results and so gets a record,
    // where plain.txt gets none.
    const QVariantMap smart = files.directoryInfoForPath(child(data, QStringLiteral("Recent.savedSearch")));
    EXPECT_TRUE(smart.value(QStringLiteral("isSmartFolder")).toBool());
    EXPECT_FALSE(smart.value(QStringLiteral("isDisk")).toBool());

    EXPECT_TRUE(files.directoryInfoForPath(child(data, QStringLiteral("plain.txt"))).isEmpty());
    EXPECT_TRUE(files.directoryInfoForPath(child(data, QStringLiteral("Viewer.app"))).isEmpty());
    EXPECT_TRUE(files.directoryInfoForPath(child(data, QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(files.directoryInfoForPath(QString()).isEmpty());

    // A link as the last name stands for what it leads to (a folder chosen through it in a file panel).
    const struct {
        const char* link;
        // Relative to the data folder unless it starts with a slash, as the volume's own path
        // does.
        QString target;
        QString path;  // of the record; empty: no record
    } links[] = {
        {"to folder", QStringLiteral("sub folder"), QStringLiteral("/Volumes/Data/sub folder")},
        {"to link", QStringLiteral("to folder"), QStringLiteral("/Volumes/Data/sub folder")},
        {"to smart", QStringLiteral("Recent.savedSearch"), QStringLiteral("/Volumes/Data/Recent.savedSearch")},
        {"to volume", data, QStringLiteral("/Volumes/Data")},
        {"to file", QStringLiteral("plain.txt"), QString()},
        {"to package", QStringLiteral("Viewer.app"), QString()},
        {"dangling", QStringLiteral("missing"), QString()},
    };
    // The order of the rows matters, because each link is made just before it is looked up. "to
    // link" leads to "to folder", which must exist by then.
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        const QString target = l.target.startsWith(QLatin1Char('/')) ? l.target : child(data, l.target);
        ASSERT_TRUE(QFile::link(target, child(data, QString::fromLatin1(l.link))));
        const QVariantMap record = files.directoryInfoForPath(QStringLiteral("/Volumes/Data/") + QString::fromLatin1(l.link));
        // An empty record has no "path" key, and value() then gives an empty string. That is what
        // the rows without a record expect.
        EXPECT_EQ(record.value(QStringLiteral("path")).toString(), l.path);
    }
    EXPECT_EQ(files.directoryInfoForPath(QStringLiteral("/Volumes/Data/to folder")).value(QStringLiteral("name")).toString(),
              QStringLiteral("sub folder"));
}

TEST_F(Volumes, TheKernelsFileSystemsAreNeverVolumesNorFoldersToSearch)
{
    // Some of them even name a device as their source.
    const QByteArray text = "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                            "21 27 0:20 / /proc rw,relatime - proc /dev/proc rw\n"
                            "22 27 0:21 / /sys rw - sysfs /dev/sysfs rw\n"
                            "23 22 0:22 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                            "24 27 0:5 / /dev rw - devtmpfs udev rw\n"
                            "25 27 0:23 / /media/auto rw - autofs /dev/auto rw\n"
                            "26 27 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n";
    // Since /dev/proc, /dev/sysfs and /dev/auto look like disks, the source alone cannot decide;
    // the type has to. With no labels given, the root takes the host name and the stick the last
    // part of its mount point.
    const pl::MountTable table = pl::MountTable::fromMountInfo(text, {}, QStringLiteral("box"));
    EXPECT_EQ(names(table), (QStringList{QStringLiteral("box"), QStringLiteral("stick")}));
    struct Case {
        const char* path;
        const char* type;
    };
    // The longest mount point above a path decides: /sys/fs/cgroup/x gives cgroup2, not sysfs, and
    // /home/ann falls back to the root's ext4. /dev/shm has no line of its own in this table and
    // so counts as devtmpfs, whatever the running machine mounts there.
    for (const Case& c : {Case{"/proc/self/map_files", "proc"}, Case{"/sys/fs/cgroup/x", "cgroup2"},
                          Case{"/sys/kernel", "sysfs"}, Case{"/dev/shm", "devtmpfs"}, Case{"/home/ann", "ext4"},
                          Case{"/media/stick/a", "vfat"}}) {
        const QString type = table.fileSystemTypeForNativePath(QString::fromLatin1(c.path));
        EXPECT_EQ(type, QString::fromLatin1(c.type)) << c.path;
        // Every type in the list except ext4 and vfat has to count as pseudo. Wrapping in
        // QByteArray compares the text, where bare pointers would compare addresses.
        EXPECT_EQ(pl::isPseudoFileSystemType(type), QByteArray(c.type) != "ext4" && QByteArray(c.type) != "vfat")
            << c.path;
    }
    // QVFilesUtilities does not see the local table, so the same text has to be installed
    // globally.
    pl::setMountInfoForTesting(text, {}, QStringLiteral("box"));
    EXPECT_TRUE(files.directoryInfoForPath(QStringLiteral("/proc")).isEmpty());
    EXPECT_TRUE(files.directoryInfoForPath(QStringLiteral("/proc/self")).isEmpty());
    // Shows that the empty records above come from the file system type and not from a table that
    // failed to load.
    EXPECT_FALSE(files.directoryInfoForPath(QStringLiteral("/")).isEmpty());
}

TEST_F(Volumes, SystemItemsAndSpecialFolders)
{
    const QStringList invisible = files.invisibleSystemItems();
    // The size is asserted first because the checks below read by position.
    ASSERT_EQ(invisible.size(), 32);
    EXPECT_EQ(invisible.first(), QStringLiteral("home"));
    // The newline belongs to the entry, so trimming or tidying the list would fail here.
    EXPECT_EQ(invisible.at(13), QStringLiteral(".Archived_Directories\n"));
    EXPECT_EQ(invisible.last(), QStringLiteral(".Archived_Directories?"));
    EXPECT_EQ(files.visibleSystemItems(), (QStringList{QStringLiteral("Library"), QStringLiteral("System"),
                                                       QStringLiteral("System Folder")}));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The first lookup needs the folder to be absent; once it is made again, the same call must
    // prefer it to the fallback.
    QDir(documents).removeRecursively();
    EXPECT_EQ(files.defaultSystemFolder(pl::fourCharCode("docs"), QStringLiteral("/fallback")), QStringLiteral("/fallback"));
    EXPECT_FALSE(QFileInfo::exists(documents));  // looked for, never made
    QDir().mkpath(documents);
    EXPECT_EQ(files.defaultSystemFolder(pl::fourCharCode("docs"), QStringLiteral("/fallback")), documents);
    EXPECT_EQ(files.defaultSystemFolder(pl::fourCharCode("zzzz"), QStringLiteral("/fallback")), QStringLiteral("/fallback"));
    // isNull() is stricter than isEmpty(): the null fallback has to come back as null, not as an
    // empty string.
    EXPECT_TRUE(files.defaultSystemFolder(pl::fourCharCode("zzzz"), QString()).isNull());
}

TEST_F(Volumes, IconsAtTheRequestedSize)
{
    const QString folder = makeScratchFolder(QStringLiteral("icons"));
    const QString file = child(folder, QStringLiteral("doc.txt"));
    ASSERT_TRUE(writeFile(file, "x"));
    ASSERT_TRUE(makeLink(file, child(folder, QStringLiteral("alias"))));

    EXPECT_FALSE(files.iconForItemPath(file).isNull());
    EXPECT_TRUE(files.iconOfItem(child(folder, QStringLiteral("missing")), pl::FSRef(), QSizeF(16, 16)).isNull());

    const QImage plain = files.iconOfItem(file, pl::FSRef(), QSizeF(48, 48));
    ASSERT_FALSE(plain.isNull());
    // This size is the pixel size divided by the device pixel ratio, so a 96 x 96 pixel image at
    // ratio 2 passes as well.
    EXPECT_EQ(plain.deviceIndependentSize(), QSizeF(48, 48));

    const QImage alias = files.iconOfItem(child(folder, QStringLiteral("alias")), pl::FSRef(), QSizeF(16, 16));
    ASSERT_FALSE(alias.isNull());
    EXPECT_EQ(alias.deviceIndependentSize(), QSizeF(16, 16));
    // The badge sits in the lower left corner.
    const QImage aliasLarge = files.iconOfItem(child(folder, QStringLiteral("alias")), pl::FSRef(), QSizeF(64, 64));
    // The plain icon is drawn at the same size so that the two differ by the badge and not by
    // scaling. In a 64 x 64 pixel image the compared square covers columns 0 to 23 and rows 40 to
    // 63.
    const QImage plainLarge = files.iconOfItem(file, pl::FSRef(), QSizeF(64, 64));
    EXPECT_NE(aliasLarge.copy(0, 40, 24, 24), plainLarge.copy(0, 40, 24, 24));

    // With only a reference, the reference's item is read.
    qint32 status = 0;
    const pl::FSRef ref = files.fsRefFromPath(file, &status);
    EXPECT_FALSE(files.iconOfItem(QString(), ref, QSizeF(16, 16)).isNull());

    QImage solid(20, 20, QImage::Format_ARGB32_Premultiplied);
    solid.fill(QColor(255, 0, 0));
    const QImage ghost = files.ghostIconWithIcon(solid, QSizeF(32, 32));
    EXPECT_EQ(ghost.deviceIndependentSize(), QSizeF(32, 32));
    // The icon is 20 x 20 on a 32 x 32 canvas and keeps its size near the upper left. Centred, it
    // would start at 6 and leave (5, 5) clear; stretched, it would cover (30, 30). The tolerance
    // takes in both 127/255 and 128/255.
    EXPECT_NEAR(ghost.pixelColor(5, 5).alphaF(), 0.5, 0.02);
    EXPECT_EQ(ghost.pixelColor(30, 30).alpha(), 0);
}

TEST_F(Volumes, ImageWithPath)
{
    const QString folder = makeScratchFolder(QStringLiteral("images"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(child(folder, QStringLiteral("p.png"))));
    // The picture is twice as wide as it is high, yet the result has exactly the size asked for.
    // How the picture fills that square is not checked.
    const QImage sized = files.imageWithPath(child(folder, QStringLiteral("p.png")), QSizeF(10, 10));
    EXPECT_EQ(sized.deviceIndependentSize(), QSizeF(10, 10));
    ASSERT_TRUE(writeFile(child(folder, QStringLiteral("bad.png")), "not an image"));
    // A file that cannot be decoded and one that does not exist must end alike, in an image
    // without any area instead of a blank one of the requested size.
    EXPECT_TRUE(files.imageWithPath(child(folder, QStringLiteral("bad.png")), QSizeF(10, 10)).size().isEmpty());
    EXPECT_TRUE(files.imageWithPath(child(folder, QStringLiteral("none.png")), QSizeF(10, 10)).size().isEmpty());
}

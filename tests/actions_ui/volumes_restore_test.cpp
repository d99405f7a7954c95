// Restore across volumes: the items of a volume that is not mounted stay recorded, the Restore window
// says which volume they wait for, and they come back once it is mounted again, wherever it is mounted;
// a volume that does not answer holds back only its own items, never the window.
#include "tests/common/loop_device.h"
#include "tests/common/run_tool.h"
#include "safety_harness.h"

#include "actions/QVSVTrashRecord.h"
#include "actions/ui/QVSVRestore.h"
#include "platform/diskids.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace actions_test;
using actions::FileOp;
using actions::FileOps;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

const QString kUid = QString::number(::getuid());

QVSVMoveSettings quietSettings()
{
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    return settings;
}

int rowMatching(const QVSVRestore& restore, const QRegularExpression& pattern)
{
    for (int row = 0; row < restore.items().size(); ++row)
        if (pattern.match(restore.items().at(row).name).hasMatch())
            return row;
    return -1;
}

// The row whose text matches once the looks at its entries' volumes have answered.
int waitForRow(const QVSVRestore& restore, const QRegularExpression& pattern)
{
    int row = -1;
    static_cast<void>(
        QTest::qWaitFor([&] { return (row = rowMatching(restore, pattern)) >= 0; }, testing_support::stretchedMs(10000)));
    return row;
}

QString rowNames(const QVSVRestore& restore)
{
    QStringList names;
    for (const QVSVRestore::Row& row : restore.items())
        names.append(row.name);
    return names.join(QLatin1Char('\n'));
}

// Ticks the one row and presses Restore.
void restoreRow(QVSVRestore& restore, int row)
{
    restore.setChecked(row, true);
    restore.restoreAction(1);
}

// A volume of the test's own mount table: a folder standing in for its mount point, known by identity.
struct StandInVolume {
    QString source;  // "/dev/..." as the table names it
    pl::VolumeIdentity identity;
    QString mountedAt;  // empty while it is not mounted
};

// The table names each stand-in by a device number of its own (the table lists a device once); its
// items are those of the scratch folder's file system.
QByteArray mountInfoOf(const QList<StandInVolume>& volumes, dev_t device)
{
    QByteArray text = "1 0 " + QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device))
        + " / / rw - ext4 /dev/root rw\n";
    for (int i = 0; i < volumes.size(); ++i)
        if (!volumes.at(i).mountedAt.isEmpty())
            text += QByteArray::number(10 + i) + " 1 250:" + QByteArray::number(i) + " / "
                + pl::encodeNativePath(volumes.at(i).mountedAt) + " rw - ext4 " + volumes.at(i).source.toUtf8() + " rw\n";
    return text;
}

class StandInVolumes : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("volumes-restore"));
        struct stat st {};
        ASSERT_EQ(::stat(pl::encodeNativePath(root).constData(), &st), 0);
        device = st.st_dev;
    }
    void TearDown() override
    {
        pl::setMountInfoForTesting({});
        pl::setVolumeIdentitiesForTesting({});
    }
    void publish()
    {
        QHash<QString, pl::VolumeIdentity> identities;
        for (const StandInVolume& volume : std::as_const(volumes))
            identities.insert(volume.source, volume.identity);
        pl::setVolumeIdentitiesForTesting(identities);
        pl::setMountInfoForTesting(mountInfoOf(volumes, device));
    }
    // An item of a volume, put into that volume's Trash as a Trash job does, and its record entry.
    TrashRecordEntry trashedOn(const StandInVolume& volume, const QString& relative, const QByteArray& bytes)
    {
        const QString name = QFileInfo(relative).fileName();
        const QString trash = volume.mountedAt + QStringLiteral("/.Trash-") + kUid;
        const QString inTrash = trash + QStringLiteral("/files/") + name;
        EXPECT_TRUE(writeFile(inTrash, bytes));
        EXPECT_TRUE(writeFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
                              "[Trash Info]\nPath=" + relative.toUtf8() + "\nDeletionDate=2026-12-01T10:00:00\n"));
        EXPECT_TRUE(QDir().mkpath(volume.mountedAt + QLatin1Char('/') + QFileInfo(relative).path()));
        struct stat st {};
        EXPECT_EQ(::lstat(pl::encodeNativePath(inTrash).constData(), &st), 0);
        TrashRecordEntry entry;
        entry.newPath = pl::EncodedPath(inTrash);
        entry.oldPath = pl::EncodedPath(volume.mountedAt + QLatin1Char('/') + relative);
        entry.identity = actions::ItemIdentity::fromStat(st);
        entry.volumeTop = pl::EncodedPath(volume.mountedAt);
        entry.volume = volume.identity;
        return entry;
    }

    QString root;
    dev_t device = 0;
    QList<StandInVolume> volumes;
};

}  // namespace

// The logic over a stand-in volume table: a volume unplugged, one plugged in with its item gone from its
// Trash, and one whose Trash folder is not there.
TEST_F(StandInVolumes, EntriesOfAnAbsentVolumeWaitAndComeBackWhereTheVolumeIsMountedAgain)
{
    volumes = {{QStringLiteral("/dev/sdz1"), {QStringLiteral("5e1f-0a0b"), QStringLiteral("Pocket")}, root + "/media/Pocket"},
               {QStringLiteral("/dev/sdy1"), {QStringLiteral("77aa-1234"), QStringLiteral("Spare")}, root + "/media/Spare"},
               {QStringLiteral("/dev/sdx1"), {QStringLiteral("9c9c-0001"), QString()}, root + "/media/NoTrash"}};
    publish();
    // One job: an item of the home volume, two of Pocket, one of Spare, one of NoTrash.
    const QString homeItem = root + QStringLiteral("/home-item.txt");
    ASSERT_TRUE(writeFile(homeItem, "home"));
    pl::TrashedItem trashed;
    ASSERT_EQ(pl::moveToTrash(homeItem, &trashed), pl::kNoErr);
    TrashRecordEntry home;
    home.newPath = trashed.trashed();
    home.oldPath = pl::EncodedPath(homeItem);
    home.identity.device = trashed.device;
    home.identity.inode = trashed.inode;
    home.identity.size = trashed.size;
    home.identity.modificationSeconds = trashed.modificationSeconds;
    home.identity.modificationNanoseconds = trashed.modificationNanoseconds;
    QList<TrashRecordEntry> entries{home, trashedOn(volumes[0], "photos/a.jpg", "pocket a"),
                                    trashedOn(volumes[0], "photos/b.jpg", "pocket b"),
                                    trashedOn(volumes[1], "gone.jpg", "spare"),
                                    trashedOn(volumes[2], "kept.jpg", "no trash")};
    QVSVTrashRecordWriter writer;
    for (const TrashRecordEntry& entry : std::as_const(entries))
        ASSERT_EQ(writer.append(entry), 0);
    const QString record = writer.path();
    ASSERT_EQ(writer.close(), 0);

    // Pocket is unplugged; Spare's item was emptied from its Trash; NoTrash's Trash folder was removed.
    ASSERT_TRUE(QDir().rename(root + "/media/Pocket", root + "/offline-Pocket"));
    volumes[0].mountedAt.clear();
    ASSERT_TRUE(QFile::remove(root + "/media/Spare/.Trash-" + kUid + "/files/gone.jpg"));
    ASSERT_TRUE(QDir(root + "/media/NoTrash/.Trash-" + kUid).removeRecursively());
    publish();

    QVSVRestore restore;
    ScriptedQuestions questions;
    restore.setQuestions(&questions);
    restore.showWindow();
    // The count is what the job moved, wherever its items are now.
    const QRegularExpression waiting(QStringLiteral("^5 items moved to the Trash at .+; 2 items wait for the volume “Pocket” "
                                                    "to be connected; 1 item waits for the volume “NoTrash” to be connected$"));
    int row = waitForRow(restore, waiting);
    ASSERT_GE(row, 0) << qPrintable(rowNames(restore));
    restoreRow(restore, row);
    EXPECT_EQ(readAll(homeItem), QByteArray("home"));
    const QString kept = QStringLiteral("The volume “Pocket” is not connected: 2 items wait for it and stay recorded. "
                                        "The volume “NoTrash” is not connected: 1 item waits for it and stays recorded.");
    // Spare's item, emptied from its Trash, is said too.
    EXPECT_EQ(restore.resultText(), QStringLiteral("1 item put back where it came from. ") + kept
                                        + QStringLiteral(" 1 item is no longer in the Trash (emptied, or put back another way)."));
    // Spare's entry is dropped; the entries of Pocket and of NoTrash are kept.
    const trash_records::ReadResult left = trash_records::readRecord(record);
    ASSERT_EQ(left.entries.size(), 3);
    EXPECT_EQ(left.entries.at(0).oldPath.text(), root + "/media/Pocket/photos/a.jpg");
    EXPECT_EQ(left.entries.at(1).oldPath.text(), root + "/media/Pocket/photos/b.jpg");
    EXPECT_EQ(left.entries.at(2).oldPath.text(), root + "/media/NoTrash/kept.jpg");
    // Still what the job moved, though only what waits is left in the record.
    row = waitForRow(restore, QRegularExpression(QStringLiteral("^5 items moved to the Trash at .+; 2 items wait for the volume “Pocket” "
                                                                "to be connected; 1 item waits for the volume “NoTrash” to be connected$")));
    ASSERT_GE(row, 0) << qPrintable(rowNames(restore));
    // Restored again while every entry left waits: nothing comes back, and the result says why.
    restoreRow(restore, row);
    EXPECT_EQ(restore.resultText(), QStringLiteral("0 items put back where they came from. ") + kept);
    // The longer text is wrapped whole in the window.
    restore.panel()->layout()->activate();
    const auto* said = restore.panel()->findChild<QLabel*>(QStringLiteral("resultFld"));
    ASSERT_NE(said, nullptr);
    EXPECT_GE(said->height(), said->heightForWidth(said->width()));
    EXPECT_EQ(trash_records::readRecord(record).entries.size(), 3);
    // Nor does the sweep of every start take it: its entries wait, their items may come back.
    QVSVMoveToTrash::removeLeftoversOfCutShortJobs();
    EXPECT_EQ(trash_records::readRecord(record).entries.size(), 3);

    // Pocket comes back at another mount point: found by its identity, its items go back there.
    ASSERT_TRUE(QDir().mkpath(root + "/run/media"));
    ASSERT_TRUE(QDir().rename(root + "/offline-Pocket", root + "/run/media/POCKET-2"));
    volumes[0].mountedAt = root + "/run/media/POCKET-2";
    publish();
    restore.showWindow();
    row = waitForRow(restore, QRegularExpression(QStringLiteral("^5 items moved to the Trash at .+; 1 item waits for the volume “NoTrash”"
                                                                " to be connected$")));
    ASSERT_GE(row, 0) << qPrintable(rowNames(restore));
    restoreRow(restore, row);
    EXPECT_EQ(readAll(root + "/run/media/POCKET-2/photos/a.jpg"), QByteArray("pocket a"));
    EXPECT_EQ(readAll(root + "/run/media/POCKET-2/photos/b.jpg"), QByteArray("pocket b"));
    EXPECT_FALSE(exists(root + "/run/media/POCKET-2/.Trash-" + kUid + "/info/a.jpg.trashinfo"));
    ASSERT_EQ(trash_records::readRecord(record).entries.size(), 1);  // NoTrash's entry still waits

    // Another volume under Pocket's old mount point is not Pocket: nothing of it is touched.
    volumes[0].mountedAt.clear();
    volumes.append({QStringLiteral("/dev/sdw1"), {QStringLiteral("0000-ffff"), QStringLiteral("Other")}, root + "/media/Pocket"});
    publish();
    EXPECT_EQ(trash_records::placeOf(entries.at(1)).state, trash_records::EntryState::VolumeAbsent);
}

namespace {

using testing_support::runTool;

}  // namespace

// The real road: one Trash job over the home volume and a loop-mounted ext4 volume, the volume unmounted
// before Restore, then mounted at another mount point.
TEST(RestoreAcrossVolumes, AJobOverTwoVolumesComesBackWholeAfterOneWasUnpluggedAndPluggedInElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a volume needs root";
    resetTrashAndLogs();
    const QString root = makeScratchFolder(QStringLiteral("volumes-loop"));
    const QString image = root + QStringLiteral("/volume.img");
    const QString label = QStringLiteral("SVR%1").arg(::getpid() % 100000);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString output;
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(8 << 20));
    }
    if (!runTool(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-U", uuid, "-L", label, image}, &output))
        GTEST_SKIP() << "no ext4 image can be made here: " << output.toStdString();
    const QString first = root + QStringLiteral("/mnt/first");
    const QString second = root + QStringLiteral("/elsewhere/second");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    const testing_support::LoopDevice disk(image);
    if (!disk.attached())
        GTEST_SKIP() << "no loop device can hold the image here: " << disk.error().toStdString();
    if (!runTool(QStringLiteral("mount"), {disk.path(), first}, &output))
        GTEST_SKIP() << "a loop image cannot be mounted here: " << output.toStdString();
    QString mounted = first;
    auto unmount = qScopeGuard([&mounted] {
        if (!mounted.isEmpty())
            runTool(QStringLiteral("umount"), {mounted});
    });

    const QString homeItem = root + QStringLiteral("/home/report.txt");
    const QString volumeItem = first + QStringLiteral("/photos/trip.jpg");
    ASSERT_TRUE(writeFile(homeItem, "home bytes"));
    ASSERT_TRUE(writeFile(volumeItem, "volume bytes"));
    QVSVMoveToTrash engine;
    engine.setSettings(quietSettings());
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = {itemFor(homeItem, 1), itemFor(volumeItem, 2)};
    const QVSVMoveResult result = run(engine, request);
    ASSERT_EQ(result.handledCount, 2);
    ASSERT_TRUE(exists(first + "/.Trash-" + kUid + "/files/trip.jpg"));

    ASSERT_TRUE(runTool(QStringLiteral("umount"), {first}, &output)) << output.toStdString();
    mounted.clear();
    QVSVRestore restore;
    ScriptedQuestions questions;
    restore.setQuestions(&questions);
    restore.showWindow();
    int row = waitForRow(restore, QRegularExpression(QStringLiteral("^2 items moved to the Trash at .+; 1 item waits for the volume “%1”")
                                                         .arg(label)));
    ASSERT_GE(row, 0) << qPrintable(rowNames(restore));
    restoreRow(restore, row);
    EXPECT_EQ(readAll(homeItem), QByteArray("home bytes"));
    ASSERT_EQ(trash_records::readRecord(result.recordPath).entries.size(), 1);

    ASSERT_TRUE(runTool(QStringLiteral("mount"), {disk.path(), second}, &output)) << output.toStdString();
    mounted = second;
    restore.showWindow();
    row = waitForRow(restore, QRegularExpression(QStringLiteral("^2 items moved to the Trash at [^;]+$")));
    ASSERT_GE(row, 0) << qPrintable(rowNames(restore));
    restoreRow(restore, row);
    EXPECT_EQ(readAll(second + "/photos/trip.jpg"), QByteArray("volume bytes"));
    EXPECT_FALSE(exists(second + "/.Trash-" + kUid + "/files/trip.jpg"));
    EXPECT_FALSE(exists(second + "/.Trash-" + kUid + "/info/trip.jpg.trashinfo"));
    EXPECT_FALSE(exists(result.recordPath));
}

// A record that names an item on a volume whose look never answers (the test's hook holds every look at
// that volume's Trash): the window opens with its rows at once, says that the volume is waited for,
// puts back what is in the home Trash, and closes; nothing of that volume is looked at on its thread.
TEST(HungVolumeRestore, TheWindowOpensAtOnceSaysWhichVolumeDoesNotAnswerAndPutsTheHomeItemsBack)
{
    resetTrashAndLogs();
    const QString root = makeScratchFolder(QStringLiteral("hung-restore"));
    QVSVMoveToTrash engine;
    engine.setSettings(quietSettings());
    const QStringList both{root + QStringLiteral("/a.txt"), root + QStringLiteral("/b.txt")};
    const QString alone = root + QStringLiteral("/alone.txt");
    for (const QString& path : both + QStringList{alone})
        ASSERT_TRUE(writeFile(path, path.toUtf8()));
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = {itemFor(both.at(0), 1), itemFor(both.at(1), 2)};
    const QString mixed = run(engine, request).recordPath;
    QTest::qWait(5);
    request.items = {itemFor(alone, 3)};
    const QString homeOnly = run(engine, request).recordPath;
    ASSERT_FALSE(mixed.isEmpty());
    ASSERT_FALSE(homeOnly.isEmpty());

    // The mixed job also moved an item into the Trash of the volume "Held".
    const QString heldTrash = root + QStringLiteral("/Held/.Trash-") + kUid;
    const QString far = heldTrash + QStringLiteral("/files/far.bin");
    ASSERT_TRUE(writeFile(far, "far"));
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(far).constData(), &st), 0);
    TrashRecordEntry held;
    held.newPath = pl::EncodedPath(far);
    held.oldPath = pl::EncodedPath(root + QStringLiteral("/Held/far.bin"));
    held.identity = actions::ItemIdentity::fromStat(st);
    QList<TrashRecordEntry> entries = trash_records::readRecord(mixed).entries;
    ASSERT_EQ(entries.size(), 2);
    entries.prepend(held);
    ASSERT_EQ(trash_records::rewriteRecord(mixed, entries, 0), 0);

    // Every look at Held waits until the test ends; a look on the window's thread is noted, not held.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto lookedOnWindowThread = std::make_shared<std::atomic<bool>>(false);
    QThread* windowThread = QThread::currentThread();
    FileOps::setFaultHook([release, lookedOnWindowThread, windowThread, heldTrash](FileOp op, const QString& path) {
        if (op != FileOp::Inspect || !path.startsWith(heldTrash))
            return 0;
        if (QThread::currentThread() == windowThread) {
            *lookedOnWindowThread = true;
            return 0;
        }
        for (int i = 0; i < 60000 && !*release; ++i)
            QThread::msleep(1);
        return 0;
    });
    auto letGo = qScopeGuard([release] {
        FileOps::setFaultHook({});
        *release = true;
    });

    {
        QVSVRestore restore;
        ScriptedQuestions questions;
        restore.setQuestions(&questions);
        restore.showWindow();
        EXPECT_TRUE(restore.panel()->isVisible());
        // The rows come from the records at once, each with what its job moved.
        ASSERT_EQ(restore.items().size(), 2) << qPrintable(rowNames(restore));
        EXPECT_TRUE(restore.items().at(0).name.startsWith(QStringLiteral("3 items moved to the Trash at ")))
            << qPrintable(rowNames(restore));
        const int mixedRow = waitForRow(restore, QRegularExpression(QStringLiteral(
            "^3 items moved to the Trash at .+; 1 item waits for the volume “Held” to answer$")));
        ASSERT_GE(mixedRow, 0) << qPrintable(rowNames(restore));
        const int homeRow = waitForRow(restore, QRegularExpression(QStringLiteral("^1 item moved to the Trash at [^;]+$")));
        ASSERT_GE(homeRow, 0) << qPrintable(rowNames(restore));
        // The list shows what the rows say.
        auto* list = restore.panel()->findChild<QTableWidget*>(QStringLiteral("list"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->item(mixedRow, 1)->text(), restore.items().at(mixedRow).name);

        // Both rows ticked, Restore: the items of the home volume come back, Held's stays recorded.
        restore.setChecked(mixedRow, true);
        restore.setChecked(homeRow, true);
        QTest::mouseClick(restore.panel()->findChild<QPushButton*>(QStringLiteral("restoerBtn")), Qt::LeftButton);
        for (const QString& path : both + QStringList{alone})
            EXPECT_EQ(readAll(path), path.toUtf8());
        EXPECT_EQ(restore.resultText(), QStringLiteral("3 items put back where they came from. The volume “Held” does not "
                                                       "answer: 1 item waits for it and stays recorded."));
        EXPECT_TRUE(exists(far));
        EXPECT_FALSE(exists(homeOnly));
        const trash_records::ReadResult left = trash_records::readRecord(mixed);
        ASSERT_EQ(left.entries.size(), 1);
        EXPECT_EQ(left.entries.at(0).newPath.text(), far);
        // The row still counts what the job moved.
        ASSERT_EQ(restore.items().size(), 1) << qPrintable(rowNames(restore));
        EXPECT_GE(waitForRow(restore, QRegularExpression(QStringLiteral(
                      "^3 items moved to the Trash at .+; 1 item waits for the volume “Held” to answer$"))),
                  0)
            << qPrintable(rowNames(restore));

        QTest::mouseClick(restore.panel()->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
        EXPECT_FALSE(restore.panel()->isVisible());
    }
    EXPECT_FALSE(*lookedOnWindowThread) << "the window's thread looked at the volume that does not answer";
}

/*
 * These tests measure folders with the two size walks of QVFilesUtilities, one plain and one that
 * a delegate object can stop. Each test builds a small tree in a scratch folder, turns the path
 * into a pl::FSRef through the fixture and compares fork sizes and item counts with sums worked
 * out by hand. The delegates answer wasStopped in different ways, or lack it, to show what the
 * stoppable walk accepts. The static assertion and the sparse files check that counts and sizes do
 * not end at 32 bits.
 */
#include "core/files/QVFilesUtilities.h"
#include "files_fixtures.h"

#include <QObject>
#include <QVariant>

#include <atomic>

using namespace files_fixtures;

namespace {

// Stops after a number of questions; -1 never.
class StopAfter : public QObject {
    Q_OBJECT
public:
    explicit StopAfter(int questions) : m_left(questions) {}
    Q_INVOKABLE QVariant wasStopped()
    {
        // With StopAfter(10) the first ten questions get false and the eleventh finds 0 and gets
        // true. That last step leaves m_left at -1, so later questions would get false again. A
        // start of -1 fails the first test and is never decremented. The tests read asked to learn
        // how often the walk put the question.
        ++asked;
        return m_left >= 0 && m_left-- == 0;
    }
    int asked = 0;

private:
    int m_left;
};

// Answers with a plain bool from a const method, where StopAfter answers with a QVariant. The walk
// is given both, so its call must cope with either return type.
class BoolStop : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE bool wasStopped() const { return stop.load(); }
    std::atomic<bool> stop{false};
};

// A delegate that has no wasStopped at all.
class Mute : public QObject {
    Q_OBJECT
};

class Walks : public ::testing::Test {
protected:
    void SetUp() override { folder = makeScratchFolder(QStringLiteral("walks")); }
    pl::FSRef ref(const QString& path)
    {
        // A failed conversion is recorded but does not end the test, and the reference is returned
        // all the same, so a walk after it may report further failures.
        qint32 status = 0;
        pl::FSRef r = files.fsRefFromPath(path, &status);
        EXPECT_EQ(status, 0) << path.toStdString();
        return r;
    }
    QVFilesUtilities files;
    QString folder;
};

}  // namespace

static_assert(sizeof(ItemCountInfo::fileCount) == 8 && sizeof(ItemCountInfo::folderCount) == 8,
              "counts must not overflow");

TEST_F(Walks, CountingWalkSumsForksAndCountsEveryItem)
{
    qint64 counter = 0;
    ItemSizeInfo empty = files.iterateFolderForSize(ref(folder), &counter);
    EXPECT_EQ(empty.resourceForkSize, 0u);
    EXPECT_EQ(empty.dataForkSize, 0u);
    EXPECT_EQ(counter, 0);

    // The empty folder is measured before this point because it needs no extended attributes and
    // can be checked on file systems that lack them.
    SKIP_WITHOUT_USER_XATTRS(folder);
    const QString file = child(folder, QStringLiteral("one"));
    ASSERT_TRUE(writeFile(file, QByteArray(10, 'd')));
    ASSERT_TRUE(setResourceFork(file, 5));
    ItemSizeInfo one = files.iterateFolderForSize(ref(folder), &counter);
    EXPECT_EQ(one.resourceForkSize, 5u);
    EXPECT_EQ(one.dataForkSize, 10u);
    EXPECT_EQ(counter, 1);

    ASSERT_TRUE(writeFile(child(folder, QStringLiteral("sub/a")), QByteArray(100, 'a')));
    ASSERT_TRUE(writeFile(child(folder, QStringLiteral("sub/b")), QByteArray(7, 'b')));
    ASSERT_TRUE(setResourceFork(child(folder, QStringLiteral("sub/b")), 3));
    // Folders carry no fork sizes of their own, even with an attribute of that name.
    setAttribute(child(folder, QStringLiteral("sub")), pl::kResourceForkAttribute, QByteArray(50, 'x'));
    // The counter is set back to 0 before each of the next walks, so that its value afterwards
    // belongs to that walk alone.
    counter = 0;
    ItemSizeInfo nested = files.iterateFolderForSize(ref(child(folder, QStringLiteral("sub"))), &counter);
    // Only a and b count here: the folder given to the walk is not an item of itself.
    EXPECT_EQ(counter, 2);
    counter = 0;
    ItemSizeInfo all = files.iterateFolderForSize(ref(folder), &counter);
    EXPECT_EQ(counter, 4);  // one, sub, a, b
    // 10 + 100 + 7 bytes of data. The resource forks give 5 + 3 = 8, so the 50 bytes set on the
    // folder sub are left out.
    EXPECT_EQ(all.dataForkSize, 117u);
    EXPECT_EQ(all.resourceForkSize, 8u);
    EXPECT_EQ(nested.dataForkSize, 107u);
}

TEST_F(Walks, BatchBoundaryAndLargeSizes)
{
    // File number i holds i bytes, so the sum is 0 + 1 + ... + 56 = 1596. The first file is empty
    // and adds nothing to the size, yet it must still be counted.
    for (int i = 0; i < 57; ++i)
        ASSERT_TRUE(writeFile(child(folder, QStringLiteral("f%1").arg(i)), QByteArray(i, 'x')));
    qint64 counter = 0;
    ItemSizeInfo sizes = files.iterateFolderForSize(ref(folder), &counter);
    EXPECT_EQ(counter, 57);
    EXPECT_EQ(sizes.dataForkSize, quint64(56 * 57 / 2));

    // Sizes past 32 bits add up exactly (sparse files: nothing is written).
    const QString big = makeScratchFolder(QStringLiteral("big"));
    for (const char* name : {"a", "b"}) {
        QFile f(child(big, QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (!f.resize(qint64(5) << 30))
            GTEST_SKIP() << "sparse files of 5 GiB cannot be made here";
    }
    // Passing no counter is allowed. Two files of 5 GiB make 10 GiB, well past the 4 GiB that 32
    // bits can hold.
    ItemSizeInfo large = files.iterateFolderForSize(ref(big), nullptr);
    EXPECT_EQ(large.dataForkSize, quint64(10) << 30);
}

TEST_F(Walks, SymbolicLinksAreNeverFollowed)
{
    const QString target = makeScratchFolder(QStringLiteral("target"));
    ASSERT_TRUE(writeFile(child(target, QStringLiteral("big")), QByteArray(5000, 'x')));
    ASSERT_TRUE(makeLink(target, child(folder, QStringLiteral("to-folder"))));
    ASSERT_TRUE(makeLink(child(target, QStringLiteral("big")), child(folder, QStringLiteral("to-file"))));
    QDir().mkpath(child(folder, QStringLiteral("loop")));
    // The link leads from loop back to its parent, so a walk that followed it would enter the same
    // folders again and again.
    ASSERT_TRUE(makeLink(QStringLiteral(".."), child(folder, QStringLiteral("loop/up"))));

    qint64 counter = 0;
    ItemSizeInfo sizes = files.iterateFolderForSize(ref(folder), &counter);
    EXPECT_EQ(counter, 4);  // to-folder, to-file, loop, up: links are items, never entered
    // The bound leaves room for whatever size the links themselves may report, while following
    // either link to the 5000-byte file would break it.
    EXPECT_LT(sizes.dataForkSize, 1000u);

    // A link given as the folder itself is not walked either.
    counter = 0;
    sizes = files.iterateFolderForSize(ref(child(folder, QStringLiteral("to-folder"))), &counter);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(sizes.dataForkSize, 0u);
}

TEST_F(Walks, StaleOrMissingFoldersMeasureNothing)
{
    const QString sub = child(folder, QStringLiteral("sub"));
    ASSERT_TRUE(writeFile(child(sub, QStringLiteral("x")), QByteArray(10, 'x')));
    // The reference is taken before the rename. Afterwards its path names a new folder with 99
    // bytes, while the old folder lives on as kept, and the walk must measure neither.
    const pl::FSRef old = ref(sub);
    ASSERT_TRUE(QFile::rename(sub, child(folder, QStringLiteral("kept"))));
    ASSERT_TRUE(writeFile(child(sub, QStringLiteral("y")), QByteArray(99, 'y')));  // another folder, same path
    qint64 counter = 0;
    ItemSizeInfo sizes = files.iterateFolderForSize(old, &counter);
    EXPECT_EQ(sizes.dataForkSize, 0u);
    EXPECT_EQ(counter, 0);
    // A default-made reference names no folder and also measures nothing.
    EXPECT_EQ(files.iterateFolderForSize(pl::FSRef(), &counter).dataForkSize, 0u);

    // An unreadable subfolder adds nothing; its siblings still count.
    const QString closed = child(folder, QStringLiteral("closed"));
    ASSERT_TRUE(writeFile(child(closed, QStringLiteral("z")), QByteArray(1000, 'z')));
    QFile::setPermissions(closed, QFileDevice::Permissions());
    counter = 0;
    sizes = files.iterateFolderForSize(ref(folder), &counter);
    // Access is given back before the checks, so that no closed folder stays behind whatever their
    // result.
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_GE(sizes.dataForkSize, 109u);  // sub/y and kept/x
    // Root can read the closed folder despite its permissions and may find its 1000 bytes too, so
    // the exact sum of 99 + 10 is asked of other users only.
    if (::geteuid() != 0) {
        EXPECT_EQ(sizes.dataForkSize, 109u);
    }
}

TEST_F(Walks, StoppableWalkCountsPackagesAsOneFile)
{
    ASSERT_TRUE(writeFile(child(folder, QStringLiteral("sub/file")), QByteArray(3, 's')));
    const QString app = child(folder, QStringLiteral("Viewer.app"));
    ASSERT_TRUE(writeFile(child(app, QStringLiteral("Contents/Info.plist")), QByteArray(10, 'p')));
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE(writeFile(child(app, QStringLiteral("Contents/Resources/r%1").arg(i)), QByteArray(1, 'r')));

    ItemCountInfo counts;
    StopAfter never(-1);
    ItemSizeInfo sizes = files.iterateFolderForSizeWithDelegateItemsFoundIncrementCount(ref(folder), &never, &counts, true);
    // The one folder is sub. The two files are sub/file and Viewer.app, and nothing below the
    // package adds to either count.
    EXPECT_EQ(counts.folderCount, 1);
    EXPECT_EQ(counts.fileCount, 2);
    EXPECT_EQ(sizes.dataForkSize, 3u + 10u + 19u);  // the package's content counts in the size
    // Outside the package there are just three items, so more than 20 questions means that the
    // walk also asks while it measures the package's content.
    EXPECT_GT(never.asked, 20);

    ItemCountInfo untouched;
    // No delegate is needed. With the last argument false the counts stay as they were, but the
    // size is still the full 3 + 10 + 19 = 32.
    sizes = files.iterateFolderForSizeWithDelegateItemsFoundIncrementCount(ref(folder), nullptr, &untouched, false);
    EXPECT_EQ(untouched.folderCount, 0);
    EXPECT_EQ(untouched.fileCount, 0);
    EXPECT_EQ(sizes.dataForkSize, 32u);

    // A delegate without the question never stops the walk.
    Mute mute;
    ItemCountInfo muteCounts;
    sizes = files.iterateFolderForSizeWithDelegateItemsFoundIncrementCount(ref(folder), &mute, &muteCounts, true);
    EXPECT_EQ(muteCounts.fileCount, 2);
    EXPECT_EQ(sizes.dataForkSize, 32u);
}

TEST_F(Walks, StoppableWalkStopsWhenAsked)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(writeFile(child(folder, QStringLiteral("f%1").arg(i)), QByteArray(1, 'x')));

    BoolStop stopped;
    // The flag is set before the walk starts, so not even the first file may be measured.
    stopped.stop = true;
    ItemCountInfo counts;
    ItemSizeInfo sizes = files.iterateFolderForSizeWithDelegateItemsFoundIncrementCount(ref(folder), &stopped, &counts, true);
    EXPECT_EQ(sizes.dataForkSize, 0u);
    EXPECT_EQ(counts.fileCount, 0);

    // Stopped midway: what was gathered is answered, and the walk went no further.
    StopAfter midway(10);
    // The counts are reused because the walk before left them at 0.
    sizes = files.iterateFolderForSizeWithDelegateItemsFoundIncrementCount(ref(folder), &midway, &counts, true);
    EXPECT_GT(counts.fileCount, 0);
    EXPECT_LT(counts.fileCount, 30);
    // Each file holds one byte, so size and file count must agree even for a walk cut short.
    EXPECT_EQ(sizes.dataForkSize, quint64(counts.fileCount));
    // Ten refusals and the one yes: after a yes the walk must not ask again.
    EXPECT_EQ(midway.asked, 11);
}

#include "walks_test.moc"

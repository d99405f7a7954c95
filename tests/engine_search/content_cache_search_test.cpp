// Content searches that keep what they read for the next one: a later search opens only the files it
// does not know, finds exactly what a search without the cache finds, and goes on without the store
// when the store cannot be used.
#include "engine/cache/ContentCache.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/fileaccess.h"
#include "tests/common/found_groups.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/engine_search/content_search_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using content_search_fixture::changedAt;
using content_search_fixture::pattern;
using testing_support::contentCriteria;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Files of shared sizes above and below the length read ahead whole: twins, pairs that part in their
// first and in their last block, one alone with its first block, one alone with its size.
void makeTree(const QString& root)
{
    const int sizes[] = {40000, 300000, 1000000, 65537, 5000, 4097, 12000, 32767};
    for (int s = 0; s < 8; ++s) {
        const int size = sizes[s];
        const QByteArray base = pattern(size, s + 1);
        const QString dir = root + QString("/size%1").arg(size);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writeFile(dir + QString("/d%1/twin").arg(i), base));
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(writeFile(dir + QString("/e%1/early").arg(i), changedAt(base, 7)));
            ASSERT_TRUE(writeFile(root + QString("/late%1/%2").arg(i).arg(size), changedAt(base, size - 1)));
        }
        ASSERT_TRUE(writeFile(dir + "/alone", changedAt(base, 4095)));
        ASSERT_TRUE(writeFile(dir + "/one", pattern(size + 3, 99)));
    }
}

// Rewrites a file with other bytes and puts its modification time back, as a copy program does.
void rewriteKeepingDate(const QString& path, const QByteArray& bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0) << path.toStdString();
    ASSERT_TRUE(writeFile(path, bytes));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome {
    std::vector<std::string> groups;  // each the paths of a group below the root, sorted, joined by spaces
    int opened = 0;  // files below the root opened for their content
    bool received = false;
};

struct Found {
    QString path;
    unsigned groupId = 0;
};

Outcome search(const QString& root, int timeoutMs = 120000)
{
    Outcome outcome;
    std::mutex lock;
    const QByteArray under = QFile::encodeName(root) + '/';
    pl::setFileAccessWatcher([&](pl::FileAccess access, const QByteArray& path) {
        if (access == pl::FileAccess::Content && path.startsWith(under)) {
            std::lock_guard guard(lock);
            ++outcome.opened;
        }
    });
    std::vector<Found> items;
    testing_support::QuietSearchDelegate delegate;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        contentCriteria(), {testing_support::folderLocation(root)}, delegate,
        [&](const TreeToCheck& node) { items.push_back({node.info.ref.path(), node.groupId}); }, timeoutMs);
    pl::setFileAccessWatcher({});
    outcome.received = run.received;
    for (QStringList group : testing_support::groupsOfFoundItems(items))
        outcome.groups.push_back(group.replaceInStrings(root + u'/', QString()).join(u' ').toStdString());
    return outcome;
}

// The cache of this process for one test: its store in the test's own folder, its messages kept.
class CacheForTest {
public:
    explicit CacheForTest(const QString& storePath, int64_t byteLimit = int64_t(64) * 1024 * 1024)
    {
        settings_.enabled = true;
        settings_.storePath = storePath;
        settings_.byteLimit = byteLimit;
        content_cache::configure(settings_);
        content_cache::setTroubleReporter([this](const QString& message) {
            std::lock_guard guard(lock_);
            messages_.append(message);
        });
    }
    ~CacheForTest()
    {
        content_cache::configure({});
        content_cache::setTroubleReporter({});
    }
    void setEnabled(bool enabled)
    {
        settings_.enabled = enabled;
        content_cache::configure(settings_);
    }
    QStringList messages() const
    {
        std::lock_guard guard(lock_);
        return messages_;
    }

private:
    content_cache::Settings settings_;
    mutable std::mutex lock_;
    QStringList messages_;
};

// A statement on a store from outside the program, as another program or a damaged disk would.
bool runOnStore(const QString& storePath, const char* statement)
{
    sqlite3* db = nullptr;
    bool done = sqlite3_open(QFile::encodeName(storePath).constData(), &db) == SQLITE_OK
                && sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

QString integrityOf(const QString& storePath)
{
    sqlite3* db = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<QString*>(out) += QString::fromUtf8(values[0] ? values[0] : "");
                return 0;
            },
            &answer, nullptr);
    }
    sqlite3_close(db);
    return answer;
}

}  // namespace

TEST(ContentCacheSearch, ASecondSearchOpensNothingAndAfterRewritesFindsWhatASearchWithoutTheCacheFinds)
{
    const QString scratch = makeScratchFolder("content-cache");
    const QString root = scratch + "/tree";
    makeTree(root);
    CacheForTest cache(scratch + "/cache/sums.sqlite");

    const Outcome first = search(root);
    ASSERT_TRUE(first.received);
    EXPECT_GT(first.opened, 40);
    const Outcome second = search(root);
    ASSERT_TRUE(second.received);
    EXPECT_EQ(second.groups, first.groups);
    EXPECT_EQ(second.opened, 0);

    // Twenty files rewritten: twins that now differ (their dates put back), files that became twins of
    // others, files of another length.
    const int sizes[] = {40000, 300000, 1000000, 65537, 5000, 4097, 12000, 32767};
    int rewritten = 0;
    for (int s = 0; s < 8; ++s) {
        const QString dir = root + QString("/size%1").arg(sizes[s]);
        rewriteKeepingDate(dir + "/d0/twin", changedAt(contentOf(dir + "/d0/twin"), sizes[s] / 2));
        rewriteKeepingDate(dir + "/alone", contentOf(dir + "/d1/twin"));
        rewritten += 2;
        if (s % 2 == 0) {
            ASSERT_TRUE(writeFile(dir + "/e0/early", contentOf(dir + "/e0/early") + "more"));
            ++rewritten;
        }
    }
    ASSERT_EQ(rewritten, 20);
    const Outcome cached = search(root);
    cache.setEnabled(false);
    const Outcome uncached = search(root);
    ASSERT_TRUE(cached.received);
    ASSERT_TRUE(uncached.received);
    EXPECT_EQ(cached.groups, uncached.groups);
    EXPECT_LT(cached.opened, uncached.opened / 2);
    for (const std::string& group : cached.groups) {
        if (group.find("size300000/d0/twin") != std::string::npos)
            EXPECT_EQ(group.find("size300000/d1/twin"), std::string::npos) << group;
    }
    EXPECT_TRUE(cache.messages().isEmpty()) << cache.messages().join('\n').toStdString();
}

TEST(ContentCacheSearch, ADamagedEntryIsNeverAnsweredAndTheStoreKeepsToItsBoundOldestFirst)
{
    const QString scratch = makeScratchFolder("content-cache-entries");
    const QString root = scratch + "/tree";
    makeTree(root);
    const QString store = scratch + "/sums.sqlite";
    {
        CacheForTest cache(store);
        const Outcome first = search(root);
        // Every sum of every entry changed, the seals left as they were.
        ASSERT_TRUE(runOnStore(store, "UPDATE sums SET value = zeroblob(length(value))"));
        const Outcome again = search(root);
        EXPECT_EQ(again.groups, first.groups);
        EXPECT_GE(again.opened, first.opened * 9 / 10);  // read again (the read-ahead may open one more or less)
    }
    {
        // A bound smaller than the entries of one search: the store keeps to it.
        CacheForTest cache(store, 2048);
        search(root);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &db), SQLITE_OK);
        sqlite3_stmt* total = nullptr;
        sqlite3_prepare_v2(db, "SELECT coalesce(sum(bytes), 0) FROM sums", -1, &total, nullptr);
        ASSERT_EQ(sqlite3_step(total), SQLITE_ROW);
        EXPECT_LE(sqlite3_column_int64(total, 0), 2048);
        sqlite3_finalize(total);
        sqlite3_close(db);
    }
    {
        // The entries used least lately go first.
        const QString small = scratch + "/small.sqlite";
        QString error;
        auto store = content_cache::ContentStore::open(small, 400, &error);  // room for one entry
        ASSERT_TRUE(store) << error.toStdString();
        const content_cache::KnownSums sums{400000, true, std::vector<uint32_t>(60, 1)};
        for (const char* key : {"older", "newer"}) {
            ASSERT_TRUE(store->save({{QByteArray(key), sums}}, &error)) << error.toStdString();
            QTest::qWait(5);
        }
        content_cache::KnownSumsByKey kept;
        ASSERT_TRUE(store->loadAll(&kept, &error));
        EXPECT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept.contains("newer"));
    }
}

namespace {

// A file system of its own for a store, mounted for one case; needs root.
class ScratchMount {
public:
    ScratchMount(const QString& folder, const QByteArray& options) : folder_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~ScratchMount()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

}  // namespace

TEST(ContentCacheSearch, AStoreThatCannotBeUsedLeavesTheSearchAsWithoutItAndIsToldOfOnce)
{
    enum class Trouble { Damaged, DamagedLog, Locked, ReadOnly, Full };
    const struct {
        const char* name;
        Trouble trouble;
        bool told;  // the store is given up, and said so
    } cases[] = {
        {"not a store", Trouble::Damaged, false},
        {"its log damaged", Trouble::DamagedLog, false},
        {"locked by another program", Trouble::Locked, true},
        {"on a read-only volume", Trouble::ReadOnly, true},
        {"on a full volume", Trouble::Full, true},
    };
    const QString scratch = makeScratchFolder("content-cache-trouble");
    const QString root = scratch + "/tree";
    makeTree(root);
    std::vector<std::string> expected;
    {
        CacheForTest off(scratch + "/unused.sqlite");
        off.setEnabled(false);
        expected = search(root).groups;
    }
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = scratch + QString("/store%1").arg(index++);
        const QString store = folder + "/sorvane/sums.sqlite";
        std::unique_ptr<ScratchMount> volume;
        if (c.trouble == Trouble::ReadOnly || c.trouble == Trouble::Full) {
            volume = std::make_unique<ScratchMount>(folder, "size=256k");
            if (!volume->mounted()) {
                std::cout << "skipped (" << c.name << "): mounting a file system needs root\n";
                continue;
            }
        }
        CacheForTest cache(store);
        // A first search on a smaller tree makes the store.
        search(root + "/size5000");
        ASSERT_TRUE(QFile::exists(store));
        sqlite3* holder = nullptr;
        switch (c.trouble) {
        case Trouble::Damaged: {
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(pattern(8192, 7));
            break;
        }
        case Trouble::DamagedLog: {
            // What the last search wrote is still in the log; its frames overwritten past the log's head.
            QFile log(store + "-wal");
            ASSERT_TRUE(log.exists());
            ASSERT_TRUE(log.open(QIODevice::ReadWrite));
            ASSERT_GT(log.size(), 4096);
            log.seek(32 + 24 + 100);
            log.write(pattern(int(log.size()) - 200, 8));
            break;
        }
        case Trouble::Locked:
            ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM sums WHERE 0;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            break;
        case Trouble::ReadOnly:
            ASSERT_TRUE(volume->makeReadOnly());
            break;
        case Trouble::Full: {
            // What is left of the volume filled; the store's own pages stay.
            QFile filler(folder + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            break;
        }
        }
        for (int run = 0; run < 2; ++run) {
            const Outcome outcome = search(root);
            ASSERT_TRUE(outcome.received);
            EXPECT_EQ(outcome.groups, expected) << "run " << run;
        }
        EXPECT_EQ(cache.messages().size(), c.told ? 1 : 0) << cache.messages().join('\n').toStdString();
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        if (c.trouble == Trouble::Damaged) {
            // Made anew: the next search finds what the one before learned.
            EXPECT_EQ(search(root).opened, 0);
            EXPECT_EQ(integrityOf(store), "ok");
        }
    }
}

TEST(ContentCacheSearch, TwoProgramsSearchingAtOnceLeaveASoundStoreAndTrueGroups)
{
    const QString scratch = makeScratchFolder("content-cache-programs");
    const QString one = scratch + "/one";
    const QString two = scratch + "/two";
    makeTree(one);
    makeTree(two);
    const auto runDriver = [&](const QStringList& arguments) {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CACHE_HOME", scratch + "/cache");
        process->setProcessEnvironment(environment);
        process->start(SORVANE_DRIVER_PATH, arguments);
        return process;
    };
    const auto groupsOf = [](QProcess* process, const QString& root) {
        EXPECT_TRUE(process->waitForFinished(120000));
        QStringList groups = QString::fromUtf8(process->readAllStandardOutput()).split("\n\n", Qt::SkipEmptyParts);
        for (QString& group : groups) {
            QStringList paths = group.trimmed().split('\n');
            paths.replaceInStrings(root + '/', QString());
            paths.sort();
            group = paths.join(' ');
        }
        groups.sort();
        delete process;
        return groups;
    };
    const QStringList expectedOne = groupsOf(runDriver({"--no-cache", one}), one);
    const QStringList expectedTwo = groupsOf(runDriver({"--no-cache", two}), two);
    ASSERT_FALSE(expectedOne.isEmpty());
    for (int round = 0; round < 3; ++round) {
        QProcess* first = runDriver({one});
        QProcess* second = runDriver({two});
        EXPECT_EQ(groupsOf(first, one), expectedOne) << "round " << round;
        EXPECT_EQ(groupsOf(second, two), expectedTwo) << "round " << round;
    }
    EXPECT_EQ(integrityOf(scratch + "/cache/sorvane/content-sums.sqlite"), "ok");
}

TEST(ContentCacheSearch, AStickPluggedInAgainIsKnownByPlaceAndAFileChangedMeanwhileIsReadAgain)
{
    RefusingVolume volume(QString{}, QStringLiteral("newinodes,ctimeismtime"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QString scratch = makeScratchFolder("content-cache-stick");
    CacheForTest cache(scratch + "/sums.sqlite");
    const QByteArray base = pattern(70000, 3);
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(writeFile(volume.filePath(name), base));
    ASSERT_TRUE(writeFile(volume.filePath("d"), changedAt(base, 9)));
    const Outcome first = search(volume.path());
    ASSERT_EQ(first.groups, std::vector<std::string>{"a b c"});

    // Plugged in again, every item with another number: known by its place, size and dates.
    ASSERT_TRUE(volume.remount());
    const Outcome again = search(volume.path());
    EXPECT_EQ(again.groups, first.groups);
    EXPECT_EQ(again.opened, 0);

    // One changed while the stick was away, its date moved: read again.
    ASSERT_TRUE(volume.remount());
    ASSERT_TRUE(writeFile(volume.filePath("b"), changedAt(base, 60000)));
    const Outcome changed = search(volume.path());
    EXPECT_EQ(changed.groups, std::vector<std::string>{"a c"});
    EXPECT_GT(changed.opened, 0);
}

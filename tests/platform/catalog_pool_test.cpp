/*
 * Holds the pooled directory read to the serial one: the same entries in the same batches with the
 * same statuses, whatever the number of helpers. The helpers above build folders of known content,
 * read them to the end and turn each entry into text, so that two reads can be compared as a
 * whole. Other tests look at the pool by itself: how it hands out indexes, at which priority its
 * threads run, and whether threads and descriptors are gone afterwards. Those counts come from
 * /proc/self for the whole process, so a baseline is taken before the pool does any work.
 */
#include "platform/catalog.h"
#include "platform/catalogpool.h"
#include "platform/handles.h"
#include "tests/core_files/files_fixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace files_fixtures;

namespace {

// The folder sizes derived from this follow a change of it, but the positions removed in the
// vanishing test, 230 to 399, are fixed numbers and have to be looked at again.
constexpr int kBatch = 56;

// QDir leaves out links that lead to no file unless QDir::System is given, and the entries for
// pipes and sockets in /proc/self/fd look like that.
int entriesIn(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System
                                                           | QDir::Hidden)
                   .size());
}
int threadCount() { return entriesIn("/proc/self/task"); }
// A joined thread may still be listed for a moment while the kernel finishes its exit.
int threadCountOnceAtMost(int expected)
{
    // Returns at once when the count is already low enough, else looks again every 5 ms for about
    // two seconds. The last count is returned even after giving up, so the caller's comparison
    // shows the real number.
    for (int waited = 0; threadCount() > expected && waited < 2000; waited += 5)
        ::usleep(5000);
    return threadCount();
}
// The threads of the process once those still ending (an earlier test's) are gone.
int settledThreadCount()
{
    int count = threadCount();
    // Ten equal samples in a row, 5 ms apart, count as settled. A change starts the run again:
    // after 5, 4 the count is 4 and steady is 0, and ten more 4s are needed. After about two
    // seconds the latest count is taken as it is.
    for (int steady = 0, waited = 0; steady < 10 && waited < 2000; waited += 5) {
        ::usleep(5000);
        const int now = threadCount();
        steady = now == count ? steady + 1 : 0;
        count = now;
    }
    return count;
}
// The listing itself holds a descriptor on the folder while it runs. It adds the same one to every
// count, so only differences between counts mean something.
int descriptorCount() { return entriesIn("/proc/self/fd"); }

// Everything a read answers for one entry, comparable as a whole.
std::string describe(const pl::DirectoryReader::Entry& e)
{
    const pl::CatalogInfo& i = e.info;
    std::string s = e.name.toStdString();
    // The space before each number keeps neighbours apart: 1 and 23 must not read the same as 12
    // and 3.
    for (quint64 v : {quint64(i.nodeFlags), quint64(i.volume), quint64(i.nodeID), quint64(i.createDate.seconds),
                      quint64(i.createDate.nanoseconds), quint64(i.contentModDate.seconds),
                      quint64(i.contentModDate.nanoseconds), quint64(i.attributeModDate.seconds),
                      quint64(i.accessDate.seconds), quint64(i.userID), quint64(i.groupID), quint64(i.mode),
                      i.dataLogicalSize, i.dataPhysicalSize, i.rsrcLogicalSize, i.rsrcPhysicalSize})
        s += ' ' + std::to_string(v);
    s += ' ' + i.finderInfo.toBytes().toHex().toStdString();
    return s;
}

// The batches of a whole read, each with its status: the serial read, or the same through a pool.
struct Read {
    // The entry at an index here belongs to the status at the same index in statuses.
    std::vector<std::vector<std::string>> batches;
    std::vector<int> statuses;
    // Compares the batch boundaries and statuses too, so the same entries split differently are
    // not equal.
    bool operator==(const Read&) const = default;
};

constexpr quint32 kAll = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoCreateDate
                         | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoAccessDate
                         | pl::kFSCatInfoPermissions | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes
                         | pl::kFSCatInfoRsrcSizes;

// afterFirst runs once the first batch has been read (its names and the next ones are buffered by then).
Read readAll(const QString& folder, pl::CatalogReadPool* pool, int maximum = kBatch,
             const std::function<void()>& afterFirst = {}, bool namesOnly = false)
{
    Read read;
    pl::DirectoryReader reader;
    EXPECT_EQ(reader.open(folder), pl::kNoErr);
    std::vector<pl::DirectoryReader::Entry> batch;
    // The limit on rounds keeps a reader that never reports an end from hanging the test.
    for (int round = 0; round < 10000; ++round) {
        const int status = pool ? reader.readBulk(maximum, kAll, &batch, pool) : reader.readBulk(maximum, kAll, &batch);
        std::vector<std::string> described;
        for (const auto& e : batch)
            described.push_back(namesOnly ? e.name.toStdString() : describe(e));
        // Kept before the status is looked at, because the final batch can bring entries together
        // with kNoMoreItemsErr.
        read.batches.push_back(described);
        read.statuses.push_back(status);
        if (round == 0 && afterFirst)
            afterFirst();
        if (status != pl::kNoErr)
            break;
    }
    return read;
}

bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// A folder of `files` plain files, plus optionally one item of every kind the walk meets.
QString makeFolder(const QString& prefix, int files, bool oddItems)
{
    const QString folder = makeScratchFolder(prefix);
    // Sizes run from 0 to 6 bytes and start over, f6 having six and f7 none, so information given
    // to the wrong neighbour shows up as a wrong size.
    for (int i = 0; i < files; ++i)
        EXPECT_TRUE(writeFile(child(folder, QString("f%1").arg(i)), QByteArray(i % 7, 'x')));
    // Six items are added, a number the pooled and serial comparison counts on. With no plain
    // files there is no f0, so "link" then leads nowhere as well.
    if (oddItems) {
        EXPECT_TRUE(makeLink(QStringLiteral("f0"), child(folder, "link")));
        EXPECT_TRUE(makeLink(QStringLiteral("nowhere"), child(folder, "dangling")));
        EXPECT_TRUE(makeFifo(child(folder, "pipe")));
        EXPECT_TRUE(QDir().mkdir(child(folder, "sub")));
        EXPECT_TRUE(writeFile(child(folder, "tagged"), "t"));
        EXPECT_TRUE(writeFile(child(folder, "forked"), "r"));
        pl::FinderInfo info;
        info.fileType = 0x54455854;
        info.finderFlags = pl::kIsInvisible;
        info.setLabel(5);
        setAttribute(child(folder, "tagged"), pl::kFinderInfoAttribute, info.toBytes());
        setAttribute(child(folder, "sub"), pl::kFinderInfoAttribute, info.toBytes());
        setResourceFork(child(folder, "forked"), 300);
    }
    return folder;
}

}  // namespace

// A counter for each index shows both a skipped index and one handed out twice. Counts up to 4
// give the caller and three helpers no more than one call each; 0 must simply return. The counters
// are read right after forEach, so it may return only when the last call is done.
TEST(CatalogReadPool, EveryIndexOnceWhateverTheCount)
{
    pl::CatalogReadPool pool(3);
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(57), size_t(5000)}) {
        std::vector<std::atomic<int>> calls(count);
        pool.forEach(
            count, [](void* c, size_t i) { (*static_cast<std::vector<std::atomic<int>>*>(c))[i].fetch_add(1); },
            &calls);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
    }
}

TEST(CatalogReadPool, HelpersRunAtTheCallersPriorityAndEndWithThePool)
{
    const int threadsBefore = settledThreadCount();
    std::set<int> nices;
    std::set<long> threads;
    unsigned running = 0;
    // Below the test's own priority, whatever that is: raising a nice value needs no privilege.
    const int target = std::min(19, std::max(7, ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))) + 1));
    // A thread of its own takes the lower priority: on Linux the nice value belongs to the single
    // thread, and without privilege it cannot be lowered again, which would slow the tests that
    // follow.
    std::thread caller([&] {
        const auto tid = id_t(::syscall(SYS_gettid));
        ASSERT_EQ(::setpriority(PRIO_PROCESS, tid, target), 0);
        pl::CatalogReadPool pool(2);
        EXPECT_EQ(pool.runningHelpers(), 0u) << "helpers start with the first work";
        struct Seen {
            std::mutex lock;
            std::set<int>* nices;
            std::set<long>* threads;
        } seen{{}, &nices, &threads};
        // Calls slow enough that every helper takes some.
        pool.forEach(
            200,
            [](void* c, size_t) {
                auto* s = static_cast<Seen*>(c);
                const auto self = id_t(::syscall(SYS_gettid));
                {
                    // Released before the sleep. Sleeping under the lock would let one thread at a
                    // time through and spoil the sharing out of the calls.
                    std::lock_guard<std::mutex> guard(s->lock);
                    s->nices->insert(::getpriority(PRIO_PROCESS, self));
                    s->threads->insert(long(self));
                }
                ::usleep(500);
            },
            &seen);
        // Read while the pool is alive; it ends with this lambda, so after the join its helpers
        // have been told to go.
        running = pool.runningHelpers();
    });
    caller.join();
    EXPECT_EQ(running, 2u);
    EXPECT_EQ(threads.size(), 3u) << "the caller and both helpers took calls";
    // For a test running at nice 0 the target is max(7, 0 + 1) = 7, and the set must be {7}. A
    // helper left at 0 would add a second value.
    EXPECT_EQ(nices, std::set<int>{target});
    EXPECT_EQ(threadCountOnceAtMost(threadsBefore), threadsBefore);
}

// Only the bounds are fixed for four cores and more, so the exact number between one and four may
// change without touching this test.
TEST(CatalogReadPool, HelpersOnlyWhereThereAreCoresToSpare)
{
    EXPECT_EQ(pl::CatalogReadPool::helpersFor(1), 0u);
    EXPECT_EQ(pl::CatalogReadPool::helpersFor(2), 0u);
    for (unsigned cores : {4u, 8u, 16u, 256u}) {
        EXPECT_GE(pl::CatalogReadPool::helpersFor(cores), 1u) << cores;
        EXPECT_LE(pl::CatalogReadPool::helpersFor(cores), 4u) << cores;
    }
}

TEST(CatalogReadPool, PooledReadAnswersAsTheSerialRead)
{
    // Around the batch size, and folders holding every kind of item the walk meets.
    struct Case {
        int files;
        bool oddItems;
    };
    // One file less than a batch, exactly one and one more sit around the boundary. With odd
    // items, 53 files and 6 items make 59 entries, so the kinds of item also meet a change of
    // batch.
    const Case cases[] = {{0, false}, {1, false}, {kBatch - 1, false}, {kBatch, false}, {kBatch + 1, false},
                          {5 * kBatch + 3, false}, {0, true}, {kBatch - 3, true}, {3 * kBatch, true}};
    pl::CatalogReadPool pool(3);
    for (const Case& c : cases) {
        const QString folder = makeFolder("pooled", c.files, c.oddItems);
        const Read serial = readAll(folder, nullptr);
        const Read pooled = readAll(folder, &pool);
        size_t total = 0;
        for (const auto& b : serial.batches)
            total += b.size();
        EXPECT_EQ(int(total), c.files + (c.oddItems ? 6 : 0)) << c.files;
        // The pooled read's statuses need no check of their own, as the comparison of the two
        // reads covers them.
        EXPECT_EQ(serial.statuses.back(), pl::kNoMoreItemsErr);
        EXPECT_TRUE(pooled == serial) << c.files << (c.oddItems ? " with odd items" : "");
    }
}

TEST(CatalogReadPool, PooledReadGivesTheAttributesTheWalkLooksFor)
{
    const QString folder = makeFolder("attributes", 2, true);
    SKIP_WITHOUT_USER_XATTRS(child(folder, "f0"));
    pl::CatalogReadPool pool(2);
    pl::DirectoryReader reader;
    ASSERT_EQ(reader.open(folder), pl::kNoErr);
    std::vector<pl::DirectoryReader::Entry> batch;
    // Two files and six odd items are 8 entries, well under 56, so this one batch holds the folder
    // and already reports its end.
    ASSERT_EQ(reader.readBulk(kBatch, kAll, &batch, &pool), pl::kNoMoreItemsErr);
    std::map<QByteArray, pl::CatalogInfo> byName;
    for (const auto& e : batch)
        byName[e.name] = e.info;
    EXPECT_EQ(byName["tagged"].finderInfo.fileType, 0x54455854u);
    EXPECT_EQ(byName["tagged"].finderInfo.label(), 5);
    EXPECT_TRUE(byName["sub"].isDirectory());
    EXPECT_EQ(byName["sub"].finderInfo.finderFlags & pl::kIsInvisible, pl::kIsInvisible);
    EXPECT_EQ(byName["forked"].rsrcLogicalSize, 300u);
    EXPECT_TRUE(byName["link"].isSymbolicLink());
    EXPECT_TRUE(byName["dangling"].isSymbolicLink());
    EXPECT_TRUE(S_ISFIFO(byName["pipe"].mode));
    EXPECT_TRUE(byName["f1"].finderInfo.isZero());
}

TEST(CatalogReadPool, EntriesGoneAfterTheListingAreLeftOutAsBySerialRead)
{
    // The names of a folder of a few hundred items are all listed with the first batch; some go before
    // their turn. A pooled read reads a few batches ahead of its caller (224 entries), so the ones that
    // go are past those.
    std::vector<int> many, tail;
    for (int at = 240; at <= 260; ++at)
        many.push_back(at);
    for (int at = 230; at < 300; ++at)
        tail.push_back(at);
    struct Case {
        int files;
        int maximum;
        std::vector<int> removed;
    };
    // In turn: two neighbours; 21 in a row, more than two batches of ten; the very last entry; the
    // whole end of the folder, so that 230 of 300 remain; and the 21 again with large batches.
    const Case cases[] = {{400, 10, {250, 251}}, {400, 10, many}, {400, 10, {399}}, {300, 10, tail},
                          {400, 56, many}};
    pl::CatalogReadPool pool(3);
    for (const Case& c : cases) {
        Read reads[2];
        std::set<std::string> gone;
        // The first pass reads serially, the second through the pool. Each needs a folder of its
        // own, because the read removes files from it.
        for (int pass = 0; pass < 2; ++pass) {
            const QString folder = makeFolder("vanishing", c.files, false);
            // The same names in the same order for both passes: the folder's first listing decides.
            std::vector<QByteArray> order;
            {
                pl::DirectoryReader lister;
                ASSERT_EQ(lister.open(folder), pl::kNoErr);
                std::vector<pl::DirectoryReader::Entry> all;
                // Asking for 1000 is more than any case holds, so one call lists the whole folder;
                // the count is checked below.
                lister.readBulk(1000, pl::kFSCatInfoNone, &all);
                for (const auto& e : all)
                    order.push_back(e.name);
            }
            ASSERT_EQ(int(order.size()), c.files);
            gone.clear();
            auto remove = [&] {
                for (int at : c.removed) {
                    ASSERT_TRUE(QFile::remove(child(folder, QString::fromLocal8Bit(order[size_t(at)]))));
                    gone.insert(order[size_t(at)].toStdString());
                }
            };
            // Two folders alike but for their inodes and dates: the names and batches are compared.
            reads[pass] = readAll(folder, pass == 0 ? nullptr : &pool, c.maximum, remove, true);
        }
        EXPECT_TRUE(reads[1] == reads[0]) << c.removed.size() << " removed";
        size_t seen = 0;
        for (const auto& b : reads[0].batches) {
            for (const std::string& d : b) {
                EXPECT_EQ(gone.count(d), 0u) << d;
                ++seen;
            }
        }
        // For 21 names removed out of 400 this is 379: nothing beyond the removed entries may be
        // lost.
        EXPECT_EQ(seen, size_t(c.files) - c.removed.size());
        // Every batch before the last is full: a gone entry's place is taken by the next one.
        for (size_t i = 0; i + 1 < reads[1].batches.size(); ++i)
            EXPECT_EQ(int(reads[1].batches[i].size()), c.maximum) << "batch " << i;
    }
}

TEST(CatalogReadPool, ReaderOrPoolEndedMidFolderLeavesNoThreadNorDescriptor)
{
    // 224 files and the nested folder, which gets 112, leave both readers with entries to come
    // after a batch of 56.
    const QString folder = makeFolder("midfolder", 4 * kBatch, false);
    ASSERT_TRUE(QDir().mkdir(child(folder, "nested")));
    for (int i = 0; i < 2 * kBatch; ++i)
        ASSERT_TRUE(writeFile(child(child(folder, "nested"), QString("g%1").arg(i)), "g"));
    const int threadsBefore = settledThreadCount();
    const int descriptorsBefore = descriptorCount();
    {
        pl::CatalogReadPool pool(3);
        std::vector<pl::DirectoryReader::Entry> batch;
        {
            pl::DirectoryReader reader;
            ASSERT_EQ(reader.open(folder), pl::kNoErr);
            ASSERT_EQ(reader.readBulk(kBatch, kAll, &batch, &pool), pl::kNoErr);
            pl::DirectoryReader sub;
            ASSERT_EQ(sub.openAt(reader, "nested"), pl::kNoErr);
            ASSERT_EQ(sub.readBulk(kBatch, kAll, &batch, &pool), pl::kNoErr);
            // Both readers share the pool's three helpers; a second reader must not bring threads
            // of its own.
            EXPECT_EQ(threadCount(), threadsBefore + 3);
        }  // both readers end mid-folder
        // Checked while the pool still lives: the descriptors have to go with the readers, not
        // with the pool.
        EXPECT_EQ(descriptorCount(), descriptorsBefore);
        // The pool still serves a reader opened after.
        pl::DirectoryReader again;
        // Declared after the pool, so it is destroyed first, again in the middle of the folder.
        ASSERT_EQ(again.open(folder), pl::kNoErr);
        EXPECT_EQ(again.readBulk(kBatch, kAll, &batch, &pool), pl::kNoErr);
        EXPECT_EQ(int(batch.size()), kBatch);
    }
    EXPECT_EQ(threadCountOnceAtMost(threadsBefore), threadsBefore);
    EXPECT_EQ(descriptorCount(), descriptorsBefore);
}

TEST(CatalogReadPool, PoolWithoutHelpersReadsOnTheCallersThread)
{
    const QString folder = makeFolder("serial", kBatch + 5, true);
    const int threadsBefore = settledThreadCount();
    pl::CatalogReadPool pool(0);
    EXPECT_TRUE(readAll(folder, &pool) == readAll(folder, nullptr));
    // The pool still exists here, so an unchanged count means that no thread was started, not that
    // one has ended.
    EXPECT_EQ(threadCountOnceAtMost(threadsBefore), threadsBefore);
    EXPECT_EQ(pool.runningHelpers(), 0u);
}

TEST(CatalogReadPool, SerialReadsAndOtherFieldsAfterAPooledReadTakeUpWhereItStopped)
{
    const QString folder = makeFolder("mixed", 3 * kBatch + 5, true);
    const Read serial = readAll(folder, nullptr);
    // Flattened, because only the order and content of the entries matter here, not where the
    // batches fall.
    std::vector<std::string> expected;
    for (const auto& b : serial.batches)
        expected.insert(expected.end(), b.begin(), b.end());

    // One pooled batch (names read ahead past it), then serial batches; then the same with the fields
    // asked for changed after the first batch and back again: every entry once, in order, as the serial
    // read gives it.
    constexpr quint32 kSizesOnly = pl::kFSCatInfoNodeID | pl::kFSCatInfoDataSizes;
    // The folder has 173 files and 6 odd items, 179 entries. With the same fields 123 are left for
    // the serial reads; with other fields a second pooled batch leaves 67.
    for (const bool otherFields : {false, true}) {
        pl::CatalogReadPool pool(2);
        pl::DirectoryReader reader;
        ASSERT_EQ(reader.open(folder), pl::kNoErr);
        std::vector<pl::DirectoryReader::Entry> batch;
        std::vector<std::string> got;
        ASSERT_EQ(reader.readBulk(kBatch, kAll, &batch, &pool), pl::kNoErr);
        for (const auto& e : batch)
            got.push_back(describe(e));
        if (otherFields) {
            ASSERT_EQ(reader.readBulk(kBatch, kSizesOnly, &batch, &pool), pl::kNoErr);
            for (const auto& e : batch) {
                EXPECT_NE(e.info.nodeID, 0u);
                got.push_back(e.name.toStdString() + ' ');  // checked by name only
            }
        }
        int status = pl::kNoErr;
        for (int round = 0; status == pl::kNoErr && round < 100; ++round) {
            // Without the pool the reader must first give out the names it had already read ahead,
            // or entries would be missing or out of order.
            status = reader.readBulk(kBatch, kAll, &batch);
            for (const auto& e : batch)
                got.push_back(describe(e));
        }
        EXPECT_EQ(status, pl::kNoMoreItemsErr);
        ASSERT_EQ(got.size(), expected.size()) << (otherFields ? "other fields" : "same fields");
        for (size_t i = 0; i < got.size(); ++i) {
            // The trailing space marks an entry read with other fields. It also stands where
            // describe() puts its first separator, so "f1 " is compared with the whole name and
            // does not match "f10 ".
            if (got[i].back() == ' ')
                EXPECT_EQ(got[i], expected[i].substr(0, got[i].size())) << i;
            else
                EXPECT_EQ(got[i], expected[i]) << i;
        }
    }
}

// Whole content searches over files of a few shared sizes, with the same-size items read ahead on 0 to 4
// worker threads: the groups never depend on the count, and a stopped search ends every worker.
#include "engine/search/QVSVSearchController.h"
#include "platform/fileaccess.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/engine_search/content_search_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

namespace {

using content_search_fixture::changedAt;
using content_search_fixture::pattern;
using testing_support::contentCriteria;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Groups as lines of paths below root, for readable failures.
std::vector<std::string> lines(const std::vector<QStringList>& groups, const QString& root)
{
    std::vector<std::string> out;
    for (QStringList group : groups)
        out.push_back(group.join(u' ').replace(root + u'/', QString()).toStdString());
    return out;
}

struct Found {
    QString path;
    unsigned groupId = 0;
    uint64_t groupCount = 0;
};

struct Outcome {
    std::vector<QStringList> groups;
    std::vector<Found> items;
    QVariantMap info;
    bool received = false;
};

Outcome search(const QString& root, unsigned workers, testing_support::QuietSearchDelegate& delegate,
               size_t planLimit = 0)
{
    Outcome outcome;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        contentCriteria(), {testing_support::folderLocation(root)}, delegate,
        [&](const TreeToCheck& node) {
            outcome.items.push_back({node.info.ref.path(), node.groupId, node.groupCount ? node.groupCount->members : 0});
        },
        120000, [workers, planLimit](QVSVSearchController& engine) {
            engine.setReadAheadWorkerCount(workers);
            if (planLimit > 0)
                engine.setReadAheadPlanLimit(planLimit);
        });
    outcome.received = run.received;
    outcome.info = run.info;
    outcome.groups = testing_support::groupsOfFoundItems(outcome.items);
    return outcome;
}

// Files of four shared sizes above the long items' read-ahead's least length and four below it (read
// whole, a batch at a time), spread over folders so that the walkers queue them in turn: twins, pairs
// that part in the first and in the last block, an item alone with its first block, an item alone with
// its size, and empty files (never a group).
std::vector<QStringList> makeTree(const QString& root)
{
    std::vector<QStringList> groups;
    const int sizes[] = {40000, 65536, 65537, 300000, 5000, 4097, 12000, 32767};
    for (int s = 0; s < 8; ++s) {
        const int size = sizes[s];
        const QByteArray base = pattern(size, s + 1);
        const QString dir = root + QString("/size%1").arg(size);
        QStringList twins, early, late;
        for (int i = 0; i < 3; ++i) {
            twins << dir + QString("/d%1/twin").arg(i);
            EXPECT_TRUE(writeFile(twins.last(), base)) << size;
        }
        for (int i = 0; i < 2; ++i) {
            early << dir + QString("/e%1/early").arg(i);
            late << root + QString("/late%1/%2").arg(i).arg(size);
            EXPECT_TRUE(writeFile(early.last(), changedAt(base, 7)));
            EXPECT_TRUE(writeFile(late.last(), changedAt(base, size - 1)));
        }
        EXPECT_TRUE(writeFile(dir + "/alone", changedAt(base, 4095)));
        EXPECT_TRUE(writeFile(dir + "/one", pattern(size + 3, 99)));
        for (QStringList* group : {&twins, &early, &late}) {
            group->sort();
            groups.push_back(*group);
        }
    }
    EXPECT_TRUE(writeFile(root + "/empty1", {}));
    EXPECT_TRUE(writeFile(root + "/empty2", {}));
    std::sort(groups.begin(), groups.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
    return groups;
}

}  // namespace

TEST(ReadAheadSearch, GroupsAreTheSameWithAnyNumberOfWorkers)
{
    const QString root = makeScratchFolder("read-ahead-search");
    const std::vector<QStringList> expected = makeTree(root);
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    for (int run = 0; run < 3; ++run) {
        for (const unsigned workers : {0u, 1u, 2u, 4u}) {
            testing_support::QuietSearchDelegate delegate;
            const Outcome outcome = search(root, workers, delegate);
            ASSERT_TRUE(outcome.received);
            EXPECT_EQ(lines(outcome.groups, root), lines(expected, root)) << workers << " workers, run " << run;
            for (const Found& found : outcome.items)
                EXPECT_NE(found.groupId, 0u) << found.path.toStdString();
            EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
            EXPECT_EQ(QVSVSearchController::liveQueueCellCount(), 0);
            EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
        }
    }
}

namespace {

class StopAtFirstCheck final : public testing_support::QuietSearchDelegate {
public:
    void setCheckedCount(uint32_t count) override
    {
        if (count > 0)
            stop = true;
    }
};

}  // namespace

TEST(ReadAheadSearch, AStoppedSearchEndsItsWorkersAndReportsOnlyTrueGroups)
{
    // Many items of one size that agree to their last block: every one is read ahead whole, long items
    // one by one, small ones in batches.
    for (const int size : {262144, 9000}) {
        const QString root = makeScratchFolder(QString("read-ahead-stop-%1").arg(size));
        const QByteArray base = pattern(size, 5);
        for (int i = 0; i < 120; ++i)
            ASSERT_TRUE(writeFile(root + QString("/d%1/f%2").arg(i % 6).arg(i), changedAt(base, i % 3 == 0 ? size - 1 : 0)));
        const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
        for (const unsigned workers : {1u, 4u}) {
            StopAtFirstCheck delegate;
            const Outcome outcome = search(root, workers, delegate);
            ASSERT_TRUE(outcome.received);
            EXPECT_TRUE(outcome.info.value(search_result_keys::wasStopped).toBool());
            std::map<unsigned, std::vector<const Found*>> byId;
            for (const Found& found : outcome.items)
                byId[found.groupId].push_back(&found);
            for (const auto& [id, members] : byId) {
                ASSERT_NE(id, 0u);
                ASSERT_GE(members.size(), 2u);
                QFile first(members.front()->path);
                ASSERT_TRUE(first.open(QIODevice::ReadOnly));
                const QByteArray bytes = first.readAll();
                for (const Found* member : members) {
                    QFile file(member->path);
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    EXPECT_EQ(file.readAll(), bytes) << member->path.toStdString();
                    EXPECT_EQ(member->groupCount, members.size());
                }
            }
            EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
            EXPECT_EQ(QVSVSearchController::liveQueueCellCount(), 0);
            EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
        }
    }
}

TEST(ReadAheadSearch, AnItemOfASizeMetOnceIsNeverOpenedWhateverTheWorkers)
{
    // Every size of the tree but one per folder is shared: the planning pairs items of one size wherever
    // they wait (the queue, a batch taken off it, the tree), and never reads an item alone with its size.
    const QString root = makeScratchFolder("read-ahead-lone-sizes");
    const std::vector<QStringList> expected = makeTree(root);
    std::set<QString> lone;
    for (const int size : {40000, 65536, 65537, 300000, 5000, 4097, 12000, 32767})
        lone.insert(root + QString("/size%1/one").arg(size));
    for (const unsigned workers : {0u, 1u, 4u}) {
        std::mutex lock;
        std::set<QString> opened;
        pl::setFileAccessWatcher([&](pl::FileAccess access, const QByteArray& path) {
            if (access != pl::FileAccess::Content)
                return;
            std::lock_guard<std::mutex> guard(lock);
            opened.insert(QFile::decodeName(path));
        });
        testing_support::QuietSearchDelegate delegate;
        const Outcome outcome = search(root, workers, delegate);
        pl::setFileAccessWatcher({});
        ASSERT_TRUE(outcome.received);
        EXPECT_EQ(lines(outcome.groups, root), lines(expected, root)) << workers << " workers";
        for (const QString& path : lone)
            EXPECT_EQ(opened.count(path), 0u) << path.toStdString() << ", " << workers << " workers";
        for (const QStringList& group : expected) {
            for (const QString& path : group)
                EXPECT_EQ(opened.count(path), 1u) << path.toStdString() << ", " << workers << " workers";
        }
    }
}

TEST(ReadAheadSearch, MoreLongItemsThanThePlanningHoldsAtOnceGroupAsWithoutWorkers)
{
    // 1,200 long items in 300 sizes (pairs of copies, pairs parting in the last block, a copy of one of
    // them arriving last), more than the read-ahead plans at once: the planning stops and goes on
    // further down the queue, and the groups are those of a search that reads alone, whatever the limit.
    const QString root = makeScratchFolder("read-ahead-many");
    for (int s = 0; s < 300; ++s) {
        const int size = 32768 + 4096 * (s % 7) + s;
        const QByteArray base = pattern(size, s + 11);
        const QString dir = root + QString("/d%1").arg(s % 12);
        ASSERT_TRUE(writeFile(dir + QString("/a%1").arg(s), base));
        ASSERT_TRUE(writeFile(dir + QString("/b%1").arg(s), base));
        ASSERT_TRUE(writeFile(dir + QString("/c%1").arg(s), changedAt(base, size - 1)));
        ASSERT_TRUE(writeFile(root + QString("/late/z%1").arg(s), s % 2 ? base : changedAt(base, size - 1)));
    }
    testing_support::QuietSearchDelegate alone;
    const Outcome expected = search(root, 0, alone);
    ASSERT_TRUE(expected.received);
    ASSERT_EQ(expected.groups.size(), 450u);  // odd sizes: a b z; even ones: a b, and c z
    for (const unsigned workers : {1u, 3u}) {
        for (const size_t limit : {size_t(1), size_t(5), size_t(0)}) {
            testing_support::QuietSearchDelegate delegate;
            const Outcome outcome = search(root, workers, delegate, limit);
            ASSERT_TRUE(outcome.received);
            EXPECT_EQ(lines(outcome.groups, root), lines(expected.groups, root)) << workers << " workers, limit " << limit << " (0: the default)";
            EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
        }
    }
}

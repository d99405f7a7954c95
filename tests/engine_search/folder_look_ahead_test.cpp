// The look-ahead of a walk that finds its folders on the disk: it reads only folders of the machine's
// own disks, ends at once when the walk is done, and a cold walk with it finds what a warm one finds.
#include "engine/walk/FolderLookAhead.h"
#include "tests/common/found_groups.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <sys/stat.h>

namespace {

using testing_support::makeScratchFolder;
using testing_support::writeFile;

uint64_t deviceOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? uint64_t(status.st_dev) : 0;
}

// Whether the look-ahead is done within the time, its threads joined; a thread that waits for a volume
// that does not answer keeps it from ending. release lets such a thread go on, so that the test ends.
bool endsWithin(std::unique_ptr<FolderLookAhead> lookAhead, std::chrono::seconds time,
                const std::function<void()>& release = [] {})
{
    auto ended = std::async(std::launch::async, [lookAhead = std::move(lookAhead)]() mutable { lookAhead.reset(); });
    const bool inTime = ended.wait_for(time) == std::future_status::ready;
    release();
    return inTime;
}

std::vector<std::string> groupsOf(const QString& root)
{
    const QVariantMap criteria{{"isSize", true},
                               {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
                               {"isContent", true},
                               {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
    struct Found {
        QString path;
        unsigned groupId = 0;
    };
    std::vector<Found> items;
    testing_support::QuietSearchDelegate delegate;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        criteria, {testing_support::folderLocation(root)}, delegate,
        [&](const TreeToCheck& node) { items.push_back({node.info.ref.path(), node.groupId}); });
    EXPECT_TRUE(run.received);
    std::vector<std::string> groups;
    for (QStringList group : testing_support::groupsOfFoundItems(items))
        groups.push_back(group.replaceInStrings(root + u'/', QString()).join(u' ').toStdString());
    return groups;
}

// Every cache of the kernel dropped, file data and folders alike; false where the machine does not allow it.
bool dropAllCaches()
{
    ::sync();
    QFile control("/proc/sys/vm/drop_caches");
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

}  // namespace

TEST(FolderLookAhead, TheFoldersOfAStickOrShareAreNeverReadSoThatOneThatDoesNotAnswerHoldsNothingUp)
{
    RefusingVolume volume("");
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(QDir().mkpath(volume.filePath("inner/deeper")));
    const uint64_t device = deviceOf(volume.path());
    ASSERT_NE(device, 0u);
    ::kill(pid_t(volume.serverPid()), SIGSTOP);
    auto lookAhead = std::make_unique<FolderLookAhead>();
    lookAhead->ask(device, {QFile::encodeName(volume.path()), QFile::encodeName(volume.filePath("inner"))});
    const bool ended = endsWithin(std::move(lookAhead), std::chrono::seconds(10),
                                  [&] { ::kill(pid_t(volume.serverPid()), SIGCONT); });
    EXPECT_TRUE(ended) << "the look-ahead waited for a volume that did not answer";
}

TEST(FolderLookAhead, ADeepTreeLeftToReadEndsAtOnce)
{
    const QString root = makeScratchFolder("look-ahead-wide");
    std::vector<QByteArray> folders;
    for (int i = 0; i < 400; ++i) {
        const QString folder = root + QString("/f%1/g/h").arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        folders.push_back(QFile::encodeName(root + QString("/f%1").arg(i)));
    }
    auto lookAhead = std::make_unique<FolderLookAhead>(2);
    lookAhead->ask(deviceOf(root), folders);
    EXPECT_TRUE(endsWithin(std::move(lookAhead), std::chrono::seconds(10)));
}

TEST(FolderLookAhead, AWalkOfFoldersLeftOnTheDiskFindsWhatAWalkInMemoryFinds)
{
    const QString root = makeScratchFolder("look-ahead-cold") + "/tree";
    // Copies in folders three deep, some across folders, some beside a file of their size that differs.
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 5; ++b) {
            const QString folder = root + QString("/a%1/b%2").arg(a).arg(b);
            for (int c = 0; c < 4; ++c) {
                const QByteArray bytes = QByteArray(3000 + 100 * c, char('a' + (a + c) % 3));
                ASSERT_TRUE(writeFile(folder + QString("/c%1/copy").arg(c), bytes));
                ASSERT_TRUE(writeFile(folder + QString("/c%1/other").arg(c), QByteArray(bytes).replace(0, 1, "#")));
            }
        }
    }
    const std::vector<std::string> warm = groupsOf(root);
    ASSERT_FALSE(warm.empty());
    if (!dropAllCaches())
        GTEST_SKIP() << "dropping the kernel's caches needs root";
    EXPECT_EQ(groupsOf(root), warm);
}

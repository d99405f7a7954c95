// The job of sorvane-find on a stick, whose change times say nothing: a copy rewritten since the search
// with its size and dates put back is read against the kept copy, and stays.
#include "cli/jobs/HeadlessActions.h"
#include "cli/jobs/HeadlessSearch.h"
#include "cli/jobs/KeepRules.h"
#include "cli/search/ListingProgram.h"
#include "tests/common/refusing_volume.h"

#include <QFile>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Runs the find job in the test's own process against files on a mounted RefusingVolume: a command
// line is parsed, the folders are searched, a plan is made from the groups and a keep rule, and
// the plan is run. Both tests change something between the search and runActions, so that the job
// works from findings that no longer hold: a copy's bytes in one, whether the volume answers in
// the other. They then compare the reported outcome with the files left behind. A failed ASSERT in
// a helper marks the test as failed but returns only from the helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Other bytes of the same size, the modification time put back: nothing the volume says has changed.
void rewriteKeepingDates(const QString& path, const QByteArray& bytes)
{
    // The times have to be read before the write, which moves the modification time.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    writeFile(path, bytes);
    // utimensat takes the access time first, then the modification time. writeFile has closed the
    // file by now, so no late flush can move the times again.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

TEST(SorvaneFindJobsOnSticks, ACopyRewrittenSinceTheSearchIsReadAgainstTheKeptCopyAndStays)
{
    const struct {
        const char* action;
        QByteArray done;      // what the job says of the copy that went
        bool copyStillThere;  // a hard link stands where the copy was
    } actions[] = {{"--trash", "trashed", false}, {"--link=hard", "linked", true}};
    for (const auto& action : actions) {
        SCOPED_TRACE(action.action);
        // Each action gets a fresh volume, because the job before it has removed or replaced
        // files.
        RefusingVolume stick(QString{}, QStringLiteral("newinodes,ctimeismtime"));
        if (!stick.mounted())
            GTEST_SKIP() << stick.skipReason().toStdString();
        // Two pairs of different sizes make two groups: the a pair is to be refused, while the b
        // pair shows that the same job still does its work.
        writeFile(stick.filePath(QStringLiteral("a1")), QByteArray(4096, 'a'));
        writeFile(stick.filePath(QStringLiteral("a2")), QByteArray(4096, 'a'));
        writeFile(stick.filePath(QStringLiteral("b1")), QByteArray(2048, 'b'));
        writeFile(stick.filePath(QStringLiteral("b2")), QByteArray(2048, 'b'));

        const find_cli::ParsedLine line = find_cli::parseFindLine({QString::fromLatin1(action.action), stick.path()});
        ASSERT_TRUE(line.options);
        find_cli::FoundResult result;
        ASSERT_TRUE(find_cli::searchFolders(*line.options, &result.flags, [&](const QVariantMap& info) {
            find_cli::takeOverFound(info, &result.groups);
        }));
        ASSERT_EQ(result.groups.size(), 2u);

        // After the search, before the job: a2 is no longer a copy, and nothing but its bytes says so.
        rewriteKeepingDates(stick.filePath(QStringLiteral("a2")), QByteArray(4096, 'z'));

        const auto rule = find_cli::keepRuleNamed(QStringLiteral("first"));
        // The plan still holds a2 although it was rewritten: two items, a2 and b2, as "first"
        // keeps a1 and b1. The refusal therefore has to come from runActions.
        const find_cli::ActionPlan plan = find_cli::planActions(result, *rule, *line.options);
        ASSERT_EQ(plan.items.size(), 2);
        const find_cli::ActionOutcome outcome = find_cli::runActions(plan, result, *line.options);
        // The whole text is compared, so a line for a2 would fail here too.
        EXPECT_EQ(outcome.doneLines, action.done + '\t' + QFile::encodeName(stick.filePath(QStringLiteral("b2"))) + '\n');
        ASSERT_EQ(outcome.problems.size(), 1) << outcome.problems.join(u'\n').toStdString();
        EXPECT_TRUE(outcome.problems.first().contains(QStringLiteral("a2")));
        EXPECT_TRUE(QFile::exists(stick.filePath(QStringLiteral("a1"))));
        QFile a2(stick.filePath(QStringLiteral("a2")));
        ASSERT_TRUE(a2.open(QIODevice::ReadOnly));
        // Had a2 been replaced by a hard link to a1, it would read as 'a' bytes.
        EXPECT_EQ(a2.readAll(), QByteArray(4096, 'z'));
        EXPECT_TRUE(QFile::exists(stick.filePath(QStringLiteral("b1"))));
        EXPECT_EQ(QFile::exists(stick.filePath(QStringLiteral("b2"))), action.copyStillThere);
        if (action.copyStillThere) {
            struct stat b1 {};
            ASSERT_EQ(::stat(QFile::encodeName(stick.backingPath(QStringLiteral("b1"))).constData(), &b1), 0);
            // One link for the name b1 and one for b2; a separate copy would leave the count at 1.
            EXPECT_EQ(b1.st_nlink, 2u) << "b2 is another name of b1";
        }
    }
}

TEST(SorvaneFindJobsOnSticks, AJobOnAVolumeThatStopsAnsweringIsStoppedWithinTheBound)
{
    RefusingVolume stick(QString{});
    if (!stick.mounted())
        GTEST_SKIP() << stick.skipReason().toStdString();
    writeFile(stick.filePath(QStringLiteral("a1")), QByteArray(4096, 'a'));
    writeFile(stick.filePath(QStringLiteral("a2")), QByteArray(4096, 'a'));
    const find_cli::ParsedLine line =
        find_cli::parseFindLine({QStringLiteral("--trash"), QStringLiteral("--timeout"), QStringLiteral("2"), stick.path()});
    ASSERT_TRUE(line.options);
    find_cli::FoundResult result;
    ASSERT_TRUE(find_cli::searchFolders(*line.options, &result.flags, [&](const QVariantMap& info) {
        find_cli::takeOverFound(info, &result.groups);
    }));
    const auto rule = find_cli::keepRuleNamed(QStringLiteral("first"));
    const find_cli::ActionPlan plan = find_cli::planActions(result, *rule, *line.options);
    ASSERT_EQ(plan.items.size(), 1);

    // The volume falls silent only once the plan is made, so runActions alone has to cope with it.
    ASSERT_TRUE(stick.stopAnswering());
    QElapsedTimer timer;
    timer.start();
    const find_cli::ActionOutcome outcome = find_cli::runActions(plan, result, *line.options);
    const qint64 elapsed = timer.elapsed();
    // Nothing between stopAnswering and this call can return early, so a failed check cannot leave
    // the volume silent. The elapsed time is taken before it and covers the job alone.
    stick.answerAgain();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_LT(elapsed, 15000);
    EXPECT_TRUE(outcome.doneLines.isEmpty());
    EXPECT_TRUE(QFile::exists(stick.backingPath(QStringLiteral("a1"))));
}

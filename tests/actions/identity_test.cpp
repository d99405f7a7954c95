// Before anything moves, each item is checked against what the search saw: the same device and inode,
// and for a file the same size and modification date. A changed file is left where it is, said once, and
// no longer counts as a copy of its group.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "platform/paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

class FoundIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("identity"));
        engine.setQuestions(&questions);
    }
    // Writes a file below root and gives it a fixed old date, so that a later rewrite differs in
    // date even at the same size. It returns a value, so it has to use EXPECT: ASSERT works only
    // in void functions.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = root + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(path, bytes));
        const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(path).constData(), old, 0), 0);
        return path;
    }
    void settings(int securityTrash, bool log = false)
    {
        QVSVMoveSettings s;
        s.securityTrash = securityTrash;
        s.writeLog = log;
        engine.setSettings(s);
    }
    QString root;
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

// Truncates the file in place, so device and inode stay the same and only size and date can give
// the change away. The bytes are flushed when f is destroyed, before the caller goes on.
void rewrite(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST_F(FoundIdentity, ChangedFilesStayInTrashAndMoveAndAreReportedOnce)
{
    settings(0, true);
    // From "AAAA", the first case keeps 4 bytes and differs by date, the second grows to 5, and
    // the third alters nothing but the date, which is enough to count as changed. A deleted file
    // is told apart as NotFound.
    const struct {
        const char* what;
        bool trash;
        std::function<void(const QString&)> change;
        QVSVFailureKind kind;
    } cases[] = {
        {"same size, other bytes", true, [](const QString& p) { rewrite(p, "BBBB"); }, QVSVFailureKind::Changed},
        {"grown", true, [](const QString& p) { rewrite(p, "AAAAA"); }, QVSVFailureKind::Changed},
        {"date only", false, [](const QString& p) {
             const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
             ::utimensat(AT_FDCWD, pl::encodeNativePath(p).constData(), t, 0);
         }, QVSVFailureKind::Changed},
        {"deleted", true, [](const QString& p) { QFile::remove(p); }, QVSVFailureKind::NotFound},
        {"deleted before a move", false, [](const QString& p) { QFile::remove(p); }, QVSVFailureKind::NotFound},
    };
    int round = 0;
    for (const auto& c : cases) {
        questions = ScriptedQuestions();
        const QString changed = file(QStringLiteral("c%1.txt").arg(round), "AAAA");
        // The number goes up only here, after both names are made, so a round uses c0.txt with
        // k0.txt, then c1.txt with k1.txt.
        const QString kept = file(QStringLiteral("k%1.txt").arg(round++), "AAAA");
        QVSVMoveRequest request;
        request.isTrash = c.trash;
        // Both items are made before the change, as a search would have seen them. The second
        // stays unchanged to show that one refusal does not hold up the rest.
        request.items = {itemFor(changed, 1), itemFor(kept, 2)};
        if (!c.trash)
            request.destination = makeScratchFolder(QStringLiteral("to"));
        c.change(changed);
        const QVSVMoveResult result = run(engine, request);
        EXPECT_EQ(result.count(c.kind), 1) << c.what;
        EXPECT_EQ(result.failedPaths.size(), 1) << c.what;
        // value(0) gives an empty pair when nothing failed, so the check fails without reading
        // past the end of the list.
        EXPECT_EQ(result.failedPaths.value(0).second, changed) << c.what;
        EXPECT_EQ(result.handledCount, 1) << c.what;
        EXPECT_FALSE(exists(kept)) << c.what;
        EXPECT_EQ(questions.report.size(), 1) << c.what;
        // Id 1 is the altered file: it is reported gone only when it was deleted, since a changed
        // file still stands in its place.
        EXPECT_EQ(result.goneIds.contains(1), c.kind == QVSVFailureKind::NotFound) << c.what;
        if (c.kind == QVSVFailureKind::Changed) {
            EXPECT_TRUE(exists(changed)) << c.what;
        }
    }
}

TEST_F(FoundIdentity, AChangedCopyNoLongerCountsForItsGroupsLastMemberCheck)
{
    settings(1);
    const QString a = file(QStringLiteral("a.txt"), "same");
    const QString b = file(QStringLiteral("b.txt"), "same");
    // One count of two shared by both items, as members of group 7.
    auto counter = std::make_shared<std::atomic<int>>(2);
    QVSVMoveRequest request;
    request.isTrash = true;
    request.isSameSearch = true;
    request.excludeFolder = true;
    request.items = {itemFor(a, 1, 7, counter), itemFor(b, 2, 7, counter)};
    // "diff" is as long as "same", so the size does not show the change.
    rewrite(b, "diff");
    const QVSVMoveResult result = run(engine, request);
    // Both members were asked for, but b no longer matches and stays out of the count, so a is the
    // last of group 7 and the question is put once, for a.
    EXPECT_EQ(questions.asked, QStringList{QStringLiteral("security:a.txt:7")});
    EXPECT_TRUE(exists(a)) << "its only copy changed: it is the last of its content";
    EXPECT_TRUE(exists(b));
    EXPECT_EQ(result.count(QVSVFailureKind::Changed), 1);
    EXPECT_EQ(result.count(QVSVFailureKind::LastMember), 0);  // kept by the answer, not by the setting
    // Neither file went, so the group's count is still the 2 it began with.
    EXPECT_EQ(counter->load(), 2);
}

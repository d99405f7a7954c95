// sorvane-find --look-alike on generated pictures: its groups, one path a line, and what it left out.
#include "lookalike_fixtures.h"
#include "tests/common/test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <set>

namespace {

// Runs the find program as a child process on generated pictures and compares the groups it prints
// with the expected ones. find collects the exit status and both output streams, and groupsOf
// turns the printed text into sets of file names, so neither the order of the groups nor that of
// their lines matters. The test writes its pictures once and runs the program over the same folder
// for each option. A status of -1 stands for a run that did not exit normally.
struct FindRun {
    int status = -1;
    QString out, err;
};

FindRun find(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SORVANE_FIND_PROGRAM), arguments);
    if (!process.waitForFinished(120000))
        process.kill();
    // After a kill this waits for the process to end, so that its exit status below is that of a
    // crash and gives -1.
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Blank lines part the groups: "/t/a.png\n/t/b.jpg\n\n/t/c.png\n/t/d.png\n" gives {a.png, b.jpg}
// and {c.png, d.png}. Folders are dropped, so file names have to be unique within the tree.
std::set<std::set<QString>> groupsOf(const QString& text)
{
    std::set<std::set<QString>> groups;
    for (const QString& block : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        std::set<QString> group;
        for (const QString& line : block.split(u'\n', Qt::SkipEmptyParts))
            group.insert(line.section(u'/', -1));
        groups.insert(group);
    }
    return groups;
}

}  // namespace

TEST(FindLookAlike, PrintsTheGroupsOfEachToleranceAndCountsWhatItLeftOut)
{
    using lookalike_fixtures::Copy;
    const QString root = testing_support::makeScratchFolder(QStringLiteral("find-look-alike"));
    const QImage picture = lookalike_fixtures::scene(31);
    ASSERT_TRUE(picture.save(root + "/day.png", "PNG"));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::quality60, root + "/day-small.jpg"));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::rotated90, root + "/day-turned.jpg"));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::cropped3, root + "/day-cropped.jpg"));
    // Another scene, which must appear in no group; the exact comparison of the sets would show
    // it.
    ASSERT_TRUE(lookalike_fixtures::scene(32).save(root + "/night.jpg", "JPEG"));
    // Twelve bytes hold no whole picture, so this is the one counted as left out.
    ASSERT_TRUE(testing_support::writeFile(root + "/broken.png", QByteArray::fromHex("89504e470d0a1a0a00000000")));
    struct Case { QStringList options; std::set<std::set<QString>> groups; };
    const std::vector<Case> cases = {
        {{QStringLiteral("--look-alike")}, {{"day.png", "day-small.jpg", "day-turned.jpg", "day-cropped.jpg"}}},
        {{QStringLiteral("--look-alike=close")}, {{"day.png", "day-small.jpg", "day-turned.jpg", "day-cropped.jpg"}}},
        {{QStringLiteral("--look-alike=loose")}, {{"day.png", "day-small.jpg", "day-turned.jpg", "day-cropped.jpg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const FindRun run = find(c.options + QStringList{QStringLiteral("--quiet"), root});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(groupsOf(run.out), c.groups) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("1 picture(s) left out"))) << run.err.toStdString();
    }
}

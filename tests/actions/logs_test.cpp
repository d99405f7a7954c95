// The success and error logs of the jobs.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "platform/folders.h"
#include "platform/paths.h"

#include <QDir>
#include <QRegularExpression>

#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

QString successLog() { return pl::logsFolder() + QLatin1Char('/') + kSuccessLogName; }
QString errorsLog() { return pl::logsFolder() + QLatin1Char('/') + kErrorsLogName; }

// Empty parts are kept, so a text ending in a newline gives one more, empty string: "a\n" becomes
// "a" and "". The expected line counts below include it.
QStringList linesOf(const QString& path)
{
    return QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
}

// Each test starts without a logs folder and with an engine that writes logs. Because logs are
// appended to, lines of an earlier test would shift the indexes the tests rely on.
class Logs : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        QDir(pl::logsFolder()).removeRecursively();
        root = makeScratchFolder(QStringLiteral("logs"));
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = true;
        engine.setSettings(settings);
        // The engine is given a pointer to the member questions. That member is declared before
        // the engine, so it is destroyed after it.
        engine.setQuestions(&questions);
    }
    QString root;
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

// Anchored at the start only, so text may follow. The last part is the offset from UTC with its
// sign and four digits, such as +0100.
const QRegularExpression kDated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}"));

}  // namespace

TEST_F(Logs, ATrashJobWritesStartNumberedItemsAndEndLines)
{
    QVSVMoveRequest request;
    request.isTrash = true;
    // An accented name is kept, a newline in a name cannot forge a line, and a Latin-1 byte reads as the
    // views show it.
    const QStringList names = {QStringLiteral("one.txt"), QStringLiteral("d\u00e9j\u00e0.txt"), QStringLiteral("two\nlines.txt"),
                               pl::decodeNativePath(QByteArray("caf\xe9-menu.txt"))};
    for (int i = 0; i < names.size(); ++i) {
        const QString path = root + QLatin1Char('/') + names.at(i);
        // The encoded bytes go straight to open, so the fourth file has the lone byte E9 in its
        // name on disk. That byte is not valid UTF-8 there, which is what the escaped log line
        // depends on.
        const int fd = ::open(pl::encodeNativePath(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
        request.items.append(itemFor(path, quint64(i + 1)));
    }
    run(engine, request);
    const QStringList lines = linesOf(successLog());
    // Eight strings: a dated start line, four items, a dated end line, a blank line, and the empty
    // string split adds after the last newline. A raw newline from the third name would make it
    // nine.
    ASSERT_EQ(lines.size(), 8) << lines.join('|').toStdString();
    EXPECT_TRUE(kDated.match(lines.at(0)).hasMatch()) << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), QStringLiteral("1 ") + root + QStringLiteral("/one.txt"));
    EXPECT_EQ(lines.at(2), QStringLiteral("2 ") + root + QStringLiteral("/d\u00e9j\u00e0.txt"));
    // The doubled backslash in the source is one in the log: the line holds a backslash and the
    // letter n, two characters in place of the newline. In the same way the next line holds the
    // four characters \xE9 for one byte.
    EXPECT_EQ(lines.at(3), QStringLiteral("3 ") + root + QStringLiteral("/two\\nlines.txt"));
    EXPECT_EQ(lines.at(4), QStringLiteral("4 ") + root + QStringLiteral("/caf\\xE9-menu.txt"));
    EXPECT_TRUE(kDated.match(lines.at(5)).hasMatch());
    EXPECT_TRUE(lines.at(6).isEmpty());
    EXPECT_TRUE(readAll(errorsLog()).isEmpty());  // no failures, no error lines
}

// The controller is driven directly, without a job, so the order in which failures arrive is fixed
// by the test.
TEST_F(Logs, FailuresAreGroupedByKindAndNumberedFromZero)
{
    QVSVLogController log(QVSVLogController::Move);
    ASSERT_TRUE(log.openLogFiles());
    // The kinds arrive mixed: notFound, alreadyExist, notFound. Lines written on arrival would put
    // /b between /a and /c, so the errors have to be held until their groups are complete.
    log.retainError(QStringLiteral("notFound"), QStringLiteral("/a"));
    log.retainError(QStringLiteral("alreadyExist"), QStringLiteral("/b"));
    log.retainError(QStringLiteral("notFound"), QStringLiteral("/c"));
    log.writeSuccessActionFromPath(QStringLiteral("/d"), QStringLiteral("/e/d"), 1, false);
    log.closeLogsFiles();
    const QStringList lines = linesOf(errorsLog());
    ASSERT_EQ(lines.size(), 8);
    // Indexes 1 and 2 hold the first group, with /c directly after /a although it came last. The
    // second group has its only item at index 5, numbered 0 again because the count restarts for
    // each kind.
    EXPECT_EQ(lines.at(1), QStringLiteral("0 /a"));
    EXPECT_EQ(lines.at(2), QStringLiteral("1 /c"));
    EXPECT_EQ(lines.at(5), QStringLiteral("0 /b"));
    EXPECT_EQ(linesOf(successLog()).at(1), QStringLiteral("1 From /d to /e/d"));
}

// Both controllers hold the same success log open at once and write in turn. If either wrote from
// the offset it had when it opened the file, it would run over lines of the other.
TEST_F(Logs, TwoJobsAppendWithoutOverwritingAndNoLogMeansNoFolder)
{
    QVSVLogController first(QVSVLogController::Trash);
    QVSVLogController second(QVSVLogController::Restore);
    ASSERT_TRUE(first.openLogFiles());
    ASSERT_TRUE(second.openLogFiles());
    for (int i = 1; i <= 3; ++i) {
        // An empty destination gives a line with the path alone, while the one given for the
        // restore gives the form "From ... to ...".
        first.writeSuccessActionFromPath(QStringLiteral("/first/%1").arg(i), QString(), i, false);
        second.writeSuccessActionFromPath(QStringLiteral("/second/%1").arg(i), QStringLiteral("/back"), i, false);
    }
    first.closeLogsFiles();
    second.closeLogsFiles();
    const QString text = QString::fromUtf8(readAll(successLog()));
    for (int i = 1; i <= 3; ++i) {
        // arg replaces both places marked %1, so for 2 the text looked for is "2 /first/2" with
        // its newline. The newline shows that nothing was written into the end of the line.
        EXPECT_TRUE(text.contains(QStringLiteral("%1 /first/%1\n").arg(i)));
        EXPECT_TRUE(text.contains(QStringLiteral("%1 From /second/%1 to /back\n").arg(i)));
    }

    // The folder is removed before the job without a log runs, so its absence afterwards shows
    // that the job did not make it.
    QDir(pl::logsFolder()).removeRecursively();
    QVSVMoveSettings settings;
    settings.writeLog = false;
    engine.setSettings(settings);
    const QString path = root + QStringLiteral("/quiet.txt");
    ASSERT_TRUE(writeFile(path, "q"));
    QVSVMoveRequest request;
    request.isTrash = true;
    request.items = {itemFor(path, 1)};
    run(engine, request);
    EXPECT_FALSE(exists(pl::logsFolder()));
}

// A log is appended to only as a regular file of its own: a named pipe or a link put in its place is
// refused at once (a pipe would hold the job for good), the job asks as for any log it cannot open, and
// the link's target is never written.
TEST_F(Logs, ALogThatIsANamedPipeOrALinkIsRefusedAndTheJobAsksWithoutWaiting)
{
    const QString outside = makeScratchFolder(QStringLiteral("outside")) + QStringLiteral("/precious");
    ASSERT_TRUE(writeFile(outside, "not a log"));
    // Each case carries its own way of putting something at the log's path and answers whether
    // that worked. The link case captures outside by reference, which stays valid through the
    // loop.
    const struct {
        const char* what;
        std::function<bool(const QByteArray&)> make;
    } cases[] = {
        {"named pipe", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"link", [&](const QByteArray& at) { return ::symlink(pl::encodeNativePath(outside).constData(), at.constData()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is made anew for each case, because mkfifo and symlink both fail when the
        // name is already taken by the previous case.
        QDir(pl::logsFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pl::logsFolder()));
        ASSERT_TRUE(c.make(pl::encodeNativePath(successLog())));
        // Four letters of the case name keep the space out and the files apart: item-name.txt and
        // item-link.txt.
        const QString path = root + QStringLiteral("/item-%1.txt").arg(QString::fromLatin1(c.what).left(4));
        ASSERT_TRUE(writeFile(path, "x"));
        // Cleared for each case, or the question asked in the first would satisfy the check in the
        // second.
        questions.asked.clear();
        questions.noLogAnswer = true;  // go on without a log
        QVSVMoveRequest request;
        request.isTrash = true;
        request.items = {itemFor(path, 1)};
        // Returning from this call is part of the test: a plain open of a pipe for writing waits
        // until someone reads from it, and nobody does here.
        const QVSVMoveResult result = run(engine, request);
        EXPECT_EQ(result.handledCount, 1);
        EXPECT_TRUE(questions.asked.contains(QStringLiteral("noLog"))) << questions.asked.join('|').toStdString();
    }
    EXPECT_EQ(readAll(outside), QByteArray("not a log"));
}

// The fatal-signal handler: a process that really crashes leaves one whole report, and dies of its signal.
#include "platform/crashsignals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// Read as volatile, so the compiler cannot assume where the recursion ends. 2^30 calls of at least
// 512 bytes would need 512 GiB, so an ordinary stack overflows long before the limit.
volatile int recursionLimit = 1 << 30;

int recurse(int depth)
{
    // The volatile write keeps the array in every frame, and the addition after the recursive call
    // stops it from becoming a tail call, which would reuse one frame and never fill the stack.
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth >= recursionLimit)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

enum class Crash { BadAddress, Abort, StackOverflow };

// Runs in the child: reads a file of "the user" as a program would, installs the handler, then crashes.
void crashWith(Crash crash, const QString& reportsFolder, const QString& userFile)
{
    // Set in the child alone: the deliberate crash leaves no core file, and the test process keeps
    // its own limit.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    QFile file(userFile);
    // The text stays in memory up to the crash, so its absence from the report means something.
    // The crashes also use its size: 16 bytes here, so the recursion starts at depth 16.
    const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!pl::installCrashHandler(reportsFolder, "Sorvane", "9.9"))
        std::_Exit(3);
    switch (crash) {
    case Crash::BadAddress: {
        // PROT_NONE forbids every access, so the write below must fault.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = contents.size();
        break;
    }
    case Crash::Abort:
        std::abort();
    case Crash::StackOverflow:
        recurse(contents.size());
        break;
    }
    // Reached only if no crash happened. Like status 3 above, a plain exit fails KilledBySignal.
    std::_Exit(4);
}

}  // namespace

TEST(CrashHandler, ACrashingProcessLeavesOneWholeReportWithItsSignalAndBacktraceOnly)
{
    // The fast style forks and runs the statement at once, with this test's variables. The
    // threadsafe style would run the test anew in the child, with another temporary folder, and
    // the report would be missing from this one.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* name;
        Crash crash;
        int signal;
        const char* signalLine;
    };
    const Case cases[] = {
        {"write to an unmapped page", Crash::BadAddress, SIGSEGV, "Signal: 11 (SIGSEGV)"},
        {"abort", Crash::Abort, SIGABRT, "Signal: 6 (SIGABRT), code -6"},
        // The handler has a stack of its own: the overflowed one has no room left.
        {"stack overflow", Crash::StackOverflow, SIGSEGV, "Signal: 11 (SIGSEGV)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the count of one report below cannot include an earlier
        // crash.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString reports = home.filePath("state/Sorvane/crash-reports");
        const QString userFile = home.filePath("Letters to Ann.txt");
        QFile secret(userFile);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("a private letter");
        secret.close();

        EXPECT_EXIT(crashWith(c.crash, reports, userFile), testing::KilledBySignal(c.signal), "");

        const QDir folder(reports);
        // Hidden files count too, so a dot-named leftover would fail the test. A missing folder
        // gives an empty list, which stops the case before first() is called.
        const QStringList written = folder.entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(written.size(), 1) << written.join(", ").toStdString();
        EXPECT_TRUE(QRegularExpression("^Sorvane-\\d+-\\d+\\.crash$").match(written.first()).hasMatch())
            << written.first().toStdString();
        const QFileInfo info(folder.filePath(written.first()));
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        QFile report(info.filePath());
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        EXPECT_TRUE(text.startsWith("Sorvane 9.9 crashed\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.signalLine)) << text.toStdString();
        // indexOf gives -1 without the heading. Searching from the heading on keeps an address
        // printed earlier from passing as a frame.
        const qsizetype backtrace = text.indexOf("Backtrace:\n");
        ASSERT_GE(backtrace, 0) << text.toStdString();
        EXPECT_TRUE(text.mid(backtrace).contains("[0x")) << "no frame in " << text.toStdString();
        EXPECT_FALSE(text.contains("private letter"));
        EXPECT_FALSE(text.contains("Letters to Ann"));
        EXPECT_FALSE(text.contains(home.path()));
    }
}

TEST(CrashHandler, AFolderThatCannotBeMadeMeansNoReportsAndNoCrash)
{
    QTemporaryDir home;
    QFile blocker(home.filePath("state"));
    // A path below a regular file cannot be created even by root, whom folder permissions would
    // not stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(pl::installCrashHandler(home.filePath("state/crash-reports"), "Sorvane", "9.9"));
}

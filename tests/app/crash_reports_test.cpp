// Which crash report the next launch offers: the newest one written since the last look, once.
#include "app/crash/QVSVCrashReports.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A report file written at the given time (seconds before now).
void writeReport(const QDir& folder, const QString& name, const QByteArray& text, int secondsAgo)
{
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // The bytes must reach the file before its time is set, because a later write of the buffer
    // would move the modification time back to now.
    file.flush();
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
    file.close();
}

}  // namespace

TEST(CrashReports, TheNewestReportSinceTheLastLookIsOfferedOnce)
{
    QTemporaryDir temporary;
    const QDir folder(temporary.filePath("crash-reports"));
    EXPECT_FALSE(QVSVCrashReports(folder.path()).lookForNewReports()) << "no folder yet: nothing to offer";
    ASSERT_TRUE(folder.mkpath("."));
    EXPECT_FALSE(QVSVCrashReports(folder.path()).lookForNewReports());

    writeReport(folder, "Sorvane-100-1.crash", "older report", 300);
    writeReport(folder, "Sorvane-200-2.crash", "newer report", 200);
    writeReport(folder, "notes.txt", "not a report", 10);
    writeReport(folder, ".Sorvane-250-3.partial", "half a report", 10);
    // The text file and the partial file are the most recent at 10 seconds, so age alone would
    // pick one of them. Among the .crash files, 200 seconds ago beats 300.
    std::optional<QVSVCrashReports::Report> offered = QVSVCrashReports(folder.path()).lookForNewReports();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->text, "newer report");
    EXPECT_EQ(offered->path, folder.filePath("Sorvane-200-2.crash"));
    EXPECT_NEAR(offered->written.secsTo(QDateTime::currentDateTimeUtc()), 200, 5);
    // Each look uses a new object, so what was already looked at has to be remembered outside it.
    EXPECT_FALSE(QVSVCrashReports(folder.path()).lookForNewReports()) << "both were looked at";

    // By the clock this report is older than the look just made, but it is newer than the
    // 200-second-old one already seen. It is offered only if the look is not recorded as the
    // current time.
    writeReport(folder, "Sorvane-300-4.crash", "after the look", 100);
    offered = QVSVCrashReports(folder.path()).lookForNewReports();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->text, "after the look");
    EXPECT_TRUE(QFile::exists(folder.filePath("Sorvane-100-1.crash"))) << "reports are kept";
}

TEST(CrashReports, DamagedOrUnreadableFilesAreSkippedAndBigReportsCut)
{
    QTemporaryDir temporary;
    const QDir folder(temporary.path());
    // A last-look file that is no number counts as no look at all.
    writeReport(folder, QVSVCrashReports::kLastLookFile, "\xff garbage", 0);
    writeReport(folder, "Sorvane-1-1.crash", "readable", 200);
    writeReport(folder, "Sorvane-2-2.crash", "locked", 100);
    QFile::setPermissions(folder.filePath("Sorvane-2-2.crash"), QFileDevice::Permissions());
    // Root can open a file that has no permission bits, so the expected report depends on whether
    // this open succeeds.
    const bool runsAsRoot = QFile(folder.filePath("Sorvane-2-2.crash")).open(QIODevice::ReadOnly);
    std::optional<QVSVCrashReports::Report> offered = QVSVCrashReports(folder.path()).lookForNewReports();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->text, runsAsRoot ? "locked" : "readable") << "an unreadable newest report gives way";

    // The x's alone exceed the limit by 1000 bytes, so the text has to be cut. An age of zero
    // makes this report newer than both earlier ones.
    QByteArray big(QVSVCrashReports::kMaxReportBytes + 1000, 'x');
    big.append("\xc3 end");
    writeReport(folder, "Sorvane-3-3.crash", big, 0);
    offered = QVSVCrashReports(folder.path()).lookForNewReports();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->text.size(), QVSVCrashReports::kMaxReportBytes);
}

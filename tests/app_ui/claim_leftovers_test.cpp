// A restore killed while an empty file held the document's own name, on a volume without the no-replace
// rename: the program's next start removes that empty file, and only it.
#include "app/ui/QVSorvaneApp.h"
#include "platform/folders.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/folder_tree.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using testing_support::folderTree;
using testing_support::treeLines;

// Cuts a rename short by killing a helper process, then starts the program in this process and
// compares the whole folder tree with what should remain. Files are prepared and checked through
// backingPath, while the helper works on the paths filePath gives.
TEST(ClaimLeftovers, TheNextStartRemovesTheEmptyFileACutRenameLeftUnderTheDocumentsName)
{
    RefusingVolume volume(QStringLiteral("noreplace,link"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(testing_support::writeFile(volume.backingPath(QStringLiteral("Trash/report.txt")), "the report"));
    // A second empty file that no rename left behind: a clean-up going by size alone would remove
    // it and fail the tree comparison.
    ASSERT_TRUE(testing_support::writeFile(volume.backingPath(QStringLiteral("Documents/notes.txt")), ""));
    ASSERT_TRUE(QDir().mkpath(volume.backingPath(QStringLiteral("Documents"))));
    QProcess driver;
    driver.start(QStringLiteral(CLAIM_KILL_DRIVER),
                 {QStringLiteral("placed"), QStringLiteral("rename"), volume.filePath(QStringLiteral("Trash/report.txt")),
                  volume.filePath(QStringLiteral("Documents/report.txt"))});
    ASSERT_TRUE(driver.waitForFinished(30000));
    // A normal exit would mean the helper was not cut short.
    ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit);
    // Without this check the wait for the file's absence could pass with nothing to remove.
    ASSERT_TRUE(QFileInfo::exists(volume.backingPath(QStringLiteral("Documents/report.txt"))));

    app_ui_testing::ScopedAlerts alerts;
    auto app = std::make_unique<QVSorvaneApp>();
    ASSERT_TRUE(app->finishLaunching());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(volume.backingPath(QStringLiteral("Documents/report.txt"))); }, 10000));
    EXPECT_EQ(folderTree(volume.backingPath()),
              treeLines({"Documents/", "Documents/notes.txt=", "Trash/", "Trash/report.txt=the report"}));
    EXPECT_TRUE(QTest::qWaitFor([] { return QDir(pl::stateFolder() + QStringLiteral("/claims")).isEmpty(); }, 10000));
    app.reset();
    // Objects given to deleteLater go now, while the volume and the alerts still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

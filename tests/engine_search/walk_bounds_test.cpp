// A walk stays within its location's file systems: a volume's walk never leaves its device, a folder's
// walk goes on only into listed volumes, and the kernel's own file systems are never walked.
#include "tests/common/test_support.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Runs the helper with proc mounted at <root>/proc and a fresh file system at <root>/other holding twins
// of the files below root; nullptr when no mount can be made here.
std::unique_ptr<QProcess> searchInMountedTree(const QString& root, const QString& mode)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("unshare"),
                   {"--mount", "--propagation", "private", "sh", "-c",
                    "mount -t proc proc \"$1/proc\" && mount -t tmpfs other \"$1/other\" && mkdir \"$1/other/sub\" && "
                    "printf twin > \"$1/other/a.txt\" && printf twin > \"$1/other/sub/a.txt\" && exec \"$2\" \"$1\" \"$3\"",
                    "sh", root, QStringLiteral(WALK_BOUNDS_HELPER_PATH), mode});
    EXPECT_TRUE(process->waitForFinished(120000));
    return process;
}

QStringList foundBelow(QProcess& process, const QString& root)
{
    QStringList names;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            names << QString::fromLocal8Bit(line).mid(root.size() + 1);
    }
    names.sort();
    return names;
}

TEST(WalkBounds, AVolumeStaysOnItsDeviceAndTheKernelsFileSystemsAreNeverWalked)
{
    const QString root = makeScratchFolder(QStringLiteral("bounds"));
    ASSERT_TRUE(QDir().mkpath(root + "/proc") && QDir().mkpath(root + "/other") && QDir().mkpath(root + "/sub"));
    ASSERT_TRUE(writeFile(root + "/a.txt", "twin"));
    ASSERT_TRUE(writeFile(root + "/sub/a.txt", "twin"));
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "sh", "-c",
                                                "mount -t proc proc \"$1/proc\"", "sh", root});
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            QDir(root).removeRecursively();
            GTEST_SKIP() << "no mount here: " << probe.readAllStandardError().constData();
        }
    }
    struct Case {
        const char* mode;
        QStringList found;
    };
    const QList<Case> cases{
        {"disk", {"a.txt", "sub/a.txt"}},
        {"folder", {"a.txt", "other/a.txt", "other/sub/a.txt", "sub/a.txt"}},
        {"proc", {}},
    };
    for (const Case& c : cases) {
        const auto process = searchInMountedTree(root, QString::fromLatin1(c.mode));
        ASSERT_EQ(process->exitCode(), 0) << c.mode << ": " << process->readAllStandardError().constData();
        EXPECT_EQ(foundBelow(*process, root), c.found) << c.mode;
    }
    QDir(root).removeRecursively();
}

}  // namespace

#include "platform/interruptedinstall.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

namespace {

// Starts a program on the offscreen platform, lets it settle, asks it to stop and checks it quit cleanly
// with the exit code expected.
void expectStartsAndQuitsCleanly(const QString& program, int expectedExitCode = 0)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    EXPECT_FALSE(process.waitForFinished(1500)) << "quit on its own: " << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), expectedExitCode) << process.readAllStandardError().toStdString();
}

}  // namespace

TEST(Programs, SorvaneStartsAndQuitsCleanly) { expectStartsAndQuitsCleanly(SORVANE_PROGRAM); }
// Started by hand, without the command line Sorvane gives it, QVUpdate shows its start error until it is
// dismissed, and quits with the start error's code.
TEST(Programs, QVUpdateWithoutCommandLineShowsItsStartErrorAndQuitsCleanly)
{
    expectStartsAndQuitsCleanly(QVUPDATE_PROGRAM, 2);
}

// An update cut short between its steps left the program's folder missing, the old one under its hidden
// name, the new copy beside it and the staging folder: the next start of Sorvane puts the old folder back
// and removes the rest, as the next start of QVUpdate does.
TEST(Programs, SorvanesStartPutsBackTheFolderAnUpdateCutShortLeftMissing)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("cut-update"));
    const QString target = root + QStringLiteral("/apps/sorvane");
    const pl::InstallNote note{root + QStringLiteral("/downloads/install-a1b2c3"), target,
                               root + QStringLiteral("/apps/.3881063071.new"), root + QStringLiteral("/apps/.3881063071"), {},
                               QStringLiteral("sorvane")};
    ASSERT_TRUE(testing_support::writeFile(note.backup + QStringLiteral("/sorvane"), "old program"));
    ASSERT_TRUE(testing_support::writeFile(note.incoming + QStringLiteral("/sorvane"), "new program"));
    ASSERT_TRUE(testing_support::writeFile(note.staging + QStringLiteral("/Sorvane.app/sorvane"), "unpacked"));
    QString error;
    ASSERT_TRUE(pl::writeInstallNote(note, &error)) << error.toStdString();
    // Noted by a process that has ended.
    QVariantMap written = pl::readPlistFile(pl::installNotePath())->toMap();
    written.insert(QStringLiteral("process"), 0);
    ASSERT_TRUE(pl::writePlistFile(pl::installNotePath(), written));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(SORVANE_PROGRAM, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    const auto putRight = [&] { return !QFileInfo::exists(pl::installNotePath()); };
    for (int waited = 0; !putRight() && waited < 600 && process.state() == QProcess::Running; ++waited)
        process.waitForFinished(100);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(putRight()) << process.readAllStandardError().toStdString();

    QFile program(target + QStringLiteral("/sorvane"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly)) << "the old folder is back in its place";
    EXPECT_EQ(program.readAll(), "old program");
    EXPECT_EQ(QDir(root + QStringLiteral("/apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sorvane")});
    EXPECT_FALSE(QFileInfo::exists(note.staging));
}

// An update of our files in a shared bin/ was cut short on a volume that cannot swap two names in one
// step: sorvane set aside and not yet replaced, QVUpdate already replaced with its old version still
// aside. The next start of Sorvane puts both old files back, so that the two are of one version, and
// removes the hidden copies, leaving the other program alone.
TEST(Programs, SorvanesStartPutsBackTheFilesAnUpdateOfASharedFolderLeftHalfDone)
{
    const QString bin = testing_support::makeScratchFolder(QStringLiteral("cut-update")) + QStringLiteral("/bin");
    const auto hidden = [&bin](const QString& name) -> QString { return bin + QStringLiteral("/.3881063071-") + name; };
    const QString source = testing_support::makeScratchFolder(QStringLiteral("cut-update-new"));
    const auto noted = [&](const QString& name, const QByteArray& old, const QByteArray& now) {
        const QString oldCopy = source + QStringLiteral("/old-") + name;
        const QString newCopy = source + QStringLiteral("/new-") + name;
        EXPECT_TRUE(testing_support::writeFile(oldCopy, old));
        EXPECT_TRUE(testing_support::writeFile(newCopy, now));
        return pl::NotedFile{bin + QLatin1Char('/') + name, hidden(name + QStringLiteral(".incoming")), hidden(name),
                             pl::fileDigest(oldCopy), pl::fileDigest(newCopy)};
    };
    const pl::NotedFile sorvane = noted(QStringLiteral("sorvane"), "old sorvane", "new sorvane");
    const pl::NotedFile updater = noted(QStringLiteral("QVUpdate"), "old QVUpdate", "new QVUpdate");
    ASSERT_TRUE(testing_support::writeFile(sorvane.backup, "old sorvane"));
    ASSERT_TRUE(testing_support::writeFile(sorvane.incoming, "new sorvane"));
    ASSERT_TRUE(testing_support::writeFile(updater.backup, "old QVUpdate"));
    ASSERT_TRUE(testing_support::writeFile(updater.target, "new QVUpdate"));
    ASSERT_TRUE(testing_support::writeFile(bin + QStringLiteral("/other"), "other"));
    QString error;
    ASSERT_TRUE(pl::writeInstallNote({{}, {}, {}, {}, {sorvane, updater}, {}}, &error)) << error.toStdString();
    const std::optional<QVariant> read = pl::readPlistFile(pl::installNotePath());
    ASSERT_TRUE(read) << QFile(pl::installNotePath()).exists();
    QVariantMap written = read->toMap();
    written.insert(QStringLiteral("process"), 0);  // noted by a process that has ended
    ASSERT_TRUE(pl::writePlistFile(pl::installNotePath(), written));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(SORVANE_PROGRAM, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    const auto putRight = [&] { return !QFileInfo::exists(pl::installNotePath()); };
    for (int waited = 0; !putRight() && waited < 600 && process.state() == QProcess::Running; ++waited)
        process.waitForFinished(100);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(putRight()) << process.readAllStandardError().toStdString();

    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    EXPECT_EQ(content(sorvane.target), "old sorvane");
    EXPECT_EQ(content(updater.target), "old QVUpdate");
    EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("QVUpdate"), QStringLiteral("other"), QStringLiteral("sorvane")}));
}

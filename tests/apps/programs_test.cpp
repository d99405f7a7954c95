#include <gtest/gtest.h>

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

#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

namespace {

// Starts a program on the offscreen platform, lets it settle, asks it to stop and checks it quit cleanly.
void expectStartsAndQuitsCleanly(const QString& program)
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
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

}  // namespace

TEST(Programs, SorvaneStartsAndQuitsCleanly) { expectStartsAndQuitsCleanly(SORVANE_PROGRAM); }
TEST(Programs, QVUpdateStartsAndQuitsCleanly) { expectStartsAndQuitsCleanly(QVUPDATE_PROGRAM); }

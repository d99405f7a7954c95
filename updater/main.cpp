#include "platform/claimnotes.h"
#include "platform/interruptedinstall.h"
#include "platform/quitsignals.h"
#include "platform/system.h"
#include "platform/ui/desktop.h"
#include "updater/startup/UpdaterLaunch.h"
#include "updater/startup/UpdaterCommandLine.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <thread>

#ifdef SORVANE_UPDATER_TEST_BUILD
#include "updater/download/QVDownload.h"
#include <QFile>
#include <QSslCertificate>
#endif

int main(int argc, char* argv[])
{
    // An update cut short may have left the program's folder without its program.
    for (const QString& line : pl::recoverInterruptedInstall())
        pl::systemLog(line);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!updater_launch::hasDisplay()) {
        const UpdaterRunState state = SetCurrentRequestVariables(arguments);
        if (state.startErr)
            std::fprintf(stderr, "QVUpdate is started by Sorvane and cannot be opened directly: %s.\n",
                         qPrintable(state.startErrDescription));
        else
            std::fprintf(stderr, "QVUpdate: no display to show its window on.\n");
        return updater_launch::kStartErrorExitCode;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVUpdate"));
    QApplication::setOrganizationDomain(QStringLiteral("sorvane.org"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    pl::installDesktopServices();
    pl::setBundleIdentifier(QStringLiteral("org.sorvane.QVUpdate"));
    pl::quitOnTerminationSignals();
    // An install cut short may have left an empty item holding a name of the program's folder; it lies
    // on a volume that may not answer, so it is cleared on a thread, never joined.
    std::thread([] { pl::removeClaimLeftovers(); }).detach();
#ifdef SORVANE_UPDATER_TEST_BUILD
    // Built only into the tests' copy of the program: trust the test's own certificate authority
    // and answer for the user.
    QFile authority(qEnvironmentVariable("QVUPDATE_TEST_CA_FILE"));
    if (authority.open(QIODevice::ReadOnly))
        QVDownload::setExtraCertificateAuthoritiesForTests(QSslCertificate::fromData(authority.readAll()));
    updater_launch::setAnswerForUserForTests(true);
#endif
    return updater_launch::runUpdater(arguments);
}

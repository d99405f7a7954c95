// Installs an update as QVUpdate does, in a process of its own that kills itself (SIGKILL) at one step
// of the installation, as a power cut or a kill would stop it there:
//   install_kill_driver <archive> <application folder> <program name> <staging parent> <step>[:<n>] [<own files>]
// with the step's number (QVUInstaller::Step) and, where a step comes once for each file, at its n-th
// coming (1 unless given). With own files (names joined by commas) only those files of the folder are
// replaced, as in a shared folder. Answers 3 when the step never came.
#include "updater/install/QVUInstaller.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 6 && arguments.size() != 7) {
        std::fprintf(stderr, "usage: install_kill_driver archive application program staging step[:n] [own,files]\n");
        return 2;
    }
    InstallRequest request;
    request.archivePath = arguments.at(1);
    request.applicationFolder = arguments.at(2);
    request.QVUName = QStringLiteral("Sorvane");
    request.executableName = arguments.at(3);
    request.stagingParent = arguments.at(4);
    const QStringList stepAndComing = arguments.at(5).split(QLatin1Char(':'));
    const int killAt = stepAndComing.at(0).toInt();
    int comingsLeft = stepAndComing.size() > 1 ? stepAndComing.at(1).toInt() : 1;
    if (arguments.size() == 7)
        request.ownFiles = arguments.at(6).split(QLatin1Char(','));
    request.faultForTests = [killAt, &comingsLeft](int step) {
        if (step == killAt && --comingsLeft == 0)
            std::raise(SIGKILL);
        return false;
    };
    const InstallOutcome outcome = QVUInstaller::install(request);
    std::fprintf(stderr, "install_kill_driver: the step never came (%s)\n", outcome.succeeded ? "installed" : qPrintable(outcome.message));
    return 3;
}

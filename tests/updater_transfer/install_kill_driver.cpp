// Installs an update as QVUpdate does, in a process of its own that kills itself (SIGKILL) at one step
// of the installation, as a power cut or a kill would stop it there:
//   install_kill_driver <archive> <application folder> <program name> <staging parent> <step>
// with the step's number (QVUInstaller::Step). Answers 3 when the step never came.
#include "updater/install/QVUInstaller.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: install_kill_driver archive application program staging step\n");
        return 2;
    }
    InstallRequest request;
    request.archivePath = arguments.at(1);
    request.applicationFolder = arguments.at(2);
    request.QVUName = QStringLiteral("Sorvane");
    request.executableName = arguments.at(3);
    request.stagingParent = arguments.at(4);
    const int killAt = arguments.at(5).toInt();
    request.faultForTests = [killAt](int step) {
        if (step == killAt)
            std::raise(SIGKILL);
        return false;
    };
    const InstallOutcome outcome = QVUInstaller::install(request);
    std::fprintf(stderr, "install_kill_driver: the step never came (%s)\n", outcome.succeeded ? "installed" : qPrintable(outcome.message));
    return 3;
}

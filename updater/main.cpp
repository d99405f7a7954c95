#include "platform/quitsignals.h"
#include "platform/system.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVUpdate"));
    QApplication::setOrganizationDomain(QStringLiteral("sorvane.org"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    pl::setBundleIdentifier(QStringLiteral("org.sorvane.QVUpdate"));
    pl::quitOnTerminationSignals();
    return QApplication::exec();
}

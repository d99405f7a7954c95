#include "engine/cache/ContentCache.h"
#include "app/QVSVCommandLine.h"
#include "app/QVSVSingleInstance.h"
#include "app/ui/QVSorvaneApp.h"
#include "platform/crashsignals.h"
#include "platform/folders.h"
#include "platform/heaparenas.h"
#include "platform/interruptedinstall.h"
#include "platform/paths.h"
#include "platform/quitsignals.h"
#include "platform/system.h"
#include "platform/ui/accessiblecontainers.h"
#include "platform/ui/desktop.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/ui/ImageHeaderSize.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

namespace {
constexpr std::chrono::seconds kEndingBound{5};
}

int main(int argc, char* argv[])
{
    pl::limitHeapArenas();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationDomain(QStringLiteral("sorvane.org"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.sorvane.Sorvane"));
    pl::installCrashHandler(pl::crashReportsFolder(), QByteArrayLiteral("Sorvane"), QByteArrayLiteral(SORVANE_VERSION));
    pl::installDesktopServices();
    pl::installCheckedAccessibleContainers();
    QVSVErrorDelegate::sharedControl();  // from here on it answers the engine's questions
    installImageHeaderSizeReader();
    installSmartBasketEditor();
    pl::setBundleIdentifier(QStringLiteral("org.sorvane.Sorvane"));
    content_cache::Settings contentCache;
    contentCache.enabled = true;
    content_cache::configure(contentCache);
    // The installed icon of the desktop, else our own (a program run from its build tree has no other).
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("org.sorvane.Sorvane"), QIcon(QStringLiteral(":/icons/org.sorvane.Sorvane.svg"))));
    pl::quitOnTerminationSignals();

    QByteArrayList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(QByteArray(argv[index]));
    const QStringList files = filesFromArguments(arguments, QDir::currentPath());
    const QString socketPath = QVSVSingleInstance::socketPath(pl::bundleIdentifier());
    if (QVSVSingleInstance::sendToRunningInstance(socketPath, files))
        return 0;

    // An update cut short may have left hidden copies beside the program's folder, or no program at all
    // where another copy of the program is started from.
    for (const QString& line : pl::recoverInterruptedInstall())
        pl::systemLog(line);
    QVSorvaneApp sorvane;
    if (!sorvane.finishLaunching())
        return 1;
    QVSVSingleInstance instance;
    if (!instance.listen(socketPath))
        pl::systemLog(QStringLiteral("Files opened by a second start will open a second Sorvane."));
    QObject::connect(&instance, &QVSVSingleInstance::filesReceived, &sorvane, &QVSorvaneApp::openFiles);
    sorvane.openFiles(files);
    const int status = QApplication::exec();
    // The preferences and records are written as they change: nothing is left to save here. Letting go
    // of the windows joins their workers; one stuck on a volume that stopped answering is not waited for.
    pl::endWithin(kEndingBound, status);
    return status;
}

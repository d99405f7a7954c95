// sorvane-find: Sorvane's search and its safe removal of copies, from a shell.
#include "cli/FindProgram.h"
#include "platform/heaparenas.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    pl::limitHeapArenas();  // as the application does
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("sorvane.org"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    // The arguments as the system's bytes: a folder named with bytes that are not UTF-8 is found too.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(pl::decodeNativePath(QByteArray(argv[i])));
    const int status = find_cli::runFind(arguments);
    std::fflush(stdout);
    std::fflush(stderr);
    // A search left running on a volume that does not answer is not waited for; the kernel takes back
    // the memory and the threads.
    std::_Exit(status);
}

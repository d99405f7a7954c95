// sorvane-find-jobs: what sorvane-find hands over when the copies it finds are acted on or saved, with
// the move engine, Trash records and logs of the result window.
#include "cli/jobs/FindProgram.h"
#include "cli/search/ListingProgram.h"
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
    const find_cli::ParsedLine line = find_cli::parseFindLine(arguments);
    const std::optional<int> end = find_cli::endOfParsedLine(line);
    const int status = end ? *end : find_cli::runJobs(*line.options);
    std::fflush(stdout);
    std::fflush(stderr);
    // A search left running on a volume that does not answer is not waited for; the kernel takes back
    // the memory and the threads.
    std::_Exit(status);
}

// sorvane-find-jobs: what sorvane-find hands over when the copies it finds are acted on or saved, with
// the move engine, Trash records and logs of the result window.
#include "cli/jobs/FindProgram.h"
#include "cli/search/ListingProgram.h"
#include "platform/heaparenas.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    pl::limitHeapArenas();  // as the application does
    QCoreApplication app(argc, argv);
    const find_cli::ParsedLine line = find_cli::readProgramLine(argc, argv);
    const std::optional<int> end = find_cli::endOfParsedLine(line);
    find_cli::endProgram(end ? *end : find_cli::runJobs(*line.options));
}

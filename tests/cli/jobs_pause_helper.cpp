// sorvane-find-jobs with a pause, so that a test can change a file or kill the job at a chosen point:
//   <step> <n> <sorvane-find arguments...>
// At the n-th pass of that step boundary of the job it says "STOPPED" and waits for a line on its
// standard input, then goes on; the test may kill it there instead.
#include "actions/QVSVFileOps.h"
#include "cli/jobs/FindProgram.h"
#include "cli/search/ListingProgram.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString step = QString::fromLatin1(argv[1]);
    const int stopAt = std::atoi(argv[2]);
    std::atomic<int> seen{0};
    actions::FileOps::setFaultHook([&](actions::FileOp op, const QString& path) {
        if (op == actions::FileOp::Step && path == step && ++seen == stopAt) {
            std::fputs("STOPPED\n", stdout);
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 0;
        }
        return 0;
    });
    argv[2] = argv[0];
    const find_cli::ParsedLine line = find_cli::readProgramLine(argc - 2, argv + 2);
    const std::optional<int> end = find_cli::endOfParsedLine(line);
    find_cli::endProgram(end ? *end : find_cli::runJobs(*line.options));
}

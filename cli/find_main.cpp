// sorvane-find: Sorvane's search from a shell. It lists what it finds itself; an action on the copies or a
// saved result is the job program's, with the result window's move engine, started in its place.
#include "cli/search/FindOptions.h"
#include "cli/search/ListingProgram.h"
#include "cli/search/Terminal.h"
#include "platform/heaparenas.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The job program: beside this one in a build tree, in the libexec folder of its prefix once installed.
QByteArray jobProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {QString(here + QStringLiteral("/sorvane-find-jobs")),
                                    QString(here + QStringLiteral("/" SORVANE_LIBEXEC_FROM_BIN "/sorvane-find-jobs"))})
        if (QFileInfo(candidate).isExecutable())
            return QFile::encodeName(QFileInfo(candidate).absoluteFilePath());
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    pl::limitHeapArenas();  // as the application does
    QCoreApplication app(argc, argv);
    const find_cli::ParsedLine line = find_cli::readProgramLine(argc, argv);
    int status = 0;
    if (const std::optional<int> end = find_cli::endOfParsedLine(line)) {
        status = *end;
    } else if (find_cli::needsJobs(*line.options)) {
        const QByteArray program = jobProgram();
        if (!program.isEmpty()) {
            std::fflush(stdout);
            argv[0] = const_cast<char*>(program.constData());
            ::execv(program.constData(), argv);
        }
        find_cli::say(QStringLiteral("its job program cannot be started (%1): nothing was done")
                          .arg(program.isEmpty() ? QStringLiteral("not installed") : QString::fromLocal8Bit(std::strerror(errno))));
        status = find_cli::kError;
    } else {
        status = find_cli::runListing(*line.options);
    }
    find_cli::endProgram(status);
}

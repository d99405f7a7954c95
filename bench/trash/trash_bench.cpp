// Trashing many small files of one result: Sorvane's move engine (one job, a record entry written before
// each move) side by side with `gio trash` given every file in one call, on the same fresh tree each run.
// With --links N: N pairs (a kept copy and its duplicate), the duplicates replaced by links to their kept
// copies, side by side with a plain Trash of the same duplicates.
// Usage: sorvane_trash_bench [--files N] [--links N] [--runs R] [--root FOLDER]
#include "actions/QVSVMoveToTrash.h"
#include "bench/common/bench_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kPerFolder = 500;

// One job of the engine; answers its wall time.
double runJob(const QVSVMoveRequest& request, int expected)
{
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = true;
    engine.setSettings(settings);
    QElapsedTimer timer;
    timer.start();
    engine.moveWithDict(request);
    engine.waitForJob();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (engine.lastResult().handledCount != expected)
        std::fprintf(stderr, "handled %d of %d\n", engine.lastResult().handledCount, expected);
    return seconds;
}

}  // namespace

int main(int argc, char* argv[])
{
    int files = 10000;
    int pairs = 0;
    int runs = 5;
    QString base = QDir::tempPath();
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--files")
            files = std::atoi(argv[i + 1]);
        else if (option == "--links")
            pairs = std::atoi(argv[i + 1]);
        else if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--root")
            base = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir scratch(base + QStringLiteral("/sorvane-trash-bench-XXXXXX"));
    if (!scratch.isValid())
        return 2;
    // A private home Trash on the same volume as the trees, for both programs.
    bench::usePrivateTrash(scratch.path());
    QCoreApplication application(argc, argv);

    if (pairs > 0) {
        QList<double> linked;
        QList<double> plain;
        for (int run = 0; run < runs; ++run) {
            for (const bool links : {true, false}) {
                bench::emptyPrivateTrash(scratch.path(), true);
                const QString tree = scratch.path() + QStringLiteral("/pairs%1-%2").arg(run).arg(links);
                // File 2k is the kept copy of pair k, file 2k+1 its duplicate (the same bytes).
                const QStringList paths = bench::makeSmallFiles(tree, 2 * pairs, kPerFolder);
                QVSVMoveRequest request;
                request.isTrash = true;
                for (int k = 0; k < pairs; ++k) {
                    const QString master = paths.at(2 * k);
                    const QString duplicate = paths.at(2 * k + 1);
                    QFile::remove(duplicate);
                    QFile::copy(master, duplicate);
                    request.items.append(bench::moveItemFor(duplicate, quint64(2 * k + 2), k + 1));
                    if (links)
                        request.masters.append(bench::moveItemFor(master, quint64(2 * k + 1), k + 1));
                }
                request.createAlias = links;
                (links ? linked : plain) << runJob(request, pairs);
            }
            std::fprintf(stderr, "run %d: links %.3f s, plain Trash %.3f s\n", run + 1, linked.last(), plain.last());
        }
        const double l = bench::median(linked);
        const double p = bench::median(plain);
        std::printf("| %d pairs | %.3f | %.3f | %.2f |\n", pairs, l, p, p > 0 ? l / p : 0.0);
        return 0;
    }

    QList<double> sorvane;
    QList<double> gio;
    for (int run = 0; run < runs; ++run) {
        bench::emptyPrivateTrash(scratch.path(), false);
        const QString tree = scratch.path() + QStringLiteral("/tree%1").arg(run);
        const QStringList paths = bench::makeSmallFiles(tree, files, kPerFolder);
        QVSVMoveRequest request;
        request.isTrash = true;
        request.items = bench::moveItemsOf(paths, 1, false);
        sorvane << runJob(request, files);

        bench::emptyPrivateTrash(scratch.path(), false);
        const QString gioTree = scratch.path() + QStringLiteral("/gio%1").arg(run);
        const QStringList gioPaths = bench::makeSmallFiles(gioTree, files, kPerFolder);
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("gio"), QStringList{QStringLiteral("trash")} + gioPaths);
        process.waitForFinished(-1);
        gio << timer.nsecsElapsed() / 1e9;
        if (process.exitCode() != 0)
            std::fprintf(stderr, "gio trash failed: %s\n", process.readAllStandardError().constData());
        std::fprintf(stderr, "run %d: sorvane %.3f s, gio %.3f s\n", run + 1, sorvane.last(), gio.last());
    }
    const double s = bench::median(sorvane);
    const double g = bench::median(gio);
    std::printf("| %d small files | %.3f | %.3f | %.2f |\n", files, s, g, g > 0 ? s / g : 0.0);
    return 0;
}

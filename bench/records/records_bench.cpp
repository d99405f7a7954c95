// The jobs that work per item over a shared list, at two sizes, so that a job whose time grows faster
// than its items shows: a Trash job (one record entry per item), its Restore, a move on the same volume
// and its Undo, a labels job, and a Trash job beside as many kept masters. Each figure is the median of
// the runs; "x per item" is the time per item at the larger size over that at the smaller one (1 is
// linear).
// Usage: sorvane_records_bench [--small N] [--large N] [--runs R] [--root FOLDER] [--only trash|move|labels|masters]
#include "actions/QVSVLabelJob.h"
#include "actions/QVSVMoveToTrash.h"
#include "bench/common/bench_tree.h"

#include "platform/fileref.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kPerFolder = 1000;

QVSVMoveSettings quiet()
{
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    return settings;
}

double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// One run of every job at one size; the seconds of each, by name.
QMap<QString, double> runAt(const QString& scratch, int files, int run, const QString& only)
{
    const auto wanted = [&only](const char* job) { return only.isEmpty() || only == QLatin1String(job); };
    QMap<QString, double> seconds;
    bench::emptyPrivateTrash(scratch, true);
    const QString base = scratch + QStringLiteral("/n%1-r%2").arg(files).arg(run);

    if (wanted("trash")) {
        const QStringList paths = bench::makeSmallFiles(base + QStringLiteral("/trash"), files, kPerFolder);
        QVSVMoveToTrash engine;
        engine.setSettings(quiet());
        QVSVMoveRequest request;
        request.isTrash = true;
        request.items = bench::moveItemsOf(paths, 1, false);
        seconds[QStringLiteral("1 Trash job (record written)")] = timed([&] {
            engine.moveWithDict(request);
            engine.waitForJob();
        });
        const QString record = engine.lastResult().recordPath;
        QVSVMoveToTrash restorer;
        restorer.setSettings(quiet());
        seconds[QStringLiteral("2 Restore of its record")] = timed([&] {
            if (restorer.restoreItemsOfFileAtPath(record))
                restorer.waitForJob();
        });
        if (restorer.lastResult().restoredCount != files)
            std::fprintf(stderr, "restored %d of %d\n", restorer.lastResult().restoredCount, files);
    }
    if (wanted("move")) {
        const QStringList paths = bench::makeSmallFiles(base + QStringLiteral("/move"), files, kPerFolder);
        const QString destination = base + QStringLiteral("/moved");
        QDir().mkpath(destination);
        QVSVMoveToTrash engine;
        engine.setSettings(quiet());
        QVSVMoveRequest request;
        request.destination = destination;
        request.renameOption = 1;
        request.items = bench::moveItemsOf(paths, 1, false);
        seconds[QStringLiteral("3 Move on the same volume")] = timed([&] {
            engine.moveWithDict(request);
            engine.waitForJob();
        });
        seconds[QStringLiteral("4 Undo of the move")] = timed([&] {
            if (engine.undoMove())
                engine.waitForJob();
        });
        if (engine.lastResult().restoredCount != files)
            std::fprintf(stderr, "undone %d of %d\n", engine.lastResult().restoredCount, files);
    }
    if (wanted("labels")) {
        const QStringList paths = bench::makeSmallFiles(base + QStringLiteral("/labels"), files, kPerFolder);
        QList<QVSVLabelJob::Entry> entries;
        quint64 id = 1;
        for (const QString& path : paths)
            entries.append({id++, pl::makeFSRef(path)});
        QVSVLabelJob job;
        seconds[QStringLiteral("5 Labels job")] = timed([&] {
            job.start(entries, 2, [](int) { return QStringLiteral("Red"); }, [] { return false; });
            job.waitForJob();
        });
    }
    if (wanted("masters")) {
        // One kept master per group, one copy of it trashed: the masters are set apart first.
        const QStringList masters =
            bench::makeSmallFiles(base + QStringLiteral("/masters"), files, kPerFolder, QStringLiteral("master"));
        const QStringList copies =
            bench::makeSmallFiles(base + QStringLiteral("/copies"), files, kPerFolder, QStringLiteral("copy"));
        QVSVMoveToTrash engine;
        engine.setSettings(quiet());
        QVSVMoveRequest request;
        request.isTrash = true;
        request.items = bench::moveItemsOf(copies, 1, true);
        request.masters = bench::moveItemsOf(masters, quint64(files) + 1, true);
        seconds[QStringLiteral("6 Trash job beside as many masters")] = timed([&] {
            engine.moveWithDict(request);
            engine.waitForJob();
        });
    }
    QDir(base).removeRecursively();
    return seconds;
}

}  // namespace

int main(int argc, char* argv[])
{
    int small = 10000;
    int large = 100000;
    int runs = 3;
    QString root = QDir::tempPath();
    QString only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--small")
            small = std::atoi(argv[i + 1]);
        else if (option == "--large")
            large = std::atoi(argv[i + 1]);
        else if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--root")
            root = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--only")
            only = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir scratch(root + QStringLiteral("/sorvane-records-bench-XXXXXX"));
    if (!scratch.isValid())
        return 2;
    // A private home Trash and state folder on the same volume as the trees.
    bench::usePrivateTrash(scratch.path());
    QCoreApplication application(argc, argv);

    QMap<QString, QList<double>> atSmall;
    QMap<QString, QList<double>> atLarge;
    for (int run = 0; run < runs; ++run) {
        for (const auto& [name, value] : runAt(scratch.path(), small, run, only).asKeyValueRange())
            atSmall[name] << value;
        for (const auto& [name, value] : runAt(scratch.path(), large, run, only).asKeyValueRange())
            atLarge[name] << value;
        std::fprintf(stderr, "run %d done\n", run + 1);
    }
    std::printf("| job | %d items | %d items | x per item |\n|---|---|---|---|\n", small, large);
    for (auto it = atSmall.cbegin(); it != atSmall.cend(); ++it) {
        const double s = bench::median(it.value());
        const double l = bench::median(atLarge.value(it.key()));
        const double perItem = s > 0 ? (l / large) / (s / small) : 0.0;
        std::printf("| %s | %.3f s | %.3f s | %.2f |\n", qPrintable(it.key().mid(2)), s, l, perItem);
    }
    return 0;
}

// Trashing many small files of one result: Sorvane's move engine (one job, a record entry written before
// each move) side by side with `gio trash` given every file in one call, on the same fresh tree each run.
// With --links N: N pairs (a kept copy and its duplicate), the duplicates replaced by links to their kept
// copies, side by side with a plain Trash of the same duplicates.
// Usage: sorvane_trash_bench [--files N] [--links N] [--runs R] [--root FOLDER]
#include "actions/QVSVMoveToTrash.h"

#include "platform/fileref.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList makeTree(const QString& root, int files)
{
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 500);
        if (i % 500 == 0)
            QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/file%1.txt").arg(i);
        const int fd = ::open(pl::encodeNativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray bytes = QByteArray("small file ") + QByteArray::number(i) + '\n';
        if (fd >= 0) {
            (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
            ::close(fd);
        }
        paths << path;
    }
    return paths;
}

QVSVMoveItem itemFor(const QString& path, quint64 id, int group)
{
    QVSVMoveItem item;
    item.id = id;
    item.path = path;
    item.ref = pl::makeFSRef(path);
    item.groupCount = group;
    return item;
}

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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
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
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/data")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/state")));
    QCoreApplication application(argc, argv);

    if (pairs > 0) {
        QList<double> linked;
        QList<double> plain;
        for (int run = 0; run < runs; ++run) {
            for (const bool links : {true, false}) {
                QDir(scratch.path() + QStringLiteral("/data")).removeRecursively();
                QDir(scratch.path() + QStringLiteral("/state")).removeRecursively();
                QDir().mkpath(scratch.path() + QStringLiteral("/data"));
                const QString tree = scratch.path() + QStringLiteral("/pairs%1-%2").arg(run).arg(links);
                // File 2k is the kept copy of pair k, file 2k+1 its duplicate (the same bytes).
                const QStringList paths = makeTree(tree, 2 * pairs);
                QVSVMoveRequest request;
                request.isTrash = true;
                for (int k = 0; k < pairs; ++k) {
                    const QString master = paths.at(2 * k);
                    const QString duplicate = paths.at(2 * k + 1);
                    QFile::remove(duplicate);
                    QFile::copy(master, duplicate);
                    request.items.append(itemFor(duplicate, quint64(2 * k + 2), k + 1));
                    if (links)
                        request.masters.append(itemFor(master, quint64(2 * k + 1), k + 1));
                }
                request.createAlias = links;
                (links ? linked : plain) << runJob(request, pairs);
            }
            std::fprintf(stderr, "run %d: links %.3f s, plain Trash %.3f s\n", run + 1, linked.last(), plain.last());
        }
        const double l = median(linked);
        const double p = median(plain);
        std::printf("| %d pairs | %.3f | %.3f | %.2f |\n", pairs, l, p, p > 0 ? l / p : 0.0);
        return 0;
    }

    QList<double> sorvane;
    QList<double> gio;
    for (int run = 0; run < runs; ++run) {
        QDir(scratch.path() + QStringLiteral("/data")).removeRecursively();
        QDir().mkpath(scratch.path() + QStringLiteral("/data"));
        const QString tree = scratch.path() + QStringLiteral("/tree%1").arg(run);
        const QStringList paths = makeTree(tree, files);
        QVSVMoveRequest request;
        request.isTrash = true;
        quint64 id = 1;
        for (const QString& path : paths) {
            QVSVMoveItem item;
            item.id = id++;
            item.path = path;
            item.ref = pl::makeFSRef(path);
            request.items.append(item);
        }
        QVSVMoveToTrash engine;
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = true;
        engine.setSettings(settings);
        QElapsedTimer timer;
        timer.start();
        engine.moveWithDict(request);
        engine.waitForJob();
        sorvane << timer.nsecsElapsed() / 1e9;
        if (engine.lastResult().handledCount != files)
            std::fprintf(stderr, "sorvane handled %d of %d\n", engine.lastResult().handledCount, files);

        QDir(scratch.path() + QStringLiteral("/data")).removeRecursively();
        QDir().mkpath(scratch.path() + QStringLiteral("/data"));
        const QString gioTree = scratch.path() + QStringLiteral("/gio%1").arg(run);
        const QStringList gioPaths = makeTree(gioTree, files);
        QProcess process;
        timer.restart();
        process.start(QStringLiteral("gio"), QStringList{QStringLiteral("trash")} + gioPaths);
        process.waitForFinished(-1);
        gio << timer.nsecsElapsed() / 1e9;
        if (process.exitCode() != 0)
            std::fprintf(stderr, "gio trash failed: %s\n", process.readAllStandardError().constData());
        std::fprintf(stderr, "run %d: sorvane %.3f s, gio %.3f s\n", run + 1, sorvane.last(), gio.last());
    }
    const double s = median(sorvane);
    const double g = median(gio);
    std::printf("| %d small files | %.3f | %.3f | %.2f |\n", files, s, g, g > 0 ? s / g : 0.0);
    return 0;
}

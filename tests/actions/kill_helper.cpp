// Runs one job of the move engine in a process of its own, so that a test can kill it anywhere:
//   <step> <n> <files...> | <step> <n> --folder <folder>: a Trash job that stops at the n-th pass of a
//     step boundary, tells its parent so and waits there until the parent kills it;
//   --run trash --folder <folder>: a Trash job that says "STARTED" and runs until it ends or is killed;
//   --run move <destination> <files...>: the same for a move (a copy when the destination is on
//     another volume);
//   <step> <n> --move <destination> <files...>: a move that stops at the n-th pass of a step boundary;
//   --run restore <record>: a restore of a Trash record;
// with --kill-at-claim <step> first (noted, claimed, placed or renamed), the job kills itself at that step
// of its first rename over a claimed name (on a volume without the no-replace rename).
#include "actions/QVSVMoveToTrash.h"

#include "platform/claimnotes.h"
#include "platform/fileref.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <dirent.h>
#include <unistd.h>

namespace {

QList<QByteArray> entriesOf(const QByteArray& folder)
{
    QList<QByteArray> paths;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return paths;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            paths.append(folder + '/' + name);
    }
    ::closedir(dir);
    return paths;
}

void addItems(QVSVMoveRequest* request, const QList<QByteArray>& paths)
{
    for (const QByteArray& path : paths) {
        QVSVMoveItem item;
        item.id = quint64(request->items.size() + 1);
        item.path = pl::decodeNativePath(path);
        item.ref = pl::makeFSRef(item.path);
        request->items.append(item);
    }
}

int runJob(const QVSVMoveRequest& request)
{
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    settings.writeLog = false;
    engine.setSettings(settings);
    engine.moveWithDict(request);
    engine.waitForJob();
    std::fputs("DONE\n", stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--kill-at-claim") {
        using Step = pl::claim_faults::Step;
        const QHash<QByteArray, Step> steps{
            {"noted", Step::Noted}, {"claimed", Step::Claimed}, {"placed", Step::Placed}, {"renamed", Step::Renamed}};
        if (!steps.contains(QByteArray(argv[2])))
            return 2;
        pl::claim_faults::killAt(steps.value(QByteArray(argv[2])));
        argv += 2;
        argc -= 2;
    }
    if (argc < 4)
        return 2;
    QVSVMoveRequest request;
    if (QByteArray(argv[1]) == "--run") {
        const QByteArray job(argv[2]);
        if (job == "restore") {
            QVSVMoveToTrash engine;
            QVSVMoveSettings settings;
            settings.writeLog = false;
            engine.setSettings(settings);
            std::fputs("STARTED\n", stdout);
            std::fflush(stdout);
            if (!engine.restoreItemsOfFileAtPath(pl::decodeNativePath(QByteArray(argv[3]))))
                return 1;
            engine.waitForJob();
            std::fputs("DONE\n", stdout);
            return 0;
        }
        if (job == "trash" && argc > 4) {
            request.isTrash = true;
            addItems(&request, entriesOf(QByteArray(argv[4])));
        } else if (job == "move" && argc > 4) {
            request.destination = pl::decodeNativePath(QByteArray(argv[3]));
            QList<QByteArray> paths;
            for (int i = 4; i < argc; ++i)
                paths.append(QByteArray(argv[i]));
            addItems(&request, paths);
        } else {
            return 2;
        }
        std::fputs("STARTED\n", stdout);
        std::fflush(stdout);
        return runJob(request);
    }
    const QString step = QString::fromLocal8Bit(argv[1]);
    const int stopAt = std::atoi(argv[2]);
    std::atomic<int> seen{0};
    actions::FileOps::setFaultHook([&](actions::FileOp op, const QString& path) {
        if (op == actions::FileOp::Step && path == step && ++seen == stopAt) {
            std::fputs("STOPPED\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return 0;
    });
    request.isTrash = QByteArray(argv[3]) != "--move";
    if (!request.isTrash && argc > 5) {
        request.destination = pl::decodeNativePath(QByteArray(argv[4]));
        QList<QByteArray> paths;
        for (int i = 5; i < argc; ++i)
            paths.append(QByteArray(argv[i]));
        addItems(&request, paths);
    } else if (QByteArray(argv[3]) == "--folder" && argc > 4) {
        addItems(&request, entriesOf(QByteArray(argv[4])));
    } else {
        QList<QByteArray> paths;
        for (int i = 3; i < argc; ++i)
            paths.append(QByteArray(argv[i]));
        addItems(&request, paths);
    }
    QVSVMoveToTrash engine;
    QVSVMoveSettings settings;
    settings.securityTrash = 0;
    engine.setSettings(settings);
    engine.moveWithDict(request);
    engine.waitForJob();
    std::fputs("DONE\n", stdout);
    return 0;
}

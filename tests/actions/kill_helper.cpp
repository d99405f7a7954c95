// Runs one Trash job over the files given (or, after "--folder", every entry of that folder) and stops
// at the n-th pass of a step boundary, telling its parent so and waiting there until the parent kills it.
#include "actions/QVSVMoveToTrash.h"

#include "platform/fileref.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <dirent.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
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
    QVSVMoveRequest request;
    request.isTrash = true;
    QList<QByteArray> paths;
    if (QByteArray(argv[3]) == "--folder" && argc > 4) {
        const QByteArray folder(argv[4]);
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            return 2;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                paths.append(folder + '/' + name);
        }
        ::closedir(dir);
    } else {
        for (int i = 3; i < argc; ++i)
            paths.append(QByteArray(argv[i]));
    }
    for (const QByteArray& path : std::as_const(paths)) {
        QVSVMoveItem item;
        item.id = quint64(request.items.size() + 1);
        item.path = pl::decodeNativePath(path);
        item.ref = pl::makeFSRef(item.path);
        request.items.append(item);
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

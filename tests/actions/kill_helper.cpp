// Runs one Trash job over the files given and stops at the n-th pass of a step boundary, telling its
// parent so and waiting there until the parent kills it.
#include "actions/QVSVMoveToTrash.h"

#include "platform/fileref.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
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
    for (int i = 3; i < argc; ++i) {
        QVSVMoveItem item;
        item.id = quint64(i);
        item.path = pl::decodeNativePath(QByteArray(argv[i]));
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

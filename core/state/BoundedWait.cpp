/*
 * Runs a nested event loop that a 20 ms timer ends once busy() answers false or the bound is
 * reached, so a wait can overrun by about one tick.
 */
#include "core/state/BoundedWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

void turnEventLoopWhile(const std::function<bool()>& busy, std::chrono::milliseconds bound)
{
    if (!busy())
        return;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!busy() || waited.elapsed() >= bound.count())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

#include "core/ui/state/NestedWaits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// Turns the event loop for a while, as a wait for an animation does.
void turnLoop(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(NestedWaits, AnObjectClosedDuringAWaitLivesUntilTheLastWaitEndsThenGoes)
{
    QPointer<QObject> window = new QObject;
    // Handled inside the wait, as a quit pressed while an animation runs is.
    QTimer::singleShot(0, [&] { deleteAfterNestedWaits(window); });
    bool aliveDuringWaits = true;
    {
        const NestedWaitScope outer;
        {
            const NestedWaitScope inner;
            turnLoop(60);
            aliveDuringWaits = aliveDuringWaits && window;
        }
        EXPECT_TRUE(NestedWaitScope::anyActive());
        turnLoop(30);
        aliveDuringWaits = aliveDuringWaits && window;
    }
    EXPECT_TRUE(aliveDuringWaits);
    EXPECT_FALSE(NestedWaitScope::anyActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(NestedWaits, WithoutAWaitTheObjectGoesAtTheNextTurnAndAGoneObjectIsSkipped)
{
    QPointer<QObject> window = new QObject;
    deleteAfterNestedWaits(window);
    EXPECT_FALSE(window.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // Deleted by someone else while pending: the end of the wait must not touch it.
    auto* other = new QObject;
    QPointer<QObject> watch = other;
    {
        const NestedWaitScope wait;
        deleteAfterNestedWaits(other);
        delete other;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    deleteAfterNestedWaits(nullptr);
}

}  // namespace

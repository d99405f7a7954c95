// The in-process centre: filters, threads, removal while delivering, contexts that die.
#include "platform/notify.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// The tests share this one centre, so they keep apart by using different notification names and by
// letting their observers go with their contexts.
pl::NotificationCenter& center() { return pl::NotificationCenter::defaultCenter(); }

// A worker thread with its own event loop, and a context object living on it.
class Worker {
public:
    Worker()
    {
        m_thread.start();
        m_context = new QObject;
        // An object can be pushed to another thread just from the thread it lives on, so this is
        // done here by the thread that created it. From then on calls queued to it run on the
        // worker.
        m_context->moveToThread(&m_thread);
    }
    ~Worker()
    {
        // The context has to be deleted on its own thread, while that thread's event loop still
        // runs. The blocking call makes sure this is done before quit(); the QPointer is null if
        // the object is already gone.
        if (m_context)
            QMetaObject::invokeMethod(m_context, [c = m_context.data()] { delete c; }, Qt::BlockingQueuedConnection);
        // quit() merely asks the event loop to end. Without wait() the QThread could be destroyed
        // while its thread is still running, which Qt treats as fatal.
        m_thread.quit();
        m_thread.wait();
    }
    QObject* context() const { return m_context; }
    QThread* thread() { return &m_thread; }
    // Runs fn on the worker and returns when it has run.
    void run(const std::function<void()>& fn) { QMetaObject::invokeMethod(m_context, fn, Qt::BlockingQueuedConnection); }

private:
    QThread m_thread;
    QPointer<QObject> m_context;
};

TEST(NotificationCenter, NameAndObjectFiltersSelectTheObservers)
{
    struct Case {
        QString name;
        QVariant object;
        std::vector<int> expectedCalls;  // per observer below
    };
    QObject context;
    struct Filter {
        QString name;
        QVariant object;
    };
    const std::vector<Filter> filters{
        {"filterA", {}},                           // 0: one name, any object
        {{}, QString("x")},                        // 1: any name, one object
        {"filterA", QString("x")},                 // 2: both
        {{}, {}},                                  // 3: everything
        {"filterA", 5},                            // 4: a number object
    };
    // In the first case observers 0 to 3 match and 4 does not, as "x" is not 5, hence {1, 1, 1, 1,
    // 0}. A post without an object reaches just the observers that have no object filter, 0 and 3
    // in the second case.
    const std::vector<Case> cases{
        {"filterA", QString("x"), {1, 1, 1, 1, 0}},
        {"filterA", {}, {1, 0, 0, 1, 0}},
        {"filterB", QString("x"), {0, 1, 0, 1, 0}},
        {"filterA", QString("y"), {1, 0, 0, 1, 0}},
        {"filterA", qlonglong(5), {1, 0, 0, 1, 1}},  // numbers compare by value
        {"filterA", QString("5"), {1, 0, 0, 1, 0}},  // but a text is not a number
    };
    for (const Case& c : cases) {
        std::vector<int> calls(filters.size(), 0);
        std::vector<pl::ObserverId> ids;
        for (size_t i = 0; i < filters.size(); ++i) {
            // The index is captured by value because it changes with the loop; calls is captured
            // by reference and outlives the observers, which are removed before the case ends.
            ids.push_back(center().addObserver(&context, filters[i].name, filters[i].object,
                                               [&calls, i](const pl::Notification&) { ++calls[i]; }));
        }
        // The context lives on the posting thread, so the counts are final when post() returns and
        // no event loop is needed.
        center().post(c.name, c.object);
        for (pl::ObserverId id : ids)
            center().removeObserver(id);
        EXPECT_EQ(calls, c.expectedCalls) << c.name.toStdString() << " " << c.object.toString().toStdString();
    }
}

TEST(NotificationCenter, DeliversAtOnceOnThePostingThreadInOrderOfRegistration)
{
    QObject context;
    QStringList order;
    pl::Notification seen;
    center().addObserver(&context, "syncFirst", {}, [&](const pl::Notification& n) {
        order << "first";
        seen = n;
    });
    // This observer filters by object and the first by name. The order must follow registration
    // even across different kinds of filter.
    center().addObserver(&context, {}, QString("org.sorvane.Sorvane"), [&](const pl::Notification&) { order << "second"; });
    center().post("syncFirst", QString("org.sorvane.Sorvane"), {{"Size Scale", 1000}});
    EXPECT_EQ(order, QStringList({"first", "second"}));  // before any event is processed
    EXPECT_EQ(seen.name, "syncFirst");
    EXPECT_EQ(seen.object, QString("org.sorvane.Sorvane"));
    EXPECT_EQ(seen.userInfo, QVariantMap({{"Size Scale", 1000}}));
    // One call drops both observers of the context, so the second post leaves the order list at 2
    // entries.
    center().removeObservers(&context);
    center().post("syncFirst", QString("org.sorvane.Sorvane"));
    EXPECT_EQ(order.size(), 2);
}

TEST(NotificationCenter, ObserversOnAWorkerThreadAreCalledThere)
{
    Worker worker;
    // Atomic because the callback writes on the worker while this thread polls.
    std::atomic<QThread*> calledOn{nullptr};
    std::atomic<int> calls{0};
    center().addObserver(worker.context(), "toWorker", {}, [&](const pl::Notification&) {
        // Stored before the counter goes up, so a reader that sees the count 1 also sees the
        // thread.
        calledOn = QThread::currentThread();
        ++calls;
    });
    center().post("toWorker");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 1; }, 5000));
    EXPECT_EQ(calledOn.load(), worker.thread());

    // Posted on the worker itself: at once, on the worker.
    worker.run([&] {
        center().post("toWorker");
        // Checked inside the worker's own call, before its event loop can turn again: the delivery
        // has to be direct and not queued.
        EXPECT_EQ(calls.load(), 2);
    });
    EXPECT_EQ(calledOn.load(), worker.thread());
}

TEST(NotificationCenter, PostsFromAWorkerReachMainThreadObserversThroughTheEventLoop)
{
    Worker worker;
    QObject context;
    // Plain variables are enough here: the callback is expected on the main thread, the same one
    // that reads them.
    int calls = 0;
    bool onMain = false;
    center().addObserver(&context, "fromWorker", {}, [&](const pl::Notification&) {
        ++calls;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    worker.run([] { center().post("fromWorker"); });
    // run() has returned, so the post is done, but it blocks without processing this thread's
    // events. The delivery must still be waiting in the queue.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenter, RemovalInsideACallbackStopsLaterCalls)
{
    QObject context;
    int selfCalls = 0, laterCalls = 0, earlierCalls = 0;
    pl::ObserverId later = 0;
    // Declared ahead of the observer because the callback needs an id that addObserver returns
    // after the callback has been made. Capturing by reference lets it read the value assigned
    // later.
    pl::ObserverId self = 0;
    center().addObserver(&context, "removal", {}, [&](const pl::Notification&) { ++earlierCalls; });
    self = center().addObserver(&context, "removal", {}, [&](const pl::Notification&) {
        ++selfCalls;
        center().removeObserver(self);
        center().removeObserver(later);
        center().removeObserver(self);  // twice is harmless
    });
    later = center().addObserver(&context, "removal", {}, [&](const pl::Notification&) { ++laterCalls; });
    // The first post calls "earlier" and then "self", which removes itself and "later" before the
    // turn of "later" comes. The second post finds just "earlier", giving the counts 2, 1 and 0.
    center().post("removal");
    center().post("removal");
    EXPECT_EQ(earlierCalls, 2);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 0);
}

TEST(NotificationCenter, ObserversAddedInsideACallbackSeeOnlyLaterPosts)
{
    QObject context;
    int added = 0;
    bool once = false;
    center().addObserver(&context, "adding", {}, [&](const pl::Notification&) {
        // The nested post below calls this callback again. The flag makes that inner call return,
        // otherwise it would add observers and post without end.
        if (std::exchange(once, true))
            return;
        center().addObserver(&context, "adding", {}, [&](const pl::Notification&) { ++added; });
        center().post("adding");  // nested post, delivered at once
    });
    center().post("adding");
    // The nested post reaches the new observer once. The outer post was already being delivered
    // when the observer was added and must pass it by, or the count would be 2.
    EXPECT_EQ(added, 1);
}

TEST(NotificationCenter, ARemovedObserverMissesItsPendingDelivery)
{
    Worker worker;
    QObject context;
    int calls = 0;
    const pl::ObserverId id = center().addObserver(&context, "pending", {}, [&](const pl::Notification&) { ++calls; });
    worker.run([] { center().post("pending"); });  // queued to the main thread
    center().removeObserver(id);
    // Gives the queued delivery a chance to run; without turning the event loop the count would be
    // 0 whether or not the removal worked.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, AnObserverGoesWithItsContext)
{
    int calls = 0;
    {
        QObject context;
        center().addObserver(&context, "contextGone", {}, [&](const pl::Notification&) { ++calls; });
    }
    center().post("contextGone");
    EXPECT_EQ(calls, 0);

    // Destroyed with a delivery queued to it.
    Worker worker;
    auto* context = new QObject;
    center().addObserver(context, "contextGone", {}, [&](const pl::Notification&) { ++calls; });
    worker.run([] { center().post("contextGone"); });
    // The delivery is queued but the event loop has not run since, so the context dies between
    // post and delivery.
    delete context;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 0);

    // Destroyed by its own callback, with another observer of the same context after it.
    context = new QObject;
    int others = 0;
    center().addObserver(context, "contextGone", {}, [&](const pl::Notification&) {
        ++calls;
        // The last statement of the callback, because the observer and what it captured may go
        // with the context.
        delete context;
    });
    center().addObserver(context, "contextGone", {}, [&](const pl::Notification&) { ++others; });
    // The first post runs the deleting callback and must then skip the second observer, whose
    // context is gone. The second post finds neither, so the counts stay 1 and 0.
    center().post("contextGone");
    center().post("contextGone");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(others, 0);
}

TEST(NotificationCenter, ManyThreadsPostWhileObserversComeAndGo)
{
    Worker worker;
    // Counted on the worker and read here, hence atomic. This observer stays registered throughout
    // and must miss no post: 4 threads with 500 posts give 2000.
    std::atomic<int> steady{0};
    center().addObserver(worker.context(), "busy", {}, [&](const pl::Notification&) { ++steady; });
    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::vector<std::unique_ptr<QThread>> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back(QThread::create([] {
            for (int i = 0; i < kPosts; ++i)
                center().post("busy", i);
        }));
        posters.back()->start();
    }
    QObject context;
    // Not compared at the end, since how many posts fall into the short life of an observer
    // depends on timing. These observers are there to change the registrations while other threads
    // post.
    int churn = 0;
    for (int i = 0; i < 200; ++i) {
        const pl::ObserverId id = center().addObserver(&context, "busy", {}, [&](const pl::Notification&) { ++churn; });
        // Lets deliveries queued to this thread run while the observer is still registered; those
        // that come later are cut off by the removal.
        QCoreApplication::processEvents();
        center().removeObserver(id);
    }
    for (auto& poster : posters)
        poster->wait();
    // The posters have ended, but their deliveries may still be queued on the worker, so the total
    // is waited for and not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return steady.load() == kThreads * kPosts; }, 10000)) << steady.load();
}

}  // namespace

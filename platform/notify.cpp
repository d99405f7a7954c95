#include "platform/notify.h"
#include "platform/variants.h"

#include "platform/notify_local.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <vector>

namespace pl {
namespace {


// Numbers match by value whatever their width; anything else only a value of its own type
// (QVariant alone would take the text "5" for the number 5).
bool sameObject(const QVariant& a, const QVariant& b)
{
    if (isNumber(a) && isNumber(b))
        return a == b;
    return a.metaType() == b.metaType() && a == b;
}

}  // namespace

struct LocalNotificationCenter::Observer {
    Observer(QObject* context, const QString& name, const QVariant& object, NotificationCallback callback)
        : context(context), name(name), object(object), callback(std::move(callback))
    {
    }

    bool matches(const Notification& notification) const
    {
        return (name.isEmpty() || name == notification.name) && (object.isNull() || sameObject(object, notification.object));
    }

    // Runs on the context's thread, where removal happens too: once removed, never called again.
    void deliver(const Notification& notification) const
    {
        if (!removed.load())
            callback(notification);
    }

    QObject* const context;  // registered observers only; forgotten before the context is gone
    const QString name;
    const QVariant object;
    const NotificationCallback callback;
    std::atomic<bool> removed{false};
};

LocalNotificationCenter::~LocalNotificationCenter()
{
    QMutexLocker lock(&m_mutex);
    for (auto& observer : m_observers)
        observer.second->removed = true;
    for (const Context& context : std::as_const(m_contexts))
        QObject::disconnect(context.destroyedConnection);
}

ObserverId LocalNotificationCenter::addObserver(QObject* context, const QString& name, const QVariant& object,
                                                NotificationCallback callback)
{
    if (!context || !callback) {
        systemLog(QStringLiteral("An observer of \"%1\" without a context or a callback was not added.").arg(name));
        return 0;
    }
    auto observer = std::make_shared<Observer>(context, name, object, std::move(callback));
    QMutexLocker lock(&m_mutex);
    const ObserverId id = ++m_lastId;
    m_observers.emplace(id, std::move(observer));
    Context& entry = m_contexts[context];
    if (entry.observerCount++ == 0) {
        // Direct: runs in the destroying thread while the object is still a QObject.
        entry.destroyedConnection = QObject::connect(context, &QObject::destroyed, [this, context] {
            contextDestroyed(context);
        });
    }
    return id;
}

void LocalNotificationCenter::forgetLocked(std::map<ObserverId, std::shared_ptr<Observer>>::iterator it)
{
    Observer& observer = *it->second;
    observer.removed = true;
    const auto context = m_contexts.find(observer.context);
    if (context != m_contexts.end() && --context->observerCount == 0) {
        QObject::disconnect(context->destroyedConnection);
        m_contexts.erase(context);
    }
    m_observers.erase(it);
}

void LocalNotificationCenter::removeObserver(ObserverId id)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_observers.find(id);
    if (it != m_observers.end())
        forgetLocked(it);
}

void LocalNotificationCenter::removeObservers(QObject* context)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end();) {
        const auto next = std::next(it);
        if (it->second->context == context)
            forgetLocked(it);
        it = next;
    }
}

void LocalNotificationCenter::contextDestroyed(QObject* context)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end();) {
        if (it->second->context == context) {
            it->second->removed = true;
            it = m_observers.erase(it);
        } else {
            ++it;
        }
    }
    m_contexts.remove(context);
}

void LocalNotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    if (name.isEmpty()) {
        systemLog(QStringLiteral("A notification without a name was not posted."));
        return;
    }
    deliver(Notification{name, object, userInfo});
}

void LocalNotificationCenter::deliver(const Notification& notification)
{
    if (notification.name.isEmpty()) {
        systemLog(QStringLiteral("A notification without a name was not posted."));
        return;
    }
    std::vector<std::shared_ptr<Observer>> here;
    {
        QMutexLocker lock(&m_mutex);
        QThread* const thread = QThread::currentThread();
        for (const auto& entry : m_observers) {
            const auto& observer = entry.second;
            if (!observer->matches(notification))
                continue;
            if (observer->context->thread() == thread) {
                here.push_back(observer);
            } else {
                // Queued under the lock: the context cannot finish dying meanwhile (its destroyed handler
                // waits for the lock), and its pending events die with it.
                QMetaObject::invokeMethod(
                    observer->context, [observer, notification] { observer->deliver(notification); },
                    Qt::QueuedConnection);
            }
        }
    }
    // Outside the lock: callbacks may add, remove and post.
    for (const auto& observer : here)
        observer->deliver(notification);
}

namespace {
std::atomic<NotificationTransportFactory> transportFactory{nullptr};

// Delivers to this program's observers and, when there is a session bus, to the other programs of ours.
class DistributedNotificationCenter final : public NotificationCenter {
public:
    ObserverId addObserver(QObject* context, const QString& name, const QVariant& object,
                           NotificationCallback callback) override
    {
        // Listen before the observer exists, so that what other programs post after this call reaches it.
        bus();
        return m_local.addObserver(context, name, object, std::move(callback));
    }

    void removeObserver(ObserverId id) override { m_local.removeObserver(id); }
    void removeObservers(QObject* context) override { m_local.removeObservers(context); }

    void post(const QString& name, const QVariant& object, const QVariantMap& userInfo) override
    {
        if (name.isEmpty()) {
            systemLog(QStringLiteral("A notification without a name was not posted."));
            return;
        }
        if (NotificationTransport* relay = bus())
            relay->send(Notification{name, object, userInfo});
        m_local.post(name, object, userInfo);
    }

private:
    // The relay, made at first use once the application object exists; nullptr without a session bus.
    NotificationTransport* bus()
    {
        QMutexLocker lock(&m_busMutex);
        if (!m_busTried && QCoreApplication::instance()) {
            m_busTried = true;
            if (const NotificationTransportFactory factory = transportFactory.load())
                m_bus = factory(m_local);
        }
        return m_bus;
    }

    LocalNotificationCenter m_local;
    QMutex m_busMutex;
    bool m_busTried = false;
    NotificationTransport* m_bus = nullptr;  // lives on the main thread as long as the process
};

}  // namespace

void setNotificationTransportFactory(NotificationTransportFactory factory) { transportFactory.store(factory); }

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers and pending deliveries may outlive static destruction order.
    static auto* center = new LocalNotificationCenter;
    return *center;
}

NotificationCenter& NotificationCenter::distributedCenter()
{
    static auto* center = new DistributedNotificationCenter;
    return *center;
}

}  // namespace pl

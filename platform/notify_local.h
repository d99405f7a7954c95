#pragma once
#include "platform/notify.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <map>
#include <memory>

// The in-process centre. Both public centres deliver to their own observers through one of these.
namespace pl {

class LocalNotificationCenter final : public NotificationCenter {
public:
    LocalNotificationCenter() = default;
    ~LocalNotificationCenter() override;
    LocalNotificationCenter(const LocalNotificationCenter&) = delete;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = delete;

    ObserverId addObserver(QObject* context, const QString& name, const QVariant& object,
                           NotificationCallback callback) override;
    void removeObserver(ObserverId id) override;
    void removeObservers(QObject* context) override;
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {}) override;
    // Delivers a notification as it stands, its sender's process id included.
    void deliver(const Notification& notification);

    struct Observer;

private:
    struct Context {
        QMetaObject::Connection destroyedConnection;
        int observerCount = 0;
    };

    void contextDestroyed(QObject* context);
    // Drops one observer from the tables; the caller holds m_mutex.
    void forgetLocked(std::map<ObserverId, std::shared_ptr<Observer>>::iterator it);

    QMutex m_mutex;
    ObserverId m_lastId = 0;
    // Ordered by id, so observers are called in the order they were added.
    std::map<ObserverId, std::shared_ptr<Observer>> m_observers;
    QHash<QObject*, Context> m_contexts;
};

// What carries the distributed centre's posts to the other programs of ours. The session bus one is
// in platform/ui; a program without it (a headless one) posts in-process only.
class NotificationTransport {
public:
    virtual ~NotificationTransport() = default;
    // Safe from any thread.
    virtual void send(const Notification& notification) = 0;
};

// Made at first use once the application object exists; nullptr when there is nothing to reach.
using NotificationTransportFactory = NotificationTransport* (*)(LocalNotificationCenter& center);
// Set once at start-up, before the first distributed post or observer.
void setNotificationTransportFactory(NotificationTransportFactory factory);

}  // namespace pl

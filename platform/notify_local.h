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

}  // namespace pl

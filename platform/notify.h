#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

// Notifications: a name, an object and user information, posted to observers.
// The object is a string (a bundle identifier, an opaque id as text) or a number; never a pointer.
namespace pl {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

using NotificationCallback = std::function<void(const Notification&)>;
using ObserverId = quint64;

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // The in-process centre.
    static NotificationCenter& defaultCenter();
    // The distributed centre: posts also reach the other programs of ours on the session bus
    // (and this program's own observers); in-process only when there is no session bus.
    static NotificationCenter& distributedCenter();

    // callback runs on context's thread (at once when posted there); a null name or object matches any.
    // The observer is removed when context is destroyed.
    virtual ObserverId addObserver(QObject* context, const QString& name, const QVariant& object,
                                   NotificationCallback callback) = 0;
    virtual void removeObserver(ObserverId id) = 0;
    virtual void removeObservers(QObject* context) = 0;
    virtual void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {}) = 0;
};

}  // namespace pl

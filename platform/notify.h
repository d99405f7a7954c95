#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

// Notifications: a name, an object and user information, posted to observers.
// The object is a string (a bundle identifier, an opaque id as text) or a number; never a pointer.
// Across programs, userInfo carries strings, booleans, numbers, byte arrays, lists and maps (nested);
// other values stay behind, with a log line.
namespace pl {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
    // The process that posted it when it came over the session bus; 0 when posted in this process.
    qint64 senderPid = 0;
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

    // callback runs on context's thread (at once when posted there, queued otherwise); an empty name or a
    // null object matches any. Numbers match by value, texts only texts. The observer is removed when
    // context is destroyed. Safe from any thread; returns 0 (nothing added) without context or callback.
    virtual ObserverId addObserver(QObject* context, const QString& name, const QVariant& object,
                                   NotificationCallback callback) = 0;
    // Once this returns on the context's thread, the callback is not called again (not even for posts
    // already queued); safe inside any callback.
    virtual void removeObserver(ObserverId id) = 0;
    virtual void removeObservers(QObject* context) = 0;
    // A notification without a name is not posted.
    virtual void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {}) = 0;
};

}  // namespace pl

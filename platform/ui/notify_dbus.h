#pragma once
#include "platform/notify.h"
#include "platform/notify_local.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <atomic>

class QThread;

// The session-bus side of the distributed centre: every post is the signal
// org.sorvane.Notifications.Posted(name s, object v, userInfo a{sv}) on /org/sorvane/Notifications,
// sent without a service name; the signals of the other programs of ours are delivered here.
namespace pl {

class LocalNotificationCenter;

namespace notify_bus {

inline constexpr char kObjectPath[] = "/org/sorvane/Notifications";
inline constexpr char kInterface[] = "org.sorvane.Notifications";
inline constexpr char kSignal[] = "Posted";
inline constexpr char kSignature[] = "sva{sv}";

// Whether a process is one of ours: this one, our child, our parent, or another copy of this
// program run by the same user.
bool isProcessOfOurs(qint64 pid);

// A value as it travels: strings, booleans, numbers, byte arrays, lists and maps (nested).
// An invalid QVariant for what cannot travel.
QVariant toBusValue(const QVariant& value);
// Unwraps what the bus hands over (variants, arrays, maps) into plain QVariant values.
QVariant fromBusValue(const QVariant& value);

}  // namespace notify_bus

class NotificationBus : public QObject, public NotificationTransport {
    Q_OBJECT
public:
    // Listens on the session bus and delivers what other programs of ours post to center.
    // nullptr when there is no session bus. The relay has a thread of its own, so that a busy main
    // thread neither delays the sender check (which needs the sender still connected) nor is blocked by it.
    static NotificationBus* connectSessionBus(LocalNotificationCenter& center);

    // Safe from any thread; does nothing once the application object is gone.
    void send(const Notification& notification) override;

private Q_SLOTS:
    void received(const QDBusMessage& message);

private:
    NotificationBus(const QDBusConnection& bus, LocalNotificationCenter& center);
    // The sender's process id when it is a process of ours, else 0.
    qint64 senderIfOurs(const QString& sender, const QString& name);
    qint64 senderProcessId(const QString& sender) const;
    // One call to the bus and back: what was sent before is with the bus afterwards.
    void roundTrip() const;
    // When the application object goes: lets the receivers of the last posts check this sender while
    // it is still connected, then stops listening.
    static void closeAtExit();

    QDBusConnection m_bus;
    LocalNotificationCenter& m_center;
    QThread* m_thread = nullptr;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastSendMs{-1};
    std::atomic<bool> m_closed{false};
    QHash<QString, qint64> m_senderProcessIds;  // per unique name; used on the main thread only
};

}  // namespace pl

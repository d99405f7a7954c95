/*
 * Carries notifications between running programs as broadcast signals on the session bus. On the
 * way out, send() turns the object and user info into types the bus can carry and queues the
 * signal from the caller's thread. On the way in, received() works on the relay's thread: it drops
 * our own and malformed signals, resolves the sender to a process id through the bus, checks that
 * process against /proc, and only then unwraps the values for the local centre.
 * connectSessionBus() sets all of this up and registers closeAtExit(), which undoes it when the
 * application object goes.
 */
#include "platform/ui/notify_dbus.h"

#include "platform/notify_local.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace pl {
namespace notify_bus {
namespace {

// Bounds every blocking call to the bus here: the sender lookup on the relay's thread, and the
// round trips at start and exit, which hold up the calling thread for up to this long.
constexpr int kProcessIdTimeoutMs = 5000;
constexpr qsizetype kMaxCachedSenders = 1024;
// How long a program stays connected after its last post when it quits.
constexpr qint64 kHoldAfterLastPostMs = 500;

// An empty entry gives the process directory itself: 42 and "" make "/proc/42/".
QByteArray procPath(qint64 pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

// The parent process id from /proc/<pid>/stat ("pid (comm) state ppid ..."; comm may hold spaces
// and parentheses, so the fields are read after the last ')'). 0 when unknown.
qint64 parentProcessId(qint64 pid)
{
    QFile file(QString::fromLatin1(procPath(pid, "stat")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // For "42 (a) b) S 7 ..." the last ')' leaves "S 7 ...", so field 0 is the state and field 1
    // the parent, 7. Searching for the first ')' would shift the fields.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? parent : 0;
}

// Compares the executables by device and inode, not by path: stat follows the exe link to the file
// itself, so two names of one file count as the same program. A process that has ended, or whose
// link may not be read, fails a stat and gives false.
bool isSameProgramOfSameUser(qint64 pid)
{
    // The struct keyword is required, as stat also names the function.
    struct stat process{};
    if (::stat(procPath(pid, "").constData(), &process) != 0 || process.st_uid != ::geteuid())
        return false;
    struct stat theirs{};
    struct stat ours{};
    return ::stat(procPath(pid, "exe").constData(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0
           && theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
}

// Reads a container element by element. Each asVariant() call takes one element and moves on, and
// a nested container comes out as another QDBusArgument, which is why every element goes back
// through fromBusValue().
QVariant fromBusArgument(const QDBusArgument& argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // The key has to be read before the value, in separate statements, because each read
            // advances the argument. Keys of other types become text: a key 5 ends up as "5".
            const QVariant key = fromBusValue(argument.asVariant());
            const QVariant value = fromBusValue(argument.asVariant());
            argument.endMapEntry();
            map.insert(key.toString(), value);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(fromBusValue(argument.asVariant()));
        argument.endArray();
        return list;
    }
    // A structure has no counterpart among plain values, so its fields become a list in order: (7,
    // "a") arrives as [7, "a"].
    case QDBusArgument::StructureType: {
        QVariantList list;
        argument.beginStructure();
        while (!argument.atEnd())
            list.append(fromBusValue(argument.asVariant()));
        argument.endStructure();
        return list;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return fromBusValue(argument.asVariant());
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return {};
}

}  // namespace

bool isProcessOfOurs(qint64 pid)
{
    // Zero stands for an unknown process in the lookups here, so it must not reach the
    // comparisons.
    if (pid <= 0)
        return false;
    const qint64 self = ::getpid();
    // Cheapest tests first: /proc is read only when the id is neither this process nor its parent.
    return pid == self || pid == ::getppid() || parentProcessId(pid) == self || isSameProgramOfSameUser(pid);
}

QVariant toBusValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
        return value;
    // D-Bus has no signed 8-bit integer, and the size of long depends on the platform, so these
    // travel as 64-bit integers.
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULong:
        return value.toULongLong();
    // D-Bus knows only double-precision floating point.
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            // An item that cannot travel is dropped rather than sent as a gap, so later items move
            // up: [1, a QSize, 2] becomes [1, 2].
            const QVariant carried = toBusValue(item);
            if (carried.isValid())
                list.append(carried);
        }
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            const QVariant carried = toBusValue(it.value());
            if (carried.isValid())
                map.insert(it.key(), carried);
        }
        return map;
    }
    // An absent value is ordinary, for instance a notification without an object, so it is not
    // logged as the types below are.
    case QMetaType::UnknownType:
        return {};
    default:
        systemLog(QStringLiteral("A value of type %1 cannot travel on the session bus; it is left out.")
                      .arg(QLatin1String(value.typeName())));
        return {};
    }
}

QVariant fromBusValue(const QVariant& value)
{
    const QMetaType type = value.metaType();
    // Recurses because a variant may itself hold a variant or a container.
    if (type == QMetaType::fromType<QDBusVariant>())
        return fromBusValue(qvariant_cast<QDBusVariant>(value).variant());
    if (type == QMetaType::fromType<QDBusArgument>())
        return fromBusArgument(qvariant_cast<QDBusArgument>(value));
    if (type == QMetaType::fromType<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(value).path();
    if (type == QMetaType::fromType<QDBusSignature>())
        return qvariant_cast<QDBusSignature>(value).signature();
    return value;
}

}  // namespace notify_bus

namespace {
NotificationBus* openRelay = nullptr;  // the one relay of the process (the distributed centre sets it up once)
}  // namespace

NotificationBus::NotificationBus(const QDBusConnection& bus, LocalNotificationCenter& center)
    : m_bus(bus), m_center(center)
{
    m_clock.start();
}

NotificationBus* NotificationBus::connectSessionBus(LocalNotificationCenter& center)
{
    // No address: no bus to reach (and no auto-launched one).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QCoreApplication::instance())
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        systemLog(QStringLiteral("No session bus (%1): distributed notifications stay in this program.")
                      .arg(bus.lastError().message()));
        return nullptr;
    }
    // A later call gets the relay of the first one, which goes on delivering to the centre given
    // then.
    if (openRelay)
        return openRelay;
    auto* relay = new NotificationBus(bus, center);
    relay->m_thread = new QThread;
    relay->m_thread->setObjectName(QStringLiteral("Notifications"));
    relay->m_thread->start();
    // Done before the signal is connected, so that received() runs on the relay's thread from the
    // first delivery on.
    relay->moveToThread(relay->m_thread);
    if (!bus.connect(QString(), QLatin1String(notify_bus::kObjectPath), QLatin1String(notify_bus::kInterface),
                     QLatin1String(notify_bus::kSignal), relay, SLOT(received(QDBusMessage)))) {
        systemLog(QStringLiteral("Could not listen to the session bus (%1): distributed notifications stay in "
                                 "this program.")
                      .arg(bus.lastError().message()));
        // The thread must have finished before either object is deleted: destroying a running
        // QThread aborts the program.
        relay->m_thread->quit();
        relay->m_thread->wait();
        delete relay->m_thread;
        delete relay;
        return nullptr;
    }
    // The match rule is sent without waiting; one round trip makes sure the bus has it, so that a
    // program that has just started listening does not miss what is posted right after.
    relay->roundTrip();
    openRelay = relay;
    qAddPostRoutine(&NotificationBus::closeAtExit);
    return relay;
}

// The bus handles the messages of one connection in order, so a reply to this call shows that it
// has taken in everything sent earlier. The reply itself is not used.
void NotificationBus::roundTrip() const
{
    m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
               QDBus::Block, notify_bus::kProcessIdTimeoutMs);
}

void NotificationBus::closeAtExit()
{
    NotificationBus* relay = std::exchange(openRelay, nullptr);
    if (!relay)
        return;
    // Still -1 when nothing was sent, and then the program quits without any delay.
    const qint64 last = relay->m_lastSendMs.load();
    if (last >= 0) {
        relay->roundTrip();
        // Measured after the round trip, whose time counts towards the hold: a last post at 2000
        // ms and a clock now at 2120 ms leave 500 - 120 = 380 ms to sleep.
        const qint64 remaining = notify_bus::kHoldAfterLastPostMs - (relay->m_clock.elapsed() - last);
        if (remaining > 0)
            QThread::msleep(static_cast<unsigned long>(remaining));
    }
    relay->m_closed = true;
    relay->m_bus.disconnect(QString(), QLatin1String(notify_bus::kObjectPath), QLatin1String(notify_bus::kInterface),
                            QLatin1String(notify_bus::kSignal), relay, SLOT(received(QDBusMessage)));
    relay->m_thread->quit();
    // Once this returns, no received() is still running that could deliver to the centre.
    relay->m_thread->wait();
    // The relay and its thread object stay: the centre keeps its pointer, and send() is a no-op now.
}

void NotificationBus::send(const Notification& notification)
{
    if (m_closed)
        return;
    // Objects are strings or numbers; no object travels as an empty list.
    QVariant object = notify_bus::toBusValue(notification.object);
    if (!object.isValid())
        object = QVariantList();
    // Stays an empty map when there is no user info, so the signal has its third argument in any
    // case.
    const QVariantMap userInfo = notify_bus::toBusValue(notification.userInfo).toMap();

    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(notify_bus::kObjectPath),
                                                     QLatin1String(notify_bus::kInterface),
                                                     QLatin1String(notify_bus::kSignal));
    // The object is wrapped in QDBusVariant to travel as type v. Unwrapped, a string would make
    // the signature "ssa{sv}" instead of "sva{sv}", and received() would reject it.
    signal << notification.name << QVariant::fromValue(QDBusVariant(object)) << userInfo;
    if (!m_bus.send(signal)) {
        systemLog(QStringLiteral("The notification \"%1\" could not be sent on the session bus: %2")
                      .arg(notification.name, m_bus.lastError().message()));
        return;
    }
    // Recorded only after a successful send, so a failed post does not lengthen the exit.
    m_lastSendMs = m_clock.elapsed();
}

void NotificationBus::received(const QDBusMessage& message)
{
    const QString sender = message.service();
    if (sender == m_bus.baseService())
        return;  // our own post, delivered here when it was posted
    const QList<QVariant> arguments = message.arguments();
    // Checked before any argument is read; the accesses by index below rely on there being three.
    if (message.signature() != QLatin1String(notify_bus::kSignature) || arguments.size() != 3) {
        systemLog(QStringLiteral("Ignored a malformed notification from %1 (signature \"%2\").")
                      .arg(sender, message.signature()));
        return;
    }
    const QString name = arguments.at(0).toString();
    if (name.isEmpty())
        return;
    // Comes after the cheap checks because it may block on a call to the bus.
    const qint64 senderPid = senderIfOurs(sender, name);
    if (senderPid <= 0)
        return;
    QVariant object = notify_bus::fromBusValue(arguments.at(1));
    if (object.typeId() == QMetaType::QVariantList && object.toList().isEmpty())
        object = QVariant();
    m_center.deliver(Notification{name, object, notify_bus::fromBusValue(arguments.at(2)).toMap(), senderPid});
}

// Only the process id is remembered per sender; whether it is ours is decided anew for each
// signal. A failed lookup is not remembered, so the sender's next signal asks the bus again.
qint64 NotificationBus::senderIfOurs(const QString& sender, const QString& name)
{
    auto known = m_senderProcessIds.constFind(sender);
    if (known == m_senderProcessIds.cend()) {
        const qint64 pid = senderProcessId(sender);
        if (pid <= 0) {
            systemLog(QStringLiteral("Ignored the notification \"%1\" from %2: its process is unknown.")
                          .arg(name, sender));
            return 0;
        }
        // Emptied before the insertion, so the table never holds more than the limit; senders
        // still active are simply looked up again.
        if (m_senderProcessIds.size() >= notify_bus::kMaxCachedSenders)
            m_senderProcessIds.clear();
        known = m_senderProcessIds.insert(sender, pid);
    }
    if (notify_bus::isProcessOfOurs(*known))
        return *known;
    systemLog(QStringLiteral("Ignored the notification \"%1\" from %2 (process %3): not a program of ours.")
                  .arg(name, sender)
                  .arg(*known));
    return 0;
}

qint64 NotificationBus::senderProcessId(const QString& sender) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    call << sender;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, notify_bus::kProcessIdTimeoutMs);
    // A timeout or an error, such as a sender that has already disconnected, comes back as a
    // message of another type and counts as unknown.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().first().toLongLong();
}

}  // namespace pl

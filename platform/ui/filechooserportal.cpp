/*
 * Asks the desktop portal for a file panel over the session bus and reports the outcome by signal:
 * chosen with the paths, or unanswered when the portal could not be used. A request passes from
 * ask, through a version query for folders, to send, which subscribes to the request object before
 * calling; response turns the URIs into paths. The first of answer, failure, timeout or close sets
 * ended_, and whatever arrives later returns early. None of these functions clears ended_, so one
 * object serves one request.
 */
#include "platform/ui/filechooserportal.h"

#include "platform/paths.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <QUrl>

#include <atomic>

namespace {

// Shared by the whole process and never cleared: once one budget runs out, later requests end
// unanswered at once instead of waiting again.
std::atomic<bool> portalSilent{false};

// The portal's filters: a(sa(us)), a name and its rules, rule kind 0 being a glob pattern.
struct FilterRule {
    uint kind = 0;
    QString pattern;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};
using Filters = QList<Filter>;

// The order of streaming is the wire signature: kind, then pattern, gives (us). The reading
// operator must mirror it.
QDBusArgument& operator<<(QDBusArgument& argument, const FilterRule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FilterRule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

}  // namespace

// The macro specialises a Qt template and must stand at global scope, hence the break between the
// two unnamed namespaces.
Q_DECLARE_METATYPE(FilterRule)
Q_DECLARE_METATYPE(Filter)

namespace {

void registerTypes()
{
    // The static's initialiser runs once per process. Without these registrations QtDBus could not
    // marshal the filter options that send adds.
    static const bool registered = [] {
        qDBusRegisterMetaType<FilterRule>();
        qDBusRegisterMetaType<QList<FilterRule>>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<Filters>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The request object the portal makes for our token: /org/freedesktop/portal/desktop/request/SENDER/TOKEN,
// SENDER being our unique name without its ":" and with "_" for ".".
QString expectedHandle(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    // For example, ":1.42" becomes "1_42".
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return pl::FileChooserPortal::kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// A file: URI as a native path, its bytes kept (a name need not be UTF-8); empty for any other URI.
QString pathOfUri(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    // Decoding goes from the encoded text straight to bytes: "%FF" stays the single byte FF, where
    // a detour through QString would replace it as invalid UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return bytes.startsWith('/') && !pl::holdsNul(bytes) ? pl::decodeNativePath(bytes) : QString();
}

}  // namespace

namespace pl {

FileChooserPortal::FileChooserPortal(QObject* parent) : QObject(parent)
{
    budget_.setSingleShot(true);
    budget_.setInterval(kAnswerBudgetMs);
    connect(&budget_, &QTimer::timeout, this, [this] {
        // The budget limits only the wait for the portal to accept the call; once it has, the user
        // may take any time over the panel.
        if (taken_ || ended_)
            return;
        portalSilent = true;
        endUnanswered();
    });
}

// Sends no Close and emits nothing; taking down a panel that is still up is the work of close().
FileChooserPortal::~FileChooserPortal() { stopListening(); }

void FileChooserPortal::ask(const Request& request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (portalSilent || !bus.isConnected()) {
        // Queued, so that the signal never fires inside ask itself and the caller meets the same
        // order as with a real answer.
        QMetaObject::invokeMethod(this, &FileChooserPortal::endUnanswered, Qt::QueuedConnection);
        return;
    }
    registerTypes();
    // Started once for both calls: for a folder, the version query and the request share this one
    // budget.
    budget_.start();
    if (!request.directory) {
        send(request);
        return;
    }
    // Folders are chosen by portals of version 3 and later only.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, kAnswerBudgetMs), this);
    // The request is copied, since the caller's reference may be gone when the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (ended_)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A version that is not a number converts to 0 and so counts as too old.
        if (reply.isError() || reply.value().variant().toUInt() < 3) {
            endUnanswered();
            return;
        }
        send(request);
    });
}

void FileChooserPortal::send(const Request& request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A random token gives each request its own object path, so that answers to two panels are not
    // mixed up.
    const QString token = QStringLiteral("sorvane%1").arg(QRandomGenerator::global()->generate());
    // Listening before asking: the answer may come before the call's reply.
    listenAt(expectedHandle(bus, token));

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    if (!request.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    if (request.multiple)
        options.insert(QStringLiteral("multiple"), true);
    if (request.directory)
        options.insert(QStringLiteral("directory"), true);
    if (request.save && !request.currentName.isEmpty())
        options.insert(QStringLiteral("current_name"), request.currentName);
    if (!request.currentFolder.isEmpty()) {
        QByteArray folder = encodeNativePath(request.currentFolder);
        folder.append('\0');  // the portal takes a NUL-terminated byte string
        options.insert(QStringLiteral("current_folder"), folder);
    }
    if (!request.patterns.isEmpty()) {
        // Without a name the patterns serve as one: "*.png" and "*.jpg" show as "*.png *.jpg".
        Filter filter{request.filterName.isEmpty() ? request.patterns.join(QLatin1Char(' ')) : request.filterName, {}};
        for (const QString& pattern : request.patterns)
            filter.rules.append({0, pattern});
        options.insert(QStringLiteral("filters"), QVariant::fromValue(Filters{filter}));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       request.save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    call << request.parentWindow << request.title << options;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerBudgetMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        if (ended_)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        // Only this request ends here; portalSilent stays as it is, so an error alone does not bar
        // the next one.
        if (reply.isError()) {
            endUnanswered();
            return;
        }
        taken_ = true;
        budget_.stop();
        // An older portal makes its request object elsewhere.
        if (reply.value().path() != handle_)
            listenAt(reply.value().path());
        // A portal that goes away while its panel is up has answered nothing: the panel is cancelled.
        auto* gone = new QDBusServiceWatcher(kService, QDBusConnection::sessionBus(),
                                             QDBusServiceWatcher::WatchForUnregistration, this);
        // The empty list reaches the caller through chosen, just as when the user cancels.
        connect(gone, &QDBusServiceWatcher::serviceUnregistered, this, [this] { endWith({}); });
    });
}

void FileChooserPortal::close()
{
    if (ended_)
        return;
    // Set without emitting: a caller that closes the panel gets neither signal.
    ended_ = true;
    budget_.stop();
    // Must come before stopListening, which clears the handle that Close is addressed to.
    if (!handle_.isEmpty()) {
        // Not waited for: a portal that holds its requests may hold this call too.
        QDBusConnection::sessionBus().send(
            QDBusMessage::createMethodCall(kService, handle_, kRequestInterface, QStringLiteral("Close")));
    }
    stopListening();
}

void FileChooserPortal::listenAt(const QString& handle)
{
    // At most one handle is listened at, so moving to an older portal's handle first drops the
    // expected one.
    stopListening();
    handle_ = handle;
    QDBusConnection::sessionBus().connect(kService, handle_, kRequestInterface, QStringLiteral("Response"), this,
                                          SLOT(response(uint, QVariantMap)));
}

void FileChooserPortal::stopListening()
{
    // An empty handle_ means there is no subscription. Otherwise the disconnect has to name the
    // same service, path, signal and slot as listenAt did.
    if (handle_.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(kService, handle_, kRequestInterface, QStringLiteral("Response"), this,
                                             SLOT(response(uint, QVariantMap)));
    handle_.clear();
}

void FileChooserPortal::response(uint code, const QVariantMap& results)
{
    if (ended_)
        return;
    QStringList paths;
    // Any other code leaves the list empty and still ends with chosen, as the portal did answer.
    // URIs that give no local path are dropped, so a success can end with an empty list too.
    if (code == 0) {
        for (const QString& uri : results.value(QStringLiteral("uris")).toStringList())
            if (const QString path = pathOfUri(uri); !path.isEmpty())
                paths.append(path);
    }
    endWith(paths);
}

void FileChooserPortal::endUnanswered()
{
    if (ended_)
        return;
    ended_ = true;
    budget_.stop();
    stopListening();
    emit unanswered();
}

void FileChooserPortal::endWith(const QStringList& paths)
{
    if (ended_)
        return;
    // State is settled before the signal goes out, so a slot that calls close() finds the request
    // ended and sends nothing.
    ended_ = true;
    budget_.stop();
    stopListening();
    emit chosen(paths);
}

}  // namespace pl

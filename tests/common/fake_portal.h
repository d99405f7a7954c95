/*
 * Answers file chooser calls over D-Bus, so code that talks to the portal can be tested without a
 * desktop. The constructor claims the service name and registers one object for the portal's path
 * and those below it; calls then arrive in handleMessage(), which tells a Close, a property read
 * and a chooser call apart. A chooser call is noted in asked(), gets its request handle as the
 * reply, and later a Response signal from that handle. The delayed answer needs a running event
 * loop, and a test should check isRegistered() first.
 */
#pragma once
#include "platform/ui/filechooserportal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

// The desktop's file chooser portal, stood in for on the tests' private bus by a connection of its own:
// every SaveFile or OpenFile is answered, a moment later, with the paths given (none: cancelled), or,
// as a portal whose panel back end is missing or hung, taken and never answered. Request.Close on a
// request is kept.
class FakeFileChooserPortal : public QDBusVirtualObject {
public:
    enum class Answers { AMomentLater, Never };
    struct Asked {
        QString method;
        QString title;
        QVariantMap options;
        QString handle;  // the request's object
    };

    explicit FakeFileChooserPortal(QStringList answer, uint version = 3, Answers answers = Answers::AMomentLater)
        : answer_(std::move(answer)), version_(version), answers_(answers),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-chooser")))
    {
        // SubPath brings in calls to the request objects too, which are never registered
        // themselves; without it Close would not arrive.
        registered_ = bus_.registerService(pl::FileChooserPortal::kService)
                      && bus_.registerVirtualObject(pl::FileChooserPortal::kPath, this, QDBusConnection::SubPath);
    }
    ~FakeFileChooserPortal() override
    {
        // The connection has a fixed name, so two of these portals in one process would share it.
        bus_.unregisterObject(pl::FileChooserPortal::kPath);
        bus_.unregisterService(pl::FileChooserPortal::kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-chooser"));
    }

    bool isRegistered() const { return registered_; }
    const QList<Asked>& asked() const { return asked_; }
    // The requests closed, by their objects.
    const QStringList& closed() const { return closed_; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == pl::FileChooserPortal::kRequestInterface && message.member() == QLatin1String("Close")) {
            closed_.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.path() != pl::FileChooserPortal::kPath)
            return false;
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            // Whichever property is asked for, the answer is version_.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version_))));
            return true;
        }
        // The title is read from argument 1 and the options from argument 2, so a shorter call is
        // turned down before they are touched.
        if (message.interface() != pl::FileChooserPortal::kInterface || message.arguments().size() < 3)
            return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(2));
        // A caller ":1.42" with the token "t" gets the handle kPath/request/1_42/t.
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = pl::FileChooserPortal::kPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
                               + options.value(QStringLiteral("handle_token")).toString();
        asked_.append({message.member(), message.arguments().at(1).toString(), options, handle});
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        if (answers_ == Answers::Never)
            return true;
        // Connection, handle and answer are captured by value, so the timer doesn't touch this
        // object.
        QTimer::singleShot(50, [connection, handle, answer = answer_] {
            QStringList uris;
            for (const QString& path : answer)
                uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            QDBusMessage response = QDBusMessage::createSignal(handle, pl::FileChooserPortal::kRequestInterface,
                                                               QStringLiteral("Response"));
            // Code 0 goes with chosen paths, 1 with an empty answer.
            response << uint(uris.isEmpty() ? 1 : 0) << QVariantMap{{QStringLiteral("uris"), uris}};
            QDBusConnection(connection).send(response);
        });
        return true;
    }

private:
    QStringList answer_;
    uint version_;
    Answers answers_;
    QDBusConnection bus_;
    bool registered_ = false;
    QList<Asked> asked_;
    QStringList closed_;
};

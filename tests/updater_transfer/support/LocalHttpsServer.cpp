#include "tests/updater_transfer/support/LocalHttpsServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <memory>

namespace updater_test {

LocalHttpsServer::LocalHttpsServer(QObject* parent) : QObject(parent) {}

LocalHttpsServer::~LocalHttpsServer() = default;

bool LocalHttpsServer::start()
{
    certificates_ = makeTestCertificateAuthority();
    if (!certificates_.isValid())
        return false;
    server_ = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates_.serverCertificate);
    configuration.setPrivateKey(certificates_.serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    server_->setSslConfiguration(configuration);
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (server_->hasPendingConnections()) {
            if (auto* socket = qobject_cast<QSslSocket*>(server_->nextPendingConnection()))
                serve(socket);
        }
    });
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 LocalHttpsServer::port() const
{
    return server_ ? server_->serverPort() : 0;
}

QUrl LocalHttpsServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpsServer::setRoute(const QString& path, const Route& route)
{
    routes_.insert(path, route);
}

void LocalHttpsServer::setRedirect(const QString& path, const QUrl& target, int status)
{
    Route route;
    route.status = status;
    route.reason = "Found";
    route.headers.append({"Location", target.toEncoded()});
    routes_.insert(path, route);
}

QHash<QByteArray, QByteArray> LocalHttpsServer::lastRequestHeaders(const QString& path) const
{
    return lastHeaders_.value(path);
}

int LocalHttpsServer::requestCount(const QString& path) const
{
    return counts_.value(path);
}

void LocalHttpsServer::serve(QSslSocket* socket)
{
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QString path = QString::fromLatin1(requestLine.value(1));
        QHash<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        lastHeaders_.insert(path, headers);
        counts_[path] += 1;

        Route route;
        if (routes_.contains(path)) {
            route = routes_.value(path);
        } else {
            route.status = 404;
            route.reason = "Not Found";
            route.body = "<html><body>Not found</body></html>";
        }
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n";
        for (const auto& header : route.headers)
            answer += header.first + ": " + header.second + "\r\n";
        if (route.sendContentLength)
            answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        const qint64 sent = route.truncateAt >= 0 ? qMin<qint64>(route.truncateAt, route.body.size())
                            : route.stall   ? 0
                                            : route.body.size();
        answer += route.body.left(sent);
        socket->write(answer);
        if (!route.stall)
            socket->disconnectFromHost();
    });
}

}  // namespace updater_test

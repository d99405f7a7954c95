#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include "tests/updater_transfer/support/TestCertificates.h"

class QSslServer;
class QSslSocket;

namespace updater_test {

// One answer of the server.
struct Route {
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;  // besides Content-Length and Connection
    QByteArray body;
    bool sendContentLength = true;  // false: no length, the body ends when the connection closes
    qint64 truncateAt = -1;         // >= 0: announce the whole length, send this many bytes, close
    bool stall = false;             // send the headers and truncateAt bytes (or none), then hang
};

// An HTTPS server on 127.0.0.1 (port chosen by the system) with a throwaway certificate signed by
// a test authority; runs on the thread's event loop. Unknown paths answer 404.
class LocalHttpsServer : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpsServer(QObject* parent = nullptr);
    ~LocalHttpsServer() override;

    bool start();  // false when the certificates or the listening socket cannot be made
    quint16 port() const;
    QUrl url(const QString& path) const;  // https://127.0.0.1:<port><path>

    void setRoute(const QString& path, const Route& route);
    // A 302 (or other) answer pointing at target.
    void setRedirect(const QString& path, const QUrl& target, int status = 302);

    // The authority to trust in the test (QVDownload::setExtraCertificateAuthoritiesForTests).
    QSslCertificate certificateAuthority() const { return certificates_.authority; }

    // Request headers (lower-case names) of the last request for a path, and how many came.
    QHash<QByteArray, QByteArray> lastRequestHeaders(const QString& path) const;
    int requestCount(const QString& path) const;

private:
    void serve(QSslSocket* socket);

    TestCertificates certificates_;
    QSslServer* server_ = nullptr;
    QHash<QString, Route> routes_;
    QHash<QString, QHash<QByteArray, QByteArray>> lastHeaders_;
    QHash<QString, int> counts_;
};

}  // namespace updater_test

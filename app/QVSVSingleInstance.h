#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One Sorvane per user session: a second start hands its files to the running one over a local socket in
// $XDG_RUNTIME_DIR (a folder only the user can enter) and ends. The running instance takes a connection
// only from a process of the same user (checked with the socket's peer credentials) and reads what it sends
// only as file paths.
class QVSVSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaximumRequestBytes = 1 << 20;
    static inline const QByteArray kAcknowledgement = QByteArrayLiteral("OK\n");

    explicit QVSVSingleInstance(QObject* parent = nullptr);
    ~QVSVSingleInstance() override;

    // The socket of this user's session for the given program identifier; empty when no private folder
    // can be had.
    static QString socketPath(const QString& identifier);

    // Hands the paths (made absolute here) to the running instance; true once it has confirmed them.
    static bool sendToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs = 5000);

    // Starts listening; a socket left by an instance that is gone is replaced. False when it cannot listen.
    bool listen(const QString& socketPath);
    QString serverPath() const;

    // The uid of the process at the other end of a connected local socket; -1 when unknown.
    static qint64 peerUid(qintptr socketDescriptor);

signals:
    // Files handed over by another start (absolute paths); empty when it was started without files.
    void filesReceived(const QStringList& paths);

private:
    void acceptConnection();
    void readRequest(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
};

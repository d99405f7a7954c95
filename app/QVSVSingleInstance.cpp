/*
 * Passes file paths between two starts of the program over a local socket. The second start calls
 * sendToRunningInstance, and only when that fails should it call listen and become the running
 * one. A request is a run of NUL-ended paths closed by a newline; the receiver collects it per
 * socket, answers with kAcknowledgement and then emits filesReceived. Both ends compare the peer's
 * uid with their own before they exchange data.
 */
#include "app/QVSVSingleInstance.h"

#include "platform/paths.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSocketFolderName = QStringLiteral("sorvane");

// A folder that is ours and closed to everyone else, made when missing.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link fails the directory test even when it
    // points to a good folder.
    if (::lstat(pl::encodeNativePath(path).constData(), &info) != 0)
        return false;
    // Any group or other bit refuses the folder: 0700 passes, 0750 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

QString privateFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !isPrivateFolder(runtime))
        return {};
    const QString folder = QDir(runtime).filePath(kSocketFolderName);
    // The result of mkdir is not needed, as the check below decides. If two starts race, the
    // loser's mkdir fails but it still finds the winner's folder.
    if (!QFileInfo::exists(folder))
        ::mkdir(pl::encodeNativePath(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

QByteArray encodeRequest(const QStringList& paths)
{
    QByteArray request;
    for (const QString& path : paths) {
        request += pl::encodeNativePath(QFileInfo(path).absoluteFilePath());
        request += '\0';
    }
    return request;
}

}  // namespace

QVSVSingleInstance::QVSVSingleInstance(QObject* parent) : QObject(parent) {}

QVSVSingleInstance::~QVSVSingleInstance()
{
    if (server_)
        server_->close();
}

QString QVSVSingleInstance::socketPath(const QString& identifier)
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(identifier + QStringLiteral(".socket"));
}

qint64 QVSVSingleInstance::peerUid(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    // The kernel supplies these credentials, not the peer. The -1 for a failure can never equal a
    // real uid widened to qint64, so an unknown peer is refused.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}

bool QVSVSingleInstance::sendToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs)
{
    if (socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (peerUid(socket.socketDescriptor()) != qint64(::getuid()))
        return false;
    QByteArray request = encodeRequest(paths);
    request += '\n';  // the end of the request: a path never holds a NUL, so "\0\n" cannot be inside one
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    // The answer may come in pieces. The timeout applies to each wait, not to the whole exchange;
    // a timeout or a closed connection leaves the answer short and the result false.
    while (answer.size() < kAcknowledgement.size() && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith(kAcknowledgement);
}

bool QVSVSingleInstance::listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        // Nobody answered on it (sendToRunningInstance failed first), so the socket is a leftover.
        QLocalServer::removeServer(socketPath);
        if (!server_->listen(socketPath)) {
            pl::systemLog(QStringLiteral("Cannot listen on %1: %2").arg(socketPath, server_->errorString()));
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &QVSVSingleInstance::acceptConnection);
    return true;
}

QString QVSVSingleInstance::serverPath() const
{
    return server_ ? server_->fullServerName() : QString();
}

void QVSVSingleInstance::acceptConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (peerUid(socket->socketDescriptor()) != qint64(::getuid())) {
            pl::systemLog(QStringLiteral("A connection from another user was refused."));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setProperty("request", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        readRequest(socket);
    }
}

void QVSVSingleInstance::readRequest(QLocalSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > kMaximumRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("request", request);
    // A bare newline is a start without files. A newline inside a path does not end the request,
    // since it takes a NUL before it: "/a\0\n" is chopped to "/a\0" and splits into "/a" and an
    // empty piece, which is skipped.
    const bool complete = request == "\n" || request.endsWith(QByteArrayLiteral("\0\n"));
    if (!complete)
        return;
    request.chop(1);
    QStringList paths;
    for (const QByteArray& bytes : request.split('\0')) {
        if (!bytes.isEmpty() && bytes.startsWith('/'))
            paths.append(pl::decodeNativePath(bytes));
    }
    // Emptied so that a further readyRead cannot hand over the same paths twice.
    socket->setProperty("request", QByteArray());
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(paths);
}

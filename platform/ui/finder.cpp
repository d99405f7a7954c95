#include "platform/ui/finder.h"

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace pl {
namespace {

QMutex openerMutex;
UrlOpener& openerSlot()
{
    static UrlOpener opener;
    return opener;
}

// The item's own type decides (GIO reads its content type), and the desktop's default application for
// that type opens it, as the Open With menu's default item does.
bool openWithDefaultApplication(const QString& nativePath)
{
    GFile* file = g_file_new_for_path(QFile::encodeName(nativePath).constData());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                        nullptr);
    const char* type = info ? g_file_info_get_content_type(info) : nullptr;
    GAppInfo* application = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    bool launched = false;
    if (application) {
        GList* files = g_list_append(nullptr, file);
        launched = g_app_info_launch(application, files, nullptr, nullptr);
        g_list_free(files);
        g_object_unref(application);
    }
    if (info)
        g_object_unref(info);
    g_object_unref(file);
    return launched;
}

bool openUrl(const QUrl& url)
{
    UrlOpener opener;
    {
        QMutexLocker lock(&openerMutex);
        opener = openerSlot();
    }
    if (opener)
        return opener(url);
    if (url.isLocalFile() && openWithDefaultApplication(url.toLocalFile()))
        return true;
    return QDesktopServices::openUrl(url);
}

QStringList fileUris(const QStringList& nativePaths)
{
    QStringList uris;
    for (const QString& path : nativePaths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return uris;
}

// Calls one FileManager1 method with a list of URIs; true when the file manager answered without error.
bool callFileManager(const QString& method, const QStringList& nativePaths)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerInterface, method);
    call << fileUris(nativePaths) << QString();  // no start-up notification id
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool fileManagerAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kFileManagerService).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(kFileManagerService);
}

quint32 fileManagerProcessId()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return 0;
    const QDBusReply<uint> pid = bus.interface()->servicePid(kFileManagerService);
    return pid.isValid() ? pid.value() : 0;
}

qint16 revealItem(const QString& nativePath)
{
    if (nativePath.isEmpty())
        return kFinderParamErr;
    const QFileInfo info(nativePath);
    if (!info.exists() && !info.isSymLink())
        return kFinderFileNotFound;
    const QString absolute = info.absoluteFilePath();
    if (fileManagerAvailable() && callFileManager(QStringLiteral("ShowItems"), {absolute}))
        return kFinderNoErr;
    return openUrl(QUrl::fromLocalFile(info.absolutePath())) ? kFinderNoErr : kFinderProcNotFound;
}

qint16 openItems(const QStringList& nativePaths)
{
    QStringList folders;
    QStringList documents;
    for (const QString& path : nativePaths) {
        if (path.isEmpty())
            return kFinderParamErr;
        const QFileInfo info(path);
        if (!info.exists())
            return kFinderFileNotFound;
        (info.isDir() ? folders : documents) << info.absoluteFilePath();
    }
    bool allAccepted = true;
    for (const QString& document : documents)
        allAccepted = openUrl(QUrl::fromLocalFile(document)) && allAccepted;
    if (!folders.isEmpty()) {
        if (!(fileManagerAvailable() && callFileManager(QStringLiteral("ShowFolders"), folders))) {
            for (const QString& folder : folders)
                allAccepted = openUrl(QUrl::fromLocalFile(folder)) && allAccepted;
        }
    }
    return allAccepted ? kFinderNoErr : kFinderProcNotFound;
}

void setUrlOpener(UrlOpener opener)
{
    QMutexLocker lock(&openerMutex);
    openerSlot() = std::move(opener);
}

}  // namespace pl

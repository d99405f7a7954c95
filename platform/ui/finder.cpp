/*
 * Shows items in the file manager and opens items as a double click would, in two stages: a look
 * that checks the disk, and an act that uses the outcome. revealItem and openItems simply run both
 * stages in turn, so a failed look returns its status before anything is launched. The act prefers
 * the file manager over D-Bus and otherwise falls back to openLocalItem, which tries the installed
 * opener, then GIO, then QDesktopServices. The installed opener is the one piece of shared state
 * here, and a mutex guards it.
 */
#include "platform/ui/finder.h"

#include "platform/paths.h"

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QMutex>

#include <sys/stat.h>

namespace pl {
namespace {

QMutex openerMutex;
UrlOpener& openerSlot()
{
    // Allocated once and not destroyed, so a call made while the process is ending still finds it.
    static UrlOpener& opener = *new UrlOpener;
    return opener;
}

// The item's own type (GIO reads its content type); "" when it cannot be read.
QString contentTypeOf(const QByteArray& path)
{
    GFile* file = g_file_new_for_path(path.constData());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                        nullptr);
    // The string belongs to info, so it is copied into a QString before info is released.
    const char* type = info ? g_file_info_get_content_type(info) : nullptr;
    const QString text = type ? QString::fromUtf8(type) : QString();
    if (info)
        g_object_unref(info);
    g_object_unref(file);
    return text;
}

// The desktop's default application for the item's type opens it, as the Open With menu's default
// item does. Nothing of the item is read here.
bool openWithDefaultApplication(const QByteArray& path, const QString& type)
{
    const QByteArray typeBytes = type.toUtf8();
    // With no type, or no default application for it, the answer is false and openLocalItem goes
    // on to QDesktopServices.
    GAppInfo* application = type.isEmpty() ? nullptr : g_app_info_get_default_for_type(typeBytes.constData(), FALSE);
    if (!application)
        return false;
    GFile* file = g_file_new_for_path(path.constData());
    GList* files = g_list_append(nullptr, file);
    const bool launched = g_app_info_launch(application, files, nullptr, nullptr);
    // Frees only the list's cells; the file inside has its own reference, released below.
    g_list_free(files);
    g_object_unref(application);
    g_object_unref(file);
    return launched;
}

UrlOpener installedOpener()
{
    // Returns a copy, so the opener runs with the lock released and may itself call setUrlOpener
    // without a deadlock.
    QMutexLocker lock(&openerMutex);
    return openerSlot();
}

// A path with its system bytes.
struct LocalItem {
    QString path;
    QByteArray bytes;
    QUrl url() const { return fileUrlOfNativeBytes(bytes); }
};

LocalItem absoluteItem(const QString& nativePath)
{
    // A relative path is resolved against the process's current folder: "a.txt" in "/home/u"
    // becomes "/home/u/a.txt".
    const QString absolute = QDir::isAbsolutePath(nativePath) ? nativePath : QDir::current().filePath(nativePath);
    return {absolute, encodeNativePath(absolute)};
}

bool openLocalItem(const LocalItem& item, const QString& type = QString())
{
    // An installed opener replaces both real ways of opening: its refusal is the answer and
    // nothing else is tried.
    if (const UrlOpener opener = installedOpener())
        return opener(item.url());
    if (openWithDefaultApplication(item.bytes, type))
        return true;
    return QDesktopServices::openUrl(item.url());
}

QStringList fileUris(const QList<LocalItem>& items)
{
    QStringList uris;
    for (const LocalItem& item : items)
        uris << item.url().toString(QUrl::FullyEncoded);
    return uris;
}

// Calls one FileManager1 method with a list of URIs; true when the file manager answered without error.
bool callFileManager(const QString& method, const QList<LocalItem>& items)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerInterface, method);
    call << fileUris(items) << QString();  // no start-up notification id
    // Blocks the caller for at most 5 seconds; a timeout comes back as an error message, so it
    // counts as a failure.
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
    // A service that is not running but can be activated counts too: the bus starts it on the
    // first method call.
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
    if (const qint16 status = lookAtItemToReveal(nativePath); status != kFinderNoErr)
        return status;
    return revealLookedAtItem(nativePath);
}

qint16 lookAtItemToReveal(const QString& nativePath)
{
    if (nativePath.isEmpty())
        return kFinderParamErr;
    return nativeItemExists(absoluteItem(nativePath).bytes) ? kFinderNoErr : kFinderFileNotFound;
}

qint16 revealLookedAtItem(const QString& nativePath)
{
    const LocalItem item = absoluteItem(nativePath);
    if (fileManagerAvailable() && callFileManager(QStringLiteral("ShowItems"), {item}))
        return kFinderNoErr;
    // The parent is what precedes the last slash: "/a/b.txt" gives "/a", while "/b.txt" has its
    // slash at 0 and gives "/".
    const int slash = item.path.lastIndexOf(QLatin1Char('/'));
    return openLocalItem(absoluteItem(slash > 0 ? item.path.left(slash) : QStringLiteral("/"))) ? kFinderNoErr
                                                                                               : kFinderProcNotFound;
}

qint16 openItems(const QStringList& nativePaths)
{
    return openLookedAtItems(lookAtItemsToOpen(nativePaths));
}

ItemsToOpen lookAtItemsToOpen(const QStringList& nativePaths)
{
    ItemsToOpen looked;
    for (const QString& path : nativePaths) {
        if (path.isEmpty())
            return {kFinderParamErr, {}, {}, {}};
        const LocalItem item = absoluteItem(path);
        struct stat info {};
        if (::stat(item.bytes.constData(), &info) != 0)
            return {kFinderFileNotFound, {}, {}, {}};
        if (S_ISDIR(info.st_mode)) {
            looked.folders << item.path;
        } else {
            looked.documents << item.path;
            // A type is appended for each document, even an empty one, because openLookedAtItems
            // pairs the two lists by index. With an installed opener the type would go unused, so
            // the file is not queried.
            looked.documentTypes << (installedOpener() ? QString() : contentTypeOf(item.bytes));
        }
    }
    return looked;
}

qint16 openLookedAtItems(const ItemsToOpen& looked)
{
    if (looked.status != kFinderNoErr)
        return looked.status;
    QList<LocalItem> folders;
    for (const QString& folder : looked.folders)
        folders << absoluteItem(folder);
    bool allAccepted = true;
    // The open stands left of && so that it still runs after an earlier refusal; one refused
    // document does not keep the others closed.
    for (qsizetype i = 0; i < looked.documents.size(); ++i)
        allAccepted = openLocalItem(absoluteItem(looked.documents.at(i)), looked.documentTypes.value(i)) && allAccepted;
    if (!folders.isEmpty()) {
        // All folders go in one call. If that fails, each is opened by itself, and only those
        // results count towards the status.
        if (!(fileManagerAvailable() && callFileManager(QStringLiteral("ShowFolders"), folders))) {
            for (const LocalItem& folder : folders)
                allAccepted = openLocalItem(folder) && allAccepted;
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

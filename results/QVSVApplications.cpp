/*
 * Finds the desktop applications that can open an item, and opens files with them. A question
 * about an item first becomes a content type in contentTypeOf, which reads the file on a worker
 * but answers from remembered types or the name on the window's thread; GIO then maps the type to
 * applications. GIO's objects stay inside this code: applicationOf copies their strings into a
 * QVSVApplication and the callers release them. Two pieces of state are shared between threads,
 * the learnt types and the installed launcher, each under its own mutex.
 */
#include "results/QVSVApplications.h"

#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "results/QVSVContentReader.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <mutex>

// GLib's headers use the word Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#pragma pop_macro("signals")

namespace {

QMutex launcherMutex;
// Callers hold launcherMutex while they use the returned reference. The object is allocated and
// never destroyed, so a thread still running at exit does not meet a dead launcher.
QVSVApplications::Launcher& launcherSlot()
{
    static QVSVApplications::Launcher& launcher = *new QVSVApplications::Launcher;
    return launcher;
}

// GIO getters may return null, for instance for an application without an id; that becomes an
// empty string.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Only borrows `info`: the caller keeps its reference and releases it. The result holds copies, so
// it stays valid afterwards.
QVSVApplication applicationOf(GAppInfo* info)
{
    QVSVApplication app;
    app.id = fromUtf8(g_app_info_get_id(info));
    app.name = fromUtf8(g_app_info_get_display_name(info));
    // The icon belongs to `info` and is not released here, while its text is a new string that
    // must be freed. An icon with no text form gives null, hence an empty iconName.
    if (GIcon* icon = g_app_info_get_icon(info)) {
        gchar* text = g_icon_to_string(icon);
        app.iconName = fromUtf8(text);
        g_free(text);
    }
    if (G_IS_DESKTOP_APP_INFO(info))
        app.path = fromUtf8(g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)));
    return app;
}

// Types that mark the item as a program or desktop entry itself; both ways of telling a type turn
// them into the empty type, which finds no application.
bool isApplicationType(const QString& type)
{
    return type == QLatin1String("application/x-desktop") || type == QLatin1String("application/x-executable")
        || type == QLatin1String("application/x-sharedlib") || type == QLatin1String("application/x-pie-executable");
}

// The content type of an item the menu may be shown for, from the item itself; empty for a plain folder
// or an application. Off the window's thread: it asks the item's status and reads its first bytes.
QString contentTypeFromFile(const QString& nativePath, bool isPackage)
{
    const QByteArray bytes = pl::encodeNativePath(nativePath);
    struct stat info {};
    if (!nativePath.isEmpty())
        pl::noteFileAccess(pl::FileAccess::Status, bytes);
    if (nativePath.isEmpty() || ::lstat(bytes.constData(), &info) != 0)
        return {};
    // A link to a folder counts as the folder.
    struct stat target {};
    // The target is asked only when the item is a link. A package such as "Notes.rtfd" gives
    // "inode/directory", while "Notes.app" and a plain folder give the empty type.
    if (S_ISDIR(info.st_mode) || (S_ISLNK(info.st_mode) && ::stat(bytes.constData(), &target) == 0 && S_ISDIR(target.st_mode)))
        return isPackage && !nativePath.endsWith(QLatin1String(".app")) ? QStringLiteral("inode/directory") : QString();
    pl::noteFileAccess(pl::FileAccess::Content, bytes);
    GFile* file = g_file_new_for_path(bytes.constData());
    GFileInfo* fileInfo = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                            nullptr, nullptr);
    QString type;
    // A failed query returns null and leaves the type empty. The type string belongs to fileInfo,
    // so it is copied before the unref.
    if (fileInfo) {
        type = fromUtf8(g_file_info_get_content_type(fileInfo));
        g_object_unref(fileInfo);
    }
    g_object_unref(file);
    return isApplicationType(type) ? QString() : type;
}

// The same told from the name alone, as far as it can be: a folder without a package's name is not told.
QString contentTypeFromName(const QString& nativePath, bool isPackage)
{
    if (nativePath.isEmpty())
        return {};
    if (isPackage)
        return nativePath.endsWith(QLatin1String(".app")) ? QString() : QStringLiteral("inode/directory");
    // Only the last path component is guessed from: "/home/a/photo.jpg" gives "photo.jpg". Without
    // a slash lastIndexOf gives -1, so mid(0) keeps the whole text. The null data pointer with
    // length 0 means that no content is looked at.
    const QByteArray name = pl::encodeNativePath(nativePath.mid(nativePath.lastIndexOf(QLatin1Char('/')) + 1));
    gchar* guessed = g_content_type_guess(name.constData(), nullptr, 0, nullptr);
    const QString type = fromUtf8(guessed);
    g_free(guessed);
    return isApplicationType(type) ? QString() : type;
}

// The types workers read from the items the menus were last shown for, by path. The window's thread
// never looks at an item's file: a volume that stops answering would hold it there.
struct LearntTypes {
    // The number of entries at which the map is emptied before the next one goes in.
    static constexpr qsizetype kKept = 256;
    std::mutex lock;
    QHash<QString, QString> byKey;
    // The prefix keeps the two answers for one path apart, since the same folder has a different
    // type as a package than as a plain item.
    static QString keyOf(const QString& nativePath, bool isPackage)
    {
        return (isPackage ? QLatin1Char('p') : QLatin1Char('f')) + nativePath;
    }
};

// Never destroyed, because a worker may still be storing a type while the process exits.
LearntTypes& learntTypes()
{
    static LearntTypes& types = *new LearntTypes;
    return types;
}

// Without an application object this is false, so callers then read the file directly on their own
// thread.
bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString contentTypeOf(const QString& nativePath, bool isPackage)
{
    if (!onWindowThread())
        return contentTypeFromFile(nativePath, isPackage);
    {
        LearntTypes& types = learntTypes();
        std::lock_guard guard(types.lock);
        // An empty type that was found counts as an answer too, so an item known to have none is
        // not read again.
        if (const auto found = types.byKey.constFind(LearntTypes::keyOf(nativePath, isPackage)); found != types.byKey.cend())
            return *found;
    }
    // The worker's result comes too late for this call, which answers from the name; a later call
    // for the same path finds the learnt type.
    QVSVApplications::learnContentTypeOf(nativePath, isPackage);
    return contentTypeFromName(nativePath, isPackage);
}

QList<QVSVApplication> applicationsForType(const QString& type)
{
    QList<QVSVApplication> apps;
    if (type.isEmpty())
        return apps;
    const QByteArray typeBytes = type.toUtf8();
    GList* list = g_app_info_get_all_for_type(typeBytes.constData());
    for (GList* node = list; node; node = node->next)
        apps.append(applicationOf(G_APP_INFO(node->data)));
    // The list and a reference to each element belong to the caller, so both are released.
    g_list_free_full(list, g_object_unref);
    return apps;
}

}  // namespace

void QVSVApplications::learnContentTypeOf(const QString& nativePath, bool isPackage)
{
    if (nativePath.isEmpty())
        return;
    // Captures copies, because on the window's thread the work runs after the caller has returned.
    auto learn = [nativePath, isPackage] {
        LearntTypes& types = learntTypes();
        const QString key = LearntTypes::keyOf(nativePath, isPackage);
        {
            std::lock_guard guard(types.lock);
            if (types.byKey.contains(key))
                return;  // the list and the path pane both ask for the selected item
        }
        // Read with the lock released: a slow volume then holds up only this worker, not a lookup
        // on the window's thread. Two workers may read the same item at once; the second insert
        // just replaces the first.
        const QString type = contentTypeFromFile(nativePath, isPackage);
        std::lock_guard guard(types.lock);
        // When full, the whole map is dropped rather than its oldest entry: the 257th item leaves
        // one entry. Losing the others costs only another read.
        if (types.byKey.size() >= LearntTypes::kKept)
            types.byKey.clear();
        types.byKey.insert(key, type);
    };
    if (onWindowThread())
        windowFileReaders().start(learn);
    else
        learn();
}

std::optional<QVSVApplication> QVSVApplications::defaultApplicationForFile(const QString& nativePath, bool isPackage)
{
    const QString type = contentTypeOf(nativePath, isPackage);
    if (type.isEmpty())
        return std::nullopt;
    const QByteArray typeBytes = type.toUtf8();
    // Returns a reference of its own, released below once the fields are copied. FALSE means that
    // an application taking only local paths, not URIs, is accepted as well.
    GAppInfo* info = g_app_info_get_default_for_type(typeBytes.constData(), FALSE);
    if (!info)
        return std::nullopt;
    QVSVApplication app = applicationOf(info);
    g_object_unref(info);
    return app;
}

QList<QVSVApplication> QVSVApplications::applicationsForFile(const QString& nativePath, bool isPackage)
{
    return applicationsForType(contentTypeOf(nativePath, isPackage));
}

QList<QVSVApplication> QVSVApplications::allApplications()
{
    QList<QVSVApplication> apps;
    GList* list = g_app_info_get_all();
    for (GList* node = list; node; node = node->next) {
        auto* info = G_APP_INFO(node->data);
        // Leaves out entries that are installed but not meant for menus, such as those marked
        // NoDisplay.
        if (g_app_info_should_show(info))
            apps.append(applicationOf(info));
    }
    g_list_free_full(list, g_object_unref);
    return apps;
}

std::optional<QVSVApplication> QVSVApplications::applicationWithId(const QString& desktopId)
{
    const QByteArray id = desktopId.toUtf8();
    // An id with no installed entry gives null and ends in the same empty answer as an empty id.
    GDesktopAppInfo* info = id.isEmpty() ? nullptr : g_desktop_app_info_new(id.constData());
    if (!info)
        return std::nullopt;
    QVSVApplication app = applicationOf(G_APP_INFO(info));
    g_object_unref(info);
    return app;
}

bool QVSVApplications::applicationOpensFile(const QString& desktopId, const QString& nativePath, bool isPackage)
{
    const QString type = contentTypeOf(nativePath, isPackage);
    const QByteArray id = desktopId.toUtf8();
    GDesktopAppInfo* info = type.isEmpty() || id.isEmpty() ? nullptr : g_desktop_app_info_new(id.constData());
    if (!info)
        return false;
    // The types its entry declares, or their parents ("text/plain" opens a shell script too).
    const QByteArray typeBytes = type.toUtf8();
    bool opens = false;
    // Stops at the first match, and at once when the entry declares no types and the array is
    // null. The strings belong to `info`, which is therefore released only after the loop.
    for (const char* const* declared = g_app_info_get_supported_types(G_APP_INFO(info)); declared && *declared && !opens;
         ++declared)
        opens = g_content_type_is_a(typeBytes.constData(), *declared);
    g_object_unref(info);
    return opens;
}

bool QVSVApplications::openFileWithApplication(const QString& desktopId, const QString& nativePath, QString* error)
{
    const QStringList uris{pl::fileUrlOfNativePath(nativePath).toString(QUrl::FullyEncoded)};
    Launcher launcher;
    {
        // The launcher is copied under the lock and called after it is released, so it may itself
        // call setLauncher without a deadlock, and a replacement on another thread does not
        // destroy it while it runs.
        QMutexLocker lock(&launcherMutex);
        launcher = launcherSlot();
    }
    if (launcher)
        return launcher(desktopId, uris, error);
    const QByteArray id = desktopId.toUtf8();
    GDesktopAppInfo* info = id.isEmpty() ? nullptr : g_desktop_app_info_new(id.constData());
    if (!info)
        return false;
    // Owns the bytes that the GList only points to, so it must outlive the launch; for the same
    // reason the list is freed below without freeing its elements.
    QList<QByteArray> uriBytes;
    GList* list = nullptr;
    for (const QString& uri : uris)
        uriBytes.append(uri.toUtf8());
    for (const QByteArray& uri : uriBytes)
        list = g_list_append(list, const_cast<char*>(uri.constData()));
    GError* failure = nullptr;
    const bool launched = g_app_info_launch_uris(G_APP_INFO(info), list, nullptr, &failure);
    if (!launched && failure && error)
        *error = fromUtf8(failure->message);
    // Freed whether or not the caller asked for the message, which was copied above.
    if (failure)
        g_error_free(failure);
    g_list_free(list);
    g_object_unref(info);
    return launched;
}

void QVSVApplications::setLauncher(Launcher launcher)
{
    // Affects later openings only; one that has already taken its copy goes on with the former
    // launcher.
    QMutexLocker lock(&launcherMutex);
    launcherSlot() = std::move(launcher);
}

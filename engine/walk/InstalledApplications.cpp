#include "engine/walk/InstalledApplications.h"

#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>

// GLib's headers use the word Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <algorithm>

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");
const QString kBundleSuffix = QStringLiteral(".app");

// Entries of the configuration and data homes that the desktop keeps for itself, by their whole name.
const QStringList kDesktopEntries = {
    QStringLiteral("autostart"),         QStringLiteral("mimeapps.list"),      QStringLiteral("user-dirs.dirs"),
    QStringLiteral("user-dirs.locale"),  QStringLiteral("user-dirs.conf"),     QStringLiteral("fontconfig"),
    QStringLiteral("fonts"),             QStringLiteral("systemd"),            QStringLiteral("dconf"),
    QStringLiteral("pulse"),             QStringLiteral("pipewire"),           QStringLiteral("wireplumber"),
    QStringLiteral("menus"),             QStringLiteral("applications"),       QStringLiteral("icons"),
    QStringLiteral("trash"),             QStringLiteral("recently-used.xbel"), QStringLiteral("keyrings"),
    QStringLiteral("mime"),              QStringLiteral("themes"),             QStringLiteral("sounds"),
    QStringLiteral("desktop-directories"), QStringLiteral("gvfs-metadata"),    QStringLiteral("session"),
    QStringLiteral("sessions"),          QStringLiteral("environment.d"),      QStringLiteral("ibus"),
    QStringLiteral("user-places.xbel"),  QStringLiteral("monitors.xml"),       QStringLiteral("enchant"),
    QStringLiteral("dbus-1"),            QStringLiteral("glib-2.0"),           QStringLiteral("gconf"),
    QStringLiteral("flatpak"),           QStringLiteral("tracker"),            QStringLiteral("tracker3"),
    QStringLiteral("zeitgeist"),         QStringLiteral("qtproject"),          QStringLiteral("qtproject.conf"),
    QStringLiteral("trolltech.conf"),    QStringLiteral("xsettingsd"),         QStringLiteral("gtkrc"),
    QStringLiteral("xfce4"),             QStringLiteral("lxsession"),          QStringLiteral("lxqt"),
    QStringLiteral("mate"),              QStringLiteral("cinnamon"),           QStringLiteral("akonadi"),
    QStringLiteral("baloo"),             QStringLiteral("sorvane"),            QStringLiteral("qvupdate"),
};
// … and by the start of their name: gtk-3.0, gnome-session, kdeglobals, kwinrc, plasma-org.kde…, xdg-…
const QStringList kDesktopPrefixes = {
    QStringLiteral("gtk-"),  QStringLiteral("gnome-"),        QStringLiteral("kde"),  QStringLiteral("kwin"),
    QStringLiteral("plasma"), QStringLiteral("xdg-"),         QStringLiteral("user-dirs"),
    QStringLiteral("recently-used"), QStringLiteral("ksmserver"), QStringLiteral("kglobal"),
    QStringLiteral("ktimezoned"), QStringLiteral("powerdevil"), QStringLiteral("kscreen"),
};

// Endings of a preference file's name that are not part of its application's name.
const QStringList kPreferenceEndings = {
    QStringLiteral(".conf"), QStringLiteral(".cfg"),  QStringLiteral(".ini"),   QStringLiteral(".json"),
    QStringLiteral(".toml"), QStringLiteral(".yaml"), QStringLiteral(".yml"),   QStringLiteral(".xml"),
    QStringLiteral(".rc"),   QStringLiteral(".db"),   QStringLiteral(".sqlite"), QStringLiteral(".plist"),
    QStringLiteral(".settings"), QStringLiteral("rc"),
};

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char(' ');
}

// The forms a preference entry's name may give its application's name in.
QStringList candidateNames(const QString& entryName)
{
    QString name = entryName.toLower();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    QStringList candidates{name};
    for (const QString& ending : kPreferenceEndings) {
        if (name.size() > ending.size() + 1 && name.endsWith(ending))
            candidates.append(name.chopped(ending.size()));
    }
    // A reverse-domain name: "org.example.gone" is also "gone".
    for (const QString& candidate : QStringList(candidates)) {
        const qsizetype dot = candidate.lastIndexOf(QLatin1Char('.'));
        if (candidate.count(QLatin1Char('.')) >= 2 && dot + 1 < candidate.size())
            candidates.append(candidate.mid(dot + 1));
    }
    candidates.removeAll(QString());
    candidates.removeDuplicates();
    return candidates;
}

}  // namespace

InstalledApplications InstalledApplications::ofThisSystem()
{
    InstalledApplications installed;
    GList* all = g_app_info_get_all();
    for (GList* node = all; node; node = node->next) {
        auto* info = static_cast<GAppInfo*>(node->data);
        QString id = fromUtf8(g_app_info_get_id(info));
        if (id.endsWith(kDesktopSuffix))
            id.chop(kDesktopSuffix.size());
        installed.addName(id);
        const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            installed.addName(id.mid(dot + 1));
        installed.addName(fromUtf8(g_app_info_get_name(info)));
        installed.addName(QFileInfo(fromUtf8(g_app_info_get_executable(info))).fileName());
        if (G_IS_DESKTOP_APP_INFO(info))
            installed.addName(fromUtf8(g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info))));
    }
    g_list_free_full(all, g_object_unref);

    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : path) {
        const QDir dir(folder);
        for (const QString& program : dir.entryList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot))
            installed.addName(program);
    }
    return installed;
}

void InstalledApplications::addName(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    if (!lower.isEmpty())
        names.insert(lower);
}

void InstalledApplications::addApplicationPath(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    for (const QString& suffix : {kBundleSuffix, kDesktopSuffix}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
    }
    addName(name);
}

bool InstalledApplications::namesEntry(const QString& entryName) const
{
    for (const QString& candidate : candidateNames(entryName)) {
        if (names.contains(candidate))
            return true;
        // "gone-tool" for the program "gone-tool-gtk", "code-oss" for "code": one name runs on into
        // the other past a separator. Short names would match too much.
        for (const QString& name : names) {
            const QString& shorter = name.size() < candidate.size() ? name : candidate;
            const QString& longer = name.size() < candidate.size() ? candidate : name;
            if (shorter.size() >= 3 && longer.startsWith(shorter) && isSeparator(longer.at(shorter.size())))
                return true;
        }
    }
    return false;
}

bool InstalledApplications::belongsToDesktop(const QString& entryName)
{
    const QString name = entryName.toLower();
    if (name.startsWith(QLatin1Char('.')))
        return true;  // the desktop's own hidden state
    if (kDesktopEntries.contains(name))
        return true;
    return std::any_of(kDesktopPrefixes.cbegin(), kDesktopPrefixes.cend(),
                       [&](const QString& prefix) { return name.startsWith(prefix); });
}

QStringList InstalledApplications::preferenceHomes()
{
    const QString home = pl::homeFolder();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = home + QStringLiteral("/.config");
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = home + QStringLiteral("/.local/share");
    return {QDir::cleanPath(config), QDir::cleanPath(data)};
}

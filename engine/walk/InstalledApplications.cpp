#include "engine/walk/InstalledApplications.h"

#include "platform/folders.h"
#include "platform/system.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

// GLib's headers use the word Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GIO is loaded the first time the desktop's applications are asked for: most searches never ask, and a
// process that maps it (and what it brings: GObject, libmount, SELinux) at its start pays for it on
// every run. Its functions are looked up by name; a system without it lists no desktop applications.
class DesktopApplications {
public:
    static const DesktopApplications& instance()
    {
        static const DesktopApplications& loaded = *new DesktopApplications;
        return loaded;
    }
    bool available() const { return m_getAll != nullptr; }

    GList* all() const { return m_getAll(); }
    const char* id(GAppInfo* info) const { return m_getId(info); }
    const char* name(GAppInfo* info) const { return m_getName(info); }
    const char* executable(GAppInfo* info) const { return m_getExecutable(info); }
    bool isDesktopEntry(GAppInfo* info) const
    {
        return m_isA(reinterpret_cast<GTypeInstance*>(info), m_desktopType());
    }
    const char* startupWindowClass(GAppInfo* desktopEntry) const
    {
        return m_getStartupWmClass(reinterpret_cast<GDesktopAppInfo*>(desktopEntry));
    }
    void freeAll(GList* list) const { m_freeFull(list, m_unref); }

private:
    DesktopApplications()
    {
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            pl::systemLog(QStringLiteral("InstalledApplications: GIO could not be loaded: ") + QString::fromLocal8Bit(::dlerror()));
            return;
        }
        const bool found = look(library, "g_app_info_get_id", &m_getId) && look(library, "g_app_info_get_name", &m_getName)
                           && look(library, "g_app_info_get_executable", &m_getExecutable)
                           && look(library, "g_desktop_app_info_get_type", &m_desktopType)
                           && look(library, "g_type_check_instance_is_a", &m_isA)
                           && look(library, "g_desktop_app_info_get_startup_wm_class", &m_getStartupWmClass)
                           && look(library, "g_list_free_full", &m_freeFull) && look(library, "g_object_unref", &m_unref)
                           && look(library, "g_app_info_get_all", &m_getAll);
        if (!found) {
            m_getAll = nullptr;
            pl::systemLog(QStringLiteral("InstalledApplications: GIO lacks a function it is asked for"));
        }
        // The library stays loaded: its types, once registered, cannot be unloaded.
    }
    template <typename Function>
    static bool look(void* library, const char* symbol, Function** function)
    {
        *function = reinterpret_cast<Function*>(::dlsym(library, symbol));
        return *function != nullptr;
    }

    decltype(&g_app_info_get_id) m_getId = nullptr;
    decltype(&g_app_info_get_name) m_getName = nullptr;
    decltype(&g_app_info_get_executable) m_getExecutable = nullptr;
    decltype(&g_desktop_app_info_get_type) m_desktopType = nullptr;
    decltype(&g_type_check_instance_is_a) m_isA = nullptr;
    decltype(&g_desktop_app_info_get_startup_wm_class) m_getStartupWmClass = nullptr;
    decltype(&g_list_free_full) m_freeFull = nullptr;
    decltype(&g_object_unref) m_unref = nullptr;
    decltype(&g_app_info_get_all) m_getAll = nullptr;
};

// The records of dpkg: the status of every package and, per package, the list of what it installed.
constexpr char kDpkgFolder[] = "/var/lib/dpkg";
constexpr char kListSuffix[] = ".list";
// rpm's database: newer systems keep it below /usr/lib/sysimage, older ones below /var/lib.
constexpr const char* kRpmFolders[] = {"/usr/lib/sysimage/rpm", "/var/lib/rpm"};
// Every installed package's name on a line, then each file it installed on a line of its own. A name
// never starts with '/', a file always does.
constexpr char kRpmQueryFormat[] = "%{NAME}\\n[%{FILENAMES}\\n]";
// How often a wait for rpm looks whether the search was stopped.
constexpr int kRpmStopCheckMs = 100;
// An entry with more than this many items in it is taken as in use rather than walked whole.
constexpr int kEntriesLookedAt = 20000;
constexpr int kDepthLookedAt = 64;

QMutex databaseRootLock;
QString& databaseRootForTesting()
{
    static QString& root = *new QString;
    return root;
}
int rpmTimeLimitForTesting = 0;  // under databaseRootLock

// The rpm database below root, or an empty path where there is none (a folder without anything in it
// is none: a dpkg system may hold an empty one).
QString rpmDatabaseFolder(const QString& root)
{
    for (const char* folder : kRpmFolders) {
        const QDir database(root + QLatin1String(folder));
        if (database.exists() && !database.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            return database.path();
    }
    return {};
}

QString firstLine(const QByteArray& text)
{
    return QString::fromUtf8(text.left(text.indexOf('\n')).trimmed().left(200));
}

QByteArray withoutDeletedMark(QByteArray path)
{
    static const QByteArray& mark = *new QByteArray(" (deleted)");
    if (path.endsWith(mark))
        path.chop(mark.size());
    return path;
}

// Whether anything in the tree at path was modified since `since`; what cannot be read, or a tree too big
// to look at whole, counts as modified: an entry is offered only when it is known to be unused.
bool modifiedSince(const QByteArray& path, time_t since, int depth, int* budget)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || st.st_mtim.tv_sec >= since)
        return true;
    if (!S_ISDIR(st.st_mode))
        return false;
    if (--*budget < 0 || depth > kDepthLookedAt)
        return true;
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return true;
    bool modified = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (modifiedSince(path + '/' + name, since, depth + 1, budget)) {
            modified = true;
            break;
        }
    }
    ::closedir(dir);
    return modified;
}

const QString kDesktopSuffix = QStringLiteral(".desktop");
const QString kBundleSuffix = QStringLiteral(".app");

// Entries of the configuration and data homes that the desktop keeps for itself, by their whole name.
const QStringList& kDesktopEntries = *new QStringList{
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
const QStringList& kDesktopPrefixes = *new QStringList{
    QStringLiteral("gtk-"),  QStringLiteral("gnome-"),        QStringLiteral("kde"),  QStringLiteral("kwin"),
    QStringLiteral("plasma"), QStringLiteral("xdg-"),         QStringLiteral("user-dirs"),
    QStringLiteral("recently-used"), QStringLiteral("ksmserver"), QStringLiteral("kglobal"),
    QStringLiteral("ktimezoned"), QStringLiteral("powerdevil"), QStringLiteral("kscreen"),
};

// Endings of a preference file's name that are not part of its application's name.
const QStringList& kPreferenceEndings = *new QStringList{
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

// Words that programs add to their name for a data or settings folder: "DBeaverData", "TelegramDesktop".
const QStringList& kNameSuffixWords = *new QStringList{QStringLiteral("data"), QStringLiteral("desktop"), QStringLiteral("settings")};
constexpr qsizetype kShortestLooseName = 3;

// A name with case and punctuation taken away, and then a trailing version number or one of
// kNameSuffixWords: "Anki2" and "anki", "DBeaverData" and "dbeaver", "TelegramDesktop" and
// "telegram-desktop" come out alike. Empty when too little is left to tell one program from another.
QString looseName(const QString& name)
{
    QString loose;
    loose.reserve(name.size());
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            loose.append(c.toLower());
    const auto chopped = [](const QString& text, qsizetype count) {
        return text.size() - count >= kShortestLooseName ? text.chopped(count) : text;
    };
    qsizetype digits = 0;
    while (digits < loose.size() && loose.at(loose.size() - 1 - digits).isDigit())
        ++digits;
    QString stem = chopped(loose, digits);
    for (const QString& word : kNameSuffixWords) {
        if (stem.endsWith(word)) {
            stem = chopped(stem, word.size());
            break;
        }
    }
    return stem.size() >= kShortestLooseName ? stem : QString();
}

// Whether a form an entry's name may give a program's name in ("jq" of "jq.conf") is too short for
// looseName to tell one program from another.
bool tooShortToCompare(const QString& entryName)
{
    const QStringList candidates = candidateNames(entryName);
    return std::any_of(candidates.cbegin(), candidates.cend(),
                       [](const QString& candidate) { return looseName(candidate).isEmpty(); });
}

}  // namespace

InstalledApplications InstalledApplications::ofThisSystem(const std::function<bool()>& isStopped)
{
    InstalledApplications installed;
    const DesktopApplications& gio = DesktopApplications::instance();
    GList* all = gio.available() ? gio.all() : nullptr;
    for (GList* node = all; node; node = node->next) {
        auto* info = static_cast<GAppInfo*>(node->data);
        QString id = fromUtf8(gio.id(info));
        if (id.endsWith(kDesktopSuffix))
            id.chop(kDesktopSuffix.size());
        installed.addProgramName(id);
        const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            installed.addProgramName(id.mid(dot + 1));
        installed.addProgramName(fromUtf8(gio.name(info)));
        installed.addProgramName(QFileInfo(fromUtf8(gio.executable(info))).fileName());
        if (gio.isDesktopEntry(info))
            installed.addProgramName(fromUtf8(gio.startupWindowClass(info)));
    }
    if (all)
        gio.freeAll(all);

    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : path) {
        const QDir dir(folder);
        for (const QString& program : dir.entryList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot))
            installed.addProgramName(program);
    }
    QString root;
    int rpmTimeLimit = kRpmTimeLimitMs;
    {
        QMutexLocker locker(&databaseRootLock);
        root = databaseRootForTesting();
        if (rpmTimeLimitForTesting > 0)
            rpmTimeLimit = rpmTimeLimitForTesting;
    }
    installed.addDpkgPackages(root);
    installed.addRpmPackages(root, rpmTimeLimit, isStopped);
    installed.addOpenFiles();
    installed.sortedNames.assign(installed.names.cbegin(), installed.names.cend());
    std::sort(installed.sortedNames.begin(), installed.sortedNames.end());
    installed.namesSorted = true;
    return installed;
}

void InstalledApplications::setPackageDatabaseRootForTesting(const QString& root)
{
    QMutexLocker locker(&databaseRootLock);
    databaseRootForTesting() = root;
}

void InstalledApplications::setRpmTimeLimitForTesting(int milliseconds)
{
    QMutexLocker locker(&databaseRootLock);
    rpmTimeLimitForTesting = milliseconds;
}

void InstalledApplications::addDpkgPackages(const QString& databaseRoot)
{
    const QString folder = databaseRoot + QLatin1String(kDpkgFolder);
    // The packages installed now; one removed with its settings kept ("config-files") owns nothing.
    QSet<QString> installed;
    QFile status(folder + QStringLiteral("/status"));
    const bool haveStatus = status.open(QIODevice::ReadOnly);
    if (haveStatus) {
        QString package;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Package:")) {
                package = QString::fromUtf8(line.mid(8).trimmed());
            } else if (line.startsWith("Status:") && !package.isEmpty()) {
                const QByteArray state = line.mid(7).trimmed().split(' ').value(2);
                if (state != "config-files" && state != "not-installed")
                    installed.insert(package);
            }
        }
    }
    const QDir info(folder + QStringLiteral("/info"));
    for (const QString& list : info.entryList({QStringLiteral("*") + QLatin1String(kListSuffix)}, QDir::Files)) {
        // "name.list" or "name:arch.list"
        const QString package = list.chopped(int(qstrlen(kListSuffix))).section(QLatin1Char(':'), 0, 0);
        if (haveStatus && !installed.contains(package))
            continue;
        addProgramName(package);
        QFile file(info.filePath(list));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            addInstalledPath(line);
    }
    installedFolders = {};
}

void InstalledApplications::addRpmPackages(const QString& databaseRoot, int timeLimitMs,
                                           const std::function<bool()>& isStopped)
{
    // librpm is not linked: the rpm program reads its database for us. Whatever keeps it from answering
    // is one line in the log; the other records still tell what is installed.
    const QString database = rpmDatabaseFolder(databaseRoot);
    if (database.isEmpty())
        return;
    const auto unread = [&database](const QString& why) {
        pl::systemLog(
            QStringLiteral("Unused preference files: rpm's records at %1 were not read: %2").arg(database, why));
    };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("rpm"));
    if (program.isEmpty()) {
        unread(QStringLiteral("there is no rpm program on PATH"));
        return;
    }
    QStringList arguments;
    // On the system itself rpm knows where its database is; a test's stands elsewhere.
    if (!databaseRoot.isEmpty())
        arguments << QStringLiteral("--dbpath") << database;
    arguments << QStringLiteral("-qa") << QStringLiteral("--qf") << QLatin1String(kRpmQueryFormat);
    QProcess rpm;
    rpm.setStandardInputFile(QProcess::nullDevice());
    rpm.start(program, arguments, QIODevice::ReadOnly);
    if (!rpm.waitForStarted(timeLimitMs)) {
        unread(rpm.errorString());
        return;
    }
    const QDeadlineTimer deadline(timeLimitMs);
    bool stopped = false;
    while (rpm.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || (isStopped && isStopped())) {
            stopped = !deadline.hasExpired();
            break;
        }
        rpm.waitForFinished(int(std::min<qint64>(kRpmStopCheckMs, std::max<qint64>(deadline.remainingTime(), 1))));
    }
    const bool finished = rpm.state() == QProcess::NotRunning;
    if (!finished) {
        rpm.kill();
        rpm.waitForFinished(-1);
    }
    // What it said before it failed still names installed packages: more names only keep more entries.
    addRpmAnswer(rpm.readAllStandardOutput());
    if (stopped)
        return;  // the search was stopped; nothing went wrong
    if (!finished)
        unread(QStringLiteral("rpm did not answer within %1 seconds").arg(timeLimitMs / 1000.0));
    else if (rpm.exitStatus() != QProcess::NormalExit)
        unread(QStringLiteral("rpm ended abnormally"));
    else if (rpm.exitCode() != 0)
        unread(QStringLiteral("rpm ended with status %1: %2")
                   .arg(rpm.exitCode())
                   .arg(firstLine(rpm.readAllStandardError())));
}

void InstalledApplications::addRpmAnswer(const QByteArray& answer)
{
    for (qsizetype start = 0; start < answer.size();) {
        qsizetype end = answer.indexOf('\n', start);
        if (end < 0)
            end = answer.size();
        const QByteArray line = answer.mid(start, end - start);
        start = end + 1;
        if (line.startsWith('/'))
            addInstalledPath(line);
        else if (!line.startsWith('(') && !line.trimmed().isEmpty())  // "(none)": a package without files
            addProgramName(QString::fromUtf8(line));
    }
    installedFolders = {};
}

void InstalledApplications::addInstalledPath(const QByteArray& path)
{
    // The folders a package made (each folder above a file it installed), its programs, and the domains
    // of its message catalogues ("WebKitGTK-4.1" of WebKitGTK-4.1.mo): the names a program's settings
    // take. Other files' names (README, index.html, tool.py …) would match too much.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || slash + 1 >= path.size())
        return;
    const QByteArray name = path.mid(slash + 1);
    const QByteArray folder = path.left(slash);
    const QByteArray folderName = folder.mid(folder.lastIndexOf('/') + 1);
    // Every folder above it, once: the lists name most folders on a line of their own, not all.
    for (QByteArray above = folder; !above.isEmpty() && !installedFolders.contains(above);
         above.truncate(std::max<qsizetype>(above.lastIndexOf('/'), 0))) {
        installedFolders.insert(above);
        addName(QString::fromUtf8(above.mid(above.lastIndexOf('/') + 1)));
    }
    static const QList<QByteArray>& programFolders = *new QList<QByteArray>{"bin", "sbin", "libexec", "games"};
    if (programFolders.contains(folderName))
        addProgramName(QString::fromUtf8(name));
    else if (name.endsWith(".mo"))
        addName(QString::fromUtf8(name.chopped(3)));
}

void InstalledApplications::addOpenFiles()
{
    // Every process this user may look at: its open files, its working folder and its mapped files.
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    char target[PATH_MAX];
    while (const dirent* process = ::readdir(proc)) {
        const QByteArray pid(process->d_name);
        if (pid.isEmpty() || !std::all_of(pid.cbegin(), pid.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const QByteArray base = "/proc/" + pid;
        const auto addLink = [&](const QByteArray& link) {
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            if (n > 0 && target[0] == '/')
                openPaths.push_back(withoutDeletedMark(QByteArray(target, n)));
        };
        addLink(base + "/cwd");
        if (DIR* fds = ::opendir(QByteArray(base + "/fd").constData())) {
            while (const dirent* fd = ::readdir(fds))
                if (fd->d_name[0] != '.')
                    addLink(base + "/fd/" + fd->d_name);
            ::closedir(fds);
        }
        QFile maps(QString::fromLatin1(base + "/maps"));
        if (maps.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : maps.readAll().split('\n')) {
                const qsizetype slash = line.indexOf('/');
                if (slash >= 0)
                    openPaths.push_back(withoutDeletedMark(line.mid(slash)));
            }
        }
    }
    ::closedir(proc);
    std::sort(openPaths.begin(), openPaths.end());
    openPaths.erase(std::unique(openPaths.begin(), openPaths.end()), openPaths.end());
}

bool InstalledApplications::isOpen(const QByteArray& path) const
{
    if (std::binary_search(openPaths.cbegin(), openPaths.cend(), path))
        return true;
    const QByteArray inside = path + '/';
    const auto next = std::lower_bound(openPaths.cbegin(), openPaths.cend(), inside);
    return next != openPaths.cend() && next->startsWith(inside);
}

bool InstalledApplications::namesLoosely(const QString& entryName, const QSet<QString>& looseSet) const
{
    for (const QString& candidate : candidateNames(entryName)) {
        const QString loose = looseName(candidate);
        if (!loose.isEmpty() && looseSet.contains(loose))
            return true;
    }
    return false;
}

bool InstalledApplications::namesAnEntryInside(const QByteArray& nativePath) const
{
    // "<Maker>/<Program>.conf" of QSettings and "<Maker>/<Program>/" of QStandardPaths: the maker's
    // folder is the program's. Only program names count here: a folder named "data" or "plugins"
    // inside an orphan names no program. A name too short to compare loosely ("jq", "g++") may be a
    // program's all the same: the folder is taken as in use.
    DIR* dir = ::opendir(nativePath.constData());
    if (!dir)
        return false;
    bool named = false;
    int budget = kEntriesLookedAt;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (--budget < 0) {
            named = true;  // too much to look at: taken as in use
            break;
        }
        const QString decoded = QFile::decodeName(name);
        if (tooShortToCompare(decoded) || namesLoosely(decoded, loosePrograms)) {
            named = true;
            break;
        }
    }
    ::closedir(dir);
    return named;
}

bool InstalledApplications::isUnusedEntry(const QByteArray& nativePath, const QString& entryName) const
{
    if (belongsToDesktop(entryName) || namesEntry(entryName) || isOpen(nativePath))
        return false;
    if (namesAnEntryInside(nativePath))
        return false;
    const time_t since = time_t(QDateTime::currentSecsSinceEpoch()) - time_t(kRecentDays) * 24 * 3600;
    int budget = kEntriesLookedAt;
    return !modifiedSince(nativePath, since, 0, &budget);
}

void InstalledApplications::addProgramName(const QString& name)
{
    addName(name);
    const QString loose = looseName(name.trimmed());
    if (!loose.isEmpty())
        loosePrograms.insert(loose);
}

void InstalledApplications::addName(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    if (lower.isEmpty() || names.contains(lower))
        return;
    names.insert(lower);
    if (const QString loose = looseName(lower); !loose.isEmpty())
        looseNames.insert(loose);
    if (namesSorted)
        sortedNames.insert(std::upper_bound(sortedNames.begin(), sortedNames.end(), lower), lower);
}

bool InstalledApplications::namesStartingWith(const QString& prefix) const
{
    const auto runsOn = [&prefix](const QString& name) {
        return name.size() > prefix.size() && name.startsWith(prefix) && isSeparator(name.at(prefix.size()));
    };
    if (!namesSorted)
        return std::any_of(names.cbegin(), names.cend(), runsOn);
    for (auto it = std::lower_bound(sortedNames.cbegin(), sortedNames.cend(), prefix);
         it != sortedNames.cend() && it->startsWith(prefix); ++it)
        if (runsOn(*it))
            return true;
    return false;
}

void InstalledApplications::addApplicationPath(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    for (const QString& suffix : {kBundleSuffix, kDesktopSuffix}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
    }
    addProgramName(name);
}

bool InstalledApplications::namesEntry(const QString& entryName) const
{
    // "gone-tool" for the program "gone-tool-gtk", "code-oss" for "code": one name runs on into the other
    // past a separator. Short names would match too much.
    constexpr qsizetype kShortest = 3;
    for (const QString& candidate : candidateNames(entryName)) {
        if (names.contains(candidate))
            return true;
        if (candidate.size() >= kShortest && namesStartingWith(candidate))
            return true;
        for (qsizetype end = kShortest; end < candidate.size(); ++end)
            if (isSeparator(candidate.at(end)) && names.contains(candidate.left(end)))
                return true;
    }
    return namesLoosely(entryName, looseNames);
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

// "Unused preference files" over a home shaped like a desktop's: the settings and data of services and
// libraries that a package installed are theirs, whatever program is on PATH; only an entry that nothing
// installed names, that has not changed for a month and that no process holds open is offered.
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/walk/InstalledApplications.h"
#include "tests/common/test_support.h"
#include "tests/engine_cleanup/aged_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

QVariantMap unusedPreferencesCriteria()
{
    return {{"isSpecial", true}, {"specialStruct", QVariantMap{{"whichItem", 3}}}};
}

// One record for writePackageDatabase. The state decides whether the package still owns anything:
// "installed" does, "config-files" is what remains after a removal that kept the settings.
struct Package {
    const char* name;
    const char* state;  // the third word of dpkg's Status
    QStringList files;
};

// dpkg's records below root: var/lib/dpkg/status and one info/<package>.list per package.
bool writePackageDatabase(const QString& root, const std::vector<Package>& packages)
{
    QByteArray status;
    for (const Package& package : packages) {
        // The first word of the status follows from the state: "installed" gives "install ok
        // installed", and "config-files" gives "deinstall ok config-files". The blank line at the
        // end separates the records.
        status += QByteArray("Package: ") + package.name + "\nStatus: "
            + (QByteArray(package.state) == "installed" ? "install ok " : "deinstall ok ") + package.state
            + "\nArchitecture: amd64\nVersion: 1.0-1\n\n";
        // Names beginning with "lib" get the architecture in their list's file name, as dpkg does
        // for packages that can be installed for several architectures: libfolks26:amd64.list, but
        // procps.list. The search has to find the list under either form.
        const QString list = root + "/var/lib/dpkg/info/" + QString::fromLatin1(package.name)
            + (QByteArray(package.name).startsWith("lib") ? ":amd64.list" : ".list");
        if (!writeFile(list, package.files.join('\n').toUtf8() + '\n'))
            return false;
    }
    // With no packages this writes an empty status file, so the database exists and names nothing.
    return writeFile(root + "/var/lib/dpkg/status", status);
}

// Entries are made in the configuration and data homes that the environment names, while the
// package records come from a scratch folder. Both the homes and the package root are shared by
// the whole process, so tests give their entries distinct names or remove them, and TearDown
// withdraws the root.
class UnusedPreferencesOfADesktop : public testing::Test {
protected:
    void SetUp() override
    {
        config = qEnvironmentVariable("XDG_CONFIG_HOME");
        data = qEnvironmentVariable("XDG_DATA_HOME");
        // With an empty value, config + "/evolution" would become a path at the root of the file
        // system, so the test ends here before making any entry.
        ASSERT_FALSE(config.isEmpty());
        ASSERT_FALSE(data.isEmpty());
        packages = makeScratchFolder("dpkg-root");
        InstalledApplications::setPackageDatabaseRootForTesting(packages);
    }
    void TearDown() override { InstalledApplications::setPackageDatabaseRootForTesting({}); }

    // What the search offers of these entries.
    QStringList offered(const QStringList& entries)
    {
        // The location holds nothing but a text file, so no application found there can claim an
        // entry.
        const QString searched = makeScratchFolder("desktop-searched");
        EXPECT_TRUE(writeFile(searched + "/notes.txt", "no applications here"));
        const Outcome outcome = runSearch(unusedPreferencesCriteria(), {location(searched)});
        EXPECT_TRUE(outcome.received);
        QStringList found;
        // The homes may hold entries that other tests left, so only the ones asked about are kept.
        for (const QString& path : outcome.paths())
            if (entries.contains(path))
                found.append(path);
        // The result is sorted, so callers have to sort the list they compare it with.
        found.sort();
        return found;
    }

    QString config, data, packages;
};

// rpm's answer to the search's query: each package's name on a line, then its files.
const QByteArray kRpmAnswer =
    "evolution-data-server\n/usr/share/evolution-data-server\n/usr/share/evolution-data-server/ui/calendar.ui\n"
    "/usr/lib64/evolution-data-server/libedataserver.so\n"
    "gnome-online-accounts\n/usr/lib64/goa-1.0/web-extensions/libgoa-web-extension.so\n"
    "/usr/share/locale/de/LC_MESSAGES/gnome-online-accounts.mo\n"
    "procps-ng\n/usr/bin/top\n/usr/share/doc/procps-ng/README\n"
    "gpg-pubkey\n(none)\n"
    "docs-h9\n/usr/share/doc/docs-h9/old-editor-h9\n";

// The system log's lines, while it lives.
class LogLines {
public:
    // Lines kept from an earlier object are dropped first. The lock is held while the handler is
    // installed, so a message arriving from another thread waits until the object is set up.
    LogLines()
    {
        QMutexLocker locker(&lock);
        lines.clear();
        previous = qInstallMessageHandler(&LogLines::record);
    }
    // Puts the earlier handler back, so objects of this class must not overlap: they share one
    // list.
    ~LogLines() { qInstallMessageHandler(previous); }
    QStringList containing(const QString& text) const
    {
        QMutexLocker locker(&lock);
        return lines.filter(text);
    }

private:
    // Qt takes a plain function as its handler, hence a static method with static storage. The
    // line is stored and not passed on to the previous handler.
    static void record(QtMsgType, const QMessageLogContext&, const QString& line)
    {
        // The search may log from a thread other than the test's, so each access to the list takes
        // the lock.
        QMutexLocker locker(&lock);
        lines.append(line);
    }
    static inline QMutex lock;
    static inline QStringList lines;
    QtMessageHandler previous = nullptr;
};

// A system whose packages rpm keeps: a database folder below the test's root and a program named rpm on
// PATH, made of `script` (sh). The script is given the database's folder as $DB.
class UnusedPreferencesOfAnRpmDesktop : public UnusedPreferencesOfADesktop {
protected:
    void SetUp() override
    {
        // The base goes first, since it sets the package root below which installRpm puts its
        // database. PATH is saved before a test can change it.
        UnusedPreferencesOfADesktop::SetUp();
        savedPath = qgetenv("PATH");
        programs = makeScratchFolder("rpm-programs");
    }
    void TearDown() override
    {
        // PATH and the time limit belong to the whole process. Left as they were, the fake rpm or
        // a short limit would reach the tests that run later.
        qputenv("PATH", savedPath);
        InstalledApplications::setRpmTimeLimitForTesting(0);
        UnusedPreferencesOfADesktop::TearDown();
    }

    bool installRpm(const QString& databaseFolder, const QByteArray& script)
    {
        // The folder is taken relative to the current package root, so a test that changes the
        // root has to do so before calling this. databaseFolder begins with a slash.
        database = packages + databaseFolder;
        if (!writeFile(database + "/rpmdb.sqlite", "not read by the search itself"))
            return false;
        const QString rpm = programs + "/rpm";
        // The database's path is written into the script itself, in single quotes, so the script
        // can compare it with the arguments it receives.
        if (!writeFile(rpm, "#!/bin/sh\nDB='" + database.toUtf8() + "'\n" + script))
            return false;
        // Without the right to execute, the script could not be started as a program.
        QFile::setPermissions(rpm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder goes in front of the saved PATH, not the current one, so repeated calls in a
        // loop do not pile up folders. The rest of PATH stays, because the scripts need programs
        // such as mv and sleep.
        qputenv("PATH", QFile::encodeName(programs) + ':' + savedPath);
        return true;
    }

    // Old entries of the homes, made and aged; returns their paths.
    QStringList makeOldEntries(const QStringList& paths)
    {
        for (const QString& path : paths) {
            EXPECT_TRUE(writeFile(path + "/state.db", "kept"));
            // The age is set after the write, because creating a file inside a folder renews the
            // folder's own time. Sixty days is well past the month during which an entry counts as
            // in use.
            EXPECT_TRUE(aged_files::setModifiedDaysAgo(path, 60));
        }
        return paths;
    }

    QString programs, database;
    QByteArray savedPath;
};

// A fake rpm that answers only when asked about the test's database.
QByteArray answeringRpm()
{
    // The arguments are padded with a space on both sides so that the pattern can ask for a whole
    // word: a path that merely starts with $DB does not match. Any other question gets an error
    // and exit code 2. The answer goes through printf's %s, so nothing in it is taken as a format.
    return "case \" $* \" in *\" --dbpath $DB \"*) ;;\n"
           "*) echo \"error: asked about another database: $*\" >&2; exit 2;; esac\n"
           "printf '%s' '" + kRpmAnswer + "'\n";
}

}  // namespace

TEST_F(UnusedPreferencesOfAnRpmDesktop, WhatAnRpmPackageInstalledIsNeverOfferedAndAnOrphanIs)
{
    for (const char* folder : {"/var/lib/rpm", "/usr/lib/sysimage/rpm"}) {
        SCOPED_TRACE(folder);
        // A fresh root for each round, so that the second round has only the database in
        // /usr/lib/sysimage/rpm and cannot pass thanks to the first one.
        packages = makeScratchFolder("rpm-root");
        InstalledApplications::setPackageDatabaseRootForTesting(packages);
        ASSERT_TRUE(installRpm(folder, answeringRpm()));
        // The package docs-h9 lists a documentation file of this very name, which must not make
        // the folder count as installed.
        const QString orphan = config + "/old-editor-h9";
        // The names differ from the packages': evolution against evolution-data-server, procps
        // against procps-ng, and goa-1.0 appears only as a folder in the file list of
        // gnome-online-accounts.
        const QStringList entries = makeOldEntries({data + "/evolution", config + "/evolution", config + "/goa-1.0",
                                                    config + "/procps", orphan});
        LogLines log;
        // Joined and converted to std::string so that a failure prints readable paths.
        EXPECT_EQ(offered(entries).join('\n').toStdString(), orphan.toStdString());
        EXPECT_EQ(log.containing("rpm's records").join('\n').toStdString(), "");
        // The homes outlive the round, so the entries are removed before the next one makes them
        // again.
        for (const QString& entry : entries)
            QDir(entry).removeRecursively();
    }
}

TEST_F(UnusedPreferencesOfAnRpmDesktop, AnRpmThatCannotBeAskedIsLoggedOnceAndTheOtherRecordsStillCount)
{
    // Keeps the hanging case to about two seconds instead of the script's 600.
    InstalledApplications::setRpmTimeLimitForTesting(2000);
    // Each says part of its answer first: what it named is installed all the same.
    const QByteArray partly = "printf '%s' 'gnome-online-accounts\n/usr/lib64/goa-1.0/goa-daemon.so\n'\n";
    // The three scripts that start give part of an answer naming goa-1.0 and then fail, hang or
    // crash, so goa-1.0 stays protected; it is offered only where no rpm runs at all. The hanging
    // script writes its process number under a temporary name and renames it, so a reader never
    // meets a half-written file. Its exec keeps that number for the sleep, so the number belongs
    // to the process that really hangs.
    const struct {
        const char* name;
        QByteArray script;  // empty: no rpm on PATH
        bool goaOffered;
    } cases[] = {
        {"fails", partly + "echo 'error: cannot open Packages database' >&2\nexit 1\n", false},
        {"hangs", partly + "echo $$ > \"$DB/pid\"\nmv \"$DB/pid\" \"$DB/../rpm.pid\"\nexec sleep 600\n", false},
        {"crashes", partly + "kill -SEGV $$\n", false},
        {"is missing", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        packages = makeScratchFolder("rpm-root");
        InstalledApplications::setPackageDatabaseRootForTesting(packages);
        // The same root also has dpkg records. They alone name procps here, so its folder must
        // stay protected even when rpm gives nothing.
        ASSERT_TRUE(writePackageDatabase(packages, {{"procps", "installed", {"/usr/bin/top"}}}));
        ASSERT_TRUE(installRpm("/var/lib/rpm", c.script));
        if (c.script.isEmpty()) {
            // installRpm has just written a script without commands. It is removed, and PATH is
            // cut down to the now empty folder, so that an rpm of the system running the test is
            // not found either.
            QFile::remove(programs + "/rpm");
            qputenv("PATH", QFile::encodeName(programs));
        }
        const QString orphan = config + "/old-editor-h9";
        const QString goa = config + "/goa-1.0";
        const QStringList entries = makeOldEntries({config + "/procps", goa, orphan});
        QStringList expected{orphan};
        // Put in front because offered returns a sorted list and "goa-1.0" comes before
        // "old-editor-h9".
        if (c.goaOffered)
            expected.prepend(goa);
        LogLines log;
        EXPECT_EQ(offered(entries).join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_EQ(log.containing("rpm's records").size(), 1) << log.containing("rpm").join('\n').toStdString();
        // Only the hanging script leaves this file: $DB/.. is var/lib below the root. The root is
        // new in each round, so the file cannot stem from an earlier one.
        QFile pid(packages + "/var/lib/rpm.pid");
        if (pid.open(QIODevice::ReadOnly)) {
            const pid_t hung = pid_t(pid.readAll().trimmed().toInt());
            // A number that cannot be parsed becomes 0, and kill with 0 would ask about the test's
            // own process group.
            ASSERT_GT(hung, 0);
            // Signal 0 sends nothing and only tells whether the process exists. A process that has
            // ended but was not waited for still exists in this sense, so the search has to
            // collect it too.
            EXPECT_NE(::kill(hung, 0), 0) << "the rpm that did not answer is still running";
        }
        for (const QString& entry : entries)
            QDir(entry).removeRecursively();
    }
}

TEST_F(UnusedPreferencesOfAnRpmDesktop, StoppingTheSearchWhileRpmIsAskedEndsItAtOnce)
{
    const QString started = packages + "/rpm-started";
    // The file appears only once rpm has really been started, and the rename makes it appear with
    // its content complete.
    ASSERT_TRUE(installRpm("/var/lib/rpm",
                           "echo $$ > \"$DB/pid\"\nmv \"$DB/pid\" '" + started.toUtf8() + "'\nexec sleep 600\n"));
    const QString searched = makeScratchFolder("desktop-searched");
    ASSERT_TRUE(writeFile(searched + "/notes.txt", "no applications here"));
    TestDelegate delegate;
    std::thread stopper([&] {
        // Waits for rpm to start, for at most 600 times 50 ms, which is 30 seconds. The bound lets
        // the thread end even if rpm is never asked.
        for (int i = 0; i < 600 && !QFileInfo::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        delegate.stop = true;
    });
    LogLines log;
    // Well within rpm's own time limit of a minute.
    const Outcome outcome = runSearch(unusedPreferencesCriteria(), {location(searched)}, 20000, &delegate);
    // The thread uses the delegate and the path by reference and must be joined before either goes
    // away. No ASSERT may stand between its start and this line, since leaving with a joinable
    // thread ends the program.
    stopper.join();
    EXPECT_TRUE(outcome.received);
    // Being stopped is not a failure of rpm, so nothing is logged about it.
    EXPECT_TRUE(log.containing("rpm's records").isEmpty());
    QFile pid(started);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t asked = pid_t(pid.readAll().trimmed().toInt());
    ASSERT_GT(asked, 0);
    EXPECT_NE(::kill(asked, 0), 0) << "rpm is still running after the search ended";
}

TEST_F(UnusedPreferencesOfADesktop, WhatAnInstalledPackageOwnsIsNeverOfferedAndAnOldOrphanIs)
{
    // The packages tie to their entries in different ways. For folks and containers a folder in
    // the file list has the entry's name, while telepathy matches only the beginning of the
    // package's name, as its one file is called mission-control-5. Case and version numbers also
    // differ, as with webkitgtk.
    ASSERT_TRUE(writePackageDatabase(packages, {
        {"evolution-data-server-common", "installed",
         {"/usr/share/evolution-data-server", "/usr/share/evolution-data-server/ui/calendar.ui"}},
        {"libgoa-1.0-0b", "installed",
         {"/usr/lib/x86_64-linux-gnu/goa-1.0", "/usr/lib/x86_64-linux-gnu/goa-1.0/web-extensions/libgoawebextension.so"}},
        {"libwebkit2gtk-4.1-0", "installed",
         {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1", "/usr/share/locale/de/LC_MESSAGES/WebKitGTK-4.1.mo"}},
        {"libfolks26", "installed",
         {"/usr/lib/x86_64-linux-gnu/folks", "/usr/lib/x86_64-linux-gnu/folks/26/backends/eds/eds.so"}},
        {"geoclue-2.0", "installed", {"/usr/libexec/geoclue", "/etc/geoclue/geoclue.conf"}},
        {"telepathy-mission-control-5", "installed", {"/usr/libexec/mission-control-5"}},
        {"containers-common", "installed", {"/usr/share/containers", "/etc/containers/registries.conf"}},
        {"python3-matplotlib", "installed", {"/usr/lib/python3/dist-packages/matplotlib", "/usr/lib/python3/dist-packages/matplotlib/__init__.py"}},
        {"mesa-vulkan-drivers", "installed", {"/usr/share/vulkan", "/usr/share/vulkan/icd.d/radeon_icd.x86_64.json"}},
        {"jupyter-core", "installed", {"/usr/share/jupyter", "/usr/bin/jupyter-migrate"}},
        {"python3-virtualenv", "installed",
         {"/usr/lib/python3/dist-packages/virtualenv", "/usr/lib/python3/dist-packages/virtualenv/__init__.py"}},
        {"procps", "installed", {"/usr/bin/top", "/usr/share/doc/procps/README"}},
        // A file of that name is not a program nor a folder of a package: it owns no settings.
        {"docs-h9", "installed", {"/usr/share/doc/docs-h9/old-editor-h9"}},
        // Removed with its settings kept: it owns nothing any more.
        {"gone-player-h9", "config-files", {"/etc/gone-player-h9", "/etc/gone-player-h9/player.conf"}},
    }));
    // Three entries are offered: the one whose package is only "config-files", the one whose name
    // occurs merely as a documentation file, and a plain file instead of a folder.
    const struct {
        QString path;
        bool offered;
    } cases[] = {
        {data + "/evolution", false},          {config + "/evolution", false},   {config + "/goa-1.0", false},
        {data + "/webkitgtk", false},          {data + "/folks", false},         {data + "/geoclue", false},
        {data + "/telepathy", false},          {config + "/containers", false},  {data + "/containers", false},
        {config + "/matplotlib", false},       {config + "/vulkan", false},      {data + "/jupyter", false},
        {data + "/virtualenv", false},         {config + "/procps", false},
        {config + "/gone-player-h9", true},    {config + "/old-editor-h9", true}, {data + "/old-editor-h9.json", true},
    };
    QStringList entries;
    QStringList expected;
    for (const auto& c : cases) {
        // A path ending in .json is the entry itself; any other is a folder and gets a file
        // inside.
        ASSERT_TRUE(writeFile(c.path.endsWith(".json") ? c.path : c.path + "/state.db", "kept"));
        ASSERT_TRUE(aged_files::setModifiedDaysAgo(c.path, 60));
        entries.append(c.path);
        if (c.offered)
            expected.append(c.path);
    }
    expected.sort();
    EXPECT_EQ(offered(entries).join("\n").toStdString(), expected.join("\n").toStdString());
}

TEST_F(UnusedPreferencesOfADesktop, AnOrphanChangedLatelyOrOpenInAProcessIsInUse)
{
    // No package names anything, so here only the age and the open files can hold an entry back.
    ASSERT_TRUE(writePackageDatabase(packages, {}));
    const QString old = config + "/left-tool-h9";
    const QString changedInside = config + "/busy-tool-h9";
    const QString open = data + "/held-tool-h9";
    const QString openFile = data + "/held-file-h9.conf";
    for (const QString& folder : {old, changedInside, open}) {
        ASSERT_TRUE(writeFile(folder + "/deep/settings.ini", "x=1\n"));
        ASSERT_TRUE(aged_files::setModifiedDaysAgo(folder, 60));
    }
    ASSERT_TRUE(writeFile(openFile, "y=2\n"));
    ASSERT_TRUE(aged_files::setModifiedDaysAgo(openFile, 60));
    // Only a file deep inside changed lately: the folder's own time says nothing of it.
    ASSERT_TRUE(aged_files::setModifiedDaysAgo(changedInside + "/deep/settings.ini", 2));
    // The test's own process is the one that holds the files. One lies deep inside a folder and
    // the other is an entry by itself, so both forms are covered.
    QFile heldInside(open + "/deep/settings.ini");
    QFile held(openFile);
    // Both have to stay open until the search below has run.
    ASSERT_TRUE(heldInside.open(QIODevice::ReadOnly) && held.open(QIODevice::ReadOnly));
    EXPECT_EQ(offered({old, changedInside, open, openFile}), QStringList{old});
    heldInside.close();
    held.close();
    // Once closed, the two held entries are offered as well. The folder changed two days ago stays
    // out, because its reason has nothing to do with open files.
    QStringList released{old, open, openFile};
    released.sort();
    EXPECT_EQ(offered({old, changedInside, open, openFile}), released);
}

// Loose comparison allows for case, hyphens and endings: Anki2 belongs to anki, DBeaverData to
// dbeaver, TelegramDesktop to telegram-desktop. A maker's folder such as Quillworks-h9 matches no
// package, so the file or folder inside it has to name the program. Short names such as jq, bc, ed
// and g++ count there when they match exactly.
TEST_F(UnusedPreferencesOfADesktop, AProgramsFolderUnderAnotherFormOfItsNameOrItsMakersNameIsItsOwn)
{
    ASSERT_TRUE(writePackageDatabase(packages, {
        {"anki", "installed", {"/usr/bin/anki", "/usr/share/anki/README"}},
        {"dbeaver-ce", "installed", {"/usr/bin/dbeaver", "/usr/share/dbeaver-ce/dbeaver.ini"}},
        {"telegram-desktop", "installed", {"/usr/bin/telegram-desktop"}},
        // A Qt program: QSettings and QStandardPaths file its settings and data under its maker's name.
        {"quillpad-h9", "installed", {"/usr/bin/quillpad-h9"}},
        // Programs whose names are too short to compare loosely.
        {"jq", "installed", {"/usr/bin/jq"}},
        {"bc", "installed", {"/usr/bin/bc"}},
        {"ed", "installed", {"/bin/ed"}},
        {"g++", "installed", {"/usr/bin/g++"}},
    }));
    // The rows marked true repeat the shapes of the others, such as a maker's folder or the ending
    // "Data", with programs nobody installed. They show that the shape alone does not protect an
    // entry.
    const struct {
        QString path;
        QString inside;  // a file in it
        bool offered;
    } cases[] = {
        {data + "/Anki2", "prefs21.db", false},
        {data + "/DBeaverData", "workspace6/General/.dbeaver/credentials-config.json", false},
        {data + "/TelegramDesktop", "tdata/settingss", false},
        {config + "/Quillworks-h9", "Quillpad-h9.conf", false},
        {data + "/Quillworks-h9", "quillpad-h9/notes.db", false},
        {config + "/Filterworks-h9", "jq.conf", false},
        {data + "/Calcworks-h9", "bc/history", false},
        {data + "/Lineworks-h9", "ed/buffer", false},
        {config + "/Compilerworks-h9", "g++.ini", false},
        // The same shapes where nothing installed names the program: still offered.
        {config + "/Gonesoft-h9", "GoneNotes-h9.conf", true},
        {data + "/Gonesoft-h9", "GoneNotes-h9/notes.db", true},
        {data + "/GoneNotes-h9Data", "notes.db", true},
        {data + "/GonePlayer-h9-2", "library.db", true},
        // Folders that name no program inside an orphan do not make it anybody's.
        {data + "/old-viewer-h9", "data/plugins/cache.db", true},
    };
    QStringList entries;
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(writeFile(c.path + "/" + c.inside, "kept"));
        // Each entry is equally old and none is held open, so the names alone decide the outcome.
        ASSERT_TRUE(aged_files::setModifiedDaysAgo(c.path, 60));
        entries.append(c.path);
        if (c.offered)
            expected.append(c.path);
    }
    expected.sort();
    EXPECT_EQ(offered(entries).join("\n").toStdString(), expected.join("\n").toStdString());
}

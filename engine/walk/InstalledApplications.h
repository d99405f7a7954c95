#pragma once
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The applications installed on this system, as the names their preference files and folders are made
// from: the desktop's application entries (their ids, names, programs and window classes), the programs
// on PATH, and what the package manager installed (dpkg's records, and rpm's where the system keeps an
// rpm database: every installed package's name and the names of the folders, programs and message
// catalogues it installed). A preference entry that none of them names belongs to an application that
// is gone, unless it is still in use: changed within kRecentDays, or open in a running process.
class InstalledApplications {
public:
    static constexpr int kRecentDays = 30;

    // Reads the desktop's entries (GIO's application list), every program on $PATH, the package
    // manager's records and the files the running processes have open. Asking rpm ends early, with
    // what it answered so far, once isStopped says so.
    static InstalledApplications ofThisSystem(const std::function<bool()>& isStopped = {});
    // Tests put a folder standing for "/" of the package manager's records (var/lib/dpkg,
    // var/lib/rpm or usr/lib/sysimage/rpm below it) in place; an empty path goes back to the system's.
    static void setPackageDatabaseRootForTesting(const QString& root);
    // How long rpm may take to answer; zero or less goes back to kRpmTimeLimitMs.
    static void setRpmTimeLimitForTesting(int milliseconds);
    static constexpr int kRpmTimeLimitMs = 60000;

    // Adds one more name (an application found in the searched locations, say); case is ignored.
    void addName(const QString& name);
    // Adds the name of an application file or bundle: its file name without ".app" or ".desktop".
    void addApplicationPath(const QString& path);

    // Whether an installed application could own a preference file or folder of that name
    // ("gone-tool", "gone-toolrc", "gone-tool.conf", "org.example.Gone"); case and punctuation are
    // ignored, and so is a trailing version number or "Data", "Desktop" or "Settings" ("Anki2" is
    // anki's, "DBeaverData" dbeaver's, "TelegramDesktop" telegram-desktop's).
    bool namesEntry(const QString& entryName) const;

    // Whether an entry of the configuration or data home is unused: neither the desktop's, nor named by
    // anything installed, nor holding an entry (one level down) named by an installed program (the
    // "<Maker>/<Program>" layout of Qt's settings and data folders), nor changed (anything in it) within
    // kRecentDays, nor open in a running process.
    bool isUnusedEntry(const QByteArray& nativePath, const QString& entryName) const;

    // Whether a file or folder of the configuration or data home belongs to the desktop itself
    // (autostart, mimeapps.list, fontconfig, dconf, gtk-3.0, Trash, keyrings, gnome-* …) or to this
    // program; such an entry is never a leftover of an application.
    static bool belongsToDesktop(const QString& entryName);

    // The folders whose entries are preference files and folders: $XDG_CONFIG_HOME and $XDG_DATA_HOME.
    static QStringList preferenceHomes();

private:
    void addDpkgPackages(const QString& databaseRoot);
    void addRpmPackages(const QString& databaseRoot, int timeLimitMs, const std::function<bool()>& isStopped);
    void addRpmAnswer(const QByteArray& answer);
    void addInstalledPath(const QByteArray& path);
    void addOpenFiles();
    bool isOpen(const QByteArray& path) const;
    bool namesStartingWith(const QString& prefix) const;
    // Adds the name of a program (not of a folder or message catalogue): it may also name a folder
    // one level inside an entry.
    void addProgramName(const QString& name);
    bool namesLoosely(const QString& entryName, const QSet<QString>& looseSet) const;
    bool namesAnEntryInside(const QByteArray& nativePath) const;

    QSet<QString> names;  // lower case
    QSet<QString> looseNames;  // every name without case, punctuation, version or suffix word
    QSet<QString> loosePrograms;  // the same, of programs only
    std::vector<QString> sortedNames;  // the same, in order, once ofThisSystem has read them all
    bool namesSorted = false;
    std::vector<QByteArray> openPaths;  // sorted
    QSet<QByteArray> installedFolders;  // while the package lists are read
};

#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// The applications installed on this system, as the names their preference files and folders are made
// from: the desktop's application entries (their ids, names, programs and window classes) and the
// programs on PATH. A preference entry that none of them names belongs to an application that is gone.
class InstalledApplications {
public:
    // Reads the desktop's entries (GIO's application list) and every program on $PATH.
    static InstalledApplications ofThisSystem();

    // Adds one more name (an application found in the searched locations, say); case is ignored.
    void addName(const QString& name);
    // Adds the name of an application file or bundle: its file name without ".app" or ".desktop".
    void addApplicationPath(const QString& path);

    // Whether an installed application could own a preference file or folder of that name
    // ("gone-tool", "gone-toolrc", "gone-tool.conf", "org.example.Gone"); case is ignored.
    bool namesEntry(const QString& entryName) const;

    // Whether a file or folder of the configuration or data home belongs to the desktop itself
    // (autostart, mimeapps.list, fontconfig, dconf, gtk-3.0, Trash, keyrings, gnome-* …) or to this
    // program; such an entry is never a leftover of an application.
    static bool belongsToDesktop(const QString& entryName);

    // The folders whose entries are preference files and folders: $XDG_CONFIG_HOME and $XDG_DATA_HOME.
    static QStringList preferenceHomes();

private:
    QSet<QString> names;  // lower case
};

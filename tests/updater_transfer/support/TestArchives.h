#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace updater_test {

enum class ArchiveFormat { TarGz, TarXz, Zip };

// One entry, written as it stands (a path may be "../x" or "/abs" on purpose).
struct ArchiveEntry {
    enum Kind { File, Folder, Symlink };
    Kind kind = File;
    QString path;
    QByteArray content;  // File
    QString linkTarget;  // Symlink
    int mode = 0644;     // File and Folder
};

// The archive's bytes made with libarchive; empty on failure.
QByteArray buildArchive(ArchiveFormat format, const QList<ArchiveEntry>& entries);
// ".tar.gz", ".tar.xz" or ".zip".
QString archiveExtension(ArchiveFormat format);

// A small application folder "<appName>.app/" holding an executable script <executableName>
// (a shell script that writes `version` into the file named by its first argument), a "Resources/version.txt"
// holding `version`, and a nested folder.
QList<ArchiveEntry> fakeApplicationEntries(const QString& appName, const QString& executableName,
                                           const QString& version);

// Writes a fake application folder at folder (for the installed copy), same contents.
bool writeFakeApplication(const QString& folder, const QString& executableName, const QString& version);

// Every path below root (relative, sorted), with file sizes, modes, link targets and a hash of
// each file's bytes: two equal listings mean an unchanged tree.
QStringList treeListing(const QString& root);

}  // namespace updater_test

#pragma once
#include <QString>
#include <QStringList>

// An update replaces the program's folder in steps; a kill, a crash or a power cut between them must not
// leave the user without a program. Before its first step the installation notes the names it uses, in
// the state folder shared by both programs; at the next start of either program what a cut installation
// left is put right: the old folder back where the program's place is missing or empty, the hidden copies
// and the staging folder removed. An update of some files of a shared folder notes each file the same way,
// with what its old and new versions hold, so that the set is put back whole: all old, or all new where
// every new file was in place.
//
// A note is a file anyone could have put there (a restored home, a sync conflict, another program), so
// nothing it names is touched unless the whole note has the forms the updater writes: the user's own
// regular file, hidden names beside the target in its own folder, and the program found where it says.
namespace pl {

struct NotedFile {
    QString target;    // the installed file being replaced
    QString incoming;  // the new file's hidden copy beside it (after a swap in one step: the old file)
    QString backup;    // the hidden name the old file is set aside under where the volume cannot swap
    QByteArray oldDigest;  // fileDigest of the old file ("" where there was none)
    QByteArray newDigest;  // fileDigest of the new file
};

struct InstallNote {
    QString staging;   // the private folder the archive is unpacked into
    QString target;    // the program's folder being replaced
    QString incoming;  // the new folder's hidden copy beside it
    QString backup;    // the hidden name the old folder is set aside under
    QList<NotedFile> files;  // instead of a folder: the files of a shared folder being replaced
    QString program;   // the program's file name inside the folder, by which the folder is known as ours
};

QString installNotePath();
// Writes the note through the checked writer, with this process as the one installing; false with the
// reason when it cannot be written.
bool writeInstallNote(const InstallNote& note, QString* error);
void removeInstallNote();

// At a program's start: when a noted installation was cut short (its process is gone), puts the old
// folder back under the target's name if that name is missing or holds an empty folder, then removes the
// hidden copies and the staging folder, and the note. Of noted files, unless every new one is in place,
// each old one goes back to its place, and the hidden copies go. An installation still running is left
// alone; a note not in the updater's forms is left with everything it names; a note whose folder is not
// there (its volume away) waits for it; what cannot be put back is kept, with its note. Answers a line
// for each thing done or left, for the log.
QStringList recoverInterruptedInstall();

// The size and SHA-256 of the regular file at path, read without following a link; "" where there is none.
QByteArray fileDigest(const QString& path);

// Removes a folder tree without following links and without changing any permission; false when
// something stayed.
bool removeFolderTree(const QString& path);

}  // namespace pl

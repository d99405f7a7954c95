#pragma once
#include <QString>
#include <QStringList>

// An update replaces the program's folder in steps; a kill, a crash or a power cut between them must not
// leave the user without a program. Before its first step the installation notes the names it uses, in
// the state folder shared by both programs; at the next start of either program what a cut installation
// left is put right: the old folder back where the program's place is missing or empty, the hidden copies
// and the staging folder removed. An update of some files of a shared folder notes each file the same way.
namespace pl {

struct NotedFile {
    QString target;    // the installed file being replaced
    QString incoming;  // the new file's hidden copy beside it (after a swap in one step: the old file)
    QString backup;    // the hidden name the old file is set aside under where the volume cannot swap
};

struct InstallNote {
    QString staging;   // the private folder the archive is unpacked into
    QString target;    // the program's folder being replaced
    QString incoming;  // the new folder's hidden copy beside it
    QString backup;    // the hidden name the old folder is set aside under
    QList<NotedFile> files;  // instead of a folder: the files of a shared folder being replaced
};

QString installNotePath();
// Writes the note through the checked writer, with this process as the one installing; false with the
// reason when it cannot be written.
bool writeInstallNote(const InstallNote& note, QString* error);
void removeInstallNote();

// At a program's start: when a noted installation was cut short (its process is gone), puts the old
// folder back under the target's name if that name is missing or holds an empty folder, then removes the
// hidden copies and the staging folder, and the note. Of noted files, each one whose place is missing or
// holds an empty file gets its set-aside old version back, and the hidden copies go. An installation still running is left alone; what
// cannot be put back is kept, with its note. Answers a line for each thing done or left, for the log.
QStringList recoverInterruptedInstall();

// Removes a folder tree without following links, also folders without write permission; false when
// something stayed.
bool removeFolderTree(const QString& path);

}  // namespace pl

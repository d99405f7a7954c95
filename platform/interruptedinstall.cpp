#include "platform/interruptedinstall.h"

#include "platform/installnote.h"
#include "platform/paths.h"
#include "platform/renames.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pl {
namespace {

using install_note::Holds;

const QString kPutBackLog = QStringLiteral("An update was cut short; the previous version was put back at %1.");
const QString kNotPutBackLog =
    QStringLiteral("An update was cut short; the previous version at %1 could not be put back at %2: %3");
const QString kCopyRemovedLog = QStringLiteral("The copy %1 left by an update was removed.");
const QString kCopyLeftLog = QStringLiteral("The copy %1 left by an update could not be removed.");
const QString kFilePutBackLog = QStringLiteral("An update was cut short; the previous version of %1 was put back.");
const QString kNewFileRemovedLog =
    QStringLiteral("An update was cut short; %1, which it had added, was removed with the rest of its files.");
const QString kFileTakenLog =
    QStringLiteral("An update was cut short; %1 holds neither the previous nor the new version, so it was left.");
const QString kNoPreviousLog =
    QStringLiteral("An update was cut short; the previous version of %1 is nowhere to be found.");
const QString kStagingLeftLog = QStringLiteral("The staging folder %1 left by an update could not be removed.");
const QString kRefusedLog =
    QStringLiteral("The note of an update %1 was left as it is, with everything it names, since %2.");
const QString kWaitingLog = QStringLiteral("The note of an update %1 is kept until it can be judged, since %2.");

QString failureText(int failure) { return QString::fromLocal8Bit(std::strerror(failure)); }

int renameFree(const QString& from, const QString& to)
{
    return renameWithoutReplacing(AT_FDCWD, encodeNativePath(from).constData(), AT_FDCWD,
                                  encodeNativePath(to).constData());
}

int exchange(const QString& one, const QString& other)
{
    return ::renameat2(AT_FDCWD, encodeNativePath(one).constData(), AT_FDCWD, encodeNativePath(other).constData(),
                       RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

int unlinkFile(const QString& path)
{
    return ::unlink(encodeNativePath(path).constData()) == 0 ? 0 : errno;
}

bool isMissing(const QString& path)
{
    struct stat info {};
    return ::lstat(encodeNativePath(path).constData(), &info) != 0 && errno == ENOENT;
}

void removeCopyFolder(const QString& copy, QStringList& lines)
{
    if (!copy.isEmpty() && install_note::isOwnFolder(copy))
        lines.append((removeFolderTree(copy) ? kCopyRemovedLog : kCopyLeftLog).arg(copy));
}

// False when the old folder could not be put back; then its copies and the note stay for the next start.
bool recoverFolder(const InstallNote& note, QStringList& lines)
{
    const bool placeFree = isMissing(note.target) || install_note::isEmptyFolder(note.target);
    if (placeFree && install_note::holdsProgram(note.backup, note.program)) {
        if (!isMissing(note.target))
            ::rmdir(encodeNativePath(note.target).constData());  // only ever removes a folder still empty
        if (const int failure = renameFree(note.backup, note.target)) {
            lines.append(kNotPutBackLog.arg(note.backup, note.target, failureText(failure)));
            return false;
        }
        lines.append(kPutBackLog.arg(note.target));
    }
    // Only once the program's place holds it again are the copies beside it of no use.
    if (!install_note::holdsProgram(note.target, note.program))
        return false;
    removeCopyFolder(note.incoming, lines);
    removeCopyFolder(note.backup, lines);
    return true;
}

// Puts the old version of one file back in its place; false when it stays elsewhere.
bool putBackFile(const NotedFile& file, QStringList& lines)
{
    const Holds target = install_note::holds(file.target, file);
    if (file.backup.isEmpty()) {
        // A file the update added had no old version: its place goes back to free.
        if (target != Holds::New)
            return true;
        if (const int failure = unlinkFile(file.target)) {
            lines.append(kNotPutBackLog.arg(file.target, file.target, failureText(failure)));
            return false;
        }
        lines.append(kNewFileRemovedLog.arg(file.target));
        return true;
    }
    if (target == Holds::Old)
        return true;
    if (target == Holds::Other) {
        lines.append(kFileTakenLog.arg(file.target));
        return false;
    }
    const Holds incoming = install_note::holds(file.incoming, file);
    const Holds backup = install_note::holds(file.backup, file);
    const QString old = incoming == Holds::Old ? file.incoming : backup == Holds::Old ? file.backup : QString();
    if (old.isEmpty()) {
        lines.append(kNoPreviousLog.arg(file.target));
        return true;  // nothing is left to put back
    }
    int failure = 0;
    if (target == Holds::New && old == file.incoming)
        failure = exchange(file.incoming, file.target);
    else {
        // The new file takes the free hidden name, so that the program's place is never left empty for long.
        if (target == Holds::New)
            failure = isMissing(file.incoming) ? renameFree(file.target, file.incoming) : EEXIST;
        else if (target == Holds::Empty)
            failure = unlinkFile(file.target);  // a program file is never empty: a cut rename left it
        if (!failure)
            failure = renameFree(old, file.target);
    }
    if (failure) {
        lines.append(kNotPutBackLog.arg(old, file.target, failureText(failure)));
        return false;
    }
    lines.append(kFilePutBackLog.arg(file.target));
    return true;
}

void removeCopyFile(const QString& copy, const NotedFile& file, QStringList& lines)
{
    if (copy.isEmpty())
        return;
    const Holds held = install_note::holds(copy, file);
    bool cutCopy = false;
    if (held == Holds::Other && copy == file.incoming) {
        // A copy the kill cut short is a regular file of ours no longer than the new one.
        struct stat info {};
        cutCopy = ::lstat(encodeNativePath(copy).constData(), &info) == 0 && S_ISREG(info.st_mode)
                  && info.st_uid == ::getuid() && info.st_size <= file.newDigest.split(':').first().toLongLong();
    }
    if (held == Holds::Old || held == Holds::New || held == Holds::Empty || cutCopy)
        lines.append((unlinkFile(copy) == 0 ? kCopyRemovedLog : kCopyLeftLog).arg(copy));
}

// The set is put back whole: all new where every new file is in place, all old otherwise. False while
// an old file stays under a hidden name.
bool recoverFileSet(const QList<NotedFile>& files, QStringList& lines)
{
    bool allNew = true;
    for (const NotedFile& file : files)
        allNew = allNew && install_note::holds(file.target, file) == Holds::New;
    bool allPutBack = true;
    if (!allNew) {
        for (const NotedFile& file : files)
            allPutBack = putBackFile(file, lines) && allPutBack;
    }
    if (!allPutBack)
        return false;
    for (const NotedFile& file : files) {
        removeCopyFile(file.incoming, file, lines);
        removeCopyFile(file.backup, file, lines);
    }
    return true;
}

}  // namespace

QStringList recoverInterruptedInstall()
{
    const install_note::Judged judged = install_note::judge(installNotePath());
    switch (judged.verdict) {
    case install_note::Verdict::None:
    case install_note::Verdict::StillInstalling:
        return {};
    case install_note::Verdict::Refused:
        return {kRefusedLog.arg(installNotePath(), judged.reason)};
    case install_note::Verdict::Waiting:
        return {kWaitingLog.arg(installNotePath(), judged.reason)};
    case install_note::Verdict::Accepted:
        break;
    }
    const InstallNote& note = judged.note;
    QStringList lines;
    if (!note.target.isEmpty() && !recoverFolder(note, lines))
        return lines;  // the note stays for the next start
    if (!note.files.isEmpty() && !recoverFileSet(note.files, lines))
        return lines;
    if (!note.staging.isEmpty() && install_note::isOwnFolder(note.staging) && !removeFolderTree(note.staging))
        lines.append(kStagingLeftLog.arg(note.staging));
    removeInstallNote();
    return lines;
}

bool removeFolderTree(const QString& path)
{
    if (path.isEmpty())
        return true;
    const fs::path root(encodeNativePath(path).toStdString());
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error)))
        return true;
    fs::remove_all(root, error);
    return !fs::exists(fs::symlink_status(root, error));
}

}  // namespace pl

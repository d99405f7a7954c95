#include "platform/interruptedinstall.h"

#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "platform/renames.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pl {
namespace {

const QString kStagingKey = QStringLiteral("staging");
const QString kTargetKey = QStringLiteral("target");
const QString kIncomingKey = QStringLiteral("incoming");
const QString kBackupKey = QStringLiteral("backup");
const QString kFilesKey = QStringLiteral("files");
const QString kProcessKey = QStringLiteral("process");
const QString kStartedKey = QStringLiteral("started");

const QString kPutBackLog = QStringLiteral("An update was cut short; the previous version was put back at %1.");
const QString kNotPutBackLog =
    QStringLiteral("An update was cut short; the previous version at %1 could not be put back at %2: %3");
const QString kCopyRemovedLog = QStringLiteral("The copy %1 left by an update was removed.");
const QString kCopyLeftLog = QStringLiteral("The copy %1 left by an update could not be removed.");
const QString kFilePutBackLog = QStringLiteral("An update was cut short; the previous version of %1 was put back.");
const QString kStagingLeftLog = QStringLiteral("The staging folder %1 left by an update could not be removed.");

// When the process began, in clock ticks since boot, so that a process id given out again is not taken
// for the installing one.
std::optional<quint64> processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // After the name: state, then fields 4 to 22; the start time is the 20th of them.
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const quint64 started = fields.at(19).toULongLong(&ok);
    return ok ? std::optional<quint64>(started) : std::nullopt;
}

bool stillInstalling(const QVariantMap& note)
{
    const qint64 pid = note.value(kProcessKey).toLongLong();
    const std::optional<quint64> started = pid > 0 ? processStartTime(pid) : std::nullopt;
    return started && *started == note.value(kStartedKey).toULongLong();
}

enum class Place { Missing, EmptyFolder, Taken };

Place placeOf(const QString& path)
{
    const QByteArray native = encodeNativePath(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT ? Place::Missing : Place::Taken;
    if (!S_ISDIR(info.st_mode))
        return Place::Taken;
    std::error_code error;
    const bool empty = fs::is_empty(fs::path(native.toStdString()), error);
    return !error && empty ? Place::EmptyFolder : Place::Taken;
}

QString pathOf(const QVariantMap& note, const QString& key)
{
    return decodeNativePath(note.value(key).toByteArray());
}

enum class FilePlace { Missing, EmptyFile, Taken };

FilePlace filePlaceOf(const QString& path)
{
    struct stat info {};
    if (::lstat(encodeNativePath(path).constData(), &info) != 0)
        return errno == ENOENT ? FilePlace::Missing : FilePlace::Taken;
    return S_ISREG(info.st_mode) && info.st_size == 0 ? FilePlace::EmptyFile : FilePlace::Taken;
}

QVariantList filesEntry(const QList<NotedFile>& files)
{
    QVariantList entries;
    for (const NotedFile& file : files)
        entries.append(QVariantMap{{kTargetKey, encodeNativePath(file.target)},
                                   {kIncomingKey, encodeNativePath(file.incoming)},
                                   {kBackupKey, encodeNativePath(file.backup)}});
    return entries;
}

// False when a file could not be put back; then its copies and the note stay for the next start.
bool recoverFile(const QVariantMap& entry, QStringList& lines)
{
    const QString target = pathOf(entry, kTargetKey);
    const QString incoming = pathOf(entry, kIncomingKey);
    const QString backup = pathOf(entry, kBackupKey);
    if (target.isEmpty())
        return true;
    // A program file is never empty: an empty one in its place is what a cut rename left.
    const FilePlace place = filePlaceOf(target);
    if (place != FilePlace::Taken && !backup.isEmpty() && filePlaceOf(backup) == FilePlace::Taken) {
        const QByteArray to = encodeNativePath(target);
        if (place == FilePlace::EmptyFile)
            ::unlink(to.constData());
        const QByteArray from = encodeNativePath(backup);
        if (const int failure = renameWithoutReplacing(AT_FDCWD, from.constData(), AT_FDCWD, to.constData())) {
            lines.append(kNotPutBackLog.arg(backup, target, QString::fromLocal8Bit(std::strerror(failure))));
            return false;
        }
        lines.append(kFilePutBackLog.arg(target));
    }
    // A new file that was not yet in place had no old version: its place stays free.
    for (const QString& copy : {incoming, backup}) {
        if (!copy.isEmpty() && filePlaceOf(copy) != FilePlace::Missing)
            lines.append((removeFolderTree(copy) ? kCopyRemovedLog : kCopyLeftLog).arg(copy));
    }
    return true;
}

}  // namespace

QString installNotePath()
{
    return stateFolder() + QStringLiteral("/install-in-progress.plist");
}

bool writeInstallNote(const InstallNote& note, QString* error)
{
    const std::optional<quint64> started = processStartTime(qint64(::getpid()));
    const QVariantMap map{{kStagingKey, encodeNativePath(note.staging)},
                          {kTargetKey, encodeNativePath(note.target)},
                          {kIncomingKey, encodeNativePath(note.incoming)},
                          {kBackupKey, encodeNativePath(note.backup)},
                          {kFilesKey, filesEntry(note.files)},
                          {kProcessKey, qint64(::getpid())},
                          {kStartedKey, started.value_or(0)}};
    QDir().mkpath(stateFolder());
    return writePlistFile(installNotePath(), map, error, PlistFormat::Xml, LinkRule::SetAside);
}

void removeInstallNote()
{
    QFile::remove(installNotePath());
}

QStringList recoverInterruptedInstall()
{
    const std::optional<QVariant> read = readPlistFile(installNotePath());
    if (!read)
        return {};
    const QVariantMap note = read->toMap();
    if (stillInstalling(note))
        return {};
    QStringList lines;
    const QString target = pathOf(note, kTargetKey);
    const QString backup = pathOf(note, kBackupKey);
    const QString incoming = pathOf(note, kIncomingKey);
    if (!target.isEmpty()) {
        const Place place = placeOf(target);
        if (place != Place::Taken && !backup.isEmpty() && placeOf(backup) == Place::Taken) {
            const QByteArray to = encodeNativePath(target);
            if (place == Place::EmptyFolder)
                ::rmdir(to.constData());  // only ever removes a folder still empty
            const QByteArray from = encodeNativePath(backup);
            if (const int failure = renameWithoutReplacing(AT_FDCWD, from.constData(), AT_FDCWD, to.constData())) {
                lines.append(kNotPutBackLog.arg(backup, target, QString::fromLocal8Bit(std::strerror(failure))));
                return lines;  // the note stays for the next start
            }
            lines.append(kPutBackLog.arg(target));
        }
        // Only once the program's place holds a folder again are the copies beside it of no use.
        if (placeOf(target) == Place::Taken) {
            for (const QString& copy : {incoming, backup}) {
                if (!copy.isEmpty() && placeOf(copy) != Place::Missing)
                    lines.append((removeFolderTree(copy) ? kCopyRemovedLog : kCopyLeftLog).arg(copy));
            }
        }
    }
    bool allPutBack = true;
    for (const QVariant& entry : note.value(kFilesKey).toList())
        allPutBack = recoverFile(entry.toMap(), lines) && allPutBack;
    if (!allPutBack)
        return lines;  // the note stays for the next start
    const QString staging = pathOf(note, kStagingKey);
    if (!staging.isEmpty() && placeOf(staging) != Place::Missing && !removeFolderTree(staging))
        lines.append(kStagingLeftLog.arg(staging));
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
    // Folders without write permission would keep their contents.
    if (fs::is_directory(fs::symlink_status(root, error))) {
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    error.clear();
    fs::remove_all(root, error);
    return !fs::exists(fs::symlink_status(root, error));
}

}  // namespace pl

/*
 * Writes, reads and judges the note from which the next start can tell what a cut update left.
 * writeInstallNote records the paths, the digests and the installing process. judge reads them
 * back and tests, in this order, the note file itself, its list form, whether the process still
 * runs, the form of the names and what lies on disk. holds and fileDigest compare files with the
 * recorded digests, and the recovery calls holds again as it acts. A refused or waiting answer
 * carries an empty note, so its caller gets no names to act on.
 */
#include "platform/installnote.h"

#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/plist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pl::install_note {
namespace {

constexpr qint64 kNoteLimit = 1024 * 1024;

const QString kStagingKey = QStringLiteral("staging");
const QString kTargetKey = QStringLiteral("target");
const QString kIncomingKey = QStringLiteral("incoming");
const QString kBackupKey = QStringLiteral("backup");
const QString kFilesKey = QStringLiteral("files");
const QString kOldDigestKey = QStringLiteral("old");
const QString kNewDigestKey = QStringLiteral("new");
const QString kProgramKey = QStringLiteral("program");
const QString kProcessKey = QStringLiteral("process");
const QString kStartedKey = QStringLiteral("started");

// Each reason is a clause that recoverInterruptedInstall puts after "since" in its log line, hence
// the small first letter and the lacking full stop.
const QString kLinkReason = QStringLiteral("it is a symbolic link");
const QString kNotRegularReason = QStringLiteral("it is not a regular file");
const QString kForeignReason = QStringLiteral("it belongs to another user");
const QString kTooLargeReason = QStringLiteral("it is larger than a note can be");
const QString kUnreadableReason = QStringLiteral("it cannot be read: %1");
const QString kNotAListReason = QStringLiteral("it is not a property list of an installation");
const QString kStagingReason = QStringLiteral("its staging folder %1 is not one the updater makes");
const QString kNamesReason = QStringLiteral("its names for %1 are not the hidden names the updater gives beside it");
const QString kBothReason = QStringLiteral("it names both a folder and files");
const QString kProgramNameReason = QStringLiteral("it names no plain program name");
const QString kNotOursReason = QStringLiteral("neither %1 nor its hidden copy holds the program %2");
const QString kNoVersionReason = QStringLiteral("none of the names of %1 holds its old or new version");
const QString kAwayReason = QStringLiteral("its folder %1 is not there");

// Uses lstat, so a link to a folder is not taken for a folder. The result means nothing when found
// comes back false.
struct stat statOf(const QString& path, bool* found)
{
    struct stat info {};
    *found = ::lstat(encodeNativePath(path).constData(), &info) == 0;
    return info;
}

// The name is read from the note and joined to a folder: a slash or ".." could lead out of that
// folder, and a NUL would cut the path short at the system call.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

// cleanPath must leave the path unchanged, so "/opt/../etc", "/opt//app" and "/opt/app/" fail.
// Folders can then be compared as plain text.
bool isCleanAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && path != QLatin1String("/") && QDir::cleanPath(path) == path;
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString besideIn(const QString& folder, const QString& name)
{
    return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
}

// The stamp of a hidden name ".<seconds><suffix>", or "" when name is not of that form.
QString stampOf(const QString& name, const QString& suffix)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix))
        return {};
    // For ".170-tool.incoming" and the suffix "-tool.incoming" this takes 18 - 1 - 14 = 3
    // characters, "170".
    const QString stamp = name.mid(1, name.size() - 1 - suffix.size());
    return digits.match(stamp).hasMatch() ? stamp : QString();
}

bool isDigest(const QByteArray& digest)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,20}:[0-9a-f]{64}$"));
    return form.match(QString::fromLatin1(digest)).hasMatch();
}

QString pathOf(const QVariantMap& map, const QString& key)
{
    return decodeNativePath(map.value(key).toByteArray());
}

// The note's bytes, read without following a link and without blocking on a special file; nullopt with
// the reason when it is not the user's own regular file. found is false when there is no note.
std::optional<QByteArray> readOwnNote(const QString& path, bool* found, QString* reason)
{
    *found = true;
    const int descriptor =
        ::open(encodeNativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *found = errno != ENOENT;
        *reason = errno == ELOOP ? kLinkReason : kUnreadableReason.arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // Type and owner come from the open descriptor, so they hold for the very file the bytes are
    // read from, even if the name passes to another file meanwhile.
    struct stat info {};
    QByteArray bytes;
    if (::fstat(descriptor, &info) != 0)
        *reason = kUnreadableReason.arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISREG(info.st_mode))
        *reason = kNotRegularReason;
    else if (info.st_uid != ::getuid())
        *reason = kForeignReason;
    else {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                *reason = kUnreadableReason.arg(QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            if (got == 0)
                break;
            bytes.append(buffer, got);
            // Tested after the append: a note of exactly 1048576 bytes passes, and a larger one
            // ends the loop at most 16384 bytes beyond the limit.
            if (bytes.size() > kNoteLimit) {
                *reason = kTooLargeReason;
                break;
            }
        }
    }
    ::close(descriptor);
    // The reason doubles as the mark of failure, so the caller must pass it in empty.
    if (!reason->isEmpty())
        return std::nullopt;
    return bytes;
}

InstallNote noteFrom(const QVariantMap& map)
{
    InstallNote note;
    note.staging = pathOf(map, kStagingKey);
    note.target = pathOf(map, kTargetKey);
    note.incoming = pathOf(map, kIncomingKey);
    note.backup = pathOf(map, kBackupKey);
    note.program = map.value(kProgramKey).toString();
    for (const QVariant& value : map.value(kFilesKey).toList()) {
        const QVariantMap entry = value.toMap();
        note.files.append({pathOf(entry, kTargetKey), pathOf(entry, kIncomingKey), pathOf(entry, kBackupKey),
                           entry.value(kOldDigestKey).toByteArray(), entry.value(kNewDigestKey).toByteArray()});
    }
    return note;
}

// If the note has process 4211 started at tick 5000, and 4211 now belongs to a process started at
// tick 90000, the answer is false. A note without a process reads as 0 and gives false too.
bool stillInstalling(const QVariantMap& note)
{
    const qint64 pid = note.value(kProcessKey).toLongLong();
    const std::optional<quint64> started = pid > 0 ? processStartTime(pid) : std::nullopt;
    return started && *started == note.value(kStartedKey).toULongLong();
}

// A folder QTemporaryDir made from "install-XXXXXX" in a folder only its owner, the user, can change.
bool isStagingForm(const QString& staging)
{
    static const QRegularExpression form(QStringLiteral("^install-[A-Za-z0-9]{6}$"));
    if (!isCleanAbsolute(staging) || !form.match(nameOf(staging)).hasMatch())
        return false;
    bool found = false;
    const struct stat parent = statOf(folderOf(staging), &found);
    // A parent of mode 0755 passes and one of 0775 fails, since its group could replace what lies
    // in it. A parent that is gone is no objection.
    if (found && (!S_ISDIR(parent.st_mode) || parent.st_uid != ::getuid() || (parent.st_mode & (S_IWGRP | S_IWOTH))))
        return false;
    const struct stat self = statOf(staging, &found);
    // The folder may be gone already, so a missing one passes. One that is there will be deleted
    // with all its contents, so it must be a real folder of the user's.
    return !found || (S_ISDIR(self.st_mode) && self.st_uid == ::getuid());
}

bool folderIsThere(const QString& folder)
{
    bool found = false;
    const struct stat info = statOf(folder, &found);
    return found && S_ISDIR(info.st_mode);
}

Judged refused(const QString& reason) { return {Verdict::Refused, reason, {}}; }

// For the target /opt/app a fitting note has the backup /opt/.170 and the incoming folder
// /opt/.170.new. The names are tested before the disk, so Waiting is answered only for a note of
// the right form.
Judged judgeFolder(const InstallNote& note)
{
    const QString folder = folderOf(note.target);
    const QString stamp = stampOf(nameOf(note.backup), {});
    if (!isCleanAbsolute(note.target) || stamp.isEmpty() || folderOf(note.backup) != folder
        || note.incoming != note.backup + QLatin1String(".new"))
        return refused(kNamesReason.arg(note.target));
    if (!isPlainName(note.program))
        return refused(kProgramNameReason);
    if (!folderIsThere(folder))
        return {Verdict::Waiting, kAwayReason.arg(folder), {}};
    bool found = false;
    statOf(note.target, &found);
    const bool placeFree = !found || isEmptyFolder(note.target);
    // Either the program is in its place, or the place is free and the backup holds it, which
    // recoverFolder mends by a rename. A target occupied by something else fails both tests, even
    // beside a good backup.
    if (holdsProgram(note.target, note.program) || (placeFree && holdsProgram(note.backup, note.program)))
        return {Verdict::Accepted, {}, note};
    return refused(kNotOursReason.arg(note.target, note.program));
}

// Needs at least one file, which judge makes sure of. The files must share one folder and one
// stamp and have different names: with the stamp 170, /opt/app/tool goes with
// /opt/app/.170-tool.incoming and the backup /opt/app/.170-tool.
Judged judgeFiles(const InstallNote& note)
{
    const QString folder = folderOf(note.files.first().target);
    QString stamp;
    QStringList names;
    for (const NotedFile& file : note.files) {
        const QString name = nameOf(file.target);
        const QString fileStamp = stampOf(nameOf(file.incoming), QLatin1Char('-') + name + QLatin1String(".incoming"));
        // An empty backup marks a file the update adds, which must then have no old digest either.
        const bool backupFits = file.backup.isEmpty()
                                    ? file.oldDigest.isEmpty()
                                    : file.backup == besideIn(folder, QLatin1Char('.') + fileStamp + QLatin1Char('-') + name)
                                          && isDigest(file.oldDigest);
        if (!isCleanAbsolute(file.target) || folderOf(file.target) != folder || !isPlainName(name)
            || names.contains(name) || fileStamp.isEmpty() || (!stamp.isEmpty() && fileStamp != stamp)
            || folderOf(file.incoming) != folder || !backupFits || !isDigest(file.newDigest))
            return refused(kNamesReason.arg(file.target));
        stamp = fileStamp;
        names.append(name);
    }
    if (!folderIsThere(folder))
        return {Verdict::Waiting, kAwayReason.arg(folder), {}};
    // A file the update adds may have no whole copy yet (the kill came while it was written); the others
    // tell that the set is ours.
    bool someVersion = false;
    for (const NotedFile& file : note.files) {
        const auto isVersion = [&file](const QString& path) {
            const Holds held = path.isEmpty() ? Holds::Missing : holds(path, file);
            return held == Holds::Old || held == Holds::New;
        };
        const bool version = isVersion(file.target) || isVersion(file.incoming) || isVersion(file.backup);
        // A replaced file must have its old or new version under one of its three names. An added
        // file may lack one only while its target is missing; anything else found there refuses
        // the whole note.
        if (!version && !(file.backup.isEmpty() && holds(file.target, file) == Holds::Missing))
            return refused(kNoVersionReason.arg(file.target));
        someVersion = someVersion || version;
    }
    if (!someVersion)
        return refused(kNoVersionReason.arg(note.files.first().target));
    return {Verdict::Accepted, {}, note};
}

}  // namespace

std::optional<quint64> processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The process name stands in brackets and may itself hold brackets and blanks, as in "42 (a)
    // b) S 1", so the last bracket is the one that ends it. The state begins two characters
    // further on.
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

Judged judge(const QString& notePath)
{
    bool found = false;
    QString reason;
    const std::optional<QByteArray> bytes = readOwnNote(notePath, &found, &reason);
    if (!found)
        return {};
    if (!bytes)
        return refused(reason);
    const std::optional<QVariant> read = readPlist(*bytes);
    if (!read || read->typeId() != QMetaType::QVariantMap)
        return refused(kNotAListReason);
    const QVariantMap map = read->toMap();
    // Asked before the names on disk are looked at: a running update may still be moving them, so
    // what they hold now proves nothing.
    if (stillInstalling(map))
        return {Verdict::StillInstalling, {}, {}};
    const InstallNote note = noteFrom(map);
    if (!note.staging.isEmpty() && !isStagingForm(note.staging))
        return refused(kStagingReason.arg(note.staging));
    if (!note.target.isEmpty() && !note.files.isEmpty())
        return refused(kBothReason);
    if (!note.target.isEmpty())
        return judgeFolder(note);
    if (!note.files.isEmpty())
        return judgeFiles(note);
    // With neither a target nor files, hidden copies would belong to nothing. A note that names
    // just a staging folder is accepted, and the recovery then removes that folder and the note.
    if (!note.incoming.isEmpty() || !note.backup.isEmpty())
        return refused(kNamesReason.arg(note.backup));
    return {Verdict::Accepted, {}, note};
}

Holds holds(const QString& path, const NotedFile& file)
{
    struct stat info {};
    // Only ENOENT means that the name is free. Other failures, such as a denied permission, must
    // not let the recovery take the place for an empty one.
    if (::lstat(encodeNativePath(path).constData(), &info) != 0)
        return errno == ENOENT ? Holds::Missing : Holds::Other;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return Holds::Other;
    if (info.st_size == 0)
        return Holds::Empty;
    const QByteArray digest = fileDigest(path);
    // An unreadable file gives an empty digest, and an added file has an empty old one; without
    // the test for emptiness the two would match as Old.
    if (!digest.isEmpty() && digest == file.oldDigest)
        return Holds::Old;
    if (!digest.isEmpty() && digest == file.newDigest)
        return Holds::New;
    return Holds::Other;
}

bool isOwnFolder(const QString& path)
{
    bool found = false;
    const struct stat info = statOf(path, &found);
    return found && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool isEmptyFolder(const QString& path)
{
    // Hidden and System make dot files, sockets and broken links count as contents; without them a
    // folder holding just such entries would pass for empty.
    return isOwnFolder(path)
           && QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

bool holdsProgram(const QString& folder, const QString& program)
{
    if (!isOwnFolder(folder))
        return false;
    bool found = false;
    const struct stat info = statOf(besideIn(folder, program), &found);
    return found && S_ISREG(info.st_mode);
}

}  // namespace pl::install_note

namespace pl {

using namespace install_note;

QString installNotePath()
{
    return stateFolder() + QStringLiteral("/install-in-progress.plist");
}

// Must run in the installing process, since its own id and start time are what stillInstalling
// compares later. Paths go in as bytes and the program name as text, which is how noteFrom takes
// them out.
bool writeInstallNote(const InstallNote& note, QString* error)
{
    const std::optional<quint64> started = processStartTime(qint64(::getpid()));
    QVariantList files;
    for (const NotedFile& file : note.files)
        files.append(QVariantMap{{kTargetKey, encodeNativePath(file.target)},
                                 {kIncomingKey, encodeNativePath(file.incoming)},
                                 {kBackupKey, encodeNativePath(file.backup)},
                                 {kOldDigestKey, file.oldDigest},
                                 {kNewDigestKey, file.newDigest}});
    const QVariantMap map{{kStagingKey, encodeNativePath(note.staging)},
                          {kTargetKey, encodeNativePath(note.target)},
                          {kIncomingKey, encodeNativePath(note.incoming)},
                          {kBackupKey, encodeNativePath(note.backup)},
                          {kFilesKey, files},
                          {kProgramKey, note.program},
                          {kProcessKey, qint64(::getpid())},
                          {kStartedKey, started.value_or(0)}};
    QDir().mkpath(stateFolder());
    return writePlistFile(installNotePath(), map, error, PlistFormat::Xml, LinkRule::SetAside);
}

void removeInstallNote()
{
    ::unlink(encodeNativePath(installNotePath()).constData());
}

// A file of 5 bytes gives "5:" and 64 hex digits. The number must stay in front: removeCopyFile
// reads it as the length of the new file when it looks for a copy cut short.
QByteArray fileDigest(const QString& path)
{
    const int descriptor = ::open(encodeNativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat info {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool whole = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    qint64 size = 0;
    char buffer[65536];
    while (whole) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the file leaves whole true, while a read error clears it, so the hash of a
        // mere part is never returned as a digest.
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        hash.addData(QByteArrayView(buffer, got));
        size += got;
    }
    ::close(descriptor);
    return whole ? QByteArray::number(size) + ':' + hash.result().toHex() : QByteArray();
}

}  // namespace pl

/*
 * Replaces one folder by a checked copy of another and rolls back by renaming. replaceWith() picks
 * two free hidden names beside the target, writes them to the note, copies the source to the first
 * and compares the listings of both trees. It then tries a single exchange and goes over to two
 * renames only when the exchange is not available. The old tree is deleted last, so until then
 * each failure can give it its name back. If even that fails, the result tells the caller to keep
 * the note.
 */
#include "updater/install/FolderReplacer.h"

#include "platform/renames.h"
#include "platform/system.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>  // renameat2

namespace fs = std::filesystem;

namespace {

constexpr qint64 kSecondsFrom1904To1970 = 2082844800;
constexpr char kIncomingSuffix[] = ".new";
constexpr int kMaximumStampAttempts = 1000;

const QString kNoFreeNameMessage = QStringLiteral("No free name could be found beside “%1”.");
const QString kCopyMessage = QStringLiteral("The new version could not be copied beside “%1”: %2");
const QString kIncompleteCopyMessage = QStringLiteral("The copy of the new version beside “%1” is not complete.");
const QString kSetAsideMessage = QStringLiteral("The installed version “%1” could not be set aside: %2");
const QString kPutInPlaceMessage = QStringLiteral("The new version could not be put in place of “%1”: %2");
const QString kInjectedMessage = QStringLiteral("The installation was stopped before “%1” was replaced.");
const QString kLostMessage = QStringLiteral(" The installed version could not be put back; it is kept at “%1”.");
const QString kBackupLeftLog = QStringLiteral("The previous version at %1 could not be removed.");
const QString kNoteMessage = QStringLiteral("The installation could not note its steps before replacing “%1”: %2");

// A dangling link counts as existing, since lstat does not follow it. So does a path that fails
// with an error besides ENOENT, which keeps a doubtful name from being chosen.
bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// Never replaces an existing item.
bool renameNoReplace(const QString& from, const QString& to, QString& error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    // The call answers with the error number itself, so the text is made from that value and not
    // from errno.
    const int failure = pl::renameWithoutReplacing(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData());
    if (failure == 0)
        return true;
    error = QString::fromLocal8Bit(std::strerror(failure));
    return false;
}

// Swaps the two items' names in one step; 0 or an errno (EINVAL where the volume cannot).
int exchange(const QString& one, const QString& other)
{
    const QByteArray first = QFile::encodeName(one);
    const QByteArray second = QFile::encodeName(other);
    return ::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// The file is read through the device in pieces, so a large one is not held in memory.
QString fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

// cleanPath drops a trailing slash. With “/opt/Editor.app/” the parent worked out in replaceWith()
// would otherwise be the folder itself, and the hidden names would land inside it instead of in
// “/opt”.
FolderReplacer::FolderReplacer(QString target, pl::InstallNote note)
    : target_(QDir::cleanPath(std::move(target))), note_(std::move(note))
{
}

// 1700000000 seconds since 1970 become 3782844800 here, so the copy is “.3782844800.new” and the
// backup, with its empty suffix, “.3782844800”.
QString FolderReplacer::hiddenStampName(qint64 seconds, const QString& suffix)
{
    return QLatin1Char('.') + QString::number(quint64(seconds)) + suffix;
}

bool FolderReplacer::removeTree(const QString& path)
{
    return pl::removeFolderTree(path);
}

// Made for comparing two trees: a difference in mode, size, contents or link target changes a
// line, and a missing item removes one. Times and owners are not listed, so a fresh copy can match
// its source.
QStringList FolderReplacer::contentListing(const QString& root)
{
    QStringList lines;
    const fs::path base(QFile::encodeName(root).toStdString());
    std::error_code error;
    // Links to folders are listed but not entered, which is the iterator's default, so the walk
    // stays below root and cannot run in a circle.
    for (auto it = fs::recursive_directory_iterator(base, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        const QString relative = QFile::decodeName(QByteArray::fromStdString(fs::relative(path, base).string()));
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            lines.append(relative + QLatin1String(" unreadable"));
            continue;
        }
        // The mode is octal with the type bits: 100644 for a plain file that its owner can write,
        // 40755 for a folder.
        QString line = relative + QLatin1Char(' ') + QString::number(info.st_mode, 8);
        if (S_ISREG(info.st_mode))
            line += QLatin1Char(' ') + QString::number(qint64(info.st_size)) + QLatin1Char(' ')
                    + fileHash(QFile::decodeName(path.c_str()));
        else if (S_ISLNK(info.st_mode))
            line += QLatin1String(" -> ") + QFile::decodeName(QByteArray::fromStdString(fs::read_symlink(path, error).string()));
        lines.append(line);
    }
    if (error)
        lines.append(QStringLiteral("listing failed"));
    // Folders are read in no fixed order, so two equal trees could list differently without the
    // sort.
    lines.sort();
    return lines;
}

FolderReplacer::Result FolderReplacer::replaceWith(const QString& source)
{
    // The hidden names are in the target's own parent because a rename cannot cross from one file
    // system to another.
    const QString parent = QFileInfo(target_).absolutePath();
    const QDir folder(parent);

    qint64 seconds = QDateTime::currentSecsSinceEpoch() + kSecondsFrom1904To1970;
    QString incoming;
    QString backup;
    // Both names must be free under the same stamp. A taken one clears incoming, so an empty
    // incoming after the loop means that all tries failed.
    for (int attempt = 0; attempt < kMaximumStampAttempts; ++attempt, ++seconds) {
        incoming = folder.filePath(hiddenStampName(seconds, QLatin1String(kIncomingSuffix)));
        backup = folder.filePath(hiddenStampName(seconds, QString()));
        if (!exists(incoming) && !exists(backup))
            break;
        incoming.clear();
    }
    if (incoming.isEmpty())
        return {false, kNoFreeNameMessage.arg(target_)};
    note_.target = target_;
    note_.incoming = incoming;
    note_.backup = backup;
    if (QString why; !pl::writeInstallNote(note_, &why))
        return {false, kNoteMessage.arg(target_, why)};

    std::error_code error;
    // copy_symlinks keeps links as links; without it the files they point to would be copied and
    // the listings would differ.
    fs::copy(fs::path(QFile::encodeName(source).toStdString()), fs::path(QFile::encodeName(incoming).toStdString()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        removeTree(incoming);
        return {false, kCopyMessage.arg(target_, QString::fromStdString(error.message()))};
    }
    if (contentListing(source) != contentListing(incoming)) {
        removeTree(incoming);
        return {false, kIncompleteCopyMessage.arg(target_)};
    }
    if (injected(Step::Copied)) {
        removeTree(incoming);
        return {false, kInjectedMessage.arg(target_)};
    }

    // One step where the volume can: the old folder then holds the copy's hidden name.
    if (const int failure = exchange(incoming, target_); failure == 0) {
        // The target already holds the new version here, so stopping means a second exchange. If
        // that one fails, the installed folder is still under the incoming name and must not be
        // deleted, hence the true for leftToPutBack.
        if (injected(Step::Exchanged)) {
            if (exchange(incoming, target_) != 0)
                return {false, kInjectedMessage.arg(target_) + kLostMessage.arg(incoming), true};
            removeTree(incoming);
            return {false, kInjectedMessage.arg(target_)};
        }
        // After the exchange this name belongs to the old version. The new one is in place by now,
        // so a failed removal is only logged.
        if (!removeTree(incoming))
            pl::systemLog(kBackupLeftLog.arg(incoming));
        return {true, {}};
    } else if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP) {
        removeTree(incoming);
        return {false, kPutInPlaceMessage.arg(target_, QString::fromLocal8Bit(std::strerror(failure)))};
    }

    QString reason;
    // Between this rename and the next nothing has the target's name, which is why this way is
    // only the second choice.
    if (!renameNoReplace(target_, backup, reason)) {
        removeTree(incoming);
        return {false, kSetAsideMessage.arg(target_, reason)};
    }

    // From here on a failure puts the backup back under the target's name.
    auto rollBack = [&](QString message, bool newInPlace) -> Result {
        QString ignored;
        // The target's name has to be free before the backup can return to it. If the new folder
        // cannot be moved away it is deleted, as the source still holds its contents.
        if (newInPlace && !renameNoReplace(target_, incoming, ignored))
            removeTree(target_);
        if (!renameNoReplace(backup, target_, ignored))
            return {false, message + kLostMessage.arg(backup), true};
        // The copy goes only after the old version is back; when that fails, the copy stays beside
        // the backup.
        removeTree(incoming);
        return {false, message};
    };
    if (injected(Step::SetAside))
        return rollBack(kInjectedMessage.arg(target_), false);
    if (!renameNoReplace(incoming, target_, reason))
        return rollBack(kPutInPlaceMessage.arg(target_, reason), false);
    if (injected(Step::PutInPlace))
        return rollBack(kInjectedMessage.arg(target_), true);

    // Until this line the backup is the only copy of the installed version.
    if (!removeTree(backup))
        pl::systemLog(kBackupLeftLog.arg(backup));
    return {true, {}};
}

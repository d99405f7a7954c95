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
    const int failure = pl::renameWithoutReplacing(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData());
    if (failure == 0)
        return true;
    error = QString::fromLocal8Bit(std::strerror(failure));
    return false;
}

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

FolderReplacer::FolderReplacer(QString target) : target_(QDir::cleanPath(std::move(target))) {}

QString FolderReplacer::hiddenStampName(qint64 seconds, const QString& suffix)
{
    return QLatin1Char('.') + QString::number(quint64(seconds)) + suffix;
}

bool FolderReplacer::removeTree(const QString& path)
{
    if (path.isEmpty())
        return true;
    const fs::path root(QFile::encodeName(path).toStdString());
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

QStringList FolderReplacer::contentListing(const QString& root)
{
    QStringList lines;
    const fs::path base(QFile::encodeName(root).toStdString());
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(base, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        const QString relative = QFile::decodeName(QByteArray::fromStdString(fs::relative(path, base).string()));
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            lines.append(relative + QLatin1String(" unreadable"));
            continue;
        }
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
    lines.sort();
    return lines;
}

FolderReplacer::Result FolderReplacer::replaceWith(const QString& source)
{
    const QString parent = QFileInfo(target_).absolutePath();
    const QDir folder(parent);

    qint64 seconds = QDateTime::currentSecsSinceEpoch() + kSecondsFrom1904To1970;
    QString incoming;
    QString backup;
    for (int attempt = 0; attempt < kMaximumStampAttempts; ++attempt, ++seconds) {
        incoming = folder.filePath(hiddenStampName(seconds, QLatin1String(kIncomingSuffix)));
        backup = folder.filePath(hiddenStampName(seconds, QString()));
        if (!exists(incoming) && !exists(backup))
            break;
        incoming.clear();
    }
    if (incoming.isEmpty())
        return {false, kNoFreeNameMessage.arg(target_)};

    std::error_code error;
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

    QString reason;
    if (!renameNoReplace(target_, backup, reason)) {
        removeTree(incoming);
        return {false, kSetAsideMessage.arg(target_, reason)};
    }

    // From here on a failure puts the backup back under the target's name.
    auto rollBack = [&](QString message, bool newInPlace) -> Result {
        QString ignored;
        if (newInPlace && !renameNoReplace(target_, incoming, ignored))
            removeTree(target_);
        if (!renameNoReplace(backup, target_, ignored))
            message += kLostMessage.arg(backup);
        removeTree(incoming);
        return {false, message};
    };
    if (injected(Step::SetAside))
        return rollBack(kInjectedMessage.arg(target_), false);
    if (!renameNoReplace(incoming, target_, reason))
        return rollBack(kPutInPlaceMessage.arg(target_, reason), false);
    if (injected(Step::PutInPlace))
        return rollBack(kInjectedMessage.arg(target_), true);

    if (!removeTree(backup))
        pl::systemLog(kBackupLeftLog.arg(backup));
    return {true, {}};
}

#include "updater/install/FileSetReplacer.h"

#include "updater/install/FolderReplacer.h"
#include "platform/renames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kSecondsFrom1904To1970 = 2082844800;

const QString kMissingMessage = QStringLiteral("The update holds no file “%1” to put in %2; nothing was replaced.");
const QString kNotAFileMessage =
    QStringLiteral("“%1” in %2 is not a plain file, so it is not replaced; nothing was replaced.");
const QString kCopyMessage = QStringLiteral("The new “%1” could not be written in %2; nothing was replaced.");
const QString kSwapMessage =
    QStringLiteral("The new “%1” could not be put in place in %2; the old files are back as they were.");

enum class Kind { Missing, File, Other };

Kind kindOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::Missing;
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

bool copyAndSync(const QString& source, const QString& target)
{
    if (!QFile::copy(source, target))
        return false;
    const int descriptor = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    return pl::renameWithoutReplacing(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                                      QFile::encodeName(to).constData())
           == 0;
}

struct Swap {
    QString target, incoming, backup;
    bool setAside = false;
    bool inPlace = false;
};

}  // namespace

FileSetReplacer::FileSetReplacer(QString folder, QStringList names) : folder_(std::move(folder)), names_(std::move(names)) {}

FileSetReplacer::Result FileSetReplacer::replaceWith(const QString& sourceFolder)
{
    const QDir folder(folder_);
    const QDir source(sourceFolder);
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() + kSecondsFrom1904To1970;
    std::vector<Swap> swaps;
    for (const QString& name : names_) {
        if (kindOf(source.filePath(name)) != Kind::File)
            return {false, kMissingMessage.arg(name, folder_)};
        const Kind existing = kindOf(folder.filePath(name));
        if (existing == Kind::Other)
            return {false, kNotAFileMessage.arg(name, folder_)};
        Swap swap;
        swap.target = folder.filePath(name);
        swap.incoming = folder.filePath(FolderReplacer::hiddenStampName(seconds, QLatin1Char('-') + name + QLatin1String(".incoming")));
        swap.backup = existing == Kind::File
                          ? folder.filePath(FolderReplacer::hiddenStampName(seconds, QLatin1Char('-') + name))
                          : QString();
        swaps.push_back(swap);
    }
    const auto undo = [&swaps] {
        for (Swap& swap : swaps) {
            if (swap.inPlace)
                QFile::remove(swap.target);
            if (swap.setAside)
                ::rename(QFile::encodeName(swap.backup).constData(), QFile::encodeName(swap.target).constData());
            QFile::remove(swap.incoming);
        }
    };
    for (Swap& swap : swaps) {
        if (kindOf(swap.incoming) != Kind::Missing || (!swap.backup.isEmpty() && kindOf(swap.backup) != Kind::Missing)
            || !copyAndSync(source.filePath(QDir(folder_).relativeFilePath(swap.target)), swap.incoming)) {
            undo();
            return {false, kCopyMessage.arg(QDir(folder_).relativeFilePath(swap.target), folder_)};
        }
    }
    for (Swap& swap : swaps) {
        if (!swap.backup.isEmpty()) {
            swap.setAside = renameNoReplace(swap.target, swap.backup);
            if (!swap.setAside) {
                undo();
                return {false, kSwapMessage.arg(QDir(folder_).relativeFilePath(swap.target), folder_)};
            }
        }
        swap.inPlace = renameNoReplace(swap.incoming, swap.target);
        if (!swap.inPlace) {
            undo();
            return {false, kSwapMessage.arg(QDir(folder_).relativeFilePath(swap.target), folder_)};
        }
    }
    for (const Swap& swap : swaps)
        if (!swap.backup.isEmpty())
            QFile::remove(swap.backup);
    return {true, {}};
}

/*
 * Replaces a set of files in one folder as a unit, using Swap records that hold each file's paths
 * and how far it has got. replaceWith() checks both folders, picks hidden names that are free for
 * the whole set and writes the note; a return up to there has nothing to undo. From the first copy
 * on, each failure goes through failed(), where undo() reads the flags in the records and reverses
 * the steps they stand for. A flag must therefore be set as soon as its step is done, before
 * anything else can fail.
 */
#include "updater/install/FileSetReplacer.h"

#include "platform/renames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// 66 years of 365 days and 17 leap days make 24107 days of 86400 seconds.
constexpr qint64 kSecondsFrom1904To1970 = 2082844800;
constexpr int kMaximumStampAttempts = 1000;

const QString kMissingMessage = QStringLiteral("The update holds no file “%1” to put in %2; nothing was replaced.");
const QString kNotAFileMessage =
    QStringLiteral("“%1” in %2 is not a plain file, so it is not replaced; nothing was replaced.");
const QString kNoFreeNameMessage = QStringLiteral("No free names could be found in %1; nothing was replaced.");
const QString kNoteMessage = QStringLiteral("The installation could not note its steps in %1: %2; nothing was replaced.");
const QString kCopyMessage = QStringLiteral("The new “%1” could not be written in %2; nothing was replaced.");
const QString kSwapMessage =
    QStringLiteral("The new “%1” could not be put in place in %2; the old files are back as they were.");
const QString kNotBackMessage =
    QStringLiteral(" Not every old file could be put back; the next start of Sorvane or QVUpdate puts them back.");
const QString kInjectedMessage = QStringLiteral("The installation was stopped before the files in %1 were replaced.");

enum class Kind { Missing, File, Other };

// Looks at the item itself and not at what a link points to, so a link to a file is Other. An
// error besides ENOENT gives Other too: a path that cannot be examined is neither replaced nor
// taken for a free name.
Kind kindOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

// QFile::copy refuses a target that exists. The sync brings the new contents to disk before a
// rename gives them the program's name; without it a power cut could leave that name on a file
// whose data never arrived. A partial copy stays here and is removed by undo().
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

// Swaps the two files' names in one step; 0 or an errno.
int exchange(const QString& one, const QString& other)
{
    // errno is read inside the same expression, before the temporary byte arrays are freed and
    // could change it.
    return ::renameat2(AT_FDCWD, QFile::encodeName(one).constData(), AT_FDCWD, QFile::encodeName(other).constData(),
                       RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

// With these errors the exchange itself is not available, so plain renames can still do the work.
// Another errno means that this swap failed, and the whole set is undone.
bool volumeCannotExchange(int failure)
{
    return failure == EINVAL || failure == ENOSYS || failure == EOPNOTSUPP;
}

// A file goes one of two ways: exchanged alone, or setAside and then inPlace. A file with no old
// version only gets inPlace, which is how undo() knows that its target may be deleted.
struct Swap {
    QString name, target, incoming, backup;  // backup: "" where there is no old file
    bool exchanged = false;  // the old file now holds the incoming name
    bool setAside = false;
    bool inPlace = false;
};

// With seconds 3782844800 and the name “tool”, the copy is “.3782844800-tool.incoming” and the old
// file's place “.3782844800-tool”. The name in the suffix keeps the files of one set apart, as
// they share the stamp.
std::vector<Swap> swapsAt(const QDir& folder, const QStringList& names, qint64 seconds)
{
    std::vector<Swap> swaps;
    for (const QString& name : names) {
        Swap swap;
        swap.name = name;
        swap.target = folder.filePath(name);
        const QString suffix = QLatin1Char('-') + name;
        swap.incoming = folder.filePath(FolderReplacer::hiddenStampName(seconds, suffix + QLatin1String(".incoming")));
        if (kindOf(swap.target) == Kind::File)
            swap.backup = folder.filePath(FolderReplacer::hiddenStampName(seconds, suffix));
        swaps.push_back(swap);
    }
    return swaps;
}

// One taken name rules out the stamp for the whole set, so that all hidden names of one
// installation carry the same number.
bool namesFree(const std::vector<Swap>& swaps)
{
    for (const Swap& swap : swaps) {
        if (kindOf(swap.incoming) != Kind::Missing || (!swap.backup.isEmpty() && kindOf(swap.backup) != Kind::Missing))
            return false;
    }
    return true;
}

// False when an old file stays under a hidden name; the note then stays for the next start to put right.
bool undo(std::vector<Swap>& swaps)
{
    bool allBack = true;
    for (Swap& swap : swaps) {
        // After the swap back the incoming name holds the new copy again, which the end of this
        // loop removes. If it fails, exchanged stays true and so keeps the old file, still under
        // the incoming name, from being deleted there.
        if (swap.exchanged && exchange(swap.incoming, swap.target) == 0)
            swap.exchanged = false;
        // Where an old file was set aside, the new one has to give up the target's name first,
        // because renameNoReplace() does not put the backup over it.
        if (swap.inPlace && !swap.setAside)
            QFile::remove(swap.target);  // a new file with no old version
        else if (swap.inPlace && renameNoReplace(swap.target, swap.incoming))
            swap.inPlace = false;
        if (swap.setAside && !swap.inPlace && renameNoReplace(swap.backup, swap.target))
            swap.setAside = false;
        allBack = allBack && !swap.exchanged && !swap.setAside;
        if (!swap.exchanged && !swap.setAside)
            QFile::remove(swap.incoming);
    }
    return allBack;
}

FileSetReplacer::Result failed(std::vector<Swap>& swaps, const QString& message)
{
    if (undo(swaps))
        return {false, message};
    return {false, message + kNotBackMessage, true};
}

}  // namespace

FileSetReplacer::FileSetReplacer(QString folder, QStringList names, pl::InstallNote note)
    : folder_(std::move(folder)), names_(std::move(names)), note_(std::move(note))
{
}

FileSetReplacer::Result FileSetReplacer::replaceWith(const QString& sourceFolder)
{
    const QDir folder(folder_);
    const QDir source(sourceFolder);
    // The whole set is checked before anything is written. A target that is missing passes: its
    // file is simply new in this folder.
    for (const QString& name : names_) {
        if (kindOf(source.filePath(name)) != Kind::File)
            return {false, kMissingMessage.arg(name, folder_)};
        if (kindOf(folder.filePath(name)) == Kind::Other)
            return {false, kNotAFileMessage.arg(name, folder_)};
    }
    qint64 seconds = QDateTime::currentSecsSinceEpoch() + kSecondsFrom1904To1970;
    std::vector<Swap> swaps;
    // Each try moves on by one second. An empty names_ gives an empty list at every try and so
    // ends in the message below as well.
    for (int attempt = 0; attempt < kMaximumStampAttempts && swaps.empty(); ++attempt, ++seconds) {
        swaps = swapsAt(folder, names_, seconds);
        if (!namesFree(swaps))
            swaps.clear();
    }
    if (swaps.empty())
        return {false, kNoFreeNameMessage.arg(folder_)};

    note_.files.clear();
    for (const Swap& swap : swaps) {
        // An empty digest counts as a read failure only where there is an old file; for a new name
        // it just says that there was none.
        const QByteArray oldDigest = swap.backup.isEmpty() ? QByteArray() : pl::fileDigest(swap.target);
        const QByteArray newDigest = pl::fileDigest(source.filePath(swap.name));
        if ((!swap.backup.isEmpty() && oldDigest.isEmpty()) || newDigest.isEmpty())
            return {false, kCopyMessage.arg(swap.name, folder_)};
        note_.files.append({swap.target, swap.incoming, swap.backup, oldDigest, newDigest});
    }
    if (QString why; !pl::writeInstallNote(note_, &why))
        return {false, kNoteMessage.arg(folder_, why)};

    for (Swap& swap : swaps) {
        if (!copyAndSync(source.filePath(swap.name), swap.incoming)) {
            return failed(swaps, kCopyMessage.arg(swap.name, folder_));
        }
    }
    if (injected(Step::Copied)) {
        return failed(swaps, kInjectedMessage.arg(folder_));
    }
    // One step per file where the volume can, so that no kill finds a program's place empty.
    bool canExchange = true;
    for (Swap& swap : swaps) {
        // The first refusal by the volume clears canExchange, so this file and the later ones take
        // the two renames. A file with no old version has nothing to swap with and goes straight
        // to the last rename.
        if (canExchange && !swap.backup.isEmpty()) {
            const int failure = exchange(swap.incoming, swap.target);
            swap.exchanged = failure == 0;
            if (swap.exchanged) {
                if (injected(Step::Exchanged)) {
                    return failed(swaps, kInjectedMessage.arg(folder_));
                }
                continue;
            }
            if (!volumeCannotExchange(failure)) {
                return failed(swaps, kSwapMessage.arg(swap.name, folder_));
            }
            canExchange = false;
        }
        if (!swap.backup.isEmpty()) {
            swap.setAside = renameNoReplace(swap.target, swap.backup);
            if (!swap.setAside || injected(Step::SetAside)) {
                return failed(swaps, swap.setAside ? kInjectedMessage.arg(folder_) : kSwapMessage.arg(swap.name, folder_));
            }
        }
        swap.inPlace = renameNoReplace(swap.incoming, swap.target);
        if (!swap.inPlace || injected(Step::PutInPlace)) {
            return failed(swaps, swap.inPlace ? kInjectedMessage.arg(folder_) : kSwapMessage.arg(swap.name, folder_));
        }
    }
    // undo() needs the old files until the last swap is done, so none is removed earlier. After an
    // exchange the old file has the incoming name, otherwise the backup name.
    for (const Swap& swap : swaps) {
        if (swap.exchanged)
            QFile::remove(swap.incoming);
        else if (!swap.backup.isEmpty())
            QFile::remove(swap.backup);
    }
    return {true, {}};
}

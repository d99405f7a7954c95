/*
 * Unpacks a .tar.gz, .tar.xz or .zip archive into a folder through libarchive and stops at the
 * first entry that breaks its rules. The file name selects the reader. Then unpack takes one entry
 * after another: it checks path, link target, type, rights and declared size, and only then roots
 * the path at the folder and hands header and data to the disk writer. A failure returns at once
 * with a message and leaves in place what was unpacked before, so the caller has to deal with a
 * half-filled folder.
 */
#include "updater/install/ArchiveUnpacker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>

namespace {

enum class Kind { None, TarGz, TarXz, Zip };

constexpr size_t kReadBlockSize = 64 * 1024;

const QString kDiskImageMessage = QStringLiteral(
    "“%1” is a disk image, which cannot be mounted here: updates are installed from .tar.xz, .tar.gz or "
    ".zip archives.");
const QString kUnknownKindMessage =
    QStringLiteral("“%1” is not an archive that can be installed: updates come as .tar.xz, .tar.gz or .zip archives.");
const QString kOpenMessage = QStringLiteral("The archive “%1” is damaged or not of its kind: %2");
const QString kDamagedMessage = QStringLiteral("The archive “%1” is damaged: %2");
const QString kOutsideMessage =
    QStringLiteral("The archive “%1” holds an entry “%2” that points outside its folder; nothing was installed.");
const QString kLinkOutMessage = QStringLiteral(
    "The archive “%1” holds a link “%2” to “%3”, outside its folder; nothing was installed.");
const QString kSpecialEntryMessage = QStringLiteral(
    "The archive “%1” holds an entry “%2” that is not a plain file, folder or link; nothing was installed.");
const QString kPrivilegedEntryMessage = QStringLiteral(
    "The archive “%1” holds an entry “%2” that would run with other rights (setuid or setgid); nothing was "
    "installed.");
const QString kTooLargeMessage = QStringLiteral("The archive “%1” unpacks to more than the allowed size.");
const QString kTooManyMessage = QStringLiteral("The archive “%1” holds more entries than allowed.");
const QString kWriteMessage = QStringLiteral("The entry “%2” of the archive “%1” could not be unpacked: %3");

// Only the file name is looked at, in any letter case. unpack then enables the reader for that one
// kind, so a misnamed archive fails there instead of being read as another kind.
Kind kindOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    if (name.endsWith(QLatin1String(".tar.gz")))
        return Kind::TarGz;
    if (name.endsWith(QLatin1String(".tar.xz")))
        return Kind::TarXz;
    if (name.endsWith(QLatin1String(".zip")))
        return Kind::Zip;
    return Kind::None;
}

QString errorText(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

// libarchive gives null when the stored name cannot be turned into UTF-8; the raw bytes are then
// decoded with the local encoding. With neither, the result is empty, which isContainedPath
// refuses.
QString entryPathOf(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry))
        return QFile::decodeName(raw);
    return {};
}

// "app//./lib/" gives "app" and "lib". A ".." is kept, because the two containment checks have to
// see it.
QStringList pathComponents(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

}  // namespace

QString ArchiveUnpacker::checkKind(const QString& archivePath)
{
    const QString name = QFileInfo(archivePath).fileName();
    if (kindOf(archivePath) != Kind::None)
        return {};
    if (name.endsWith(QLatin1String(".dmg"), Qt::CaseInsensitive))
        return kDiskImageMessage.arg(name);
    return kUnknownKindMessage.arg(name);
}

bool ArchiveUnpacker::isContainedPath(const QString& entryPath)
{
    if (entryPath.isEmpty() || entryPath.startsWith(QLatin1Char('/')) || entryPath.contains(QChar(0)))
        return false;
    const QStringList parts = pathComponents(entryPath);
    if (parts.isEmpty())
        return false;
    // Refuses ".." anywhere, even in "a/../b", which looks contained: where that leads depends on
    // what "a" is on disk, and it may be a link.
    return !parts.contains(QLatin1String(".."));
}

bool ArchiveUnpacker::isContainedLink(const QString& entryPath, const QString& linkTarget)
{
    if (!isContainedPath(entryPath) || linkTarget.isEmpty() || linkTarget.startsWith(QLatin1Char('/')))
        return false;
    // Leading ".." steps climb from the link's folder, and never out of the application folder (the
    // archive's first level), whose neighbours at the place it is installed are not the archive's;
    // after the first plain name no ".." may follow, since it would climb out of whatever a link on
    // the way points at.
    qsizetype depth = pathComponents(entryPath).size() - 2;
    bool descending = false;
    for (const QString& part : pathComponents(linkTarget)) {
        if (part == QLatin1String("..")) {
            // For the link "app/lib/x" depth starts at 3 - 2 = 1: "../y" brings it to 0 and stays
            // in "app", while "../../y" brings it to -1 and is refused. For "app/x" it starts at
            // 0, so no ".." is allowed. "sub/../y" is refused through descending.
            if (descending || --depth < 0)
                return false;
        } else {
            descending = true;
        }
    }
    return true;
}

ArchiveUnpacker::Result ArchiveUnpacker::unpack(const QString& archivePath, const QString& folder)
{
    const QString name = QFileInfo(archivePath).fileName();
    const Kind kind = kindOf(archivePath);
    if (kind == Kind::None)
        return {false, checkKind(archivePath)};

    ArchivePtr reader(archive_read_new(), &archive_read_free);
    if (kind == Kind::Zip) {
        // The central directory at the end lists every entry: a cut-off archive has none.
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        if (kind == Kind::TarGz)
            archive_read_support_filter_gzip(reader.get());
        else
            archive_read_support_filter_xz(reader.get());
    }
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlockSize)
        != ARCHIVE_OK)
        return {false, kOpenMessage.arg(name, errorText(reader.get()))};

    // Paths are rooted at the folder by us (so the absolute-path flag of libarchive cannot be used);
    // every entry is checked before its path is rooted.
    ArchivePtr writer(archive_write_disk_new(), &archive_write_free);
    // SECURE_SYMLINKS refuses to write through a link that an earlier entry has set up, which a
    // check of the entry's name alone cannot see. NO_OVERWRITE leaves existing files as they are.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME);
    const QString root = QDir(folder).absolutePath();

    qint64 unpackedBytes = 0;
    int entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's result codes fall as the trouble grows, so this lets warnings pass and
        // stops at failed and fatal results. The comparisons with ARCHIVE_WARN below work the same
        // way.
        if (status < ARCHIVE_WARN)
            return {false, kDamagedMessage.arg(name, errorText(reader.get()))};
        if (++entries > kMaximumEntries)
            return {false, kTooManyMessage.arg(name)};

        const QString entryPath = entryPathOf(entry);
        if (!isContainedPath(entryPath))
            return {false, kOutsideMessage.arg(name, entryPath)};
        const mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const QString linkPath = QString::fromUtf8(hardlink);
            // A hard link names its target by the path from the archive's root, so the target is
            // checked like an entry path and rooted the same way; left relative, it would be
            // looked up from the working directory.
            if (!isContainedPath(linkPath))
                return {false, kOutsideMessage.arg(name, linkPath)};
            archive_entry_copy_hardlink(entry,
                                        QFile::encodeName(root + QLatin1Char('/') + pathComponents(linkPath).join(QLatin1Char('/'))).constData());
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            const QString linkTarget = target ? QString::fromUtf8(target) : QString();
            // The target is checked but not rooted, since a symbolic link is resolved from its own
            // folder.
            if (!isContainedLink(entryPath, linkTarget))
                return {false, kLinkOutMessage.arg(name, entryPath, linkTarget)};
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return {false, kSpecialEntryMessage.arg(name, entryPath)};
        }
        if (archive_entry_mode(entry) & (S_ISUID | S_ISGID))
            return {false, kPrivilegedEntryMessage.arg(name, entryPath)};
        // Keeps only the read, write and execute bits, so a sticky 01755 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        // The declared size is compared with what is left, because adding a huge size to the count
        // could overflow. With a limit of 100 and 70 unpacked, a declared 31 is refused and 30
        // passes.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaximumUnpackedBytes - unpackedBytes)
            return {false, kTooLargeMessage.arg(name)};

        const QString rooted = root + QLatin1Char('/') + pathComponents(entryPath).join(QLatin1Char('/'));
        archive_entry_copy_pathname(entry, QFile::encodeName(rooted).constData());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return {false, kWriteMessage.arg(name, entryPath, errorText(writer.get()))};

        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return {false, kDamagedMessage.arg(name, errorText(reader.get()))};
            // A declared size may be absent or wrong, so the bytes that really come are counted
            // over all entries, and before the block is written.
            unpackedBytes += qint64(size);
            if (unpackedBytes > kMaximumUnpackedBytes)
                return {false, kTooLargeMessage.arg(name)};
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                return {false, kWriteMessage.arg(name, entryPath, errorText(writer.get()))};
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return {false, kWriteMessage.arg(name, entryPath, errorText(writer.get()))};
    }
    // Closing carries out work put off until the folders were filled, such as setting their times,
    // so it can still fail. No single entry is to blame then, hence the empty name.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return {false, kWriteMessage.arg(name, QString(), errorText(writer.get()))};
    return {true, {}};
}

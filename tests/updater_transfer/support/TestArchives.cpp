#include "tests/updater_transfer/support/TestArchives.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <unistd.h>

namespace updater_test {
namespace {

la_ssize_t appendBytes(archive*, void* context, const void* buffer, size_t length)
{
    static_cast<QByteArray*>(context)->append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

const QByteArray kScript = "#!/bin/sh\n[ -n \"$1\" ] && printf '%s' \"$(cat \"$(dirname \"$0\")/Resources/version.txt\")\" > \"$1\"\nexit 0\n";

}  // namespace

QString archiveExtension(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::TarGz: return QStringLiteral(".tar.gz");
    case ArchiveFormat::TarXz: return QStringLiteral(".tar.xz");
    case ArchiveFormat::Zip: return QStringLiteral(".zip");
    }
    return {};
}

QByteArray buildArchive(ArchiveFormat format, const QList<ArchiveEntry>& entries)
{
    QByteArray bytes;
    archive* writer = archive_write_new();
    bool ok = true;
    if (format == ArchiveFormat::Zip) {
        ok = archive_write_set_format_zip(writer) == ARCHIVE_OK;
    } else {
        ok = archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK
             && (format == ArchiveFormat::TarGz ? archive_write_add_filter_gzip(writer)
                                                : archive_write_add_filter_xz(writer))
                    == ARCHIVE_OK;
    }
    archive_write_set_bytes_in_last_block(writer, 1);
    ok = ok && archive_write_open(writer, &bytes, nullptr, &appendBytes, nullptr) == ARCHIVE_OK;
    for (const ArchiveEntry& item : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.path.toUtf8().constData());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (item.kind) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, mode_t(item.mode));
            archive_entry_set_size(entry, item.content.size());
            break;
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, mode_t(item.mode == 0644 ? 0755 : item.mode));
            break;
        case ArchiveEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, item.linkTarget.toUtf8().constData());
            break;
        }
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        if (ok && item.kind == ArchiveEntry::File && !item.content.isEmpty())
            ok = archive_write_data(writer, item.content.constData(), size_t(item.content.size()))
                 == la_ssize_t(item.content.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok ? bytes : QByteArray();
}

QList<ArchiveEntry> fakeApplicationEntries(const QString& appName, const QString& executableName,
                                           const QString& version)
{
    const QString root = appName + QStringLiteral(".app/");
    return {
        {ArchiveEntry::Folder, root, {}, {}, 0755},
        {ArchiveEntry::File, root + executableName, kScript, {}, 0755},
        {ArchiveEntry::Folder, root + QStringLiteral("Resources/"), {}, {}, 0755},
        {ArchiveEntry::File, root + QStringLiteral("Resources/version.txt"), version.toUtf8(), {}, 0644},
        {ArchiveEntry::Symlink, root + QStringLiteral("Resources/current"), {}, QStringLiteral("version.txt"), 0777},
    };
}

bool writeFakeApplication(const QString& folder, const QString& executableName, const QString& version)
{
    if (!QDir().mkpath(folder + QStringLiteral("/Resources")))
        return false;
    QFile script(folder + QLatin1Char('/') + executableName);
    QFile text(folder + QStringLiteral("/Resources/version.txt"));
    if (!script.open(QIODevice::WriteOnly) || script.write(kScript) != kScript.size() || !text.open(QIODevice::WriteOnly)
        || text.write(version.toUtf8()) < 0)
        return false;
    script.close();
    text.close();
    return QFile::setPermissions(script.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                        | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                        | QFileDevice::ExeOther)
           && QFile::link(QStringLiteral("version.txt"), folder + QStringLiteral("/Resources/current"));
}

QStringList treeListing(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        QString line = base.relativeFilePath(path);
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            lines.append(line + QStringLiteral(" ?"));
            continue;
        }
        line += QLatin1Char(' ') + QString::number(info.st_mode, 8);
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            line += QStringLiteral(" -> ") + QFile::decodeName(QByteArray(target, size > 0 ? int(size) : 0));
        } else if (S_ISREG(info.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            line += QLatin1Char(' ') + QString::number(qint64(info.st_size)) + QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        lines.append(line);
    }
    lines.sort();
    return lines;
}

}  // namespace updater_test

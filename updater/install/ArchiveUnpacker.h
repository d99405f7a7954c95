#pragma once
#include <QString>

// Unpacks an update archive (.tar.xz, .tar.gz or .zip) into an empty folder with libarchive.
// Refuses the whole archive at the first entry that would leave the folder (absolute paths, "..",
// links pointing out), that is not a plain file, folder or link (devices, fifos, setuid/setgid),
// or that goes over the size limits.
class ArchiveUnpacker {
public:
    static constexpr qint64 kMaximumUnpackedBytes = qint64(4) * 1024 * 1024 * 1024;
    static constexpr int kMaximumEntries = 100000;

    struct Result {
        bool succeeded = false;
        QString message;
    };

    // "" when the file's name is one of the kinds unpacked here; otherwise why not.
    static QString checkKind(const QString& archivePath);
    // folder must exist and be empty; after a failure it may hold part of the archive.
    static Result unpack(const QString& archivePath, const QString& folder);

    // Whether an entry's path (as the archive holds it) names something inside the folder.
    static bool isContainedPath(const QString& entryPath);
    // Whether a link at entryPath pointing at linkTarget stays inside the folder.
    static bool isContainedLink(const QString& entryPath, const QString& linkTarget);
};

/*
 * Finds out from the disk which files beside the client program belong to the application. One
 * function tells whether the folder holds no foreign program, and the other reads the install
 * manifest for the names of the application's own files. They share no state and change nothing.
 */
#include "updater/install/ApplicationFolder.h"

#include "platform/outsidefile.h"

#include <QDir>
#include <QFileInfo>

namespace application_folder {

namespace {
constexpr qint64 kManifestLimit = 64 * 1024;
}

bool isApplicationFolderOfItsOwn(const QString& folder, const QString& clientProgram)
{
    const QDir dir(folder);
    if (!dir.exists() || clientProgram.isEmpty() || !QFileInfo(dir.filePath(clientProgram)).isFile())
        return false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A link counts as a program whatever it points at, so a foreign link to a plain file also
        // rules the folder out.
        const bool program = entry.isExecutable() || entry.isSymLink();
        if (program && entry.fileName() != clientProgram && entry.fileName() != kUpdaterProgramName)
            return false;
    }
    return true;
}

QStringList ownFilesFromManifest(const QString& folder, const QString& clientProgram)
{
    const QFileInfo folderInfo(folder);
    const QString prefix = folderInfo.absolutePath();
    const std::optional<QByteArray> manifest =
        pl::readOutsideFile(QDir(prefix).filePath(kInstallManifestPath), kManifestLimit);
    if (!manifest)
        return {};
    const QString folderName = folderInfo.fileName();
    QStringList names;
    for (const QByteArray& rawLine : manifest->split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
        // For the folder "/opt/app" the line "app/client" gives the name "client", while
        // "app/lib/x.so" is skipped because the part before its last slash is "app/lib".
        if (slash <= 0 || line.left(slash) != folderName)
            continue;
        const QString name = line.mid(slash + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || names.contains(name))
            continue;
        names.append(name);
    }
    if (!names.contains(clientProgram))
        return {};
    return names;
}

}  // namespace application_folder

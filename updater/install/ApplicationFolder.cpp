#include "updater/install/ApplicationFolder.h"

#include <QDir>
#include <QFileInfo>

namespace application_folder {

bool isApplicationFolderOfItsOwn(const QString& folder, const QString& clientProgram)
{
    const QDir dir(folder);
    if (!dir.exists() || clientProgram.isEmpty() || !QFileInfo(dir.filePath(clientProgram)).isFile())
        return false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool program = entry.isExecutable() || entry.isSymLink();
        if (program && entry.fileName() != clientProgram && entry.fileName() != kUpdaterProgramName)
            return false;
    }
    return true;
}

}  // namespace application_folder

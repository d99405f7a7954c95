#pragma once
#include <QString>
#include <QStringList>

namespace application_folder {

inline const QString kUpdaterProgramName = QStringLiteral("QVUpdate");
// Written by `cmake --install` below the prefix: the files that are the application's own, one path a
// line relative to the prefix.
inline const QString kInstallManifestPath = QStringLiteral("share/sorvane/install-manifest");

// True when folder can be replaced as a whole by a new version: it is the folder of the application alone,
// so no program other than the application's (clientProgram) and the updater sits in it. A shared folder
// of programs (/usr/bin, ~/.local/bin) is never taken, whoever may write to it.
bool isApplicationFolderOfItsOwn(const QString& folder, const QString& clientProgram);

// The names of the files in folder that the install manifest of folder's prefix (its parent) lists as the
// application's own; empty when there is no readable manifest or it does not list clientProgram there.
// Only plain names directly in folder count.
QStringList ownFilesFromManifest(const QString& folder, const QString& clientProgram);

}  // namespace application_folder

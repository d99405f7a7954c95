#pragma once
#include <QString>

namespace application_folder {

inline const QString kUpdaterProgramName = QStringLiteral("QVUpdate");

// True when folder can be replaced as a whole by a new version: it is the folder of the application alone,
// so no program other than the application's (clientProgram) and the updater sits in it. A shared folder
// of programs (/usr/bin, ~/.local/bin) is never taken, whoever may write to it.
bool isApplicationFolderOfItsOwn(const QString& folder, const QString& clientProgram);

}  // namespace application_folder

/*
 * Declares the keys that updater code hands to updaterString, which looks them up in the table
 * named here. The values are identifiers and not display text, so a changed spelling no longer
 * matches its table entry. The size formatter takes its units from here, and the window its close
 * title and its text for absent notes.
 */
#pragma once
#include <QString>

// QVUpdate's own strings table and the keys it looks up.
inline const QString kUpdaterStringsTable = QStringLiteral("QVUpdate");

inline const QString kLaunchDirectlyErrKey = QStringLiteral("launchDirectlyErr");
inline const QString kLaunchDirectlyMessKey = QStringLiteral("launchDirectlyMess");
inline const QString kOKKeyU = QStringLiteral("OK");
inline const QString kInstallKey = QStringLiteral("Install");
inline const QString kDownloadKey = QStringLiteral("download");
inline const QString kCancelKey = QStringLiteral("cancel");
// Shown in place of the release notes when the selected item has none.
inline const QString kNoDescriptionKey = QStringLiteral("noDescription");
inline const QString kCheckErrKey = QStringLiteral("checkErr");
inline const QString kNoUpdateFoundKey = QStringLiteral("noUpdateFound");
inline const QString kSuccessfulDownloadKey = QStringLiteral("successfulDownload");
inline const QString kSuccessfulMessKey = QStringLiteral("successfulMess");
// Differs from the next key only in the case of its first letter; the two are separate keys, so
// keep both spellings exact.
inline const QString kContinueLowerKey = QStringLiteral("continue");
inline const QString kContinueKey = QStringLiteral("Continue");
inline const QString kCloseKey = QStringLiteral("Close");
inline const QString kQuitKey = QStringLiteral("Quit");
inline const QString kDownloadInCourseKey = QStringLiteral("downloadInCourse");
inline const QString kDownloadInCourseMessKey = QStringLiteral("downloadInCourseMess");
inline const QString kDownloadErrKey = QStringLiteral("downloadErr");
inline const QString kLockedLocationKey = QStringLiteral("lockedLocation");
inline const QString kAskForApplicationKey = QStringLiteral("ask_for_application");
// Why the application's folder cannot be updated where it is.
inline const QString kClientNotRunningKey = QStringLiteral("clientNotRunning");
inline const QString kNoProgramInFolderKey = QStringLiteral("noProgramInFolder");
inline const QString kSharedFolderKey = QStringLiteral("sharedFolder");
inline const QString kNotWritableKey = QStringLiteral("notWritable");
inline const QString kCloseToContinueKey = QStringLiteral("close_to_continue");
inline const QString kSuccessfulInstalledKey = QStringLiteral("successfulInstalled");
inline const QString kUnsuccessfulInstalledKey = QStringLiteral("unsuccessfulInstalled");
inline const QString kUnsuccessfulInstalledMessKey = QStringLiteral("unsuccessfulInstalledMess");
// A key like the others: it is looked up as text and never used as a number.
inline const QString kErrorTitleKey = QStringLiteral("-1003");
// An ending rather than a whole key: "downloadInCourse" plus this gives "downloadInCourseMess".
// Not all message keys follow that pattern, as "launchDirectlyErr" goes with "launchDirectlyMess".
inline const QString kMessSuffix = QStringLiteral("Mess");
// sizeToFormatString appends the text of these four unit keys directly to the number, so a space
// between them has to come from the table's text.
inline const QString kByteKey = QStringLiteral("byte");
inline const QString kKbKey = QStringLiteral("Kb");
inline const QString kMbKey = QStringLiteral("Mb");
inline const QString kGbKey = QStringLiteral("Gb");
inline const QString kStoppedKey = QStringLiteral("stopped");
inline const QString kAddressWithUserNameKey = QStringLiteral("addressWithUserName");

// The text of key in QVUpdate's table; an empty key gives an empty text.
QString updaterString(const QString& key);

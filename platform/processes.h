#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// The running applications of this user, as far as we can name them by a bundle identifier.
// Only our own programs are known: an executable "Sorvane" is "org.sorvane.Sorvane", "QVUpdate" is
// "org.sorvane.QVUpdate"; other programs have no bundle identifier, so no other application is found.
namespace pl {

// Both halves 0 means no process; otherwise lowLongOfPSN is the process id.
struct ProcessSerialNumber {
    quint32 highLongOfPSN = 0;
    quint32 lowLongOfPSN = 0;
};

inline const QString kSorvaneExecutable = QStringLiteral("Sorvane");
inline const QString kUpdaterExecutable = QStringLiteral("QVUpdate");
inline const QString kSorvaneBundleIdentifier = QStringLiteral("org.sorvane.Sorvane");
inline const QString kUpdaterBundleIdentifier = QStringLiteral("org.sorvane.QVUpdate");

// The next process of this user after psn (in process-id order), written into psn; false, and psn
// set to no process, at the end.
bool getNextProcess(ProcessSerialNumber& psn);
// The bundle identifier of a process; nullopt when it is gone or cannot be named.
// This process is named by bundleIdentifier().
std::optional<QString> processBundleIdentifier(const ProcessSerialNumber& psn);
// The process whose window is active: this process while one of its windows is; false otherwise.
bool getFrontProcess(ProcessSerialNumber& psn);
// Whether one of this program's windows is active; set by a program with windows (platform/ui's
// installDesktopServices), so that a program without any is never the front process.
void setHasActiveWindow(bool (*hasActiveWindow)());
// The bundle identifier of an executable name; nullopt for programs that are not ours.
std::optional<QString> bundleIdentifierForExecutable(const QString& executableName);

}  // namespace pl

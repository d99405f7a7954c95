#pragma once
#include <QLoggingCategory>
#include <QString>

// The running system as the programs see it: its version, the beep, the system log.
namespace pl {

// Mac system version code the code paths test against; 0x1068 unless a test sets another.
inline constexpr int kDefaultSystemVersion = 0x1068;
int systemVersion();
void setSystemVersion(int version);

// The short alert sound for small refusals; safe from any thread. Silent until a program with windows
// sets the sound (platform/ui's installDesktopServices).
void beep();
void setBeepSound(void (*sound)());
// The sound of items going to the Trash; silent until the program sets one.
void playTrashSound();
void setTrashSound(void (*sound)());

// One line in the system log (stderr, category "sorvane").
void systemLog(const QString& line);

// Hands the heap's free memory back to the system (glibc keeps freed small blocks otherwise), after a
// large passing use such as a document read and refused; call it off the window's thread.
void giveBackFreeMemory();

// The program's bundle identifier ("org.sorvane.Sorvane" or "org.sorvane.QVUpdate").
QString bundleIdentifier();
void setBundleIdentifier(const QString& identifier);

}  // namespace pl

Q_DECLARE_LOGGING_CATEGORY(lcSorvane)

#pragma once
#include <QStringList>

// QVUpdate's entry, apart from main(): reads the command line, refuses a malformed one with a
// clear message (the alert when there is a display, a line on stderr otherwise) and runs the update.
namespace updater_launch {

inline constexpr int kStartErrorExitCode = 2;

// Whether a window can be shown at all (a display, or a platform named by QT_QPA_PLATFORM).
bool hasDisplay();

// Runs QVUpdate in the QApplication already made; the exit code.
int runUpdater(const QStringList& argumentsAfterProgram);

// Tests only: answer every alert with its default button and press the download button once
// the window shows the found items.
void setAnswerForUserForTests(bool answer);

}  // namespace updater_launch

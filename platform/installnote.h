#pragma once
#include "platform/interruptedinstall.h"

#include <QString>

#include <optional>

// Reading and judging the note of an installation in progress, for the start that puts right what a cut
// one left. Nothing here changes a file.
namespace pl::install_note {

// When the process began, in clock ticks since boot, so that a process id given out again is not taken
// for the installing one.
std::optional<quint64> processStartTime(qint64 pid);

enum class Verdict {
    None,             // no note
    StillInstalling,  // its process is still running
    Refused,          // not a note in the updater's forms: nothing it names is touched
    Waiting,          // the folder it names is not there (its volume away): judged when it is
    Accepted
};

struct Judged {
    Verdict verdict = Verdict::None;
    QString reason;  // for Refused and Waiting
    InstallNote note;
};

Judged judge(const QString& notePath);

// What a noted file's name holds now.
enum class Holds { Missing, Old, New, Empty, Other };
Holds holds(const QString& path, const NotedFile& file);

// A real folder (no link) of the user's own.
bool isOwnFolder(const QString& path);
// A real folder of the user's own with nothing in it.
bool isEmptyFolder(const QString& path);
// A real folder of the user's own holding the regular file program.
bool holdsProgram(const QString& folder, const QString& program);

}  // namespace pl::install_note

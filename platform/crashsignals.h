#pragma once
#include <QByteArray>
#include <QString>

// A report left behind when the program dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
// The report holds the program's name and version, the signal, the process id, the time and the backtrace;
// nothing else, so that no name or content of the user's files gets into it.
namespace pl {

// File names of the reports: "<program>-<seconds since 1970>-<process id>.crash"; a report being written
// is a hidden ".partial" file first, renamed once it is whole.
inline const QString kCrashReportSuffix = QStringLiteral(".crash");

// Installs the handler once. Everything it needs is made here (the open folder, the report's first lines,
// a stack of its own for a stack overflow), so that the handler itself only writes. After the report the
// signal ends the program as it would have without the handler. false (with a log line) when the folder
// cannot be made or opened; the program then runs without reports.
bool installCrashHandler(const QString& folder, const QByteArray& programName, const QByteArray& programVersion);

}  // namespace pl

#pragma once
#include <QString>

// Shared by the test programs: the private home every test program runs in.
namespace testing_support {

// The temporary folder that stands for $HOME during this test program (removed at exit).
QString privateHome();
// A new empty folder below the private home.
QString makeScratchFolder(const QString& prefix = QStringLiteral("scratch"));
// Writes bytes to a file, creating its folder; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace testing_support

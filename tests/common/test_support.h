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

// How many times slower than a quiet machine of reference this one runs the tests now (its speed and its
// load, measured once per test program, held between 1 and 4), times the build's own slowness (3 under
// AddressSanitizer).
double slowness();
// A test's bound on how long something may take, stretched by slowness(): a loaded machine or a slow build
// takes longer, and is not wrong for that. A bound a test waits out to see that nothing happens needs none.
int stretchedMs(int ms);

}  // namespace testing_support

#pragma once
#include <QString>

// The desktop the kind tests run on: private data and configuration folders, so that the machine's own
// desktop entries and mimeapps.list never count. The shared MIME database is still seen.
namespace kinds_support {

QString dataHome();    // $XDG_DATA_HOME
QString configHome();  // $XDG_CONFIG_HOME
QString dataDir();     // the one folder of $XDG_DATA_DIRS
QString configDir();   // the one folder of $XDG_CONFIG_DIRS
// Writes a text file, creating its folder.
bool writeText(const QString& path, const QString& text);

}  // namespace kinds_support

namespace kinds_support {
// Removes every desktop entry and mimeapps.list the tests wrote.
void clearDesktop();
}  // namespace kinds_support

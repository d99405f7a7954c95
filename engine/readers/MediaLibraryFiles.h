#pragma once
#include <QString>

#include <cstdint>

// Where the media applications say their libraries are, and the small conversions their files need.
namespace media_library {

// The media applications' shared preference file, below the Mac-home folder.
inline const QString kIAppsPreferencesFile = QStringLiteral("Library/Preferences/com.apple.iApps.plist");

// The first entry of the array under key of the shared preference file ("iTunesRecentDatabases",
// "iPhotoRecentDatabases"), as a path; empty when the file, the key or the entry is missing.
QString recentDatabasePath(const QString& key);

// The path of a URL text whose percent escapes are taken as they are (a space must be written %20);
// empty when the text is no URL.
QString pathOfURLText(const QString& text);
// The native path of a "file" URL text (host empty or "localhost"); empty for anything else.
QString localPathOfFileURLText(const QString& text);

// The integer value of a text the way the libraries' identifier texts are read: leading blanks, an
// optional sign and the digits that follow; 0 when there are none, clamped to the 32-bit range.
int32_t integerValueOfText(const QString& text);

}  // namespace media_library

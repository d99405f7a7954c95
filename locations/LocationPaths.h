#pragma once
#include <QString>

// The stored form of location paths ("/Volumes/<volume name>/...") and the tests on it. Every test
// compares whole path components: "/Volumes/MacBackup" is not inside "/Volumes/Mac".
namespace location_paths {

inline const QString kVolumesFolder = QStringLiteral("/Volumes");

// "~" and "~/..." become the home folder; anything else is unchanged.
QString expandTilde(const QString& path);
// True when child is parent or lies below it.
bool liesInside(const QString& child, const QString& parent);
// True for "/Volumes" and every path below it.
bool isVolumesPath(const QString& path);
// The name of the volume a stored path names ("/Volumes/<name>/..."); empty when there is none.
QString volumeNameOfPath(const QString& path);

// The one normal form of a location path: tilde expanded, repeated and trailing "/" and "." parts
// taken out, and written under "/Volumes": a native path of another mounted volume becomes
// "/Volumes/<its name>/...", anything else "/Volumes/<startupVolumeName>" + the path.
QString absoluteForm(const QString& path, const QString& startupVolumeName);
// The same with the startup volume's name of this system.
QString absoluteForm(const QString& path);
// The startup volume's name (DefaultVolumeName, or the mount table's when not set yet).
QString startupVolumeName();

// The native path of a stored path (for every call to the file system).
QString nativePath(const QString& storedPath);

}  // namespace location_paths

/*
 * Converts location paths to the stored form and back. absoluteForm passes a path through
 * expandTilde and cleaned, asks the platform for its place under "/Volumes", and falls back on the
 * startup volume's name; nativePath goes the other way. No state is kept between calls.
 */
#include "locations/LocationPaths.h"

#include "core/state/ApplicationState.h"
#include "platform/volumes.h"

#include <QDir>

namespace location_paths {

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool liesInside(const QString& child, const QString& parent)
{
    if (parent.isEmpty())
        return false;
    // "/" already ends in the separator, so the test below would fail for "/usr", where index 1
    // holds "u".
    if (parent == QLatin1String("/"))
        return child.startsWith(QLatin1Char('/'));
    if (!child.startsWith(parent))
        return false;
    return child.size() == parent.size() || child.at(parent.size()) == QLatin1Char('/');
}

bool isVolumesPath(const QString& path)
{
    return liesInside(path, kVolumesFolder);
}

QString volumeNameOfPath(const QString& path)
{
    if (!isVolumesPath(path) || path.size() <= kVolumesFolder.size() + 1)
        return {};
    const qsizetype start = kVolumesFolder.size() + 1;
    // In "/Volumes/Mac/x" the name runs from index 9 to the slash at 12, giving "Mac"; with no
    // later slash, mid takes the rest.
    const qsizetype end = path.indexOf(QLatin1Char('/'), start);
    return path.mid(start, end < 0 ? -1 : end - start);
}

namespace {

QString cleaned(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString result = QDir::cleanPath(path);
    if (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

}  // namespace

QString absoluteForm(const QString& path, const QString& startupVolumeName)
{
    const QString clean = cleaned(expandTilde(path));
    if (clean.isEmpty() || isVolumesPath(clean))
        return clean;
    const QString onVolume = pl::volumesPathFromNativePath(clean);
    if (isVolumesPath(onVolume))
        return onVolume;
    QString name = startupVolumeName;
    // A slash in the name would split it into two path components, so it becomes a colon.
    name.replace(QLatin1Char('/'), QLatin1Char(':'));
    const QString root = kVolumesFolder + QLatin1Char('/') + name;
    // With the name "Mac", "/" gives "/Volumes/Mac" and "/etc" gives "/Volumes/Mac/etc".
    return clean == QLatin1String("/") ? root : root + clean;
}

QString startupVolumeName()
{
    QString name = DefaultVolumeName();
    if (name.isEmpty()) {
        const pl::MountTable table = pl::currentMountTable();
        if (const pl::Volume* startup = table.startupVolume())
            name = startup->name;
    }
    return name;
}

QString absoluteForm(const QString& path)
{
    return absoluteForm(path, startupVolumeName());
}

QString nativePath(const QString& storedPath)
{
    return pl::nativePathFromVolumesPath(expandTilde(storedPath));
}

}  // namespace location_paths

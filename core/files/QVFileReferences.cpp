/*
 * Turns path strings into file-system references and back, and answers questions about single
 * items from catalog data read on each call. The item tests pass a copy of the path to itemInfo,
 * which resolves it through fsRefFromPath and blanks the copy on failure. The path-form helpers
 * only edit text, but setAbsolutePath also needs the startup volume's name, taken from the shared
 * application state or else from the mount table. location compares normalized strings and never
 * looks at the disk.
 */
#include "core/files/QVFileReferences.h"

#include "core/state/ApplicationState.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

const QString QVFileReferences::kLocationPathKey = QStringLiteral("path");
const QString QVFileReferences::kApplicationExtension = QStringLiteral("app");
// Bound to a heap object that is never deleted, so code running during program exit can still read
// the list.
const QStringList& QVFileReferences::kPackageExtensions = *new QStringList{
    QStringLiteral("app"),    QStringLiteral("bundle"), QStringLiteral("framework"), QStringLiteral("plugin"),
    QStringLiteral("kext"),   QStringLiteral("pkg"),    QStringLiteral("mpkg"),      QStringLiteral("rtfd"),
    QStringLiteral("aplibrary"),
};

namespace {

const QString kNotAPathListMessage = QStringLiteral(
    "In the [QVFilesUtilities location:(NSString *) isContainedInArray(NSArray *)] function the supplied array "
    "doesn't contain a path string nor a dictionary with \"path\" as a key.");
// Without the closing slash, so setAbsolutePath also leaves a bare "/Volumes" alone;
// kVolumesPrefix serves for building and cutting paths.
const QString kVolumesMarker = QStringLiteral("/Volumes");
const QString kVolumesPrefix = QStringLiteral("/Volumes/");

// Drops closing slashes first, so "/a/b//" gives "b"; "/" alone gives an empty string, and a name
// without a slash comes back whole.
QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Empty parts are skipped, so "/Volumes/Disk/" counts 2, the same as without its closing slash.
int componentCount(const QString& path)
{
    return int(path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

// L lies inside P: L begins with P and goes on with "/".
bool liesInside(const QString& inner, const QString& outer)
{
    // The size test must come first: it keeps at(outer.size()) in range. The slash test keeps
    // "/a/bc" from counting as inside "/a/b".
    return inner.size() > outer.size() && inner.startsWith(outer) && inner.at(outer.size()) == QLatin1Char('/');
}

}  // namespace

pl::FSRef QVFileReferences::fsRefFromPath(const QString& path, qint32* osError) const
{
    // An empty path skips the lookup, so this starting value is what the caller then gets as the
    // error.
    int status = pl::kFileNotFoundErr;
    pl::FSRef ref;
    if (!path.isEmpty()) {
        const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
        // The lookup of the last name needs no second try with ":" read as "/": names here never hold "/".
        ref = pl::makeFSRef(pl::nativePathFromVolumesPath(absolute), &status);
    }
    if (osError)
        *osError = status;
    return ref;
}

QString QVFileReferences::pathFromFSRef(const pl::FSRef* ref) const
{
    // A reference that fails the same-item check gives a null string rather than a path that may
    // now name something else.
    if (!ref || !pl::stillSameItem(*ref))
        return QString();
    return pl::volumesPathFromNativePath(ref->path());
}

QByteArray QVFileReferences::aliasWithFSRef(const pl::FSRef* ref) const
{
    if (!ref)
        return QByteArray();
    return pl::makeAliasRecord(*ref);
}

pl::FSRef QVFileReferences::fsRefFromCFDataRef(const QByteArray& aliasData, qint32* osError) const
{
    int status = pl::kParamErr;
    pl::FSRef ref = pl::resolveAliasRecord(aliasData, &status);
    if (osError)
        *osError = status;
    return ref;
}

// The path doubles as the success flag: it goes in as the item to read and comes back null if
// either the lookup or the catalog read fails. Callers therefore pass a copy and test isNull()
// before they trust the returned info, which is otherwise just default values.
pl::CatalogInfo QVFileReferences::itemInfo(quint32 whichInfo, QString* path) const
{
    pl::CatalogInfo info;
    if (!path)
        return info;
    qint32 status = 0;
    const pl::FSRef ref = fsRefFromPath(*path, &status);
    if (status != pl::kNoErr || pl::getCatalogInfo(ref, whichInfo, &info) != pl::kNoErr)
        *path = QString();
    return info;
}

bool QVFileReferences::itemIsFolder(const QString& path) const
{
    QString p = path;
    const pl::CatalogInfo info = itemInfo(pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &p);
    // Only the bundle flag excludes a folder here. A folder "X.app" without the flag still counts
    // as a folder, although isPackageEntry calls it a package by its extension.
    return !p.isNull() && info.isDirectory() && !(info.finderInfo.finderFlags & pl::kHasBundle);
}

bool QVFileReferences::itemIsAlias(const QString& path) const
{
    QString p = path;
    const pl::CatalogInfo info = itemInfo(pl::kFSCatInfoFinderInfo, &p);
    return !p.isNull() && (info.isSymbolicLink() || (info.finderInfo.finderFlags & pl::kIsAlias));
}

bool QVFileReferences::itemIsInvisible(const QString& path) const
{
    // Decided from the name before any disk access, so a dot name answers true even when no such
    // item exists.
    if (lastComponent(path).startsWith(QLatin1Char('.')))
        return true;
    QString p = path;
    const pl::CatalogInfo info = itemInfo(pl::kFSCatInfoFinderInfo, &p);
    return !p.isNull() && (info.finderInfo.finderFlags & pl::kIsInvisible);
}

bool QVFileReferences::itemIsLocked(const QString& path) const
{
    QString p = path;
    const pl::CatalogInfo info = itemInfo(pl::kFSCatInfoNodeFlags, &p);
    return !p.isNull() && info.isLocked();
}

bool QVFileReferences::isPackageEntry(const QString& name, const pl::CatalogInfo& info, bool* isApplication)
{
    if (!info.isDirectory()) {
        if (isApplication)
            *isApplication = false;
        return false;
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 marks a hidden name, not an extension: "X.app" gives "app", while ".app"
    // gives nothing.
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    const bool application = extension.compare(kApplicationExtension, Qt::CaseInsensitive) == 0;
    // Any one sign is enough: the application extension, the bundle flag or a listed extension,
    // with case ignored, so "X.PKG" is a package too.
    const bool package = application || (info.finderInfo.finderFlags & pl::kHasBundle)
                         || kPackageExtensions.contains(extension, Qt::CaseInsensitive);
    if (isApplication)
        *isApplication = application;
    return package;
}

bool QVFileReferences::itemRefIsPackage(const pl::FSRef& ref, bool* whichType) const
{
    pl::CatalogInfo info;
    // When the read fails, *whichType is left untouched, so the caller must initialise it.
    if (pl::getCatalogInfo(ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &info) != pl::kNoErr)
        return false;
    return isPackageEntry(lastComponent(ref.path()), info, whichType);
}

bool QVFileReferences::isHardSoftLocked(const pl::FSSpec&) const
{
    return false;
}

QString QVFileReferences::setAbsolutePath(const QString& path) const
{
    // A path already in stored form passes through, so applying this twice adds no second prefix.
    if (path.contains(kVolumesMarker))
        return path;
    QString volumeName = DefaultVolumeName();
    if (volumeName.isEmpty()) {
        // Before the volumes were listed: the startup volume as the mount table names it.
        const pl::MountTable table = pl::currentMountTable();
        if (const pl::Volume* startup = table.startupVolume())
            volumeName = startup->name;
    }
    qint32 count = 0;
    // A label such as "A/B" becomes "A:B"; with its slash it would read as two path components.
    const QString name = removeSlashesFromFileSystemName(volumeName, &count);
    // With a volume named "Disk", "/Users" becomes "/Volumes/Disk/Users", while "/" or an empty
    // path gives "/Volumes/Disk" with no closing slash.
    return kVolumesPrefix + name + (path.size() < 2 ? QString() : path);
}

QString QVFileReferences::removeFirstPathComponent(const QString& path) const
{
    const int at = int(path.indexOf(kVolumesPrefix));
    if (at < 0)
        return path;
    // The prefix has 9 characters; stepping back one keeps its last slash, so "/Volumes/Disk/a"
    // gives "/Disk/a".
    return path.mid(at + kVolumesPrefix.size() - 1);
}

QString QVFileReferences::removeSlashesFromFileSystemName(const QString& name, qint32* foundCount) const
{
    QString result = name;
    qint32 count = 0;
    // Works from the end to the front. Each search resumes at the character just changed to ":",
    // so it moves on to the next slash on the left: "a/b/c" becomes "a:b:c" with a count of 2.
    for (qsizetype at = result.lastIndexOf(QLatin1Char('/')); at >= 0; at = result.lastIndexOf(QLatin1Char('/'), at)) {
        result[at] = QLatin1Char(':');
        ++count;
        if (at == 0)
            break;
    }
    if (foundCount)
        *foundCount = count;
    return result;
}

QString QVFileReferences::cleanItemName(const QString& name) const
{
    if (name.isNull())
        return QStringLiteral("");
    return name;
}

QString QVFileReferences::normalizeString(const QString& string) const
{
    // Lets an accented letter stored as one code point match the same letter stored as a base
    // letter plus a combining mark.
    return string.normalized(QString::NormalizationForm_KD);
}

bool QVFileReferences::location(const QString& path, const QVariantList& isContainedInArray) const
{
    if (isContainedInArray.isEmpty())
        return false;
    // The first entry decides how the whole array is read, so it must hold one kind throughout:
    // strings, or dictionaries with a path.
    const bool entriesArePaths = isContainedInArray.first().typeId() == QMetaType::QString;
    if (!entriesArePaths && !isContainedInArray.first().toMap().contains(kLocationPathKey)) {
        pl::systemLog(kNotAPathListMessage);
        pl::beep();
        // An array of the wrong kind counts as containing the location, after the log entry and
        // the beep.
        return true;
    }
    const QString l = normalizeString(path);
    const int lCount = componentCount(l);
    for (const QVariant& entry : isContainedInArray) {
        const QString p = normalizeString(entriesArePaths ? entry.toString() : entry.toMap().value(kLocationPathKey).toString());
        // The component counts decide which side can be the outer one. For "/Volumes/D/a" (3), the
        // entry "/Volumes/D" (2) can only contain it, while "/Volumes/D/a/b" (4) can only lie
        // inside it; equal counts match only when the strings are the same.
        if (componentCount(p) < lCount) {
            if (liesInside(l, p))
                return true;
        } else if (l == p || liesInside(p, l)) {
            return true;
        }
    }
    return false;
}

void QVFileReferences::launchAppWithPath(const QString& appPath, const QString& itemPath) const
{
    const QString program = pl::nativePathFromVolumesPath(appPath);
    // A program that cannot be run ends the call silently; the caller gets no result either way.
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return;
    QStringList arguments;
    if (!itemPath.isEmpty())
        arguments << QUrl::fromLocalFile(pl::nativePathFromVolumesPath(itemPath)).toLocalFile();
    // The item travels as one list element, so spaces in its path need no quoting. The detached
    // program goes on running after this process ends.
    QProcess::startDetached(program, arguments);
}

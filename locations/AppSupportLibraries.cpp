/*
 * Finds the libraries of other applications, checks them and gathers the results in one
 * LibrariesFound. Most functions branch on the application code and answer an empty value for
 * codes they do not handle. findLibraries ties them together: for each code it finds the library
 * first and looks for the application, its version and the file's state only when there is a
 * library. The iPod and the Aperture projects are added after that loop, the latter because they
 * need the Aperture path it found.
 */
#include "locations/AppSupportLibraries.h"

#include "engine/readers/ApertureDataFile.h"
#include "engine/readers/LibraryPlistXml.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/readers/QVMailSupport.h"
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/readers/QViPhotoSupport.h"
#include "locations/LocationPaths.h"
#include "platform/fileaccess.h"
#include "platform/launchservices.h"
#include "platform/paths.h"
#include "platform/plist.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace app_support {

QString libraryPath(int code)
{
    switch (code) {
    case kITunes: return QVSNBFilesUtilities::sharedControl().sourceMusicLocationPathFromOrlimb();
    case kIPod: return QVSNBFilesUtilities::sharedControl().iPodDBPath();
    case kIPhoto: return QViPhotoSupport::sharedControl().sourceiPhotoLocationPath();
    case kAperture: return QVApertureSupport::sharedControl().sourceApertureLocationPath();
    case kMail: return QVMailSupport::sharedControl().sourceMailLocationPath();
    default: return {};
    }
}

QString applicationPath(int code)
{
    switch (code) {
    case kITunes: return pl::applicationPathForCreator(pl::fourCharCode("hook"));
    case kIPhoto: return pl::applicationPathForCreator(pl::fourCharCode("iPho"));
    case kAperture: return QVApertureSupport::sharedControl().apertureAppPath();
    case kMail: return pl::applicationPathForCreator(pl::fourCharCode("emal"));
    default: return {};
    }
}

// A folder without files gives 0, which differs from the -1 of a missing or stopped one.
qint64 librarySize(const QString& path, const std::atomic<bool>* stop)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return -1;
    if (!info.isDir())
        return info.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The flag is tested before each file, so a raised stop ends a long walk soon. Relaxed
        // order is enough because no other data is passed along with the flag.
        if (stop && stop->load(std::memory_order_relaxed))
            return -1;
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// A bundle whose Info.plist cannot be read, or whose version does not begin with a digit, fails
// for every code; Mail passes only after a number was found.
bool isRightVersion(int code, const QString& applicationPath)
{
    if (applicationPath.isEmpty())
        return true;
    const auto info = pl::readPlistFile(QDir(applicationPath).filePath(QStringLiteral("Contents/Info.plist")));
    if (!info)
        return false;
    const QString version = info->toMap().value(QStringLiteral("CFBundleVersion")).toString();
    int digits = 0;
    // Only the leading digits count: "4.7.1" gives 4, which passes for iTunes (4 > 3) but not for
    // iPhoto (4 > 4 is false).
    while (digits < version.size() && version.at(digits).isDigit())
        ++digits;
    if (digits == 0)
        return false;
    const int number = version.left(digits).toInt();
    switch (code) {
    case kITunes: return number > 3;
    case kIPhoto: return number > 4;
    case kAperture: return number > 1;
    default: return true;
    }
}

QString libraryReadError(int code, const QString& path)
{
    QString key;
    switch (code) {
    case kITunes: key = QVSNBFilesUtilities::kTracksKey; break;
    case kIPhoto: key = QViPhotoSupport::kMasterImageListKey; break;
    case kAperture: key = ApertureDataFile::kMasterImageListKey; break;
    // Codes without a list key return before the file is opened.
    default: return {};
    }
    QString error;
    if (LibraryPlistXml::entryCountInFile(path, key, &error))
        return {};
    return error;
}

QString mailRecordPath(const QString& mailFolder)
{
    // The folder is appended without a separator, so it has to be absolute: its own leading slash
    // divides it from the volume name.
    return QStringLiteral("/Volumes/") + location_paths::startupVolumeName() + mailFolder;
}

// Two texts are equal only when path, size and change time all agree, so a caller can notice a
// changed library by comparing strings. The newlines keep the three parts apart.
QString libraryState(const QString& path, bool* isFile)
{
    pl::noteFileAccess(pl::FileAccess::Status, pl::encodeNativePath(path));
    const QFileInfo file(path);
    if (isFile)
        *isFile = file.isFile();
    return path + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n')
           + QString::number(file.lastModified().toMSecsSinceEpoch());
}

IPodFound findIPod()
{
    QVSNBFilesUtilities& files = QVSNBFilesUtilities::sharedControl();
    return {files.iPodDBPath(), files.iPodDiskLocation()};
}

LibrariesFound findLibraries()
{
    LibrariesFound found;
    // The iPod is left out here, so its byCode entry stays at the defaults; its paths are in
    // found.iPod instead.
    for (int code : {kITunes, kIPhoto, kAperture, kMail}) {
        LibraryFound& one = found.byCode[std::size_t(code)];
        one.library = libraryPath(code);
        // Without a library the entry keeps its defaults, among them rightVersion true.
        if (one.library.isEmpty())
            continue;
        one.application = applicationPath(code);
        one.rightVersion = isRightVersion(code, one.application);
        // The Mail library is a folder, whose own size and time would say little about the
        // messages below it.
        if (code != kMail)
            one.state = libraryState(one.library);
    }
    found.iPod = findIPod();
    const QString aperture = found.byCode[kAperture].library;
    if (!aperture.isEmpty()) {
        // The version has to be known first, as it decides how readProjects reads the library.
        found.apertureVersion = QVApertureSupport::sharedControl().apertureVersionWithPath(aperture);
        found.apertureProjects = ApertureProjects::readProjects(aperture, found.apertureVersion);
    }
    const QString mail = found.byCode[kMail].library;
    if (!mail.isEmpty())
        found.mailRecordPath = mailRecordPath(mail);
    return found;
}

}  // namespace app_support

/*
 * Supplies the tracks of the iTunes library and of a connected iPod as maps with the keys of
 * track_keys. The library's path is looked for first, then its XML is read entry by entry and each
 * track goes through trackRecord to a visitor or into a list. An iPod is recognised by its control
 * folder on a mounted volume, and its tracks get full paths before they become records. iPod paths
 * are handed out under the volumes folder and converted to native ones where the disk is read. The
 * fromOrlimb counter, shared by the calls, keeps the user from being asked.
 */
#include "engine/readers/QVSNBFilesUtilities.h"

#include "engine/readers/LibraryPlistXml.h"
#include "engine/readers/MediaLibraryFiles.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/mainthread.h"
#include "platform/plist.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "core/ui_text/UserQuestions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QVariantMap>

namespace {

const QString kBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString kBundleVersionKey = QStringLiteral("CFBundleVersion");
const QString kInfoPlistFile = QStringLiteral("Contents/Info.plist");
// The leading slash belongs to the tail, so cutting it from
// "/Volumes/Pod/iPod_Control/iTunes/iTunesDB" leaves the volume path "/Volumes/Pod" without a
// trailing slash.
const QString kDatabaseTail = QStringLiteral("/iPod_Control/iTunes/iTunesDB");

// Keeps the reader from asking the user while a call that must not ask is under way.
class NoQuestions {
public:
    explicit NoQuestions(std::atomic<int>& counter) : m_counter(counter) { ++m_counter; }
    ~NoQuestions() { --m_counter; }
    NoQuestions(const NoQuestions&) = delete;
    NoQuestions& operator=(const NoQuestions&) = delete;

private:
    std::atomic<int>& m_counter;
};

// The record of one library track: its keys up to the first of the three identifying ones it lacks.
QVariantMap trackRecord(const QVariantMap& track, int16_t label)
{
    namespace k = track_keys;
    QVariantMap record;
    // The order matters: a track without a location gives a record with its id alone, one without
    // an id gives an empty record, and neither gets a label. The texts further down are filled in
    // as empty when missing, so a full record has all five.
    for (const QString& key : {k::trackID, k::location, k::trackType}) {
        if (!track.contains(key))
            return record;
        record.insert(key, track.value(key));
    }
    record.insert(k::tLabel, int(label));
    for (const QString& key : {k::name, k::album, k::artist, k::genre, k::year})
        record.insert(key, track.contains(key) ? track.value(key) : QVariant(QString()));
    return record;
}

QString numberText(uint32_t value) { return value == 0 ? QString() : QString::number(value); }

}  // namespace

QVSNBFilesUtilities& QVSNBFilesUtilities::sharedControl()
{
    static QVSNBFilesUtilities& reader = *new QVSNBFilesUtilities;
    return reader;
}

// Takes the first source that yields something: the recent databases, the standard file if it
// exists, then the user's choice. The question comes last and is skipped while a NoQuestions guard
// lives, in which case the result can be empty.
QString QVSNBFilesUtilities::sourceMusicLocationPath()
{
    QString path = media_library::recentDatabasePath(kITunesRecentDatabasesKey);
    if (path.isEmpty()) {
        const QString standard = QDir::cleanPath(QDir(pl::macHomeFolder()).filePath(kDefaultLibraryFile));
        if (QFileInfo(standard).isFile())
            path = standard;
    }
    if (path.isEmpty() && !isFromOrlimb() && !askForLibrary(&path))
        path.clear();
    return path;
}

QString QVSNBFilesUtilities::sourceMusicLocationPathFromOrlimb()
{
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this line,
    // before the search that must not ask.
    const NoQuestions guard(fromOrlimb);
    return sourceMusicLocationPath();
}

bool QVSNBFilesUtilities::askForLibrary(QString* path)
{
    if (isFromOrlimb())
        return false;
    const QString chosen =
        UserQuestions::shared().chooseExistingFile(pl::localizedString(kAskLibraryKey), QStringLiteral("*.xml"));
    // The filter lets other XML files be chosen, so the exact name is checked here. When the
    // choice is refused or empty, path stays as it was.
    if (chosen.isEmpty() || QFileInfo(chosen).fileName() != kLibraryFileName)
        return false;
    *path = chosen;
    return true;
}

// path goes in as the folder to search and comes out as the file found; it is unchanged on false.
// The iterator does not sort, so with several matches the one met first is taken.
bool QVSNBFilesUtilities::searchForXMLFileLibraryAtPath(QString* path)
{
    QDirIterator it(*path, {kLibraryFileName}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return false;
    *path = it.next();
    return true;
}

QVariantList QVSNBFilesUtilities::iTunesDataArrayWithPath(const std::optional<QString>& path, IdsTree* tree)
{
    QVariantList records;
    forEachiTunesRecord(path, tree, [&records](const QVariantMap& record) {
        records.append(record);
        return true;
    });
    return records;
}

bool QVSNBFilesUtilities::forEachiTunesRecord(const std::optional<QString>& path, IdsTree* tree,
                                              const TrackRecordVisitor& visitor)
{
    // No value means that the library is looked for, which may ask the user; an empty text counts
    // as a given path and so ends in false instead of starting a search.
    const QString library = path ? *path : sourceMusicLocationPath();
    if (library.isEmpty())
        return false;
    QString error;
    // A damaged library gives nothing rather than part of its tracks: one reading to check it, building
    // each track and dropping it at once, then the reading that hands the records out.
    bool ok = LibraryPlistXml::forEachEntryInFile(
        library, kTracksKey, [](const QString&, const QVariant&) { return true; }, &error);
    if (ok) {
        ok = LibraryPlistXml::forEachEntryInFile(
            library, kTracksKey,
            [&visitor, tree](const QString&, const QVariant& value) {
                const QVariantMap track = value.toMap();
                // -2 is the label of a record read without a tree. With a tree, itemId looks up
                // the track's id and receives the label to fill in; a track it does not find is
                // passed over, and returning true moves on to the next.
                int16_t label = -2;
                if (tree && !itemId(tree, track.value(track_keys::trackID).toInt(), &label))
                    return true;
                return visitor(trackRecord(track, label));
            },
            &error);
    }
    if (!ok)
        pl::systemLog(QStringLiteral("The iTunes library cannot be read: %1").arg(error));
    return ok;
}

uint32_t QVSNBFilesUtilities::totalNumberOfSongs()
{
    const QString library = sourceMusicLocationPath();
    if (library.isEmpty())
        return 0;
    const std::optional<qint64> count = LibraryPlistXml::entryCountInFile(library, kTracksKey);
    return count ? uint32_t(*count) : 0;
}

// nullopt means no library or no readable list, which a caller can tell from a library whose list
// is empty.
std::optional<QVariantList> QVSNBFilesUtilities::iTunesPlaylists()
{
    const QString library = sourceMusicLocationPath();
    if (library.isEmpty())
        return std::nullopt;
    const std::optional<QVariant> playlists = LibraryPlistXml::topLevelValueInFile(library, kPlaylistsKey);
    if (!playlists || playlists->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return playlists->toList();
}

QString QVSNBFilesUtilities::iTunesVersion() const
{
    const QString application = pl::applicationPathForCreator(pl::fourCharCode("hook"));
    if (application.isEmpty())
        return QStringLiteral("0");
    const std::optional<QVariant> info =
        pl::readPlistFile(QDir(application).filePath(kInfoPlistFile));
    if (!info || info->toMap().value(kBundleIdentifierKey).toString() != kITunesBundleIdentifier)
        return QStringLiteral("0");
    QString version = info->toMap().value(kBundleVersionKey).toString();
    if (version.isEmpty())
        return QStringLiteral("0");
    // Short versions get a further part before the dots go: "4.9" becomes "4.9.0" and then "490",
    // while "7.0.2" already has five characters and gives "702".
    if (version.size() < 5)
        version += QStringLiteral(".0");
    version.remove(QLatin1Char('.'));
    return version;
}

QString QVSNBFilesUtilities::iPodDiskLocation() const
{
    const pl::MountTable table = pl::currentMountTable();  // the loop reads into it: it must outlive the loop
    for (const pl::Volume& volume : table.volumes()) {
        if (QFileInfo(QDir(volume.mountPoint).filePath(kIPodControlFolder)).isDir())
            return QLatin1String(pl::kVolumesFolder) + QLatin1Char('/') + volume.name;
    }
    return {};
}

QString QVSNBFilesUtilities::iPodLocation() const
{
    const QString disk = iPodDiskLocation();
    return disk.isEmpty() ? QString() : disk + QLatin1Char('/') + kIPodControlFolder;
}

QString QVSNBFilesUtilities::iPodDBPath() const
{
    const QString location = iPodLocation();
    if (location.isEmpty())
        return {};
    const QString database = location + QLatin1Char('/') + kIPodDatabaseFile;
    return QFileInfo(pl::nativePathFromVolumesPath(database)).isFile() ? database : QString();
}

// nullopt means that no database was found; one that cannot be read gives an empty list and a line
// in the log.
std::optional<QVariantList> QVSNBFilesUtilities::iPodDataArray()
{
    const NoQuestions guard(fromOrlimb);
    const QString database = iPodDBPath();
    if (database.isEmpty())
        return std::nullopt;
    return getiPodDataWithPath(database);
}

QVariantList QVSNBFilesUtilities::getiPodDataWithPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The volume is the one that holds the database; a database elsewhere belongs to the connected iPod.
    const QString volume = path.endsWith(kDatabaseTail) ? path.left(path.size() - kDatabaseTail.size())
                                                        : iPodDiskLocation();
    QString error;
    const std::optional<QList<IPodTrack>> tracks =
        IPodDatabase::readTracksFromFile(pl::nativePathFromVolumesPath(path), &error);
    if (!tracks) {
        pl::systemLog(QStringLiteral("The iPod's database cannot be read: %1").arg(error));
        return {};
    }
    return songsArrayFromRawArray(*tracks, volume);
}

QVariantList QVSNBFilesUtilities::songsArrayFromRawArray(const QList<IPodTrack>& tracks, const QString& volumePath)
{
    namespace k = track_keys;
    QVariantList records;
    if (volumePath.isEmpty())
        return records;
    const QString nativeVolume = QDir::cleanPath(pl::nativePathFromVolumesPath(volumePath));
    for (const IPodTrack& track : tracks) {
        const QString file = IPodDatabase::pathInVolume(nativeVolume, track.location);
        if (file.isEmpty()) {
            // A track with no location at all is dropped silently; only a location that was
            // refused is logged.
            if (!track.location.isEmpty())
                pl::systemLog(QStringLiteral("An iPod track whose location leads out of the iPod was left out: %1")
                                  .arg(track.location));
            continue;
        }
        // Together with the next line this swaps the native prefix for the volumes one: with
        // "/mnt/pod" and "/Volumes/Pod", "/mnt/pod/Music/a.mp3" becomes
        // "/Volumes/Pod/Music/a.mp3". For a volume at "/" the prefix is the very slash the
        // remainder needs, so nothing is cut.
        const QString inVolume = nativeVolume == QLatin1String("/") ? file : file.mid(nativeVolume.size());
        const QString location = QDir::cleanPath(volumePath) + inVolume;
        // The id, year and track number are texts here and the size is a number, whereas
        // trackRecord keeps the values as the library's XML gave them. isiPodItem tells these
        // records from the library's.
        records.append(QVariantMap{{k::name, track.name},
                                   {k::artist, track.artist},
                                   {k::album, track.album},
                                   {k::year, numberText(track.year)},
                                   {k::trackNumber, numberText(track.trackNumber)},
                                   {k::size, qint64(track.size)},
                                   {k::location, location},
                                   {k::trackID, QString::number(track.trackId)},
                                   {k::genre, track.genre},
                                   {k::isiPodItem, true}});
    }
    return records;
}

// As in iPodDataArray, nullopt means that no database was found; with one present the list is
// empty, and the database is not opened.
std::optional<QVariantList> QVSNBFilesUtilities::iPodPlaylists() const
{
    if (iPodDBPath().isEmpty())
        return std::nullopt;
    return QVariantList();
}

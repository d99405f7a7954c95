#pragma once
#include "engine/readers/IPodDatabase.h"
#include "engine/records/EngineTrees.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <optional>

// Keys of a track record of the iTunes library and of the iPod.
namespace track_keys {
inline const QString trackID = QStringLiteral("Track ID");
inline const QString location = QStringLiteral("Location");
inline const QString trackType = QStringLiteral("Track Type");
inline const QString tLabel = QStringLiteral("tLabel");
inline const QString name = QStringLiteral("Name");
inline const QString album = QStringLiteral("Album");
inline const QString artist = QStringLiteral("Artist");
inline const QString genre = QStringLiteral("Genre");
inline const QString year = QStringLiteral("Year");
inline const QString trackNumber = QStringLiteral("Track Number");
inline const QString size = QStringLiteral("Size");
inline const QString isiPodItem = QStringLiteral("isiPodItem");
}  // namespace track_keys

// The music libraries a search can use: the iTunes library (an XML property list, read as a stream)
// and the database of a connected iPod (read in-process). Finds both files, answers their track records
// and the iTunes playlists. The files are other applications' data: read as they are, never written.
// Any thread may call it; the open panel of askForLibrary runs on the main thread.
class QVSNBFilesUtilities {
public:
    static inline const QString kITunesRecentDatabasesKey = QStringLiteral("iTunesRecentDatabases");
    static inline const QString kDefaultLibraryFile = QStringLiteral("Music/iTunes/iTunes Music Library.xml");
    static inline const QString kLibraryFileName = QStringLiteral("iTunes Music Library.xml");
    static inline const QString kTracksKey = QStringLiteral("Tracks");
    static inline const QString kPlaylistsKey = QStringLiteral("Playlists");
    static inline const QString kFileTrackType = QStringLiteral("File");
    static inline const QString kIPodControlFolder = QStringLiteral("iPod_Control");
    static inline const QString kIPodDatabaseFile = QStringLiteral("iTunes/iTunesDB");
    static inline const QString kAskLibraryKey = QStringLiteral("ask_Library");
    static inline const QString kITunesBundleIdentifier = QStringLiteral("com.apple.iTunes");
    static inline const QString kITunesCreator = QStringLiteral("hook");

    static QVSNBFilesUtilities& sharedControl();

    // The iTunes library's path; "" when there is none. May ask the user (see askForLibrary).
    QString sourceMusicLocationPath();
    // The same, never asking the user.
    QString sourceMusicLocationPathFromOrlimb();
    // Asks the user to point at "iTunes Music Library.xml"; true with *path set when they did.
    bool askForLibrary(QString* path);
    // Looks in the folder *path and everything below it for "iTunes Music Library.xml"; true with the
    // first one found in *path.
    static bool searchForXMLFileLibraryAtPath(QString* path);

    // The track records of a library (nullopt: the current library), filtered by tree when one is given.
    QVariantList iTunesDataArrayWithPath(const std::optional<QString>& path, IdsTree* tree);
    // The same records handed out one at a time as the file is read, none of them kept: a library of
    // a million tracks never sits in memory. The file is checked whole first, so that a damaged library
    // gives no record at all. The visitor answers false to stop; false when the library cannot be read.
    using TrackRecordVisitor = std::function<bool(const QVariantMap& record)>;
    bool forEachiTunesRecord(const std::optional<QString>& path, IdsTree* tree, const TrackRecordVisitor& visitor);
    uint32_t totalNumberOfSongs();
    // The library's "Playlists" as it stores them; nullopt without a library or key.
    std::optional<QVariantList> iTunesPlaylists();
    // The installed iTunes's version as digits ("921" for 9.2.1); "0" when there is none.
    QString iTunesVersion() const;

    // The iPod: "/Volumes/<name>/iPod_Control" of the first mounted volume that holds that folder, the
    // volume's "/Volumes/<name>", and its database; empty when there is no iPod.
    QString iPodLocation() const;
    QString iPodDiskLocation() const;
    QString iPodDBPath() const;
    // The connected iPod's track records; nullopt without an iPod.
    std::optional<QVariantList> iPodDataArray();
    // The track records of an iPod database ("/Volumes/<name>/iPod_Control/iTunes/iTunesDB" or a
    // native path); empty when it cannot be read.
    QVariantList getiPodDataWithPath(const QString& path);
    // The records of tracks on the iPod volume volumePath ("/Volumes/<name>"): a track whose location is
    // empty or leads out of the volume is left out.
    static QVariantList songsArrayFromRawArray(const QList<IPodTrack>& tracks, const QString& volumePath);
    // nullopt without an iPod, else an empty list: the iPod's playlists are not read.
    std::optional<QVariantList> iPodPlaylists() const;

    bool isFromOrlimb() const { return fromOrlimb.load() > 0; }

private:
    QVSNBFilesUtilities() = default;
    std::atomic<int> fromOrlimb{0};  // calls under way that must not ask the user
};

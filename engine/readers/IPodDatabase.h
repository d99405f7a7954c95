#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One track of an iPod's database, as its records store it.
struct IPodTrack {
    QString name;
    QString artist;
    QString album;
    QString genre;
    QString location;  // the file on the iPod, ":" separated and relative to the iPod's volume
    uint32_t trackId = 0;
    uint32_t year = 0;
    uint32_t trackNumber = 0;
    uint32_t size = 0;  // bytes
};

// Reads the track list of an iPod's "iTunesDB": little-endian records, each starting with a four-letter
// tag, its header length and (most of them) its total length. The database (mhbd) holds data sets
// (mhsd); the set of type 1 holds the track list (mhlt), whose tracks (mhit) hold data objects (mhod)
// with UTF-16LE strings. Every length and offset is checked against the record that holds it, so a
// damaged or hostile file gives an error, never a read outside the data.
class IPodDatabase {
public:
    // Larger files are refused rather than read.
    static constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;

    // String object types of a track.
    enum StringType : uint32_t {
        kTitle = 1,
        kLocation = 2,
        kAlbum = 3,
        kArtist = 4,
        kGenre = 5,
    };

    // The tracks in database order; nullopt and *error when the data is no readable database.
    static std::optional<QList<IPodTrack>> readTracks(const QByteArray& data, QString* error = nullptr);
    static std::optional<QList<IPodTrack>> readTracksFromFile(const QString& path, QString* error = nullptr);

    // The native path of a track location inside the iPod volume mounted at volumePath: every ":" becomes
    // "/". Empty when the location is empty or would lead out of the volume (a ".." component, or a
    // folder on the way that resolves outside the volume).
    static QString pathInVolume(const QString& volumePath, const QString& location);
};

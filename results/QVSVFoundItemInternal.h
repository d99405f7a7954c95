#pragma once
// What the files of QVSVFoundItem share; nothing outside the found item uses it.
#include "results/QVSVFoundItem.h"

#include <QString>
#include <QVariant>

#include <mutex>

class QVFileKinds;
struct ExifInfo;
struct SongInfo;

namespace found_item_internal {

// Items keep no lock of their own (hundreds of thousands of them): their fields are guarded by one of a
// few shared locks chosen by the item's address. One is held only while fields are copied or stored,
// never across a call into the file system: a volume that stops answering would then hold every thread
// that reads an item of the same lock, the window's painting among them.
std::recursive_mutex& lockOf(const void* item);

// The window's thread never reads a user's file: a volume that stops answering would hold it for good.
bool onWindowThread();

QVFileKinds& kinds();
QString extensionOf(const QString& name);

void takeSongRecord(QVSVFoundItem::SongFields& song, QVariant* trackID, const SongInfo& info);
void takeImageRecord(QVSVFoundItem::ImageFields& image, const ExifInfo& info, bool fromEngine);

}  // namespace found_item_internal

struct QVSVFoundItem::SongFields {
    QString songName, artist, album, genre, year;
    bool hasSongName = false, hasArtist = false, hasAlbum = false, hasGenre = false, hasYear = false;
    int32_t duration = 0;
    int32_t bitRate = 0;
    bool isiTunesTrackID = false;
    bool isSyncSong = false;
    bool isSong = false;
    bool tagAlreadyTaken = false;
    bool headerAlreadyTaken = false;
};

struct QVSVFoundItem::ImageFields {
    uint32_t dateTaken = 0;
    double latitude = 0, longitude = 0;
    QString latitudeRef, longitudeRef, camera;
    uint32_t width = 0, height = 0;
    int32_t orientation = 0;
    bool modelIsAlreadyTaken = false;
};

struct QVSVFoundItem::LibraryFields {
    QVariant trackID;
};

#pragma once
#include "engine/records/EngineTrees.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

// Keys of an image record of the iPhoto library.
namespace image_keys {
inline const QString imagePath = QStringLiteral("ImagePath");
inline const QString caption = QStringLiteral("Caption");
inline const QString trackId = QStringLiteral("trackId");
inline const QString tLabel = QStringLiteral("tLabel");
}  // namespace image_keys

// The iPhoto library's album data file (an XML property list inside the library, read as a stream):
// its images as records, its albums and its rolls. The file is only read, never written.
class QViPhotoSupport {
public:
    static inline const QString kIPhotoRecentDatabasesKey = QStringLiteral("iPhotoRecentDatabases");
    static inline const QString kDefaultAlbumDataFile = QStringLiteral("Pictures/iPhoto Library/AlbumData.xml");
    static inline const QString kMasterImageListKey = QStringLiteral("Master Image List");
    static inline const QString kListOfAlbumsKey = QStringLiteral("List of Albums");
    static inline const QString kListOfRollsKey = QStringLiteral("List of Rolls");
    static inline const QString kIPhotoBundleIdentifier = QStringLiteral("com.apple.iPhoto");
    static inline const QString kIPhotoStringsTable = QStringLiteral("iPhoto");
    static inline const QString kRestartIPhotoKey = QStringLiteral("restart_iPhoto");

    static QViPhotoSupport& sharedControl();

    // The album data file's path; "" when there is none. The user is never asked.
    QString sourceiPhotoLocationPath() const;
    // The image records of a library (nullopt: the current one), filtered by tree when one is given.
    QVariantList iPhotoDataWithPath(const std::optional<QString>& path, IdsTree* tree) const;
    std::optional<QVariantList> iPhotoAlbums() const;
    std::optional<QVariantList> iPhotoEvents() const;
    uint32_t totalNumberOfImages() const;
    // Asks the user, when iPhoto runs, whether to restart it. iPhoto never runs on this system.
    void restartiPhoto() const;

private:
    QViPhotoSupport() = default;
    std::optional<QVariantList> topLevelList(const QString& key) const;
};

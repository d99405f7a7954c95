#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Reads the XML property list that older Aperture libraries keep as their data file, as a stream
// (LibraryPlistXml): only the parts asked for are turned into values, so a large library needs little memory.
class ApertureDataFile {
public:
    // Keys of the data file and of its image dictionaries.
    static inline const QString kMasterImageListKey = QStringLiteral("Master Image List");
    static inline const QString kListOfAlbumsKey = QStringLiteral("List of Albums");
    static inline const QString kMediaTypeKey = QStringLiteral("MediaType");
    static inline const QString kImagePathKey = QStringLiteral("ImagePath");
    static inline const QString kImageMediaType = QStringLiteral("Image");
    static inline const QString kMovieMediaType = QStringLiteral("Movie");
    // Keys of the records answered.
    static inline const QString kTrackIdKey = QStringLiteral("trackId");

    // One record {"ImagePath", "trackId"} per image or movie of "Master Image List", in the order
    // of the file. nullopt (and *error) when the file cannot be read or is not a property list.
    static std::optional<QVariantList> readImages(const QString& path, QString* error = nullptr);
    // The file's "List of Albums" as it stands; nullopt when it has none or cannot be read.
    static std::optional<QVariantList> readAlbums(const QString& path, QString* error = nullptr);

};

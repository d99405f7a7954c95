/*
 * Reads two parts of the property list through LibraryPlistXml: images are filtered entry by entry
 * into small records, albums come back as one value. Both readers clear *error first, so text from
 * an earlier call does not linger.
 */
#include "engine/readers/ApertureDataFile.h"

#include "engine/readers/LibraryPlistXml.h"

#include <QVariantMap>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

}  // namespace

std::optional<QVariantList> ApertureDataFile::readImages(const QString& path, QString* error)
{
    setError(error, QString());
    QVariantList records;
    // One image dictionary at a time: the list of a large library is never built whole.
    auto takeImage = [&records](const QString& identifier, const QVariant& value) {
        const QVariantMap image = value.toMap();
        const QString mediaType = image.value(kMediaTypeKey).toString();
        // A value that is not a dictionary gives an empty map, hence an empty media type, and is
        // skipped like other types.
        if (mediaType == kImageMediaType || mediaType == kMovieMediaType)
            records.append(QVariantMap{{kImagePathKey, image.value(kImagePathKey).toString()},
                                       {kTrackIdKey, identifier}});
        return true;
    };
    // Records gathered before a failure are dropped: the caller gets the full list or nullopt.
    if (!LibraryPlistXml::forEachEntryInFile(path, kMasterImageListKey, takeImage, error))
        return std::nullopt;
    return records;
}

std::optional<QVariantList> ApertureDataFile::readAlbums(const QString& path, QString* error)
{
    setError(error, QString());
    const auto albums = LibraryPlistXml::topLevelValueInFile(path, kListOfAlbumsKey, error);
    // Without the type check, toList() could turn a value of another type into an empty list, as
    // if there were no albums.
    if (!albums || albums->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return albums->toList();
}

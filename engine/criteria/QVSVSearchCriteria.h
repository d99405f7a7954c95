/*
 * Turns a criteria dictionary with string keys into a flat record of flags and operands, so that
 * testing an item costs a field read instead of a map lookup. The dictionary enters through the
 * explicit constructor or initWithDictionary, and private readers, one per family of criteria,
 * store what it asks for in the public fields. In each family the flags say which comparison is
 * wanted, and the values declared after them are its operands. The const questions answer for
 * combinations of fields, so callers need not repeat them. setExtensions and setIsDead adjust a
 * record already filled; a later initWithDictionary resets what they set.
 */
#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include "engine/lookalike/LookAlikeTolerance.h"
#include <cstdint>

// The criteria of one search as plain fields, read many thousand times per search by the engine's
// tests. Built once from a criteria dictionary and not changed while the search runs (except through
// setExtensions before the search thread starts and setIsDead by a library source), so it is read
// without locks. Every field starts false, 0 or empty.
class QVSVSearchCriteria {
public:
    // Relies on the initialisers written at the fields. A bool or number added below without one
    // would hold an indeterminate value here, and in the dictionary constructor until a reader
    // happened to set it.
    QVSVSearchCriteria() = default;
    // Explicit, so that a QVariantMap passed where criteria are expected is not silently
    // converted, with a whole dictionary read behind the call. The field initialisers have run
    // before the body starts.
    explicit QVSVSearchCriteria(const QVariantMap& criteriaDictionary) { initWithDictionary(criteriaDictionary); }

    // Resets the model and reads the dictionary.
    void initWithDictionary(const QVariantMap& criteriaDictionary);

    // Makes the model an extension-is-one-of search on these extensions (Mail searches).
    void setExtensions(const QStringList& newExtensions);
    // A plain write to isDeads with no synchronisation: the caller has to be the thread that reads
    // it, or order the write before those reads.
    void setIsDead(bool dead) { isDeads = dead; }

    // Derived answers.
    bool isSameSearch() const;
    bool isUniqueSearch() const;
    bool isOnlySameDuration() const;
    bool isName() const;
    bool isSize() const;
    bool isType() const;
    bool isExtension() const;
    bool isCreator() const;
    bool isKind() const;
    bool isDateModified() const;
    bool isDateCreated() const;
    bool isDateTaken() const;
    bool isTypeNoSameUnique() const;
    bool isExtensionNoSameUnique() const;
    bool isCreatorNoSameUnique() const;
    bool extensionNedeed() const;
    bool releaseItemNedeed() const;
    bool isSongName() const;
    bool isArtist() const;
    bool isAlbum() const;
    bool isGenre() const;
    bool isYear() const;
    bool isDuration() const;
    bool isLocationTaken() const;
    bool isPixelsSize() const;
    bool isCameraModel() const;

    // name
    bool isSameName = false, isUniqueName = false, isNameContains = false, isNameStart = false, isNameEnd = false,
         isNameIs = false, nameIsNot = false, nameDoesntContains = false, noExtensionCompare = false,
         isExcludeExpression = false;
    QString name;
    // While the search runs, go through const access: the non-const operator[] or begin() of a Qt
    // list may detach its shared data, which is a write even when nothing is changed.
    QStringList separators, differences;
    // Stored, not computed: changing the lists above leaves these as they were.
    int32_t separatorsCount = 0, differencesCount = 0;

    // date modified
    bool isSameModified = false, isUniqueModified = false, isModifiedIs = false, isModifiedBefore = false,
         isModifiedAfter = false, isModifiedNot = false, isModifiedToday = false, isModifiedYesterday = false,
         isModifiedBetween = false, isModifiedNotBetween = false;
    // Zero is the starting value and also a value the type can hold, so the flags above, not a
    // nonzero number, tell whether a date is in use. Unsigned differences wrap: 100 - 200 gives
    // 4294967196, so compare two dates before subtracting them.
    uint32_t modSecs = 0, modBetweenSecs = 0;

    // date created
    bool isSameCreated = false, isUniqueCreated = false, isCreatedIs = false, isCreatedBefore = false,
         isCreatedAfter = false, isCreatedNot = false, isCreatedToday = false, isCreatedYesterday = false,
         isCreatedBetween = false, isCreatedNotBetween = false;
    // Kept apart from the modified pair, so that one search can put a condition on both dates.
    uint32_t createdSecs = 0, createdBetweenSecs = 0;

    // type
    bool isSameType = false, isUniqueType = false, isTypeIs = false, isTypeNot = false;
    // Types are held as 32-bit numbers rather than text, so a match is an integer comparison.
    // Several can be held at once, while creator below has room for one.
    QVector<uint32_t> types;
    int32_t typesCount = 0;

    // extension
    bool isSameExtension = false, isUniqueExtension = false, isExtensionIs = false, isExtensionNot = false;
    // No count field goes with this list, unlike types and separators; its own size is the number
    // to use.
    QStringList extensions;

    // creator
    bool isSameCreator = false, isUniqueCreator = false, isCreatorIs = false, isCreatorNot = false;
    uint32_t creator = 0;

    // size
    bool isSameSize = false, isUniqueSize = false, isSameDataSize = false, isSameResourceSize = false,
         isTotalSize = false, isDataSize = false, isResourceSize = false, isSizeIs = false, isSizeLess = false,
         isSizeGreater = false, isSizeBetween = false, isSizeNotBetween = false, isResSizeIs = false,
         isResSizeLess = false, isResSizeGreater = false, isResSizeBetween = false, isResSizeNotBetween = false;
    // 64 bits, because a file of 4 GiB (4294967296 bytes) already overflows 32. The resource pair
    // is separate, so a bound on the resource size can stand beside one on the other size. Being
    // unsigned, 10 - 12 wraps to 18446744073709551614: compare before subtracting.
    uint64_t sizeValue = 0, sizeBetweenValue = 0, sizeResValue = 0, sizeResBetweenValue = 0;

    // content
    bool isCompareContent = false, isDataContent = false, isResourceContent = false, isSkipData = false,
         isSkipResource = false;
    uint64_t skipDataValue = 0, skipResourceValue = 0;

    // file attributes
    bool isEmptyFile = false, isHasCustomIcon = false, isHasCustomIconNot = false, isLockedIs = false,
         isLockedNot = false, isVisible = false, isInvisible = false, isFolderEmpty = false,
         isExcludeEFCustIcon = false, isNestedEmptied = false, isFolderNotEmpty = false;

    // kind
    bool isKindAlias = false, isKindApplication = false, isKindFolder = false, isKindFont = false,
         isKindDocument = false, isKindSound = false, isKindIs = false, isKindNot = false;

    // label
    bool isLabelIs = false, isLabelNot = false;
    int32_t whichLabel = 0;

    // permissions
    bool isPReadWrite = false, isPRead = false, isPWrite = false, isPNoAccess = false, isPOwnership = false,
         isPNotOwnership = false;
    // On Unix 0 is a real user, root, so it cannot stand for "no user"; look at isPOwnership and
    // isPNotOwnership first. The field is signed: an ID above 2147483647 shows up negative,
    // 4294967294 as -2, and has to be converted back to uid_t before it is compared with one.
    int32_t userID = 0;

    // song name, artist, album, genre
    bool isSongNameSame = false, isSongNameUnique = false, isSongNameContains = false, isSongNameStart = false,
         isSongNameEnd = false, isSongNameIs = false, isSongNameIsNot = false, isSongNameDoesntContain = false;
    QString songName;
    bool isSameArtist = false, isUniqueArtist = false, isArtistContains = false, isArtistStart = false,
         isArtistEnd = false, isArtistIs = false, isArtistIsNot = false, isArtistDoesntContain = false;
    bool isSameAlbum = false, isUniqueAlbum = false, isAlbumContains = false, isAlbumStart = false,
         isAlbumEnd = false, isAlbumIs = false, isAlbumIsNot = false, isAlbumDoesntContain = false;
    bool isSameGenre = false, isUniqueGenre = false, isGenreContains = false, isGenreStart = false,
         isGenreEnd = false, isGenreIs = false, isGenreIsNot = false, isGenreDoesntContain = false;
    // One operand for each of the three groups of flags above, so artist, album and genre can be
    // asked for together.
    QString artistName, albumName, genreName;

    // year
    bool isSameYear = false, isUniqueYear = false, isYearIs = false, isYearLess = false, isYearGreater = false;
    int32_t year = 0;

    // duration
    bool isSameDuration = false, isUniqueDuration = false, isDurationIs = false, isDurationLess = false,
         isDurationGreater = false;
    int32_t durationTime = 0, durationTolerance = 0;

    // music options and search scope
    bool isMP3 = false, isAAC = false, isPlaylist = false, isDeads = false, isOnlyDead = false,
         excludeFolder = false, isSongTags = false;
    QString playlistName;

    // special searches
    bool isCompressedFile = false, isTempFolder = false, isOrphanFile = false, isUnusedPrefsFile = false;

    // date taken
    bool isPhotoTag = false, isSameDateTaken = false, isUniqueDateTaken = false, isDateTakenIs = false,
         isDateTakenBefore = false, isDateTakenAfter = false, isDateTakenNot = false, isDateTakenToday = false,
         isDateTakenYesterday = false, isDateTakenBetween = false, isDateTakenNotBetween = false;
    uint32_t takenSecs = 0, takenBetweenSecs = 0;

    // place taken
    bool isSameLocationTaken = false, isUniqueLocationTaken = false, isLatitudeLocation = false,
         isLatitudeIs = false, isLatitudeLess = false, isLatitudeGreater = false, isLatitudeBetween = false,
         isLatitudeNotBetween = false, isLongitudeLocation = false, isLongitudeIs = false, isLongitudeLess = false,
         isLongitudeGreater = false, isLongitudeBetween = false, isLongitudeNotBetween = false;
    // Latitude 0 and longitude 0 are a real place, on the equator and the prime meridian, so zeros
    // here do not mean that no place was given; the flags do. Computed doubles seldom compare
    // exactly equal, hence a tolerance beside the coordinates.
    double locationTolerance = 0, latitude = 0, latitudeBetween = 0, longitude = 0, longitudeBetween = 0;
    QString latitudeRef, longitudeRef;

    // pixel size
    bool isSamePixelsSize = false, isUniquePixelsSize = false, isSameWidthPixelsSize = false,
         isSameHeightPixelsSize = false, isPixelsWidthSize = false, isPixelsHeightSize = false,
         isPixelsIs = false, isPixelsLess = false, isPixelsGreater = false, isPixelsBetween = false,
         isPixelsNotBetween = false;
    int32_t pixelsWidth = 0, pixelsHeight = 0, pixelsBetWidth = 0, pixelsBetHeight = 0;

    // camera
    bool isSameCameraModel = false, isUniqueCameraModel = false, isCameraModelContains = false,
         isCameraModelStart = false, isCameraModelEnd = false, isCameraModelIs = false,
         isCameraModelIsNot = false, isCameraModelDoesntContain = false;
    QStringList cameraMakeModel;
    int32_t cameraTag = 0;

    // pictures that look alike: grouped after the other keys, by their fingerprints
    bool isSameLookAlike = false;
    // Starts from the look-alike module's own constant rather than a number repeated here, so the
    // two cannot drift apart. It has a value even when isSameLookAlike is false, so test that flag
    // first.
    lookalike::Tolerance lookAlikeTolerance = lookalike::kDefaultTolerance;

    // libraries left out of folder searches
    bool excludeiTunesItems = false, excludeiPodItems = false, excludeiPhotoItems = false,
         excludeApertureItems = false, excludeMailsItems = false;
    // Left as dictionaries, not spread into fields: reading a value out of them costs a lookup by
    // string key, unlike the rest of the model, so test the matching flag before touching them in
    // a loop over items.
    QVariantMap excludeiTunesItemsDict, excludeiPodItemsDict, excludeiPhotoItemsDict, excludeApertureItemsDict,
        excludeMailsItemsDict;

    // applications
    bool isClassicApp = false, isBothApp = false;

private:
    // Returns nothing, as the readers do, so a caller gets no status telling it that a key was
    // absent or malformed.
    void initializeCriteriaWithDict(const QVariantMap& dict);
    // One reader per family of criteria, in the order initializeCriteriaWithDict calls them.
    void readName(const QVariantMap& dict);
    void readDates(const QVariantMap& dict);
    void readTypeLists(const QVariantMap& dict);
    void readSizes(const QVariantMap& dict);
    void readFileAttributes(const QVariantMap& dict);
    void readKindLabelAndPermissions(const QVariantMap& dict);
    void readMusicValues(const QVariantMap& dict);
    void readSongTags(const QVariantMap& dict);
    void readYearAndDuration(const QVariantMap& dict);
    void readMusicOptions(const QVariantMap& dict);
    void readSpecialSearch(const QVariantMap& dict);
    void readPhotoValues(const QVariantMap& dict);
    void readDateTaken(const QVariantMap& dict);
    void readPlaceTaken(const QVariantMap& dict);
    void readPixelSize(const QVariantMap& dict);
    void readCamera(const QVariantMap& dict);
    void readLookAlike(const QVariantMap& dict);
    // The one step in this run that is given no dictionary: it has to work from what earlier
    // readers left in the fields, so its place in the order matters.
    void applyPhotoScope();
    void readPhotoOptions(const QVariantMap& dict);
    void readExcludedLibraries(const QVariantMap& dict);
    void readApplications(const QVariantMap& dict);
    void defineTypesWithString(const QString& text);
    void defineExtensionsWithString(const QString& text);
};

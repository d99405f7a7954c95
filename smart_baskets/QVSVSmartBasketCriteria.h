/*
 * Turns a criteria dictionary into typed fields read through const accessors. Two macro lists
 * generate the stored flags and their accessors, while texts, numbers, days and item lists are
 * ordinary members. The private parse methods are split by kind of criterion and are there for the
 * constructor; afterwards the composite predicates join several flags into the questions the
 * search asks when it chooses its stages. A flag says that a test is on and the value beside it
 * says what to compare with, so a value means nothing without its flag.
 */
#pragma once
#include "results/QVSVFoundItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

// The on/off fields of the model, one accessor each, all false until the dictionary sets them.
#define QVSV_SB_CRITERIA_FLAGS(X)                                                                          \
    /* name */                                                                                             \
    X(isNameContains) X(isNameStart) X(isNameEnd) X(isNameIs) X(nameIsNot) X(nameDoesntContains)           \
    X(isNameEndWithNumber) X(isNameDoesntEndWithNumber) X(isBeforeExtension) X(isAfterExtension)           \
    /* date modified, date created, date taken */                                                          \
    X(isModifiedIs) X(isModifiedBefore) X(isModifiedAfter) X(isModifiedNot) X(isModifiedToday)             \
    X(isModifiedYesterday) X(isModifiedBetween) X(isModifiedNotBetween)                                    \
    X(isCreatedIs) X(isCreatedBefore) X(isCreatedAfter) X(isCreatedNot) X(isCreatedToday)                  \
    X(isCreatedYesterday) X(isCreatedBetween) X(isCreatedNotBetween)                                       \
    X(isDateTaken) X(isDateTakenIs) X(isDateTakenBefore) X(isDateTakenAfter) X(isDateTakenNot)             \
    X(isDateTakenToday) X(isDateTakenYesterday) X(isDateTakenBetween) X(isDateTakenNotBetween)             \
    /* codes, extension, size, kind, Finder label, permissions */                                          \
    X(isTypeIs) X(isTypeNot) X(isCreatorIs) X(isCreatorNot) X(isExtensionIs) X(isExtensionNot)             \
    X(isSizeIs) X(isSizeLess) X(isSizeGreater) X(isSizeBetween) X(isSizeNotBetween)                        \
    X(isKindIs) X(isKindNot) X(isKindAlias) X(isKindApplication) X(isKindFolder) X(isKindFont)             \
    X(isKindDocument) X(isKindSound)                                                                       \
    X(isLabelIs) X(isLabelNot)                                                                             \
    X(isPReadWrite) X(isPRead) X(isPWrite) X(isPNoAccess) X(isPOwnership) X(isPNotOwnership)               \
    /* location labels, duplicate in, location */                                                          \
    X(isSorvaneLabelIs) X(isSorvaneLabelNot) X(isDupeInSorvaneLabelIs) X(isDupeInSorvaneLabelNot)          \
    X(isLocationIs) X(isLocationNot) X(isSearchSubFolder)                                                  \
    /* group rules */                                                                                      \
    X(isEachAnItem) X(isEachAllButOne) X(isEachDateCreated) X(isEachDateMod) X(isEachDateNewest)           \
    X(isEachDateOldest) X(isEachSizeSmallest) X(isEachSizeBiggest) X(isEachBitRateLowest)                  \
    X(isEachBitRateHighest)                                                                                \
    /* libraries and lists */                                                                              \
    X(isiTunesLib) X(isiPodLib) X(isiPhotoLib) X(isApertureLib) X(isMailLib)                               \
    X(isiTunesLibIsNot) X(isiPodLibIsNot) X(isiPhotoLibIsNot) X(isApertureLibIsNot) X(isMailLibIsNot)      \
    X(isiTunesIsIn) X(isiPhotoIsIn) X(isApertureIsIn) X(isMailIsIn)                                        \
    X(isiTunesIsInIsNot) X(isiPhotoIsInIsNot) X(isApertureIsInIsNot) X(isMailIsInIsNot)                    \
    /* song tags */                                                                                        \
    X(isSongNameContains) X(isSongNameStart) X(isSongNameEnd) X(isSongNameIs) X(isSongNameIsNot)           \
    X(isSongNameDoesntContain)                                                                             \
    X(isArtistContains) X(isArtistStart) X(isArtistEnd) X(isArtistIs) X(isArtistIsNot)                     \
    X(isArtistDoesntContain)                                                                               \
    X(isAlbumContains) X(isAlbumStart) X(isAlbumEnd) X(isAlbumIs) X(isAlbumIsNot) X(isAlbumDoesntContain)  \
    X(isGenreContains) X(isGenreStart) X(isGenreEnd) X(isGenreIs) X(isGenreIsNot) X(isGenreDoesntContain)  \
    X(isYearIs) X(isYearLess) X(isYearGreater) X(isBitRateIs) X(isBitRateLess) X(isBitRateGreater)         \
    X(isDurationIs) X(isDurationLess) X(isDurationGreater)                                                 \
    /* photo properties */                                                                                 \
    X(isLatitudeLocation) X(isLongitudeLocation)                                                           \
    X(isLatitudeIs) X(isLatitudeLess) X(isLatitudeGreater) X(isLatitudeBetween) X(isLatitudeNotBetween)    \
    X(isLongitudeIs) X(isLongitudeLess) X(isLongitudeGreater) X(isLongitudeBetween)                        \
    X(isLongitudeNotBetween)                                                                               \
    X(isPixelsWidthSize) X(isPixelsHeightSize) X(isPixelsIs) X(isPixelsLess) X(isPixelsGreater)            \
    X(isPixelsBetween) X(isPixelsNotBetween)                                                               \
    X(isOrientation) X(isOrientationIs) X(isOrientationNot)                                                \
    X(isCameraMake) X(isCameraModel)                                                                       \
    X(isCameraMakeContains) X(isCameraMakeStart) X(isCameraMakeEnd) X(isCameraMakeIs) X(isCameraMakeIsNot) \
    X(isCameraMakeDoesntContain)                                                                           \
    X(isCameraModelContains) X(isCameraModelStart) X(isCameraModelEnd) X(isCameraModelIs)                  \
    X(isCameraModelIsNot) X(isCameraModelDoesntContain)                                                    \
    /* left-out baskets and the flags several criteria set */                                              \
    X(isDoNotRAlreadyInBasket) X(excludeFolder) X(isSongTags) X(isSearchGroup) X(isPhotoTag)

// The fields that are set, or not, apart from their value (YES or NO when set).
#define QVSV_SB_CRITERIA_OPTIONAL_FLAGS(X)                                                                 \
    X(isEachDateIs) X(isEachDateNot) X(isEachDateMultiple) X(isEachSizeIs) X(isEachSizeNot)                \
    X(isEachSizeMultiple) X(isEachBitRateIs) X(isEachBitRateNot) X(isEachBitRateMultiple)

// The parsed form of one smart basket's criteria dictionary: flags and values read once, so that the
// per-item tests never look a key up. Immutable after construction; shares nothing with other models.
//
// Calendar days (date modified, created, taken) are held as day numbers (Julian days), so that any day
// a date text names can be compared, before 1904 and after 2040 alike. A date text that names no day
// leaves its day unset, and a day test without its day passes no item.
class QVSVSmartBasketCriteria {
public:
    using Day = std::optional<qint64>;

    // Explicit, so that a plain QVariantMap is not turned into a model unnoticed. The member
    // initialisers run before the constructor's body, so a field that no parse step touches stays
    // false, 0, unset or empty.
    explicit QVSVSmartBasketCriteria(const QVariantMap& dictionary);

// The list entry is pasted as it stands: X(isYearIs) gives the accessor isYearIs() here and the
// field isYearIs_ below. A new entry therefore needs no further declaration, but a parse method
// has to set it, and its name must differ from the composite predicates such as isYear(), or the
// class declares the same method twice.
#define QVSV_SB_FLAG_ACCESSOR(field) bool field() const { return field##_; }
    QVSV_SB_CRITERIA_FLAGS(QVSV_SB_FLAG_ACCESSOR)
#undef QVSV_SB_FLAG_ACCESSOR
#define QVSV_SB_OPTIONAL_ACCESSOR(field) std::optional<bool> field() const { return field##_; }
    QVSV_SB_CRITERIA_OPTIONAL_FLAGS(QVSV_SB_OPTIONAL_ACCESSOR)
#undef QVSV_SB_OPTIONAL_ACCESSOR

    const QVariantMap& dictionary() const { return dictionary_; }

    // name: the compatibility-decomposed text; null when "string" is not a text
    const QString& name() const { return name_; }
    // The accessors that return a reference point into this object. A search drops its model at
    // the end of prepareToSearchIn, so a reference taken during the search must not be kept after
    // it.
    const QStringList& separators() const { return separators_; }
    int separatorsCount() const { return int(separators_.size()); }
    // dates
    Day modDay() const { return modDay_; }
    Day modBetweenDay() const { return modBetweenDay_; }
    Day createdDay() const { return createdDay_; }
    Day createdBetweenDay() const { return createdBetweenDay_; }
    Day takenDay() const { return takenDay_; }
    Day takenBetweenDay() const { return takenBetweenDay_; }
    // codes, extensions, size, Finder label, permissions
    const std::vector<uint32_t>& types() const { return types_; }
    int typesCount() const { return int(types_.size()); }
    uint32_t creator() const { return creator_; }
    const QStringList& extensions() const { return extensions_; }
    uint64_t sizeValue() const { return sizeValue_; }
    uint64_t sizeBetweenValue() const { return sizeBetweenValue_; }
    int whichLabel() const { return whichLabel_; }
    uint32_t userID() const { return userID_; }
    // location labels, duplicate in, location
    const QList<int>& sorvaneLabels() const { return sorvaneLabels_; }
    const QList<int>& dupeInSorvaneLabels() const { return dupeInSorvaneLabels_; }
    const QString& location() const { return location_; }
    const QStringList& pathComponents() const { return pathComponents_; }
    int componentsCount() const { return int(pathComponents_.size()); }
    // When this list is not empty, itemsMatchInPaths reads it instead of location(). For "location
    // is" its order matters: an item inside two of the folders takes its place from the later one.
    const QStringList& locationsArray() const { return locationsArray_; }
    // lists
    const QVSVFoundItemList& iTunesIsInItems() const { return iTunesIsInItems_; }
    const QVSVFoundItemList& iPhotoIsInItems() const { return iPhotoIsInItems_; }
    const QVSVFoundItemList& apertureIsInItems() const { return apertureIsInItems_; }
    const QVSVFoundItemList& mailIsInItems() const { return mailIsInItems_; }
    // song tags
    const QString& songName() const { return songName_; }
    const QString& artistName() const { return artistName_; }
    const QString& albumName() const { return albumName_; }
    const QString& genreName() const { return genreName_; }
    int year() const { return year_; }
    int bitRate() const { return bitRate_; }
    int durationTime() const { return durationTime_; }
    int durationTolerance() const { return durationTolerance_; }
    // photo properties
    double latitude() const { return latitude_; }
    double latitudeBetween() const { return latitudeBetween_; }
    double longitude() const { return longitude_; }
    double longitudeBetween() const { return longitudeBetween_; }
    double locationTolerance() const { return locationTolerance_; }
    const QString& latitudeRef() const { return latitudeRef_; }
    const QString& longitudeRef() const { return longitudeRef_; }
    int pixelsWidth() const { return pixelsWidth_; }
    int pixelsBetWidth() const { return pixelsBetWidth_; }
    int pixelsHeight() const { return pixelsHeight_; }
    int pixelsBetHeight() const { return pixelsBetHeight_; }
    const QString& orientation() const { return orientation_; }
    const QString& cameraMake() const { return cameraMake_; }
    const QString& cameraModel() const { return cameraModel_; }
    // left-out baskets, in the form the basket column handed over
    const QVariantList& rAIBasketArray() const { return rAIBasketArray_; }

    // ---- composite predicates ----
    bool isPermissions() const;
    // While one of these two rules is on, doSearch does not take the items of left-out baskets out
    // of the start set, so a rule added here also changes what the later stages are given.
    bool isEachReport() const { return isEachAnItem_ || isEachAllButOne_; }
    bool isEachDate() const { return isEachDateCreated_ || isEachDateMod_; }
    // Tests whether the fields are set, not what they hold: isEachSizeIs set to NO still gives
    // true. isEachSizeMultiple is not read, so on its own it gives false.
    bool isEachSize() const { return isEachSizeIs_.has_value() || isEachSizeNot_.has_value(); }
    // Goes by presence, as isEachSize() does. It also gates the whole search: with such a rule
    // prepareToSearchIn returns an empty list unless isSameSearch is set.
    bool isEachBitRate() const { return isEachBitRateIs_.has_value() || isEachBitRateNot_.has_value(); }
    bool isSongName() const;
    bool isArtist() const;
    bool isAlbum() const;
    bool isGenre() const;
    bool isYear() const { return isYearIs_ || isYearLess_ || isYearGreater_; }
    bool isDuration() const { return isDurationIs_ || isDurationLess_ || isDurationGreater_; }
    // Covers the comparison with a number only; the group rule is isEachBitRate(), and either can
    // be on without the other.
    bool isBitRate() const { return isBitRateIs_ || isBitRateLess_ || isBitRateGreater_; }
    // doSearch runs itemMatchTag over its items only when this and isSongTags() are both true.
    bool isTags() const;
    // Makes doSearch ask for song headers before it runs a tag stage. Year, artist, album or genre
    // criteria alone give false, so they run without that request.
    bool isMediaHeader() const { return isEachBitRate() || isDuration() || isBitRate(); }
    bool isExtensionNoSameUnique() const { return isExtensionIs_ || isExtensionNot_; }
    bool isTypeNoSameUnique() const { return isTypeIs_ || isTypeNot_; }
    // Reads the "on" flags only. The matching IsInIsNot flag turns round a criterion that is on
    // and does nothing by itself. When this is true, the start set is built from the stored lists
    // and libraries, not from the items the caller passed.
    bool isAppSupportIsIn() const { return isiTunesIsIn_ || isiPhotoIsIn_ || isApertureIsIn_ || isMailIsIn_; }
    // Leaves out the LibIsNot flags for the same reason: the library rule skips a library whose
    // own flag is off before it looks at them.
    bool isAppSupportLib() const
    {
        return isiTunesLib_ || isiPodLib_ || isiPhotoLib_ || isApertureLib_ || isMailLib_;
    }
    bool isInASorvaneLocationOnly() const;
    bool isAllSorvaneLocations() const;
    // One entry is enough; the question is whether a list was given, not whether it names two
    // folders or more.
    bool isMultipleLocations() const { return !locationsArray_.isEmpty(); }
    // Decides whether doSearch tests items at all. If this and excludeFolder() are both false, the
    // whole start set passes without a call to itemMatch, so a criterion that itemMatch checks
    // must be covered by one of the two. When it is true and no item passed, the later stages get
    // an empty list instead of the start set.
    bool alreadyChecked() const;

    // The found items of a "libArray": the "child" lists of its entries, in entry order.
    static QVSVFoundItemList appSuppArray(const QVariantList& libArray);

private:
    // The parse methods change fields and so are not const, while the public accessors and
    // predicates are. Code that holds a finished model cannot reach them, which keeps its answers
    // the same for a whole search.
    void parseName(const QVariantMap& s);
    void parseModified(const QVariantMap& s);
    void parseCreated(const QVariantMap& s);
    void parseType(const QVariantMap& s);
    void parseExtension(const QVariantMap& s);
    void parseCreator(const QVariantMap& s);
    void parseSize(const QVariantMap& s);
    void parseKind(const QVariantMap& s);
    void parseLabel(const QVariantMap& s);
    void parsePermissions(const QVariantMap& s);
    void parseSorvaneLabel(const QVariantMap& s);
    void parseDuplicateIn(const QVariantMap& s);
    void parseLocation(const QVariantMap& s);
    void parseReportGroup(const QVariantMap& s);
    void parseDateGroup(const QVariantMap& s, bool isCreated);
    void parseSizeGroup(const QVariantMap& s);
    void parseBitRateGroup(const QVariantMap& s);
    void parseSongTags(const QVariantMap& dictionary);
    void parseYear(const QVariantMap& s);
    void parseDuration(const QVariantMap& s);
    void parseBitRate(const QVariantMap& s);
    void parseDateTaken(const QVariantMap& s);
    void parseLatitude(const QVariantMap& s);
    void parseLongitude(const QVariantMap& s);
    void parsePixels(const QVariantMap& s, bool isWidth);
    void parseOrientation(const QVariantMap& s);
    void parseCamera(const QVariantMap& s, bool isMake);
    void parseLibraries(const QVariantMap& dictionary);

// A bool member without an initialiser would hold an indeterminate value, so the false is needed
// here; the optionals below start unset by themselves.
#define QVSV_SB_FLAG_FIELD(field) bool field##_ = false;
    QVSV_SB_CRITERIA_FLAGS(QVSV_SB_FLAG_FIELD)
#undef QVSV_SB_FLAG_FIELD
#define QVSV_SB_OPTIONAL_FIELD(field) std::optional<bool> field##_;
    QVSV_SB_CRITERIA_OPTIONAL_FLAGS(QVSV_SB_OPTIONAL_FIELD)
#undef QVSV_SB_OPTIONAL_FIELD

    QVariantMap dictionary_;
    QString name_;
    QStringList separators_;
    // Unset is kept apart from every number on purpose: 0 is a real Julian day, so it could not
    // stand for "no day". The first and the second day of a range can be unset independently.
    Day modDay_, modBetweenDay_, createdDay_, createdBetweenDay_, takenDay_, takenBetweenDay_;
    std::vector<uint32_t> types_;
    uint32_t creator_ = 0;
    QStringList extensions_;
    uint64_t sizeValue_ = 0;
    uint64_t sizeBetweenValue_ = 0;
    int whichLabel_ = 0;
    uint32_t userID_ = 0;
    QList<int> sorvaneLabels_;
    QList<int> dupeInSorvaneLabels_;
    QString location_;
    QStringList pathComponents_;
    QStringList locationsArray_;
    // An empty list makes its criterion add nothing to the start set. For "is not in" the search
    // compares item pointers, so the entries must be the same objects as those in the library's
    // list, not equal copies.
    QVSVFoundItemList iTunesIsInItems_, iPhotoIsInItems_, apertureIsInItems_, mailIsInItems_;
    QString songName_, artistName_, albumName_, genreName_;
    // These zeros are starting values only; isYear(), isBitRate() and isDuration() tell whether a
    // comparison is on.
    int year_ = 0;
    int bitRate_ = 0;
    int durationTime_ = 0;
    int durationTolerance_ = 0;
    double latitude_ = 0, latitudeBetween_ = 0, longitude_ = 0, longitudeBetween_ = 0, locationTolerance_ = 0;
    QString latitudeRef_, longitudeRef_;
    int pixelsWidth_ = 0, pixelsBetWidth_ = 0, pixelsHeight_ = 0, pixelsBetHeight_ = 0;
    QString orientation_;
    QString cameraMake_, cameraModel_;
    // Read only when isDoNotRAlreadyInBasket is set, and then its first entry is looked at at
    // once, so the list must hold at least one entry in that case. That entry decides whether all
    // user baskets are meant or the baskets listed one by one.
    QVariantList rAIBasketArray_;
};

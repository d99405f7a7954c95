/*
 * Turns a nested criteria dictionary into the flat flags and values of one search, then answers
 * questions about them. Each criterion has a flag in the outer dictionary and usually a nested
 * dictionary with its mode: same, unique or compared with a value. The readers run in a fixed
 * order on shared members such as isOnlyDead, excludeFolder, isSongTags and isPhotoTag, and later
 * ones depend on what earlier ones left there. The const queries at the end only combine flags, so
 * their answers have meaning once a dictionary has been read or the extensions have been set by
 * hand.
 */
#include "engine/criteria/QVSVSearchCriteria.h"

#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaSupport.h"
#include "engine/criteria/CriteriaValues.h"
#include "engine/lookalike/LookAlikeTolerance.h"

#include <functional>
#include <unistd.h>

using namespace criteria_keys;
using namespace criteria_values;

namespace {

// How a criterion is tested: files that share the property, files that are alone in having it, or
// files whose property is compared with a given value.
enum class Mode { Same, Unique, Value };

// Same is tested first, so it wins when both flags are set. A nested dictionary with neither flag,
// an empty one included, gives Value, and the caller then looks at the comparison code.
Mode modeOf(const QVariantMap& nested)
{
    if (boolOf(nested, isSame))
        return Mode::Same;
    if (boolOf(nested, isUnique))
        return Mode::Unique;
    return Mode::Value;
}

// Sets the n-th flag (1-based code) of a list of flags; an unknown code sets none.
void setByCode(int32_t code, std::initializer_list<bool*> flags)
{
    // The test must come before the index: codes start at 1 and the list at 0. With five flags,
    // code 3 sets the element at index 2, while 0, 6 and negative codes return here. A missing
    // code reads as 0 and so sets nothing.
    if (code < 1 || code > static_cast<int32_t>(flags.size()))
        return;
    *(flags.begin()[code - 1]) = true;
}

// Gives one string per UTF-16 unit, in order and with duplicates kept, so "-_-" becomes three
// entries. Empty text gives an empty list.
QStringList charactersOf(const QString& text)
{
    QStringList characters;
    characters.reserve(text.size());
    for (const QChar c : text)
        characters.append(QString(c));
    return characters;
}

// Degrees, minutes (integers) and seconds (single precision) as decimal degrees.
double angleOf(const QVariantMap& dict, const QString& degreesKey, const QString& minutesKey,
               const QString& secondsKey)
{
    const int32_t degrees = intOf(dict, degreesKey);
    const int32_t minutes = intOf(dict, minutesKey);
    const float seconds = floatOf(dict, secondsKey);
    // The division is done in single precision and only its result is widened. 48 degrees, 30
    // minutes and 36 seconds give 48 + 0.5 + about 0.01, so about 48.51. The three parts are
    // simply added, and missing ones count as 0.
    const float secondsTerm = seconds / 3600.0f;
    return static_cast<double>(degrees) + static_cast<double>(minutes) / 60.0 + static_cast<double>(secondsTerm);
}

// Pointers to the members that receive one date criterion, so that modified, created and taken
// dates share one reader. Callers fill it by position, and the flags all have the same type: a
// changed order here or in a caller still compiles but sets the wrong flag.
struct DateFields {
    bool *same, *unique, *is, *before, *after, *isNot, *today, *yesterday, *between, *notBetween;
    // secs takes the first or only date, and betweenSecs the second one, which is written for the
    // two range codes only.
    uint32_t *secs, *betweenSecs;
};

// Sets exactly one of the same and unique flags and stops, or reads the date and its comparison.
// In the first two cases the seconds fields keep the values they had.
void readDateCriterion(const QVariantMap& nested, const DateFields& fields)
{
    switch (modeOf(nested)) {
    case Mode::Same:
        *fields.same = true;
        return;
    case Mode::Unique:
        *fields.unique = true;
        return;
    case Mode::Value:
        break;
    }
    *fields.secs = criteria_support::dayStartOfDateString(stringOf(nested, date));
    // The date above is stored whatever the code is, so it is also read for the today and
    // yesterday comparisons.
    const int32_t code = intOf(nested, whichItem);
    // The position in this list is the code: 1 is "is", 2 "before", 3 "after", up to 8 for "not
    // between". Inserting a flag anywhere but at the end would shift the meaning of stored codes.
    setByCode(code, {fields.is, fields.before, fields.after, fields.isNot, fields.today, fields.yesterday,
                     fields.between, fields.notBetween});
    // Only a range has a second date. For other codes betweenSecs stays untouched, so it must not
    // be used without one of the two range flags.
    if (code == criteria_codes::dateBetween || code == criteria_codes::dateNotBetween)
        *fields.betweenSecs = criteria_support::dayStartOfDateString(stringOf(nested, betweenDate));
}

// The same arrangement as DateFields for text criteria, filled by position as well. The order of
// the six comparison flags matches neither the codes nor the callers by itself; all three have to
// be changed together.
struct TagFields {
    bool *same, *unique, *contains, *start, *end, *is, *isNot, *doesntContain;
    QString* text;
};

// The text is stored as it was given, without the normalization that readName applies to file
// names. In same and unique mode the text is not read.
void readTagCriterion(const QVariantMap& nested, const TagFields& fields)
{
    switch (modeOf(nested)) {
    case Mode::Same:
        *fields.same = true;
        return;
    case Mode::Unique:
        *fields.unique = true;
        return;
    case Mode::Value:
        break;
    }
    *fields.text = stringOf(nested, string);
    // Codes 1 to 6 follow this order, so 4 means "is" and 6 "doesn't contain". An unknown code
    // leaves the text stored but no comparison chosen.
    setByCode(intOf(nested, whichItem),
              {fields.contains, fields.start, fields.end, fields.is, fields.isNot, fields.doesntContain});
}

// Codes 1, 2, 3, 7 and 8 of the photo comparisons.
void setByCompareCode(int32_t code, bool* is, bool* less, bool* greater, bool* between, bool* notBetween)
{
    // These codes have a gap between 3 and 7, so the position-based setByCode can't serve here.
    // Codes in the gap fall to the default and set no flag.
    switch (code) {
    case criteria_codes::compareIs: *is = true; break;
    case criteria_codes::compareLess: *less = true; break;
    case criteria_codes::compareGreater: *greater = true; break;
    case criteria_codes::compareBetween: *between = true; break;
    case criteria_codes::compareNotBetween: *notBetween = true; break;
    default: break;
    }
}

}  // namespace

// Resets every member to its default before reading, so one object can be used for several
// searches. The readers mostly set flags and rarely clear them, and without the reset the flags of
// the previous search would remain.
void QVSVSearchCriteria::initWithDictionary(const QVariantMap& criteriaDictionary)
{
    *this = QVSVSearchCriteria();
    initializeCriteriaWithDict(criteriaDictionary);
}

// Does not reset the object, so it expects freshly constructed members. Some readers append to
// lists, and a second call on the same object would add to what the first left.
void QVSVSearchCriteria::initializeCriteriaWithDict(const QVariantMap& dict)
{
    // Each reader may build on what the ones before it set: the order is the meaning.
    isOnlyDead = true;
    // The flag isOnlyDead was set above and is cleared by every requested criterion. Options and
    // excluded libraries do not clear it, so it stays true when a dictionary holds nothing else.
    readName(dict);
    readDates(dict);
    readTypeLists(dict);
    readSizes(dict);
    readFileAttributes(dict);
    readKindLabelAndPermissions(dict);
    readMusicValues(dict);
    readSpecialSearch(dict);
    // Has to follow readTypeLists, because the photo scope is filled in only if no extension or
    // type list was chosen there.
    readPhotoValues(dict);
    readExcludedLibraries(dict);
    // Has to follow readKindLabelAndPermissions, which sets the isKindApplication flag it tests.
    readApplications(dict);
}

// Reads the name criterion. It doesn't set excludeFolder, so a search by name alone leaves folders
// in, unlike one by size or content.
void QVSVSearchCriteria::readName(const QVariantMap& dict)
{
    // The namespace must be written out here: inside the class, plain isName would find the member
    // function and not the key. The same holds for the other qualified keys in these readers.
    if (boolOf(dict, criteria_keys::isName)) {
        isOnlyDead = false;
        const QVariantMap nested = dictOf(dict, nameStruct);
        // The extension and exclusion options are read before the mode is looked at, so they apply
        // to same and unique names as well as to a comparison with text.
        noExtensionCompare = boolOf(nested, extensionIsExcluded);
        isExcludeExpression = boolOf(nested, criteria_keys::isExcludeExpression);
        // The two character lists and their counts are filled only for an exclude expression. Each
        // count is taken right after its list so that the two agree.
        if (isExcludeExpression) {
            separators = charactersOf(stringOf(nested, criteria_keys::separators));
            separatorsCount = static_cast<int32_t>(separators.size());
            differences = charactersOf(stringOf(nested, criteria_keys::differences));
            differencesCount = static_cast<int32_t>(differences.size());
        }
        switch (modeOf(nested)) {
        case Mode::Same: isSameName = true; break;
        case Mode::Unique: isUniqueName = true; break;
        case Mode::Value:
            // The search text goes through normalizeString, so whatever is compared with it needs
            // the same form.
            name = criteria_support::normalizeString(stringOf(nested, string));
            setByCode(intOf(nested, whichItem),
                      {&isNameContains, &isNameStart, &isNameEnd, &isNameIs, &nameIsNot, &nameDoesntContains});
            break;
        }
    }
}

// The two dates are independent: both, one or neither may be requested. Neither sets
// excludeFolder, so folders can be found by date.
void QVSVSearchCriteria::readDates(const QVariantMap& dict)
{
    if (boolOf(dict, isModified)) {
        isOnlyDead = false;
        // The braces fill DateFields by position: same and unique first, then the eight
        // comparisons in code order, then the two seconds fields.
        readDateCriterion(dictOf(dict, modifiedStruct),
                          {&isSameModified, &isUniqueModified, &isModifiedIs, &isModifiedBefore, &isModifiedAfter,
                           &isModifiedNot, &isModifiedToday, &isModifiedYesterday, &isModifiedBetween,
                           &isModifiedNotBetween, &modSecs, &modBetweenSecs});
    }
    if (boolOf(dict, isCreated)) {
        isOnlyDead = false;
        readDateCriterion(dictOf(dict, createdStruct),
                          {&isSameCreated, &isUniqueCreated, &isCreatedIs, &isCreatedBefore, &isCreatedAfter,
                           &isCreatedNot, &isCreatedToday, &isCreatedYesterday, &isCreatedBetween,
                           &isCreatedNotBetween, &createdSecs, &createdBetweenSecs});
    }
}

// Handles three criteria that differ only in their keys, their target flags and the way the text
// is parsed. The differences are passed to one local function, which calls the parser at once and
// does not keep it.
void QVSVSearchCriteria::readTypeLists(const QVariantMap& dict)
{
    // Type, extension and creator: value tests pick "one of" or "none of" the list.
    const auto listCriterion = [&](const QString& flag, const QString& nestedKey, bool* same, bool* unique,
                                   bool* isOneOf, bool* isNoneOf, const std::function<void(const QString&)>& readList) {
        if (!boolOf(dict, flag))
            return;
        isOnlyDead = false;
        // Set for all three modes as soon as the criterion is requested, even if the comparison
        // code then turns out to be unknown.
        excludeFolder = true;
        const QVariantMap nested = dictOf(dict, nestedKey);
        switch (modeOf(nested)) {
        case Mode::Same: *same = true; break;
        case Mode::Unique: *unique = true; break;
        case Mode::Value:
            // The list is parsed before the code is checked. With a code that is neither "one of"
            // nor "none of", the list is filled but no flag says how to use it.
            readList(stringOf(nested, string));
            if (intOf(nested, whichItem) == criteria_codes::listIsNoneOf)
                *isNoneOf = true;
            else if (intOf(nested, whichItem) == criteria_codes::listIsOneOf)
                *isOneOf = true;
            break;
        }
    };
    listCriterion(criteria_keys::isType, typeStruct, &isSameType, &isUniqueType, &isTypeIs, &isTypeNot,
                  [this](const QString& text) { defineTypesWithString(text); });
    listCriterion(criteria_keys::isExtension, extensionStruct, &isSameExtension, &isUniqueExtension, &isExtensionIs,
                  &isExtensionNot, [this](const QString& text) { defineExtensionsWithString(text); });
    // The creator is a single four-character code, not a list, so the text goes to
    // typeCodeFromText whole. Malformed text gives 0.
    listCriterion(criteria_keys::isCreator, creatorStruct, &isSameCreator, &isUniqueCreator, &isCreatorIs,
                  &isCreatorNot, [this](const QString& text) { creator = typeCodeFromText(text); });
}

// Reads size and content, two separate criteria. A size comparison covers either the total or the
// two forks separately, while same and unique sizes only name the forks to compare.
void QVSVSearchCriteria::readSizes(const QVariantMap& dict)
{
    // Size
    if (boolOf(dict, criteria_keys::isSize)) {
        isOnlyDead = false;
        excludeFolder = true;
        const QVariantMap nested = dictOf(dict, sizeStruct);
        const Mode mode = modeOf(nested);
        if (mode == Mode::Value) {
            // A total excludes the fork sizes: when it is set, the data and resource entries are
            // not looked at. It has to, since total and data size share sizeValue and the isSize
            // flags, and only isTotalSize or isDataSize tells which one is meant.
            if (boolOf(nested, isCustomTotal)) {
                sizeValue = bytesOf(nested, totalSize);
                isTotalSize = true;
                const int32_t code = intOf(nested, whichTotalItem);
                // Size codes are positions in this list, so 2 is "less" and 4 is "between". This
                // differs from the photo comparisons, where "between" is 7.
                setByCode(code, {&isSizeIs, &isSizeLess, &isSizeGreater, &isSizeBetween, &isSizeNotBetween});
                // The second bound is read only for a range. Otherwise sizeBetweenValue keeps its
                // default.
                if (code == criteria_codes::sizeBetween || code == criteria_codes::sizeNotBetween)
                    sizeBetweenValue = bytesOf(nested, totalBSize);
            } else {
                if (boolOf(nested, isCustomData)) {
                    sizeValue = bytesOf(nested, dataSize);
                    isDataSize = true;
                    const int32_t code = intOf(nested, whichDataItem);
                    setByCode(code, {&isSizeIs, &isSizeLess, &isSizeGreater, &isSizeBetween, &isSizeNotBetween});
                    if (code == criteria_codes::sizeBetween || code == criteria_codes::sizeNotBetween)
                        sizeBetweenValue = bytesOf(nested, dataBSize);
                }
                // Not an "else" of the data test: both forks can be limited in one search. That is
                // why the resource fork has its own value, bound and flags.
                if (boolOf(nested, isCustomRes)) {
                    sizeResValue = bytesOf(nested, resSize);
                    isResourceSize = true;
                    const int32_t code = intOf(nested, whichResItem);
                    setByCode(code, {&isResSizeIs, &isResSizeLess, &isResSizeGreater, &isResSizeBetween,
                                     &isResSizeNotBetween});
                    if (code == criteria_codes::sizeBetween || code == criteria_codes::sizeNotBetween)
                        sizeResBetweenValue = bytesOf(nested, resBSize);
                }
            }
        } else {
            isSameDataSize = boolOf(nested, isSameData);
            isSameResourceSize = boolOf(nested, isSameResource);
            // A same or unique size needs at least one fork to compare. If neither is chosen, no
            // size mode is set, although the criterion has already cleared isOnlyDead and excluded
            // folders.
            if (isSameDataSize || isSameResourceSize) {
                if (mode == Mode::Same)
                    isSameSize = true;
                else
                    isUniqueSize = true;
            }
        }
    }

    // Content
    if (boolOf(dict, isContent)) {
        isOnlyDead = false;
        excludeFolder = true;
        // Content has no mode of its own. The flags below say which forks are compared and whether
        // some bytes of each are skipped.
        isCompareContent = true;
        const QVariantMap nested = dictOf(dict, contentStruct);
        isDataContent = boolOf(nested, isData);
        isResourceContent = boolOf(nested, isRes);
        isSkipData = boolOf(nested, skipData);
        isSkipResource = boolOf(nested, skipRes);
        // The amount is stored even when its skip flag is off, so a user of the value has to test
        // isSkipData or isSkipResource first.
        skipDataValue = nested.contains(skipDataAmount) ? bytesOf(nested, skipDataAmount) : 0;
        skipResourceValue = nested.contains(skipResAmount) ? bytesOf(nested, skipResAmount) : 0;
    }
}

// Reads the yes-or-no attributes. Of these, only the empty file criterion excludes folders; icon,
// lock and visibility can apply to folders too.
void QVSVSearchCriteria::readFileAttributes(const QVariantMap& dict)
{
    // Empty file
    if (boolOf(dict, criteria_keys::isEmptyFile)) {
        isOnlyDead = false;
        excludeFolder = true;
        isEmptyFile = true;
    }

    // Custom icon
    if (boolOf(dict, criteria_keys::isHasCustomIcon)) {
        isOnlyDead = false;
        // Yes and no go to two separate flags, so "must not have" differs from "not asked". If the
        // nested dictionary or its code is missing, both stay unset. Lock, folder, kind and label
        // follow the same pattern.
        const int32_t code = intOf(dictOf(dict, customIconStruct), whichItem);
        if (code == criteria_codes::codeNo)
            isHasCustomIconNot = true;
        else if (code == criteria_codes::codeYes)
            isHasCustomIcon = true;
    }

    // Locked
    if (boolOf(dict, isLocked)) {
        isOnlyDead = false;
        const int32_t code = intOf(dictOf(dict, lockedStruct), whichItem);
        if (code == criteria_codes::codeNo)
            isLockedNot = true;
        else if (code == criteria_codes::codeYes)
            isLockedIs = true;
    }

    // Visibility
    if (!boolOf(dict, isVisibility)) {
        // Without a visibility criterion only visible items are wanted. This is the one reader
        // branch that sets a flag because its criterion is absent.
        isVisible = true;
    } else {
        isOnlyDead = false;
        const int32_t code = intOf(dictOf(dict, visibilityStruct), whichItem);
        // Code 2 asks for both visible and invisible items, code 1 for invisible ones only.
        // readSpecialSearch may still add isInvisible later.
        if (code == 2) {
            isInvisible = true;
            isVisible = true;
        } else if (code == 1) {
            isInvisible = true;
        }
    }

    // Folder
    if (boolOf(dict, isFolder)) {
        isOnlyDead = false;
        const QVariantMap nested = dictOf(dict, folderStruct);
        // These two options are independent of the empty or not empty choice below and are kept
        // even if that code is unknown.
        if (boolOf(nested, excludeCustomIcon))
            isExcludeEFCustIcon = true;
        if (boolOf(nested, neastedEmptied))
            isNestedEmptied = true;
        const int32_t code = intOf(nested, whichItem);
        if (code == criteria_codes::codeNo)
            isFolderNotEmpty = true;
        else if (code == criteria_codes::codeYes)
            isFolderEmpty = true;
    }
}

// Reads three independent criteria. Only kind can exclude folders; a search by label or
// permissions leaves excludeFolder as it was.
void QVSVSearchCriteria::readKindLabelAndPermissions(const QVariantMap& dict)
{
    // Kind
    if (boolOf(dict, criteria_keys::isKind)) {
        isOnlyDead = false;
        const QVariantMap nested = dictOf(dict, kindStruct);
        const int32_t code = intOf(nested, whichItem);
        if (code == criteria_codes::codeNo)
            isKindNot = true;
        else if (code == criteria_codes::codeYes)
            isKindIs = true;
        // A kind needs two codes: whichItem says "is" or "is not", and whichItem2 picks the kind
        // by position, so 2 is an application and 3 a folder.
        setByCode(intOf(nested, whichItem2), {&isKindAlias, &isKindApplication, &isKindFolder, &isKindFont,
                                              &isKindDocument, &isKindSound});
        // Looks at the chosen kind and not at "is" or "is not", so folders stay in for "is not a
        // folder" as well. An earlier criterion may already have set excludeFolder, and this never
        // clears it.
        if (!isKindFolder)
            excludeFolder = true;
    }

    // Label
    if (boolOf(dict, isLabel)) {
        isOnlyDead = false;
        const QVariantMap nested = dictOf(dict, labelStruct);
        // The label number is stored without a range check, and the yes or no code is kept apart
        // from it.
        whichLabel = intOf(nested, whichItem2);
        const int32_t code = intOf(nested, whichItem);
        if (code == criteria_codes::codeNo)
            isLabelNot = true;
        else if (code == criteria_codes::codeYes)
            isLabelIs = true;
    }

    // Permissions
    if (boolOf(dict, isPermissions)) {
        isOnlyDead = false;
        // Takes the real user ID of the running process, so the permission tests refer to whoever
        // started the program and not to a value in the dictionary.
        userID = static_cast<int32_t>(::getuid());
        setByCode(intOf(dictOf(dict, permissionsStruct), whichItem),
                  {&isPReadWrite, &isPRead, &isPWrite, &isPNoAccess, &isPOwnership, &isPNotOwnership});
    }
}

// The order matters: the first two calls may set isSongTags, and the options read by the third
// depend on it.
void QVSVSearchCriteria::readMusicValues(const QVariantMap& dict)
{
    readSongTags(dict);
    readYearAndDuration(dict);
    readMusicOptions(dict);
}

void QVSVSearchCriteria::readSongTags(const QVariantMap& dict)
{
    // Shares the steps of the four text tags. isSongTags is set here for every mode, which later
    // opens the format options and makes extensionNedeed true.
    const auto tagCriterion = [&](const QString& flag, const QString& nestedKey, const TagFields& fields) {
        if (!boolOf(dict, flag))
            return;
        isOnlyDead = false;
        excludeFolder = true;
        isSongTags = true;
        readTagCriterion(dictOf(dict, nestedKey), fields);
    };
    // Filled by position: same, unique, the six comparisons in code order, then the text member.
    // Each call must name members of one tag only.
    tagCriterion(criteria_keys::isSongName, songNameStruct,
                 {&isSongNameSame, &isSongNameUnique, &isSongNameContains, &isSongNameStart, &isSongNameEnd,
                  &isSongNameIs, &isSongNameIsNot, &isSongNameDoesntContain, &songName});
    tagCriterion(criteria_keys::isArtist, artistStruct,
                 {&isSameArtist, &isUniqueArtist, &isArtistContains, &isArtistStart, &isArtistEnd, &isArtistIs,
                  &isArtistIsNot, &isArtistDoesntContain, &artistName});
    tagCriterion(criteria_keys::isAlbum, albumStruct,
                 {&isSameAlbum, &isUniqueAlbum, &isAlbumContains, &isAlbumStart, &isAlbumEnd, &isAlbumIs,
                  &isAlbumIsNot, &isAlbumDoesntContain, &albumName});
    tagCriterion(criteria_keys::isGenre, genreStruct,
                 {&isSameGenre, &isUniqueGenre, &isGenreContains, &isGenreStart, &isGenreEnd, &isGenreIs,
                  &isGenreIsNot, &isGenreDoesntContain, &genreName});
}

// Year and duration are numbers, so they have three comparisons (is, less, greater) and no range.
// Both count as song tags.
void QVSVSearchCriteria::readYearAndDuration(const QVariantMap& dict)
{
    // Year
    if (boolOf(dict, criteria_keys::isYear)) {
        isOnlyDead = false;
        excludeFolder = true;
        isSongTags = true;
        const QVariantMap nested = dictOf(dict, yearStruct);
        switch (modeOf(nested)) {
        case Mode::Same: isSameYear = true; break;
        case Mode::Unique: isUniqueYear = true; break;
        case Mode::Value:
            year = intOf(nested, criteria_keys::year);
            setByCode(intOf(nested, whichItem), {&isYearIs, &isYearLess, &isYearGreater});
            break;
        }
    }

    // Duration
    if (boolOf(dict, criteria_keys::isDuration)) {
        isOnlyDead = false;
        excludeFolder = true;
        isSongTags = true;
        const QVariantMap nested = dictOf(dict, durationStruct);
        // The tolerance is read before the mode is checked, as it is kept for same and unique
        // durations too. The duration itself is read only for a comparison.
        durationTolerance = intOf(nested, tolerance);
        switch (modeOf(nested)) {
        case Mode::Same: isSameDuration = true; break;
        case Mode::Unique: isUniqueDuration = true; break;
        case Mode::Value:
            durationTime = intOf(nested, duration);
            setByCode(intOf(nested, whichItem), {&isDurationIs, &isDurationLess, &isDurationGreater});
            break;
        }
    }
}

void QVSVSearchCriteria::readMusicOptions(const QVariantMap& dict)
{
    {
        const QVariantMap options = dictOf(dict, songOptionsStruct);
        // The formats matter only if a song tag was requested. Otherwise the stored choices are
        // ignored and both flags keep their defaults.
        if (isSongTags) {
            isMP3 = boolOf(options, isMp3);
            isAAC = boolOf(options, criteria_keys::isAAC);
        }
        // This and the playlist option are outside the song tag test, so they take effect even
        // without any music criterion.
        if (boolOf(options, isReportDeads))
            isDeads = true;
        if (boolOf(options, criteria_keys::isPlaylist)) {
            isPlaylist = true;
            playlistName = stringOf(options, criteria_keys::playlistName);
        }
    }
}

// Picks one special search by code. An unknown code still clears isOnlyDead but chooses nothing.
void QVSVSearchCriteria::readSpecialSearch(const QVariantMap& dict)
{
    if (boolOf(dict, isSpecial)) {
        isOnlyDead = false;
        switch (intOf(dictOf(dict, specialStruct), whichItem)) {
        case criteria_codes::specialCompressed:
            excludeFolder = true;
            isCompressedFile = true;
            break;
        case criteria_codes::specialTemporary:
            // Temporary items are looked for among invisible ones too, so this widens what
            // readFileAttributes chose. It is also the one special search that does not exclude
            // folders.
            isInvisible = true;
            isTempFolder = true;
            break;
        case criteria_codes::specialOrphan:
            excludeFolder = true;
            isOrphanFile = true;
            break;
        case criteria_codes::specialUnusedPrefs:
            excludeFolder = true;
            // Besides changing the comparison, this flag makes isName return true, so the search
            // counts as one by name even without a name criterion.
            noExtensionCompare = true;
            isUnusedPrefsFile = true;
            break;
        default:
            break;
        }
    }
}

// The five criteria come first because any of them may set isPhotoTag. applyPhotoScope tests that
// flag, so calling it earlier would miss some photo searches.
void QVSVSearchCriteria::readPhotoValues(const QVariantMap& dict)
{
    readDateTaken(dict);
    readPlaceTaken(dict);
    readPixelSize(dict);
    readCamera(dict);
    readLookAlike(dict);
    applyPhotoScope();
    readPhotoOptions(dict);
}

// Uses the same reader and codes as the modified and created dates, but also excludes folders and
// marks the search as a photo search.
void QVSVSearchCriteria::readDateTaken(const QVariantMap& dict)
{
    if (boolOf(dict, criteria_keys::isDateTaken)) {
        isOnlyDead = false;
        excludeFolder = true;
        isPhotoTag = true;
        readDateCriterion(dictOf(dict, dateTakenStruct),
                          {&isSameDateTaken, &isUniqueDateTaken, &isDateTakenIs, &isDateTakenBefore,
                           &isDateTakenAfter, &isDateTakenNot, &isDateTakenToday, &isDateTakenYesterday,
                           &isDateTakenBetween, &isDateTakenNotBetween, &takenSecs, &takenBetweenSecs});
    }
}

void QVSVSearchCriteria::readPlaceTaken(const QVariantMap& dict)
{
    if (boolOf(dict, criteria_keys::isLocationTaken)) {
        isOnlyDead = false;
        excludeFolder = true;
        isPhotoTag = true;
        const QVariantMap nested = dictOf(dict, locationTakenStruct);
        // The tolerance is an angle in the same form as the coordinates, and it is kept in all
        // three modes. For example, 0 degrees and 3 minutes give 0.05. Without the tolerance flag
        // it is 0, whatever values are stored.
        locationTolerance = boolOf(nested, isTolerance)
            ? angleOf(nested, toleranceDegressValue, toleranceMinutesValue, toleranceSecondValue)
            : 0.0;
        switch (modeOf(nested)) {
        case Mode::Same: isSameLocationTaken = true; break;
        case Mode::Unique: isUniqueLocationTaken = true; break;
        case Mode::Value:
            // Latitude and longitude are separate tests with their own codes, values and ranges,
            // so a search can limit one and leave the other open.
            if (boolOf(nested, isLatitude)) {
                isLatitudeLocation = true;
                latitude = angleOf(nested, QStringLiteral("latitudeDegressValue"),
                                   QStringLiteral("latitudeMinutesValue"), QStringLiteral("latitudeSecondValue"));
                // The reference text is kept beside the angle and does not change its sign here.
                // Code that uses latitude has to take latitudeRef into account.
                latitudeRef = stringOf(nested, QStringLiteral("latitudeRef"));
                const int32_t code = intOf(nested, QStringLiteral("latitudeWhichItem"));
                setByCompareCode(code, &isLatitudeIs, &isLatitudeLess, &isLatitudeGreater, &isLatitudeBetween,
                                 &isLatitudeNotBetween);
                // The second angle is read only for the two range codes, with its own set of three
                // keys.
                if (code == criteria_codes::compareBetween || code == criteria_codes::compareNotBetween)
                    latitudeBetween = angleOf(nested, QStringLiteral("latitudeBetDegressValue"),
                                              QStringLiteral("latitudeBetMinutesValue"),
                                              QStringLiteral("latitudeBetSecondValue"));
            }
            if (boolOf(nested, isLongitude)) {
                isLongitudeLocation = true;
                longitude = angleOf(nested, QStringLiteral("longitudeDegressValue"),
                                    QStringLiteral("longitudeMinutesValue"), QStringLiteral("longitudeSecondValue"));
                longitudeRef = stringOf(nested, QStringLiteral("longitudeRef"));
                const int32_t code = intOf(nested, QStringLiteral("longitudeWhichItem"));
                setByCompareCode(code, &isLongitudeIs, &isLongitudeLess, &isLongitudeGreater,
                                 &isLongitudeBetween, &isLongitudeNotBetween);
                if (code == criteria_codes::compareBetween || code == criteria_codes::compareNotBetween)
                    longitudeBetween = angleOf(nested, QStringLiteral("longitudeBetDegressValue"),
                                               QStringLiteral("longitudeBetMinutesValue"),
                                               QStringLiteral("longitudeBetSecondValue"));
            }
            break;
        }
    }
}

void QVSVSearchCriteria::readPixelSize(const QVariantMap& dict)
{
    if (boolOf(dict, criteria_keys::isPixelsSize)) {
        isOnlyDead = false;
        excludeFolder = true;
        isPhotoTag = true;
        const QVariantMap nested = dictOf(dict, pixelsSizeStruct);
        const Mode mode = modeOf(nested);
        if (mode == Mode::Value) {
            isPixelsWidthSize = boolOf(nested, isWidth);
            isPixelsHeightSize = boolOf(nested, isHeight);
            // One comparison code serves both width and height: "greater" with both chosen applies
            // to each of them, and they can't have different comparisons.
            setByCompareCode(intOf(nested, whichItem), &isPixelsIs, &isPixelsLess, &isPixelsGreater,
                             &isPixelsBetween, &isPixelsNotBetween);
            // The second value is read together with the first for every code, unlike in the size
            // and location readers. It has meaning only with one of the two range flags.
            if (isPixelsWidthSize) {
                pixelsWidth = intOf(nested, width);
                pixelsBetWidth = intOf(nested, widthBetween);
            }
            if (isPixelsHeightSize) {
                pixelsHeight = intOf(nested, height);
                pixelsBetHeight = intOf(nested, heightBetween);
            }
        } else {
            if (mode == Mode::Same)
                isSamePixelsSize = true;
            else
                isUniquePixelsSize = true;
            // In same and unique mode these flags tell which dimensions are compared. The mode
            // flag is set even if neither is chosen.
            isSameWidthPixelsSize = boolOf(nested, isSameWidth);
            isSameHeightPixelsSize = boolOf(nested, isSameHeight);
        }
    }
}

void QVSVSearchCriteria::readCamera(const QVariantMap& dict)
{
    if (boolOf(dict, criteria_keys::isCameraModel)) {
        isOnlyDead = false;
        excludeFolder = true;
        isPhotoTag = true;
        const QVariantMap nested = dictOf(dict, cameraModelStruct);
        // Read in every mode, as it belongs to the criterion and not to the text comparison.
        cameraTag = intOf(nested, cameraWhichItem);
        switch (modeOf(nested)) {
        case Mode::Same: isSameCameraModel = true; break;
        case Mode::Unique: isUniqueCameraModel = true; break;
        case Mode::Value: {
            // The text may list several models separated by commas. Spaces and tabs around each
            // piece are removed and inner ones stay, so "abc , de f" gives "abc" and "de f".
            const QStringList pieces = stringOf(nested, string).split(u',');
            // The loop variable is a copy, because the trimming below changes it while pieces is
            // const.
            for (QString piece : pieces) {
                while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
                    piece.remove(0, 1);
                while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
                    piece.chop(1);
                cameraMakeModel.append(piece);
            }
            setByCode(intOf(nested, whichItem),
                      {&isCameraModelContains, &isCameraModelStart, &isCameraModelEnd, &isCameraModelIs,
                       &isCameraModelIsNot, &isCameraModelDoesntContain});
            break;
        }
        }
    }
}

// A look-alike search has no mode: it always groups similar pictures, so it sets only a "same"
// flag. That is why isUniqueSearch has no look-alike entry.
void QVSVSearchCriteria::readLookAlike(const QVariantMap& dict)
{
    if (!boolOf(dict, criteria_keys::isLookAlike))
        return;
    isOnlyDead = false;
    excludeFolder = true;
    isPhotoTag = true;
    isSameLookAlike = true;
    // The stored number is a code, not the tolerance itself, and toleranceFromCode translates it.
    // A missing entry is passed on as code 0.
    lookAlikeTolerance = lookalike::toleranceFromCode(intOf(dictOf(dict, lookAlikeStruct), tolerance));
}

// Completes the criteria of a photo search after all photo criteria have been read. A same or
// unique extension or type does not count as a choice of the user here, so the image lists are
// still filled in.
void QVSVSearchCriteria::applyPhotoScope()
{
    // Photo scope: images only, aliases left out, unless the user chose extensions or types.
    if (isPhotoTag && !isExtensionNoSameUnique() && !isTypeNoSameUnique()) {
        isExtensionIs = true;
        isTypeIs = true;
        // These two flags are read together: kind "is not" with "alias" leaves aliases out.
        isKindAlias = true;
        isKindNot = true;
        types = criteria_support::imageTypeCodes();
        // The count has to be updated with the list, as in defineTypesWithString. The extensions
        // have no such count.
        typesCount = static_cast<int32_t>(types.size());
        extensions = criteria_support::imageExtensions();
    }
}

// Runs after the music options and uses the same members. If both a playlist and an album are
// requested, the album name replaces the playlist name.
void QVSVSearchCriteria::readPhotoOptions(const QVariantMap& dict)
{
    {
        const QVariantMap options = dictOf(dict, photoOptionsStruct);
        if (boolOf(options, isReportDeads))
            isDeads = true;
        if (boolOf(options, isCreateAlbum)) {
            isPlaylist = true;
            playlistName = stringOf(options, criteria_keys::albumName);
        }
    }
}

void QVSVSearchCriteria::readExcludedLibraries(const QVariantMap& dict)
{
    const QVariant excluded = dict.value(ExcludedApps);
    // A missing key gives an invalid value, which fails this test, so nothing is excluded. Entries
    // that are not dictionaries are skipped one by one and the rest are still read.
    if (excluded.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entryValue : excluded.toList()) {
            if (entryValue.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = entryValue.toMap();
            // Each known tag sets its flag and keeps the whole entry, so other settings in it
            // remain available. If a tag occurs twice, the last entry replaces the earlier one.
            switch (intOf(entry, tag)) {
            case criteria_codes::tagITunes: excludeiTunesItems = true; excludeiTunesItemsDict = entry; break;
            case criteria_codes::tagIPod: excludeiPodItems = true; excludeiPodItemsDict = entry; break;
            case criteria_codes::tagIPhoto: excludeiPhotoItems = true; excludeiPhotoItemsDict = entry; break;
            case criteria_codes::tagAperture: excludeApertureItems = true; excludeApertureItemsDict = entry; break;
            case criteria_codes::tagMail: excludeMailsItems = true; excludeMailsItemsDict = entry; break;
            default: break;
            }
        }
    }
}

// Applies only when the chosen kind is an application. The key is read from the outer dictionary:
// if it is present, its value decides, and if it is absent, both sorts of application are
// accepted.
void QVSVSearchCriteria::readApplications(const QVariantMap& dict)
{
    if (isKindApplication) {
        if (dict.contains(criteria_keys::isClassicApp))
            isClassicApp = boolOf(dict, criteria_keys::isClassicApp);
        else
            isBothApp = true;
    }
}

void QVSVSearchCriteria::defineTypesWithString(const QString& text)
{
    // The count follows the codes for the "Images" and "Songs" words too, or the list would test nothing.
    if (text == QLatin1String("Images")) {
        types = criteria_support::imageTypeCodes();
    } else if (text == QLatin1String("Songs")) {
        types = criteria_support::musicTypeCodes();
    } else {
        types.clear();
        // Each piece must be a quoted code by itself, as in 'JPEG','PNGf'. A malformed piece
        // becomes 0 but keeps its place, so the count equals the number of pieces.
        for (const QString& piece : text.split(u','))
            types.append(typeCodeFromText(piece));
    }
    typesCount = static_cast<int32_t>(types.size());
}

// Accepts the same two list words as the types, or extensions in double quotes. Any earlier list
// is replaced in every branch.
void QVSVSearchCriteria::defineExtensionsWithString(const QString& text)
{
    if (text == QLatin1String("Images")) {
        extensions = criteria_support::imageExtensions();
    } else if (text == QLatin1String("Songs")) {
        extensions = criteria_support::musicExtensions();
    } else if (text.size() >= 2) {
        // Removes the outer quotes and splits at the quote, comma, quote between entries. For
        // "jpg","png" (11 characters) the middle 9 are jpg","png, which gives jpg and png. A space
        // after the comma would prevent the split.
        extensions = text.mid(1, text.size() - 2).split(QStringLiteral("\",\""));
    } else {
        extensions.clear();
    }
}

// Replaces any extension criterion with a plain "one of" list. The other three extension flags are
// cleared because at most one of the four should be set.
void QVSVSearchCriteria::setExtensions(const QStringList& newExtensions)
{
    extensions = newExtensions;
    excludeFolder = true;
    isSameExtension = false;
    isUniqueExtension = false;
    isExtensionNot = false;
    isExtensionIs = true;
}

// True if at least one criterion groups files by an equal property. Mixed searches, such as same
// size with a name comparison, count too.
bool QVSVSearchCriteria::isSameSearch() const
{
    return isSameName || isSameSize || isSameModified || isSameCreated || isSameType || isSameCreator
        || isSameExtension || isSongNameSame || isSameArtist || isSameAlbum || isSameGenre || isSameYear
        || isSameDuration || isSameDateTaken || isSameLocationTaken || isSamePixelsSize || isSameCameraModel
        || isSameLookAlike;
}

bool QVSVSearchCriteria::isUniqueSearch() const
{
    return isUniqueName || isUniqueSize || isUniqueModified || isUniqueCreated || isUniqueType || isUniqueCreator
        || isUniqueExtension || isSongNameUnique || isUniqueArtist || isUniqueAlbum || isUniqueGenre
        || isUniqueYear || isUniqueDuration || isUniqueDateTaken || isUniqueLocationTaken || isUniquePixelsSize
        || isUniqueCameraModel;
}

// Tells whether duration is the only grouping property among the file and song properties listed
// here. It covers unique durations as well: the first test handles "same" and the rest handles
// "unique". Same duration with same artist gives false.
bool QVSVSearchCriteria::isOnlySameDuration() const
{
    if (isSameDuration
        && !(isSameName || isSameSize || isSameModified || isSameCreated || isSameType || isSameCreator
             || isSameExtension || isSongNameSame || isSameArtist || isSameAlbum || isSameGenre || isSameYear))
        return true;
    if (isUniqueName || isUniqueSize || isUniqueModified || isUniqueCreated || isUniqueType || isUniqueCreator
        || isUniqueExtension || isSongNameUnique || isUniqueArtist || isUniqueAlbum || isUniqueGenre || isUniqueYear)
        return false;
    return isUniqueDuration;
}

bool QVSVSearchCriteria::isName() const
{
    // The last two flags are options rather than comparisons, but they also need the name, so
    // either is enough.
    return isSameName || isUniqueName || isNameContains || isNameStart || isNameEnd || isNameIs || nameIsNot
        || nameDoesntContains || noExtensionCompare || isExcludeExpression;
}

bool QVSVSearchCriteria::isSize() const
{
    // The skip flags come from the content criterion, so a content search that skips bytes also
    // counts as a search by size.
    return isSameSize || isUniqueSize || isTotalSize || isDataSize || isResourceSize || isSkipData || isSkipResource;
}

bool QVSVSearchCriteria::isType() const { return isSameType || isUniqueType || isTypeIs || isTypeNot; }
bool QVSVSearchCriteria::isExtension() const
{
    return isSameExtension || isUniqueExtension || isExtensionIs || isExtensionNot;
}
bool QVSVSearchCriteria::isCreator() const { return isSameCreator || isUniqueCreator || isCreatorIs || isCreatorNot; }
bool QVSVSearchCriteria::isKind() const { return isKindIs || isKindNot; }

// Covers only comparisons with a date. Same and unique dates are left out, unlike in isType or
// isExtension, and have to be asked for through their own flags. The created and taken dates work
// the same way.
bool QVSVSearchCriteria::isDateModified() const
{
    return isModifiedIs || isModifiedBefore || isModifiedAfter || isModifiedNot || isModifiedToday
        || isModifiedYesterday || isModifiedBetween || isModifiedNotBetween;
}

bool QVSVSearchCriteria::isDateCreated() const
{
    return isCreatedIs || isCreatedBefore || isCreatedAfter || isCreatedNot || isCreatedToday || isCreatedYesterday
        || isCreatedBetween || isCreatedNotBetween;
}

bool QVSVSearchCriteria::isDateTaken() const
{
    return isDateTakenIs || isDateTakenBefore || isDateTakenAfter || isDateTakenNot || isDateTakenToday
        || isDateTakenYesterday || isDateTakenBetween || isDateTakenNotBetween;
}

// These three leave out same and unique, and so tell whether a list or code was given to compare
// with. applyPhotoScope relies on the first two.
bool QVSVSearchCriteria::isTypeNoSameUnique() const { return isTypeIs || isTypeNot; }
bool QVSVSearchCriteria::isExtensionNoSameUnique() const { return isExtensionIs || isExtensionNot; }
bool QVSVSearchCriteria::isCreatorNoSameUnique() const { return isCreatorIs || isCreatorNot; }

// True if the extension is a criterion itself or if one of these kinds, special searches or song
// tags is active. Alias, application and folder kinds do not count.
bool QVSVSearchCriteria::extensionNedeed() const
{
    return isExtension() || isKindFont || isKindDocument || isKindSound || isCompressedFile || isOrphanFile
        || isUnusedPrefsFile || isSongTags;
}

bool QVSVSearchCriteria::releaseItemNedeed() const
{
    // The kinds and special searches listed here give false at once. For the others, only a "none
    // of" extension list gives false, while a "one of" list still gives true.
    if (isKindFont || isKindDocument || isKindSound || isCompressedFile || isOrphanFile || isUnusedPrefsFile)
        return false;
    return !isExtensionNot;
}

// Unlike the date queries, this and the other song tag queries count same and unique as well as
// the comparisons.
bool QVSVSearchCriteria::isSongName() const
{
    return isSongNameSame || isSongNameUnique || isSongNameContains || isSongNameStart || isSongNameEnd
        || isSongNameIs || isSongNameIsNot || isSongNameDoesntContain;
}

bool QVSVSearchCriteria::isArtist() const
{
    return isSameArtist || isUniqueArtist || isArtistContains || isArtistStart || isArtistEnd || isArtistIs
        || isArtistIsNot || isArtistDoesntContain;
}

bool QVSVSearchCriteria::isAlbum() const
{
    return isSameAlbum || isUniqueAlbum || isAlbumContains || isAlbumStart || isAlbumEnd || isAlbumIs
        || isAlbumIsNot || isAlbumDoesntContain;
}

bool QVSVSearchCriteria::isGenre() const
{
    return isSameGenre || isUniqueGenre || isGenreContains || isGenreStart || isGenreEnd || isGenreIs
        || isGenreIsNot || isGenreDoesntContain;
}

bool QVSVSearchCriteria::isYear() const
{
    return isSameYear || isUniqueYear || isYearIs || isYearLess || isYearGreater;
}

bool QVSVSearchCriteria::isDuration() const
{
    return isSameDuration || isUniqueDuration || isDurationIs || isDurationLess || isDurationGreater;
}

// Depends on the chosen coordinates and not on their comparison codes. Same and unique locations
// set neither flag, so they give false here; pixel sizes behave alike.
bool QVSVSearchCriteria::isLocationTaken() const { return isLatitudeLocation || isLongitudeLocation; }
bool QVSVSearchCriteria::isPixelsSize() const { return isPixelsWidthSize || isPixelsHeightSize; }

// Only text comparisons count. For a same or unique camera model this is false, although
// isSameSearch or isUniqueSearch is true.
bool QVSVSearchCriteria::isCameraModel() const
{
    return isCameraModelContains || isCameraModelStart || isCameraModelEnd || isCameraModelIs || isCameraModelIsNot
        || isCameraModelDoesntContain;
}

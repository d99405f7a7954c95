/*
 * Reads the ready-made search jobs from a property list and turns the chosen one into search
 * criteria. A job is known by its number, which is also its key in the file, and a fixed table
 * groups the numbers into collections. criteriaWithTag() is the main path: it fetches the entry,
 * addSearchOptionsToDict() merges an iPhoto or iTunes option into it, and searchAndPerformMacro()
 * puts a date in place of a count of days. problemsOfJobs() checks a loaded root for what this
 * path relies on. Nothing read is kept, so each lookup reads the file again.
 */
#include "search_window/BasicJobs.h"

#include "core/ui_text/QVDateUtilities.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/readers/QVMailSupport.h"
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/readers/QViPhotoSupport.h"
#include "platform/plist.h"
#include "platform/plistfile.h"

#include <QFile>

#include <cmath>

namespace basic_jobs {
namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr int kShortDateStyle = 1;

bool inRange(int tag, int first, int last) { return tag >= first && tag <= last; }

bool isDict(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant& value) { return value.typeId() == QMetaType::QVariantList; }

// Accepts a number stored as an integer or as a double without a fraction: 7 and 7.0 pass, 7.5 and
// the text "7" do not. Infinity equals its own floor, hence the test for a finite value.
bool isWholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double: {
        const double number = value.toDouble();
        return std::isfinite(number) && number == std::floor(number);
    }
    default:
        return false;
    }
}

// A flag may be stored as a boolean or as a number. A missing one is off, and so is a text that
// does not convert to a number, since it becomes 0.
bool flagIsOn(const QVariantMap& criteria, const QString& flag)
{
    const QVariant value = criteria.value(flag);
    return value.typeId() == QMetaType::Bool ? value.toBool() : (value.isValid() && value.toDouble() != 0.0);
}

// The criteria whose flag, when on, needs its nested settings.
const std::vector<std::pair<QString, QString>>& flagsWithSettings()
{
    // Allocated once and never deleted, so the table can still be used while other static objects
    // are destroyed at exit. The other static tables and strings here follow the same pattern.
    static const std::vector<std::pair<QString, QString>>& table = *new std::vector<std::pair<QString, QString>>{
        {"isName", "nameStruct"},         {"isModified", "modifiedStruct"},   {"isCreated", "createdStruct"},
        {"isType", "typeStruct"},         {"isExtension", "extensionStruct"}, {"isCreator", "creatorStruct"},
        {"isSize", "sizeStruct"},         {"isContent", "contentStruct"},     {"isHasCustomIcon", "customIconStruct"},
        {"isLocked", "lockedStruct"},     {"isVisibility", "visibilityStruct"}, {"isFolder", "folderStruct"},
        {"isKind", "kindStruct"},         {"isLabel", "labelStruct"},         {"isPermissions", "permissionsStruct"},
        {"isSongName", "songNameStruct"}, {"isArtist", "artistStruct"},       {"isAlbum", "albumStruct"},
        {"isGenre", "genreStruct"},       {"isYear", "yearStruct"},           {"isDuration", "durationStruct"},
        {"isSpecial", "specialStruct"},   {"isDateTaken", "dateTakenStruct"}, {"isLocationTaken", "locationTakenStruct"},
        {"isPixelsSize", "pixelsSizeStruct"}, {"isCameraModel", "cameraModelStruct"},
    };
    return table;
}

// Appends each problem and goes on, so one pass reports them all. An empty map gives just the
// message that no criterion is on.
void checkCriteria(const QString& tag, const QVariantMap& criteria, QStringList& problems)
{
    bool anyOn = false;
    for (const auto& [flag, settings] : flagsWithSettings()) {
        if (!flagIsOn(criteria, flag))
            continue;
        anyOn = true;
        if (!isDict(criteria.value(settings)))
            problems << QStringLiteral("job %1: \"%2\" is on without \"%3\"").arg(tag, flag, settings);
    }
    // isEmptyFile has no settings and is therefore tested apart from the table. An options
    // structure counts as well, so that the two option entries, 200 and 201, pass with nothing
    // else in them.
    const bool options = isDict(criteria.value(kPhotoOptionsStructKey)) || isDict(criteria.value(kSongOptionsStructKey));
    if (!anyOn && !flagIsOn(criteria, QStringLiteral("isEmptyFile")) && !options)
        problems << QStringLiteral("job %1: no criterion is on").arg(tag);

    // Checked whatever the state of the flag, because searchAndPerformMacro() asks whether
    // kIsModifiedKey is present, not whether it is on.
    const QVariantMap modified = criteria.value(kModifiedStructKey).toMap();
    if (modified.contains(kOperationKey)) {
        if (modified.value(kOperationKey).toString() != kDaysSubtractFromTodayMacro)
            problems << QStringLiteral("job %1: unknown date macro \"%2\"").arg(tag, modified.value(kOperationKey).toString());
        if (!isWholeNumber(modified.value(kDateKey)))
            problems << QStringLiteral("job %1: the date macro has no whole number of days").arg(tag);
    }
}

void checkLocations(const QString& tag, const QVariantList& locations, QStringList& problems)
{
    for (const QVariant& record : locations) {
        const QVariantMap map = record.toMap();
        // The type is tested first, so a record that is no dictionary is reported once and not
        // also for its missing path. A location marked isAppSupport may go without a path.
        if (!isDict(record))
            problems << QStringLiteral("job %1: a location is not a dictionary").arg(tag);
        else if (!map.value(QStringLiteral("isAppSupport")).toBool()
                 && map.value(QStringLiteral("path")).toString().isEmpty())
            problems << QStringLiteral("job %1: a location has no path").arg(tag);
    }
}

}  // namespace

// A row gives the first and last duplicate job, then the first and last similar job. The similar
// range must follow directly on the duplicate one, since allJobTags() and collectionOfJob() take
// the two as a single run: image is 1 to 5 and 6 to 10, so 1 to 10. The misc jobs are listed in
// miscJobTags() instead, and their row holds zeros.
const std::vector<JobCollection>& collections()
{
    static const std::vector<JobCollection>& table = *new std::vector<JobCollection>{
        {1, "image", 1, 5, 6, 10, Library::None},        {2, "exifImg", 11, 14, 15, 18, Library::None},
        {3, "aperture", 19, 23, 24, 28, Library::Aperture}, {4, "iPhoto", 29, 33, 34, 38, Library::IPhoto},
        {5, "music", 39, 43, 44, 48, Library::None},     {6, "tagMusic", 49, 52, 53, 56, Library::None},
        {7, "iTunes", 57, 61, 62, 66, Library::ITunes},  {8, "app", 67, 69, 70, 72, Library::None},
        {9, "other", 73, 77, 78, 82, Library::None},     {10, "misc", 0, 0, 0, 0, Library::None},
    };
    return table;
}

// The pointer leads into the static table, so it stays valid and is not to be deleted; an unknown
// tag gives null.
const JobCollection* collectionWithTag(int collectionTag)
{
    for (const JobCollection& collection : collections())
        if (collection.tag == collectionTag)
            return &collection;
    return nullptr;
}

const QList<int>& miscJobTags()
{
    static const QList<int>& tags = *new QList<int>{90, 91, 92, 93, 94, 95};
    return tags;
}

// The order is that of the table, then the two option entries: 1 to 82, 90 to 95, then the iPhoto
// and iTunes options, 90 tags in all.
QList<int> allJobTags()
{
    QList<int> tags;
    for (const JobCollection& collection : collections()) {
        if (collection.tag == kMiscCollectionTag) {
            tags << miscJobTags();
            continue;
        }
        for (int tag = collection.dupFirst; tag <= collection.simLast; ++tag)
            tags << tag;
    }
    tags << kIPhotoOptionTag << kITunesOptionTag;
    return tags;
}

// Job 12 gives 2, job 92 the misc collection. Numbers outside the table, such as 85 or the option
// entries, give 0.
int collectionOfJob(int jobTag)
{
    for (const JobCollection& collection : collections())
        if (collection.tag != kMiscCollectionTag && inRange(jobTag, collection.dupFirst, collection.simLast))
            return collection.tag;
    return miscJobTags().contains(jobTag) ? kMiscCollectionTag : 0;
}

JobPart partOfJob(int jobTag)
{
    for (const JobCollection& collection : collections()) {
        // The ranges of the misc row are 0 to 0, so without this skip a job tag of 0, meaning no
        // job, would count as a duplicate job.
        if (collection.tag == kMiscCollectionTag)
            continue;
        if (inRange(jobTag, collection.dupFirst, collection.dupLast))
            return JobPart::Duplicate;
        if (inRange(jobTag, collection.simFirst, collection.simLast))
            return JobPart::Similar;
    }
    return JobPart::None;
}

// These ranges repeat the iPhoto and iTunes rows of the table, so a renumbering has to change both
// places.
bool isIPhotoJob(int jobTag) { return inRange(jobTag, 29, 38); }
bool isITunesJob(int jobTag) { return inRange(jobTag, 57, 66); }
// The second job of each range of collection 9: 73 to 77 for duplicates and 78 to 82 for similar
// files.
bool isMailJob(int jobTag) { return jobTag == 74 || jobTag == 79; }

// The cases are collection tags. Collection 9 has no library in the table but holds the mail jobs,
// so the mail folder is looked up for it. For a collection without a case, false means that there
// is nothing to look for.
bool libraryFoundUnderHome(int collectionTag)
{
    switch (collectionTag) {
    case 3: return !QVApertureSupport::sharedControl().sourceApertureLocationPath().isEmpty();
    case 4: return !QViPhotoSupport::sharedControl().sourceiPhotoLocationPath().isEmpty();
    // Without the question that would let the user point at a library elsewhere.
    case 7: return !QVSNBFilesUtilities::sharedControl().sourceMusicLocationPathFromOrlimb().isEmpty();
    case 9: return !QVMailSupport::sharedControl().sourceMailLocationPath().isEmpty();
    default: return false;
    }
}

// Gives an empty map on failure as well as for an empty dictionary, so a caller who must tell them
// apart passes error, which is cleared on success.
QVariantMap BasicJobsFile::load(QString* error) const
{
    QString readError;
    const std::optional<QVariant> root = pl::readPlistFileWithin(path_, pl::kOutsidePreferenceLimit, &readError);
    if (!root) {
        if (error)
            *error = QFile::exists(path_) ? readError : QStringLiteral("the file %1 does not exist").arg(path_);
        return {};
    }
    if (!isDict(*root)) {
        if (error)
            *error = QStringLiteral("the file %1 does not hold a dictionary").arg(path_);
        return {};
    }
    if (error)
        error->clear();
    return root->toMap();
}

// A file that cannot be read, a missing key and an entry of the wrong type all come out as
// nullopt.
std::optional<QVariantMap> BasicJobsFile::entryWithTag(int tag) const
{
    const QVariant entry = load().value(QString::number(tag));
    if (!isDict(entry))
        return std::nullopt;
    return entry.toMap();
}

// Goes through the known tags, so entries under other keys are not reported. An empty root gives
// 90 messages, one for each tag.
QStringList problemsOfJobs(const QVariantMap& root)
{
    QStringList problems;
    for (const int tag : allJobTags()) {
        const QString key = QString::number(tag);
        const QVariant value = root.value(key);
        if (!isDict(value)) {
            problems << QStringLiteral("job %1 has no entry").arg(key);
            continue;
        }
        const QVariantMap entry = value.toMap();
        if (!isDict(entry.value(kCriteriaKey)))
            problems << QStringLiteral("job %1 has no \"Criteria\" dictionary").arg(key);
        if (!isList(entry.value(kLocationsKey)))
            problems << QStringLiteral("job %1 has no \"Locations\" array").arg(key);
        else
            checkLocations(key, entry.value(kLocationsKey).toList(), problems);
        if (!isList(entry.value(kExcludedAppsKey)))
            problems << QStringLiteral("job %1 has no \"Excluded Apps\" array").arg(key);
        // When Criteria is missing this map is empty, so such a job is also reported as having no
        // criterion on.
        const QVariantMap criteria = entry.value(kCriteriaKey).toMap();
        checkCriteria(key, criteria, problems);
        if (tag == kIPhotoOptionTag && !isDict(criteria.value(kPhotoOptionsStructKey)))
            problems << QStringLiteral("job 200 has no \"photoOptionsStruct\"");
        if (tag == kITunesOptionTag && !isDict(criteria.value(kSongOptionsStructKey)))
            problems << QStringLiteral("job 201 has no \"songOptionsStruct\"");
    }
    return problems;
}

// An option goes only with jobs of its own library. With deadImagesTag set, job 31 gains the photo
// options of entry 200, while job 5 comes back unchanged with turnIPhotoOptionOff set, for the
// caller to act on. The image option is looked at first, so when both are set the song option
// plays no part.
MergedEntry addSearchOptionsToDict(const QVariantMap& entry, const OptionState& state, const BasicJobsFile& file)
{
    MergedEntry merged{entry};
    int optionTag = 0;
    QString optionKey;
    if (state.deadImagesTag != 0) {
        if (state.selectedJobTag != 0 && !isIPhotoJob(state.selectedJobTag)) {
            merged.turnIPhotoOptionOff = true;
            return merged;
        }
        optionTag = kIPhotoOptionTag;
        optionKey = kPhotoOptionsStructKey;
    } else if (state.deadSongsTag != 0) {
        if (state.selectedJobTag != 0 && !isITunesJob(state.selectedJobTag)) {
            merged.turnITunesOptionOff = true;
            return merged;
        }
        optionTag = kITunesOptionTag;
        optionKey = kSongOptionsStructKey;
    } else {
        return merged;
    }
    const std::optional<QVariantMap> option = file.entryWithTag(optionTag);
    if (!option)
        return merged;
    // Without a job the entry of the option becomes the whole search.
    if (entry.isEmpty()) {
        merged.entry = *option;
        return merged;
    }
    // Only the options structure is taken over; the job keeps its other criteria, its locations
    // and its excluded apps.
    QVariantMap criteria = entry.value(kCriteriaKey).toMap();
    criteria.insert(optionKey, option->value(kCriteriaKey).toMap().value(optionKey));
    merged.entry.insert(kCriteriaKey, criteria);
    return merged;
}

// Goes back the given number of days from now and returns that day as text. With 7 days, 604800
// seconds are taken off, so noon on 15 March leads to 8 March. An unknown macro gives a null
// string, which searchAndPerformMacro() tests for.
QString performMacro(const QString& macro, int days, const QDateTime& now)
{
    if (macro != kDaysSubtractFromTodayMacro)
        return {};
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    const QDateTime then = now.addSecs(-static_cast<qint64>(days) * kSecondsPerDay);
    const MacTime dayStart = dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(then));
    return dates.stringWithSeconds(dayStart, kShortDateStyle, true, false);
}

// Without a macro the entry comes back as it is. Otherwise kDateKey changes its meaning in the
// result, from a count of days to the text of a date, so the result must not be passed through
// here again.
std::optional<QVariantMap> searchAndPerformMacro(const QVariantMap& entry, const QDateTime& now)
{
    const QVariantMap criteria = entry.value(kCriteriaKey).toMap();
    const QVariantMap modified = criteria.value(kModifiedStructKey).toMap();
    if (!criteria.contains(kIsModifiedKey) || !modified.contains(kOperationKey))
        return entry;
    const QString date = performMacro(modified.value(kOperationKey).toString(), modified.value(kDateKey).toInt(), now);
    // Another macro has no day to put in place of the count, which the engine would read as some other day.
    if (date.isNull())
        return std::nullopt;
    // Nested maps are values, so a change to a copy does not reach its parent; each level is put
    // back into the next, from the inside out.
    QVariantMap newModified = modified;
    newModified.insert(kDateKey, date);
    QVariantMap newCriteria = criteria;
    newCriteria.insert(kModifiedStructKey, newModified);
    QVariantMap copy = entry;
    copy.insert(kCriteriaKey, newCriteria);
    return copy;
}

// criteria is left untouched when there is nothing to search with: neither job nor option, an
// entry the file lacks, or a macro that is unknown.
ChosenCriteria criteriaWithTag(const OptionState& state, const BasicJobsFile& file, const QDateTime& now)
{
    ChosenCriteria chosen;
    if (state.selectedJobTag >= 1) {
        const std::optional<QVariantMap> entry = file.entryWithTag(state.selectedJobTag);
        if (!entry)
            return chosen;
        const MergedEntry merged = addSearchOptionsToDict(*entry, state, file);
        // Copied before the macro is resolved, so that the caller learns of an option to switch
        // off even when no criteria result.
        chosen.turnIPhotoOptionOff = merged.turnIPhotoOptionOff;
        chosen.turnITunesOptionOff = merged.turnITunesOptionOff;
        if (const std::optional<QVariantMap> resolved = searchAndPerformMacro(merged.entry, now))
            chosen.criteria = resolved->value(kCriteriaKey).toMap();
        return chosen;
    }
    if (state.deadImagesTag != 0 || state.deadSongsTag != 0) {
        const MergedEntry merged = addSearchOptionsToDict({}, state, file);
        if (!merged.entry.isEmpty())
            chosen.criteria = merged.entry.value(kCriteriaKey).toMap();
    }
    return chosen;
}

// A title, a part and a job give "Music -> Similar -> Songs". A part without a title is dropped,
// and with title and job both empty the previous line stays.
QString infoChoiceLine(const QString& title, const QString& part, const QString& job, const QString& previous)
{
    static const QString& arrow = *new QString(QStringLiteral(" -> "));
    if (!part.isEmpty() && !title.isEmpty())
        return title + arrow + part + arrow + job;
    if (!title.isEmpty())
        return title + arrow + job;
    if (!job.isEmpty())
        return job;
    return previous;
}

// Counts the blank lines that separate paragraphs. The search goes on three characters after the
// start of a hit, so four line breaks in a row between two letters count once. A separator at the
// very end is not counted, and for an empty text end is -1 and the loop does not run.
int blankLineSeparatorCount(const QString& tip)
{
    static const QString& separator = *new QString(QStringLiteral("\n\n"));
    int count = 0;
    const qsizetype end = tip.size() - 1;  // the last character is not searched
    qsizetype from = 0;
    while (from < end) {
        const qsizetype found = tip.left(end).indexOf(separator, from);
        if (found < 0)
            break;
        ++count;
        from = found + 3;
    }
    return count;
}

}  // namespace basic_jobs

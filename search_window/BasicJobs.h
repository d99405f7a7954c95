#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

// The ready-made jobs of basic mode: their tags, the jobs resource ("BasicJobs" of type "criteria"), the
// checks of its content, the merge of the library options and the date macro. No widgets here.
namespace basic_jobs {

inline const QString kCriteriaKey = QStringLiteral("Criteria");
inline const QString kLocationsKey = QStringLiteral("Locations");
inline const QString kExcludedAppsKey = QStringLiteral("Excluded Apps");
inline const QString kListToScanKey = QStringLiteral("listToScan");
inline const QString kResourcePath = QStringLiteral(":/criteria/BasicJobs.criteria");
inline const QString kDaysSubtractFromTodayMacro = QStringLiteral("days_subtract_from_today");
inline const QString kOperationKey = QStringLiteral("operation");
inline const QString kDateKey = QStringLiteral("date");
inline const QString kModifiedStructKey = QStringLiteral("modifiedStruct");
inline const QString kIsModifiedKey = QStringLiteral("isModified");
inline const QString kPhotoOptionsStructKey = QStringLiteral("photoOptionsStruct");
inline const QString kSongOptionsStructKey = QStringLiteral("songOptionsStruct");

constexpr int kIPhotoOptionTag = 200;
constexpr int kITunesOptionTag = 201;
constexpr int kMiscCollectionTag = 10;
constexpr int kCollectionCount = 10;

// Which library a collection works on.
enum class Library { None, Aperture, IPhoto, ITunes };

struct JobCollection {
    int tag;
    QString prefix;  // the outlet prefix of its views ("iPhoto" for iPhotoDupMtx ...)
    int dupFirst, dupLast, simFirst, simLast;  // 0, 0 for the misc collection's one matrix
    Library library;
};

// The ten collections in tag order.
const std::vector<JobCollection>& collections();
const JobCollection* collectionWithTag(int collectionTag);
// The jobs of the misc collection (tags outside 1-82, 200 and 201).
const QList<int>& miscJobTags();
// Every job cell of every collection, in collection order, then the two option checks.
QList<int> allJobTags();
// The collection a job cell belongs to; 0 for other tags.
int collectionOfJob(int jobTag);

enum class JobPart { Duplicate, Similar, None };
// Duplicate or similar part of the collection's job box for job tags 1-82; None otherwise.
JobPart partOfJob(int jobTag);

// Library jobs that take an option: iPhoto 29-38 (option 200), iTunes 57-66 (option 201).
bool isIPhotoJob(int jobTag);
bool isITunesJob(int jobTag);
// The Mail jobs of the "other" collection.
bool isMailJob(int jobTag);
// Whether the library a collection works on (Mail for the "other" collection) lies where the engine's
// library sources look for it, below the home folder; false for the other collections.
bool libraryFoundUnderHome(int collectionTag);

// The jobs resource. Read anew at every lookup; nothing is cached.
class BasicJobsFile {
public:
    explicit BasicJobsFile(QString path = kResourcePath) : path_(std::move(path)) {}

    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }

    // The root dictionary; empty, with *error saying why, when the file is missing, unreadable or not a
    // dictionary (it then behaves as a file without entries).
    QVariantMap load(QString* error = nullptr) const;
    // The entry under the tag in decimal; nullopt when there is none or it is not a dictionary.
    std::optional<QVariantMap> entryWithTag(int tag) const;

private:
    QString path_;
};

// What is wrong with the content of a jobs resource, one plain sentence per fault; empty when it meets
// every requirement: an entry for every job tag with "Criteria", "Locations" and "Excluded Apps" of the
// right kinds, the option structures of 200 and 201, the date macro with a whole number of days, and
// criteria whose switched-on criteria carry their settings.
QStringList problemsOfJobs(const QVariantMap& root);

// The selection the options act on.
struct OptionState {
    int selectedJobTag = 0;
    int deadImagesTag = 0;  // 200 while the iPhoto option is on
    int deadSongsTag = 0;   // 201 while the iTunes option is on
};

struct MergedEntry {
    QVariantMap entry;
    bool turnIPhotoOptionOff = false;  // the option did not fit the chosen job
    bool turnITunesOptionOff = false;
};

// Merges the active option job into entry (a job entry, or empty when no job is chosen); the option
// entries come from file.
MergedEntry addSearchOptionsToDict(const QVariantMap& entry, const OptionState& state, const BasicJobsFile& file);

// The short date, in the user's locale, of the day that lies days × 86400 seconds before now, taken at
// 00:00; null for another macro.
QString performMacro(const QString& macro, int days, const QDateTime& now);
// The entry with a relative modification date made absolute; the entry unchanged when it has none;
// nullopt when it names another macro.
std::optional<QVariantMap> searchAndPerformMacro(const QVariantMap& entry, const QDateTime& now);

struct ChosenCriteria {
    std::optional<QVariantMap> criteria;  // nullopt: nothing to search for
    bool turnIPhotoOptionOff = false;
    bool turnITunesOptionOff = false;
};
// The criteria of the chosen job with its option, or of the option alone when no job is chosen.
ChosenCriteria criteriaWithTag(const OptionState& state, const BasicJobsFile& file, const QDateTime& now);

// The choice line: "title -> part -> job", "title -> job" or "job"; previous when all are empty.
QString infoChoiceLine(const QString& title, const QString& part, const QString& job, const QString& previous);

// The number of blank-line separators ("\n\n") of a tip, counted as the tip box does.
int blankLineSeparatorCount(const QString& tip);

}  // namespace basic_jobs

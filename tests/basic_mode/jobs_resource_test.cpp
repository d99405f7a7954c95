// The jobs resource as it ships: every requirement of its format, every job readable by the criteria
// model, and a handful of jobs run through the engine on small folders made here.
#include "search_window/BasicJobs.h"

#include "core/ui_text/QVDateUtilities.h"
#include "engine/criteria/CriteriaSupport.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/engine_photo/photo_fixtures.h"
#include "tests/engine_readers/tag_bytes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace basic_jobs;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Checks the jobs from three sides: the loaded map goes through problemsOfJobs, each job's
// criteria are read into a QVSVSearchCriteria, and five jobs are run over scratch folders.
// criteriaOfJob is the path the last two share: it finds the entry by its tag, has
// searchAndPerformMacro resolve it against the current time, and hands back the criteria map
// alone. runJob feeds that map to the engine with a scratch folder as the location, so the job's
// own locations play no part in a run.
QVariantMap criteriaOfJob(int tag)
{
    const std::optional<QVariantMap> entry = BasicJobsFile().entryWithTag(tag);
    // An ASSERT cannot stand in a function that returns a value, so a failure is recorded with
    // EXPECT and the value_or calls carry on with an empty map instead of reading an empty
    // optional.
    EXPECT_TRUE(entry) << "job " << tag;
    const std::optional<QVariantMap> resolved = searchAndPerformMacro(entry.value_or(QVariantMap()),
                                                                      QDateTime::currentDateTime());
    EXPECT_TRUE(resolved) << "job " << tag;
    return resolved.value_or(QVariantMap()).value(kCriteriaKey).toMap();
}

TEST(BasicJobsResource, MeetsEveryRequirementOfItsFormat)
{
    QString error;
    const QVariantMap root = BasicJobsFile().load(&error);
    // An empty map would make the checks below fail for each job at once; stopping here leaves the
    // load error as the one message.
    ASSERT_FALSE(root.isEmpty()) << error.toStdString();
    EXPECT_EQ(problemsOfJobs(root), QStringList());
    // Keys are decimal tags without leading zeros, and nothing but the known jobs is there.
    QStringList expectedKeys;
    for (const int tag : allJobTags())
        expectedKeys << QString::number(tag);
    // Both lists are sorted as text, not as numbers, so 3, 15 and 200 come out as "15", "200", "3"
    // on either side. A key such as "015" has no partner in the expected list and fails the
    // comparison.
    QStringList keys = root.keys();
    keys.sort();
    expectedKeys.sort();
    EXPECT_EQ(keys, expectedKeys);
}

// Damages four jobs in a copy held in memory, then expects one call of problemsOfJobs to name
// every fault, so the check may not stop at the first one. Nested maps come out of the QVariantMap
// as copies: each changed map has to be inserted into its parent again or the damage never reaches
// root.
TEST(BasicJobsResource, TheCheckFindsBrokenContent)
{
    QVariantMap root = BasicJobsFile().load();
    root.remove("29");
    QVariantMap option = root.value("200").toMap();
    // Replacing the criteria as a whole, not adding to them, is what takes "photoOptionsStruct"
    // away from job 200.
    option.insert(kCriteriaKey, QVariantMap{{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}});
    root.insert("200", option);
    QVariantMap macro = root.value("3").toMap();
    QVariantMap criteria = macro.value(kCriteriaKey).toMap();
    // One date struct with two faults, an unknown macro name and 2.5 days; both must be reported,
    // the second not hidden by the first.
    criteria.insert(kModifiedStructKey, QVariantMap{{kOperationKey, "days_add"}, {kDateKey, 2.5}});
    macro.insert(kCriteriaKey, criteria);
    macro.remove(kExcludedAppsKey);
    root.insert("3", macro);
    QVariantMap noSettings = root.value("90").toMap();
    noSettings.insert(kCriteriaKey, QVariantMap{{"isFolder", true}});
    root.insert("90", noSettings);

    const QStringList problems = problemsOfJobs(root);
    // Looks for a part of the message, so the wording around it can change without touching this
    // test.
    const auto mentions = [&](const QString& text) {
        return std::any_of(problems.begin(), problems.end(), [&](const QString& p) { return p.contains(text); });
    };
    EXPECT_TRUE(mentions("job 29 has no entry"));
    EXPECT_TRUE(mentions("job 200 has no \"photoOptionsStruct\""));
    EXPECT_TRUE(mentions("unknown date macro \"days_add\""));
    EXPECT_TRUE(mentions("no whole number of days"));
    EXPECT_TRUE(mentions("job 3 has no \"Excluded Apps\""));
    EXPECT_TRUE(mentions("\"isFolder\" is on without \"folderStruct\""));
}

// Every job reads into a criteria model that searches for something; the duplicate and similar jobs of
// the nine first collections group items, the option jobs report missing library files.
TEST(BasicJobsResource, EveryJobParsesIntoTheSearchItPromises)
{
    for (const int tag : allJobTags()) {
        const QVariantMap criteria = criteriaOfJob(tag);
        const QVSVSearchCriteria model(criteria);
        // The trace covers only the lines after it; a failure inside criteriaOfJob already names
        // the job by itself.
        SCOPED_TRACE(tag);
        // The two option jobs look for dead items only, the reverse of what is expected of the
        // others below, hence the continue.
        if (tag == kIPhotoOptionTag || tag == kITunesOptionTag) {
            EXPECT_TRUE(model.isOnlyDead);
            EXPECT_TRUE(model.isDeads);
            continue;
        }
        EXPECT_FALSE(model.isOnlyDead);
        // Checked both ways: a job with a part must group items, and a job without one must not.
        if (partOfJob(tag) != JobPart::None)
            EXPECT_TRUE(model.isSameSearch());
        else
            EXPECT_FALSE(model.isSameSearch());
        EXPECT_FALSE(model.isUniqueSearch());
        const int collection = collectionOfJob(tag);
        if (collection == 1 || collection == 5)
            EXPECT_TRUE(model.isExtensionIs);  // kept to images or songs
        if (collection == 2)
            EXPECT_TRUE(model.isPhotoTag);
        if (collection == 6)
            EXPECT_TRUE(model.isSongTags);
        if (collection == 8)
            EXPECT_TRUE(model.isKindApplication && model.isKindIs);
    }
}

TEST(BasicJobsResource, LibraryJobsSearchTheirLibraryAndFolderJobsTheirFolders)
{
    for (const int tag : allJobTags()) {
        SCOPED_TRACE(tag);
        const QVariantMap entry = *BasicJobsFile().entryWithTag(tag);
        const QVariantList locations = entry.value(kLocationsKey).toList();
        // Has to stop the test, since first() on an empty list is not allowed.
        ASSERT_FALSE(locations.isEmpty());
        // No job excludes a library, so choosing one never brings back a libraries row the user hid.
        EXPECT_TRUE(entry.value(kExcludedAppsKey).toList().isEmpty());
        const QVariantMap first = locations.first().toMap();
        const int collection = collectionOfJob(tag);
        // The jobs that search a library: collections 3, 4 and 7, the mail jobs and the two option
        // jobs. Any other job counts as a folder job and must name a path.
        const bool isLibrary = collection == 3 || collection == 4 || collection == 7 || isMailJob(tag)
                               || tag == kIPhotoOptionTag || tag == kITunesOptionTag;
        // Compares instead of only expecting true, so a folder job marked as a library fails just
        // as a library job without the mark does.
        EXPECT_EQ(first.value("isAppSupport").toBool(), isLibrary);
        if (collection == 3)
            EXPECT_TRUE(first.value("isAperture").toBool());
        if (collection == 4 || tag == kIPhotoOptionTag)
            EXPECT_TRUE(first.value("isiPhoto").toBool());
        if (collection == 7 || tag == kITunesOptionTag)
            EXPECT_TRUE(first.value("isiTunes").toBool());
        if (isMailJob(tag))
            EXPECT_TRUE(first.value("isMail").toBool());
        if (!isLibrary)
            EXPECT_TRUE(first.value("path").toString().startsWith('~') || first.value("path").toString().startsWith('/'));
    }
}

// The macro jobs name a day the criteria model reads back as the day that many days before today.
TEST(BasicJobsResource, MacroDatesAreReadBackAsTheRightDay)
{
    // A fixed moment instead of the clock lets the expected days be written out. February 2026 has
    // 28 days, so 30 days before 10 March is 10 days back to 28 February and 20 more to 8
    // February; no 29 February lies in the 365 days before, so that case lands on 10 March 2025.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30));
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    struct Case {
        int days;
        QDate expected;
    } cases[] = {{7, QDate(2026, 3, 3)}, {0, QDate(2026, 3, 10)}, {30, QDate(2026, 2, 8)}, {365, QDate(2025, 3, 10)}};
    for (const Case& c : cases) {
        const QString text = performMacro(kDaysSubtractFromTodayMacro, c.days, now);
        ASSERT_FALSE(text.isEmpty());
        // Both sides are brought to the same start-of-day value before they are compared. The
        // expected day is given at noon, far enough from midnight that a shift of an hour would
        // not move it to another date.
        EXPECT_EQ(criteria_support::dayStartOfDateString(text),
                  dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(QDateTime(c.expected, QTime(12, 0)))))
            << c.days << " days: " << text.toStdString();
    }
    // Stricter than isEmpty: an unknown macro must give a null string, not merely one without
    // characters.
    EXPECT_TRUE(performMacro("days_add_to_today", 7, now).isNull());
}

// What is kept of a found node: its path and group id are copied out inside the callback, so the
// groups can be built after the run has ended.
struct Found {
    QString path;
    unsigned groupId = 0;
};

// Runs a job's criteria over one folder and returns the paths of the found items, one list per
// group. The expected lists in the tests below hold full paths in text order, so "/old/report
// copy.pdf" stands before "/report.pdf".
std::vector<QStringList> runJob(int tag, const QString& folder)
{
    testing_support::QuietSearchDelegate delegate;
    std::vector<Found> items;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        criteriaOfJob(tag), {testing_support::folderLocation(folder)}, delegate,
        [&](const TreeToCheck& node) { items.push_back({node.info.ref.path(), node.groupId}); });
    EXPECT_TRUE(run.received);
    return testing_support::groupsOfFoundItems(items);
}

// Builds an ID3v2.3 tag with title and artist followed by silent audio. The zero byte before each
// text is the frame's encoding mark, Latin-1. A different frame count gives files of different
// length under equal tags.
QByteArray mp3(const QByteArray& title, const QByteArray& artist, int frames)
{
    using namespace tag_bytes;
    return id3v2(3, frame23("TIT2", '\0' + title) + frame23("TPE1", '\0' + artist)) + silentMp3(frames);
}

TEST(BasicJobsRun, IdenticalFilesFindsCopiesOnly)
{
    const QString root = makeScratchFolder("identical");
    ASSERT_TRUE(writeFile(root + "/report.pdf", QByteArray(5000, 'r')));
    ASSERT_TRUE(writeFile(root + "/old/report copy.pdf", QByteArray(5000, 'r')));
    // Also 5000 bytes long, 4999 equal ones and a different last one, so neither the size nor the
    // start of the file is enough to tell it from the report.
    ASSERT_TRUE(writeFile(root + "/other.pdf", QByteArray(4999, 'r') + 'x'));
    // Two files without content are equal byte for byte, yet the job must not report them as
    // copies.
    ASSERT_TRUE(writeFile(root + "/empty1", {}));
    ASSERT_TRUE(writeFile(root + "/empty2", {}));
    const std::vector<QStringList> expected{{root + "/old/report copy.pdf", root + "/report.pdf"}};
    EXPECT_EQ(runJob(73, root), expected);
}

TEST(BasicJobsRun, SameNameGroupsFilesOfOneNameWhateverTheirContent)
{
    const QString root = makeScratchFolder("samename");
    ASSERT_TRUE(writeFile(root + "/a/notes.txt", "first"));
    ASSERT_TRUE(writeFile(root + "/b/notes.txt", "second, longer"));
    // Has the content of a/notes.txt and the same name up to the extension; it must stay out,
    // which shows that the extension counts and the content does not.
    ASSERT_TRUE(writeFile(root + "/b/notes.md", "first"));
    const std::vector<QStringList> expected{{root + "/a/notes.txt", root + "/b/notes.txt"}};
    EXPECT_EQ(runJob(78, root), expected);
}

TEST(BasicJobsRun, EmptyFoldersFindsNestedEmptyFoldersAndLeavesFilledOnes)
{
    const QString root = makeScratchFolder("emptyfolders");
    // Only "deeper" is empty in the strict sense; "hollow" and "inner" hold nothing but folders.
    QDir(root).mkpath("hollow/inner/deeper");
    QDir(root).mkpath("lonely");
    ASSERT_TRUE(writeFile(root + "/full/keep.txt", "kept"));
    std::vector<QStringList> groups = runJob(90, root);
    QStringList found;
    for (const QStringList& group : groups)
        found << group;
    EXPECT_TRUE(found.contains(root + "/lonely"));
    // Either end of the chain is accepted: the outermost folder standing for all of it, or the
    // innermost one.
    EXPECT_TRUE(found.contains(root + "/hollow") || found.contains(root + "/hollow/inner/deeper"));
    EXPECT_FALSE(found.contains(root + "/full"));
    // Covers what lies inside the filled folder as well, not only the folder itself.
    for (const QString& path : found)
        EXPECT_FALSE(path.startsWith(root + "/full"));
}

TEST(BasicJobsRun, PhotosWithTheSameDateTaken)
{
    using photo_fixtures::writeImage;
    const QString root = makeScratchFolder("photos");
    QDir(root).mkpath("edited");
    const std::vector<photo_fixtures::Property> july{{"Exif.Photo.DateTimeOriginal", "2008:07:14 10:22:05"}};
    const std::vector<photo_fixtures::Property> august{{"Exif.Photo.DateTimeOriginal", "2008:08:01 09:00:00"}};
    ASSERT_TRUE(writeImage(root + "/a.jpg", QSize(40, 30), july));
    // Another size and another folder, so the shared date taken is what can bring it together with
    // a.jpg.
    ASSERT_TRUE(writeImage(root + "/edited/a-small.jpg", QSize(20, 15), july));
    ASSERT_TRUE(writeImage(root + "/later.jpg", QSize(40, 30), august));
    // Holds the very same date as plain text and must not be taken for a photo.
    ASSERT_TRUE(writeFile(root + "/notes.txt", "2008:07:14 10:22:05"));
    const std::vector<QStringList> expected{{root + "/a.jpg", root + "/edited/a-small.jpg"}};
    EXPECT_EQ(runJob(15, root), expected);
}

TEST(BasicJobsRun, SongsWithTheSameTitleAndArtist)
{
    const QString root = makeScratchFolder("songs");
    ASSERT_TRUE(writeFile(root + "/one.mp3", mp3("Blue Moon", "The Band", 12)));
    ASSERT_TRUE(writeFile(root + "/live/two.mp3", mp3("Blue Moon", "The Band", 30)));
    // Same title and length as one.mp3 but another artist: the title alone must not make a group.
    // The pair that is expected differs in length, 12 frames against 30.
    ASSERT_TRUE(writeFile(root + "/cover.mp3", mp3("Blue Moon", "Other Band", 12)));
    ASSERT_TRUE(writeFile(root + "/lyrics.txt", "Blue Moon, The Band"));
    const std::vector<QStringList> expected{{root + "/live/two.mp3", root + "/one.mp3"}};
    EXPECT_EQ(runJob(49, root), expected);
}

}  // namespace

// Which criteria a choice of job and options yields, on the shipped jobs and on small broken files.
#include "search_window/BasicJobs.h"

#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace basic_jobs;

// A fixed moment, so that dates counted from today come out the same on each run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0));

// Reads the shipped jobs. The entry is used without a check, so the tag has to exist there.
QVariantMap criteriaOf(int tag) { return BasicJobsFile().entryWithTag(tag)->value(kCriteriaKey).toMap(); }

TEST(BasicJobsChoice, OptionsMergeIntoJobsOfTheirLibraryOnly)
{
    const BasicJobsFile file;
    const QVariant photoOption = criteriaOf(200).value(kPhotoOptionsStructKey);
    const QVariant songOption = criteriaOf(201).value(kSongOptionsStructKey);
    // A state holds the job's tag, the iPhoto option's tag and the iTunes option's tag in that
    // order, with 0 for none. {29, 200, 0} is job 29 with the iPhoto option on.
    struct Case {
        const char* what;
        OptionState state;
        QVariantMap expected;
        bool iPhotoOff, iTunesOff;
    } cases[] = {
        {"iPhoto job with the iPhoto option", {29, 200, 0}, [&] { auto c = criteriaOf(29); c.insert(kPhotoOptionsStructKey, photoOption); return c; }(), false, false},
        {"iTunes job with the iTunes option", {62, 0, 201}, [&] { auto c = criteriaOf(62); c.insert(kSongOptionsStructKey, songOption); return c; }(), false, false},
        {"image job with the iPhoto option", {1, 200, 0}, criteriaOf(1), true, false},
        {"iPhoto job with the iTunes option", {38, 0, 201}, criteriaOf(38), false, true},
        {"the iTunes option alone", {0, 0, 201}, criteriaOf(201), false, false},
        {"the iPhoto option alone", {0, 200, 0}, criteriaOf(200), false, false},
        {"a job without options", {78, 0, 0}, criteriaOf(78), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChosenCriteria chosen = criteriaWithTag(c.state, file, kNow);
        ASSERT_TRUE(chosen.criteria);
        // An option that does not fit the job leaves the criteria untouched and is reported
        // through its flag. {1, 200, 0} gives exactly the criteria of job 1 and asks for the
        // iPhoto option to be turned off.
        EXPECT_EQ(*chosen.criteria, c.expected);
        EXPECT_EQ(chosen.turnIPhotoOptionOff, c.iPhotoOff);
        EXPECT_EQ(chosen.turnITunesOptionOff, c.iTunesOff);
    }
    // With neither job nor option there is nothing to search for, so no criteria come back.
    EXPECT_FALSE(criteriaWithTag({0, 0, 0}, file, kNow).criteria);
}

TEST(BasicJobsChoice, TheMacroDateReplacesTheDayCountAndLeavesTheFileAsItWas)
{
    QFile resource(kResourcePath);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray before = resource.readAll();

    const ChosenCriteria chosen = criteriaWithTag({3, 0, 0}, BasicJobsFile(), kNow);
    ASSERT_TRUE(chosen.criteria);
    const QVariantMap modified = chosen.criteria->value(kModifiedStructKey).toMap();
    EXPECT_EQ(modified.value(kDateKey).toString(), performMacro(kDaysSubtractFromTodayMacro, 30, kNow));
    // Only the value changes, from the count 30 to the date 30 days before kNow; the operation
    // keeps the macro's name.
    EXPECT_EQ(modified.value(kOperationKey).toString(), kDaysSubtractFromTodayMacro);
    // The next lookup reads the day count again.
    EXPECT_EQ(criteriaOf(3).value(kModifiedStructKey).toMap().value(kDateKey).toInt(), 30);
    // The first read left the position at the end, so without going back the second would return
    // nothing.
    resource.seek(0);
    EXPECT_EQ(resource.readAll(), before);
}

class BrokenJobs : public ::testing::Test {
protected:
    void write(const QVariantMap& root)
    {
        ASSERT_TRUE(pl::writePlistFile(path_, root));
        file_.setPath(path_);
    }
    // The folder is made for each test but the file is not, and the first check of a missing file
    // relies on that.
    QString path_ = testing_support::makeScratchFolder("jobs") + "/BasicJobs.criteria";
    BasicJobsFile file_;
};

TEST_F(BrokenJobs, MissingOrUnreadableFilesHaveNoEntriesAndSayWhy)
{
    QString error;
    file_.setPath(path_);
    EXPECT_TRUE(file_.load(&error).isEmpty());
    EXPECT_TRUE(error.contains("does not exist"));
    // Callers get an empty result in place of an entry, and the criteria built on it are empty
    // too.
    EXPECT_FALSE(file_.entryWithTag(1));
    EXPECT_FALSE(criteriaWithTag({1, 0, 0}, file_, kNow).criteria);

    // Cut off in the middle, so it cannot be read as a property list.
    ASSERT_TRUE(testing_support::writeFile(path_, "<plist><dict><key>1</key>"));
    EXPECT_TRUE(file_.load(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // A readable property list, but with an array at its root where the jobs need a dictionary
    // keyed by tag.
    ASSERT_TRUE(pl::writePlistFile(path_, QVariantList{1, 2}));
    EXPECT_TRUE(file_.load(&error).isEmpty());
    EXPECT_TRUE(error.contains("dictionary"));
}

TEST_F(BrokenJobs, AnOptionWithoutItsEntryLeavesTheJobAsItIsAndAnotherMacroRefusesTheJob)
{
    // The file written below has job 29 but no entry 200, so the option has nothing to merge.
    const QVariantMap job29{{kCriteriaKey, QVariantMap{{"isName", true}}}, {kLocationsKey, QVariantList()},
                            {kExcludedAppsKey, QVariantList()}};
    const QVariantMap otherMacro{
        {kCriteriaKey, QVariantMap{{kIsModifiedKey, true},
                                   {kModifiedStructKey, QVariantMap{{kOperationKey, "days_add"}, {kDateKey, 3}}}}}};
    write({{"29", job29}, {"90", otherMacro}});
    EXPECT_EQ(*criteriaWithTag({29, 200, 0}, file_, kNow).criteria, job29.value(kCriteriaKey).toMap());
    // The same option without a job has no criteria to fall back on, so nothing is chosen.
    EXPECT_FALSE(criteriaWithTag({0, 200, 0}, file_, kNow).criteria);
    // An unknown macro refuses the whole job, so the bare count 3 is never passed on as if it were
    // a date.
    EXPECT_FALSE(criteriaWithTag({90, 0, 0}, file_, kNow).criteria);

    // Read anew at every lookup: a changed file is seen at once.
    write({{"29", job29}});
    // The same object had entry 90 available before the second write, so it keeps no copy of the
    // earlier contents.
    EXPECT_FALSE(file_.entryWithTag(90));
}

TEST(BasicJobsChoice, ChoiceLineJoinsWhatIsThere)
{
    EXPECT_EQ(infoChoiceLine("Images", "Duplicates", "Identical images", "old"), "Images -> Duplicates -> Identical images");
    EXPECT_EQ(infoChoiceLine("Miscellaneous", "", "Empty folders", "old"), "Miscellaneous -> Empty folders");
    EXPECT_EQ(infoChoiceLine("", "", "Also report songs", "old"), "Also report songs");
    // The former line stays only when all three parts are empty; an empty part in other cases is
    // skipped together with its arrow.
    EXPECT_EQ(infoChoiceLine("", "", "", "old"), "old");
}

TEST(BasicJobsChoice, TagTables)
{
    // The pairs 14 and 15, 52 and 53, and 69 and 70 stand on either side of the change from
    // duplicates to similar items. Tag 82 is the last of collection 9, and 83 belongs to none,
    // which is reported as 0.
    struct Case {
        int tag, collection;
        JobPart part;
    } cases[] = {{1, 1, JobPart::Duplicate}, {10, 1, JobPart::Similar}, {14, 2, JobPart::Duplicate},
                 {15, 2, JobPart::Similar}, {52, 6, JobPart::Duplicate}, {53, 6, JobPart::Similar},
                 {69, 8, JobPart::Duplicate}, {70, 8, JobPart::Similar}, {82, 9, JobPart::Similar},
                 {90, 10, JobPart::None}, {200, 0, JobPart::None}, {83, 0, JobPart::None}};
    for (const Case& c : cases) {
        EXPECT_EQ(collectionOfJob(c.tag), c.collection) << c.tag;
        EXPECT_EQ(partOfJob(c.tag), c.part) << c.tag;
    }
    EXPECT_EQ(allJobTags().size(), 82 + miscJobTags().size() + 2);
}

TEST(BasicJobsChoice, BlankLineSeparators)
{
    EXPECT_EQ(blankLineSeparatorCount("one"), 0);
    EXPECT_EQ(blankLineSeparatorCount("one\n\ntwo\n\nthree"), 2);
    // The match at position 1 sends the search on to position 4, where one line break and the b
    // remain, so no second pair is found.
    EXPECT_EQ(blankLineSeparatorCount("a\n\n\n\nb"), 1);  // the search goes on three characters after a match
    EXPECT_EQ(blankLineSeparatorCount("end\n\n"), 0);     // the last character is not searched
    // With an x at the end, the pair no longer includes the last character and is counted.
    EXPECT_EQ(blankLineSeparatorCount("end\n\nx"), 1);
}

}  // namespace

/*
 * Checks how the answers of the location rows are joined into one scan request. A RowAnswer
 * carries a record, a mark for the libraries row and a view number; build takes the list with a
 * labels switch and a strategy switch and returns an outcome with the records it took. The small
 * builders below make such rows, so the tables can state the limits as sums of entries.
 */
#include "engine/search/QVSVSearchController.h"
#include "locations/ScanListRequest.h"

#include <gtest/gtest.h>

using namespace scan_list_request;

namespace {

// n goes into the path and is also the view number, so the strategy test can tell which folders
// were taken.
RowAnswer folder(int n)
{
    return {{{"path", QStringLiteral("/Volumes/Mac/f%1").arg(n)}, {"isSmartFolder", false}}, false, n};
}

// View numbers start above 100 here, clear of the small ones that folder() hands out in these
// tests.
RowAnswer smartFolder(int n)
{
    return {{{"path", QStringLiteral("/Volumes/Mac/s%1.savedSearch").arg(n)}, {"isSmartFolder", true}}, false, 100 + n};
}

// The record is a copy, so the maps shared between table rows stay unchanged when isAppSupport is
// added.
RowAnswer libraries(QVariantMap record)
{
    record.insert("isAppSupport", true);
    return {record, true, 999};
}

QList<RowAnswer> withFolders(QList<RowAnswer> rows, int count)
{
    for (int i = 0; i < count; ++i)
        rows.append(folder(i));
    return rows;
}

}  // namespace

TEST(ScanListRequest, EntryLimitsCountLibrariesAndProjects)
{
    namespace k = location_keys;
    const QVariantMap iTunesAndIPod{{k::isiTunes, true}, {k::isiPod, true}};
    const QVariantMap apertureThreeProjects{{k::isAperture, true}, {k::isAllProjects, false},
                                            {k::apProjects, QVariantList{1, 2, 3}}};
    // With labels on, eight entries pass and nine do not. iTunes with the iPod makes two, so six
    // folders give 2 + 6 = 8 and seven give 9; three Aperture projects and six folders also give
    // 9. Labels off lifts this limit but not the one on smart folders, and that one wins when both
    // are broken.
    const struct {
        const char* name;
        QList<RowAnswer> rows;
        bool labels;
        Outcome outcome;
    } cases[] = {
        {"eight folders", withFolders({}, 8), true, Outcome::Accepted},
        {"nine folders", withFolders({}, 9), true, Outcome::EntriesLimit},
        {"nine folders, labels off", withFolders({}, 9), false, Outcome::Accepted},
        {"iTunes with the iPod and seven folders", withFolders({libraries(iTunesAndIPod)}, 7), true, Outcome::EntriesLimit},
        {"iTunes with the iPod and six folders", withFolders({libraries(iTunesAndIPod)}, 6), true, Outcome::Accepted},
        {"Aperture of three projects and five folders", withFolders({libraries(apertureThreeProjects)}, 5), true, Outcome::Accepted},
        {"Aperture of three projects and six folders", withFolders({libraries(apertureThreeProjects)}, 6), true, Outcome::EntriesLimit},
        {"two smart folders, labels off", {smartFolder(1), smartFolder(2)}, false, Outcome::SmartFolderLimit},
        {"a second smart folder that is also the ninth entry", withFolders({smartFolder(1)}, 7) << smartFolder(2), true,
         Outcome::SmartFolderLimit},
        {"libraries row with an error", withFolders({libraries({{"error", 1}})}, 2), true, Outcome::AppSupportError},
        {"nothing checked", {RowAnswer{}, RowAnswer{}}, true, Outcome::NoLocation},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(c.rows, c.labels, false).outcome, c.outcome) << c.name;
}

TEST(ScanListRequest, EntriesOfLibraryRecords)
{
    namespace k = location_keys;
    // Aperture counts one for all projects, otherwise one for each listed project: iPhoto with two
    // projects gives 1 + 2 = 3.
    const struct {
        QVariantMap record;
        int entries;
    } cases[] = {
        {{{k::isiTunes, true}, {k::isiPod, true}}, 2},
        {{{k::isiTunes, true}}, 1},
        {{{k::isiPod, true}}, 1},
        {{{k::isiPhoto, true}}, 1},
        {{{k::isMail, true}}, 1},
        {{{k::isAperture, true}, {k::isAllProjects, true}}, 1},
        {{{k::isAperture, true}, {k::apProjects, QVariantList{1, 2, 3}}}, 3},
        {{{k::isiPhoto, true}, {k::isAperture, true}, {k::isAllProjects, true}}, 2},
        {{{k::isiPhoto, true}, {k::isAperture, true}, {k::apProjects, QVariantList{1, 2}}}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entriesOfAppSupportRecord(c.record), c.entries) << QVariant(c.record).toString().toStdString();
}

TEST(ScanListRequest, StrategyViewsFollowTheTakenRecords)
{
    // The middle row has an empty record, as an unchecked row answers; it is skipped, and its view
    // number 7 must not appear among the views.
    QList<RowAnswer> rows{folder(1), RowAnswer{{}, false, 7}, folder(2)};
    const Result strategy = build(rows, true, true);
    ASSERT_EQ(strategy.outcome, Outcome::Accepted);
    EXPECT_EQ(strategy.records.size(), 2);
    EXPECT_EQ(strategy.views, (QVariantList{1, 2}));
    EXPECT_TRUE(build(rows, true, false).views.isEmpty());
    EXPECT_TRUE(build({libraries({{location_keys::isMail, true}})}, true, false).isMail);
}

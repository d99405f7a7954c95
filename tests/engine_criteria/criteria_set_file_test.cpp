/*
 * Checks that a saved criteria file is turned into a dictionary the search model can use, and that
 * unusable files are refused. The reader returns a result that may be empty and reports the reason
 * through an error string. One test feeds a fixture from the source tree through the reader into
 * the model; the other writes broken files to a scratch folder and also limits the time and memory
 * spent on refusing them.
 */
#include "engine/criteria/CriteriaSetFile.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "tests/common/crafted_plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

TEST(CriteriaSetFile, ReadsTheCommittedContentSearch)
{
    QString error;
    const auto dict = criteriaDictionaryFromCriteriaSetFile(
        QStringLiteral(SORVANE_SOURCE_DIR "/tests/fixtures/criteria/content_duplicates.svcri"), &error);
    // Stops the test here on failure, because the result is dereferenced next.
    ASSERT_TRUE(dict) << error.toStdString();
    const QVSVSearchCriteria model{*dict};
    EXPECT_TRUE(model.isSameSize);
    EXPECT_TRUE(model.isCompareContent);
    EXPECT_TRUE(model.isDataContent);
    EXPECT_TRUE(model.isSkipData);
    EXPECT_TRUE(model.isSameSearch());
}

TEST(CriteriaSetFile, RefusesFilesWithoutCriteria)
{
    const QString folder = testing_support::makeScratchFolder();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The rows range from text that is no property list, through XML cut off in the middle, to
    // well-formed lists whose criteria entry is absent or not a dictionary.
    const Case cases[] = {
        {"empty.svcri", QByteArray()},
        {"garbage.svcri", QByteArray("not a property list at all")},
        {"truncated.svcri", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>criteria</key><dict>")},
        {"nocriteria.svcri", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>version</key>"
                                        "<string>1</string></dict></plist>")},
        {"wrongtype.svcri", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>criteria</key>"
                                       "<string>x</string></dict></plist>")},
        {"array.svcri", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")},
        {"crafted.svcri", testing_support::sharedStringOfLoneSurrogates()},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        ASSERT_TRUE(testing_support::writeFile(path, c.bytes));
        // Declared anew for each file, so a message left by the previous one can't satisfy the
        // check.
        QString error;
        const testing_support::Cost cost = testing_support::costOf(
            [&] { EXPECT_FALSE(criteriaDictionaryFromCriteriaSetFile(path, &error)) << c.name; });
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_LT(cost.milliseconds, testing_support::stretchedMs(2000)) << c.name;
        EXPECT_LT(cost.peakGrowthMiB, 100) << c.name;
    }
    // This path was never written, so it covers a file that can't be opened.
    QString error;
    EXPECT_FALSE(criteriaDictionaryFromCriteriaSetFile(folder + "/missing.svcri", &error));
    EXPECT_FALSE(error.isEmpty());
}

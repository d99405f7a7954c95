/*
 * Looks up Finder label names, images and colours by key, where labels 1 to 7 have the keys 2 to
 * 14, twice their index. The lookups share one table, so the fixture resets it around each test
 * and points the Mac home at a scratch folder. An image request builds the table with default
 * names; the user's own names arrive later from a thread, and a notification marks the end of that
 * read. A test of those names must write the file, build the table and wait, in that order.
 */
#include "core/ui/state/FinderLabels.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

namespace {

// Each test starts without a table and with a Mac home of its own.
class FinderLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSystemLabelTable();
        macHome_ = testing_support::makeScratchFolder("machome");
        pl::setMacHomeFolder(macHome_);
    }
    void TearDown() override
    {
        pl::setMacHomeFolder(QString());
        ResetSystemLabelTable();
    }
    // Builds the table, then waits for the end of the read of the user's names, which comes from a thread.
    static bool buildTableAndWaitForNames()
    {
        QObject context;
        bool read = false;
        // The observer goes in before the image request below, since a quick read could otherwise
        // end with nobody listening.
        pl::NotificationCenter::defaultCenter().addObserver(&context, kUserLabelNamesReadNotification, {},
                                                            [&](const pl::Notification&) { read = true; });
        SystemLabelImageWithKey(0, &ResourceBundle::mainBundle());
        // qWaitFor runs the event loop while it waits, so events from the reading thread can be
        // delivered. It gives false after ten seconds.
        return QTest::qWaitFor([&] { return read; }, 10000);
    }
    void writeFinderLabels(const QVariantMap& names)
    {
        const QString path = macHome_ + "/" + kFinderLabelsFile;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(pl::writePlistFile(path, names));
    }

    QString macHome_;
};

}  // namespace

TEST_F(FinderLabels, BeforeTheTableExistsNamesAreEmpty)
{
    EXPECT_EQ(SystemLabelNameWithKey(2), "");
    // Without a table the answer is empty but not null; a built table gives a null string for a
    // key it lacks, such as 3.
    EXPECT_FALSE(SystemLabelNameWithKey(2).isNull());
    EXPECT_TRUE(SystemLabelColorWithKey(12, nullptr).isEmpty());
}

TEST_F(FinderLabels, KeyZeroBuildsTheTableAndAnswersNoImage)
{
    EXPECT_TRUE(SystemLabelImageWithKey(0, &ResourceBundle::mainBundle()).isNull());
    const QStringList defaults = {"Grey", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    for (int index = 1; index <= 7; ++index) {
        EXPECT_EQ(SystemLabelNameWithKey(2 * index), defaults.at(index - 1));
        const QIcon image = SystemLabelImageWithKey(2 * index, nullptr);
        ASSERT_FALSE(image.isNull()) << index;
        // At a device pixel ratio of 2 the size counts device pixels. QIcon does not enlarge a
        // smaller pixmap, so a double-size image must really be there.
        EXPECT_EQ(image.pixmap(kLabelImageSize, 2.0).size(), kLabelImageSize * 2);
    }
    EXPECT_TRUE(SystemLabelNameWithKey(0).isNull());  // no label, no entry
    EXPECT_TRUE(SystemLabelNameWithKey(3).isNull());
    EXPECT_EQ(SystemLabelNameWithKey(-2), "");
    EXPECT_TRUE(SystemLabelImageWithKey(16, nullptr).isNull());
    EXPECT_TRUE(SystemLabelImageWithKey(-1, nullptr).isNull());
}

TEST_F(FinderLabels, TheUsersOwnNamesWin)
{
    // Label 6 has key 12. The file names no other label, so keys 2 and 14 keep their defaults.
    writeFinderLabels({{"Label_Name_6", "Urgent"}});
    ASSERT_TRUE(buildTableAndWaitForNames());
    EXPECT_EQ(SystemLabelNameWithKey(12), "Urgent");
    EXPECT_EQ(SystemLabelNameWithKey(2), "Grey");
    EXPECT_EQ(SystemLabelNameWithKey(14), "Orange");
}

TEST_F(FinderLabels, UnreadableFinderFileKeepsTheDefaults)
{
    ASSERT_TRUE(testing_support::writeFile(macHome_ + "/" + kFinderLabelsFile, "garbage"));
    // A file that does not parse must still end in the notification, or this wait would time out.
    ASSERT_TRUE(buildTableAndWaitForNames());
    EXPECT_EQ(SystemLabelNameWithKey(12), "Red");
}

TEST_F(FinderLabels, ColoursAreTheFixedPairs)
{
    // No table exists yet at this point, so with a bundle the colours do not depend on one.
    const QList<QColor> orange = SystemLabelColorWithKey(14, &ResourceBundle::mainBundle());
    ASSERT_EQ(orange.size(), 2);
    EXPECT_NEAR(orange[0].redF(), 0.9765, 1e-4);
    EXPECT_NEAR(orange[0].blueF(), 0.66392, 1e-5);
    EXPECT_NEAR(orange[1].greenF(), 0.6627, 1e-4);
    EXPECT_EQ(orange[0].alphaF(), 1.0f);

    for (int key : {-2, 0, 1, 7, 13, 16})
        EXPECT_TRUE(SystemLabelColorWithKey(key, &ResourceBundle::mainBundle()).isEmpty()) << key;

    SystemLabelImageWithKey(0, &ResourceBundle::mainBundle());
    // With the table built, a null bundle gives the same pair as the main bundle does.
    EXPECT_EQ(SystemLabelColorWithKey(12, nullptr), SystemLabelColorWithKey(12, &ResourceBundle::mainBundle()));
    EXPECT_TRUE(SystemLabelColorWithKey(7, nullptr).isEmpty());
}

TEST_F(FinderLabels, TableBuiltWithoutABundleHasNamesButNoImagesOrColours)
{
    EXPECT_TRUE(SystemLabelImageWithKey(2, nullptr).isNull());
    EXPECT_EQ(SystemLabelNameWithKey(2), "Grey");
    EXPECT_TRUE(SystemLabelColorWithKey(2, nullptr).isEmpty());
}

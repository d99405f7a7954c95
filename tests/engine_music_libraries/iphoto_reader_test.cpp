/*
 * Checks how the shared iPhoto reader locates AlbumData.xml and turns its lists into records. Each
 * fixture test points the platform layer at a scratch Mac home, writes a property list there and
 * asks the reader again, so the answers must follow the file as it now stands. Image records can
 * be narrowed by a tree of identifiers, which also supplies their labels. A separate test covers
 * the parsing of identifier texts into integers.
 */
#include "engine/readers/MediaLibraryFiles.h"
#include "engine/readers/QViPhotoSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/folders.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace library_fixtures;
using testing_support::makeScratchFolder;
using testing_support::writeFile;
namespace k = image_keys;

// The reader is one shared object and the Mac home is a global setting, so both outlive a test.
// Setting the home before and clearing it after keeps one test's library from being found by the
// next.
class IPhotoReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        macHome = makeScratchFolder("mac-home-photo");
        pl::setMacHomeFolder(macHome);
    }
    void TearDown() override { pl::setMacHomeFolder(QString()); }
    QString defaultAlbumData() const { return macHome + "/Pictures/iPhoto Library/AlbumData.xml"; }

    QViPhotoSupport& reader = QViPhotoSupport::sharedControl();
    QString macHome;
};

// QVariantMap sorts its keys as text, so "1234" comes before "77" and "9"; the record indexes in
// the tests rely on that order.
const QVariantMap kImages{
    {"1234", QVariantMap{{"ImagePath", "/Pictures/a.jpg"}, {"Caption", "Harbour at dawn"}, {"MediaType", "Image"}}},
    {"77", QVariantMap{{"ImagePath", "/Pictures/b.jpg"}, {"Caption", "Two gulls"}}},
    {"9", QVariantMap{{"Caption", "No file"}}},
};
const QVariantList kAlbums{QVariantMap{{"AlbumName", "Holidays"}, {"AlbumId", qint64(3)}, {"KeyList", QVariantList{"77"}}}};
const QVariantList kRolls{QVariantMap{{"RollName", "Spring"}, {"RollID", qint64(8)}}};

TEST_F(IPhotoReader, FindsTheAlbumDataThroughThePreferencesThenTheStandardPlace)
{
    EXPECT_EQ(reader.sourceiPhotoLocationPath(), QString());
    EXPECT_EQ(reader.totalNumberOfImages(), 0u);
    EXPECT_FALSE(reader.iPhotoAlbums());
    EXPECT_TRUE(reader.iPhotoDataWithPath(std::nullopt, nullptr).isEmpty());

    ASSERT_TRUE(writeFile(defaultAlbumData(), plistXml({{"Master Image List", kImages}})));
    EXPECT_EQ(reader.sourceiPhotoLocationPath(), defaultAlbumData());

    // This file is never written: the preferences entry alone decides, and it wins over the
    // standard file that does exist.
    const QString other = macHome + "/Shared Photos/iPhoto Library/AlbumData.xml";
    ASSERT_TRUE(writeIAppsPreferences({{"iPhotoRecentDatabases", QVariantList{fileURL(other)}}}));
    EXPECT_EQ(reader.sourceiPhotoLocationPath(), other);
}

TEST_F(IPhotoReader, ImageRecordsCarryTheirIdentifierAndLabel)
{
    ASSERT_TRUE(writeFile(defaultAlbumData(),
                          plistXml({{"Master Image List", kImages}, {"List of Albums", kAlbums}, {"List of Rolls", kRolls}})));
    const QVariantList records = reader.iPhotoDataWithPath(std::nullopt, nullptr);
    ASSERT_EQ(records.size(), 3);
    const QVariantMap first = records.at(0).toMap();  // "1234", "77", "9" in file order
    // The number comes from the dictionary key "1234", as the image entry has no identifier of its
    // own.
    EXPECT_EQ(first.value(k::trackId), QVariant(1234));
    // Without a filter tree a record gets the label -2.
    EXPECT_EQ(first.value(k::tLabel).toInt(), -2);
    EXPECT_EQ(first.value(k::imagePath).toString(), "/Pictures/a.jpg");
    EXPECT_EQ(first.value(k::caption).toString(), "Harbour at dawn");
    EXPECT_EQ(first.value("MediaType").toString(), "Image");
    EXPECT_FALSE(records.at(2).toMap().contains(k::imagePath));

    EXPECT_EQ(reader.totalNumberOfImages(), 3u);
    EXPECT_EQ(reader.iPhotoAlbums(), kAlbums);
    EXPECT_EQ(reader.iPhotoEvents(), kRolls);

    IdsTree* tree = nullptr;
    QVSVSearchController::addNodeIdToTree(new IdsTree{77, 4, nullptr, nullptr}, &tree);
    QVSVSearchController::addNodeIdToTree(new IdsTree{9, 5, nullptr, nullptr}, &tree);
    // The tree must live until this call returns. The records are read after it is freed, so they
    // have to carry their own labels.
    const QVariantList filtered = reader.iPhotoDataWithPath(defaultAlbumData(), tree);
    QVSVSearchController::freeIDsTreeNodes(tree);
    // 1234 is not in the tree and drops out; 77 and 9 stay in file order with labels 4 and 5.
    ASSERT_EQ(filtered.size(), 2);
    EXPECT_EQ(filtered.at(0).toMap().value(k::trackId), QVariant(77));
    EXPECT_EQ(filtered.at(0).toMap().value(k::tLabel).toInt(), 4);
    EXPECT_EQ(filtered.at(1).toMap().value(k::tLabel).toInt(), 5);
}

TEST_F(IPhotoReader, AFileWithoutTheListsAnswersNothing)
{
    ASSERT_TRUE(writeFile(defaultAlbumData(), plistXml({{"Application Version", "8.1.2"}})));
    EXPECT_TRUE(reader.iPhotoDataWithPath(std::nullopt, nullptr).isEmpty());
    EXPECT_EQ(reader.totalNumberOfImages(), 0u);
    EXPECT_FALSE(reader.iPhotoAlbums());
    EXPECT_FALSE(reader.iPhotoEvents());
    // XML cut off inside the image list gives no records at all.
    ASSERT_TRUE(writeFile(defaultAlbumData(), "<plist><dict><key>Master Image List</key><dict><key>1</key>"));
    EXPECT_TRUE(reader.iPhotoDataWithPath(std::nullopt, nullptr).isEmpty());
    reader.restartiPhoto();  // iPhoto never runs here: nothing is asked
}

TEST(IPhotoIdentifiers, IdentifierTextsReadAsIntegers)
{
    // Leading spaces and a sign are accepted, reading stops at the first non-digit, and no digits
    // give 0. Values beyond 32 bits stop at the nearest limit: 99999999999 becomes 2147483647.
    const struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"1234", 1234}, {"  42abc", 42}, {"-7", -7}, {"+8", 8}, {"abc", 0}, {"", 0},
                 {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(media_library::integerValueOfText(c.text), c.value) << c.text;
}

}  // namespace

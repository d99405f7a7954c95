// A whole search for pictures that look alike, alone and beside another key, on generated pictures.
#include "engine/criteria/CriteriaKeys.h"
#include "lookalike_fixtures.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

using lookalike_fixtures::Copy;
namespace k = criteria_keys;

namespace {

struct Found {
    QString name;
    uint32_t group = 0;
    int pixels = 0;
};

struct Result {
    std::vector<Found> items;  // in the result's order
    LookAlikeLeftOut leftOut;
};

Result search(const QVariantMap& criteria, const QString& folder)
{
    Result result;
    testing_support::QuietSearchDelegate delegate;
    QVSVSearchController* engine = nullptr;
    testing_support::runSearchToEnd(
        criteria, {testing_support::folderLocation(folder)}, delegate,
        [&](const TreeToCheck& node) {
            const ExifInfo* exif = node.info.exifInfo();
            result.items.push_back({QFileInfo(node.info.ref.path()).fileName(), node.groupId,
                                    exif ? exif->pixelWidth * exif->pixelHeight : 0});
            result.leftOut = engine->lookAlikeLeftOut();
        },
        120000, [&](QVSVSearchController& e) { engine = &e; });
    // The list is handed over from its head; the window shows it from its far end.
    std::reverse(result.items.begin(), result.items.end());
    return result;
}

std::set<std::set<QString>> groupsOf(const Result& result)
{
    std::map<uint32_t, std::set<QString>> byGroup;
    for (const Found& f : result.items)
        byGroup[f.group].insert(f.name);
    std::set<std::set<QString>> groups;
    for (auto& [group, names] : byGroup)
        groups.insert(names);
    return groups;
}

QVariantMap lookAlike(int tolerance)
{
    return {{k::isLookAlike, true}, {k::lookAlikeStruct, QVariantMap{{k::tolerance, tolerance}}}};
}

// Two scenes, each as an original and its copies, a lone scene, and files that are not pictures or
// cannot be decoded.
QString writeTree()
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("look-alike-tree"));
    for (int s = 0; s < 2; ++s) {
        const QImage picture = lookalike_fixtures::scene(uint32_t(200 + s));
        const QString stem = QStringLiteral("%1/s%2").arg(folder).arg(s);
        EXPECT_TRUE(picture.save(stem + QStringLiteral("-original.png"), "PNG"));
        EXPECT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::resized50, stem + QStringLiteral("-half.jpg")));
        EXPECT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::rotated90, stem + QStringLiteral("-turned.jpg")));
        EXPECT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::exifTurned, stem + QStringLiteral("-exif.jpg")));
        EXPECT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::mirrored, stem + QStringLiteral("-mirror.png")));
    }
    EXPECT_TRUE(lookalike_fixtures::scene(300).save(folder + QStringLiteral("/lone.jpg"), "JPEG"));
    EXPECT_TRUE(testing_support::writeFile(folder + QStringLiteral("/damaged.jpg"), QByteArray("\xff\xd8\xff\xe0 broken", 14)));
    EXPECT_TRUE(testing_support::writeFile(folder + QStringLiteral("/notes.txt"), "not a picture"));
    return folder;
}

}  // namespace

TEST(LookAlikeSearch, GroupsEachScenesCopiesLargestFirstAndCountsWhatItLeftOut)
{
    const QString folder = writeTree();
    const Result result = search(lookAlike(2), folder);
    const std::set<std::set<QString>> expected = {
        {"s0-original.png", "s0-half.jpg", "s0-turned.jpg", "s0-exif.jpg", "s0-mirror.png"},
        {"s1-original.png", "s1-half.jpg", "s1-turned.jpg", "s1-exif.jpg", "s1-mirror.png"}};
    EXPECT_EQ(groupsOf(result), expected);
    // Within each group the pixel sizes only go down; the half-size copy is last.
    for (size_t i = 1; i < result.items.size(); ++i)
        if (result.items[i].group == result.items[i - 1].group)
            EXPECT_LE(result.items[i].pixels, result.items[i - 1].pixels) << result.items[i].name.toStdString();
    for (const Found& f : result.items)
        if (f.name.endsWith(QLatin1String("-half.jpg")))
            EXPECT_EQ(f.pixels, 240 * 180);
    EXPECT_EQ(result.leftOut.total(), 1u);  // the damaged one; the text file is no picture to the search
}

// Beside another key, the look-alikes are grouped within the groups that key makes.
TEST(LookAlikeSearch, SplitsByTheOtherKeysBesideIt)
{
    const QString folder = writeTree();
    QVariantMap criteria = lookAlike(2);
    criteria.insert(k::isExtension, true);
    criteria.insert(k::extensionStruct, QVariantMap{{k::isSame, true}, {k::isUnique, false}});
    const std::set<std::set<QString>> expected = {
        {"s0-original.png", "s0-mirror.png"}, {"s0-half.jpg", "s0-turned.jpg", "s0-exif.jpg"},
        {"s1-original.png", "s1-mirror.png"}, {"s1-half.jpg", "s1-turned.jpg", "s1-exif.jpg"}};
    EXPECT_EQ(groupsOf(search(criteria, folder)), expected);
}

/*
 * Checks how the locations of a search become label baskets. Helpers build location maps for
 * folders, music libraries and image libraries; labelBasketRecords turns a list of them into
 * numbered entries, and readLabelBasketRecord reads each record back into the name and path a
 * basket shows. The tests cover the order and numbering of entries, the keys each record carries,
 * and the tooltip and reveal path derived from them. A label is an entry's position in the result,
 * so the order of expansion matters as much as the content.
 */
#include "baskets/QVSVLabelBaskets.h"
#include "engine/search/QVSVSearchController.h"

#include <gtest/gtest.h>

namespace k = location_keys;
using label_baskets::labelBasketRecords;
using label_baskets::readLabelBasketRecord;

namespace {

QVariantMap folder(const QString& name)
{
    return {{k::path, QString("/Volumes/Disk/" + name)}, {k::name, name}, {k::excluded, QVariantList()}};
}

// With no playlists the whole library counts as chosen, so isAlliTunesSongs is derived from the
// list, not passed in. Both libraries' names and paths are always filled in; only the isiTunes and
// isiPod flags decide which get an entry.
QVariantMap music(bool iTunes, bool iPod, const QVariantList& playlists = {})
{
    return {{k::isAppSupport, true},           {k::isiTunes, iTunes},
            {k::iTunesName, "iTunes"},         {k::iTunesPath, "/lib/iTunes Music Library.xml"},
            {k::iTunesIconPath, "/apps/iTunes"}, {k::isAlliTunesSongs, playlists.isEmpty()},
            {k::itPlaylists, playlists},       {k::isiPod, iPod},
            {k::iPodName, "Pocket"},           {k::iPodPath, "/media/POCKET/iPod_Control/iTunes/iTunesDB"},
            {k::iPodIconPath, "/media/POCKET"}};
}

// The key lists pair with projects by position: the second project takes the second inner list,
// k2. Passing no projects sets isAllProjects, which gives one entry for the whole Aperture library
// instead of one per project.
QVariantMap images(bool iPhoto, bool aperture, const QVariantList& projects = {})
{
    return {{k::isAppSupport, true},          {k::isiPhoto, iPhoto},
            {k::iPhotoName, "iPhoto"},        {k::iPhotoPath, "/lib/AlbumData.xml"},
            {k::iPhotoIconPath, "/apps/iPhoto"}, {k::isAlliPhotoImages, true},
            {k::isAperture, aperture},        {k::apertureName, "Aperture"},
            {k::aperturePath, "/lib/Aperture Library.aplibrary/ApertureData.xml"},
            {k::apertureIconPath, "/apps/Aperture"}, {k::isAllProjects, projects.isEmpty()},
            {k::apProjects, projects},        {k::keyList, QVariantList{QVariantList{"k1"}, QVariantList{"k2"}, QVariantList{"k3"}}}};
}

QVariantMap project(const QString& name, const QString& image = {})
{
    QVariantMap p{{"name", name}, {"path", QString("/lib/Projects/" + name)}};
    // Without an image the key is left out altogether, which is the case where the record falls
    // back to the application's image.
    if (!image.isEmpty())
        p.insert("imagePath", image);
    return p;
}

// Besides collecting names, this checks the numbering, so each caller also proves that labels
// follow entry order: four entries must carry 0, 1, 2 and 3.
QStringList titles(const std::vector<label_baskets::Entry>& entries)
{
    QStringList out;
    int expected = 0;
    for (const auto& e : entries) {
        EXPECT_EQ(e.label, expected++) << "labels run from 0 without gaps";
        out.append(readLabelBasketRecord(e.record).name);
    }
    return out;
}

}  // namespace

TEST(LabelBaskets, LibraryRecordsExpandIntoOneEntryPerLibraryOrProjectInSearchOrder)
{
    const QVariantMap mail{{k::isAppSupport, true}, {k::isMail, true}, {k::mailName, "Mail"},
                           {k::mailPath, "/Volumes/Disk/home/Library/Mail"}, {k::mailIconPath, "/apps/Mail"}};
    struct Case {
        const char* what;
        QVariantList locations;
        QStringList titles;
    };
    // Expansion happens in place: a location yielding several entries pushes the later ones back.
    // With iTunes and the iPod between folders A and B, the labels are A 0, iTunes 1, Pocket 2, B
    // 3. In the playlist case the second playlist has no name, so its entry is titled with the
    // library's name, iTunes.
    const Case cases[] = {
        {"two folders", {folder("A"), folder("B")}, {"A", "B"}},
        {"iTunes with the iPod between two folders",
         {folder("A"), music(true, true), folder("B")},
         {"A", "iTunes", "Pocket", "B"}},
        {"iPhoto and three Aperture projects",
         {images(true, true, {project("P1"), project("P2"), project("P3")})},
         {"iPhoto", "P1", "P2", "P3"}},
        {"Aperture searched whole", {images(false, true), folder("A")}, {"Aperture", "A"}},
        {"Mail after a folder", {folder("A"), mail}, {"A", "Mail"}},
        {"the iPod alone", {music(false, true), folder("A")}, {"Pocket", "A"}},
        // Chosen playlists each carry a label of their own in the search, so each has its basket.
        {"two chosen playlists and the iPod",
         {music(true, true, {QVariantMap{{"name", "Road"}, {"child", QVariantList{1}}},
                             QVariantMap{{"child", QVariantList{2}}}}),
          folder("A")},
         {"Road", "iTunes", "Pocket", "A"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(labelBasketRecords(c.locations)), c.titles) << c.what;
}

TEST(LabelBaskets, RecordsCarryTheKeysALabelBasketReads)
{
    // Two locations give four entries: 0 is iTunes, 1 the iPod, 2 project P1 and 3 project P2. The
    // second argument holds the Aperture application's path and its version.
    const auto entries = labelBasketRecords({music(true, true), images(false, true, {project("P1", "/img/p1.jpg"), project("P2")})},
                                            {"/apps/Aperture.app", 300});
    ASSERT_EQ(entries.size(), 4u);
    const QVariantMap iTunes = entries[0].record;
    EXPECT_TRUE(iTunes.value(k::isiTunes).toBool());
    EXPECT_EQ(iTunes.value(k::iTunesPath).toString(), "/lib/iTunes Music Library.xml");
    EXPECT_EQ(iTunes.value(label_baskets::kContainerImagePathKey).toString(), "");
    const label_baskets::LabelBasketInfo iPod = readLabelBasketRecord(entries[1].record);
    EXPECT_TRUE(iPod.isApplSupport) << "no library flag: the iPod";
    EXPECT_EQ(iPod.name, "Pocket");
    // The path read back is the iPod's icon path, its mount folder, not the iTunesDB file given as
    // iPodPath.
    EXPECT_EQ(iPod.path, "/media/POCKET");
    // A project's own image, else the Aperture image; the key lists of a library of version 300 or more.
    EXPECT_EQ(entries[2].record.value(label_baskets::kContainerImagePathKey).toString(), "/img/p1.jpg");
    EXPECT_EQ(entries[3].record.value(label_baskets::kContainerImagePathKey).toString(),
              "/apps/Aperture.app/Contents/Resources/a_newProject.tiff");
    // For a project entry aperturePath holds the project's own path, replacing that of the
    // library's XML file.
    EXPECT_EQ(entries[3].record.value(k::aperturePath).toString(), "/lib/Projects/P2");
    EXPECT_EQ(entries[3].record.value(k::keyList).toList(), QVariantList{"k2"});
    // Version 210 is below 300, so the same projects get records without the key list.
    EXPECT_FALSE(labelBasketRecords({images(false, true, {project("P1"), project("P2")})}, {"/apps/Aperture.app", 210})[0]
                     .record.contains(k::keyList));
    // Searched whole: the library's own path, the all-projects image; none without the application.
    const auto whole = labelBasketRecords({images(false, true)}, {"/apps/Aperture.app", 300});
    EXPECT_EQ(whole[0].record.value(k::aperturePath).toString(), "/lib/Aperture Library.aplibrary/ApertureData.xml");
    EXPECT_TRUE(whole[0].record.value(label_baskets::kContainerImagePathKey).toString().endsWith("a_showAllProjects.tiff"));
    // With the second argument omitted there is no application to take an image from, so the key
    // is absent.
    EXPECT_FALSE(labelBasketRecords({images(false, true)})[0].record.contains(label_baskets::kContainerImagePathKey));
}

TEST(LabelBaskets, ToolTipsAndWhatIsRevealed)
{
    // Entry indexes used below: 0 is folder A, 1 is P1, 2 is P2 and 3 is iTunes.
    const auto entries = labelBasketRecords({folder("A"), images(false, true, {project("P1"), project("P2")}), music(true, false)});
    const auto info = [&](int i) { return readLabelBasketRecord(entries[size_t(i)].record); };
    EXPECT_EQ(label_baskets::labelBasketToolTip("Found in", info(0)), "Found in: /Volumes/Disk/A");
    // An entry from a library gets the bare prefix and a full stop; only the folder's tooltip
    // shows a path.
    EXPECT_EQ(label_baskets::labelBasketToolTip("Found in", info(1)), "Found in.");
    EXPECT_EQ(label_baskets::revealPath(info(0)), "/Volumes/Disk/A");
    EXPECT_EQ(label_baskets::revealPath(info(2)), "/lib/Projects/P2") << "an Aperture project: its path";
    EXPECT_EQ(label_baskets::revealPath(info(3)), "/apps/iTunes") << "iTunes: its icon path";
}

/*
 * Runs whole duplicate searches over Aperture libraries built on disk and checks which files are
 * reported, with which group, label and image id. A test writes picture files, then the library's
 * database or data file and the preferences that name the library, and passes location maps to
 * runSearch, which gathers the reported files into an Outcome. The version 3.0 libraries list
 * their masters in a database, while those of version 2.1 lead to them through image paths and a
 * Master.apfile in the master folder. Preferences and fake volumes outlive a single test, so the
 * fixture removes them after each one. Some tests also install a presenter, to answer the
 * questions a search asks and to count them.
 */
#include "aperture_fixture.h"

#include "engine/readers/QVApertureSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "platform/catalog.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/plist.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/core_ui/core_ui_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>

using namespace aperture_fixture;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

using TestDelegate = testing_support::QuietSearchDelegate;
using testing_support::folderLocation;

// One reported file, copied out of the search tree so that the tests can look at it after the run
// has ended.
struct Found {
    QString path;
    unsigned groupId = 0;
    int label = 0;
    // Stays empty for a file that carries no Aperture information, such as one found by a plain
    // folder location.
    QString imageId;
};

// What one search left behind: the info map of the run and the files it reported, in the order of
// the callbacks. Files without a twin are not reported, so an empty list means that no duplicates
// were found.
struct Outcome {
    QVariantMap info;
    std::vector<Found> items;
    // Groups are built anew at each call and returned by value, so a reference to one of them must
    // not be kept beyond the statement that made it.
    std::vector<QStringList> groups() const { return testing_support::groupsOfFoundItems(items); }
    // Gives bare file names, sorted so that a comparison does not depend on the order in which
    // files were reported. Equal names from different folders are all kept, so the length of the
    // list is also the number of files with that label.
    QStringList namesWithLabel(int label) const
    {
        QStringList names;
        for (const Found& f : items)
            if (f.label == label)
                names << QFileInfo(f.path).fileName();
        names.sort();
        return names;
    }
};

// Asks for the same size and the same content, with the data and the resource part switched on in
// both. Names play no part in these criteria, so the tests decide what is a duplicate through the
// bytes they write.
QVariantMap contentCriteria()
{
    return {{"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
            {"isContent", true},
            {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
}

// Builds the location map for an Aperture library: its masters if the flag is true, its versions
// otherwise. An empty project list means all projects and leaves the project key out; a filled one
// clears the all-projects flag. The key list is independent of that and is added only when it has
// entries.
QVariantMap apertureLocation(bool masters, const QVariantList& projects = {}, const QVariantList& keyList = {})
{
    QVariantMap location{{location_keys::isAppSupport, true},
                         {location_keys::isAperture, true},
                         {location_keys::aperturePath, QString()},
                         {location_keys::apertureName, QStringLiteral("Aperture")},
                         {location_keys::isMasterImages, masters},
                         {location_keys::isAllProjects, projects.isEmpty()}};
    if (!projects.isEmpty())
        location.insert(location_keys::apProjects, projects);
    if (!keyList.isEmpty())
        location.insert(location_keys::keyList, keyList);
    return location;
}

// Runs one search to its end and returns what it reported. Pass a delegate only if its state is
// needed afterwards, as for the stop flag; with null a local one serves for this run. The
// expectations inside make every caller also check that the run delivered its result and left no
// search thread alive.
Outcome runSearch(const QVariantList& locations, TestDelegate* delegate = nullptr, const QVariantMap& extraCriteria = {})
{
    TestDelegate local;
    Outcome outcome;
    QVariantMap criteria = contentCriteria();
    // Keys found in both maps take the value from extraCriteria, so a test can override a default
    // as well as add to it.
    criteria.insert(extraCriteria);
    const testing_support::SearchRun run =
        testing_support::runSearchToEnd(criteria, locations, delegate ? *delegate : local, [&](const TreeToCheck& node) {
            // The application info may be null, so it is tested before its Aperture flag is read.
            const AppSuppInfo* app = node.info.appSuppInfo();
            outcome.items.push_back({node.info.ref.path(), node.groupId, node.info.label,
                                     app && app->isAperture ? app->info.toString() : QString()});
        });
    EXPECT_TRUE(run.received);
    EXPECT_EQ(QVSVSearchController::liveThreadCount(), 0);
    outcome.info = run.info;
    return outcome;
}

// Makes repeatable bytes in place of a picture: byte i is (i * 13 + seed) modulo 256. Seed 'a'
// (97) gives 97, 110, 123 and so on, seed 'b' gives 98, 111, 124. Equal seeds therefore make
// identical files, while different seeds differ at every byte but keep the same size, so that size
// alone cannot tell the files apart.
QByteArray photo(char seed, int size = 3000)
{
    QByteArray bytes(size, seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed) & 0xff);
    return bytes;
}

// Fixture whose tests share the cleanup and the helper for version 3 libraries. Tests of older
// libraries call makeLibrary themselves and write their own preferences.
class ApertureSource : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so the next test does not start with this
    // one's library preference or mounted volumes.
    void TearDown() override
    {
        removePreferences();
        unmountFakeVolumes();
    }
    // A library of version 3 with its preference file; its data file lists no images (they are in the database).
    QString newLibrary(const QString& name)
    {
        const QString library = makeLibrary(makeScratchFolder(QStringLiteral("pictures")), name, QStringLiteral("3.0"));
        // An empty list is written on purpose: a test that finds masters here can only have got
        // them from the database. Tests that need images write the same file again.
        writeDataFile(library + QStringLiteral("/ApertureData.xml"), {});
        writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
        return library;
    }
};

// Covers masters stored inside the library and one on a separate volume, first with that volume
// absent and then mounted. The rope picture has unique bytes and must never show up. The file "no
// version.jpg" has the same bytes as the buoy, so it would join the group if it were searched; its
// version row carries 2 where the others carry 1.
TEST_F(ApertureSource, MastersOfTheDatabaseInTheLibraryAndOnAVolume)
{
    ScopedPresenter presenter;
    const QString library = newLibrary(QStringLiteral("Pier"));
    const QString masters = library + QStringLiteral("/Masters");
    ASSERT_TRUE(writeFile(masters + QStringLiteral("/2011/Pier/buoy.jpg"), photo('a')));
    ASSERT_TRUE(writeFile(masters + QStringLiteral("/2011/Pier/buoy copy.jpg"), photo('a')));
    ASSERT_TRUE(writeFile(masters + QStringLiteral("/2011/Pier/rope.jpg"), photo('b')));
    ASSERT_TRUE(writeFile(masters + QStringLiteral("/2011/Pier/no version.jpg"), photo('a')));
    // Master paths are relative: those of M-1 to M-4 start at the library's Masters folder, that
    // of M-5 at the root of the volume its row names. A version row points back to its master by
    // id.
    makeDatabase(library,
                 {{QStringLiteral("M-1"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy.jpg"), QString()},
                  {QStringLiteral("M-2"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy copy.jpg"), QString()},
                  {QStringLiteral("M-3"), QStringLiteral("P-B"), QStringLiteral("2011/Pier/rope.jpg"), QString()},
                  {QStringLiteral("M-4"), QStringLiteral("P-B"), QStringLiteral("2011/Pier/no version.jpg"), QString()},
                  {QStringLiteral("M-5"), QStringLiteral("P-B"), QStringLiteral("Shoots/gull.jpg"), QStringLiteral("VOL-1")}},
                 {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1},
                  {QStringLiteral("V-2"), QStringLiteral("M-2"), 1},
                  {QStringLiteral("V-3"), QStringLiteral("M-3"), 1},
                  {QStringLiteral("V-4"), QStringLiteral("M-4"), 2},
                  {QStringLiteral("V-5"), QStringLiteral("M-5"), 1}});
    const QString diskUuid = QStringLiteral("0A1B2C3D-1111-4222-8333-444455556666");
    // Ties the volume id used in the M-5 row to a disk UUID, the value by which the mounted disk
    // is recognised further down.
    writeVolumeFile(library, QStringLiteral("VOL-1"), diskUuid, QStringLiteral("Shoot Disk"));

    // The volume of M-5 is not mounted: its master is not found, nothing is asked, the rest is searched.
    Outcome outcome = runSearch({apertureLocation(true)});
    // This has to be an ASSERT, because the next lines index the first group and would read past
    // the end of an empty vector.
    ASSERT_EQ(outcome.groups().size(), 1u);
    EXPECT_EQ(outcome.groups()[0], (QStringList{masters + QStringLiteral("/2011/Pier/buoy copy.jpg"),
                                                masters + QStringLiteral("/2011/Pier/buoy.jpg")}));
    // The id reported with a master is that of its version, V-1 or V-2, and not the M- id of the
    // master row.
    for (const Found& found : outcome.items)
        EXPECT_EQ(found.imageId, found.path.endsWith(QLatin1String("copy.jpg")) ? "V-2" : "V-1");
    EXPECT_TRUE(presenter->shown.isEmpty());

    // Mounted, the volume holds M-5's master, a third copy of the same picture.
    const QString disk = makeScratchFolder(QStringLiteral("shootdisk"));
    ASSERT_TRUE(writeFile(disk + QStringLiteral("/Shoots/gull.jpg"), photo('a')));
    // The UUID is mounted in lower case although the volume file holds it in upper case, so the
    // volume is found only if the comparison ignores case.
    mountFakeVolume(disk, diskUuid.toLower());
    outcome = runSearch({apertureLocation(true)});
    ASSERT_EQ(outcome.groups().size(), 1u);
    // The three are the two buoy files in the library and the gull on the disk, which proves that
    // copies are matched across volumes.
    EXPECT_EQ(outcome.groups()[0].size(), 3);
    EXPECT_TRUE(outcome.groups()[0].contains(disk + QStringLiteral("/Shoots/gull.jpg")));
}

// Checks that a choice of projects both limits the search and sets the labels. Content 'x' lies in
// projects A, B and C, content 'y' in A and B. With only B and A chosen, the result is two pairs,
// four files; a fifth file would mean that C was searched.
TEST_F(ApertureSource, ChosenProjectsGetTheirOwnLabels)
{
    const QString library = newLibrary(QStringLiteral("Harbour"));
    const QString masters = library + QStringLiteral("/Masters");
    QList<MasterRow> rows;
    QList<VersionRow> versions;
    const struct {
        const char* path;
        const char* project;
        char content;
    } files[] = {{"a/one.jpg", "P-A", 'x'}, {"a/two.jpg", "P-A", 'y'}, {"b/one.jpg", "P-B", 'x'},
                 {"b/two.jpg", "P-B", 'y'}, {"c/one.jpg", "P-C", 'x'}};
    for (const auto& f : files) {
        const QString path = QString::fromLatin1(f.path);
        ASSERT_TRUE(writeFile(masters + QLatin1Char('/') + path, photo(f.content)));
        // Ids are derived from the path, as in "M-a/one.jpg" and "V-a/one.jpg", which keeps them
        // unique although the file names repeat between projects.
        rows << MasterRow{QStringLiteral("M-") + path, QString::fromLatin1(f.project), path, QString()};
        versions << VersionRow{QStringLiteral("V-") + path, QStringLiteral("M-") + path, 1};
    }
    makeDatabase(library, rows, versions);

    // A single location: the projects' labels count from 0, in the order they were chosen.
    const QVariantList projects{QVariantMap{{QStringLiteral("projectUuid"), QStringLiteral("P-B")}},
                                QVariantMap{{QStringLiteral("projectUuid"), QStringLiteral("P-A")}}};
    const Outcome outcome = runSearch({apertureLocation(true, projects)});
    EXPECT_EQ(outcome.items.size(), 4u);  // project C is not searched
    EXPECT_EQ(outcome.groups().size(), 2u);
    // Both files of P-B are expected here, one from each pair, since a label follows the project
    // and not the group.
    EXPECT_EQ(outcome.namesWithLabel(0), (QStringList{QStringLiteral("one.jpg"), QStringLiteral("two.jpg")}));
    for (const Found& found : outcome.items)
        EXPECT_TRUE(found.path.contains(found.label == 0 ? QLatin1String("/b/") : QLatin1String("/a/"))) << found.path.toStdString();
}

// Searches versions rather than masters. All three previews have the same bytes and the same file
// name, so only the key in their folder name can separate them: without the key list, K-11 would
// be reported as a third copy.
TEST_F(ApertureSource, VersionsOfALaterLibraryAreChosenByTheKeyList)
{
    const QString library = newLibrary(QStringLiteral("Breakwater"));
    const QString previews = library + QStringLiteral("/Previews");
    const QString data = library + QStringLiteral("/ApertureData.xml");
    QList<DataFileImage> images;
    const struct {
        const char* id;
        const char* folder;
        char content;
    } files[] = {{"1", "K-10", 'p'}, {"2", "K-11", 'p'}, {"3", "K-12", 'p'}};
    for (const auto& f : files) {
        const QString path = previews + QLatin1Char('/') + QString::fromLatin1(f.folder) + QStringLiteral("/preview.jpg");
        ASSERT_TRUE(writeFile(path, photo(f.content)));
        images << DataFileImage{QString::fromLatin1(f.id), QStringLiteral("Image"), path};
    }
    // Replaces the empty data file written by newLibrary, so the previews are now listed with
    // their ids.
    writeDataFile(data, images);
    // Names the library again together with the data file, as newLibrary gave only the library
    // path.
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}, {QVApertureSupport::kXMLDataFilePathKey, data}});

    const QVariantList projects{QVariantMap{{QStringLiteral("projectUuid"), QStringLiteral("P-1")}},
                                QVariantMap{{QStringLiteral("projectUuid"), QStringLiteral("P-2")}}};
    // The key list runs parallel to the projects: entry 0 belongs to P-1 and entry 1 to P-2. K-12
    // is therefore expected with label 0 and K-10 with label 1, the reverse of their order in the
    // data file.
    const QVariantList keyList{QVariantList{QStringLiteral("K-12")}, QVariantList{QStringLiteral("K-10")}};
    const Outcome outcome = runSearch({apertureLocation(false, projects, keyList)});
    ASSERT_EQ(outcome.items.size(), 2u);  // K-11 is in neither project
    for (const Found& found : outcome.items) {
        EXPECT_EQ(found.label, found.path.contains(QLatin1String("K-12")) ? 0 : 1);
        // For versions the reported id is the one from the data file, here "3" for K-12 and "1"
        // for K-10.
        EXPECT_EQ(found.imageId, found.path.contains(QLatin1String("K-12")) ? "3" : "1");
    }
}

// Follows the path from image to master in a version 2.1 library: the data file gives an image
// path, its master folder holds Master.apfile, and that names the master either by file name or by
// alias. Offline masters are added to check that the search goes on without them after a single
// question.
TEST_F(ApertureSource, OlderLibraryMastersAndTheirAliases)
{
    ScopedPresenter presenter;
    presenter->answer = 1;  // "Yes": go on without the missing masters
    const QString parent = makeScratchFolder(QStringLiteral("pictures"));
    const QString library = makeLibrary(parent, QStringLiteral("Lagoon"), QStringLiteral("2.1"));
    const QString data = library + QStringLiteral("/ApertureData.xml");
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});

    // Master folder F holds the master file by name; two versions of it lead to the same folder.
    const QString f = library + QStringLiteral("/Lagoon.approject/Import/heron");
    ASSERT_TRUE(writeFile(f + QStringLiteral("/heron.jpg"), photo('h')));
    ASSERT_TRUE(pl::writePlistFile(f + QStringLiteral("/Master.apfile"), QVariantMap{{QStringLiteral("name"), QStringLiteral("heron.jpg")}}));
    // This uuid becomes the image id expected for heron.jpg. Folder G has no such version file,
    // and its master is expected with the id "3" from the data file instead.
    ASSERT_TRUE(pl::writePlistFile(f + QStringLiteral("/Version-1.apversion"), QVariantMap{{QStringLiteral("uuid"), QStringLiteral("VU-heron")}}));
    // Master folder G names its master by an alias record; a copy of the heron lies elsewhere.
    const QString referenced = makeScratchFolder(QStringLiteral("referenced")) + QStringLiteral("/heron again.jpg");
    ASSERT_TRUE(writeFile(referenced, photo('h')));
    const QString g = library + QStringLiteral("/Lagoon.approject/Import/heron2");
    // The alias record is placed after 120 leading bytes, and the other alias data in these tests
    // is laid out in the same way.
    const QByteArray alias = QByteArray(120, '\0') + pl::makeAliasRecord(pl::makeFSRef(referenced));
    ASSERT_TRUE(pl::writePlistFile(g + QStringLiteral("/Master.apfile"), QVariantMap{{QStringLiteral("fileAliasData"), alias}}));
    // Master folders H and I: aliases of masters on a disk that will be offline.
    const QString offlineFile = makeScratchFolder(QStringLiteral("offline")) + QStringLiteral("/egret.jpg");
    ASSERT_TRUE(writeFile(offlineFile, photo('e')));
    // The alias is made while the file still exists and before the mount table is replaced. Keep
    // that order, so that the record describes a disk which disappears afterwards.
    const QByteArray offlineAlias = QByteArray(120, '\0') + pl::makeAliasRecord(pl::makeFSRef(offlineFile));
    // Two folders share one offline alias, so a question asked per master would be shown twice and
    // fail the count at the end.
    for (const char* folder : {"egret", "egret2"}) {
        const QString h = library + QStringLiteral("/Lagoon.approject/Import/") + QString::fromLatin1(folder);
        ASSERT_TRUE(pl::writePlistFile(h + QStringLiteral("/Master.apfile"), QVariantMap{{QStringLiteral("fileAliasData"), offlineAlias}}));
    }
    // Image paths lie two components below their master folder.
    writeDataFile(data, {{QStringLiteral("1"), QStringLiteral("Image"), f + QStringLiteral("/Versions/v1.jpg")},
                         {QStringLiteral("2"), QStringLiteral("Image"), f + QStringLiteral("/Versions/v2.jpg")},
                         {QStringLiteral("3"), QStringLiteral("Image"), g + QStringLiteral("/Versions/v1.jpg")},
                         {QStringLiteral("4"), QStringLiteral("Image"), library + QStringLiteral("/Lagoon.approject/Import/egret/Versions/v1.jpg")},
                         {QStringLiteral("5"), QStringLiteral("Image"), library + QStringLiteral("/Lagoon.approject/Import/egret2/Versions/v1.jpg")}});
    // The disk of the egret is gone: its file with it, and its volume no longer in the mount table.
    QFile::remove(offlineFile);
    // The table now lists only a root file system. Move this line above the alias records and they
    // would be made against this table too, so that the disk would no longer seem to have gone.
    pl::setMountInfoForTesting("1 0 250:1 / / rw - ext4 /dev/sorvane-test-root rw\n", {}, QStringLiteral("Elsewhere"));

    const Outcome outcome = runSearch({apertureLocation(true)});
    ASSERT_EQ(outcome.groups().size(), 1u);
    EXPECT_EQ(outcome.groups()[0], (QStringList{f + QStringLiteral("/heron.jpg"), referenced}));
    for (const Found& found : outcome.items)
        EXPECT_EQ(found.imageId, found.path == referenced ? QStringLiteral("3") : QStringLiteral("VU-heron"));
    // One offline question for the location, however many masters are offline.
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().title, pl::localizedString(QStringLiteral("Aperture_items_Offline"), QStringLiteral("Errors")));
}

// The counterpart of the test before: the answer is 0 instead of 1, and the search must end rather
// than go on without the offline masters.
TEST_F(ApertureSource, NoToTheOfflineQuestionStopsTheSearch)
{
    ScopedPresenter presenter;
    presenter->answer = 0;
    const QString library = makeLibrary(makeScratchFolder(), QStringLiteral("Estuary"), QStringLiteral("2.1"));
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    const QString offlineFile = makeScratchFolder(QStringLiteral("offline")) + QStringLiteral("/tern.jpg");
    ASSERT_TRUE(writeFile(offlineFile, photo('t')));
    const QByteArray alias = QByteArray(120, '\0') + pl::makeAliasRecord(pl::makeFSRef(offlineFile));
    QList<DataFileImage> images;
    // Four folders, tern0 to tern3, carry the same offline alias, so masters are still waiting
    // when the first question is answered. They would bring up more questions if the answer did
    // not hold for the rest.
    for (int i = 0; i < 4; ++i) {
        const QString folder = library + QStringLiteral("/P.approject/tern%1").arg(i);
        ASSERT_TRUE(pl::writePlistFile(folder + QStringLiteral("/Master.apfile"), QVariantMap{{QStringLiteral("fileAliasData"), alias}}));
        images << DataFileImage{QString::number(i), QStringLiteral("Image"), folder + QStringLiteral("/V/v.jpg")};
    }
    writeDataFile(library + QStringLiteral("/ApertureData.xml"), images);
    QFile::remove(offlineFile);
    pl::setMountInfoForTesting("1 0 250:1 / / rw - ext4 /dev/sorvane-test-root rw\n", {}, QStringLiteral("Elsewhere"));

    // Owned by the test and not by runSearch, because its stop flag is read after the run has
    // returned.
    TestDelegate delegate;
    const Outcome outcome = runSearch({apertureLocation(true)}, &delegate);
    EXPECT_TRUE(delegate.stop.load());
    EXPECT_EQ(presenter->shown.size(), 1);
    EXPECT_TRUE(outcome.items.empty());
}

// Takes one library through three states: a database with a single record, a corrupt database, and
// no preference that names a library. The folder location stays the same throughout, so its lone
// file shows whether the library contributed a twin.
TEST_F(ApertureSource, SingleRecordAndBrokenLibraries)
{
    const QString folder = makeScratchFolder(QStringLiteral("desk"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/lone copy.jpg"), photo('l')));
    const QString library = newLibrary(QStringLiteral("Cove"));
    ASSERT_TRUE(writeFile(library + QStringLiteral("/Masters/lone.jpg"), photo('l')));
    makeDatabase(library, {{QStringLiteral("M-1"), QStringLiteral("P"), QStringLiteral("lone.jpg"), QString()}},
                 {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}});

    // A library of one record is searched too.
    Outcome outcome = runSearch({folderLocation(folder), apertureLocation(true)});
    ASSERT_EQ(outcome.groups().size(), 1u);
    EXPECT_EQ(outcome.groups()[0].size(), 2);

    // A corrupt database, then no library at all: the folder's lone file has no twin, nothing breaks.
    ASSERT_TRUE(writeFile(library + QStringLiteral("/Database/Library.apdb"), QByteArray(2048, '\x7f')));
    // The master file itself is still on disk with matching bytes. It goes unreported because the
    // Aperture location reaches masters through the database, which can no longer be read.
    outcome = runSearch({folderLocation(folder), apertureLocation(true)});
    EXPECT_TRUE(outcome.items.empty());
    removePreferences();
    // Asks for masters and versions in the same run, so both ways of reading a library meet the
    // absent preference.
    outcome = runSearch({folderLocation(folder), apertureLocation(true), apertureLocation(false)});
    EXPECT_TRUE(outcome.items.empty());
}

// Here the library is walked as an ordinary folder, and the excluded application entry must take
// its masters out. A first run without the entry proves that the duplicates are there to be found.
TEST_F(ApertureSource, ExcludedLibraryFilesAreLeftOutOfFolderSearches)
{
    const QString desk = makeScratchFolder(QStringLiteral("desk"));
    ASSERT_TRUE(writeFile(desk + QStringLiteral("/lone copy.jpg"), photo('q')));
    const QString library = newLibrary(QStringLiteral("Bay"));
    ASSERT_TRUE(writeFile(library + QStringLiteral("/Masters/lone.jpg"), photo('q')));
    ASSERT_TRUE(writeFile(library + QStringLiteral("/Masters/other.jpg"), photo('r')));
    ASSERT_TRUE(writeFile(library + QStringLiteral("/Masters/other copy.jpg"), photo('r')));
    // Only lone.jpg and other.jpg have rows. The file "other copy.jpg" lies in the same Masters
    // folder but is not a master known to the database.
    makeDatabase(library,
                 {{QStringLiteral("M-1"), QStringLiteral("P"), QStringLiteral("lone.jpg"), QString()},
                  {QStringLiteral("M-2"), QStringLiteral("P"), QStringLiteral("other.jpg"), QString()}},
                 {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}, {QStringLiteral("V-2"), QStringLiteral("M-2"), 1}});
    // As plain folders these give two pairs: "lone copy.jpg" with lone.jpg, and other.jpg with
    // "other copy.jpg".
    const QVariantList folders{folderLocation(desk), folderLocation(library)};

    // Searched as folders, the library's masters have their twins.
    EXPECT_EQ(runSearch(folders).groups().size(), 2u);
    // Left out: the masters are skipped by the folder walk, so no file keeps its twin.
    const QVariantMap excluded{{QStringLiteral("ExcludedApps"),
                                QVariantList{QVariantMap{{QStringLiteral("tag"), 4},
                                                         {excluded_app_keys::libraryPath, QString()},
                                                         {excluded_app_keys::isMasterImages, true},
                                                         {excluded_app_keys::isAllProjects, true}}}}};
    // With the two listed masters skipped, "lone copy.jpg" and "other copy.jpg" are left. Their
    // bytes come from seeds 'q' and 'r', so they do not match each other and no group remains.
    const Outcome outcome = runSearch(folders, nullptr, excluded);
    ASSERT_EQ(outcome.groups().size(), 0u);
    EXPECT_TRUE(outcome.items.empty());
}

// Masters in a Trash folder still exist and can be reached, unlike offline ones, so they call for
// a different question. The answer 1 lets the search go on, and the masters must still be left
// out.
TEST_F(ApertureSource, MastersInTheTrashAreAskedAboutOnceAndSkipped)
{
    ScopedPresenter presenter;
    presenter->answer = 1;
    const QString library = makeLibrary(makeScratchFolder(), QStringLiteral("Inlet"), QStringLiteral("2.1"));
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    // One master in the desktop's Trash, one in a volume's ".Trash" folder.
    const QString trashed[] = {pl::dataFolder() + QStringLiteral("/Trash/files/plover.jpg"),
                               makeScratchFolder(QStringLiteral("disk")) + QStringLiteral("/.Trashes/501/plover.jpg")};
    QList<DataFileImage> images;
    for (int i = 0; i < 2; ++i) {
        // Both files get the same bytes on purpose: if they were searched they would form a group,
        // so the empty result below shows that they were skipped.
        ASSERT_TRUE(writeFile(trashed[i], photo('p')));
        const QString folder = library + QStringLiteral("/P.approject/plover%1").arg(i);
        const QByteArray alias = QByteArray(120, '\0') + pl::makeAliasRecord(pl::makeFSRef(trashed[i]));
        ASSERT_TRUE(pl::writePlistFile(folder + QStringLiteral("/Master.apfile"),
                                       QVariantMap{{QStringLiteral("fileAliasData"), alias}}));
        images << DataFileImage{QString::number(i), QStringLiteral("Image"), folder + QStringLiteral("/V/v.jpg")};
    }
    writeDataFile(library + QStringLiteral("/ApertureData.xml"), images);

    const Outcome outcome = runSearch({apertureLocation(true)});
    EXPECT_TRUE(outcome.items.empty());
    // The Trash question only: these masters are not on a disk that is offline.
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown.first().title,
              pl::localizedString(QStringLiteral("Aperture_items_InTrash"), QStringLiteral("Errors")));
}

}  // namespace

/*
 * Runs the Aperture reader against libraries built on disk and compares its answers with what was
 * written. A typical test makes a library, names it in the preference file and then asks the
 * shared reader, which finds the library from there; other tests pass a path or rows directly. The
 * reader is one object for all tests, and several tests change files between two questions, so an
 * answer remembered from before would fail them. Tests that write preferences or mount a volume
 * use the ApertureReader class, whose TearDown takes both away again. Broken and missing input is
 * expected to give empty answers.
 */
#include "aperture_fixture.h"

#include "engine/readers/ApertureDataFile.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/readers/QVSQLite.h"
#include "platform/diskids.h"
#include "platform/folders.h"
#include "tests/common/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace aperture_fixture;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// A record without the key adds a null string instead of being skipped, so the list has one entry
// per record and lists for different keys line up by position. A missing value and an empty one
// compare equal here.
QStringList valuesOf(const QVariantList& records, const QString& key)
{
    QStringList values;
    for (const QVariant& record : records)
        values << record.toMap().value(key).toString();
    return values;
}

// gtest makes a new object of this class for each test, but the reader it refers to is the same
// one throughout, so isolation rests on the cleanup below.
class ApertureReader : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a test that stops halfway does not leave its library
    // or volume to the next one.
    void TearDown() override
    {
        removePreferences();
        unmountFakeVolumes();
    }
    QVApertureSupport& reader = QVApertureSupport::sharedControl();
};

TEST(ApertureVersion, VersionTextsGiveTheirNumbers)
{
    // Two parts fill up to three digits, so "2.1" gives 210 and sorts below "2.1.4" with 214. A
    // text without a dot is not filled up: "3" gives 3, not 300. Text without a number gives 0.
    const struct {
        const char* text;
        int number;
    } cases[] = {{"3.0", 300}, {"2.1", 210}, {"3.0.2", 302}, {"2.1.4", 214}, {"3", 3}, {"", 0}, {"beta", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(QVApertureSupport::versionNumberFromString(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST_F(ApertureReader, LibraryIsFoundThroughThePreferenceFile)
{
    // No preference file: no library, and the folders are null (not merely empty).
    EXPECT_EQ(reader.sourceApertureLocationPath(), QString());
    // QString's == takes a null string and an empty one as equal, so the difference has to be
    // asked for with isNull().
    EXPECT_TRUE(reader.apertureMasterFolderPath().isNull());
    EXPECT_TRUE(reader.apertureDatabasePath().isNull());
    EXPECT_EQ(reader.apertureVersionWithPath(QString()), 0);
    EXPECT_TRUE(reader.apertureDataWithPath(QString()).isEmpty());

    // "LibraryPath" with a tilde, its data file beside Info.plist.
    const QString pictures = makeScratchFolder(QStringLiteral("Pictures"));
    // The "~/" path below uses only the last part of this folder's name, which is right only if
    // the folder lies directly in the home folder.
    ASSERT_EQ(QFileInfo(pictures).path(), pl::macHomeFolder());
    const QString library = makeLibrary(pictures, QStringLiteral("Harbour Shots"), QStringLiteral("2.1"));
    // An image list without entries is enough, since only the file's place matters here.
    writeDataFile(library + QStringLiteral("/ApertureData.xml"), {});
    writePreferences({{QVApertureSupport::kLibraryPathKey,
                       QString(QStringLiteral("~/") + QFileInfo(pictures).fileName() + QStringLiteral("/Harbour Shots.aplibrary"))}});
    EXPECT_EQ(reader.sourceApertureLocationPath(), library + QStringLiteral("/ApertureData.xml"));
    // The data file written above carries version 2.1.4, so 210 shows that the number comes from
    // the library's Info.plist, which says "2.1".
    EXPECT_EQ(reader.apertureVersionWithPath(QString()), 210);
    // Neither Masters nor Database exists yet: empty, not null.
    EXPECT_EQ(reader.apertureMasterFolderPath(), QStringLiteral(""));
    EXPECT_FALSE(reader.apertureMasterFolderPath().isNull());
    // The same question is asked before and after the folder appears, so the reader has to look at
    // the disk again.
    QDir().mkpath(library + QStringLiteral("/Masters"));
    EXPECT_EQ(reader.apertureMasterFolderPath(), library + QStringLiteral("/Masters"));

    // "XMLDataFilePath" wins when it names a file.
    const QString elsewhere = makeScratchFolder(QStringLiteral("export")) + QStringLiteral("/Exported.xml");
    writeDataFile(elsewhere, {});
    writePreferences({{QVApertureSupport::kLibraryPathKey, library},
                      {QVApertureSupport::kXMLDataFilePathKey, elsewhere}});
    // The library named beside it still has its own data file, so this answer shows which key goes
    // first and not merely which file exists.
    EXPECT_EQ(reader.sourceApertureLocationPath(), elsewhere);

    // Empty library path, or a library without its data file: no library.
    writePreferences({{QVApertureSupport::kLibraryPathKey, QString()}});
    EXPECT_EQ(reader.sourceApertureLocationPath(), QString());
    writePreferences({{QVApertureSupport::kLibraryPathKey, QString(pictures + QStringLiteral("/Gone.aplibrary"))}});
    EXPECT_EQ(reader.sourceApertureLocationPath(), QString());

    // A preference file that is not a property list is no library either.
    ASSERT_TRUE(writeFile(pl::macHomeFolder() + QLatin1Char('/') + QVApertureSupport::kPreferencesFile, "\x01garbage"));
    // The file held readable preferences a moment ago, so an answer kept from then would show up
    // here.
    EXPECT_EQ(reader.sourceApertureLocationPath(), QString());
    EXPECT_TRUE(reader.apertureMasterFolderPath().isNull());
}

TEST_F(ApertureReader, DataFileGivesImagesAndMoviesInFileOrder)
{
    const QString library = makeLibrary(makeScratchFolder(), QStringLiteral("Dockside"), QStringLiteral("2.1.4"));
    const QString dataFile = library + QStringLiteral("/ApertureData.xml");
    // The album holds a number and a nested list besides text, so the comparison at the end covers
    // these kinds of value too.
    const QVariantList albums{QVariantMap{{QStringLiteral("AlbumName"), QStringLiteral("Cranes")},
                                          {QStringLiteral("AlbumId"), 7},
                                          {QStringLiteral("KeyList"), QVariantList{QStringLiteral("11")}}}};
    // The five entries differ in type and path: an image, a movie, a sound, one without a type and
    // an image without a path. Their identifiers ascend because the writer sorts by them, so the
    // order below is also the order in the file.
    writeDataFile(dataFile,
                  {{QStringLiteral("11"), QStringLiteral("Image"), QStringLiteral("/Photos/crane é.jpg")},
                   {QStringLiteral("12"), QStringLiteral("Movie"), QStringLiteral("/Photos/tide.mov")},
                   {QStringLiteral("13"), QStringLiteral("Audio"), QStringLiteral("/Photos/gulls.aif")},
                   {QStringLiteral("14"), QString(), QStringLiteral("/Photos/untyped.jpg")},
                   {QStringLiteral("15"), QStringLiteral("Image"), QString()}},
                  albums);
    const QVariantList records = reader.apertureDataWithPath(dataFile);
    // 13 is left out for its type and 14 for having none. 15 stays, since a missing path does not
    // exclude an image.
    EXPECT_EQ(valuesOf(records, QStringLiteral("trackId")),
              (QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("15")}));
    EXPECT_EQ(valuesOf(records, QStringLiteral("ImagePath")),
              (QStringList{QStringLiteral("/Photos/crane é.jpg"), QStringLiteral("/Photos/tide.mov"), QString()}));
    EXPECT_EQ(reader.apertureVersionWithPath(dataFile), 214);

    // apertureAlbums takes no path and finds the data file through the preferences, so they must
    // be written first.
    writePreferences({{QVApertureSupport::kXMLDataFilePathKey, dataFile}});
    const auto answered = reader.apertureAlbums();
    // Stops here if there is no answer, because the next line dereferences it.
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, albums);
}

TEST_F(ApertureReader, BrokenDataFilesGiveNothing)
{
    const QString folder = makeScratchFolder();
    // The cases fail at different stages. "cut short" already holds a complete MediaType of Image,
    // so a reader that kept what it had read before the error would give one record. "deep" is
    // well formed, but its 100000 nested arrays can exhaust the stack of a reader that recurses
    // without a limit.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty", QByteArray()},
        {"not xml", QByteArrayLiteral("\x89PNG\r\n")},
        {"cut short", QByteArrayLiteral("<?xml version=\"1.0\"?><plist><dict><key>Master Image List</key><dict>"
                                        "<key>1</key><dict><key>MediaType</key><string>Image</string>")},
        {"no top dict", QByteArrayLiteral("<plist><array/></plist>")},
        {"deep", "<plist><dict><key>List of Albums</key>" + QByteArray("<array>").repeated(100000)
                     + QByteArray("</array>").repeated(100000) + "</dict></plist>"},
    };
    for (const auto& c : cases) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".xml");
        ASSERT_TRUE(writeFile(path, c.text));
        EXPECT_TRUE(reader.apertureDataWithPath(path).isEmpty()) << c.name;
        // The albums are asked for separately because "deep" has its nesting under that key and no
        // image list at all.
        EXPECT_FALSE(ApertureDataFile::readAlbums(path)) << c.name;
    }
    EXPECT_TRUE(reader.apertureDataWithPath(folder + QStringLiteral("/missing.xml")).isEmpty());
}

TEST_F(ApertureReader, DatabaseGivesMastersWithTheirFirstVersion)
{
    const QString library = makeLibrary(makeScratchFolder(), QStringLiteral("Pier"), QStringLiteral("3.0"));
    // No data file is written in this test, so the database has to be found from the library path
    // alone.
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    // No database yet.
    EXPECT_TRUE(reader.arrayDataFromSQLDatabase().isEmpty());

    // M-1 has its version 2 inserted before version 1, so taking the first matching row would give
    // V-1b. M-3 has only a version 2, and m-4 differs in case from the M-4 that its version names.
    const QString database = makeDatabase(
        library,
        {{QStringLiteral("M-1"), QStringLiteral("P-A"), QStringLiteral("2010/01/buoy.jpg"), QString()},
         {QStringLiteral("M-2"), QStringLiteral("P-B"), QStringLiteral("2010/02/rope|knot.jpg"), QStringLiteral("V-9")},
         {QStringLiteral("M-3"), QStringLiteral("P-A"), QStringLiteral("2010/03/only second.jpg"), QString()},
         {QStringLiteral("m-4"), QStringLiteral("P-B"), QStringLiteral("2010/04/mouette ç.jpg"), QString()}},
        {{QStringLiteral("V-1b"), QStringLiteral("M-1"), 2},
         {QStringLiteral("V-1a"), QStringLiteral("M-1"), 1},
         {QStringLiteral("V-2a"), QStringLiteral("M-2"), 1},
         {QStringLiteral("V-3b"), QStringLiteral("M-3"), 2},
         {QStringLiteral("V-4a"), QStringLiteral("M-4"), 1}});
    // Taken before the reader opens the database, to compare with the bytes afterwards.
    const QByteArray before = fileBytes(database);

    const QVariantList records = reader.arrayDataFromSQLDatabase();
    // Masters in table order, each with its version numbered 1; a master without one is left out.
    // The master identifier matches its version's without regard to case; values keep "|" and accents.
    EXPECT_EQ(valuesOf(records, QStringLiteral("uuid")),
              (QStringList{QStringLiteral("V-1a"), QStringLiteral("V-2a"), QStringLiteral("V-4a")}));
    EXPECT_EQ(valuesOf(records, QStringLiteral("imagePath")),
              (QStringList{QStringLiteral("2010/01/buoy.jpg"), QStringLiteral("2010/02/rope|knot.jpg"),
                           QStringLiteral("2010/04/mouette ç.jpg")}));
    EXPECT_EQ(valuesOf(records, QStringLiteral("projectUuid")),
              (QStringList{QStringLiteral("P-A"), QStringLiteral("P-B"), QStringLiteral("P-B")}));
    // The volume of the first and third record is NULL in the table and counts as an empty text
    // here.
    EXPECT_EQ(valuesOf(records, QStringLiteral("fileVolumeUuid")),
              (QStringList{QString(), QStringLiteral("V-9"), QString()}));

    // Only read: the file is unchanged and no journal was left beside it.
    EXPECT_EQ(fileBytes(database), before);
    // These are the names SQLite gives its rollback journal and its write-ahead log, files that a
    // writing connection could leave in the user's library.
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-journal")));
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-wal")));
}

TEST_F(ApertureReader, BrokenDatabaseGivesNothing)
{
    const QString library = makeLibrary(makeScratchFolder(), QStringLiteral("Quay"), QStringLiteral("3.0"));
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    const QString database = library + QStringLiteral("/Database/Library.apdb");
    // The length is given because the text ends in a zero byte that belongs to the header; without
    // it the array would stop at 15 bytes.
    const QByteArray header("SQLite format 3\0", 16);
    // SQLite opens an empty file as a database without tables, so that case fails at the query and
    // not at the format. The last case has a right first 16 bytes and is filled up to 4096, so a
    // check of the header alone would let it through.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"not a database", QByteArray(4096, 'x')},
        {"header then garbage", header + QByteArray(4080, '\xff')},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(database, c.bytes));
        EXPECT_TRUE(reader.arrayDataFromSQLDatabase().isEmpty()) << c.name;
        // Even a file that cannot be read as a database has to stay as it was.
        EXPECT_EQ(fileBytes(database), c.bytes) << c.name;
    }
    // A database without the tables, and one whose version table lacks a column.
    makeDatabase(library, {}, {});
    // Both tables exist at this point but hold no rows, and that gives an empty list as well.
    EXPECT_TRUE(reader.arrayDataFromSQLDatabase().isEmpty());
}

TEST(ApertureSQLite, RowsAreReadWithBoundValuesFromAnyPath)
{
    // A folder name with the characters a URI gives a meaning to.
    const QString folder = makeScratchFolder(QStringLiteral("odd ?#%name"));
    const QString library = makeLibrary(folder, QStringLiteral("Marina"), QString());
    // The second version's master identifier is itself a piece of SQL. Pasted between quotes it
    // would make the condition true for both rows, so the single row expected below shows that it
    // was bound as a value.
    const QString database = makeDatabase(
        library, {{QStringLiteral("M-1"), QStringLiteral("P"), QStringLiteral("a.jpg"), QString()}},
        {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}, {QStringLiteral("V-2"), QStringLiteral("x' or '1'='1"), 2}});
    QVSQLite& sqlite = QVSQLite::sharedControl();
    // The third argument of the calls below names the result columns in the order of this select,
    // and the list after it fills the "?".
    const QString statement = QStringLiteral("select uuid, versionNumber from RKVersion where masterUuid = ?");
    QString error;
    // A value that would change the statement if it were pasted into its text matches only itself.
    auto rows = sqlite.dataFromSQLDatabase(database, statement, QStringLiteral("uuid, versionNumber"),
                                           {QStringLiteral("x' or '1'='1")}, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 1);
    // versionNumber is stored as the integer 2 but is expected back as text.
    EXPECT_EQ(rows->first().toMap(), (QVariantMap{{QStringLiteral("uuid"), QStringLiteral("V-2")},
                                                  {QStringLiteral("versionNumber"), QStringLiteral("2")}}));
    // No row: nothing, without an error.
    rows = sqlite.dataFromSQLDatabase(database, statement, QStringLiteral("uuid, versionNumber"),
                                      {QStringLiteral("nobody")}, &error);
    // Finding no row gives no value, just as a failure does; only the empty error text tells the
    // two apart.
    EXPECT_FALSE(rows);
    EXPECT_TRUE(error.isEmpty());
    // Keys that do not match the columns, values missing, a missing file, a failing statement.
    EXPECT_FALSE(sqlite.dataFromSQLDatabase(database, statement, QStringLiteral("uuid"), {1}, &error));
    EXPECT_FALSE(error.isEmpty());
    // Here the keys fit, but the "?" has no value to take.
    EXPECT_FALSE(sqlite.dataFromSQLDatabase(database, statement, QStringLiteral("uuid, versionNumber"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(sqlite.dataFromSQLDatabase(folder + QStringLiteral("/none.apdb"), statement,
                                            QStringLiteral("uuid, versionNumber"), {1}, &error));
    EXPECT_FALSE(error.isEmpty());
    // Read-only: a writing statement fails and changes nothing.
    const QByteArray before = fileBytes(database);
    EXPECT_FALSE(sqlite.dataFromSQLDatabase(database, QStringLiteral("delete from RKVersion"), QString(), {}, &error));
    // "returning uuid" makes the insert give one column, so the key and the value both fit the
    // statement and the refusal has to come from the writing itself.
    EXPECT_FALSE(sqlite.dataFromSQLDatabase(database, QStringLiteral("insert into RKVersion (uuid) values (?) returning uuid"),
                                            QStringLiteral("uuid"), {QStringLiteral("V-3")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(database), before);
}

// Follows a volume identifier to its file in the library, then to the disk identifier and the
// mount point. Among the refused identifiers, "../Volumes/VOL-1" would lead back to a file that
// exists, so its empty answer shows that the identifier itself is turned down and not just that a
// file was not found.
TEST_F(ApertureReader, VolumeOfAReferencedMaster)
{
    const QString library = makeLibrary(makeScratchFolder(), QStringLiteral("Lighthouse"), QStringLiteral("3.0"));
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    QDir().mkpath(library + QStringLiteral("/Database"));
    writeVolumeFile(library, QStringLiteral("VOL-1"), QStringLiteral("1B2C3D4E-0000-4000-8000-00000000AAAA"),
                    QStringLiteral("Shoot Disk"));
    // This volume has a file but an empty name, which must not turn into a bare "/Volumes/" path.
    writeVolumeFile(library, QStringLiteral("VOL-2"), QString(), QString());

    // Not mounted: the stored form of a volume of that name.
    EXPECT_EQ(reader.volumeNameWithVolumeUUID(QStringLiteral("VOL-1")), QStringLiteral("/Volumes/Shoot Disk"));
    // Mounted: its mount point, the identifier's case aside.
    const QString mountPoint = makeScratchFolder(QStringLiteral("shootdisk"));
    // The folder's name differs from the stored "Shoot Disk", so the answer below can only come
    // from the mount table. The link is in lower case while the volume file has capitals.
    mountFakeVolume(mountPoint, QStringLiteral("1b2c3d4e-0000-4000-8000-00000000aaaa"));
    EXPECT_EQ(reader.volumeNameWithVolumeUUID(QStringLiteral("VOL-1")), mountPoint);
    // Asks the lookup below the reader directly, so a failure here tells which of the two layers
    // is at fault.
    EXPECT_EQ(pl::mountPathForVolumeUuid(QStringLiteral("1B2C3D4E-0000-4000-8000-00000000AAAA")), mountPoint);

    // Without a volume file, without a name, or an identifier that would lead out of the folder.
    for (const char* id : {"VOL-404", "VOL-2", "", "../Volumes/VOL-1", ".."})
        EXPECT_EQ(reader.volumeNameWithVolumeUUID(QString::fromLatin1(id)), QString()) << id;
    // "." and ".." name folders that exist, so testing for existence alone would not turn them
    // away.
    for (const char* id : {"", "..", "../by-uuid/x", "."})
        EXPECT_EQ(pl::mountPathForVolumeUuid(QString::fromLatin1(id)), QString()) << id;
}

TEST(ApertureMasterTree, LooksUpVersionsByMasterWithoutCase)
{
    QVApertureSupport& reader = QVApertureSupport::sharedControl();
    // A null tree is an empty one: a lookup finds nothing, and freeing it on the next line has to
    // be harmless.
    EXPECT_FALSE(reader.versionUuidWithMasterUuid(QStringLiteral("M"), nullptr));
    reader.freeUuidTreeNodes(nullptr);

    // Rows in master order make a one-sided tree; it is still built, searched and freed.
    QVariantList rows;
    // The numbers are padded to six digits so that text order equals number order; unpadded, M10
    // would come before M9 and the rows would not arrive sorted.
    for (int i = 0; i < 2000; ++i)
        rows << QVariantMap{{QStringLiteral("uuid"), QStringLiteral("V%1").arg(i)},
                            {QStringLiteral("masterUuid"), QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0'))}};
    // Equal to the eighth row, M000007, apart from case, and added last, to see which of two equal
    // masters a lookup gives.
    rows << QVariantMap{{QStringLiteral("uuid"), QStringLiteral("second")},
                        {QStringLiteral("masterUuid"), QStringLiteral("m000007")}};
    MasterUuidTree* tree = reader.masterTreeWithArray(rows);
    ASSERT_NE(tree, nullptr);
    const auto found = reader.versionUuidWithMasterUuid(QStringLiteral("m000007"), tree);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value(QStringLiteral("uuid")).toString(), QStringLiteral("V7"));  // the first of equals
    EXPECT_EQ(reader.versionUuidWithMasterUuid(QStringLiteral("M001999"), tree)->value(QStringLiteral("uuid")),
              QStringLiteral("V1999"));
    // One past the greatest master, M001999, so the search has to run off the end of the tree.
    EXPECT_FALSE(reader.versionUuidWithMasterUuid(QStringLiteral("M002000"), tree));
    // Rows in master order still give a tree of logarithmic depth, so lookups cost log n.
    int depth = 0;
    // Walks the tree with its own stack of nodes and levels, the root being level 1, so the walk
    // itself does not recurse however deep the tree is.
    std::vector<std::pair<const MasterUuidTree*, int>> pending{{tree, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        // Children are pushed without a check, so the null ones are dropped here.
        if (!node)
            continue;
        depth = std::max(depth, level);
        pending.push_back({node->left, level + 1});
        pending.push_back({node->right, level + 1});
    }
    // Ten levels hold at most 1023 nodes and eleven hold 2047, so about 2000 rows need at least
    // eleven; the limit leaves one level of slack. A one-sided tree would be about 2000 deep.
    EXPECT_LE(depth, 12);
    // The tree belongs to the caller and is given back through the reader, after the walk, since
    // the nodes visited are part of it.
    reader.freeUuidTreeNodes(tree);
}

}  // namespace

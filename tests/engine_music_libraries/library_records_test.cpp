// What a library's records may name: one file under several records, a file also reached through a
// searched folder, a location with an escaped NUL, a location whose bytes are not UTF-8.
#include "engine/search/QVSVSearchController.h"
#include "platform/paths.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

using namespace library_fixtures;
using testing_support::folderLocation;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

struct Found {
    QString path;
    unsigned groupId = 0;
};

std::vector<Found> search(const QVariantList& locations)
{
    const QVariantMap criteria{
        {"isSize", true},
        {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
        {"isContent", true},
        {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
    testing_support::QuietSearchDelegate delegate;
    std::vector<Found> found;
    const auto run = testing_support::runSearchToEnd(criteria, locations, delegate, [&](const TreeToCheck& node) {
        found.push_back({node.info.ref.path(), node.groupId});
    });
    EXPECT_TRUE(run.received);
    return found;
}

QVariantMap track(qint64 id, const QString& location)
{
    return {{"Track ID", id}, {"Name", QString("Song %1").arg(id)}, {"Track Type", "File"}, {"Location", location}};
}

// A file URL of the path's own bytes, every byte that is not plain escaped.
QString fileURLOfBytes(const QByteArray& native)
{
    return QStringLiteral("file://localhost") + QString::fromLatin1(native.toPercentEncoding("/"));
}

QString writeLibrary(const QString& root, const QList<QString>& locations)
{
    QVariantMap tracks;
    for (qsizetype i = 0; i < locations.size(); ++i)
        tracks.insert(QString::number(i + 1), track(i + 1, locations.at(i)));
    const QString library = root + "/iTunes Music Library.xml";
    writeFile(library, plistXml({{"Tracks", tracks}}));
    return library;
}

QByteArray song(char seed)
{
    QByteArray bytes(5000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);
    return bytes;
}

}  // namespace

TEST(LibraryRecords, AFileReachedSeveralTimesIsNeverItsOwnDuplicate)
{
    const QString root = makeScratchFolder("records");
    const QString music = root + "/Music/only.mp3";
    ASSERT_TRUE(writeFile(music, song('a')));
    const QString library = writeLibrary(root, {fileURL(music), fileURL(music), fileURL(music)});

    // Three records of one file, alone, and again with the folder that holds it searched too.
    for (const QVariantList& locations : {QVariantList{iTunesLocation(library)},
                                          QVariantList{iTunesLocation(library), folderLocation(root + "/Music")},
                                          QVariantList{folderLocation(root + "/Music"), iTunesLocation(library)}}) {
        EXPECT_TRUE(search(locations).empty());
    }

    // With a true twin elsewhere: one group of two, the library's file listed once.
    const QString twin = root + "/Elsewhere/copy.mp3";
    ASSERT_TRUE(writeFile(twin, song('a')));
    const std::vector<QStringList> expected{{twin, music}};
    for (const QVariantList& locations :
         {QVariantList{iTunesLocation(library), folderLocation(root + "/Elsewhere")},
          QVariantList{folderLocation(root + "/Elsewhere"), iTunesLocation(library), folderLocation(root + "/Music")},
          QVariantList{folderLocation(root), iTunesLocation(library)}}) {
        EXPECT_EQ(testing_support::groupsOfFoundItems(search(locations)), expected);
    }
}

TEST(LibraryRecords, ALocationHoldingANulIsRefused)
{
    // "%00" would end the path early and name real.mp3, a twin of copy.mp3: it must name nothing.
    const QString root = makeScratchFolder("nul");
    ASSERT_TRUE(writeFile(root + "/Music/real.mp3", song('b')));
    ASSERT_TRUE(writeFile(root + "/Elsewhere/copy.mp3", song('b')));
    const QString library = writeLibrary(root, {fileURL(root + "/Music/real.mp3") + "%00.mp3"});
    EXPECT_TRUE(search({iTunesLocation(library), folderLocation(root + "/Elsewhere")}).empty());
}

TEST(LibraryRecords, ALocationWhoseBytesAreNotUtf8NamesItsFile)
{
    const QString root = makeScratchFolder("bytes");
    ASSERT_TRUE(QDir().mkpath(root + "/Music"));
    const QByteArray native = pl::encodeNativePath(root) + "/Music/caf\xe9.mp3";  // Latin-1, not UTF-8
    FILE* file = std::fopen(native.constData(), "wb");
    ASSERT_NE(file, nullptr);
    const QByteArray bytes = song('c');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fclose(file);
    ASSERT_TRUE(writeFile(root + "/Elsewhere/copy.mp3", bytes));
    const QString library = writeLibrary(root, {fileURLOfBytes(native)});
    const std::vector<QStringList> expected{{root + "/Elsewhere/copy.mp3", pl::decodeNativePath(native)}};
    EXPECT_EQ(testing_support::groupsOfFoundItems(search({iTunesLocation(library), folderLocation(root + "/Elsewhere")})),
              expected);
    ::unlink(native.constData());
}

TEST(LibraryRecords, PlaylistsInIdentifierOrderMakeAShallowTree)
{
    // 50,000 tracks listed in identifier order over two playlists (the second repeats some of the first):
    // a lookup meets log n nodes, and a track in both keeps the label of the first playlist.
    QVariantList first, second;
    for (int id = 1; id <= 40000; ++id)
        first.append(id);
    for (int id = 30001; id <= 50000; ++id)
        second.append(id);
    int16_t label = -1;
    IdsTree* tree = QVSVSearchController::idListTreeWithArray(
        {QVariantMap{{kContainerChildKey, first}}, QVariantMap{{kContainerChildKey, second}}}, &label);
    int depth = 0;
    std::vector<std::pair<const IdsTree*, int>> pending{{tree, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        depth = std::max(depth, level);
        pending.push_back({node->left, level + 1});
        pending.push_back({node->right, level + 1});
    }
    EXPECT_LE(depth, 17);
    for (const auto& [id, expected] : std::vector<std::pair<int, int16_t>>{{1, 0}, {35000, 0}, {40001, 1}, {50000, 1}}) {
        int16_t found = -5;
        ASSERT_EQ(itemId(tree, id, &found), 1) << id;
        EXPECT_EQ(found, expected) << id;
    }
    int16_t none = -5;
    EXPECT_EQ(itemId(tree, 50001, &none), 0);
    QVSVSearchController::freeIDsTreeNodes(tree);
}

/*
 * Builds small folder trees on disk and checks which folders are reported as copies of one
 * another. A content search runs first and gives files of equal content a common group number.
 * Those numbers, keyed by native path, go to findFolderCopies, which compares whole folders from
 * them. Expected groups are written as paths relative to the scratch folder. The tests at the end
 * ask for folder copies through the search criterion instead, and check that a folder's digest
 * follows changes inside it.
 */
#include "engine/folders/FolderCopies.h"
#include "platform/paths.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using folder_copies::Match;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Asks for items equal in size and in content, which is what puts twin files into one group. With
// `hidden` the visibility criterion is added, so that hidden items are searched as well.
// findFolderCopies has to be told the same thing through Options::hiddenItemsCompared;
// searchFolders passes one flag to both, so that the two steps agree on what was compared.
QVariantMap contentCriteria(bool hidden)
{
    QVariantMap criteria{{"isSize", true},
                         {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}},
                         {"isContent", true},
                         {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
    if (hidden) {
        criteria.insert("isVisibility", true);
        criteria.insert("visibilityStruct", QVariantMap{{"whichItem", 2}});
    }
    return criteria;
}

// The content search of the folders, then their copies; groups as paths below `base`.
struct Found {
    // The tests compare this with ==, so order counts: the expected lists have the paths sorted
    // within a group and the groups sorted by their first path.
    std::vector<std::vector<QString>> groups;
    folder_copies::LeftOut leftOut;
};

Found searchFolders(const QString& base, const QStringList& roots, Match match, bool hidden = false)
{
    folder_copies::ContentGroups files;
    QVariantList locations;
    std::vector<QByteArray> nativeRoots;
    for (const QString& root : roots) {
        locations.append(testing_support::folderLocation(root));
        nativeRoots.push_back(pl::encodeNativePath(root));
    }
    testing_support::QuietSearchDelegate delegate;
    testing_support::runSearchToEnd(contentCriteria(hidden), locations, delegate, [&](const TreeToCheck& node) {
        // Group 0 means that the node belongs to no group. Such a file gets no entry in `files`,
        // and a folder holding it cannot be a copy: own.txt in a later test keeps its folder out
        // in this way.
        if (node.groupId != 0)
            files.insert(node.info.ref.nativePath.toByteArray(), {node.groupId, node.info.dataSize});
    });
    folder_copies::Options options;
    options.match = match;
    options.hiddenItemsCompared = hidden;
    const folder_copies::Result result = folder_copies::findFolderCopies(nativeRoots, files, options);
    Found found;
    found.leftOut = result.leftOut;
    for (const folder_copies::FolderGroup& group : result.groups) {
        std::vector<QString> paths;
        // Only the paths are carried over into Found; a test that needs the size or item count of
        // a folder has to call findFolderCopies itself.
        for (const folder_copies::CopyFolder& folder : group.folders)
            paths.push_back(QDir(base).relativeFilePath(pl::decodeNativePath(folder.path)));
        found.groups.push_back(paths);
    }
    return found;
}

// A photo folder: two years of pictures and one loose picture.
void writePhotos(const QString& folder)
{
    // The two pictures of 2019 have the same size and differ only in their bytes, so size alone
    // cannot tell them apart. A failed ASSERT leaves only this helper, and the test that called it
    // goes on.
    ASSERT_TRUE(writeFile(folder + "/2019/beach.jpg", QByteArray(3000, 'b')));
    ASSERT_TRUE(writeFile(folder + "/2019/dunes.jpg", QByteArray(3000, 'd')));
    ASSERT_TRUE(writeFile(folder + "/2020/snow.jpg", QByteArray(5000, 's')));
    ASSERT_TRUE(writeFile(folder + "/cover.jpg", QByteArray(700, 'c')));
}

using Groups = std::vector<std::vector<QString>>;

TEST(FolderCopies, PhotoFolderCopiedFindsExactlyTheWholeCopies)
{
    const QString base = makeScratchFolder("photos");
    writePhotos(base + "/photos");
    writePhotos(base + "/whole");
    // A copy with one picture changed, byte for byte the same size.
    writePhotos(base + "/changed");
    // 4999 bytes and one more make 5000 again, so only the last byte tells this picture from the
    // others. It has no twin, which rules out both changed/2020 and changed itself, while
    // changed/2019 is still a copy.
    ASSERT_TRUE(writeFile(base + "/changed/2020/snow.jpg", QByteArray(4999, 's') + 'X'));
    // A copy with an extra empty folder.
    writePhotos(base + "/extra");
    ASSERT_TRUE(QDir().mkpath(base + "/extra/2021"));
    // A copy whose loose picture was renamed: a copy only when names are not compared.
    writePhotos(base + "/renamed");
    // The rename touches only the top level: renamed/2019 and renamed/2020 stay copies under
    // either match.
    ASSERT_TRUE(QFile::rename(base + "/renamed/cover.jpg", base + "/renamed/front.jpg"));

    // With names compared, photos and whole form the only pair of whole copies, so the years
    // inside changed, extra and renamed are listed by themselves. With content only, renamed joins
    // that pair and its years drop out of the list. That leaves two folders for 2019, in changed
    // and extra, but just extra/2020 for 2020. The empty folder 2021 keeps extra from being a
    // whole copy in both cases.
    const struct {
        Match match;
        Groups expected;
    } cases[] = {
        // The subfolders of photos and whole are copies too, but inside copies: not listed.
        {Match::NamesAndContent,
         {{"changed/2019", "extra/2019", "renamed/2019"}, {"extra/2020", "renamed/2020"}, {"photos", "whole"}}},
        // extra/2020's copies all lie inside copies: alone, it is no group.
        {Match::ContentOnly, {{"changed/2019", "extra/2019"}, {"photos", "renamed", "whole"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match == Match::ContentOnly ? "content only" : "names and content");
        EXPECT_EQ(searchFolders(base, {base}, c.match).groups, c.expected);
    }
}

TEST(FolderCopies, OnlyTheTopmostCopiesAreListed)
{
    const QString base = makeScratchFolder("topmost");
    // a and b hold nothing but photos, so they are copies as wholes, and a/photos with its years
    // lies inside a copy.
    writePhotos(base + "/a/photos");
    writePhotos(base + "/b/photos");
    // Each searched folder is a copy of the other: their subfolders, at every depth, are not listed.
    EXPECT_EQ(searchFolders(base, {base + "/a", base + "/b"}, Match::NamesAndContent).groups,
              (Groups{{"a", "b"}}));
    // Searched from above, a and b are still the topmost copies; a folder given twice, or inside another
    // given, is no copy of itself.
    EXPECT_EQ(searchFolders(base, {base}, Match::NamesAndContent).groups, (Groups{{"a", "b"}}));
    // These roots overlap: base already covers the other two, so b and a/photos can be reached in
    // more than one way. The answer must still be one group with two members.
    EXPECT_EQ(searchFolders(base, {base, base + "/a/photos", base + "/b"}, Match::NamesAndContent).groups,
              (Groups{{"a", "b"}}));
}

TEST(FolderCopies, ItemsTheContentSearchDoesNotCompareKeepTheirFolderFromTheCopies)
{
    // Each case adds one item to the top of `copy` and nothing to `photos`, then expects that item
    // to break the match of the two outer folders. The scratch tree is built again for each case,
    // so no item carries over to the next.
    struct Case {
        const char* what;
        std::function<void(const QString& copy)> add;  // what the copy holds besides the photos
        bool hiddenCompared;
        Groups expected;
        // The counter in LeftOut that the added item must raise. It is null for files that the
        // search does compare: they break the match by their content or their presence, not by
        // being left out.
        uint32_t folder_copies::LeftOut::*counted;
    };
    const Groups wholeCopies{{"copy", "photos"}};
    // The added item lies beside the two years, not in them. So 2019 and 2020 are still copies,
    // and they are listed because the folders around them no longer are.
    const Groups onlyInner{{"copy/2019", "photos/2019"}, {"copy/2020", "photos/2020"}};
    // The link's target is relative and names the picture beside it, yet the link is counted as a
    // link and not compared as that picture. The empty file has no data to differ in; that photos
    // lacks it is enough.
    const Case cases[] = {
        {"a symbolic link", [](const QString& c) { ASSERT_EQ(::symlink("cover.jpg", QFile::encodeName(c + "/link")), 0); },
         false, onlyInner, &folder_copies::LeftOut::links},
        {"a pipe", [](const QString& c) { ASSERT_EQ(::mkfifo(QFile::encodeName(c + "/pipe"), 0600), 0); },
         false, onlyInner, &folder_copies::LeftOut::special},
        {"a hidden file left out of the search",
         [](const QString& c) { ASSERT_TRUE(writeFile(c + "/.notes", "x")); }, false, onlyInner,
         &folder_copies::LeftOut::hidden},
        {"a file of its own content", [](const QString& c) { ASSERT_TRUE(writeFile(c + "/own.txt", "own")); }, false,
         onlyInner, nullptr},
        {"an empty file only it has", [](const QString& c) { ASSERT_TRUE(writeFile(c + "/empty", "")); }, false,
         onlyInner, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = makeScratchFolder("odd");
        writePhotos(base + "/photos");
        writePhotos(base + "/copy");
        c.add(base + "/copy");
        const Found found = searchFolders(base, {base}, Match::NamesAndContent, c.hiddenCompared);
        EXPECT_EQ(found.groups, c.expected);
        if (c.counted) {
            // The member pointer picks the counter for this case out of the run's counts. It is
            // exactly 1 because the tree holds a single item of that kind.
            EXPECT_EQ(found.leftOut.*c.counted, 1u);
        }
    }
}

TEST(FolderCopies, HiddenItemsAndEmptyOnesCountWhenTheyAreTheSameInBoth)
{
    const QString base = makeScratchFolder("same-odd");
    // Both folders get the same extras: a hidden file at the top, an empty file inside 2019 and a
    // folder that holds only another empty folder. None of them may break the match while hidden
    // items are searched.
    for (const QString copy : {"photos", "copy"}) {
        writePhotos(base + '/' + copy);
        ASSERT_TRUE(writeFile(base + '/' + copy + "/.album", "album settings"));
        ASSERT_TRUE(writeFile(base + '/' + copy + "/2019/empty.txt", ""));
        ASSERT_TRUE(QDir().mkpath(base + '/' + copy + "/2021/raw"));
    }
    // Hidden items searched: the copies are whole. Left out of the search: a folder holding one is no copy.
    EXPECT_EQ(searchFolders(base, {base}, Match::NamesAndContent, true).groups, (Groups{{"copy", "photos"}}));
    // The hidden file lies at the top, so only the outer folders drop out. 2019 remains a copy
    // with its empty file, and 2021 is not listed, as it holds no data at any depth.
    EXPECT_EQ(searchFolders(base, {base}, Match::NamesAndContent, false).groups,
              (Groups{{"copy/2019", "photos/2019"}, {"copy/2020", "photos/2020"}}));
}

TEST(FolderCopies, FoldersWithoutDataAreNoCopiesOfTheirOwn)
{
    const QString base = makeScratchFolder("no-data");
    // a and b agree in every name and at every depth, but there is not one byte of data in them.
    // Neither they nor their subfolders may form a group, although comparing names alone would
    // match them.
    for (const QString copy : {"a", "b"}) {
        ASSERT_TRUE(QDir().mkpath(base + '/' + copy + "/empty/deeper"));
        ASSERT_TRUE(writeFile(base + '/' + copy + "/only-empty/zero", ""));
    }
    EXPECT_TRUE(searchFolders(base, {base}, Match::NamesAndContent).groups.empty());
}

// A folder that cannot be listed keeps every folder holding it from the copies. Root reads a folder without
// read permission, so there the folder lies on the test volume, which refuses to list it.
TEST(FolderCopies, AFolderThatCannotBeReadKeepsItsHoldersFromTheCopies)
{
    // Declared outside the branch so that it lasts until the end of the test. Being null also
    // tells the later steps that the folder is locked by its mode and not by the volume.
    std::unique_ptr<RefusingVolume> volume;
    QString base;
    if (::geteuid() == 0) {
        volume = std::make_unique<RefusingVolume>(QStringLiteral("list=copy/locked"));
        if (!volume->mounted())
            GTEST_SKIP() << volume->skipReason().toStdString();
        base = volume->path();
    } else {
        base = makeScratchFolder("unreadable");
    }
    writePhotos(base + "/photos");
    writePhotos(base + "/copy");
    // photos gets a folder of the same name, so the two trees agree in all their names and only
    // the refusal to list copy/locked can part them.
    ASSERT_TRUE(QDir().mkpath(base + "/photos/locked"));
    ASSERT_TRUE(QDir().mkpath(base + "/copy/locked"));
    if (!volume) {
        ASSERT_EQ(::chmod(QFile::encodeName(base + "/copy/locked"), 0), 0);
    }
    // A folder that can be listed gives at least the entries for itself and its parent, even with
    // nothing in it. An empty list therefore shows that listing fails; without this check the test
    // could run on a folder that was never locked.
    ASSERT_TRUE(QDir(base + "/copy/locked").entryList().isEmpty()) << "the folder can still be listed";
    const Found found = searchFolders(base, {base}, Match::NamesAndContent);
    // The mode is given back only after the search, which has to meet the folder locked.
    if (!volume)
        ::chmod(QFile::encodeName(base + "/copy/locked"), 0700);
    EXPECT_EQ(found.groups, (Groups{{"copy/2019", "photos/2019"}, {"copy/2020", "photos/2020"}}));
    // Only copy/locked counts; photos/locked is empty but can be listed.
    EXPECT_EQ(found.leftOut.unreadable, 1u);
}

TEST(FolderCopies, SizesAndItemCountsCoverEveryDepth)
{
    const QString base = makeScratchFolder("sizes");
    writePhotos(base + "/photos");
    writePhotos(base + "/copy");
    // The steps of searchFolders are repeated here because Found keeps neither the sizes nor the
    // item counts.
    folder_copies::ContentGroups files;
    testing_support::QuietSearchDelegate delegate;
    testing_support::runSearchToEnd(contentCriteria(false), {testing_support::folderLocation(base)}, delegate,
                                    [&](const TreeToCheck& node) {
                                        if (node.groupId != 0)
                                            files.insert(node.info.ref.nativePath.toByteArray(),
                                                         {node.groupId, node.info.dataSize});
                                    });
    // The default options are enough: the folders agree in names and in content, so either kind of
    // match gives the same single group.
    const folder_copies::Result result = folder_copies::findFolderCopies({pl::encodeNativePath(base)}, files, {});
    // Stops the test here unless there is one group, since groups[0] is read next.
    ASSERT_EQ(result.groups.size(), 1u);
    for (const folder_copies::CopyFolder& folder : result.groups[0].folders) {
        // 11700 bytes, of which 11000 lie in the two years and 700 at the top: a sum over the top
        // level alone would give 700.
        EXPECT_EQ(folder.size, 3000u + 3000u + 5000u + 700u);
        EXPECT_EQ(folder.items, 6u);  // two folders, four pictures
    }
}

}  // namespace

namespace {

TEST(FolderCopiesSearch, TheCriterionGivesOneNodeAFolderGroupedWithItsCopies)
{
    const QString base = makeScratchFolder("criterion");
    writePhotos(base + "/photos");
    writePhotos(base + "/copy");
    ASSERT_TRUE(writeFile(base + "/loose.jpg", QByteArray(700, 'c')));  // a file copy: not listed
    // No size or content criterion is given beside this one, yet the run must still find equal
    // files and report itself as a search for same items, as checked at the end.
    const QVariantMap criteria{{"isFolderCopies", true}, {"folderCopiesStruct", QVariantMap{{"whichItem", 1}}}};
    testing_support::QuietSearchDelegate delegate;
    std::vector<QString> paths;
    std::set<uint32_t> groups;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        criteria, {testing_support::folderLocation(base)}, delegate, [&](const TreeToCheck& node) {
            paths.push_back(QDir(base).relativeFilePath(pl::decodeNativePath(node.info.ref.nativePath.toByteArray())));
            // A set, so both nodes must carry the same number for the check against {1} to hold.
            groups.insert(node.groupId);
            EXPECT_TRUE(node.info.isDirectory);
            EXPECT_EQ(node.info.dataSize, 3000u + 3000u + 5000u + 700u);
            EXPECT_EQ(node.info.packagesitemsCount(), 6);
            // The count is read through this pointer on the next line. A failure here leaves only
            // the callback, and the search goes on.
            ASSERT_NE(node.groupCount, nullptr);
            EXPECT_EQ(node.groupCount->members, 2u);
            // The digest stored with the node must equal one worked out from the path at this
            // moment, or an untouched folder would look changed.
            EXPECT_EQ(std::optional<QByteArray>(node.info.heldDigest()),
                      folder_copies::heldDigest(node.info.ref.nativePath.toByteArray()));
        });
    // Sorted first, so that the test does not depend on the order in which the search hands over
    // the nodes.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<QString>{"copy", "photos"}));
    EXPECT_EQ(groups, (std::set<uint32_t>{1}));
    EXPECT_TRUE(run.info.value("isSameSearch").toBool());
    EXPECT_EQ(run.info.value("folderCopies").toMap().value("links").toInt(), 0);
}

TEST(FolderCopiesSearch, AFolderDigestMovesWithAnyChangeAtAnyDepth)
{
    const QString base = makeScratchFolder("digest");
    writePhotos(base + "/photos");
    // An older date, so that the rewrite below gives another one whatever the clock's grain.
    {
        // The file must be open for its date to be set. ReadWrite keeps the bytes, while WriteOnly
        // alone would empty the picture. The block closes the file before the first digest is
        // taken.
        QFile snow(base + "/photos/2020/snow.jpg");
        ASSERT_TRUE(snow.open(QIODevice::ReadWrite));
        ASSERT_TRUE(snow.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(12, 0), QTimeZone::utc()),
                                     QFileDevice::FileModificationTime));
    }
    const QByteArray folder = pl::encodeNativePath(base + "/photos");
    const std::optional<QByteArray> before = folder_copies::heldDigest(folder);
    ASSERT_TRUE(before.has_value());
    // An untouched folder gives the same digest twice; without that, the differences expected
    // below would prove nothing.
    EXPECT_EQ(folder_copies::heldDigest(folder), before);
    const struct {
        const char* what;
        std::function<void()> change;
        // Puts the tree back where the next case needs it. The renamed cover.jpg, for one, must
        // have its old name again. The rewritten picture is left as it is.
        std::function<void()> undo;
    } cases[] = {
        {"an inner file rewritten with as many bytes",
         [&] { ASSERT_TRUE(writeFile(base + "/photos/2020/snow.jpg", QByteArray(5000, 'S'))); }, [] {}},
        {"a file added deep inside", [&] { ASSERT_TRUE(writeFile(base + "/photos/2019/new.jpg", "n")); },
         [&] { QFile::remove(base + "/photos/2019/new.jpg"); }},
        {"an empty folder added", [&] { ASSERT_TRUE(QDir().mkpath(base + "/photos/2020/empty")); },
         [&] { QDir().rmdir(base + "/photos/2020/empty"); }},
        {"a file renamed", [&] { ASSERT_TRUE(QFile::rename(base + "/photos/cover.jpg", base + "/photos/front.jpg")); },
         [&] { QFile::rename(base + "/photos/front.jpg", base + "/photos/cover.jpg"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round and not compared with `before`: the first case is not undone,
        // so later digests would differ from `before` whatever their own change did.
        const std::optional<QByteArray> earlier = folder_copies::heldDigest(folder);
        c.change();
        EXPECT_NE(folder_copies::heldDigest(folder), earlier);
        c.undo();
    }
    // A folder that does not exist gives no digest at all, which keeps it apart from an empty
    // folder.
    EXPECT_FALSE(folder_copies::heldDigest(pl::encodeNativePath(base + "/nowhere")).has_value());
}

}  // namespace

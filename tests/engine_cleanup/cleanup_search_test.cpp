/*
 * Builds small folder trees in scratch folders, runs complete searches over them and compares the
 * sorted paths that come back with the expected ones. The criteria maps choose between empty
 * folders, temporary items, orphan files and unused preferences, and the location maps say where
 * to look. Several tests also steer process-wide state: TMPDIR, the desktop entries under
 * XDG_DATA_HOME, the Mac home folder and the package database root. That state has to be set
 * before runSearch and put back afterwards, because later tests in the same process would see it.
 */
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/walk/InstalledApplications.h"

#include "platform/catalog.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <sys/xattr.h>

namespace {

using namespace special_support;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

// With nested set, a folder holding nothing but empty folders counts as empty as well, and the
// topmost one is reported. With excludeCustomIcon left false, an invisible custom-icon file does
// not stop a folder from being empty; set to true, that file counts as content.
QVariantMap emptyFolderCriteria(bool nested, bool excludeCustomIcon = false)
{
    return {{"isFolder", true},
            {"folderStruct", QVariantMap{{"whichItem", 1}, {"neastedEmptied", nested},
                                         {"excludeCustomIcon", excludeCustomIcon}}}};
}

// The codes used by the tests below are 1 for temporary items, 2 for orphan files and 3 for unused
// preferences.
QVariantMap specialCriteria(int code)
{
    return {{"isSpecial", true}, {"specialStruct", QVariantMap{{"whichItem", code}}}};
}

// Answers false where the file system refuses the attribute, which the caller uses to find out
// whether the custom-icon checks can run at all.
bool makeInvisible(const QString& path)
{
    pl::FinderInfo info;
    info.finderFlags = pl::kIsInvisible;
    const QByteArray bytes = info.toBytes();
    return ::setxattr(QFile::encodeName(path).constData(), pl::kFinderInfoAttribute, bytes.constData(),
                      size_t(bytes.size()), 0) == 0;
}

QStringList under(const QString& root, const QStringList& names)
{
    QStringList out;
    for (const QString& name : names)
        out.append(root + "/" + name);
    // Outcome::paths() is sorted too, so the two lists can be compared directly and the order of
    // names in a test does not matter.
    out.sort();
    return out;
}

TEST(EmptyFolders, WhatCountsAsContent)
{
    const QString root = makeScratchFolder("empty-rules");
    QDir(root).mkpath("bare");
    QDir(root).mkpath("dotfile");
    ASSERT_TRUE(writeFile(root + "/dotfile/.hidden", "x"));
    QDir(root).mkpath("visible");
    ASSERT_TRUE(writeFile(root + "/visible/note.txt", "x"));
    QDir(root).mkpath("visibleicon");
    ASSERT_TRUE(writeFile(root + "/visibleicon/icon.png", "x"));
    QDir(root).mkpath("many");
    // The numbers are padded to two digits, .dot00 to .dot55, and the single visible file written
    // next must make the folder count as full however many dot files are met before it.
    for (int i = 0; i < 56; ++i)
        ASSERT_TRUE(writeFile(QStringLiteral("%1/many/.dot%2").arg(root).arg(i, 2, 10, QLatin1Char('0')), "x"));
    ASSERT_TRUE(writeFile(root + "/many/zz-visible", "x"));  // read after the dot files in most orders
    QDir(root).mkpath("manydots");
    // The counterpart of "many": sixty dot files and nothing visible still leave the folder empty,
    // so the number of hidden files must not decide.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(writeFile(QStringLiteral("%1/manydots/.dot%2").arg(root).arg(i), "x"));
    // The holder contains a folder, so without the nested rule it is not empty itself and just its
    // inner folder is expected.
    QDir(root).mkpath("holder/inner");
    ASSERT_TRUE(writeFile(root + "/top.txt", "x"));

    // The folder is made in any case. If the icon file cannot be made invisible it remains
    // ordinary visible content, and the folder is then left out of the expected list.
    const bool xattrs = [&] {
        QDir(root).mkpath("customicon");
        return writeFile(root + "/customicon/Icon\r", "") && makeInvisible(root + "/customicon/Icon\r");
    }();

    QStringList expected = under(root, {"bare", "dotfile", "manydots", "holder/inner"});
    if (xattrs)
        expected = under(root, {"bare", "dotfile", "manydots", "holder/inner", "customicon"});
    EXPECT_EQ(runSearch(emptyFolderCriteria(false), {location(root)}).paths(), expected);

    // Skipping comes after the first comparison, so the rules that need no extended attributes are
    // checked on every file system.
    if (!xattrs)
        GTEST_SKIP() << "no user extended attributes on this file system";
    // The custom-icon file counts once the criteria say so.
    EXPECT_EQ(runSearch(emptyFolderCriteria(false, true), {location(root)}).paths(),
              under(root, {"bare", "dotfile", "manydots", "holder/inner"}));
}

TEST(EmptyFolders, NestedEmptyFoldersAreReportedByTheirTopmostEmptyFolder)
{
    const QString root = makeScratchFolder("nested");
    QDir(root).mkpath("outer/inner/deepest");
    QDir(root).mkpath("outer/second");
    QDir(root).mkpath("alone");
    // Keeps the searched folder itself from being empty. Without this file the climb from "alone"
    // and "outer" would end at the root, and the root would be the one result.
    ASSERT_TRUE(writeFile(root + "/keep.txt", "x"));

    const Outcome outcome = runSearch(emptyFolderCriteria(true), {location(root)});
    // Both inner/deepest and second lead up to "outer", which must be listed once and not once for
    // each empty branch.
    EXPECT_EQ(outcome.paths(), under(root, {"alone", "outer"}));
    EXPECT_EQ(outcome.info.value("resultCount").toInt(), 2);
    // Without the nested rule only the innermost folders are empty.
    EXPECT_EQ(runSearch(emptyFolderCriteria(false), {location(root)}).paths(),
              under(root, {"alone", "outer/inner/deepest", "outer/second"}));
}

TEST(EmptyFolders, NestedClimbStopsAtTheSearchedLocation)
{
    // The scratch folder holds only the location, which holds only empty folders: everything above the
    // location is "empty" too, but was not asked for.
    const QString scratch = makeScratchFolder("climb");
    // The climb goes from a/b to a and from c straight to "chosen". The location itself may be
    // reported, but the scratch folder above it may not.
    const QString location1 = scratch + "/chosen";
    QDir(location1).mkpath("a/b");
    QDir(location1).mkpath("c");
    const Outcome outcome = runSearch(emptyFolderCriteria(true), {location(location1)});
    EXPECT_EQ(outcome.paths(), QStringList{location1});
}

TEST(EmptyFolders, AfterAMoveToTheTrashTheGivenFoldersAreLookedAt)
{
    const QString root = makeScratchFolder("after-trash");
    QDir(root).mkpath("emptied");
    QDir(root).mkpath("still-full");
    ASSERT_TRUE(writeFile(root + "/still-full/left.txt", "x"));
    QDir(root).mkpath("only-dot");
    ASSERT_TRUE(writeFile(root + "/only-dot/.DS_Store", "x"));
    QVariantMap request = emptyFolderCriteria(false);
    // With this flag the given folders are themselves the candidates: "emptied" and "only-dot" are
    // reported although they are the locations, and "still-full" drops out because of its visible
    // file.
    request.insert(scan_list_keys::isASearchForEmptyFoldersAfterTrashed, true);
    const Outcome outcome = runSearch(request, {location(root + "/emptied"), location(root + "/still-full"),
                                                location(root + "/only-dot")});
    EXPECT_EQ(outcome.paths(), under(root, {"emptied", "only-dot"}));
    // The items carry label -1 here, not the index of a location as in the disk search below.
    for (const Found& f : outcome.items)
        EXPECT_EQ(f.label, -1);
    // The flag has to come back in the result information, so that the receiver can tell this
    // search from an ordinary one.
    EXPECT_TRUE(outcome.info.value(search_result_keys::isASearchForEmptyFoldersAfterTrashed).toBool());
}

TEST(TemporaryItems, TheDiskTemporaryFolderIsWalkedWithTheDiskLabel)
{
    const QString root = makeScratchFolder("temp");
    const QString tmp = root + "/tmpitems";
    QDir(tmp).mkpath("sub");
    ASSERT_TRUE(writeFile(tmp + "/a.tmp", "a"));
    ASSERT_TRUE(writeFile(tmp + "/.hidden", "b"));
    ASSERT_TRUE(writeFile(tmp + "/sub/c.tmp", "c"));
    QDir(root).mkpath("disk1");
    QDir(root).mkpath("disk2");
    QDir(root).mkpath("notadisk");
    ASSERT_TRUE(writeFile(root + "/disk1/not-temporary.txt", "x"));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Points the temporary folder at the scratch tree, so the search meets known files and not
    // whatever this system keeps in its own.
    qputenv("TMPDIR", QFile::encodeName(tmp));

    // Only locations marked as disks bring in the temporary folder. The third location lacks the
    // mark, so no item may carry label 2.
    const QVariantMap isDisk{{location_keys::isDisk, true}};
    const Outcome outcome =
        runSearch(specialCriteria(1), {location(root + "/disk1", isDisk), location(root + "/disk2", isDisk),
                                       location(root + "/notadisk")});
    // Restored before the next assertion, because a failing ASSERT returns from the test at once
    // and would leave later tests with the scratch folder.
    qputenv("TMPDIR", savedTmp);
    ASSERT_TRUE(outcome.received);
    // A set for each path, because the same file is found more than once and the order in which
    // the disks are walked should not matter.
    std::map<QString, std::set<int>> labels;
    for (const Found& f : outcome.items)
        labels[f.path].insert(f.label);
    // Both disks share one temporary folder here, so each item is met once per disk, with its label.
    EXPECT_EQ(labels[tmp + "/a.tmp"], (std::set<int>{0, 1}));
    EXPECT_EQ(labels[tmp + "/.hidden"], (std::set<int>{0, 1}));
    EXPECT_EQ(labels[tmp + "/sub/c.tmp"], (std::set<int>{0, 1}));
    // A file on the disk but outside its temporary folder must not turn up, which shows that the
    // disk itself is not walked.
    EXPECT_EQ(labels.count(root + "/disk1/not-temporary.txt"), 0u);
}

TEST(OrphanFiles, AFileIsOrphanWhenNoDesktopEntryOpensItsType)
{
    const QString opened = QStringLiteral("image/x-xcf");
    const QString orphan = QStringLiteral("application/x-krita");
    // An installed application for this type would make the .kra files openable, and the expected
    // orphans would no longer be orphans.
    if (pl::defaultApplicationForMimeType(orphan))
        GTEST_SKIP() << "this system has an application for " << qPrintable(orphan);
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(apps);
    ASSERT_TRUE(writeFile(apps + "/org.example.Painter.desktop",
                          "[Desktop Entry]\nType=Application\nName=Painter\nExec=painter %f\nMimeType=" + opened.toUtf8()
                              + ";\n"));
    // Checks that the new desktop entry is seen before the search relies on it; otherwise a
    // failure below could be mistaken for a fault of the search.
    ASSERT_TRUE(pl::defaultApplicationForMimeType(opened));

    const QString root = makeScratchFolder("orphans");
    ASSERT_TRUE(writeFile(root + "/picture.xcf", "gimp xcf v011"));
    ASSERT_TRUE(writeFile(root + "/other.xcf", "gimp xcf v011"));
    ASSERT_TRUE(writeFile(root + "/drawing.kra", "PK\x03\x04"));
    QDir(root).mkpath("sub");
    ASSERT_TRUE(writeFile(root + "/sub/second.kra", "PK\x03\x04"));
    const Outcome outcome = runSearch(specialCriteria(2), {location(root)});
    EXPECT_EQ(outcome.paths(), under(root, {"drawing.kra", "sub/second.kra"}));
    // Other tests share this data home, so the entry must not stay behind and go on claiming the
    // type.
    QFile::remove(apps + "/org.example.Painter.desktop");
}

// Gives each test a Mac home inside the scratch folder with three preference files: one whose
// application a test can supply, and two, one of them in ByHost, whose applications do not exist.
class UnusedPreferences : public testing::Test {
protected:
    void SetUp() override
    {
        root = makeScratchFolder("unused-prefs");
        macHome = root + "/machome";
        prefs = macHome + "/Library/Preferences";
        QDir().mkpath(prefs);
        pl::setMacHomeFolder(macHome);
        // The bundle in the first test is called com.example.editor in lower case, so this file
        // counts as used only if the identifiers are compared without regard to case.
        ASSERT_TRUE(pl::writePlistFile(prefs + "/com.example.Editor.plist", QVariantMap{{"a", 1}}));
        ASSERT_TRUE(pl::writePlistFile(prefs + "/com.gone.Tool.plist", QVariantMap{{"a", 1}}));
        QDir(prefs).mkpath("ByHost");
        ASSERT_TRUE(pl::writePlistFile(prefs + "/ByHost/com.gone.Other.plist", QVariantMap{{"a", 1}}));
        // The applications are those of the searched places and the desktop, not this system's packages.
        InstalledApplications::setPackageDatabaseRootForTesting(root);
    }
    // Both settings belong to the process and not to the fixture object, so they would otherwise
    // go on pointing at this scratch folder after the test.
    void TearDown() override
    {
        pl::setMacHomeFolder(QString());
        InstalledApplications::setPackageDatabaseRootForTesting({});
    }

    QString root, macHome, prefs;
};

TEST_F(UnusedPreferences, PreferenceFilesOfApplicationsNotOnTheSearchedDisksAreFound)
{
    const QString apps = root + "/apps";
    QDir(apps).mkpath("Editor.app/Contents/MacOS");
    ASSERT_TRUE(pl::writePlistFile(apps + "/Editor.app/Contents/Info.plist",
                                   QVariantMap{{"CFBundleIdentifier", "com.example.editor"},
                                               {"CFBundlePackageType", "APPL"}, {"CFBundleExecutable", "Editor"}}));
    ASSERT_TRUE(writeFile(apps + "/Editor.app/Contents/PkgInfo", "APPL????"));
    ASSERT_TRUE(writeFile(apps + "/Editor.app/Contents/MacOS/Editor", "binary"));
    ASSERT_TRUE(writeFile(apps + "/readme.txt", "not an application"));

    // The location tells which applications exist, not where to look for preferences: the results
    // lie in the Mac home, outside the searched folder.
    const Outcome outcome = runSearch(specialCriteria(3), {location(apps)});
    // Written in sorted order by hand: "ByHost" precedes "com" because capitals sort before small
    // letters.
    EXPECT_EQ(outcome.paths(), (QStringList{prefs + "/ByHost/com.gone.Other.plist", prefs + "/com.gone.Tool.plist"}));
    EXPECT_EQ(outcome.info.value("resultCount").toInt(), 2);
}

TEST_F(UnusedPreferences, WithoutApplicationsNothingIsFound)
{
    const QString apps = root + "/noapps";
    QDir().mkpath(apps);
    ASSERT_TRUE(writeFile(apps + "/readme.txt", "x"));
    const Outcome outcome = runSearch(specialCriteria(3), {location(apps)});
    // An empty list proves something only if the search has really reported its end. With no
    // application found, all three preference files would look abandoned, so none may be offered.
    EXPECT_TRUE(outcome.received);
    EXPECT_TRUE(outcome.items.empty());
}

}  // namespace

/*
 * Exercises the state behind one location row without any widgets. A row is filled from a
 * dictionary, checked or unchecked, given exclusions, and then asked for the record that a search
 * would use. Exclusions come from two sources, the user's own items and the system items of the
 * location's root, and the tests watch that adding, removing or restoring one kind leaves the
 * other in place. Scratch folders stand in for volume roots.
 */
#include "locations/LocationPaths.h"
#include "locations/LocationRowState.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Without a name the last component of the path is used. The check inside is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
LocationRowState rowFor(const QString& path, bool isDisk = false, bool smart = false, const QString& name = {})
{
    LocationRowState row;
    EXPECT_TRUE(row.initWithDict({{"path", path},
                                  {"name", name.isEmpty() ? QFileInfo(path).fileName() : name},
                                  {"isDisk", isDisk},
                                  {"isSmartFolder", smart}}));
    return row;
}

// A volume root as this system has one: its system folders and a user's folder.
QString makeSystemRoot()
{
    const QString root = makeScratchFolder(QStringLiteral("sysroot"));
    // The first five are what the tests later expect as system items; Users is there to prove that
    // the user's folders are not swept up with them.
    for (const char* folder : {"System", "Library", "usr", "etc", "var", "Users/me"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    return root;
}

}  // namespace

TEST(LocationRow, RecordOfACheckedFolder)
{
    const QString folder = makeScratchFolder();
    LocationRowState row = rowFor(folder);
    // An unchecked row answers an empty record, which is how the request builder knows to skip it.
    EXPECT_TRUE(row.locationToSearch().isEmpty());  // not checked
    row.setLocationCheckValue(1);
    const QVariantMap record = row.locationToSearch();
    EXPECT_EQ(record.value("path").toString(), location_paths::absoluteForm(folder));
    EXPECT_TRUE(record.value("path").toString().startsWith("/Volumes/"));
    EXPECT_EQ(record.value("isLocked"), false);
    EXPECT_EQ(record.value("totSize").toULongLong(), 0u);
    EXPECT_EQ(record.value("freeSize").toULongLong(), 0u);
    EXPECT_EQ(record.value("isDisk"), false);
    EXPECT_EQ(record.value("isAppSupport"), false);
    EXPECT_EQ(record.value("isSmartFolder"), false);
    EXPECT_TRUE(record.value("excluded").toList().isEmpty());
    // toList() would also be empty if the key were missing, so the type is checked to prove that
    // an empty list is really stored.
    EXPECT_EQ(record.value("excluded").typeId(), QMetaType::QVariantList);
}

TEST(LocationRow, SmartFolderIsNamedWithoutItsExtension)
{
    const QString folder = makeScratchFolder();
    writeFile(folder + "/Recent.savedSearch", "<plist/>");
    // The dictionary gives the name with its extension; both the row and its record must drop it.
    LocationRowState row = rowFor(folder + "/Recent.savedSearch", false, true, "Recent.savedSearch");
    row.setLocationCheckValue(1);
    EXPECT_EQ(row.name(), "Recent");
    EXPECT_EQ(row.locationToSearch().value("name"), "Recent");
    EXPECT_EQ(row.locationToSearch().value("isSmartFolder"), true);
    EXPECT_FALSE(row.hasSystemItems());
}

TEST(LocationRow, UncheckingForgetsExclusions)
{
    const QString folder = makeScratchFolder();
    LocationRowState row = rowFor(folder);
    row.setLocationCheckValue(1);
    // No file of this name was created: an item is excluded by its path, whether or not it exists.
    row.excludeItem(folder + "/a");
    EXPECT_EQ(row.locationToSearch().value("excluded").toList().size(), 1);
    row.setLocationCheckValue(0);
    row.setLocationCheckValue(1);
    EXPECT_TRUE(row.locationToSearch().value("excluded").toList().isEmpty());
}

TEST(LocationRow, SystemItemsOfTheLocationsOwnRoot)
{
    const QString root = makeSystemRoot();
    LocationRowState row = rowFor(root, true);
    ASSERT_TRUE(row.hasSystemItems());
    EXPECT_EQ(row.falsePath(), root);  // never the startup volume's "/" for another root
    // Called twice on purpose: the list below would hold each item double if the second call added
    // them again.
    row.addSystemItems(true);
    row.addSystemItems(true);
    QStringList items = row.excludedItems();
    items.sort();
    // sort() puts capitals before small letters, hence Library and System come first.
    EXPECT_EQ(items, (QStringList{root + "/Library", root + "/System", root + "/etc", root + "/usr", root + "/var"}));
    row.excludeItem(root + "/Users/me");
    // Taking the system items away must leave the user's own exclusion, /Users/me, as the only
    // entry.
    row.addSystemItems(false);
    EXPECT_EQ(row.excludedItems(), QStringList{root + "/Users/me"});

    // A plain folder has none.
    EXPECT_FALSE(rowFor(makeScratchFolder()).hasSystemItems());
}

TEST(LocationRow, SystemItemsNeverHoldTheUsersHome)
{
    // A system item that holds the home folder is a place of the user's files here.
    const QString root = QFileInfo(QDir::homePath()).absolutePath();
    // The row stands on the folder that holds the home: with a home of /home/u, on /home. A system
    // item equal to the home or above it would shut the user's files out of the search.
    LocationRowState row = rowFor(root, true);
    row.addSystemItems(true);
    for (const QString& item : row.excludedItems())
        EXPECT_FALSE(location_paths::liesInside(QDir::homePath(), item)) << item.toStdString();
}

TEST(LocationRow, RestoringARecordWithOrWithoutTheSystemItems)
{
    const QString root = makeSystemRoot();
    {
        // With false the stored list is taken word for word, including a path that no longer
        // exists, and the row becomes checked.
        LocationRowState row = rowFor(root, true);
        row.setLocation(QVariantMap{{"excluded", QVariantList{QVariant(root + "/Users"), QVariant(QStringLiteral("/gone/anyway"))}}}, false);
        EXPECT_EQ(row.checkState(), 1);
        EXPECT_EQ(row.excludedItems(), (QStringList{root + "/Users", "/gone/anyway"}));  // taken as they are
    }
    {
        LocationRowState row = rowFor(root, true);
        row.setLocation(QVariantMap{{"excluded", QVariantList{QVariant(root + "/Users"), QVariant(QStringLiteral("/gone/anyway"))}}}, true);
        EXPECT_TRUE(row.excludeSystemItems());
        EXPECT_TRUE(row.excludedItems().contains(root + "/System"));
        EXPECT_TRUE(row.excludedItems().contains(root + "/Users"));
        EXPECT_FALSE(row.excludedItems().contains("/gone/anyway"));  // only what exists joins the system items
    }
}

TEST(LocationRow, GivingBackOneItemKeepsTheOthersAndNeverTheLocation)
{
    const QString root = makeSystemRoot();
    LocationRowState row = rowFor(root, true);
    row.setExcludeSysItems();
    // The location itself can be in its own list of exclusions. It then stays there when it is
    // given back singly, and only restoreAllExcluded takes it out.
    row.excludeItem(root);
    writeFile(root + "/.dot", "x");
    row.excludeItem(root + "/.dot");
    row.restoreExcluded(root + "/usr");
    // One system item given back is enough to clear the flag, though the remaining system items
    // stay excluded one by one.
    EXPECT_FALSE(row.excludeSystemItems());
    EXPECT_FALSE(row.excludedItems().contains(root + "/usr"));
    EXPECT_TRUE(row.excludedItems().contains(root + "/System"));
    row.restoreExcluded(root);
    EXPECT_TRUE(row.excludedItems().contains(root));

    // By now /System, /Library, /etc and /var are excluded, with the root itself and .dot. The
    // argument decides whether dot items are listed.
    const QList<LocationRowState::MenuEntry> hidden = row.exclusionMenuEntries(false);
    const QList<LocationRowState::MenuEntry> shown = row.exclusionMenuEntries(true);
    EXPECT_EQ(shown.size(), hidden.size() + 1);  // the dot item stays excluded but is not listed
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i - 1].path.compare(shown[i].path, Qt::CaseInsensitive), 0);
    // The entry of the location is listed but disabled, in line with restoreExcluded(root) having
    // no effect.
    for (const auto& entry : shown)
        EXPECT_EQ(entry.enabled, entry.path != root) << entry.path.toStdString();
    row.restoreAllExcluded();
    EXPECT_TRUE(row.excludedItems().isEmpty());
}

/*
 * Checks the functions that turn native paths into the stored form under /Volumes and back, then
 * asks the system's volume provider for records in that same form. absoluteForm is the centre: its
 * results must not change when it runs a second time, and nativePath must undo it for paths on the
 * startup volume. The provider tests compare their records with absoluteForm, so they hold
 * whatever the startup volume is called.
 */
#include "locations/LocationPaths.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace location_paths;

TEST(LocationPaths, ContainmentComparesWholeComponents)
{
    // Comparing bare prefixes would get /Volumes/MacBackup and /Volumesx wrong, since both begin
    // with the letters of the parent. A path lies inside itself, and an empty parent holds
    // nothing.
    const struct {
        const char* child;
        const char* parent;
        bool inside;
    } cases[] = {
        {"/Volumes/MacBackup", "/Volumes/Mac", false},
        {"/Volumes/Mac/Users", "/Volumes/Mac", true},
        {"/Volumes/Mac", "/Volumes/Mac", true},
        {"/Users/x/Volumes/a", "/Volumes", false},
        {"/Volumesx", "/Volumes", false},
        {"/anything", "/", true},
        {"/a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(liesInside(QString::fromUtf8(c.child), QString::fromUtf8(c.parent)), c.inside) << c.child << " in " << c.parent;
}

TEST(LocationPaths, AbsoluteFormPutsEveryPathUnderVolumesOnce)
{
    const QString home = QDir::homePath();
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"/", "/Volumes/Mac"},
        {"/home/u/Music", "/Volumes/Mac/home/u/Music"},
        {"/home/u/Music/", "/Volumes/Mac/home/u/Music"},    // a trailing "/" is the same folder
        {"/home//u/./Music", "/Volumes/Mac/home/u/Music"},  // so are doubled "/" and "."
        {"/Volumes/Other/x", "/Volumes/Other/x"},
        {"/Volumes/MacBackup", "/Volumes/MacBackup"},
        {"/Users/x/Volumes/a", "/Volumes/Mac/Users/x/Volumes/a"},  // "Volumes" inside a path is no volume
        {"~/Documents", "/Volumes/Mac" + home + "/Documents"},
        {"", ""},
    };
    // The startup name is given as "Mac" here, so the expected paths do not depend on the machine.
    for (const auto& c : cases)
        EXPECT_EQ(absoluteForm(c.input, QStringLiteral("Mac")), c.expected) << c.input.toStdString();
    // Applying it again changes nothing, so both passes of a restore compare alike.
    for (const auto& c : cases)
        EXPECT_EQ(absoluteForm(absoluteForm(c.input, QStringLiteral("Mac")), QStringLiteral("Mac")), c.expected);
}

TEST(LocationPaths, VolumeNameIsTheComponentAfterVolumes)
{
    EXPECT_EQ(volumeNameOfPath("/Volumes/USB Stick/a/b"), "USB Stick");
    EXPECT_EQ(volumeNameOfPath("/Volumes/USB"), "USB");
    // Nothing follows /Volumes here, and in the next line Volumes is not the first component, so
    // both names are empty.
    EXPECT_EQ(volumeNameOfPath("/Volumes"), "");
    EXPECT_EQ(volumeNameOfPath("/home/Volumes/x"), "");
}

TEST(LocationPaths, StoredStartupPathsGoBackToNativePaths)
{
    // Without a second argument the startup name comes from the system, so this goes there and
    // back.
    const QString root = absoluteForm(QStringLiteral("/"));
    EXPECT_EQ(nativePath(root), "/");
    EXPECT_EQ(nativePath(absoluteForm(QDir::homePath())), QDir::homePath());
}

#include "locations/LocationVolumeProvider.h"

TEST(SystemVolumes, TheStartupVolumeComesFirstAsADiskInTheStoredForm)
{
    const auto provider = LocationVolumeProvider::systemProvider();
    const QVariantList disks = provider->volumesLocationArray();
    // Stops the test here, because first() must not be called on an empty list.
    ASSERT_FALSE(disks.isEmpty());
    const QVariantMap startup = disks.first().toMap();
    EXPECT_TRUE(startup.value("isDisk").toBool());
    EXPECT_EQ(startup.value("path").toString(), absoluteForm(QStringLiteral("/")));
    EXPECT_EQ(nativePath(startup.value("path").toString()), "/");
    // A folder answers its own record; a file that is no smart folder answers none.
    EXPECT_EQ(provider->directoryInfoForPath(QDir::homePath()).value("path").toString(), absoluteForm(QDir::homePath()));
    EXPECT_TRUE(provider->directoryInfoForPath(QStringLiteral("/no/such/thing")).isEmpty());
}

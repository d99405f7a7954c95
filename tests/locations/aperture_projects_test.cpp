// The projects of an Aperture library: read from either generation, and the rules of their ticks.
#include "locations/ApertureProjects.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

QStringList names(const ApertureProjects& list)
{
    QStringList result;
    for (const ApertureProjects::Project& p : list.projects())
        result.append(p.name);
    return result;
}

// Goes through the records apCheckedProjects() gives out, not through a tick flag in projects().
// With everything ticked that list is empty, so an empty result means either all or none;
// allState() and isAllProjects() tell them apart.
QStringList ticked(const ApertureProjects& list)
{
    QStringList result;
    for (const QVariant& record : list.apCheckedProjects())
        result.append(record.toMap().value("name").toString());
    return result;
}

// A newer library: albums of every kind; only valid projects (type "4", a readable folder file not in
// the Trash) are listed.
QString newerLibrary()
{
    const QString library = makeScratchFolder("aperture3") + "/Photos.aplibrary";
    const QString folders = library + "/Database/Folders/";
    QDir().mkpath(folders);
    // The single key is made from the identifier, so "p1" gets "p1-k" and a key found later in
    // apKeyList() can be traced to its project.
    auto album = [](const QString& uuid, const QString& name, const QString& type) {
        return QVariantMap{{"uuid", uuid}, {"AlbumName", name}, {"Album Type", type}, {"PhotoCount", qint64(3)},
                           {"KeyList", QVariantList{QVariant(uuid + "-k")}}};
    };
    // p1 says plainly that it is not in the Trash, while p2 and p3 have no such entry: a missing
    // entry must count as not trashed.
    pl::writePlistFile(folders + "p1.apfolder", QVariantMap{{"isInTrash", false}});
    pl::writePlistFile(folders + "p2.apfolder", QVariantMap{});
    pl::writePlistFile(folders + "p3.apfolder", QVariantMap{});
    pl::writePlistFile(folders + "trashed.apfolder", QVariantMap{{"isInTrash", true}});
    // The album of type "1" has a readable folder file, so its type alone can keep it out.
    pl::writePlistFile(folders + "album.apfolder", QVariantMap{});
    writeFile(folders + "broken.apfolder", "not a property list");
    // The wrong albums stand between the right ones, so the order Trip, Garden, Family also shows
    // that skipping one does not disturb the rest. "../p3" would lead to Database/p3.apfolder,
    // which is not written; the p3 file in Folders must not be found for it.
    pl::writePlistFile(library + "/ApertureData.xml",
                       QVariantMap{{"List of Albums",
                                    QVariantList{QVariant(album("p1", "Trip", "4")), QVariant(album("trashed", "Old", "4")),
                                                 QVariant(album("album", "Smart", "1")), QVariant(album("", "No id", "4")),
                                                 QVariant(album("broken", "Broken", "4")), QVariant(album("p2", "Garden", "4")),
                                                 QVariant(album("../p3", "Escape", "4")), QVariant(album("p3", "Family", "4"))}}});
    return library + "/ApertureData.xml";
}

TEST(ApertureProjects, ANewerLibraryListsItsValidProjectsInOrder)
{
    ApertureProjects list;
    list.setProjects(300, ApertureProjects::readProjects(newerLibrary(), 300));
    EXPECT_EQ(names(list), QStringList({"Trip", "Garden", "Family"}));
    EXPECT_TRUE(list.isAllProjects());
    // While all projects are ticked the records and the keys stay empty; isAllProjects() carries
    // that choice instead.
    EXPECT_TRUE(list.apCheckedProjects().isEmpty());
    EXPECT_TRUE(list.apKeyList().isEmpty());

    // Index 1 is Garden. Unticking it leaves two of three, so the all-projects row turns mixed
    // (-1).
    ASSERT_TRUE(list.toggleProject(1));
    EXPECT_EQ(list.allState(), -1);
    EXPECT_EQ(ticked(list), QStringList({"Trip", "Family"}));
    EXPECT_EQ(list.apCheckedProjects().first().toMap().value("projectUuid"), QVariant("p1"));
    // One inner list for each ticked project, in the order of the projects, not one flat list of
    // keys.
    EXPECT_EQ(list.apKeyList(), (QVariantList{QVariant(QVariantList{QVariant("p1-k")}), QVariant(QVariantList{QVariant("p3-k")})}));
    // The mixed all-projects row ticks everything again; unticking it keeps the first project.
    list.toggleAll();
    EXPECT_EQ(list.allState(), 1);
    list.toggleAll();
    EXPECT_EQ(list.allState(), -1);
    EXPECT_EQ(ticked(list), QStringList({"Trip"}));
    EXPECT_FALSE(list.toggleProject(0)) << "the last ticked project stays";
    EXPECT_EQ(ticked(list), QStringList({"Trip"}));
    // A saved choice.
    list.checkApProjectsWithArray({QVariantMap{{"path", list.projects().at(2).path}}}, false);
    // The saved record is matched by its path and replaces the earlier ticks: Trip was ticked
    // before and no longer is.
    EXPECT_EQ(ticked(list), QStringList({"Family"}));
    list.checkApProjectsWithArray({}, false);
    // An empty saved choice may leave nothing ticked, which toggleProject() refuses to do; the
    // state is then mixed, not off.
    EXPECT_TRUE(ticked(list).isEmpty());
    EXPECT_EQ(list.allState(), -1);

    // A saved choice ticked before the list was read is ticked in it when it comes.
    const QList<ApertureProjects::Project> read = ApertureProjects::readProjects(newerLibrary(), 300);
    // This list has no projects yet, so it must hold the wanted path until setProjects() brings a
    // project to match it with.
    ApertureProjects waiting;
    waiting.checkApProjectsWithArray({QVariantMap{{"path", read.at(1).path}}}, false);
    waiting.setProjects(300, read);
    EXPECT_EQ(ticked(waiting), QStringList({"Garden"}));
    EXPECT_EQ(waiting.allState(), -1);
    EXPECT_FALSE(waiting.isAllProjects());
}

TEST(ApertureProjects, AnOlderLibraryListsNestedProjectsFlatAndLeavesEmptyOnesOut)
{
    const QString library = makeScratchFolder("aperture2") + "/Old.aplibrary";
    writeFile(library + "/A Trip.approject/Import.apimportgroup/x", "x");
    writeFile(library + "/Folder/B Home.approject/Import.apimportgroup/y", "y");
    writeFile(library + "/Folder/Deeper/C Work.approject/I.apimportgroup/z", "z");
    // A project folder with nothing in it, the one the expected list leaves out.
    QDir().mkpath(library + "/Empty.approject");
    writeFile(library + "/ApertureData.xml", "<plist/>");
    ApertureProjects list;
    list.setProjects(214, ApertureProjects::readProjects(library + "/ApertureData.xml", 214));
    EXPECT_EQ(names(list), QStringList({"A Trip", "B Home", "C Work"}));
    ASSERT_TRUE(list.toggleProject(0));
    // QVariantMap sorts its keys, so this order is fixed. An older library's record has no
    // projectUuid.
    EXPECT_EQ(list.apCheckedProjects().first().toMap().keys(), QStringList({"name", "path"}));
    EXPECT_TRUE(list.apKeyList().isEmpty());
    // No library: nothing listed, every project counts.
    ApertureProjects none;
    none.setProjects(0, ApertureProjects::readProjects(QString(), 0));
    EXPECT_TRUE(none.projects().isEmpty());
    EXPECT_TRUE(none.isAllProjects());
}

}  // namespace

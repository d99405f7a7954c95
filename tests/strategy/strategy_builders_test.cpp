// The criteria builders of the steps and the rows of the label tables.
#include "strategy/StrategyBuilders.h"
#include "strategy/StrategyKeys.h"
#include "strategy/StrategySteps.h"

#include <gtest/gtest.h>

namespace {

namespace b = strategy_builders;
namespace k = strategy_keys;

// Covers how the type and extension texts become criteria: each text sets its own flag, and the
// kindStruct pair 2 and 1 comes along only if at least one text was given.
TEST(StrategyBuilders, TypesAndExtensionsAddTheNotAliasKindOnlyWithAText)
{
    // With neither text the map stays empty, so a step that asks for no type adds no kind
    // condition by itself.
    EXPECT_TRUE(b::addToCriteria({}, QString(), QString()).isEmpty());
    const QVariantMap types = b::addToCriteria({}, "'PDF '", QString());
    EXPECT_TRUE(types.value("isType").toBool());
    EXPECT_FALSE(types.contains("isExtension"));
    EXPECT_EQ(types.value("kindStruct").toMap(), (QVariantMap{{"whichItem", 2}, {"whichItem2", 1}}));
}

// Size and content come with tag 2 but not for folders; name and creation date are asked for
// unless the songs are already matched by their tags.
TEST(StrategyBuilders, FinalCriteriaFollowTheSongsAndFoldersRules)
{
    struct Case {
        const char* name;
        QVariantMap given;
        int tag;
        bool name_;
        bool size;
    };
    // A folder search is told by the kindStruct pair 1 and 3, which is why tag 2 brings no size or
    // content here.
    const QVariantMap folders{{"isKind", true}, {"kindStruct", QVariantMap{{"whichItem", 1}, {"whichItem2", 3}}}};
    const QList<Case> cases{{"files, tag 1", {}, 1, true, false},
                            {"files, tag 2", {}, 2, true, true},
                            {"songs by tags, tag 2", {{"isSongName", true}}, 2, false, true},
                            {"folders, tag 2", folders, 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap criteria = b::addFinalCriteria(c.given, c.tag);
        // A missing key reads as false through toBool(), so these checks accept both an absent
        // flag and one set to false.
        EXPECT_EQ(criteria.value("isName").toBool(), c.name_);
        EXPECT_EQ(criteria.value("isCreated").toBool(), c.name_);
        EXPECT_EQ(criteria.value("isSize").toBool(), c.size);
        EXPECT_EQ(criteria.value("isContent").toBool(), c.size);
        if (c.size)
            EXPECT_FALSE(criteria.value("contentStruct").toMap().contains("skipDataAmount"));
    }
}

TEST(StrategyBuilders, LabelRowsAddLibraryPartsBehindTheirRecord)
{
    const QVariantMap folderRecord{{k::path, "/Volumes/D/A"}};
    const QVariantMap projects{{k::isAppSupport, true}, {k::isAperture, true}, {k::isAllProjects, false},
                               {k::apertureIconPath, "/icon"},
                               {k::apProjects, QVariantList{QVariantMap{{"name", "P1"}, {"path", "/p1"}, {"keyList", "k"}},
                                                            QVariantMap{{"name", "P2"}, {"path", "/p2"}},
                                                            QVariantMap{{"name", "P3"}, {"path", "/p3"}}}}};
    const QVariantMap itunes{{k::isAppSupport, true}, {k::isiTunes, true}, {k::isiPod, true}, {k::iPodName, "Pod"}};

    int notShow = -1;
    // A plain folder yields just its own row, and the index passed by pointer keeps the -1 that
    // means no row has to be hidden.
    EXPECT_EQ(b::getLocations({folderRecord}, &notShow, {}), (QVariantList{folderRecord}));
    EXPECT_EQ(notShow, -1);

    // The two versions lie on either side of the limit: a project's keyList reaches its row from
    // 300 on and is left out at 299.
    for (int version : {299, 300}) {
        SCOPED_TRACE(version);
        // The index is written through the pointer, so it must be reset or the second round would
        // start with the 1 left by the first.
        notShow = -1;
        QVariantList rows = b::getLocations({folderRecord, projects}, &notShow, {"/Apps/Aperture.app", version});
        // Two records give five rows: the folder at 0, the library at 1, then P1, P2 and P3 at 2
        // to 4. The library row is the one to hide, hence notShow is 1.
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(notShow, 1);
        EXPECT_EQ(rows.at(2).toMap().value(k::apertureName), "P1");
        EXPECT_EQ(rows.at(2).toMap().value(k::badgeIconPath), "/Apps/Aperture.app/Contents/Resources/a_newProject.tiff");
        EXPECT_EQ(rows.at(2).toMap().contains(k::keyList), version >= 300);
        // The hidden row is returned in a list of its own and taken out of rows, which shifts the
        // projects up by one; the checks on index 2 therefore come before this call.
        EXPECT_EQ(b::separeNotShowItems(rows, notShow).size(), 1);
        EXPECT_EQ(rows.size(), 4);  // the folder and the three projects
    }
    // The iPod gets a row right behind the iTunes record, so two records make three rows and the
    // folder moves from index 1 to 2.
    const QVariantList withPod = b::labelTableRows({itunes, folderRecord}, {});
    ASSERT_EQ(withPod.size(), 3);
    EXPECT_TRUE(withPod.at(1).toMap().value(k::isiPod).toBool());
    EXPECT_EQ(withPod.at(1).toMap().value(k::iPodName), "Pod");
    EXPECT_EQ(withPod.at(2).toMap(), folderRecord);
}

TEST(StrategyBuilders, DroppedSubLocationsGoUnderTheLocationHoldingThemByComponents)
{
    QVSVSMKeepRules keep;
    int beeps = 0;
    QVSVStrategyServices services;
    services.beep = [&beeps] { ++beeps; };
    keep.setServices(&services);
    struct Locations : QVSVStrategyLocations {
        int checkForLocations(QVariantList*) override { return 2; }
        QVariantList locationsArray() override
        {
            return {QVariantMap{{k::path, "/Volumes/D/Doc"}}, QVariantMap{{k::path, "/Volumes/D/Documents"}}};
        }
    } locations;
    keep.setScanListCntrl(&locations);
    // whichItems holds indexes into the locations array; 0 and 1 choose both folders, giving one
    // node for each.
    keep.setChosenLabel({{k::basketCriteria, QVariantMap{{"sorvaneLabelStruct", QVariantMap{{"whichItems", QVariantList{0, 1}}}}}}});
    ASSERT_EQ(keep.nodes().size(), 2);
    // "/Volumes/D/Documents/x" is not inside "/Volumes/D/Doc", though its text begins with it.
    keep.addItems({"/Volumes/D/Documents/x/y"});
    EXPECT_TRUE(keep.nodes().at(0).sublocations.isEmpty());
    EXPECT_EQ(keep.nodes().at(1).sublocations, QStringList{"/Volumes/D/Documents/x/y"});
    // Its parent is covered already: beep, nothing added; a sibling goes in.
    keep.addItems({"/Volumes/D/Documents/x", "/Volumes/D/Documents/z"});
    // One beep for the refused parent, although the same call still adds the sibling: a refused
    // path does not stop the rest of the drop.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(keep.nodes().at(1).sublocations, (QStringList{"/Volumes/D/Documents/x/y", "/Volumes/D/Documents/z"}));
    EXPECT_FALSE(keep.acceptsDropOn(0, "/Volumes/D/Documents/q"));
    EXPECT_TRUE(keep.acceptsDropOn(1, "/Volumes/D/Documents/q"));
    // The sub-locations of all nodes end up in one paths list: node 0 has none and node 1 has two.
    const QVariantMap criteria = keep.currChosenCriteria(QVariantMap{{k::basketCriteria, QVariantMap()}});
    const QVariantMap rule = criteria.value(k::basketCriteria).toMap().value("locationStruct").toMap();
    EXPECT_EQ(rule.value("whichItem"), 2);
    EXPECT_EQ(rule.value("path"), QString());
    EXPECT_EQ(rule.value("paths").toStringList().size(), 2);
    // Removing a location's row takes its sub-locations and keeps the location.
    keep.removeRows({{1, -1}});
    EXPECT_EQ(keep.nodes().size(), 2);
    EXPECT_TRUE(keep.nodes().at(1).sublocations.isEmpty());

    QVSVSMMarkCopyRules mark;
    mark.acceptDrop({"/Volumes/D/A/sub"});
    // Of these four only B is added: the first is a duplicate, the second lies inside an item
    // already held, and the third contains it. An item already in the list is not replaced by its
    // parent.
    mark.acceptDrop({"/Volumes/D/A/sub", "/Volumes/D/A/sub/deeper", "/Volumes/D/A", "/Volumes/D/B"});
    EXPECT_EQ(mark.items(), (QStringList{"/Volumes/D/A/sub", "/Volumes/D/B"}));
}

}  // namespace

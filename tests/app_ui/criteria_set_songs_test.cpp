// A criteria set of song criteria, imported from the Search menu into a search window and searched with
// its Search button: songs of every format the tag reader reads are grouped by their tags.
#include "app/documents/CriteriaSetExport.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/engine_readers/tag_bytes.h"
#include "tests/engine_readers/xiph_bytes.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QFileInfo>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace results_testing;

namespace {

// Builds small song files with known tags, writes a criteria set asking for equal song names and
// equal artists, and drives a search window through importing it and pressing Search. SearchWindow
// keeps one window for the whole test: open() comes first, import() brings the criteria in through
// the menu and the file panel, and searchGroups() runs the search and returns the groups. On its
// way searchGroups() also fills shownTags from the result list, then closes the result window so
// the next import starts from the search window again.
QByteArray mp3(const QByteArray& title, const QByteArray& artist, int frames)
{
    using namespace tag_bytes;
    // The zero byte before each text is the ID3v2 encoding byte for Latin-1. The tag is followed
    // by silent audio whose length comes from frames, so two songs with equal tags still differ as
    // files.
    return id3v2(3, frame23("TIT2", '\0' + title) + frame23("TPE1", '\0' + artist)) + silentMp3(frames);
}

QList<QByteArray> tags(const QByteArray& title, const QByteArray& artist)
{
    // Vorbis comments are NAME=value texts, which is why one list serves FLAC, Ogg Vorbis and Opus
    // alike.
    return {"TITLE=" + title, "ARTIST=" + artist};
}

// Same song name and same artist, among the formats of the song options.
QVariantMap sameSongCriteria(bool mp3, bool aac)
{
    // Only isMp3 and isAAC vary between the searches. With isAAC off the test expects just the MP3
    // pair; with it on, the FLAC, Ogg and Opus pairs are expected too.
    return {{"isSongName", true},
            {"songNameStruct", QVariantMap{{"isSame", true}}},
            {"isArtist", true},
            {"artistStruct", QVariantMap{{"isSame", true}}},
            {"songOptionsStruct", QVariantMap{{"isMp3", mp3}, {"isAAC", aac}, {"isReportDeads", false},
                                              {"isPlaylist", false}, {"playlistName", false}}}};
}

// The member order matters: prefs and alerts are constructed before documents and destroyed after
// it, so they are in place for as long as the controller lives.
struct SearchWindow {
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Last Criteria Used", QVariantMap()}}};
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    // Null until open() sets it. import() and searchGroups() use it unchecked, so open() must have
    // returned true first.
    QVSVSearchPanel* search = nullptr;
    // Keyed by file name without its folder, so names must be unique within the searched tree.
    QMap<QString, QString> shownTags;  // file name -> "song name / artist" as the last result list shows them

    bool open()
    {
        search = documents.newDocument()->searchPanel();
        // The hosting may still be null at first, so it is tested before isBuilt() is asked of it.
        if (!waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt()
                                    && search->startUpTerminated(); }, 10000))
            return false;
        search->panel()->activateWindow();
        QApplication::setActiveWindow(search->panel());
        QVSVWindowRegistry::shared().installMenuBar(search->panel());
        return true;
    }

    // Search ▸ Criteria ▸ Import, and the file chosen in its panel.
    bool import(const QString& file)
    {
        // The menus serve the key window, which a closed result window hands back.
        search->panel()->activateWindow();
        QApplication::setActiveWindow(search->panel());
        QMenu* searchMenu = menus.outlets().searchMenu;
        // Qt sends this signal only when a menu is about to pop up. The menus are never shown
        // here, so it is emitted by hand, for the Search menu and again for its submenu.
        emit searchMenu->aboutToShow();
        QAction* criteria = QVSVApplicationMenus::itemWithTag(searchMenu, 6);
        if (!criteria || !criteria->isEnabled() || !criteria->menu())
            return false;
        emit criteria->menu()->aboutToShow();
        const QString title = pl::localizedString("Import_Criteria");
        QAction* importItem = nullptr;
        // The item is found by its localized title, so the match holds in whatever language the
        // strings are loaded.
        for (QAction* item : criteria->menu()->actions())
            if (item->text() == title)
                importItem = item;
        if (!importItem)
            return false;
        importItem->trigger();
        QFileDialog* panel = testing_support::waitForFilePanel();
        if (!panel || panel->objectName() != "importCriteriaPanel")
            return false;
        testing_support::chooseInFilePanel(panel, file);
        return testing_support::waitForFilePanelEnd();
    }

    // The groups of the result window that one press on Search opens.
    QStringList searchGroups(const QString& root)
    {
        // Puts root in place of whatever folders the request held. The string is captured by
        // reference, so the caller's root must outlive the search.
        search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root)});
            return true;
        });
        QPushButton* button = search->outlets().searchBtn;
        // Failures come back as a one-item list that equals no expected groups, so the comparison
        // in the test prints the reason.
        if (!waitUntil([&] { return button->isEnabled(); }, 10000))
            return {"search button off"};
        QVSVSearchRoad& road = search->searchRoad()->road();
        // Counted before the click, so that only a window added by this search is accepted. The
        // lambda looks it up afresh each time and gives null until then, or when the newest window
        // is not a QVSVResultPanel.
        const size_t before = road.resultWindows().size();
        QTest::mouseClick(button, Qt::LeftButton);
        const auto window = [&]() -> QVSVResultPanel* {
            const auto windows = road.resultWindows();
            return windows.size() > before ? dynamic_cast<QVSVResultPanel*>(windows.back().window.get()) : nullptr;
        };
        if (!waitUntil([&] { return window() && window()->showWindowTerminated(); }, 60000))
            return {"no result window"};
        const QStringList groups = groupedPaths(*window()->resultList()->foundItemsCntrl(), root);
        // What the list's song columns show of each song.
        QVSVFoundItemsModel* model = window()->resultList()->model();
        shownTags.clear();
        // A missing column gives a negative index; every row is then skipped and shownTags stays
        // empty.
        const int title = model->columnOf("Song_Name"), artist = model->columnOf("Artist");
        for (int row = 0; row < model->rowCount(); ++row) {
            const QVSVFoundItemPtr item = model->itemAtRow(row);
            if (!item || title < 0 || artist < 0)
                continue;
            shownTags.insert(QFileInfo(item->nativePath()).fileName(),
                             model->index(row, title).data().toString() + " / " + model->index(row, artist).data().toString());
        }
        window()->panel()->close();
        // The count falling back to before shows that the road has let go of the window.
        if (!waitUntil([&] { return road.resultWindows().size() == before; }, 5000))
            return {"the result window stays"};
        QTest::qWait(50);  // the window's last queued call holds it until it runs
        return groups;
    }
};

}  // namespace

// Each pair has equal tags but different audio lengths, so only the tags can group it. The lone
// songs test both criteria together: lone.flac shares the title Wind with the Opus pair but has
// another artist, and lone.opus shares Tide with the Ogg pair but is by Nobody, so neither may
// join a group.
TEST(CriteriaSetSongs, ASongCriteriaSetGroupsSongsOfEveryFormatItsOptionsTake)
{
    using namespace xiph_bytes;
    // Pairs of equal tags and other audio, and one song of each format with tags of its own.
    const QString root = makeTree({{"one.mp3", mp3("Live Track", "Band", 12)},
                                   {"two.mp3", mp3("Live Track", "Band", 20)},
                                   {"one.flac", flacFile(tags("Harbour", "Band"), 10)},
                                   {"two.flac", flacFile(tags("Harbour", "Band"), 12)},
                                   {"one.ogg", oggVorbisFile(tags("Tide", "Band"), 1)},
                                   {"two.ogg", oggVorbisFile(tags("Tide", "Band"), 2)},
                                   {"one.opus", opusFile(tags("Wind", "Band"), 1)},
                                   {"two.opus", opusFile(tags("Wind", "Band"), 2)},
                                   {"lone.flac", flacFile(tags("Wind", "Other Band"), 10)},
                                   {"lone.opus", opusFile(tags("Tide", "Nobody"), 1)}});
    const struct {
        const char* name;
        bool mp3, aac;
        QStringList groups;
    } cases[] = {
        {"both.svcri", true, true, {"one.flac,two.flac", "one.mp3,two.mp3", "one.ogg,two.ogg", "one.opus,two.opus"}},
        {"mp3.svcri", true, false, {"one.mp3,two.mp3"}},
    };
    SearchWindow window;
    ASSERT_TRUE(window.open());
    const QString folder = testing_support::makeScratchFolder("song-sets");
    // Both cases run in the same window, so the second import has to replace the first one's
    // criteria: if isAAC stayed on, mp3.svcri would give four groups instead of one.
    for (const auto& c : cases) {
        const QString file = folder + "/" + c.name;
        ASSERT_TRUE(criteria_export::writeCriteriaSet(
            file, criteria_export::criteriaSetDocument(sameSongCriteria(c.mp3, c.aac), "songs", "1", "", ""), nullptr));
        ASSERT_TRUE(window.import(file)) << c.name;
        QStringList groups = window.searchGroups(root);
        // The expected lists are in alphabetical order, so the order in which the search finds
        // groups does not matter.
        groups.sort();
        EXPECT_EQ(groups, c.groups) << c.name;
    }
    // The song columns of the last list show the tags of the songs found.
    EXPECT_EQ(window.shownTags, (QMap<QString, QString>{{"one.mp3", "Live Track / Band"}, {"two.mp3", "Live Track / Band"}}));
    // The last case left only MP3 songs in shownTags. A third search with isAAC on again brings
    // back the other formats, and one song of each is checked for its tags.
    const QString file = folder + "/again.svcri";
    ASSERT_TRUE(criteria_export::writeCriteriaSet(
        file, criteria_export::criteriaSetDocument(sameSongCriteria(true, true), "songs", "1", "", ""), nullptr));
    ASSERT_TRUE(window.import(file));
    window.searchGroups(root);
    EXPECT_EQ(window.shownTags.value("two.flac"), "Harbour / Band");
    EXPECT_EQ(window.shownTags.value("one.ogg"), "Tide / Band");
    EXPECT_EQ(window.shownTags.value("two.opus"), "Wind / Band");
    window.search->window()->close();
    QTest::qWait(50);
}

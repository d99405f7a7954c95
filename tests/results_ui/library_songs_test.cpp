// Songs of a music library in a result window: a drag hands over no files for them, and a saved basket
// with a library rule fills only where the rule can be answered.
#include "baskets/QVSVBasketController.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/QVSVFoundItemsPasteboard.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "platform/scriptrunner.h"
#include "platform/strings.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"
#include "tests/results/results_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace results_testing;

namespace {

// An iTunes library of two songs of one content, and a folder with a plain file and its copy.
struct SongsAndFolder {
    // Builds everything on disk at construction: two songs of 900 equal bytes, the library's
    // property list naming them, and two files of 300 equal bytes. The sizes differ between the
    // pairs, so a duplicates search over both locations gives two separate groups of two, the four
    // rows the tests expect.
    SongsAndFolder()
    {
        const QString music = testing_support::makeScratchFolder("songs-library");
        folder = testing_support::makeScratchFolder("songs-folder");
        QVariantMap tracks;
        for (int id = 1; id <= 2; ++id) {
            const QString path = music + QStringLiteral("/iTunes Music/Song %1.mp3").arg(id);
            testing_support::writeFile(path, QByteArray(900, 's'));
            songFiles.append(path);
            // Each track is keyed by its id as text and carries the same id as a number inside.
            // Location is a file URL rather than a plain path, and it points at a file already
            // written above.
            tracks.insert(QString::number(id), QVariantMap{{"Track ID", qint64(id)},
                                                           {"Name", QStringLiteral("Song %1").arg(id)},
                                                           {"Track Type", "File"},
                                                           {"Location", library_fixtures::fileURL(path)}});
        }
        library = music + "/iTunes Music Library.xml";
        testing_support::writeFile(library, library_fixtures::plistXml({{"Tracks", tracks}}));
        for (const char* name : {"/x/a.txt", "/y/a.txt"})
            testing_support::writeFile(folder + QLatin1String(name), QByteArray(300, 'f'));
    }
    QString folder, library;
    // Filled in id order, Song 1 then Song 2, which is also the sorted order. A test can therefore
    // compare a sorted list of paths with it directly.
    QStringList songFiles;
};

class LibrarySongsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.library-songs-test")}, nullptr);
        // Only a raw pointer is handed over; the fixture keeps the ownership. It has to be set
        // before a test opens a window, since saved baskets are read from these preferences.
        SetGlobalPrefs(prefs.get());
    }
    // Runs after the test body's own panels are destroyed and before the prefs member is, so the
    // global pointer is cleared while its object still exists.
    void TearDown() override { SetGlobalPrefs(nullptr); }

    // Runs a duplicates search to its end, then opens a panel on the result and returns it once
    // its list and baskets are there. The checks inside are EXPECT because ASSERT needs a function
    // returning void; a failed wait is reported and the panel is still returned.
    std::unique_ptr<QVSVResultPanel> show(const QVariantList& locations, const QVariantMap& extraInfo = {})
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), locations, progress, window);
        // Goes in before showResult reads the info. An extra key replaces a value the search
        // stored under the same key.
        for (auto it = extraInfo.begin(); it != extraInfo.end(); ++it)
            run.info.insert(it.key(), it.value());
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        // Both conditions are needed: the row count shows that the list was really filled, the
        // ended job that no more rows are on their way.
        EXPECT_TRUE(waitUntil([&] {
            return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() > 0;
        }));
        auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
        // If the cast gave null, the condition stays false and the wait fails as an expectation
        // instead of crashing.
        EXPECT_TRUE(waitUntil([&] { return column && column->basketsCurrJobs(); }));
        panel->setShowWindowTerminated(true);
        return panel;
    }

    // A saved basket loaded with every window: the songs of the iTunes library.
    void saveLibraryBasket()
    {
        QVariantMap criteria{{"isiTunesLib", true},
                             {"iTunesLibStruct", QVariantMap{{"whichItem", 0}}},
                             {basket_keys::basketName, QStringLiteral("Library songs")},
                             {basket_keys::loadAlways, true}};
        // The basket's own id and the last id agree, both 3.
        QVariantMap baskets{{QStringLiteral("Library songs"),
                             QVariantMap{{basket_keys::basketId, 3}, {basket_keys::criteria, criteria}}},
                            {QStringLiteral("Last Basket id"), 3}};
        prefs->setObject(baskets, QStringLiteral("Baskets"));
    }

    // Returns the first basket with this title, or null when there is none, so a caller can poll
    // it while the baskets are still being made.
    static std::shared_ptr<QVSVBasketController> basketNamed(QVSVResultPanel& panel, const QString& name)
    {
        auto* column = dynamic_cast<QVSVBasketCntrl*>(panel.basketCntrl());
        for (int index = 0; index < column->basketsCount(); ++index)
            if (column->basketAtIndex(index)->title() == name)
                return column->basketAtIndex(index);
        return nullptr;
    }

    std::unique_ptr<QVSVPreferences> prefs;
};

}  // namespace

TEST_F(LibrarySongsTest, ADragOfLibrarySongsHandsOverTheirIdentitiesButNoFiles)
{
    SongsAndFolder fixture;
    auto panel = show({library_fixtures::iTunesLocation(fixture.library), testing_support::folderLocation(fixture.folder)});
    QVSVFoundItemsModel* model = panel->resultList()->model();
    // Two songs and two plain files. The exact count matters below, where four ids but only two
    // files are expected.
    ASSERT_EQ(model->rowCount(), 4);
    QModelIndexList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, 0));
    // mimeData gives its caller the ownership of the new object, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(model->mimeData(rows));
    ASSERT_TRUE(drag);
    QStringList files;
    for (const QUrl& url : drag->urls())
        files.append(url.toLocalFile());
    // Sorted so that the check does not depend on the order in which the search lists its groups.
    files.sort();
    EXPECT_EQ(files, QStringList({fixture.folder + "/x/a.txt", fixture.folder + "/y/a.txt"}))
        << "the songs stay their library's";
    QList<quint64> ids;
    ASSERT_TRUE(QVSVFoundItemsPasteboard::decode(drag.get(), panel->windowId(), &ids));
    EXPECT_EQ(ids.size(), 4) << "every dragged item, songs included";
    panel->windowWillClose();
}

TEST_F(LibrarySongsTest, ASavedLibraryBasketFillsOnlyInASearchOfSeveralLocations)
{
    SongsAndFolder fixture;
    saveLibraryBasket();
    {
        // The library alone: one location, so the rule cannot tell the library's songs from the rest.
        auto panel = show({library_fixtures::iTunesLocation(fixture.library)});
        // Waiting for the end of the fill gives the emptiness checks their meaning: a basket still
        // filling would be empty too.
        ASSERT_TRUE(waitUntil([&] {
            auto made = basketNamed(*panel, QStringLiteral("Library songs"));
            return made && !made->isFilling();
        })) << "a saved basket marked to load always is there from the start";
        std::shared_ptr<QVSVBasketController> basket = basketNamed(*panel, QStringLiteral("Library songs"));
        EXPECT_TRUE(basket->items().empty());
        EXPECT_EQ(basket->totals().values().count, 0);
        panel->windowWillClose();
    }
    // The same fixture and the same saved basket, now with the folder as a second location; only
    // the number of locations differs from the block above.
    auto panel = show({library_fixtures::iTunesLocation(fixture.library), testing_support::folderLocation(fixture.folder)});
    ASSERT_TRUE(waitUntil([&] {
        auto made = basketNamed(*panel, QStringLiteral("Library songs"));
        return made && !made->isFilling() && !made->items().empty();
    }));
    std::shared_ptr<QVSVBasketController> basket = basketNamed(*panel, QStringLiteral("Library songs"));
    QStringList songs;
    for (const QVSVFoundItemPtr& item : basket->items())
        songs.append(item->nativePath());
    songs.sort();
    EXPECT_EQ(songs, fixture.songFiles);
    panel->windowWillClose();
}

TEST_F(LibrarySongsTest, MarkingLibraryItemsTagsThemWithTheJobsKeywordAndTakesThemOffTheList)
{
    // Library items are marked for their application rather than moved: one script with their ids and
    // the keyword of the job (masters to the trash here), then the window lets them go.
    SongsAndFolder fixture;
    auto panel = show({library_fixtures::iTunesLocation(fixture.library), testing_support::folderLocation(fixture.folder)},
                      {{search_result_keys::isMasterImages, true}});
    QVSVFoundItemsModel* model = panel->resultList()->model();
    ASSERT_EQ(model->rowCount(), 4);
    // The songs are picked out by their track id: the plain files have none, or an empty one. Two
    // of the four rows remain.
    QVSVFoundItemList library;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->itemAtRow(row)->trackID().isValid() && !model->itemAtRow(row)->trackID().toString().isEmpty())
            library.push_back(model->itemAtRow(row));
    ASSERT_EQ(library.size(), 2u);
    // The runner keeps the scripts it is given, so the test can read what was asked for. The local
    // shared_ptr keeps it alive after it is uninstalled.
    auto runner = std::make_shared<pl::RecordingScriptRunner>();
    pl::setScriptRunner(runner);
    // Starts as false, so the true expected below can only have been set by the call.
    bool masters = false;
    const bool done = panel->resultList()->foundItemsCntrl()->markApertureItems(library, true, &masters);
    // Uninstalled before the first check, as a failed ASSERT leaves the test at once and would
    // otherwise leave this runner in place for later tests.
    pl::setScriptRunner(nullptr);
    EXPECT_TRUE(done);
    EXPECT_TRUE(masters);
    ASSERT_EQ(runner->scripts().size(), 1);
    const QString script = runner->scripts().first();
    EXPECT_TRUE(script.contains(pl::localizedString(QStringLiteral("Duplicate_Master_to_trash"), QStringLiteral("Aperture"))))
        << script.toStdString();
    for (const QVSVFoundItemPtr& item : library)
        EXPECT_TRUE(script.contains(item->trackID().toString())) << script.toStdString();
    // The rows may go after the call has returned, so their number is waited for: four less the
    // two songs leaves two.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; })) << "the marked items leave the list";
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_TRUE(model->itemAtRow(row)->path().startsWith(fixture.folder));
    panel->windowWillClose();
}

// Burning from a result window: the toolbar's Burn and the Result menu open the sheet; the list's
// preparation hands over its items; the setup panel writes an image that is read back.
#include "actions/ui/QVBurn.h"
#include "actions/ui/QVBurnProgressPanel.h"
#include "actions/ui/QVBurnSetupPanel.h"
#include "app/menus/QVSVMenuValidation.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/disc.h"
#include "platform/strings.h"
#include "results/QVSVBurnPreparation.h"
#include "results/QVSVPathChecks.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultListBurn.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "tests/burn/burn_support.h"
#include "tests/common/answering_alerts.h"
#include "tests/engine_music_libraries/library_fixtures.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "tests/results/results_support.h"

#include "ui_BurnPanel.h"
#include "ui_BurnProgress.h"
#include "ui_BurnSetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

#include <set>

using namespace results_testing;
using namespace burn_testing;

namespace {

// Collects what the preparation hands over, as the sheet would.
class RecordingSheet : public QVSVBurnSheet {
public:
    // Each call replaces the items, size and info of the one before, so a check after a second
    // preparation sees the second hand-over. The call count is the exception: it keeps adding up.
    void setBurnItems(const QVSVFoundItemList& items, quint64 size, const QVariantMap& info) override
    {
        handed = items;
        totSize = size;
        otherInfo = info;
        ++handOvers;
    }
    bool wasStopped() const override { return stopped; }
    QVSVFoundItemList handed;
    quint64 totSize = 0;
    QVariantMap otherInfo;
    // Counts empty hand-overs too, which is how a case tells "handed over nothing" from "never
    // called".
    int handOvers = 0;
    bool stopped = false;
};

// Holds what a case needs around one result window. A case first calls show() or showLocations(),
// then either runs prepare() against a RecordingSheet or drives the real sheet through burn().
// list() and burn() go through panel, so they must not be called before a window is shown or after
// panel is reset.
class BurnSheetTest : public ::testing::Test {
protected:
    // The presenter is handed to the shared error delegate, and alerts is a bare pointer kept
    // beside it so that a case can change the next answer. A case that sets a presenter of its own
    // must stop using alerts.
    void SetUp() override
    {
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.burn-test")}, nullptr);
        SetGlobalPrefs(prefs.get());
        auto made = std::make_unique<AnsweringAlerts>();
        alerts = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    // The window goes first, while the preferences and the presenter it may still use are in
    // place. The global preferences pointer is cleared here, before prefs itself is destroyed with
    // the fixture.
    void TearDown() override
    {
        panel.reset();
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }

    void show(const QString& root, const QVariantMap& criteria = duplicateCriteria())
    {
        showLocations({testing_support::folderLocation(root)}, criteria);
    }
    // Runs the search to its end, puts its result into a new window and comes back when the window
    // is at rest. It returns void because ASSERT_TRUE needs that; a failed assertion leaves this
    // helper, not the case that called it.
    void showLocations(const QVariantList& locations, const QVariantMap& criteria = duplicateCriteria())
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, locations, progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(1000, 640);
        panel->panel()->show();
        QApplication::setActiveWindow(panel->panel());
        // Rows are required as well as a finished job, so the locations must give at least one
        // found item; a search without a result would wait here until the time runs out.
        ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() > 0; }));
        // The baskets' fills read the items' files too: a file a case removes afterwards is then found
        // gone by the burn alone.
        auto* column = static_cast<QVSVBasketCntrl*>(panel->basketCntrl());
        ASSERT_TRUE(waitUntil([&] { return !column->isWorking() && list()->listIsFree(); }));
        // The window checks the paths it shows on a worker: a file removed before that check is done would
        // be said gone by the window, not by the burn.
        ASSERT_TRUE(waitUntil([] { return QVSVPathChecks::shared().atRest(); }));
        // Delivers the events still queued once the workers are at rest, so that a case starts
        // with a window that has already taken them in.
        QApplication::processEvents();
        panel->setShowWindowTerminated(true);
    }
    QVSVResultList* list() const { return panel->resultList(); }
    // Null until the list has a burn road, which is why cases assert burn() after clicking Burn
    // and before they touch the sheet.
    QVBurn* burn() const { return list()->burnRoad() ? list()->burnRoad()->burn() : nullptr; }

    // The preparation on this thread, with the alerts of the application.
    void prepare(RecordingSheet& sheet, const QVariantMap& options)
    {
        // The two callbacks keep questions and plain alerts apart. The answer is read from alerts
        // when a question is asked, so a case can change alerts->answer between two preparations.
        QVSVBurnAlerts answers;
        answers.askToTheUser = [this](const QVariantMap& question) {
            asked.append(question);
            return alerts->answer;
        };
        answers.showError = [this](const QVariantMap& alert) { shown.append(alert); };
        // The preparation is a temporary that is gone when this statement ends, so the sheet must
        // have been called by then; the cases check it directly after prepare() without waiting.
        QVSVBurnPreparation(list()->foundItemsCntrl(), &sheet, answers)
            .doContinueBurn(options, list()->foundItemsCntrl()->items());
    }

    std::unique_ptr<QVSVPreferences> prefs;
    AnsweringAlerts* alerts = nullptr;
    std::unique_ptr<QVSVResultPanel> panel;
    // These grow over all preparations of a case and are not cleared between them, so a count
    // checked late in a case includes the earlier alerts.
    QList<QVariantMap> asked, shown;
};

// Answers each alert with the next of its answers (the default button once none is left) and keeps the
// titles of the questions and of the plain alerts apart.
class ScriptedAlerts : public AlertPresenter {
public:
    // An alert with two or more buttons counts as a question, one with fewer as a plain alert.
    // Both take an answer from the list: with answers {1, 0} the first alert gets 1, the second 0
    // and a third the default 1.
    int runModal(AlertRequest& request) override
    {
        (request.buttons.size() > 1 ? asked : shown).append(request.title);
        return answers.isEmpty() ? 1 : answers.takeFirst();
    }
    // A sheet gives no answer back, so it is noted as a plain alert and uses up none of the
    // scripted answers.
    void beginSheet(AlertRequest request, QWidget*) override { shown.append(request.title); }
    QList<int> answers;
    QStringList asked, shown;
};

// An "Errors" text as an alert shows it.
QString errorsTitle(const QString& key, const QStringList& names = {})
{
    // The names fill the placeholders of the localized text, so a case compares whole titles,
    // counts included, and not just keys.
    return FillPlaceholders(pl::localizedString(key, QStringLiteral("Errors")), names);
}

// Answers the burn setup panel with an image file as the destination; the panel runs modally, so it is
// answered from inside its own event loop.
class ImageDestination {
public:
    // Takes a function and not a QVBurn pointer because the burn and its setup panel are looked up
    // anew at each tick; the panel may not exist yet when this object is made. It has to be
    // created before the click that opens the panel, since that click may not return until the
    // panel is answered.
    ImageDestination(std::function<QVBurn*()> burn, const QString& image)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, burn, image] {
            QVBurnSetupPanel* setup = burn() ? burn()->setupPanel() : nullptr;
            if (answered || !setup || !setup->setupPanel() || !setup->setupPanel()->isVisible())
                return;
            // Set before the clicks below: if one of them runs an event loop, the timer can fire
            // again while the panel is still visible, and the panel would be filled in twice.
            answered = true;
            Ui::BurnSetup& ui = setup->ui();
            ui.destinationPopUp->setCurrentIndex(ui.destinationPopUp->findData("image"));
            ui.imagePathFld->clear();
            // The path is typed, and the field cleared before it, so that a path already proposed
            // there does not end up in front of the wanted one.
            QTest::keyClicks(ui.imagePathFld, image);
            QTest::mouseClick(ui.burnBtn, Qt::LeftButton);
        });
        timer.start();
    }
    // Stays false if the setup panel was never seen, which lets a case check that no disc was
    // asked for.
    bool answered = false;

private:
    // A member, so the ticks stop when this object goes and its captured this is not used
    // afterwards.
    QTimer timer;
};

}  // namespace

// Four preparations run on one window, and the state on disk carries over: the file removed for
// the second is still gone for the third and fourth.
TEST_F(BurnSheetTest, ThePreparationHandsOverTheLargestFirstAndAsksAboutGoneFiles)
{
    // Three pairs of equal files, so that the duplicate search lists all six. Their sizes add up
    // to 2 x 10 + 2 x 300 + 2 x 40 = 700, the total checked below.
    const QString root = makeTree({{"a/ten.txt", QByteArray(10, 'a')}, {"b/ten.txt", QByteArray(10, 'a')},
                                   {"a/big.txt", QByteArray(300, 'b')}, {"b/big.txt", QByteArray(300, 'b')},
                                   {"a/mid.txt", QByteArray(40, 'c')}, {"b/mid.txt", QByteArray(40, 'c')}});
    show(root);
    RecordingSheet sheet;
    prepare(sheet, {{"discName", "D"}, {"option", 0}, {"preserveDirOption", 0}});
    std::vector<quint64> sizes;
    for (const QVSVFoundItemPtr& item : sheet.handed)
        sizes.push_back(item->size());
    // The tree is written with the small pair first, so this order cannot come from the order of
    // creation.
    EXPECT_EQ(sizes, (std::vector<quint64>{300, 300, 40, 40, 10, 10}));
    EXPECT_EQ(sheet.totSize, 700u);
    EXPECT_FALSE(sheet.otherInfo.value("containsFolders").toBool()) << "a search for files only";
    EXPECT_TRUE(asked.isEmpty());

    // One file gone: one question without a count; Continue hands over the others.
    ASSERT_TRUE(QFile::remove(root + "/b/mid.txt"));
    prepare(sheet, {{"option", 0}});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().value("string").toString(), "Not_Found_Sing");
    // The question about a single file has a text of its own without a placeholder, so no names go
    // with it.
    EXPECT_TRUE(asked.front().value("additionName").toStringList().isEmpty());
    EXPECT_EQ(sheet.handed.size(), 5u);

    // Cancel burns nothing.
    alerts->answer = 0;
    // The missing file raises the question again, this time answered with 0. The sheet is still
    // called, with no items and a size of 0, so that it learns the preparation is over.
    prepare(sheet, {{"option", 0}});
    EXPECT_TRUE(sheet.handed.empty());
    EXPECT_EQ(sheet.totSize, 0u);

    // No candidate for the option: the alert, and an empty hand-over.
    prepare(sheet, {{"option", 2}});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().value("string").toString(), "No_Items_To_Move");
    // One hand-over for each of the four preparations: complete, without the gone file, cancelled,
    // and without candidates.
    EXPECT_EQ(sheet.handOvers, 4);
}

TEST_F(BurnSheetTest, ASearchWithFoldersHandsOverTheItemsGroupedByTheirFolders)
{
    const QString root = makeTree({{"a/Photos/x.jpg", QByteArray(100, 'x')}, {"b/Photos/x.jpg", QByteArray(100, 'x')}});
    // Searching by equal names, not by equal content, lets the two Photos folders match each other
    // just as the two x.jpg files do.
    show(root, {{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}});
    RecordingSheet sheet;
    prepare(sheet, {{"discName", "D"}, {"option", 0}, {"preserveDirOption", 1}});
    EXPECT_TRUE(sheet.otherInfo.value("containsFolders").toBool());
    // The option given to the preparation must reach the sheet unchanged in the info map, beside
    // the containsFolders entry that the preparation works out.
    EXPECT_EQ(sheet.otherInfo.value("preserveDirOption").toInt(), 1);
    QStringList handed;
    for (const QVSVFoundItemPtr& item : sheet.handed)
        handed.append(QDir(root).relativeFilePath(item->nativePath()));
    // Sorted because this case is about which items are handed over, not about their order.
    handed.sort();
    EXPECT_EQ(handed, (QStringList{"a/Photos", "b/Photos"})) << "a file inside a chosen folder goes with its folder";
}

// Follows the whole road with real widgets: toolbar button, sheet, setup panel, image file,
// progress panel. The image is then unpacked and compared byte for byte with what was listed.
TEST_F(BurnSheetTest, TheToolbarsBurnWritesTheListToAnImageThatReadsBack)
{
    if (!haveXorriso())
        GTEST_SKIP() << "xorriso is not installed";
    const QString root = makeTree({{"a/photo.jpg", QByteArray(3000, 'p')}, {"b/photo.jpg", QByteArray(3000, 'p')},
                                   {"c/note.txt", QByteArray(500, 'n')}, {"d/note.txt", QByteArray(500, 'n')}});
    show(root);
    QVSVResultToolbar* toolbar = panel->toolbar();
    auto* burnButton = qobject_cast<QAbstractButton*>(toolbar->itemView(QVSVResultToolbar::kBurnTag));
    ASSERT_TRUE(burnButton && burnButton->isEnabled());
    QTest::mouseClick(burnButton, Qt::LeftButton);
    ASSERT_TRUE(burn());
    Ui::BurnPanel& sheet = burn()->ui();
    ASSERT_TRUE(burn()->panel()->isVisible());
    EXPECT_EQ(sheet.countFld->text(), "4");
    // No flagged item: Burn stays off for that option.
    QTest::mouseClick(sheet.flaggedCell, Qt::LeftButton, {}, QPoint(6, sheet.flaggedCell->height() / 2));
    // Choosing another option counts the parked items again at once. None is flagged, so the count
    // falls from 4 to 0 and Continue is disabled until the option for all items is chosen again.
    EXPECT_EQ(sheet.countFld->text(), "0");
    EXPECT_FALSE(sheet.continueBtn->isEnabled());
    QTest::mouseClick(sheet.allCell, Qt::LeftButton, {}, QPoint(6, sheet.allCell->height() / 2));
    EXPECT_TRUE(sheet.continueBtn->isEnabled());
    QTest::keyClicks(sheet.nameFld, "Doubles");

    QTemporaryDir out;
    const QString image = out.filePath("Doubles.iso");
    // Both the answering timer and the signal spy must be in place before Continue is clicked, as
    // the setup panel and even the end of the burn may come while that click is still being
    // handled.
    ImageDestination destination([this] { return burn(); }, image);
    QSignalSpy ended(burn(), &QVBurn::burnDidEnd);
    QTest::mouseClick(sheet.continueBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 120000));
    EXPECT_TRUE(destination.answered);
    EXPECT_FALSE(burn()->panel()->isVisible()) << "the sheet ended";

    Ui::BurnProgress& progress = burn()->progressPanel()->ui();
    EXPECT_TRUE(burn()->progressPanel()->progressPanel()->isVisible());
    EXPECT_EQ(progress.progressBar->value(), 100) << progress.statusFld->text().toStdString();
    EXPECT_TRUE(progress.leftOutFld->isHidden()) << progress.leftOutFld->toPlainText().toStdString();
    EXPECT_TRUE(progress.closeBtn->isEnabled());
    QTest::mouseClick(progress.closeBtn, Qt::LeftButton);

    const QString extracted = extractImage(image, out.path());
    ASSERT_FALSE(extracted.isEmpty());
    // The items come from four folders but land side by side at the top of the disc. Two files
    // named photo.jpg would collide there, so the second becomes "photo 1.jpg"; the same goes for
    // note.txt.
    EXPECT_EQ(treeOf(extracted), (std::map<QString, QByteArray>{{"photo.jpg", QByteArray(3000, 'p')},
                                                               {"photo 1.jpg", QByteArray(3000, 'p')},
                                                               {"note.txt", QByteArray(500, 'n')},
                                                               {"note 1.txt", QByteArray(500, 'n')}}));
    EXPECT_TRUE(QFileInfo::exists(root + "/a/photo.jpg")) << "burning never touches the items";
}

// While the sheet is open the list must refuse a second burn and the window must refuse to close;
// after Cancel both are possible again and no items stay parked.
TEST_F(BurnSheetTest, TheResultMenuOpensTheSheetAndCancelDropsTheParkedItems)
{
    const QString root = makeTree({{"a/x.txt", QByteArray(100, 'x')}, {"b/x.txt", QByteArray(100, 'x')}});
    show(root);
    QMenu menu;
    QAction* burnItem = menu.addAction(QStringLiteral("Burn"));
    // The menu server recognises the entry by its tag, so a bare menu with one tagged action is
    // enough to have it validated and connected.
    burnItem->setProperty("tag", menu_validation::result_menu::kBurnTag);
    QVSVWindowRegistry::shared().menuServer(panel->panel())(QVSVWindowRegistry::MenuRole::Result, &menu);
    ASSERT_TRUE(burnItem->isEnabled());
    burnItem->trigger();
    ASSERT_TRUE(burn() && burn()->panel()->isVisible());
    EXPECT_EQ(burn()->ui().countFld->text(), "2");
    EXPECT_FALSE(list()->burnAction()) << "one burn at a time";
    EXPECT_FALSE(panel->windowShouldClose()) << "the window stays while its burn sheet is open";
    QTest::mouseClick(burn()->ui().cancelBtn, Qt::LeftButton);
    EXPECT_FALSE(burn()->panel()->isVisible());
    // Starts at -1 so that the 0 expected below proves the call wrote a count, and is not just the
    // starting value.
    int count = -1;
    list()->burnRoad()->sizeOfParkedItemsWithFlagOption(0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(panel->windowShouldClose());
    EXPECT_TRUE(list()->burnAction()) << "the list is free again";
}

namespace {

// Songs of an iTunes library, all of one content, beside a folder of copies of a plain file; a single song
// gets a copy in the folder, so that it has a duplicate. Answers the locations to search.
struct LibraryAndFolder {
    // Writes the library and the folder so that each file has a duplicate. Two or more songs match
    // each other, while a single song matches its copy. The plain files match among themselves, so
    // files must be 0 or at least 2; one alone would not be found.
    LibraryAndFolder(int songs, int files)
    {
        const QString music = testing_support::makeScratchFolder("burn-library");
        folder = testing_support::makeScratchFolder("burn-folder");
        const QByteArray song(900, 's');
        QVariantMap tracks;
        for (int id = 1; id <= songs; ++id) {
            const QString path = music + QStringLiteral("/iTunes Music/Song %1.mp3").arg(id);
            testing_support::writeFile(path, song);
            songFiles.append(path);
            tracks.insert(QString::number(id), QVariantMap{{"Track ID", qint64(id)},
                                                           {"Name", QStringLiteral("Song %1").arg(id)},
                                                           {"Track Type", "File"},
                                                           {"Location", library_fixtures::fileURL(path)}});
        }
        library = music + "/iTunes Music Library.xml";
        testing_support::writeFile(library, library_fixtures::plistXml({{"Tracks", tracks}}));
        if (songs == 1) {
            // Added before the plain files, so copies.last() is this copy only when files is 0.
            // With one song and no files, removing the last copy therefore removes the song's only
            // duplicate.
            copies.append(folder + "/Song 1 copy.mp3");
            testing_support::writeFile(copies.last(), song);
        }
        for (int i = 0; i < files; ++i) {
            copies.append(folder + QStringLiteral("/f%1/a.txt").arg(i));
            testing_support::writeFile(copies.last(), QByteArray(300, 'f'));
        }
    }
    QVariantList locations() const { return {library_fixtures::iTunesLocation(library), testing_support::folderLocation(folder)}; }

    QString folder, library;
    QStringList songFiles;
    QStringList copies;  // the files of the folder
};

}  // namespace

TEST_F(BurnSheetTest, LibrarySongsAreLeftOffTheDiscAndTheUsersAnswersDecideTheRest)
{
    if (!haveXorriso())
        GTEST_SKIP() << "xorriso is not installed";
    using Titles = QList<std::pair<QString, QStringList>>;
    // The expected alerts as key and names. The plural text takes the count as its placeholder,
    // while the singular ones take none.
    const std::pair<QString, QStringList> twoSongs{"No_Burned_Music_Collect_Plur", {"2"}};
    const std::pair<QString, QStringList> oneSong{"No_Burned_Music_Collect_Sing", {}};
    const std::pair<QString, QStringList> oneGone{"Not_Found_Sing", {}};
    struct Case {
        const char* what;
        int songs, files;
        bool oneFileGone;  // the folder's last file is removed after the search
        QList<int> answers;
        Titles asked, shown;
        std::set<QString> disc;  // what the disc holds; empty: nothing is burnt
    };
    // In the second case five items are listed: two songs and three copies of a.txt. The songs are
    // left out after the first question and the removed f2/a.txt after the second, so two files
    // reach the disc. In the last case the song is left out and its copy is gone, so nothing
    // remains to continue with and the user is told instead of asked.
    const QList<Case> cases{
        {"Continue burns the files without the songs", 2, 2, false, {1}, {twoSongs}, {}, {"a.txt", "a 1.txt"}},
        {"Continue to both questions", 2, 3, true, {1, 1}, {twoSongs, oneGone}, {}, {"a.txt", "a 1.txt"}},
        {"Cancel to the question about the gone file", 2, 3, true, {1, 0}, {twoSongs, oneGone}, {}, {}},
        {"Cancel to the songs' question asks nothing more", 2, 3, true, {0}, {twoSongs}, {}, {}},
        {"only songs: told after an empty hand-over", 2, 0, false, {}, {}, {twoSongs}, {}},
        {"a song and a gone file: told about each", 1, 0, true, {}, {}, {oneSong, oneGone}, {}},
    };
    auto titles = [](const Titles& keys) {
        QStringList all;
        for (const auto& [key, names] : keys)
            all.append(errorsTitle(key, names));
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LibraryAndFolder fixture(c.songs, c.files);
        showLocations(fixture.locations());
        // Removed after the search and after the window's own checks, so the file is still listed
        // and counted and is found missing by the burn.
        if (c.oneFileGone) {
            ASSERT_TRUE(QFile::remove(fixture.copies.last()));
        }
        // Makes sure the case tests what it says: were the songs not recognised as library songs,
        // they would be burnt like plain files.
        int songsInList = 0;
        for (const QVSVFoundItemPtr& item : list()->foundItemsCntrl()->allItems())
            songsInList += item->isSyncSong() ? 1 : 0;
        ASSERT_EQ(songsInList, c.songs) << "the library's songs are in the result";

        // A new presenter for each case, set once the window is shown, so that the titles
        // collected belong to this burn and the answers start from the first.
        auto made = std::make_unique<ScriptedAlerts>();
        ScriptedAlerts* answering = made.get();
        answering->answers = c.answers;
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));

        auto* burnButton = qobject_cast<QAbstractButton*>(panel->toolbar()->itemView(QVSVResultToolbar::kBurnTag));
        ASSERT_TRUE(burnButton && burnButton->isEnabled());
        QTest::mouseClick(burnButton, Qt::LeftButton);
        ASSERT_TRUE(burn() && burn()->panel()->isVisible());
        Ui::BurnPanel& sheet = burn()->ui();
        // Before Continue the sheet still counts songs and gone files. Two songs and three files
        // give 5; one song without files gives 2, the song and its copy.
        EXPECT_EQ(sheet.countFld->text(), QString::number(c.songs + c.files + (c.songs == 1 ? 1 : 0)));
        QTemporaryDir out;
        const QString image = out.filePath("Songs.iso");
        ImageDestination destination([this] { return burn(); }, image);
        QSignalSpy ended(burn(), &QVBurn::burnDidEnd);
        QTest::mouseClick(sheet.continueBtn, Qt::LeftButton);
        // The end of the burn is not enough to wait for: the plain alerts may come after an empty
        // hand-over, so the road must be free too before the titles are compared.
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty() && !list()->burnRoad()->isBusy(); }, 120000));

        EXPECT_EQ(answering->asked, titles(c.asked));
        EXPECT_EQ(answering->shown, titles(c.shown));
        EXPECT_EQ(sheet.countFld->text(), QString::number(c.disc.size())) << "the number handed over";
        // The setup panel must not appear when nothing is left to burn, whether after a Cancel or
        // because all items were left out.
        EXPECT_EQ(destination.answered, !c.disc.empty()) << "a disc is asked for only with something to burn";
        if (!c.disc.empty()) {
            QTest::mouseClick(burn()->progressPanel()->ui().closeBtn, Qt::LeftButton);
            const QString extracted = extractImage(image, out.path());
            ASSERT_FALSE(extracted.isEmpty());
            std::set<QString> names;
            for (const auto& [name, bytes] : treeOf(extracted))
                names.insert(name);
            EXPECT_EQ(names, c.disc);
        }
        EXPECT_TRUE(QFileInfo::exists(fixture.songFiles.first())) << "burning never touches the items";
        // Closes this case's window before the next search. Do not run the event loop between this
        // line and the end of the loop body: the timer of destination asks burn(), which goes
        // through panel.
        panel.reset();
    }
}

namespace {

// A list that reports two parked items of 4096 bytes and ignores the request to continue. No
// hand-over ever comes, so a sheet using it stays in its preparation.
class IdleList : public QVBurnListDelegate {
public:
    quint64 sizeOfParkedItemsWithFlagOption(int, int* foundCount) override
    {
        *foundCount = 2;
        return 4096;
    }
    void doContinueBurn(const QVariantMap&) override {}
};

}  // namespace

// The sheet goes with the window it was given to, here while it prepares: nothing updates its fields after.
TEST(BurnSheetLifetime, ASheetGoneWithItsWindowIsNoLongerUpdated)
{
    // Declared before the burn so that it outlives it, as the burn is given a plain pointer to it.
    IdleList list;
    QVBurn burn;
    auto* window = new QWidget;
    window->show();
    burn.showPanelWithDict(window, &list);
    burn.performAction(1);
    delete window;
    EXPECT_FALSE(burn.panel());
    // Nothing is checked after this wait: a tick that still reached for a deleted field would
    // bring the test down here.
    QTest::qWait(600);  // several of the progress timer's ticks
}

// A drive holding a used rewritable disc: the setup panel asks before it erases it, and erases it only
// when the user agrees; then the disc is taken for the burn.
TEST(BurnSetupErase, AUsedRewritableDiscIsErasedOnlyAfterTheUserAgrees)
{
    auto made = std::make_unique<AnsweringAlerts>();
    AnsweringAlerts* alerts = made.get();
    QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    // Counts the attempts to erase, failed ones included. It and eraseWorks are captured by
    // reference, so the case can change the outcome between two clicks.
    int erased = 0;
    bool eraseWorks = true;
    // The first function lists the drives and the second opens one by its address. Both are
    // replaced here, so the case needs no real drive and can erase nothing real.
    QVBurnSetupPanel::setDrives(
        {[] { return QList<pl::DiscDriveInfo>{{QStringLiteral("/dev/sr9"), QStringLiteral("Test drive")}}; },
         [&](const QString& address, QString*) {
             EXPECT_EQ(address, QStringLiteral("/dev/sr9"));
             return pl::DiscRecorder::erasableStandIn(QStringLiteral("Test drive"), 700ull * 1000 * 1000, [&](QString* error) {
                 ++erased;
                 if (!eraseWorks && error)
                     *error = QStringLiteral("medium error");
                 return eraseWorks;
             });
         }});
    // Undoes both replacements even when an assertion leaves the test early. It is declared after
    // the variables the drive functions refer to, so it runs before those are destroyed.
    struct Restore {
        ~Restore()
        {
            QVBurnSetupPanel::setDrives({});
            QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        }
    } restore;

    QVBurnSetupPanel setup;
    QVBurnSetupRequest request;
    request.discName = QStringLiteral("Doubles");
    request.currSizeToBurn = 4096;
    setup.prepareForDisc(request);
    setup.setupPanel()->show();
    Ui::BurnSetup& ui = setup.ui();
    ASSERT_EQ(ui.destinationPopUp->currentData().toString(), QStringLiteral("/dev/sr9"));
    const QString question = errorsTitle(QStringLiteral("Burn_Erase_Disc"), {QStringLiteral("Test drive")});

    // Cancel: nothing is erased and the disc is refused.
    alerts->answer = 0;
    QTest::mouseClick(ui.burnBtn, Qt::LeftButton);
    // Compares the complete list, so this also shows that exactly one question was asked and that
    // it names the drive.
    EXPECT_EQ(alerts->titles, QStringList{question});
    EXPECT_EQ(erased, 0);
    EXPECT_TRUE(setup.setupPanel()->isVisible());
    EXPECT_EQ(ui.promptFld->text(), FillPlaceholders(pl::localizedString(QStringLiteral("Burn_Not_Writable")), {"Test drive"}));

    // An erase that fails says why, and the panel stays.
    alerts->answer = 1;
    eraseWorks = false;
    QTest::mouseClick(ui.burnBtn, Qt::LeftButton);
    // The failed attempt counts as 1; the earlier Cancel never reached the drive.
    EXPECT_EQ(erased, 1);
    EXPECT_TRUE(setup.setupPanel()->isVisible());
    EXPECT_TRUE(ui.promptFld->text().contains(QStringLiteral("medium error"))) << ui.promptFld->text().toStdString();

    // Erase: the drive blanks the disc and the panel takes it.
    eraseWorks = true;
    QTest::mouseClick(ui.burnBtn, Qt::LeftButton);
    EXPECT_EQ(erased, 2);
    // Three clicks, three questions: agreeing once is not remembered, not even after an erase that
    // failed.
    EXPECT_EQ(alerts->titles.size(), 3);
    EXPECT_FALSE(setup.setupPanel()->isVisible()) << "the erased disc is accepted";
}

// The set-up panel at the smallest size it allows shows every destination and medium whole, also when a
// drive with a long name turns up between two discs.
TEST(BurnSetupFit, AtItsSmallestWidthEveryPopUpItemIsWhole)
{
    // Captured by reference in the drive list below, so a drive appended later turns up the next
    // time the panel is prepared.
    QList<pl::DiscDriveInfo> found{{QStringLiteral("/dev/sr9"), QStringLiteral("DVD")}};
    QVBurnSetupPanel::setDrives({[&] { return found; }, {}});
    struct Restore {
        ~Restore() { QVBurnSetupPanel::setDrives({}); }
    } restore;

    QVBurnSetupPanel setup;
    QVBurnSetupRequest request;
    request.discName = QStringLiteral("Doubles");
    request.currSizeToBurn = 4096;
    QDialog* panel = setup.setupPanel();
    Ui::BurnSetup& ui = setup.ui();
    for (const char* drives : {"one drive with a short name", "a drive with a long name plugged in since"}) {
        setup.prepareForDisc(request);
        panel->show();
        // Takes the larger of the two minimums in each direction. Where no minimum is set,
        // minimumSize() is 0 and the layout's hint decides.
        panel->resize(panel->minimumSize().expandedTo(panel->minimumSizeHint()));
        QCoreApplication::processEvents();
        for (QComboBox* popup : {ui.destinationPopUp, ui.mediumPopUp}) {
            // Asks the style for the space it leaves for the text of a pop-up that cannot be
            // edited, without the frame and the arrow. The pop-up's full width would let a text
            // pass that is in fact cut off.
            QStyleOptionComboBox option;
            option.initFrom(popup);
            option.editable = false;
            const QRect room = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
            // Goes through all items, since a long one that is not the current choice would be cut
            // off as soon as it was chosen.
            for (int i = 0; i < popup->count(); ++i)
                EXPECT_LE(popup->fontMetrics().horizontalAdvance(popup->itemText(i)), room.width())
                    << drives << ": " << qPrintable(popup->objectName()) << " elides " << qPrintable(popup->itemText(i));
        }
        panel->hide();
        // Comes after the checks of the round, so the first round sees the short name alone and
        // the second sees both.
        found.append({QStringLiteral("/dev/sr10"), QStringLiteral("ACME Optical DVD\u00B1RW DL Writer 24x (/dev/sr10)")});
    }
}

// A drive may take its time to answer: the set-up panel opens it on a thread while the window turns, and
// a drive that cannot be opened says why, as before.
TEST(BurnSetupOpen, TheDriveIsOpenedOffTheWindowsThread)
{
    // Atomic because the opening function may run on another thread than the checks that read the
    // counters.
    std::atomic<int> windowOpens{0}, threadOpens{0};
    QVBurnSetupPanel::setDrives({[] { return QList<pl::DiscDriveInfo>{{QStringLiteral("/dev/sr9"), QStringLiteral("Test drive")}}; },
                                 [&](const QString&, QString* error) {
                                     (QThread::currentThread() == QCoreApplication::instance()->thread() ? windowOpens : threadOpens)++;
                                     if (error)
                                         *error = QStringLiteral("no medium");
                                     // A null recorder together with the error text is how a drive
                                     // that cannot be opened is reported; the text must turn up in
                                     // the panel's prompt.
                                     return std::unique_ptr<pl::DiscRecorder>();
                                 }});
    struct Restore {
        ~Restore() { QVBurnSetupPanel::setDrives({}); }
    } restore;
    QVBurnSetupPanel setup;
    QVBurnSetupRequest request;
    request.discName = QStringLiteral("Doubles");
    request.currSizeToBurn = 4096;
    setup.prepareForDisc(request);
    setup.setupPanel()->show();
    Ui::BurnSetup& ui = setup.ui();
    ASSERT_EQ(ui.destinationPopUp->currentData().toString(), QStringLiteral("/dev/sr9"));
    // The checks follow without any waiting, so the click must not return before the drive has
    // answered, although the opening itself runs on another thread.
    QTest::mouseClick(ui.burnBtn, Qt::LeftButton);
    EXPECT_EQ(windowOpens.load(), 0);
    EXPECT_EQ(threadOpens.load(), 1);
    EXPECT_TRUE(ui.promptFld->text().contains(QStringLiteral("no medium"))) << ui.promptFld->text().toStdString();
    EXPECT_TRUE(setup.setupPanel()->isVisible());
    EXPECT_TRUE(ui.burnBtn->isEnabled()) << "the panel answers again";
    setup.setupPanel()->hide();
}

// Result windows follow the user's settings, selection and focus: size units from the View menu, the
// drawer through a sort, the File and basket menus, the basket column's own commands.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/FinderLabels.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/strings.h"
#include "results/QVSVFoundItem.h"
#include "results/ui/QVSVPathList.h"
#include "results/QVSVDrawerLogic.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPreviewViews.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <string_view>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QThread>

#include <sys/xattr.h>

#include <atomic>
#include <functional>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace results_testing;

namespace {

// A short silent sound in a RIFF/WAVE file.
QByteArray wavBytes()
{
    // Ten seconds at 8000 one-byte samples a second make 80000 bytes. In unsigned 8-bit PCM the
    // value 0x80 is the middle of the range, which is silence.
    const int rate = 8000;
    const QByteArray samples(rate * 10, char(0x80));
    QByteArray bytes;
    // RIFF stores its numbers with the low byte first, so both helpers convert explicitly and give
    // the same bytes on any host.
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    bytes.append("RIFF");
    // The RIFF length counts everything after this field: 4 bytes for WAVE, 24 for the format
    // chunk with its header and 8 for the header of the data chunk make 36. With the samples that
    // is 80036.
    u32(36 + quint32(samples.size()));
    bytes.append("WAVEfmt ");
    // In order: a format chunk of 16 bytes, PCM, one channel, the sample rate, the byte rate, 1
    // byte a frame and 8 bits a sample. The rate appears twice because one channel of one byte
    // makes bytes per second equal samples per second.
    u32(16); u16(1); u16(1); u32(rate); u32(rate); u16(1); u16(8);
    bytes.append("data");
    u32(quint32(samples.size()));
    bytes.append(samples);
    return bytes;
}

QString sizeText(quint64 bytes, int scale, bool doublePrecision)
{
    // The expected texts come from the number formatter itself, so the tests check that a chosen
    // unit arrives everywhere and do not depend on how a size is rounded or written.
    return QVNumberUtilities::sharedControl().sizeToFormatString(bytes, qint16(scale), doublePrecision);
}

// Supplies the menus and a registered search window, while each test makes its own result windows.
// There is no TearDown, so a test sends windowWillClose to its panels itself. The preferences and
// alerts scopes come first in order to outlast the menus.
struct ResultWindowSettings : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    QMainWindow searchWindow;
    QString root;

    void SetUp() override
    {
        // Stored before a result window is made, so that each new drawer finds its settings and
        // starts open. The tests that read the drawer's fields depend on that.
        result_prefs::setValue(drawer_logic::kResultDrawerSettingsKey,
                               QVariantMap{{drawer_logic::kDrawerSizeKey, QStringLiteral("260, 0")},
                                           {drawer_logic::kIsOpenKey, true}});
        QVSVWindowRegistry::shared().addSearchWindow(&searchWindow);
        searchWindow.show();
    }

    // A duplicates search of the given files below a/ and b/ (two locations when asked).
    std::unique_ptr<QVSVResultPanel> openWindow(const std::map<QString, QByteArray>& files, bool twoLocations = false,
                                               const std::function<void(const QString&)>& beforeSearch = {})
    {
        // Each given file is written twice, below a/ and below b/, so one entry yields two
        // duplicate rows. Two entries with different contents yield four.
        std::map<QString, QByteArray> tree;
        for (const auto& [name, bytes] : files) {
            tree.emplace(QStringLiteral("a/") + name, bytes);
            tree.emplace(QStringLiteral("b/") + name, bytes);
        }
        root = makeTree(tree);
        // The hook runs when the files exist but the search has not yet read them. Attributes
        // written here are therefore seen by the search.
        if (beforeSearch)
            beforeSearch(root);
        // With two locations a/ and b/ are searched as separate places, and the tests then expect
        // a basket for each beside the one for all items. Otherwise root is the only location.
        QVariantList locations;
        if (twoLocations)
            locations = {testing_support::folderLocation(root + "/a"), testing_support::folderLocation(root + "/b")};
        else
            locations = {testing_support::folderLocation(root)};
        QObject owner;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), locations, progress, owner);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(1200, 760);
        QVSVWindowRegistry::shared().addResultWindow(panel->panel(), &searchWindow);
        panel->panel()->show();
        // EXPECT_TRUE is used because this function returns a panel, and the ASSERT macros work
        // only in functions returning void.
        EXPECT_TRUE(waitUntil([&] {
            return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() > 0;
        }));
        panel->setShowWindowTerminated(true);
        // A drawer that is still opening could be read half way, so the window is handed to the
        // test only after that state has passed.
        EXPECT_TRUE(waitUntil([&] { return panel->drawer()->drawerState() != QVSVResultDrawer::DrawerState::Opening; }));
        auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
        EXPECT_TRUE(waitUntil([&] { return column && column->basketsCurrJobs(); }));
        return panel;
    }

    void makeKey(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    }

    static void selectRow(QVSVResultPanel& panel, int row)
    {
        QVSVFoundListView* list = panel.resultList()->list();
        // Replaces the earlier selection, so exactly one row is selected afterwards. Tests that
        // need several rows add the others through the selection model themselves.
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    static QString sizeCell(QVSVResultPanel& panel, int row)
    {
        QVSVFoundItemsModel* model = panel.resultList()->model();
        // The column is looked up by its identifier, since its position depends on which columns
        // are shown and in what order.
        const int column = model->columnOf(QStringLiteral("Size"));
        return model->index(row, column).data(Qt::DisplayRole).toString();
    }

    // Every text a basket row and its box show.
    static QStringList basketTexts(QVSVResultPanel& panel)
    {
        QStringList texts;
        auto* column = dynamic_cast<QVSVBasketCntrl*>(panel.basketCntrl());
        // Gathers the text of the labels inside each row's widget, with all baskets in one flat
        // list. Callers search it by substring and cannot tell from it which basket a text came
        // from.
        QListWidget* list = column->basketList();
        for (int row = 0; row < list->count(); ++row)
            if (QWidget* widget = list->itemWidget(list->item(row)))
                for (QLabel* label : widget->findChildren<QLabel*>())
                    texts.append(label->text());
        return texts;
    }

    void chooseFromViewMenu(QMenu* submenu, int tag)
    {
        QAction* item = QVSVApplicationMenus::itemWithTag(submenu, tag);
        ASSERT_TRUE(item);
        // Updating the View menu has to come before the enabled check and the trigger: a disabled
        // QAction ignores trigger, and the choice would be lost without a sign.
        menus.menuNeedsUpdate(menus.outlets().viewMenu);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }
};

}  // namespace

TEST_F(ResultWindowSettings, TheUnitChosenInTheViewMenuReachesEveryListDrawerAndBasketAtOnce)
{
    const quint64 bytes = 300000;
    // Two windows with different contents are open together. Only the first is made key, so the
    // second shows whether a change of unit also reaches a window in the background.
    auto first = openWindow({{"big.bin", QByteArray(int(bytes), 'x')}}, true);
    auto second = openWindow({{"big.bin", QByteArray(int(bytes), 'y')}}, true);
    makeKey(first->panel());
    selectRow(*first, 0);
    selectRow(*second, 1);
    ASSERT_TRUE(first->drawer()->isOpen());
    // The item itself is kept, not its name, so that the check in the loop can tell the same item
    // from an equal one made anew.
    const QVSVFoundItemPtr shown = first->drawer()->currItems().front();

    struct Case {
        int scaleTag;      // View ▸ Size Units
        int precisionTag;  // View ▸ Precision: 1 two decimals, 2 one decimal
    };
    // Each step changes the unit, and the precision changes on the way too. The last pair leaves
    // two decimals set, which the 5 GiB check after the loop relies on when it passes true for the
    // precision.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 1}, Case{2, 1}}) {
        chooseFromViewMenu(menus.outlets().sizeScaleMenu, c.scaleTag);
        chooseFromViewMenu(menus.outlets().precMenu, c.precisionTag);
        const bool precise = c.precisionTag == 1;
        const QString one = sizeText(bytes, c.scaleTag, precise);
        // The basket of all items holds both copies, 2 × 300000 = 600000 bytes. Each label basket
        // holds the one copy of its location, so the text for 300000 is expected at least twice.
        const QString pair = sizeText(2 * bytes, c.scaleTag, precise);
        SCOPED_TRACE(one.toStdString());
        for (QVSVResultPanel* panel : {first.get(), second.get()}) {
            EXPECT_EQ(sizeCell(*panel, 0), one) << "the list, also in the background window";
            const QStringList texts = basketTexts(*panel);
            EXPECT_TRUE(texts.filter(pair).size() >= 1) << "the all-items basket: " << texts.join('|').toStdString();
            EXPECT_TRUE(texts.filter(one).size() >= 2) << "each label basket: " << texts.join('|').toStdString();
            EXPECT_TRUE(panel->resultList()->itemsInfoText().contains(one))
                << panel->resultList()->itemsInfoText().toStdString();
        }
        EXPECT_EQ(first->drawer()->sizeFld->text(), one) << "the open drawer";
        EXPECT_EQ(first->drawer()->currItems().front(), shown) << "the drawer shows the same item";
        EXPECT_EQ(first->resultList()->list()->selectedRows().size(), 1u) << "the selection stays";
    }
    // A size of 5 GiB in a basket follows the unit too (no cap at megabytes).
    const quint64 large = 5ull << 30;
    chooseFromViewMenu(menus.outlets().sizeScaleMenu, 4);
    EXPECT_EQ(result_prefs::formattedSize(large), sizeText(large, 4, true));
    EXPECT_TRUE(result_prefs::formattedSize(large).contains(QLatin1String("GB")))
        << result_prefs::formattedSize(large).toStdString();
    first->windowWillClose();
    second->windowWillClose();
}

TEST_F(ResultWindowSettings, AHeaderClickKeepsTheDrawerAndItsPlayingSound)
{
    auto panel = openWindow({{"sound.wav", wavBytes()}, {"other.txt", QByteArray("words")}});
    makeKey(panel->panel());
    QVSVFoundItemsModel* model = panel->resultList()->model();
    // The row is found by name because the order of the rows is not fixed. There are two copies of
    // the sound, and the later one is taken.
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->itemAtRow(r)->name() == QLatin1String("sound.wav"))
            row = r;
    ASSERT_GE(row, 0);
    selectRow(*panel, row);
    QVSVResultDrawer* drawer = panel->drawer();
    QVSVPreviewController* preview = drawer->previewCntrl;
    // Previews are read on a worker: the sound comes a moment after the selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->shown() == QVSVPreviewController::Shown::media; }, 5000));
    pl::MediaPlayer* player = preview->mediaView()->player();
    ASSERT_TRUE(player);
    const QVSVFoundItemPtr shown = drawer->currItems().front();
    // The player gets a moment to settle before its source is noted and the spy is attached, so
    // that changes belonging to the first loading are not counted against the sort.
    QTest::qWait(200);
    const QUrl source = player->source();
    QSignalSpy sources(player, &pl::MediaPlayer::sourceChanged);
    const QString name = drawer->nameFld->text();

    QHeaderView* header = panel->resultList()->list()->header();
    const int nameSection = model->columnOf(QStringLiteral("Name"));
    ASSERT_GE(nameSection, 0);
    // The spy is connected before the click. A sort that ended quickly would otherwise send its
    // signal before anything was listening.
    QSignalSpy sorted(panel->resultList(), &QVSVResultList::sortDidEnd);
    // The click lands 10 pixels inside the Name section and halfway down, away from the border
    // where a header starts resizing instead of sorting.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(nameSection) + 10, header->height() / 2));
    ASSERT_TRUE(sorted.wait(10000));
    // Events posted by the end of the sort are handled first, because only then does a count of 0
    // show that the player was left alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(sources.count(), 0) << "the player was given its sound again";
    EXPECT_EQ(player->source(), source);
    ASSERT_EQ(drawer->currItems().size(), 1u);
    EXPECT_EQ(drawer->currItems().front(), shown);
    EXPECT_EQ(drawer->nameFld->text(), name);
    EXPECT_EQ(preview->shown(), QVSVPreviewController::Shown::media);
    ASSERT_EQ(panel->resultList()->list()->selectedRows().size(), 1u);
    EXPECT_EQ(panel->resultList()->list()->selectedRows().front(), shown) << "the row is selected again";
    panel->windowWillClose();
}

namespace {

// Folder sizes measured for real, held back while the test asks.
class HeldFolderSizes : public QVSVFoundItemServices {
public:
    bool calculateFolderSize() const override { return true; }
    uint64_t folderSize(const QString& nativePath) const override
    {
        while (held.load())
            QThread::msleep(5);
        return QVSVFoundItemServices::folderSize(nativePath);
    }
    // Atomic because the test writes it while a measuring thread reads it. It starts true, so the
    // first measurement is already held back.
    std::atomic<bool> held{true};
};

QAction* fileItem(QVSVApplicationMenus& menus, int tag)
{
    // Validates the File menu and then finds the item by tag. The tests use -8 for Save Result, -6
    // for Quick Look and -3 for New Manual Basket. A check that must see the state without this
    // validation reads the outlet instead.
    menus.menuNeedsUpdate(menus.outlets().fileMenu);
    return QVSVApplicationMenus::itemWithTag(menus.outlets().fileMenu, tag);
}

}  // namespace

TEST_F(ResultWindowSettings, SaveResultIsOffWhileFolderSizesAreMeasuredAndInTheEmptyFoldersWindow)
{
    HeldFolderSizes sizes;
    QVSVFoundItemServices::install(&sizes);
    // The installed pointer leads to a local object, so it is withdrawn on every way out of the
    // test, a failed ASSERT included. Declared right after sizes, this runs before sizes is
    // destroyed and after the panel has gone.
    struct Uninstall {
        ~Uninstall() { QVSVFoundItemServices::install(nullptr); }
    } uninstall;
    // Same-named folders, so that the search lists folders whose sizes are measured.
    root = makeTree({{"a/d/one.txt", QByteArray(100, 'x')}, {"b/d/one.txt", QByteArray(100, 'x')}});
    QObject owner;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch({{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}},
                                    {testing_support::folderLocation(root)}, progress, owner);
    auto panel = std::make_unique<QVSVResultPanel>();
    // Declared after the panel and so destroyed before it: if an ASSERT ends the test early, the
    // measuring threads are let go first and the panel's destruction does not have to wait for a
    // blocked one.
    struct Release {
        HeldFolderSizes& sizes;
        ~Release() { sizes.held = false; }
    } release{sizes};
    panel->showResult(run.info, std::move(run.engine));
    QVSVWindowRegistry::shared().addResultWindow(panel->panel(), &searchWindow);
    panel->panel()->show();
    QVSVResultList* list = panel->resultList();
    // Waits for the middle of the work and not for its end: there are rows, and their sizes are
    // still being gathered. The checks on Save Result below make sense only in this state.
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() > 0 && list->isGatheringSize(); }));
    panel->setShowWindowTerminated(true);
    makeKey(panel->panel());
    QAction* save = fileItem(menus, -8);
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled()) << "folder sizes are being measured";
    EXPECT_FALSE(list->canSaveResult());
    sizes.held = false;
    ASSERT_TRUE(waitUntil([&] { return !list->isGatheringSize() && list->jobDidTerminate(); }));
    // Ctrl+S pressed now, with the focus where it was: the key validates the item before its shortcut runs.
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : panel->panel(), &shortcut);
    // Read from the outlet because fileItem would validate the menu itself and so hide whether the
    // key event had done it.
    EXPECT_TRUE(menus.outlets().saveResultItem->isEnabled()) << "the shortcut finds the item enabled";
    EXPECT_TRUE(fileItem(menus, -8)->isEnabled());
    // The key reaches the item without the menu opening: the focus change validates it too.
    makeKey(&searchWindow);
    EXPECT_FALSE(menus.outlets().saveResultItem->isEnabled());
    makeKey(panel->panel());
    EXPECT_TRUE(menus.outlets().saveResultItem->isEnabled());
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, TheEmptyFoldersWindowSavesNothingAndOffersNoNewSearchForEmptyFolders)
{
    root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')}});
    QObject owner;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, owner);
    // The mark is put into the search info before showResult takes it. The search is an ordinary
    // one for duplicates, so the two rows are there while the window counts as one for empty
    // folders.
    run.info.insert(QStringLiteral("isASearchForEmptyFoldersAfterTrashed"), true);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    QVSVWindowRegistry::shared().addResultWindow(panel->panel(), &searchWindow);
    panel->panel()->show();
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 2; }));
    panel->setShowWindowTerminated(true);
    makeKey(panel->panel());
    EXPECT_FALSE(list->canSaveResult());
    EXPECT_FALSE(fileItem(menus, -8)->isEnabled());
    EXPECT_FALSE(menus.outlets().saveResultItem->isEnabled());

    int emptiesSearches = 0;
    // Stands in for the application's handler and only counts its calls. It refers to a local
    // variable, so the Reset object below clears it before that variable goes out of scope.
    QVSVResultList::setEmptyFoldersHandler([&](QWidget*, const QVariantMap&) { ++emptiesSearches; });
    struct Reset {
        ~Reset() { QVSVResultList::setEmptyFoldersHandler({}); }
    } reset;
    QVSVResultListActions* actions = list->moveActions();
    actions->setQuestions(nullptr);
    selectRow(*panel, 0);
    ASSERT_TRUE(list->trashSelection());
    QWidget* sheet = actions->movePanel()->panel();
    ASSERT_TRUE(sheet->isVisible());
    auto* emptyFolders = sheet->findChild<QCheckBox*>(QStringLiteral("emptyFoldersCheck"));
    ASSERT_TRUE(emptyFolders);
    EXPECT_FALSE(emptyFolders->isEnabled()) << "the sheet offers no report of empty folders here";
    sheet->hide();
    // Even an answer that asks for the report starts no new search for empty folders.
    actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0},
                             {QStringLiteral("reportEmptyFolders"), 1}, {QStringLiteral("neastedEmptied"), 1}});
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));
    // A search started by mistake could begin after the job has ended. The short wait gives it
    // time to be counted before 0 is expected.
    QTest::qWait(100);
    // One of the two rows is gone, which shows that the Trash job really ran and that the count of
    // 0 below is not owed to a job that never started.
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(emptiesSearches, 0);
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, QuickLookIsTitledByWhatItShows)
{
    // Quick Look is switched on and its item inserted before the File menu is asked for tag -6, so
    // that the lookup has an item to find.
    SetQuickLook(true);
    menus.insertQuickLookItem();
    auto panel = openWindow({{"one.txt", QByteArray(10, 'x')}, {"two.txt", QByteArray(20, 'y')}});
    makeKey(panel->panel());
    QVSVFoundListView* view = panel->resultList()->list();
    view->clearSelection();
    QAction* item = fileItem(menus, -6);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), pl::localizedString(QStringLiteral("Quick Look")));
    EXPECT_FALSE(item->isEnabled()) << "nothing to show";
    selectRow(*panel, 0);
    const QString name = view->selectedRows().front()->name();
    item = fileItem(menus, -6);
    EXPECT_EQ(item->text(), FillPlaceholders(pl::localizedString(QStringLiteral("Quick Look %@")), {name}));
    EXPECT_TRUE(item->isEnabled());
    // Rows 1 and 2 are added to row 0, so three of the four rows are selected and the title is
    // filled with 3. A single selection uses the item's name instead.
    for (int row = 1; row < 3; ++row)
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    item = fileItem(menus, -6);
    EXPECT_EQ(item->text(), FillPlaceholders(pl::localizedString(QStringLiteral("Quick Look %@ items")), {QStringLiteral("3")}));
    // The active state is set through a free function and not through the window, so it is
    // switched off again before the test ends.
    SetQuickLookIsActive(true);
    item = fileItem(menus, -6);
    EXPECT_EQ(item->text(), pl::localizedString(QStringLiteral("Close Quick Look")));
    EXPECT_TRUE(item->isEnabled());
    SetQuickLookIsActive(false);
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, TheFileMenuMakesAManualBasketAndTheBasketsAreDeletedFromTheirMenus)
{
    auto panel = openWindow({{"one.txt", QByteArray(10, 'x')}});
    makeKey(panel->panel());
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(column);
    // The new basket goes to the end, so the old count is also its index: with n baskets before,
    // the new one is at n. That index is valid only while the basket exists.
    const int before = column->basketsCount();
    QAction* newManual = fileItem(menus, -3);
    ASSERT_TRUE(newManual);
    ASSERT_TRUE(newManual->isEnabled());
    newManual->trigger();
    ASSERT_EQ(column->basketsCount(), before + 1);
    ASSERT_TRUE(column->isBasketManualAtIndex(before));
    // While the list is being shown again, New Smart Basket and New Manual Basket are refused.
    QSignalSpy refused(column, &QVSVBasketCntrl::userInfoMessage);
    // Start and end belong together: between them the column refuses new baskets, and the end call
    // is needed before the deletions and the second basket below.
    column->jobForDisplayingDidStart();
    fileItem(menus, -3)->trigger();
    EXPECT_EQ(column->basketsCount(), before + 1);
    // Tag -2 is given to the column directly, without the menu. The one message counted covers
    // both attempts, the one from the File menu and this one.
    column->basketAction(-2);
    EXPECT_EQ(refused.count(), 1) << "the window says so once";
    column->jobForDisplayingDidEnd();

    // The manual basket's contextual menu deletes it (the question answered by the recorder: Delete).
    QMenu* contextual = column->contextualMenuForBasketAtIndex(before);
    ASSERT_TRUE(contextual);
    ASSERT_EQ(contextual->actions().size(), 1);
    contextual->actions().front()->trigger();
    delete contextual;
    EXPECT_EQ(column->basketsCount(), before);

    // The application's Basket ▸ Delete lists the window's manual baskets and deletes the one chosen.
    fileItem(menus, -3)->trigger();
    ASSERT_EQ(column->basketsCount(), before + 1);
    // The title is taken from the basket just made and then looked for among the submenu's
    // entries, so the test does not need to know how new baskets are named.
    const QString title = column->basketAtIndex(before)->title();
    QMenu* basketMenu = menus.outlets().basketMenu;
    menus.menuNeedsUpdate(basketMenu);
    QAction* deleteItem = QVSVApplicationMenus::itemWithTag(basketMenu, 4);
    ASSERT_TRUE(deleteItem && deleteItem->menu());
    QAction* entry = nullptr;
    for (QAction* action : deleteItem->menu()->actions())
        if (action->text() == title)
            entry = action;
    ASSERT_TRUE(entry) << title.toStdString();
    entry->trigger();
    EXPECT_EQ(column->basketsCount(), before);
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, PathRowsAndBasketRowsAreReadByRoleAndName)
{
    auto panel = openWindow({{"one.txt", QByteArray(1000, 'x')}}, true);
    makeKey(panel->panel());
    selectRow(*panel, 0);
    QVSVPathList* pane = panel->pathCntrl();
    ASSERT_GE(pane->list()->count(), 3);
    QAccessibleInterface* paneAccess = QAccessible::queryAccessibleInterface(pane->list());
    ASSERT_TRUE(paneAccess);
    QStringList names;
    // Goes through the whole accessible tree, because rows may lie below other nodes. It is a
    // std::function so that it can call itself, it skips children that are null, and it collects
    // names only from nodes with the role of a list item, cell or tree item.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child)
                continue;
            if (child->role() == QAccessible::ListItem || child->role() == QAccessible::Cell
                || child->role() == QAccessible::TreeItem)
                names.append(child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(paneAccess);
    const QString itemPath = panel->resultList()->list()->selectedRows().front()->nativePath();
    // The inner path() drops the file name and the outer fileName() keeps the last folder: for a
    // file .../a/one.txt this gives a. Both names must be found among the rows of the path pane.
    const QString folderName = QFileInfo(QFileInfo(itemPath).path()).fileName();
    for (const QString& folder : {folderName, QStringLiteral("one.txt")})
        EXPECT_TRUE(names.contains(folder)) << folder.toStdString() << " in " << names.join('|').toStdString();

    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    QListWidget* baskets = column->basketList();
    ASSERT_GE(baskets->count(), 3) << "all items and two label baskets";
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(baskets);
    ASSERT_TRUE(list);
    // Records that the row was found at all. Without it the loop would pass in silence if no row
    // had the title of basket 0.
    bool described = false;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        if (!row || row->text(QAccessible::Name) != column->basketAtIndex(0)->title())
            continue;
        const QString description = row->text(QAccessible::Description);
        // Two copies of 1000 bytes make the 2000 expected in the description of the basket of all
        // items.
        EXPECT_TRUE(description.contains(result_prefs::formattedSize(2000))) << description.toStdString();
        EXPECT_TRUE(description.contains(QLatin1Char('2'))) << description.toStdString();
        described = true;
    }
    EXPECT_TRUE(described);
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, TheLabelColumnShowsEveryLabelInItsOwnColour)
{
    // Finder label index 1 Grey … 7 Orange, written as the Finder keeps them (bits 1-3 of the flags).
    std::map<QString, QByteArray> files;
    // Each name gets its own size and letter, from 11 bytes of b to 17 bytes of h. So a file is a
    // duplicate only of its twin on the other side, and seven pairs come out.
    for (int index = 1; index <= 7; ++index)
        files.emplace(QStringLiteral("label%1.txt").arg(index), QByteArray(10 + index, char('a' + index)));
    auto panel = openWindow(files, false, [](const QString& tree) {
        for (int index = 1; index <= 7; ++index)
            for (const char* side : {"a", "b"}) {
                const QString path = tree + QStringLiteral("/%1/label%2.txt").arg(QLatin1String(side)).arg(index);
                QByteArray info(32, '\0');
                // The Finder flags are the two bytes at offsets 8 and 9, high byte first. The
                // label index sits one bit up in the low one: index 1 is stored as 2 and index 7
                // as 14.
                info[9] = char(index << 1);  // the label bits of the Finder flags' low byte
                ASSERT_EQ(setxattr(QFile::encodeName(path).constData(), "user.com.apple.FinderInfo", info.constData(),
                                   size_t(info.size()), 0), 0) << path.toStdString();
            }
    });
    QVSVFoundItemsModel* model = panel->resultList()->model();
    const int column = model->columnOf(QStringLiteral("SystemLabel"));
    ASSERT_GE(column, 0) << "the Label column is shown by default";
    const char* names[] = {"", "Grey", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    int checked = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString name = model->itemAtRow(row)->name();
        // The digit after the five letters of label is the index, so label3.txt gives 3. A name of
        // another form would give 0 and fail the check below.
        const int index = name.mid(5, 1).toInt();
        ASSERT_GE(index, 1) << name.toStdString();
        const QModelIndex cell = model->index(row, column);
        EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), pl::localizedString(QLatin1String(names[index])))
            << name.toStdString();
        const QIcon shown = cell.data(Qt::DecorationRole).value<QIcon>();
        // The image key is the index shifted as in the stored flags, so Grey is 2 and Orange 14.
        const QIcon expected = SystemLabelImageWithKey(2 * index, &ResourceBundle::mainBundle());
        ASSERT_FALSE(shown.isNull()) << name.toStdString();
        // QIcon has no comparison of its own, so both icons are drawn at 12 by 12 and their images
        // compared.
        EXPECT_EQ(shown.pixmap(12, 12).toImage(), expected.pixmap(12, 12).toImage()) << name.toStdString();
        ++checked;
    }
    // Seven labels on two sides make 14 rows. The count shows that the loop met them all and did
    // not pass on a shorter list.
    EXPECT_EQ(checked, 14);
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, AColumnAddedFromTheChooserIsInSightAndAPathKeepsItsFolder)
{
    auto panel = openWindow({{"one.txt", QByteArray(10, 'x')}});
    panel->panel()->resize(1400, 800);
    QVSVResultList* list = panel->resultList();
    QVSVFoundListView* view = panel->resultList()->list();
    QHeaderView* header = view->header();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewport()->width() > 650; }, 5000)) << view->viewport()->width();
    // The room is measured before the columns are added, so the sums below are held against the
    // width the list had at the start.
    const int available = view->viewport()->width();
    QVariantList columns = list->foundItemsCntrl()->currentColumns();
    for (const char* identifier : {"Path", "Parent"}) {
        // The position is the current length of the list, which puts the column last: with n
        // columns Path gets n and, after the append, Parent gets n + 1.
        QVariantMap added{{QStringLiteral("identifier"), QString::fromLatin1(identifier)},
                          {QStringLiteral("width"), 150},
                          {QStringLiteral("position"), columns.size()}};
        columns.append(added);
    }
    list->changeChosenColumns(columns);
    QVSVFoundItemsModel* model = list->model();
    const int path = model->columnOf(QStringLiteral("Path"));
    ASSERT_GE(path, 0);
    EXPECT_LE(header->length(), available) << "every column is in sight";
    EXPECT_LE(header->sectionViewportPosition(path) + header->sectionSize(path), available);
    for (int section = 0; section < model->columnCount(); ++section)
        EXPECT_LT(header->sectionSize(section), available / 2) << model->columnIdentifiers().at(section).toStdString();
    // A path too long for its cell loses folders from its front: the folder that holds the item and its name
    // stay.
    QStyleOptionViewItem option;
    option.initFrom(view);
    auto* delegate = qobject_cast<QVSVFoundListDelegate*>(view->itemDelegate());
    ASSERT_TRUE(delegate);
    // Probe adds nothing but a using declaration, which makes the protected initStyleOption
    // callable from here. This way the test reads the very text the delegate would draw.
    struct Probe : QVSVFoundListDelegate {
        using QVSVFoundListDelegate::initStyleOption;
    };
    const QModelIndex cell = model->index(0, path);
    // The delegate shortens the text to the width of this rectangle, so the real cell's rectangle
    // must be set before initStyleOption is called.
    option.rect = view->visualRect(cell);
    static_cast<Probe*>(delegate)->initStyleOption(&option, cell);
    EXPECT_EQ(option.textElideMode, Qt::ElideMiddle);
    const QString full = cell.data().toString();
    // Makes sure there is something to shorten. If the path fitted, the checks for an ellipsis
    // would say nothing about how it is cut.
    ASSERT_GT(option.fontMetrics.horizontalAdvance(full), option.rect.width()) << "the path is longer than its cell";
    EXPECT_TRUE(option.text.contains(QStringLiteral("…"))) << option.text.toStdString();
    // section with -2 keeps the last two parts, so /x/y/a/one.txt gives a/one.txt. The shortened
    // text must still end with exactly that.
    EXPECT_TRUE(option.text.endsWith(full.section(QLatin1Char('/'), -2))) << option.text.toStdString();
    EXPECT_TRUE(option.text.startsWith(QStringLiteral("/…/"))) << option.text.toStdString();
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, InANarrowWindowANewColumnLeavesTheNamesReadable)
{
    auto panel = openWindow({{"a rather long file name.txt", QByteArray(10, 'x')}});
    panel->panel()->resize(700, 600);
    QVSVResultList* list = panel->resultList();
    QVSVFoundListView* view = list->list();
    QHeaderView* header = view->header();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible() && view->viewport()->width() > 120; }, 5000));
    QVariantList columns = list->foundItemsCntrl()->currentColumns();
    // With the widths the column chooser gives new columns (a width the user set would be kept).
    for (const auto& [identifier, width] : {std::pair{"Path", 200}, std::pair{"Parent", 200}, std::pair{"Date_Created", 150}})
        columns.append(QVariantMap{{QStringLiteral("identifier"), QString::fromLatin1(identifier)},
                                   {QStringLiteral("width"), width},
                                   {QStringLiteral("position"), columns.size()}});
    list->changeChosenColumns(columns);
    QVSVFoundItemsModel* model = list->model();
    const int name = model->columnOf(QStringLiteral("Name"));
    ASSERT_GE(name, 0);
    // Twenty letters of a name are in sight; the other columns gave up their width first, and the rest
    // scrolls. Once the list scrolls anyway, the path is shown whole up to a long name's worth of letters,
    // never more.
    EXPECT_GE(header->sectionSize(name), view->fontMetrics().averageCharWidth() * 20);
    // When the columns together are wider than the list, it scrolls sideways. The limit for Path
    // depends on this: up to 50 average letters if it scrolls, under 150 pixels if not. The other
    // two added columns stay under 150 either way.
    const bool scrolls = header->length() > view->viewport()->width();
    for (const char* identifier : {"Path", "Parent", "Date_Created"}) {
        const int section = model->columnOf(QString::fromLatin1(identifier));
        ASSERT_GE(section, 0) << identifier;
        if (scrolls && identifier == std::string_view("Path"))
            EXPECT_LE(header->sectionSize(section), view->fontMetrics().averageCharWidth() * 50) << identifier;
        else
            EXPECT_LT(header->sectionSize(section), 150) << identifier;
    }
    // A date gave up width too, but never below its shortest form, which its cell writes whole.
    auto* delegate = qobject_cast<QVSVFoundListDelegate*>(view->itemDelegate());
    ASSERT_TRUE(delegate);
    struct Probe : QVSVFoundListDelegate {
        using QVSVFoundListDelegate::initStyleOption;
    };
    for (const char* identifier : {"Date_Modified", "Date_Created"}) {
        const int section = model->columnOf(QString::fromLatin1(identifier));
        ASSERT_GE(section, 0) << identifier;
        QStyleOptionViewItem option;
        option.initFrom(view);
        // Only the width matters here: it is the column's own, so the delegate picks the form of
        // the date that it would write in that cell.
        option.rect = QRect(0, 0, header->sectionSize(section), 20);
        static_cast<Probe*>(delegate)->initStyleOption(&option, model->index(0, section));
        ASSERT_FALSE(option.text.isEmpty()) << identifier;
        // Qt's item views leave the focus frame margin plus one pixel on each side of a text. Both
        // sides are added to the text's width before it is compared with the column.
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        EXPECT_LE(view->fontMetrics().horizontalAdvance(option.text) + margins, header->sectionSize(section))
            << identifier << ": " << option.text.toStdString();
    }
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, AKindAndAFolderNameStayWholeWhileALongNameGivesAndPastThatTheListScrolls)
{
    // The file lies in a folder of its own inside a/ and b/, so the Parent column has a name of
    // two words to show while the file's name is far longer.
    auto panel = openWindow({{"Old downloads/the minutes of the annual meeting of the board.txt", QByteArray(30, 'm')}});
    QVSVResultList* list = panel->resultList();
    QVSVFoundListView* view = list->list();
    QHeaderView* header = view->header();
    QVSVFoundItemsModel* model = list->model();
    const QVariantList without = list->foundItemsCntrl()->currentColumns();
    QVariantList with = without;
    // Added last, with the width the column chooser gives it.
    with.append(QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Parent")},
                            {QStringLiteral("width"), 200},
                            {QStringLiteral("position"), with.size()}});
    // Whether a cell shows its whole text in its column's width.
    auto whole = [&](const char* identifier) {
        const int section = model->columnOf(QString::fromLatin1(identifier));
        const QString text = model->index(0, section).data().toString();
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        return !text.isEmpty() && view->fontMetrics().horizontalAdvance(text) + margins <= header->sectionSize(section);
    };
    bool sawNamesGiveAlone = false;
    bool sawScrolling = false;
    for (const int width : {1500, 1400, 1300, 1200, 1000, 900, 800, 700}) {
        SCOPED_TRACE(width);
        panel->panel()->resize(width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->panel()->width() == width; }, 2000));
        QApplication::processEvents();
        // The user adds the Parent column in a window of this width.
        list->changeChosenColumns(without);
        list->changeChosenColumns(with);
        ASSERT_GE(model->columnOf(QStringLiteral("Parent")), 0);
        const int name = model->columnOf(QStringLiteral("Name"));
        const bool nameWhole = whole("Name");
        const bool scrolls = header->length() > view->viewport()->width();
        EXPECT_GE(header->sectionSize(name), view->fontMetrics().averageCharWidth() * 20) << "a name keeps its letters";
        // A folder's name of fewer letters than a few words is never cut, not even as the last column.
        EXPECT_TRUE(whole("Parent"));
        // States the order in which columns give way: the name is cut first, then a kind or a
        // folder, and those two only while everything still fits without scrolling.
        if (!whole("Kind") || !whole("Parent")) {
            EXPECT_FALSE(nameWhole) << "a kind or a folder is cut only after the names gave";
            EXPECT_FALSE(scrolls) << "a column is never cut when the list scrolls sideways all the same";
        }
        // Both flags gather over all eight widths. They prove that the range really met a width
        // where only the name gave and one where the list scrolled, so the conditional checks
        // above were not passed over.
        sawNamesGiveAlone |= !nameWhole && whole("Kind") && whole("Parent") && !scrolls;
        sawScrolling |= scrolls && whole("Kind") && whole("Parent");
    }
    EXPECT_TRUE(sawNamesGiveAlone) << "no width had the name give alone";
    EXPECT_TRUE(sawScrolling) << "no width was too narrow for whole kinds and folders";
    panel->windowWillClose();
}

TEST_F(ResultWindowSettings, TheTrashNoteNamesTheMenuItemThatPutsItemsBack)
{
    // The note of the Trash sheet sends the user to the Window menu's own item, by its title.
    const QString note = pl::localizedString(QStringLiteral("trashUndoString"));
    QString item = menus.outlets().restoreItem->text();
    // The ampersand marks the keyboard letter in a menu title and is not shown, so it is taken out
    // before the title is compared with the note's plain text.
    item.remove(QLatin1Char('&'));
    const QString menu = menus.outlets().windowMenu->title().remove(QLatin1Char('&'));
    // The note must hold the menu, the arrow and the item as one run of text. Renaming the menu or
    // the item without the note makes this fail.
    EXPECT_TRUE(note.contains(menu + QStringLiteral(" ▸ ") + item)) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("application menu"), Qt::CaseInsensitive)) << note.toStdString();
    // The item's own ellipsis is not followed by a full stop.
    EXPECT_FALSE(note.contains(QStringLiteral("….")) || note.contains(QStringLiteral("....")))
        << note.toStdString();
}

TEST_F(ResultWindowSettings, AWideWindowGivesTheBasketColumnRoomForWholeNames)
{
    auto panel = openWindow({{"one.txt", QByteArray(1000, 'x')}});
    panel->panel()->resize(1900, 1000);
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    QListWidget* baskets = column->basketList();
    // A window manager may grant less than the 1900 asked for, so 1800 is enough. The short wait
    // after it leaves time for the columns to be laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->panel()->width() >= 1800; }, 3000));
    QTest::qWait(50);
    int widest = 0;
    for (int index = 0; index < column->basketsCount(); ++index)
        widest = std::max(widest, baskets->fontMetrics().horizontalAdvance(column->basketAtIndex(index)->title()));
    // Guards the comparison below: with no baskets or no titles the widest name would be 0 pixels,
    // and nearly any column would seem wide enough.
    ASSERT_GT(widest, 0);
    // The row shows a disclosure triangle and an icon before the name.
    EXPECT_GE(baskets->viewport()->width(), widest + 40) << "every basket name is whole";
    EXPECT_LE(baskets->width(), panel->panel()->width() / 2) << "the list keeps most of the window";
    panel->windowWillClose();
}

// Sheets of a real result window on a screen of a desk (1600x1000) and on a laptop's beside it (1024x700),
// as this program's offscreen screens are set (sheets_on_screen.json): the links' Masters sheet, opened
// from the Trash sheet with many groups to choose a master in, and any dialog larger than its screen,
// open whole on the screen of their window, and what no longer fits scrolls.
#include "actions/ui/QVAliasMasterCell.h"
#include "actions/ui/QVAliasWindow.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVDrawerLogic.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"
#include "ui_AliasWindow.h"
#include "ui_ResultPanel.h"
#include "ui_MoveOptions.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QStyle>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

QScreen* screenOfSize(QSize size)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().size() == size)
            return screen;
    return nullptr;
}

std::string describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A window shown near the top-left corner of a screen.
void showOn(QWidget* window, QScreen* screen, QPoint offset)
{
    window->move(screen->availableGeometry().topLeft() + offset);
    window->show();
    if (QWindow* handle = window->windowHandle())
        handle->setScreen(screen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

// Whether a widget shows whole inside the frame of its window on the screen.
bool wholeOnScreen(const QWidget* widget, const QRect& available)
{
    return available.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

struct Screens {
    const char* name;
    QSize size;
};
const Screens kScreens[] = {{"desk 1600x1000", QSize(1600, 1000)}, {"laptop 1024x700", QSize(1024, 700)}};

class SheetsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Only by hand" (the basket of all items is shown): Continue.
        QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<AnsweringAlerts>());
        // Thirty groups of three copies, in the folders a, b and c.
        std::map<QString, QByteArray> files;
        for (int group = 0; group < kGroups; ++group)
            for (const char* folder : {"a", "b", "c"})
                files[QStringLiteral("%1/photo %2.jpg").arg(QLatin1String(folder)).arg(group)] = QByteArray(100 + group, 'p');
        root = makeTree(files);
        SearchIntoModel run = runDuplicatesSearch(root);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        list = panel->resultList();
        ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 3 * kGroups; }));
        panel->setShowWindowTerminated(true);
        panel->panel()->resize(900, 600);
    }
    void TearDown() override
    {
        if (QVSVMovePanel* sheet = list ? list->moveActions()->movePanel() : nullptr) {
            if (QVAliasWindow* masters = sheet->aliasContrl(); masters && masters->window()->isVisible())
                QTest::mouseClick(masters->ui()->cancelBtn, Qt::LeftButton);
            if (sheet->panel()->isVisible())
                QTest::mouseClick(sheet->ui()->closeBtn, Qt::LeftButton);
        }
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }

    // The copies in b and c chosen in the list, the Trash sheet opened with the Delete key, the links
    // ticked and the Masters sheet opened with its button.
    QVAliasWindow* openMasters()
    {
        // The list takes a new command once the last one has ended.
        if (!waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }, 10000))
            return nullptr;
        QVSVFoundListView* view = list->list();
        view->clearSelection();
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (!list->model()->itemAtRow(row)->path().contains(QStringLiteral("/a/")))
                view->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        EXPECT_EQ(view->selectedRows().size(), size_t(2 * kGroups));
        QApplication::setActiveWindow(panel->panel());
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == panel->panel(); }, 2000))
            return nullptr;
        QTest::keyClick(view, Qt::Key_Delete);
        QVSVMovePanel* sheet = list->moveActions()->movePanel();
        if (!sheet || !waitUntil([&] { return sheet->panel()->isVisible(); }, 5000)) {
            ADD_FAILURE() << "the Delete key opens the Trash sheet";
            return nullptr;
        }
        if (!sheet->ui()->createAliasCheck->isChecked())
            QTest::mouseClick(sheet->ui()->createAliasCheck, Qt::LeftButton);
        QTest::mouseClick(sheet->ui()->settingsAliasBtn, Qt::LeftButton);
        QVAliasWindow* masters = sheet->aliasContrl();
        if (!masters)
            return nullptr;
        masters->waitForGathering();
        return masters->window()->isVisible() ? masters : nullptr;
    }

    static constexpr int kGroups = 30;
    QString root;
    std::unique_ptr<QVSVResultPanel> panel;
    QVSVResultList* list = nullptr;
};

}  // namespace

TEST_F(SheetsOnScreen, TheMastersSheetOpensWholeOnTheScreenOfItsWindowAndItsGroupsScroll)
{
    for (const Screens& s : kScreens) {
        SCOPED_TRACE(s.name);
        QScreen* screen = screenOfSize(s.size);
        ASSERT_TRUE(screen) << "the test program's screens are set by sheets_on_screen.json";
        const QRect available = screen->availableGeometry();
        showOn(panel->panel(), screen, QPoint(40, 30));
        QVAliasWindow* masters = openMasters();
        ASSERT_TRUE(masters);
        QDialog* sheet = masters->window();
        Ui::AliasWindow* ui = masters->ui();
        // The groups to choose masters in, by hand (the only way while the basket of all items is shown).
        if (!ui->manualView->isVisible()) {
            QTest::mouseClick(ui->manualSegment, Qt::LeftButton);
            masters->waitForGathering();
        }
        ASSERT_TRUE(ui->manualView->isVisible());
        ASSERT_EQ(ui->manualList->topLevelItemCount(), kGroups);
        QApplication::processEvents();

        EXPECT_TRUE(available.contains(sheet->frameGeometry()))
            << "sheet " << describe(sheet->frameGeometry()) << " on " << describe(available);
        EXPECT_EQ(sheet->screen(), screen);
        // Its buttons and the list of groups are on the screen, and the last group can be scrolled to
        // and given its master.
        for (QWidget* control : {static_cast<QWidget*>(ui->doneBtn), static_cast<QWidget*>(ui->cancelBtn),
                                 static_cast<QWidget*>(ui->manualList->viewport())})
            EXPECT_TRUE(wholeOnScreen(control, available)) << control->objectName().toStdString();
        QTreeWidgetItem* lastKept = ui->manualList->topLevelItem(kGroups - 1)->child(0);
        ui->manualList->scrollToItem(lastKept);
        QTest::mouseClick(ui->manualList->viewport(), Qt::LeftButton, {},
                          QVAliasMasterCell::radioButtonRectForBounds(ui->manualList->visualItemRect(lastKept)).center());
        EXPECT_EQ(masters->manualItems()->back().chosenIndex(), 0);

        QTest::mouseClick(ui->cancelBtn, Qt::LeftButton);
        QTest::mouseClick(list->moveActions()->movePanel()->ui()->closeBtn, Qt::LeftButton);
        panel->panel()->hide();
    }
}

// Any dialog of a window, sized or placed by its program past what its screen holds: it opens smaller, as
// far as its least size lets it, and moved in, its title first.
TEST_F(SheetsOnScreen, EveryDialogOpensOnTheScreenOfItsWindowAsSmallAsItMustAndItsTitleFirst)
{
    struct Case {
        const char* what;
        QSize size;
        QSize least;
        QPoint placeFromScreensCorner;  // none: centred over its window, as Qt places a dialog
        bool whole;                     // else only its top-left corner is on the screen
    };
    const Case cases[] = {
        {"taller than the screen", QSize(500, 1500), QSize(300, 200), QPoint(), true},
        {"wider than the screen", QSize(2500, 400), QSize(300, 200), QPoint(), true},
        {"placed past the bottom right corner", QSize(400, 300), QSize(300, 200), QPoint(1400, 900), true},
        {"placed above and left of the screen", QSize(400, 300), QSize(300, 200), QPoint(-300, -200), true},
        {"whose least size is larger than the screen", QSize(1700, 1100), QSize(1700, 1100), QPoint(), false},
    };
    for (const Screens& s : kScreens) {
        QScreen* screen = screenOfSize(s.size);
        ASSERT_TRUE(screen);
        const QRect available = screen->availableGeometry();
        showOn(panel->panel(), screen, QPoint(40, 30));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ", a dialog " + c.what);
            QDialog dialog(panel->panel());
            dialog.setWindowModality(Qt::WindowModal);
            dialog.setMinimumSize(c.least);
            dialog.resize(c.size);
            if (!c.placeFromScreensCorner.isNull())
                dialog.move(available.topLeft() + c.placeFromScreensCorner);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QRect frame = dialog.frameGeometry();
            if (c.whole)
                EXPECT_TRUE(available.contains(frame)) << describe(frame) << " on " << describe(available);
            else
                EXPECT_EQ(frame.topLeft(), available.topLeft()) << describe(frame);
            EXPECT_GE(dialog.width(), c.least.width());
            EXPECT_GE(dialog.height(), c.least.height());
            dialog.hide();
        }
        panel->panel()->hide();
    }
}

// A panel opened from a window at the screen's top, which the window manager then puts with its title bar
// above the screen (it learns the frame only once the panel is mapped): the panel is brought in whole.
TEST_F(SheetsOnScreen, APanelPutAboveTheScreenOnceItsFrameIsKnownIsBroughtInWhole)
{
    for (const Screens& s : kScreens) {
        SCOPED_TRACE(s.name);
        QScreen* screen = screenOfSize(s.size);
        ASSERT_TRUE(screen);
        const QRect available = screen->availableGeometry();
        showOn(panel->panel(), screen, QPoint(40, 0));
        QDialog dialog(panel->panel(), Qt::Sheet | Qt::Dialog);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.resize(400, 300);
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.windowHandle()->setFramePosition(QPoint(dialog.frameGeometry().x(), available.top() - 24));
        EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(dialog.frameGeometry()); }, 2000))
            << describe(dialog.frameGeometry()) << " on " << describe(available);
        dialog.hide();
        panel->panel()->hide();
    }
}

// A result window opens whole on the screen it opens on, its drawer open and an item described in it, also
// when it opens cascaded below the last one near the screen's bottom right corner.
TEST_F(SheetsOnScreen, AResultWindowOpensWholeOnItsScreenWithItsDrawerOpen)
{
    for (const Screens& s : kScreens) {
        SCOPED_TRACE(s.name);
        QScreen* screen = screenOfSize(s.size);
        ASSERT_TRUE(screen);
        const QRect available = screen->availableGeometry();
        SearchIntoModel run = runDuplicatesSearch(root);
        QVSVResultPanel window;
        // Where the last window stood: the new one cascades from there.
        window.panel()->move(available.topLeft() + QPoint(available.width() / 2, available.height() / 2));
        if (QWindow* handle = window.panel()->windowHandle())
            handle->setScreen(screen);
        window.showResult(run.info, std::move(run.engine));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.panel()));
        QVSVResultList* shown = window.resultList();
        ASSERT_TRUE(waitUntil([&] { return shown->jobDidTerminate() && shown->model()->rowCount() == 3 * kGroups; }));
        window.setShowWindowTerminated(true);
        shown->list()->selectionModel()->select(shown->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(waitUntil([&] { return window.drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open; }));
        EXPECT_TRUE(available.contains(window.panel()->frameGeometry()))
            << describe(window.panel()->frameGeometry()) << " on " << describe(available);
        EXPECT_EQ(window.panel()->screen(), screen);
        window.panel()->hide();
    }
}

TEST_F(SheetsOnScreen, AWindowThatOpensWithItsDrawerIsWiderByItSoThatTheListKeepsItsRoom)
{
    namespace dl = drawer_logic;
    // The drawer's open state lives in preferences of the test's own.
    const std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.sheets-on-screen-test")}, nullptr);
    SetGlobalPrefs(prefs.get());
    struct PrefsRemoved {
        ~PrefsRemoved() { SetGlobalPrefs(nullptr); }
    } prefsRemoved;
    struct Opened {
        std::unique_ptr<QVSVResultPanel> window;
        int fileWidth = 0;
    };
    auto open = [&](QScreen* screen, bool withDrawer) {
        result_prefs::setValue(dl::kResultDrawerSettingsKey,
                               QVariantMap{{dl::kDrawerSizeKey, QStringLiteral("0, 0")}, {dl::kIsOpenKey, withDrawer}});
        Opened opened{std::make_unique<QVSVResultPanel>()};
        QWidget* panel = opened.window->panel();
        panel->move(screen->availableGeometry().topLeft() + QPoint(40, 40));
        opened.fileWidth = panel->width();
        SearchIntoModel run = runDuplicatesSearch(root);
        opened.window->showResult(run.info, std::move(run.engine));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        QVSVResultList* shown = opened.window->resultList();
        EXPECT_TRUE(waitUntil([&] { return shown->jobDidTerminate() && shown->model()->rowCount() == 3 * kGroups; }));
        opened.window->setShowWindowTerminated(true);
        const auto state = withDrawer ? QVSVResultDrawer::DrawerState::Open : QVSVResultDrawer::DrawerState::Closed;
        EXPECT_TRUE(waitUntil([&] { return opened.window->drawer()->drawerState() == state; }));
        QApplication::processEvents();
        return opened;
    };
    QScreen* desk = screenOfSize(QSize(1600, 1000));
    ASSERT_TRUE(desk);
    const Opened without = open(desk, false);
    const Opened with = open(desk, true);
    EXPECT_EQ(without.window->panel()->width(), without.fileWidth);
    EXPECT_EQ(with.window->panel()->width(), with.fileWidth + with.window->drawer()->openingWidth());
    // The list has the room of a window without its drawer, give or take what the drawer's own rule keeps.
    const int listWithout = without.window->resultList()->list()->width();
    const int listWith = with.window->resultList()->list()->width();
    EXPECT_NEAR(listWith, listWithout, 16) << listWith << " beside " << listWithout;
    EXPECT_TRUE(desk->availableGeometry().contains(with.window->panel()->frameGeometry()));
    // Nothing is selected yet, and the drawer says so from the start.
    EXPECT_EQ(with.window->drawer()->infoDescrFld->text(), pl::localizedString(QStringLiteral("isEmptySelection")));
    EXPECT_TRUE(with.window->drawer()->infoDescrFld->isVisible());
    // On a screen too narrow for both, the window takes the screen's width and no more.
    QScreen* laptop = screenOfSize(QSize(1024, 700));
    ASSERT_TRUE(laptop);
    const Opened narrow = open(laptop, true);
    EXPECT_TRUE(laptop->availableGeometry().contains(narrow.window->panel()->frameGeometry()));
    EXPECT_GT(narrow.window->panel()->width(), narrow.fileWidth);
    for (const Opened* opened : {&without, &with, &narrow})
        opened->window->panel()->hide();
}

// The Path column, among others, chosen in an earlier window: the next window opens with room for its
// columns, on the desk wider by what they lack (the names at their least, every other column whole, nothing
// past the list's edge), and each path shows at least the folder that holds its item. On the laptop, where
// the screen gives little more, the basket column gives the list room.
TEST_F(SheetsOnScreen, AWindowWithThePathColumnOpensWithRoomForItsColumnsAndItsPathsShowTheirFolder)
{
    namespace dl = drawer_logic;
    const std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.sheets-on-screen-path-test")}, nullptr);
    SetGlobalPrefs(prefs.get());
    struct PrefsRemoved {
        ~PrefsRemoved() { SetGlobalPrefs(nullptr); }
    } prefsRemoved;
    result_prefs::setValue(dl::kResultDrawerSettingsKey,
                           QVariantMap{{dl::kDrawerSizeKey, QStringLiteral("0, 0")}, {dl::kIsOpenKey, true}});
    QVariantMap sessions = QVSVColumnSessions::defaultListViewSessions();
    const QString general = QString::number(QVSVColumnSessions::kGeneralSession);
    QVariantList columns = sessions.value(general).toList();
    // With the widths the column chooser gives them.
    for (const char* identifier : {"Date_Created", "Parent", "Path"})
        columns.append(QVariantMap{{column_record_keys::identifier, QString::fromLatin1(identifier)},
                                   {column_record_keys::width, 200.0},
                                   {column_record_keys::position, columns.size()}});
    sessions.insert(general, columns);
    result_prefs::setValue(result_prefs::listViewSessions, sessions);
    std::map<QString, QByteArray> files;
    for (const char* copy : {"Clients", "Backup/Clients", "Archive/old laptop/Clients"}) {
        const QString folder = QString::fromLatin1(copy) + QStringLiteral("/Northwind/Reports/2024/Q3/");
        files[folder + QStringLiteral("summary of the third quarter.txt")] = QByteArray("quarterly summary");
        files[folder + QStringLiteral("minutes.txt")] = QByteArray("minutes");
    }
    const QString deep = makeTree(files);

    struct Opened {
        std::unique_ptr<QVSVResultPanel> window;
        int firstWidth = 0;
        int basketWidth = 0;
    };
    auto open = [&](QScreen* screen) {
        Opened opened{std::make_unique<QVSVResultPanel>()};
        QWidget* window = opened.window->panel();
        window->move(screen->availableGeometry().topLeft() + QPoint(40, 40));
        SearchIntoModel run = runDuplicatesSearch(deep);
        opened.window->showResult(run.info, std::move(run.engine));
        opened.firstWidth = window->width();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QVSVResultList* shown = opened.window->resultList();
        EXPECT_TRUE(waitUntil([&] { return shown->jobDidTerminate() && shown->model()->rowCount() == 6; }));
        opened.window->setShowWindowTerminated(true);
        EXPECT_TRUE(waitUntil([&] { return opened.window->drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open; }));
        // The window takes its room once, and its list fits its columns in it.
        EXPECT_TRUE(waitUntil([&] { return opened.window->firstSizeIsSettled(); }));
        QApplication::processEvents();
        QApplication::processEvents();
        opened.basketWidth = opened.window->outlets().basketColumnView->width();
        return opened;
    };
    // Whether the list shows every column whole but the names, no column past its edge, and each path its
    // item's folder.
    auto expectRoomForTheColumns = [&](const Opened& opened) {
        QVSVFoundListView* view = opened.window->resultList()->list();
        QHeaderView* header = view->header();
        QVSVFoundItemsModel* model = opened.window->resultList()->model();
        EXPECT_LE(header->length(), view->viewport()->width()) << "nothing past the list's right edge";
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const int kind = model->columnOf(QStringLiteral("Kind"));
        const int path = model->columnOf(QStringLiteral("Path"));
        ASSERT_GE(kind, 0);
        ASSERT_GE(path, 0);
        struct Probe : QVSVFoundListDelegate {
            using QVSVFoundListDelegate::initStyleOption;
        };
        auto* delegate = static_cast<Probe*>(qobject_cast<QVSVFoundListDelegate*>(view->itemDelegate()));
        ASSERT_TRUE(delegate);
        const int parent = model->columnOf(QStringLiteral("Parent"));
        ASSERT_GE(parent, 0);
        for (int row = 0; row < model->rowCount(); ++row) {
            SCOPED_TRACE(row);
            for (const int whole : {kind, parent}) {
                const QString text = model->index(row, whole).data().toString();
                EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + margins, header->sectionSize(whole))
                    << text.toStdString() << " stays whole";
            }
            const QModelIndex cell = model->index(row, path);
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = view->visualRect(cell);
            ASSERT_GT(option.rect.width(), 0);
            delegate->initStyleOption(&option, cell);
            const QString folder = QLatin1Char('/') + cell.data().toString().section(QLatin1Char('/'), -2, -2) + QLatin1Char('/');
            EXPECT_TRUE(option.text.contains(folder)) << option.text.toStdString() << " shows " << folder.toStdString();
            EXPECT_LE(view->fontMetrics().horizontalAdvance(option.text) + margins, option.rect.width())
                << option.text.toStdString() << " is whole in its cell";
        }
    };
    QScreen* desk = screenOfSize(QSize(1600, 1000));
    ASSERT_TRUE(desk);
    const Opened onDesk = open(desk);
    EXPECT_GT(onDesk.window->panel()->width(), onDesk.firstWidth) << "the window grew for its columns";
    EXPECT_TRUE(desk->availableGeometry().contains(onDesk.window->panel()->frameGeometry()));
    expectRoomForTheColumns(onDesk);

    QScreen* laptop = screenOfSize(QSize(1024, 700));
    ASSERT_TRUE(laptop);
    const Opened onLaptop = open(laptop);
    EXPECT_TRUE(laptop->availableGeometry().contains(onLaptop.window->panel()->frameGeometry()));
    // The basket column keeps no more than its names' room where the list lacks room, and the names whole.
    EXPECT_LE(onLaptop.basketWidth, onDesk.basketWidth) << "the basket column gave the list room";
    for (const Opened* opened : {&onDesk, &onLaptop}) {
        QWidget* baskets = opened->window->outlets().basketColumnView;
        for (const QLabel* title : baskets->findChildren<QLabel*>(QStringLiteral("titleFld")))
            if (title->isVisibleTo(baskets))
                EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
                    << title->text().toStdString() << " shows whole";
    }
    for (const Opened* opened : {&onDesk, &onLaptop})
        opened->window->panel()->hide();
}

namespace {

// A picture of that pixel size, as a file's bytes.
QByteArray pictureOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The widest text among a column's cells, with the cell's margins.
int widestCellOf(QVSVFoundListView* view, int column)
{
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    int widest = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        widest = std::max(widest, view->fontMetrics().horizontalAdvance(view->model()->index(row, column).data().toString()));
    return widest + margins;
}

// Preferences of the test's own, with the drawer opening with every result window.
class DrawerOpenPrefs {
public:
    explicit DrawerOpenPrefs(const QString& domain)
        : prefs_(QVSVPreferences::initWithApplication({domain}, nullptr))
    {
        SetGlobalPrefs(prefs_.get());
        result_prefs::setValue(drawer_logic::kResultDrawerSettingsKey,
                               QVariantMap{{drawer_logic::kDrawerSizeKey, QStringLiteral("0, 0")},
                                           {drawer_logic::kIsOpenKey, true}});
    }
    ~DrawerOpenPrefs() { SetGlobalPrefs(nullptr); }

private:
    std::unique_ptr<QVSVPreferences> prefs_;
};

// Shows the duplicates of tree in window on screen, until its drawer is open and its first size settled.
void showUntilSettled(QVSVResultPanel& window, QScreen* screen, const QString& tree, int rows)
{
    window.panel()->move(screen->availableGeometry().topLeft() + QPoint(40, 40));
    SearchIntoModel run = runDuplicatesSearch(tree);
    window.showResult(run.info, std::move(run.engine));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.panel()));
    QVSVResultList* shown = window.resultList();
    ASSERT_TRUE(waitUntil([&] { return shown->jobDidTerminate() && shown->model()->rowCount() == rows; }));
    window.setShowWindowTerminated(true);
    ASSERT_TRUE(waitUntil([&] { return window.drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open; }));
    ASSERT_TRUE(waitUntil([&] { return window.firstSizeIsSettled(); }));
}

// A tree of photos in three folders: two pictures in each, of different pixel sizes.
QString photosTree()
{
    std::map<QString, QByteArray> files;
    for (const char* copy : {"Photos/2021", "Backup/Photos/2021", "Archive/old laptop/Photos/2021"}) {
        const QString folder = QString::fromLatin1(copy) + QLatin1Char('/');
        files[folder + QStringLiteral("beach at low tide.png")] = pictureOf(QSize(800, 600), Qt::blue);
        files[folder + QStringLiteral("harbour.png")] = pictureOf(QSize(1024, 768), Qt::darkGreen);
    }
    return makeTree(files);
}

// A column set an earlier window left in the general session, and what a window of it shows.
struct ColumnSet {
    const char* name;
    QVariantList columns;
    bool inSightWhole;  // every column shows without the list scrolling sideways
    bool basketNamesWholeOnTheLaptop;  // else the basket column gave its room to the list
};

std::vector<ColumnSet> columnSets()
{
    const auto session = [](int key) {
        return QVSVColumnSessions::defaultListViewSessions().value(QString::number(key)).toList();
    };
    const QVariantList defaultColumns = session(QVSVColumnSessions::kGeneralSession);
    QVariantList withPath = defaultColumns;
    withPath.append(QVariantMap{{column_record_keys::identifier, QStringLiteral("Path")},
                                {column_record_keys::width, 200.0},
                                {column_record_keys::position, withPath.size()}});
    return {
        {"default columns", defaultColumns, true, true},
        {"photo columns", session(QVSVColumnSessions::kPhotoSession), false, true},
        {"music columns", session(QVSVColumnSessions::kMusicSession), false, true},
        {"default columns and the path", withPath, true, false},
    };
}

void useColumnSet(const ColumnSet& set)
{
    QVariantMap sessions = QVSVColumnSessions::defaultListViewSessions();
    sessions.insert(QString::number(QVSVColumnSessions::kGeneralSession), set.columns);
    result_prefs::setValue(result_prefs::listViewSessions, sessions);
}

// Waits for the pictures' sizes, read after the list shows, and for the columns to fit them.
void waitForTheValues(QVSVResultPanel& window)
{
    QVSVFoundItemsModel* model = window.resultList()->model();
    const int width = model->columnOf(QStringLiteral("Pixels_Width"));
    if (width >= 0)
        ASSERT_TRUE(waitUntil([&] { return !model->index(0, width).data().toString().isEmpty(); }, 10000));
    QTest::qWait(400);
}

// Each number column is about as wide as its title or its widest number and whole, the kind whole, the
// baskets' names whole (on a small window only where the set keeps them), each name whole and each path its
// item's folder, in sight; the set's columns show without the list scrolling sideways where it says so.
void expectTheColumnsRead(QVSVResultPanel& window, const ColumnSet& set, bool small)
{
    QVSVResultList* shown = window.resultList();
    QVSVFoundItemsModel* model = shown->model();
    QVSVFoundListView* view = shown->list();
    QHeaderView* header = view->header();
    const int letter = view->fontMetrics().averageCharWidth();
    if (set.inSightWhole)
        EXPECT_LE(header->length(), view->viewport()->width()) << "the list does not scroll sideways";
    // Every column but the one that takes the room left (the last name or path) is about as wide as its
    // title or its widest cell; numbers and kinds are whole.
    const QStringList whole = {QStringLiteral("Size"), QStringLiteral("Pixels_Width"), QStringLiteral("Pixels_Height"),
                               QStringLiteral("Kind")};
    const int taker = model->columnOf(QStringLiteral("Path")) >= 0 ? model->columnOf(QStringLiteral("Path"))
                                                                  : model->columnOf(QStringLiteral("Name"));
    for (int column = 0; column < model->columnCount(); ++column) {
        if (column == taker || header->sectionResizeMode(column) != QHeaderView::Interactive)
            continue;
        const QString identifier = model->columnIdentifiers().value(column);
        const bool sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == column;
        const int title = header->fontMetrics().horizontalAdvance(model->headerData(column, Qt::Horizontal).toString())
                          + (sorted ? header->height() : 0);
        const int content = widestCellOf(view, column);
        EXPECT_LE(header->sectionSize(column), std::max(title + 4 * letter, content + 3 * letter))
            << identifier.toStdString() << " holds " << content << " under a title of " << title;
        if (whole.contains(identifier))
            EXPECT_GE(header->sectionSize(column), content) << identifier.toStdString() << " is whole";
    }
    for (const QLabel* title : window.outlets().basketColumnView->findChildren<QLabel*>(QStringLiteral("titleFld"))) {
        if (title->isVisibleTo(window.outlets().basketColumnView) && (!small || set.basketNamesWholeOnTheLaptop))
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
                << title->text().toStdString() << " shows whole";
    }
    struct Probe : QVSVFoundListDelegate {
        using QVSVFoundListDelegate::initStyleOption;
    };
    auto* delegate = static_cast<Probe*>(qobject_cast<QVSVFoundListDelegate*>(view->itemDelegate()));
    ASSERT_TRUE(delegate);
    const int name = model->columnOf(QStringLiteral("Name"));
    const int path = model->columnOf(QStringLiteral("Path"));
    for (int row = 0; row < model->rowCount(); ++row) {
        SCOPED_TRACE(row);
        for (const int column : {name, path}) {
            if (column < 0)
                continue;
            const QModelIndex cell = model->index(row, column);
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = view->visualRect(cell);
            delegate->initStyleOption(&option, cell);
            const QString whole = cell.data().toString();
            const QString expected = column == name ? whole
                                                    : QLatin1Char('/') + whole.section(QLatin1Char('/'), -2, -2) + QLatin1Char('/');
            EXPECT_TRUE(option.text.contains(expected)) << option.text.toStdString() << " shows " << expected.toStdString();
            EXPECT_LE(option.rect.right(), view->viewport()->width()) << whole.toStdString() << " is in sight";
        }
    }
}

}  // namespace

// The default columns, the photo, music columns and the default ones with the Path, on the desk and on the
// laptop: each number column is about as wide as its title or its widest number, the baskets' names show
// whole, each name shows whole and each path its item's folder, and the default columns all show without the
// list scrolling sideways.
TEST_F(SheetsOnScreen, ColumnsTakeTheWidthTheirContentsAskAndLeaveTheRestToNamesAndPaths)
{
    const DrawerOpenPrefs prefs(QStringLiteral("org.sorvane.sheets-on-screen-fit-test"));
    const QString photos = photosTree();
    for (const ColumnSet& set : columnSets()) {
        useColumnSet(set);
        for (const Screens& screenCase : kScreens) {
            SCOPED_TRACE(std::string(set.name) + " on the " + screenCase.name);
            QScreen* screen = screenOfSize(screenCase.size);
            ASSERT_TRUE(screen);
            QVSVResultPanel window;
            showUntilSettled(window, screen, photos, 6);
            if (HasFatalFailure())
                return;
            waitForTheValues(window);
            if (HasFatalFailure())
                return;
            EXPECT_TRUE(screen->availableGeometry().contains(window.panel()->frameGeometry()));
            expectTheColumnsRead(window, set, screenCase.size.width() < 1600);
            window.panel()->hide();
        }
    }
}

// A window that opened on the desk, narrowed by hand to 1024 x 700 (its edge dragged and let go): the drawer
// gives the list what it lacks, down to its least width, the baskets' names give way only where that makes
// the list fit, and the columns read as in a window that opened that small. Widened again, the drawer has its
// width back, and the width the user gave it stays what it was.
TEST_F(SheetsOnScreen, AWindowNarrowedByHandGivesTheListTheDrawersRoomAndWidenedGivesItBack)
{
    const DrawerOpenPrefs prefs(QStringLiteral("org.sorvane.sheets-on-screen-narrowed-test"));
    const QString photos = photosTree();
    QScreen* desk = screenOfSize(QSize(1600, 1000));
    ASSERT_TRUE(desk);
    for (const ColumnSet& set : columnSets()) {
        SCOPED_TRACE(set.name);
        useColumnSet(set);
        QVSVResultPanel window;
        showUntilSettled(window, desk, photos, 6);
        if (HasFatalFailure())
            return;
        waitForTheValues(window);
        if (HasFatalFailure())
            return;
        QVSVResultDrawer* drawer = window.drawer();
        QWidget* side = drawer->resultDrawer;
        const int drawerWidth = side->width();
        const QVariant usersDrawer = result_prefs::value(drawer_logic::kResultDrawerSettingsKey, QVariant());

        window.panel()->resize(1024, 700);
        QTest::qWait(400);
        expectTheColumnsRead(window, set, true);
        QVSVFoundListView* view = window.resultList()->list();
        if (view->header()->length() > view->viewport()->width())
            EXPECT_EQ(side->width(), drawer->leastWidth()) << "a list that scrolls has all the drawer can give";
        EXPECT_GE(side->width(), drawer->leastWidth());
        EXPECT_TRUE(QRect(QPoint(0, 0), window.panel()->size()).contains(QRect(side->mapTo(window.panel(), QPoint(0, 0)), side->size())))
            << "the drawer stays in the window";

        window.panel()->resize(1600, 900);
        QTest::qWait(400);
        EXPECT_EQ(side->width(), drawerWidth) << "the drawer has its width back";
        EXPECT_EQ(result_prefs::value(drawer_logic::kResultDrawerSettingsKey, QVariant()), usersDrawer);
        window.panel()->hide();
    }
}

// A column chosen once the window took its first size (View > Choose Columns…, the Path) still gets the room
// the screen can give: a window at the size the program gave it grows again, so that each path shows its
// item's folder and name; one the user sized keeps that size.
TEST_F(SheetsOnScreen, AColumnChosenLaterGrowsAWindowStillAtItsFirstSizeOnly)
{
    const DrawerOpenPrefs prefs(QStringLiteral("org.sorvane.sheets-on-screen-chosen-test"));
    std::map<QString, QByteArray> files;
    for (const char* copy : {"Documents/Reports", "Archive/old laptop/Documents/Reports", "Documents/backup"})
        files[QString::fromLatin1(copy) + QStringLiteral("/Q3-report.txt")] = QByteArray("the third quarter");
    const QString tree = makeTree(files);
    QScreen* desk = screenOfSize(QSize(1600, 1000));
    ASSERT_TRUE(desk);
    for (const bool sizedByUser : {false, true}) {
        SCOPED_TRACE(sizedByUser ? "a size the user gave" : "the first size");
        // The general session without the Path, as a new user has it.
        result_prefs::setValue(result_prefs::listViewSessions, QVSVColumnSessions::defaultListViewSessions());
        QVSVResultPanel window;
        showUntilSettled(window, desk, tree, 3);
        if (HasFatalFailure())
            return;
        QVSVResultList* shown = window.resultList();
        QVSVFoundItemsModel* model = shown->model();
        QTest::qWait(200);
        if (sizedByUser) {
            window.panel()->resize(window.panel()->width() - 20, window.panel()->height());
            QTest::qWait(100);
        }
        const int before = window.panel()->width();

        QApplication::setActiveWindow(window.panel());
        pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
        QVSVColumnsPanel* chooser = shown->columnsPanel();
        ASSERT_TRUE(chooser && chooser->panel()->isVisible());
        QTest::mouseClick(chooser->cell("Path"), Qt::LeftButton, {}, QPoint(6, chooser->cell("Path")->height() / 2));
        QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
        const int path = model->columnOf(QStringLiteral("Path"));
        ASSERT_GE(path, 0);
        ASSERT_TRUE(waitUntil([&] { return window.firstSizeIsSettled(); }));
        QTest::qWait(200);
        EXPECT_TRUE(desk->availableGeometry().contains(window.panel()->frameGeometry()));
        if (sizedByUser) {
            EXPECT_EQ(window.panel()->width(), before) << "the user's size stays";
            continue;
        }
        EXPECT_GT(window.panel()->width(), before) << "the window grew for the path";
        QVSVFoundListView* view = shown->list();
        EXPECT_LE(view->header()->length(), view->viewport()->width()) << "the list does not scroll sideways";
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString whole = model->index(row, path).data().toString();
            const QString folderAndName = whole.section(QLatin1Char('/'), -2);
            EXPECT_LE(view->fontMetrics().horizontalAdvance(QStringLiteral("/…/") + folderAndName) + margins,
                      view->header()->sectionSize(path))
                << folderAndName.toStdString() << " reads in its cell";
        }
    }
}


/*
 * Drives result windows the way the program does: build a small file tree, run a real search over
 * it, hand the result and its engine to a QVSVResultPanel, then check rows, order, title,
 * selection, removals and folder sizes. Loading, sorting, moving and measuring go on after the
 * call that starts them, so the tests poll with waitUntil before they read the list.
 * ResultPanelTest replaces the shared alert presenter, and FolderSizeTest adds process-wide item
 * services on top; both are taken out again in TearDown. Tests that must act in the middle of a
 * job hold it inside an overridden service, act, and then let it go.
 */
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVDateUtilities.h"
#include "actions/ui/QVSVResultListActions.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVFolderSizeJob.h"
#include "results/ResultPreferences.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/QVSVSearchRoad.h"
#include "tests/results/results_support.h"
#include "ui_ResultPanel.h"
#include "tests/common/answering_alerts.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// Fixture for tests that open a window: alerts go to an AnsweringAlerts presenter. The shared
// error delegate owns that object; the presenter field only borrows it and is usable between SetUp
// and TearDown.
class ResultPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move, because made is empty once the delegate has
        // the object.
        auto made = std::make_unique<AnsweringAlerts>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    // The delegate is shared by the whole process, so the presenter is replaced by null here and
    // does not stay in place for tests that use no fixture.
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }

    // A real search's result shown in a real result window.
    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantMap& criteria, const QString& root)
    {
        // The owner object and the progress delegate are locals, so the search has to be finished
        // with both when this function returns. What lives on is the info map and the engine,
        // which goes to the panel.
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, {testing_support::folderLocation(root)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        // Returns before the rows are ready. Callers wait for the list's job to end before they
        // read the model or ask the window to close.
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    AnsweringAlerts* presenter = nullptr;
};

// Collects the displayed text of one column from the top row down. The section is looked up by
// identifier, so a different column order does not disturb the tests; the rows must have settled
// before the call.
QStringList column(QVSVResultPanel& panel, const QString& identifier)
{
    QVSVFoundItemsModel* model = panel.resultList()->model();
    const int section = model->columnOf(identifier);
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->index(row, section).data().toString());
    return values;
}

}  // namespace

TEST_F(ResultPanelTest, ShowsEveryGroupSortedByGroupAndRefusesToCloseWhileLoading)
{
    // Two groups are expected: two files of 100 bytes and three of 200. e.bin belongs to the
    // second although its name differs, which gives five rows in all.
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c.bin", QByteArray(200, 'y')},     {"d/c.bin", QByteArray(200, 'y')},
                                   {"e.bin", QByteArray(200, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    // Both checks stand before the first wait, while the load has not yet been reported as
    // finished.
    EXPECT_FALSE(panel->showWindowTerminated());
    EXPECT_FALSE(panel->windowShouldClose()) << "a window that loads stays open";
    QObject context;
    bool reposted = false;
    // The observer is registered under this window's id, so a notice for another window does not
    // count. The payload carries the id as well and is compared, since both have to name the same
    // window.
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, "loadFoundItemsDidTerminate", QString::number(panel->windowId()), [&](const pl::Notification& n) {
            reposted = n.userInfo.value(result_window_keys::wObject).toULongLong() == panel->windowId();
        });
    ASSERT_TRUE(waitUntil([&] { return reposted; }));
    QVSVFoundItemsModel* model = panel->resultList()->model();
    ASSERT_EQ(model->rowCount(), 5);
    QStringList groupNumbers = column(*panel, "DuplicateGroup");
    QStringList sortedNumbers = groupNumbers;
    // Compared as numbers, because as text "10" would come before "2".
    std::sort(sortedNumbers.begin(), sortedNumbers.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(groupNumbers, sortedNumbers) << "a duplicates search opens sorted by group";
    EXPECT_EQ(QSet<QString>(groupNumbers.begin(), groupNumbers.end()).size(), 2);
    // Rows are sorted by group: every group's rows are next to each other and the shading follows.
    std::vector<uint8_t> shades = model->shades();
    EXPECT_EQ(shades.front(), 1);
    QStringList groups = column(*panel, "DuplicateGroup");
    // Two neighbours share a shade exactly when they share a group. For groups 1, 1, 2, 2, 2 the
    // shade may change only between the second and third row, and has to change there.
    for (int row = 1; row < groups.size(); ++row)
        EXPECT_EQ(shades[size_t(row)] == shades[size_t(row - 1)], groups[row] == groups[row - 1]);
    EXPECT_EQ(panel->resultList()->sortDescriptors().front().key, QStringLiteral("DuplicateGroup"));
    EXPECT_TRUE(panel->panel()->windowTitle().startsWith(pl::localizedString("Duplicate_search")));
    EXPECT_EQ(panel->outlets().itemsInfoFld->text(),
              FillPlaceholders(pl::localizedString("Items_in_list"), {"5"}));

    // Removes the reason for refusing that was checked above, so that a refusal from here on comes
    // from jobs still running.
    panel->setShowWindowTerminated(true);
    presenter->titles.clear();
    // The default baskets fill on their own threads; the window closes once they are done.
    EXPECT_TRUE(waitUntil([&] { return panel->windowShouldClose(); }));
}

// Groups form in whatever order the walk and the comparison meet their members; the window shows them in
// one order for one tree: numbered by their first member's path, each group's rows by path.
TEST_F(ResultPanelTest, TheSameTreeSearchedTwiceShowsItsGroupsInTheSameOrder)
{
    std::map<QString, QByteArray> files;
    // Copies in folders whose walk order is not their names' order, groups of two and three, one file alone.
    const QStringList folders = {"zeta", "alpha/deep/er", "mid", "beta", "alpha"};
    // Even groups get two copies and odd ones three: 10 * 2 + 9 * 3 = 47 rows. Lengths run from 40
    // to 274 bytes with a letter of their own, so no two groups match. File names count down while
    // groups count up: group 0 is zeta/f18-0.dat and alpha/deep/er/f18-1.dat.
    for (int group = 0; group < 19; ++group) {
        const QByteArray content = QByteArray(40 + group * 13, char('a' + group));
        for (int copy = 0; copy < 2 + group % 2; ++copy)
            files[QStringLiteral("%1/f%2-%3.dat").arg(folders[(group * 3 + copy) % folders.size()]).arg(18 - group).arg(copy)] = content;
    }
    // Has no copy, so it must not appear; the expected count stays 47 and not 48.
    files["beta/alone.dat"] = QByteArray(7, 'q');
    const QString root = makeTree(files);
    // Each call runs a new search over the same tree in a new window and returns (group number,
    // path) for every row in the order shown.
    const auto rowsOf = [&] {
        std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
        // The row count alone would not show that the list has finished with its order, so the end
        // of the job is required too.
        EXPECT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 47; }));
        QVSVFoundItemsModel* model = panel->resultList()->model();
        std::vector<std::pair<int, QString>> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows.emplace_back(model->index(row, model->columnOf("DuplicateGroup")).data().toInt(),
                              model->itemAtRow(row)->nativePath());
        // The window is brought to the point where it agrees to close before it is destroyed, so
        // that its jobs do not overlap with the next search.
        panel->setShowWindowTerminated(true);
        EXPECT_TRUE(waitUntil([&] { return panel->windowShouldClose(); }));
        return rows;
    };
    const std::vector<std::pair<int, QString>> first = rowsOf();
    ASSERT_EQ(first.size(), 47u);
    // The second search runs inside this comparison; numbers and paths must both match, row by
    // row.
    EXPECT_EQ(rowsOf(), first);
    // Group 1 holds the first path of all, and the rows of each group follow each other by path.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << "groups ascending, then paths";
    EXPECT_EQ(first.front().first, 1);
    EXPECT_EQ(first.back().first, 19);
    // Takes the first path of each run of equal group numbers. The sorted check above cannot see a
    // wrong numbering: group 1 with /b and /c followed by group 2 with /a and /d is sorted as
    // pairs, yet its first paths, /b and /a, are not.
    std::vector<QString> firstPaths;
    for (size_t i = 0; i < first.size(); ++i)
        if (i == 0 || first[i].first != first[i - 1].first)
            firstPaths.push_back(first[i].second);
    EXPECT_TRUE(std::is_sorted(firstPaths.begin(), firstPaths.end())) << "numbered by their first member's path";
}

TEST_F(ResultPanelTest, UniqueItemsOpenByNameAndAHeaderClickSortsOnAWorker)
{
    // The sizes are chosen so that three orders differ: a, b, c by name, b, c, a by rising size
    // and a, c, b by falling size. A sort that did nothing would therefore be noticed.
    const QString root = makeTree({{"b.txt", QByteArray(10, 'b')}, {"a.txt", QByteArray(30, 'a')},
                                   {"c.txt", QByteArray(20, 'c')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(uniqueCriteria(), root);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate(); }));
    EXPECT_EQ(column(*panel, "Name"), QStringList({"a.txt", "b.txt", "c.txt"}));
    // The group column belongs to duplicate searches; a list of unique items has no groups to
    // show.
    EXPECT_FALSE(panel->resultList()->model()->columnIdentifiers().contains("DuplicateGroup"));
    // The spy exists before the sort starts, so its end cannot be missed. Its count also tells the
    // first sort from the second.
    QSignalSpy sorted(panel->resultList(), &QVSVResultList::sortDidEnd);
    panel->resultList()->startToSort(panel->resultList()->descriptorsForHeaderClick("Size"));
    ASSERT_TRUE(waitUntil([&] { return sorted.count() == 1; }));
    EXPECT_EQ(column(*panel, "Name"), QStringList({"b.txt", "c.txt", "a.txt"}));
    // A second click on the same column turns the order round. The descriptors are asked for after
    // the first sort has ended, when the list is already sorted by Size.
    panel->resultList()->startToSort(panel->resultList()->descriptorsForHeaderClick("Size"));
    ASSERT_TRUE(waitUntil([&] { return sorted.count() == 2; }));
    EXPECT_EQ(column(*panel, "Name"), QStringList({"a.txt", "c.txt", "b.txt"}));
    // The header's arrow has to agree with the last sort: on Size, descending.
    QHeaderView* header = panel->outlets().list->header();
    EXPECT_EQ(header->sortIndicatorSection(), panel->resultList()->model()->columnOf("Size"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// The rows selected before a sort are selected after it, at their new places.
TEST_F(ResultPanelTest, ASortKeepsTheSelectedItemsSelected)
{
    // By size the order becomes b, c, a, d, so a.txt moves from row 0 to row 2 and c.txt from row
    // 2 to row 1. Keeping the row numbers 0 and 2 would instead select b.txt and a.txt.
    const QString root = makeTree({{"b.txt", QByteArray(10, 'b')}, {"a.txt", QByteArray(30, 'a')},
                                   {"c.txt", QByteArray(20, 'c')}, {"d.txt", QByteArray(40, 'd')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(uniqueCriteria(), root);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate(); }));
    ASSERT_EQ(column(*panel, "Name"), QStringList({"a.txt", "b.txt", "c.txt", "d.txt"}));
    QVSVFoundListView* view = panel->resultList()->list();
    // Select without a clearing flag adds to the selection, so the second pass keeps the row
    // chosen by the first.
    for (const int row : {0, 2})
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy sorted(panel->resultList(), &QVSVResultList::sortDidEnd);
    panel->resultList()->startToSort(panel->resultList()->descriptorsForHeaderClick("Size"));
    ASSERT_TRUE(waitUntil([&] { return sorted.count() == 1; }));
    ASSERT_EQ(column(*panel, "Name"), QStringList({"b.txt", "c.txt", "a.txt", "d.txt"}));
    QStringList selected;
    for (const QVSVFoundItemPtr& item : view->selectedRows())
        selected.append(item->name());
    // The selected items come back in row order, so c.txt is now ahead of a.txt although it was
    // selected second.
    EXPECT_EQ(selected, QStringList({"c.txt", "a.txt"}));
    const std::vector<int> rows = panel->resultList()->model()->rowsOfItems(view->selectedRows());
    EXPECT_EQ(rows, (std::vector<int>{1, 2}));
}

TEST_F(ResultPanelTest, ClosingWhileItLoadsGivesEveryNodeBack)
{
    std::map<QString, QByteArray> files;
    // The sizes cycle through 40 to 54 bytes of the same letter, which makes 15 groups of 20 equal
    // files.
    for (int i = 0; i < 300; ++i)
        files[QStringLiteral("f%1/x.dat").arg(i)] = QByteArray(40 + i % 15, 'k');
    const QString root = makeTree(files);
    // The count covers the whole process, so it is taken as a baseline before the search and not
    // assumed to be zero.
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    // Destroyed with no wait after showResult. The count is read on the next line, so the
    // destructor must have returned the nodes by the time it is done.
    panel.reset();
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
}

TEST(ResultPanelTitle, CountersOnlyGrowAndStoppedSearchesSayIncomplete)
{
    // The counter is shared by all windows of the process. The first name has no number and the
    // next ends in " 2"; an earlier call for the same kind of window would shift both.
    const QString first = QVSVResultPanel::windowName(false, false, false, true);
    const QString second = QVSVResultPanel::windowName(false, false, false, true);
    EXPECT_EQ(first, pl::localizedString("Empty Folders After Removed Items"));
    EXPECT_EQ(second, first + " 2");
    // Only the ending is compared, because the part before it may carry a number.
    EXPECT_TRUE(QVSVResultPanel::windowName(false, true, true, false).endsWith(pl::localizedString("Incomplete")));
}

TEST(FoundListCells, DateStyleFollowsTheWidthAndRulesMarkGroups)
{
    EXPECT_EQ(QVSVFoundListDelegate::dateStyleForWidth(170), 4);
    EXPECT_EQ(QVSVFoundListDelegate::dateStyleForWidth(120), 3);
    EXPECT_EQ(QVSVFoundListDelegate::dateStyleForWidth(80), 1);
    // Two groups of three, then a third of two: rules above rows 0, 3 and 6, and under the last (dark) row.
    const std::vector<int32_t> groups = {1, 1, 1, 2, 2, 2, 3, 3};
    // Shades alternate from group to group, 1 being the dark one. The third group is dark again,
    // so a rule is due below it.
    const std::vector<uint8_t> shades = {1, 1, 1, 2, 2, 2, 1, 1};
    std::vector<size_t> rules;
    // Runs one past the last row: index 8 of 8 rows asks for the rule that closes the list. Rows
    // 0, 3 and 6 start a group and 8 follows a dark one. In the short case below, the last shade
    // is 2, so index 3 gets none.
    for (size_t row = 0; row <= groups.size(); ++row) {
        if (QVSVFoundListView::ruleAboveRow(shades, groups, row))
            rules.push_back(row);
    }
    EXPECT_EQ(rules, (std::vector<size_t>{0, 3, 6, 8}));
    EXPECT_FALSE(QVSVFoundListView::ruleAboveRow({1, 1, 2}, {1, 1, 2}, 3)) << "no closing rule under a light group";
}

// Rows take their height from the first row: a column set with no icon column still leaves room for the
// check boxes.
TEST(FoundListCells, RowsHoldACheckBoxWhateverTheColumns)
{
    // A bare one-cell model with text and no icon, so that no icon can lend the row its height.
    QStandardItemModel texts(1, 1);
    texts.setItem(0, 0, new QStandardItem(QStringLiteral("notes.txt")));
    QVSVFoundListView view;
    QVSVFoundListDelegate cells;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    // The check box height comes from the view's own style, which keeps the comparison valid on
    // platforms with larger or smaller boxes.
    const int indicator = view.style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, &view);
    EXPECT_GE(cells.sizeHint(option, texts.index(0, 0)).height(), indicator + 4);
}

// A date cell writes the form its width asks for while this font writes it whole, else a shorter one; below
// the short form's width only that form is cut.
TEST(FoundListCells, ADateCellWritesTheLongestFormThatFitsItsWidth)
{
    QStandardItemModel dates(1, 1);
    auto* cell = new QStandardItem;
    // The cell holds only a time in seconds and no text, so whatever appears in the option was
    // written by the delegate.
    cell->setData(QVariant::fromValue<qulonglong>(
                      QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(2024, 1, 18), QTime(13, 45)))),
                  QVSVFoundItemsModel::SecondsRole);
    dates.setItem(0, 0, cell);
    QVSVFoundListView view;
    // initStyleOption is protected in Qt's delegates; the using declaration makes it callable here
    // without changing what it does.
    struct Probe : QVSVFoundListDelegate {
        using QVSVFoundListDelegate::initStyleOption;
    } cells;
    // Qt's styles keep the focus frame margin plus one pixel free on both sides of an item's text,
    // so a form fits only if its width and this sum stay within the cell.
    const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    // Builds a fresh option for each width, so that text written for one width cannot leak into
    // the next.
    const auto textAt = [&](int width) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, width, 20);
        cells.initStyleOption(&option, dates.index(0, 0));
        return option.text;
    };
    // Nothing fits into one pixel, so this is the form the delegate falls back to. It is the only
    // one allowed to be cut, which is why the width check below leaves it out.
    const QString shortest = textAt(1);
    ASSERT_FALSE(shortest.isEmpty());
    QSet<QString> forms;
    for (int width = 60; width <= 400; width += 10) {
        const QString text = textAt(width);
        forms.insert(text);
        if (text != shortest) {
            EXPECT_LE(view.fontMetrics().horizontalAdvance(text) + margins, width) << width << ": " << text.toStdString();
        }
    }
    EXPECT_GE(forms.size(), 2) << "a wide cell writes a longer form";
    EXPECT_TRUE(forms.contains(textAt(400)));
}

TEST_F(ResultPanelTest, TheSelectionGoesToTheTrashAndLeavesTheListWhileTheWindowWaitsForTheJob)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 3; }));
    // Done before the move, so that the later refusal to close can only be put down to the move
    // job and not to loading.
    panel->setShowWindowTerminated(true);
    QVSVFoundListView* view = list->list();
    view->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The paths are noted now because the items leave the model once they have been moved.
    QStringList chosen;
    for (const QVSVFoundItemPtr& item : view->selectedRows())
        chosen << item->nativePath();
    ASSERT_EQ(chosen.size(), 2);

    // The sheet's answer is given here; the engine's questions go nowhere.
    QVSVResultListActions* actions = list->moveActions();
    actions->setQuestions(nullptr);
    // trashSelection opens the move and continueToMove supplies the answer a person would give in
    // the sheet, so they have to come in this order.
    ASSERT_TRUE(list->trashSelection());
    actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    EXPECT_FALSE(panel->windowShouldClose()) << "the window stays while its move job runs";
    // The move and the list's own follow-up are separate jobs; the rows are read only when both
    // have ended.
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));
    EXPECT_EQ(list->model()->rowCount(), 1);
    for (const QString& path : chosen)
        EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(list->model()->itemAtRow(0)->nativePath()));
    // Whatever went is in the Trash with its record, and comes back.
    const QStringList records = trash_records::recordFiles();
    // Both files share one record, so a single restore is enough to bring them back. The count
    // also requires that no record was there before this test.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(trash_records::readRecord(records.first()).entries.size(), 2);
    QVSVMoveToTrash restorer;
    ASSERT_TRUE(restorer.restoreItemsOfFileAtPath(records.first()));
    // Restoring runs as a job too; without this wait the paths below could be checked before the
    // files are back.
    restorer.waitForJob();
    for (const QString& path : chosen)
        EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());
}

// A removal from the list held at its second item until let go (within a bound), so that a Stop comes
// while it runs however fast the machine is.
class HeldRemoval : public QVSVFoundItemServices {
public:
    // The object is the process-wide service for exactly as long as it lives, so a local variable
    // is enough to limit it to one removal.
    HeldRemoval() { QVSVFoundItemServices::install(this); }
    ~HeldRemoval() override { QVSVFoundItemServices::install(nullptr); }
    // A copy's destructor would uninstall the services while the first object still counts on
    // being installed.
    HeldRemoval(const HeldRemoval&) = delete;
    HeldRemoval& operator=(const HeldRemoval&) = delete;

    // The first item passes, with passed at 1. The second raises it to 2 and waits here, in steps
    // of 5 ms and for about a minute at most, so that a test that ends early does not leave the
    // removal hanging in this call.
    void itemWillLeaveTheList() const override
    {
        if (++passed < 2)
            return;
        for (int waited = 0; held.load() && waited < 60000; waited += 5)
            QThread::msleep(5);
    }
    // Written by the removal's thread through a const method and read by the test's thread, hence
    // both mutable and atomic.
    mutable std::atomic<int> passed{0};
    std::atomic<bool> held{true};
};

// Remove from List of many items, and the window's Stop pressed while it runs, as a person who chose the
// wrong rows does: the removal ends after the item it is on, each item is either gone from the list and
// the all-items basket or still in both, and the progress line and its Stop button go.
TEST_F(ResultPanelTest, StopEndsARemovalFromTheListWithEveryItemWhollyInOrOut)
{
    // 80,000 items, built as nodes and not as files. The removal only concerns the list, so the
    // paths need not exist on disk.
    constexpr int kGroups = 40000;
    std::vector<FoundNode> found;
    for (int group = 1; group <= kGroups; ++group)
        for (int member = 0; member < 2; ++member)
            found.push_back({QStringLiteral("%1.bin").arg(member), uint32_t(group), 10,
                             QStringLiteral("/nowhere/g%1/%2.bin").arg(group).arg(member)});
    auto engine = std::make_shared<QVSVSearchController>();
    // resultOfNodes works on the engine through a reference, so it has to come before the engine
    // is moved into showResult.
    const QVariantMap info = resultOfNodes(found, *engine);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(info, std::move(engine));
    panel->panel()->show();
    QVSVResultList* list = panel->resultList();
    QVSVFoundItemsController* items = list->foundItemsCntrl();
    // The basket column has a job of its own, which has to be waited for separately. The name
    // hides the helper function column for the rest of this test.
    auto* column = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(column);
    const auto inTheList = [&] { return list->model()->rowCount(); };
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && column->jobDidTerminate() && inTheList() == 2 * kGroups; }, 120000));
    panel->setShowWindowTerminated(true);

    QTest::keyClick(list->list(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(int(list->list()->selectedRows().size()), 2 * kGroups);
    // Installed after the load and just before the removal, so that passed counts the items of
    // this removal and nothing earlier.
    HeldRemoval removal;
    list->contextualMenuAction(5);  // the list's contextual Remove from List
    QPushButton* stop = panel->outlets().abortJobBtn;
    ASSERT_TRUE(stop->isVisibleTo(panel->panel())) << "a removal from the list can be stopped";
    // Once the second item is reached the first has gone through, which is what makes a count
    // above zero certain below.
    ASSERT_TRUE(waitUntil([&] { return removal.passed.load() >= 2; }, 10000)) << "the removal reached its second item";
    // Stop is pressed while the removal is still held. Letting go first would allow it to run
    // through the remaining items before the click arrives.
    QTest::mouseClick(stop, Qt::LeftButton);
    removal.held = false;

    ASSERT_TRUE(waitUntil([&] { return !list->isRemoving() && list->jobDidTerminate() && column->jobDidTerminate(); }, 120000));
    // How far the removal got depends on timing, so the other counts are derived from this one: if
    // 2 items went, list and controller must both hold 79,998.
    const int removed = items->alreadyRemoved();
    EXPECT_GT(removed, 0);
    EXPECT_LT(removed, 2 * kGroups) << "the Stop ended the removal partway";
    EXPECT_EQ(inTheList(), 2 * kGroups - removed);
    // An item marked as removed but still among these would be half out, which is what the next
    // check rules out.
    const QVSVFoundItemList left = items->allItems();
    EXPECT_EQ(int(left.size()), 2 * kGroups - removed);
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const QVSVFoundItemPtr& item) { return item->isRemoved(); }))
        << "every item the removal reached is wholly out, the others wholly in";
    // The basket's totals may settle later than the list, so they are polled and not read once.
    ASSERT_TRUE(waitUntil([&] { return column->basketAtIndex(0)->totals().values().count == quint64(inTheList()); }))
        << "the all-items basket holds what the list shows";
    ASSERT_TRUE(waitUntil([&] { return !stop->isVisibleTo(panel->panel()); })) << "the progress line ends";
}

namespace {

// Folder sizes on, measured for real; a test may hold the measuring back or slow it down.
class FolderSizeServices : public QVSVFoundItemServices {
public:
    // Normally answers from the on flag, which a test can flip during a job. With followPreference
    // the real implementation decides, so that a change of the preference itself takes effect.
    bool calculateFolderSize() const override
    {
        return followPreference ? QVSVFoundItemServices::calculateFolderSize() : on.load();
    }
    uint64_t folderSize(const QString& nativePath) const override
    {
        // Counted before the wait: a test that sees calls at 1 knows the job is inside its first
        // folder. The wait has no time limit, so a test that sets held must clear it before the
        // window goes.
        ++calls;
        while (held.load())
            QThread::msleep(5);
        if (delayMs > 0)
            QThread::msleep(delayMs);
        return QVSVFoundItemServices::folderSize(nativePath);
    }
    mutable std::atomic<int> calls{0};
    std::atomic<bool> on{true};
    std::atomic<bool> held{false};
    // Not atomic, unlike the flags above, so it is set before a window starts to measure and left
    // alone afterwards.
    int delayMs = 0;
    bool followPreference = false;  // the preference "Calculate Folder Size" says, as in the program
};

// Adds the folder services to the alert fixture. They are installed last and removed first. A
// test's panel is a local of the test body and is gone before TearDown, so no window is left to
// use them.
class FolderSizeTest : public ResultPanelTest {
protected:
    void SetUp() override
    {
        ResultPanelTest::SetUp();
        QVSVFoundItemServices::install(&services);
    }
    void TearDown() override
    {
        QVSVFoundItemServices::install(nullptr);
        ResultPanelTest::TearDown();
    }
    // Two same-named folders of different sizes, each with a same-named file: a search that lists folders.
    std::unique_ptr<QVSVResultPanel> showFolders()
    {
        // Four rows result: both folders named d and both one.txt. more.bin has no namesake and is
        // not listed, but it still counts towards its folder, so a/d measures 100 bytes and b/d
        // 100 + 50 = 150.
        root = makeTree({{"a/d/one.txt", QByteArray(100, 'x')}, {"b/d/one.txt", QByteArray(100, 'x')},
                         {"b/d/more.bin", QByteArray(50, 'y')}});
        return showSearch({{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}}, root);
    }
    // Finds an item by path whatever the present row order, and gives nullptr when the list holds
    // none with that path.
    static QVSVFoundItemPtr itemAt(QVSVResultList* list, const QString& path)
    {
        for (const QVSVFoundItemPtr& item : list->foundItemsCntrl()->allItems())
            if (item->nativePath() == path)
                return item;
        return nullptr;
    }
    FolderSizeServices services;
    QString root;
};

}  // namespace

TEST_F(FolderSizeTest, SizesFollowTheContentAndReachTheirOwnItemsWhateverTheListDoesMeanwhile)
{
    // Set before the window opens, because measuring starts by itself once the rows are loaded.
    services.held = true;
    std::unique_ptr<QVSVResultPanel> panel = showFolders();
    QVSVResultList* list = panel->resultList();
    panel->setShowWindowTerminated(true);
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 4 && services.calls.load() == 1; }));
    const QVSVFoundItemPtr folderA = itemAt(list, root + "/a/d");
    const QVSVFoundItemPtr folderB = itemAt(list, root + "/b/d");
    ASSERT_TRUE(folderA && folderB);
    // While folders are measured every action is refused and the progress line is the job's.
    EXPECT_TRUE(list->isGatheringSize());
    ASSERT_TRUE(waitUntil([&] { return !list->jobDidTerminate(); }));
    // The stop button is offered while folders are measured.
    EXPECT_TRUE(waitUntil([&] { return panel->outlets().abortJobBtn->isVisibleTo(panel->panel()); }));
    EXPECT_FALSE(list->trashAction());
    // The rows move and one folder's file leaves the list before the job gets on.
    list->foundItemsCntrl()->sortDataUsingDescriptors({{QStringLiteral("Path"), false}});
    list->model()->reload();
    const QVSVFoundItemPtr fileA = itemAt(list, root + "/a/d/one.txt");
    // The file leaves the list only and stays on disk, so a/d must still measure 100 bytes.
    list->foundItemsCntrl()->removeFromList({fileA}, false);
    services.held = false;
    ASSERT_TRUE(waitUntil([&] { return !list->isGatheringSize() && list->jobDidTerminate(); }));
    EXPECT_EQ(folderA->size(), 100u);
    EXPECT_EQ(folderB->size(), 150u);
    // The sizes are kept by item id and not by row, which is why reordering the rows during the
    // job cannot give a folder its neighbour's size.
    const QHash<QVSVFoundItemId, quint64> sizes = list->folderSizeJob()->sizes();
    EXPECT_EQ(sizes.value(folderA->id()), 100u);
    EXPECT_EQ(sizes.value(folderB->id()), 150u);
    EXPECT_EQ(sizes.size(), 2);
    const int sizeColumn = list->model()->columnOf(QStringLiteral("Size"));
    const int rowB = list->model()->rowOfItem(folderB.get());
    ASSERT_GE(rowB, 0);
    EXPECT_NE(list->model()->index(rowB, sizeColumn).data().toString(), QStringLiteral("-"));

    // A folder whose content grew is measured again by the next job.
    QFile grow(root + "/a/d/new.bin");
    ASSERT_TRUE(grow.open(QIODevice::WriteOnly));
    grow.write(QByteArray(200, 'z'));
    // Closing writes out the buffered bytes before the next measurement: a/d grows to 100 + 200 =
    // 300 while b/d stays at 150.
    grow.close();
    list->calculateFoldersSize();
    ASSERT_TRUE(waitUntil([&] { return !list->isGatheringSize() && list->jobDidTerminate(); }));
    EXPECT_EQ(folderA->size(), 300u);
    EXPECT_EQ(folderB->size(), 150u);
}

TEST_F(FolderSizeTest, TurningThePreferenceOffStopsTheJobAndSaysSo)
{
    services.held = true;
    std::unique_ptr<QVSVResultPanel> panel = showFolders();
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 4 && services.calls.load() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !list->jobDidTerminate(); }));
    // The setting is changed before the notice is posted, so that whoever asks on receiving it
    // gets the new answer.
    services.on = false;
    pl::NotificationCenter::defaultCenter().post(QStringLiteral("calculateFoldersSize"), pl::bundleIdentifier());
    // Still in time, since the job is held inside its first folder and cannot end before held is
    // cleared.
    QSignalSpy ended(list, &QVSVResultList::folderSizesDidEnd);
    services.held = false;
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1 && list->jobDidTerminate(); }));
    EXPECT_EQ(services.calls.load(), 1) << "the job ends after the folder it is on";
    EXPECT_TRUE(list->folderSizeJob()->wasStopped());
    EXPECT_EQ(panel->statusText(), pl::localizedString(QStringLiteral("Calc_Folder_Removed")));
}

// The window's Stop pressed while a folder is measured (its volume slow to answer): the job ends after
// that folder, with its whole size and none of the folder it did not reach, says that folder sizes are
// no longer measured, and the preference is off, so that no window starts measuring again.
TEST_F(FolderSizeTest, TheStopButtonEndsTheMeasuringAfterItsFolderAndSaysSo)
{
    std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.folder-size-stop-test")}, nullptr);
    ASSERT_TRUE(prefs);
    SetGlobalPrefs(prefs.get());
    // Locals are destroyed in reverse order: first the panel, then this guard, then prefs. The
    // window thus has valid preferences to its end, and the global pointer is cleared before its
    // object goes, even when an ASSERT leaves the test early.
    struct LetGo {
        ~LetGo() { SetGlobalPrefs(nullptr); }
    } letGo;
    result_prefs::setValue(result_prefs::calculateFolderSize, true);
    // From here the stored preference decides, so the Stop button's change to it reaches the job
    // in the same way as in the program.
    services.followPreference = true;
    services.held = true;
    std::unique_ptr<QVSVResultPanel> panel = showFolders();
    panel->panel()->show();
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 4 && services.calls.load() == 1; }));
    QPushButton* stop = panel->outlets().abortJobBtn;
    ASSERT_TRUE(waitUntil([&] { return stop->isVisibleTo(panel->panel()); })) << "folder sizes can be stopped";
    QSignalSpy ended(list, &QVSVResultList::folderSizesDidEnd);
    QTest::mouseClick(stop, Qt::LeftButton);
    // Read while the folder is still held: the click turns the preference off at once and does not
    // wait for the job to end.
    EXPECT_FALSE(result_prefs::boolValue(result_prefs::calculateFolderSize, true));
    services.held = false;  // the volume answers for the folder the job is on
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1 && list->jobDidTerminate(); }));
    EXPECT_TRUE(list->folderSizeJob()->wasStopped());
    EXPECT_EQ(services.calls.load(), 1) << "no folder after the one it was on";
    const QHash<QVSVFoundItemId, quint64> sizes = list->folderSizeJob()->sizes();
    ASSERT_EQ(sizes.size(), 1) << "the folder it was on is measured whole";
    const QVSVFoundItemPtr folderA = itemAt(list, root + "/a/d");
    const QVSVFoundItemPtr folderB = itemAt(list, root + "/b/d");
    ASSERT_TRUE(folderA && folderB);
    // Either folder may be the first to be measured, so both outcomes are accepted, but the size
    // has to belong to the folder it is stored under.
    const quint64 measured = sizes.begin().value();
    EXPECT_TRUE((sizes.contains(folderA->id()) && measured == 100u) || (sizes.contains(folderB->id()) && measured == 150u));
    EXPECT_EQ(panel->statusText(), pl::localizedString(QStringLiteral("Calc_Folder_Removed")));
    EXPECT_TRUE(waitUntil([&] { return !stop->isVisibleTo(panel->panel()); })) << "the progress line ends";
    panel->setShowWindowTerminated(true);
}

TEST_F(FolderSizeTest, AWindowClosedWhileFoldersAreMeasuredWaitsForTheFolderItIsOn)
{
    // A delay and not held: the destructor waits for the folder on this thread, so nothing would
    // be left to clear the flag. 300 ms leaves time to close the window in the middle of a
    // measurement.
    services.delayMs = 300;
    std::unique_ptr<QVSVResultPanel> panel = showFolders();
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return services.calls.load() == 1; }));
    EXPECT_TRUE(list->isGatheringSize());
    panel->setShowWindowTerminated(true);
    panel->windowWillClose();
    panel.reset();
    // The second folder was not started, so closing costs at most the rest of the folder being
    // measured.
    EXPECT_EQ(services.calls.load(), 1);
    // Nothing of the closed window is called afterwards.
    QCoreApplication::processEvents();
}

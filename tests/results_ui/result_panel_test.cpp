#include "actions/ui/QVSVResultListActions.h"
#include "core/ui_text/QVSVErrorDelegate.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/QVSVSearchRoad.h"
#include "tests/results/results_support.h"
#include "ui_ResultPanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

class AnsweringPresenter : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override
    {
        titles.append(request.title);
        return 1;
    }
    void beginSheet(AlertRequest request, QWidget*) override { titles.append(request.title); }
    QStringList titles;
};

class ResultPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<AnsweringPresenter>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }

    // A real search's result shown in a real result window.
    std::unique_ptr<QVSVResultPanel> showSearch(const QVariantMap& criteria, const QString& root)
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(criteria, {testing_support::folderLocation(root)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    AnsweringPresenter* presenter = nullptr;
};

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
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c.bin", QByteArray(200, 'y')},     {"d/c.bin", QByteArray(200, 'y')},
                                   {"e.bin", QByteArray(200, 'y')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    EXPECT_FALSE(panel->showWindowTerminated());
    EXPECT_FALSE(panel->windowShouldClose()) << "a window that loads stays open";
    QObject context;
    bool reposted = false;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, "loadFoundItemsDidTerminate", QString::number(panel->windowId()), [&](const pl::Notification& n) {
            reposted = n.userInfo.value(result_window_keys::wObject).toULongLong() == panel->windowId();
        });
    ASSERT_TRUE(waitUntil([&] { return reposted; }));
    QVSVFoundItemsModel* model = panel->resultList()->model();
    ASSERT_EQ(model->rowCount(), 5);
    QStringList groupNumbers = column(*panel, "DuplicateGroup");
    QStringList sortedNumbers = groupNumbers;
    std::sort(sortedNumbers.begin(), sortedNumbers.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(groupNumbers, sortedNumbers) << "a duplicates search opens sorted by group";
    EXPECT_EQ(QSet<QString>(groupNumbers.begin(), groupNumbers.end()).size(), 2);
    // Rows are sorted by group: every group's rows are next to each other and the shading follows.
    std::vector<uint8_t> shades = model->shades();
    EXPECT_EQ(shades.front(), 1);
    QStringList groups = column(*panel, "DuplicateGroup");
    for (int row = 1; row < groups.size(); ++row)
        EXPECT_EQ(shades[size_t(row)] == shades[size_t(row - 1)], groups[row] == groups[row - 1]);
    EXPECT_EQ(panel->resultList()->sortDescriptors().front().key, QStringLiteral("DuplicateGroup"));
    EXPECT_TRUE(panel->panel()->windowTitle().startsWith(pl::localizedString("Duplicate_search")));
    EXPECT_EQ(panel->outlets().itemsInfoFld->text(),
              pl::localizedString("Items_in_list").replace("%@", "5"));

    panel->setShowWindowTerminated(true);
    presenter->titles.clear();
    // The default baskets fill on their own threads; the window closes once they are done.
    EXPECT_TRUE(waitUntil([&] { return panel->windowShouldClose(); }));
}

TEST_F(ResultPanelTest, UniqueItemsOpenByNameAndAHeaderClickSortsOnAWorker)
{
    const QString root = makeTree({{"b.txt", QByteArray(10, 'b')}, {"a.txt", QByteArray(30, 'a')},
                                   {"c.txt", QByteArray(20, 'c')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(uniqueCriteria(), root);
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate(); }));
    EXPECT_EQ(column(*panel, "Name"), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_FALSE(panel->resultList()->model()->columnIdentifiers().contains("DuplicateGroup"));
    QSignalSpy sorted(panel->resultList(), &QVSVResultList::sortDidEnd);
    panel->resultList()->startToSort(panel->resultList()->descriptorsForHeaderClick("Size"));
    ASSERT_TRUE(waitUntil([&] { return sorted.count() == 1; }));
    EXPECT_EQ(column(*panel, "Name"), QStringList({"b.txt", "c.txt", "a.txt"}));
    panel->resultList()->startToSort(panel->resultList()->descriptorsForHeaderClick("Size"));
    ASSERT_TRUE(waitUntil([&] { return sorted.count() == 2; }));
    EXPECT_EQ(column(*panel, "Name"), QStringList({"a.txt", "c.txt", "b.txt"}));
    QHeaderView* header = panel->outlets().list->header();
    EXPECT_EQ(header->sortIndicatorSection(), panel->resultList()->model()->columnOf("Size"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ResultPanelTest, ClosingWhileItLoadsGivesEveryNodeBack)
{
    std::map<QString, QByteArray> files;
    for (int i = 0; i < 300; ++i)
        files[QStringLiteral("f%1/x.dat").arg(i)] = QByteArray(40 + i % 15, 'k');
    const QString root = makeTree(files);
    const int64_t nodesBefore = QVSVSearchController::liveNodeCount();
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    panel.reset();
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), nodesBefore);
}

TEST(ResultPanelTitle, CountersOnlyGrowAndStoppedSearchesSayIncomplete)
{
    const QString first = QVSVResultPanel::windowName(false, false, false, true);
    const QString second = QVSVResultPanel::windowName(false, false, false, true);
    EXPECT_EQ(first, pl::localizedString("Empty Folders After Removed Items"));
    EXPECT_EQ(second, first + " 2");
    EXPECT_TRUE(QVSVResultPanel::windowName(false, true, true, false).endsWith(pl::localizedString("Incomplete")));
}

TEST(FoundListCells, DateStyleFollowsTheWidthAndRulesMarkGroups)
{
    EXPECT_EQ(QVSVFoundListDelegate::dateStyleForWidth(170), 4);
    EXPECT_EQ(QVSVFoundListDelegate::dateStyleForWidth(120), 3);
    EXPECT_EQ(QVSVFoundListDelegate::dateStyleForWidth(80), 1);
    // Two groups of three, then a third of two: rules above rows 0, 3 and 6, and under the last (dark) row.
    const std::vector<int32_t> groups = {1, 1, 1, 2, 2, 2, 3, 3};
    const std::vector<uint8_t> shades = {1, 1, 1, 2, 2, 2, 1, 1};
    std::vector<size_t> rules;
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
    QStandardItemModel texts(1, 1);
    texts.setItem(0, 0, new QStandardItem(QStringLiteral("notes.txt")));
    QVSVFoundListView view;
    QVSVFoundListDelegate cells;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    const int indicator = view.style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, &view);
    EXPECT_GE(cells.sizeHint(option, texts.index(0, 0)).height(), indicator + 4);
}

TEST_F(ResultPanelTest, TheSelectionGoesToTheTrashAndLeavesTheListWhileTheWindowWaitsForTheJob)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c/one.txt", QByteArray(100, 'x')}});
    std::unique_ptr<QVSVResultPanel> panel = showSearch(duplicateCriteria(), root);
    QVSVResultList* list = panel->resultList();
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 3; }));
    panel->setShowWindowTerminated(true);
    QVSVFoundListView* view = list->list();
    view->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QStringList chosen;
    for (const QVSVFoundItemPtr& item : view->selectedRows())
        chosen << item->nativePath();
    ASSERT_EQ(chosen.size(), 2);

    // The sheet's answer is given here; the engine's questions go nowhere.
    QVSVResultListActions* actions = list->moveActions();
    actions->setQuestions(nullptr);
    ASSERT_TRUE(list->trashSelection());
    actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    EXPECT_FALSE(panel->windowShouldClose()) << "the window stays while its move job runs";
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));
    EXPECT_EQ(list->model()->rowCount(), 1);
    for (const QString& path : chosen)
        EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(list->model()->itemAtRow(0)->nativePath()));
    // Whatever went is in the Trash with its record, and comes back.
    const QStringList records = trash_records::recordFiles();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(trash_records::readRecord(records.first()).entries.size(), 2);
    QVSVMoveToTrash restorer;
    ASSERT_TRUE(restorer.restoreItemsOfFileAtPath(records.first()));
    restorer.waitForJob();
    for (const QString& path : chosen)
        EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());
}

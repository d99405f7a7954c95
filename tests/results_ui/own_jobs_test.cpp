// The window's own Trash, Move and link jobs never report their own items as "moved or deleted since
// the search"; a file that goes behind the window's back still is.
#include "actions/QVSVMoveQuestions.h"
#include "actions/ui/QVAliasWindow.h"
#include "actions/ui/QVSVResultListActions.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/folders.h"
#include "platform/strings.h"
#include "platform/fileaccess.h"
#include "results/QVSVPathChecks.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/folder_panels.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace results_testing;

namespace {

// The job's own questions: no log is fine, shared volumes are not deleted, last members are kept.
class QuietQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
    void showStopExecutionError(const QString& description) override { said << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        for (const QVSVErrorReportLine& line : lines)
            said << line.titleKey;
    }
    QStringList said;
};

class OwnJobs : public ::testing::Test {
protected:
    static constexpr int kGroups = 150;
    void SetUp() override
    {
        QDir(pl::dataFolder() + QStringLiteral("/Trash")).removeRecursively();
        auto made = std::make_unique<AnsweringAlerts>();
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    void TearDown() override
    {
        panel.reset();
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    }
    // Three copies of each of four files, in a/, b/ and c/.
    void openWindow()
    {
        panel.reset();
        std::map<QString, QByteArray> files;
        for (int group = 0; group < kGroups; ++group)
            for (const char* folder : {"a", "b", "c"})
                files[QStringLiteral("%1/file%2.bin").arg(folder).arg(group)] = QByteArray(100 + group, char('a' + group % 20));
        // Deep enough below the home folder that the look for a moved item (its folder's neighbourhood)
        // does not reach the Trash or the move's destination, as in a real home.
        root = makeTree({}) + QStringLiteral("/one/two/three/four");
        for (const auto& [relative, bytes] : files)
            ASSERT_TRUE(testing_support::writeFile(root + QLatin1Char('/') + relative, bytes));
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() == 3 * kGroups; }));
        panel->setShowWindowTerminated(true);
        ASSERT_TRUE(waitUntil([&] { return !column().isWorking(); }));
        presenter->titles.clear();
    }
    QVSVResultList* list() const { return panel->resultList(); }
    QVSVBasketCntrl& column() const { return *dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl()); }
    void showBasket(const QString& start)
    {
        int index = -1;
        for (int i = 0; i < column().basketsCount() && index < 0; ++i)
            if (column().basketTitleAtIndex(i).startsWith(start))
                index = i;
        ASSERT_GE(index, 0) << start.toStdString();
        column().basketList()->setCurrentRow(index);
        ASSERT_TRUE(waitUntil([&] { return column().currSelected() == index && !column().isWorking() && list()->jobDidTerminate(); }));
        // A fill's end shows the selected basket again once its thread is gone: that show is waited for
        // too, before the window is used.
        results_testing::settleResultPanel(*panel);
    }
    QVariantList mastersIn(const QString& folder) const
    {
        QVariantList masters;
        for (const QVSVFoundItemPtr& item : list()->foundItemsCntrl()->allItems())
            if (item->storedRef().path().contains(QLatin1Char('/') + folder + QLatin1Char('/')))
                masters << QVariant::fromValue(quint64(item->id()));
        return masters;
    }
    // The sheet's answer, then the job and the list's removal of what went.
    void answerSheet(const QVariantMap& answer)
    {
        QVSVResultListActions* actions = list()->moveActions();
        ASSERT_TRUE(actions->movePanel()->panel()->isVisible()) << "the command opened the sheet";
        actions->movePanel()->panel()->hide();
        actions->setQuestions(&questions);
        actions->continueToMove(answer);
        // The window is looked at all along, as a user's window is painted while the job runs.
        ASSERT_TRUE(waitUntil([&] {
            for (const QVSVFoundItemPtr& item : list()->foundItemsCntrl()->allItems())
                item->kind();
            return !list()->actionsAreBusy() && list()->jobDidTerminate() && !column().isWorking();
        }));
    }
    // What a row being painted, the drawer, a basket's rule or a sort read of every item, gone or not.
    void lookAtEveryItem()
    {
        for (const QVSVFoundItemPtr& item : list()->foundItemsCntrl()->allItems()) {
            item->path();
            item->kind();
        }
        // A warning comes after the asking thread has gone on.
        waitUntil([] { return false; }, 300);
    }
    int goneWarnings() const
    {
        const QString many = pl::localizedString(QStringLiteral("No_items_at_paths"), QStringLiteral("Errors")).section(QStringLiteral("%@"), 1);
        const QString one = pl::localizedString(QStringLiteral("No_item_at_path_sing"), QStringLiteral("Errors")).section(QStringLiteral("%@"), 1);
        int count = 0;
        for (const QString& title : presenter->titles)
            count += title.endsWith(many) || title.endsWith(one) ? 1 : 0;
        return count;
    }
    int filesLeftIn(const QString& folder) const
    {
        return int(QDir(root + QLatin1Char('/') + folder).entryList(QDir::Files | QDir::System).size());
    }
    std::unique_ptr<QVSVResultPanel> panel;
    AnsweringAlerts* presenter = nullptr;
    QuietQuestions questions;
    QString root;
};

}  // namespace

TEST_F(OwnJobs, ItemsTheWindowsOwnJobsTookAreNeverReportedAsGoneButAFileDeletedElsewhereIs)
{
    struct Case {
        const char* name;
        bool isTrash;
        bool links;
    };
    const Case cases[] = {
        {"Trash", true, false},
        {"Move", false, false},
        {"Trash with links", true, true},
        {"Move with links", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        // Result > Move Basket Content to Trash… / Move or Copy Basket Content… on "All but one item of
        // each duplicate group": the copies in b/ and c/ go, those in a/ stay.
        showBasket(QStringLiteral("All but one"));
        const QVariantList masters = mastersIn(QStringLiteral("a"));
        ASSERT_EQ(masters.size(), kGroups);
        // Move asks for the folder in the program's panel: its path typed there.
        std::optional<testing_support::FolderPanelAnswer> destination;
        if (!c.isTrash)
            destination.emplace(testing_support::makeScratchFolder(QStringLiteral("moved")));
        if (c.isTrash)
            list()->trashActionCommand();
        else
            list()->moveActionCommand();
        if (destination)
            ASSERT_TRUE(destination->answered());
        // Copies of one name get free names in the destination.
        QVariantMap answer{{QStringLiteral("isTrash"), c.isTrash}, {QStringLiteral("option"), 0}};
        if (!c.isTrash)
            answer.insert(QStringLiteral("renameOption"), 1);
        if (c.links)
            answer.insert(QStringLiteral("aliasDict"),
                          QVariantMap{{kAliasItemsKey, masters}, {kAliasTypeKey, 1}, {kAliasMoveMissingMastersKey, false}});
        answerSheet(answer);
        ASSERT_EQ(list()->foundItemsCntrl()->items().size() + 0u, 0u) << "the basket is empty now";
        showBasket(QStringLiteral("All Items"));
        EXPECT_EQ(list()->model()->rowCount(), kGroups) << "the copies in a/ are left";
        // With links, b/ and c/ hold links in place of the copies.
        EXPECT_EQ(filesLeftIn(QStringLiteral("b")), c.links ? kGroups : 0);

        lookAtEveryItem();
        EXPECT_EQ(goneWarnings(), 0) << presenter->titles.join(QStringLiteral("; ")).toStdString();

        // A kept file deleted behind the window's back is news: said once.
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/a/file0.bin")));
        lookAtEveryItem();
        EXPECT_EQ(goneWarnings(), 1) << presenter->titles.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(OwnJobs, AFoundItemInsideAFolderTheJobTrashedIsNotReportedAsGoneEither)
{
    // A search by name finds the two "pack" folders and the two "inner.txt" files in them.
    root = makeTree({}) + QStringLiteral("/one/two/three/four");
    for (const char* folder : {"a", "b"})
        ASSERT_TRUE(testing_support::writeFile(root + QStringLiteral("/%1/pack/inner.txt").arg(folder), "same"));
    QObject window;
    testing_support::QuietSearchDelegate progress;
    const QVariantMap byName{{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}};
    SearchIntoModel run = runSearch(byName, {testing_support::folderLocation(root)}, progress, window);
    panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() == 4; }));
    panel->setShowWindowTerminated(true);
    ASSERT_TRUE(waitUntil([&] { return !column().isWorking(); }));

    // The list's contextual Move to Trash… on the folder b/pack.
    int folderRow = -1;
    for (int row = 0; row < list()->model()->rowCount(); ++row)
        if (list()->model()->itemAtRow(row)->storedRef().path() == root + QStringLiteral("/b/pack"))
            folderRow = row;
    ASSERT_GE(folderRow, 0);
    list()->list()->selectionModel()->select(list()->model()->index(folderRow, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list()->contextualMenuAction(6);
    answerSheet({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    ASSERT_FALSE(QFileInfo::exists(root + QStringLiteral("/b/pack")));

    lookAtEveryItem();
    EXPECT_EQ(goneWarnings(), 0) << presenter->titles.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/a/pack/inner.txt")));
    lookAtEveryItem();
    EXPECT_EQ(goneWarnings(), 1) << presenter->titles.join(QStringLiteral("; ")).toStdString();
}

// Files deleted behind the window's back, found gone by one check of the rows drawn together: one alert
// says them all, even when the window's thread turns while the check is between two of them.
TEST(GoneItems, TheRowsDrawnTogetherAndFoundGoneAreSaidInOneAlert)
{
    auto made = std::make_unique<AnsweringAlerts>();
    AnsweringAlerts* presenter = made.get();
    QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    const QString root = makeTree({{"a/one.bin", QByteArray(100, 'x')}, {"b/one.bin", QByteArray(100, 'x')},
                                   {"a/two.bin", QByteArray(200, 'y')}, {"b/two.bin", QByteArray(200, 'y')}});
    QObject searching;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, searching);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    ASSERT_TRUE(waitUntil([&] { return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 4; }));
    panel->setShowWindowTerminated(true);
    // The baskets filled first: their worker looks at the items too, and the hold below is for the rows' check.
    auto* baskets = dynamic_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    ASSERT_TRUE(baskets);
    ASSERT_TRUE(waitUntil([&] { return !baskets->isWorking(); }));
    ASSERT_TRUE(waitUntil([&] { return QVSVPathChecks::shared().atRest(); }));
    presenter->titles.clear();

    const QVSVFoundItemList items = panel->resultList()->foundItemsCntrl()->allItems();
    ASSERT_EQ(items.size(), 4u);
    for (const QVSVFoundItemPtr& item : items)
        ASSERT_TRUE(QFile::remove(item->storedRef().path()));
    // The check holds at the second row's file until the window's thread has turned once.
    struct Hold {
        std::mutex lock;
        std::condition_variable wake;
        bool reached = false;
        bool letGo = false;
    };
    auto hold = std::make_shared<Hold>();
    pl::setFileAccessWatcher([hold, second = QFile::encodeName(items[1]->storedRef().path())](pl::FileAccess access, const QByteArray& path) {
        if (access != pl::FileAccess::Status || path != second)
            return;
        std::unique_lock guard(hold->lock);
        if (hold->reached)
            return;
        hold->reached = true;
        hold->wake.notify_all();
        hold->wake.wait_for(guard, std::chrono::seconds(20), [&] { return hold->letGo; });
    });
    // The rows drawn in one pass; the check of the first is over once the second's is held, and the
    // window's thread turns.
    for (const QVSVFoundItemPtr& item : items)
        item->path();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(hold->lock);
        return hold->reached;
    }));
    QApplication::processEvents();
    {
        std::lock_guard guard(hold->lock);
        hold->letGo = true;
        hold->wake.notify_all();
    }
    ASSERT_TRUE(waitUntil([&] { return QVSVPathChecks::shared().atRest(); }));
    pl::setFileAccessWatcher({});
    EXPECT_EQ(presenter->titles, QStringList{QVSVErrorDelegate::sharedControl().replaceContentOfString(
                                     pl::localizedString(QStringLiteral("No_items_at_paths"), QStringLiteral("Errors")), {QStringLiteral("4")})})
        << presenter->titles.join(QStringLiteral("; ")).toStdString();
    panel.reset();
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
}

TEST_F(OwnJobs, AMoveChosenWhileTheListBeganShowingABasketAgainWaitsForItInsteadOfBeingRefused)
{
    openWindow();
    showBasket(QStringLiteral("All but one"));
    const int allItems = 0;
    ASSERT_TRUE(column().basketTitleAtIndex(allItems).startsWith(QStringLiteral("All Items")));
    const QString destination = testing_support::makeScratchFolder(QStringLiteral("moved"));
    // While the panel is up the list begins to show another basket, as when a fill ends; the folder is
    // chosen before that show is over.
    bool listWasBusyAtTheChoice = false;
    testing_support::FolderPanelAnswer answer(destination, [&] {
        column().basketList()->setCurrentRow(allItems);
        listWasBusyAtTheChoice = !list()->jobDidTerminate();
    });
    list()->moveActionCommand();
    ASSERT_TRUE(waitUntil([&] { return list()->moveActions()->movePanel()->panel()->isVisible(); }, 10000))
        << "the move's sheet comes once the list is shown";
    EXPECT_EQ(list()->moveActions()->refusals(), 0);
    if (!listWasBusyAtTheChoice)
        GTEST_SKIP() << "the list had shown its basket before the folder was chosen";
}

// Two result windows of the same files: what one trashes or moves leaves the other quietly, and a file
// deleted behind both is still said.
TEST_F(OwnJobs, AnItemAnotherWindowOfTheProgramMovedLeavesThisWindowWithoutAnAlert)
{
    for (const bool isTrash : {true, false}) {
        SCOPED_TRACE(isTrash ? "Trash" : "Move");
        openWindow();
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
        auto second = std::make_unique<QVSVResultPanel>();
        second->showResult(run.info, std::move(run.engine));
        QVSVResultList* other = second->resultList();
        ASSERT_TRUE(waitUntil([&] { return other->jobDidTerminate() && other->model()->rowCount() == 3 * kGroups; }));
        second->setShowWindowTerminated(true);
        settleResultPanel(*second);

        showBasket(QStringLiteral("All but one"));
        std::optional<testing_support::FolderPanelAnswer> destination;
        if (!isTrash)
            destination.emplace(testing_support::makeScratchFolder(QStringLiteral("moved")));
        if (isTrash)
            list()->trashActionCommand();
        else
            list()->moveActionCommand();
        if (destination)
            ASSERT_TRUE(destination->answered());
        QVariantMap answer{{QStringLiteral("isTrash"), isTrash}, {QStringLiteral("option"), 0}};
        if (!isTrash)
            answer.insert(QStringLiteral("renameOption"), 1);
        answerSheet(answer);
        ASSERT_EQ(filesLeftIn(QStringLiteral("b")) + filesLeftIn(QStringLiteral("c")), 0);

        // The other window is painted while and after the job, as a person's desk shows it.
        ASSERT_TRUE(waitUntil([&] {
            for (const QVSVFoundItemPtr& item : other->foundItemsCntrl()->allItems()) {
                item->path();
                item->kind();
            }
            return !other->actionsAreBusy() && other->foundItemsCntrl()->allItems().size() == size_t(kGroups);
        })) << other->foundItemsCntrl()->allItems().size();
        settleResultPanel(*second);
        for (const QVSVFoundItemPtr& item : other->foundItemsCntrl()->allItems())
            EXPECT_TRUE(item->storedRef().path().contains(QStringLiteral("/a/"))) << item->storedRef().path().toStdString();
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(goneWarnings(), 0) << presenter->titles.join(QStringLiteral("; ")).toStdString();

        // A kept file deleted behind both windows' backs is news in the other one too.
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/a/file0.bin")));
        for (const QVSVFoundItemPtr& item : other->foundItemsCntrl()->allItems())
            item->path();
        waitUntil([&] { return goneWarnings() > 0; }, 3000);
        EXPECT_EQ(goneWarnings(), 1) << presenter->titles.join(QStringLiteral("; ")).toStdString();
        second.reset();
    }
}

// The road in the real search window: a press on its Search button to a result window of its own.
#include "baskets/ui/QVSVAllItemsBasket.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "core/ui_text/FillPlaceholders.h"
#include "locations/LocationPaths.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/refusing_volume.h"
#include "tests/results/results_support.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <signal.h>

using namespace results_testing;

namespace {

std::unique_ptr<QVSVSearchPanel> openSearchWindow()
{
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto panel = std::make_unique<QVSVSearchPanel>();
    panel->window();
    AddSearchController(panel.get());
    return panel;
}

QVSVResultPanel* resultWindow(const QVSVSearchRoad::ResultWindowEntry& entry)
{
    return dynamic_cast<QVSVResultPanel*>(entry.window.get());
}

}  // namespace

TEST(SearchWindowRoad, TheSearchButtonOpensAResultWindowListingEveryGroup)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')},
                                   {"lonely.txt", QByteArray(50, 'q')}});
    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    ASSERT_TRUE(search->searchRoad());
    search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
        request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root)});
        return true;
    });
    QPushButton* button = search->outlets().searchBtn;
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    QVSVSearchRoad& road = search->searchRoad()->road();

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = road.resultWindows();
        return windows.size() == 1 && resultWindow(windows.front())
               && resultWindow(windows.front())->showWindowTerminated();
    }, 60000));
    QVSVResultPanel* window = resultWindow(road.resultWindows().front());
    EXPECT_TRUE(window->panel()->isVisible());
    EXPECT_TRUE(window->panel()->windowTitle().startsWith(pl::localizedString("Duplicate_search")));
    EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root),
              QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin"}));
    EXPECT_EQ(window->resultList()->model()->rowCount(), 4);
    EXPECT_EQ(window->resultList()->itemsInfoText(), FillPlaceholders(pl::localizedString("Items_in_list"), {"4"}));
    EXPECT_EQ(road.searchCntrl(), nullptr) << "the engine goes once the window has every item";
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
    // Advanced mode: the last criteria keep the drawer's summary.
    EXPECT_FALSE(prefs.prefs().objectForKey("Last Criteria Used").toMap().value("Description Data").toByteArray().isEmpty());
    // The result window's all-items basket shows that summary as the drawer styles it, paragraphs too.
    const RenderedSummary& summary = search->criteriaHosting()->summary()->summary();
    ASSERT_FALSE(summary.text.isEmpty());
    auto* column = static_cast<QVSVBasketCntrl*>(window->basketCntrl());
    QTextEdit* criteriaText = column->allItemsBasketView()->findChild<QTextEdit*>("searchCriteriaText");
    ASSERT_TRUE(criteriaText);
    ASSERT_TRUE(waitUntil([&] { return criteriaText->toPlainText() == summary.text; }, 5000))
        << criteriaText->toPlainText().toStdString();
    const QTextBlock heading = criteriaText->document()->begin();
    ASSERT_TRUE(heading.isValid());
    EXPECT_EQ(heading.begin().fragment().charFormat().fontWeight(), QFont::Bold) << heading.text().toStdString();
    EXPECT_TRUE(heading.blockFormat().alignment() & Qt::AlignHCenter);
    ASSERT_FALSE(summary.paragraphs.isEmpty());
    const QVariantList infos = column->criteriaDescriptionInfosOfMainBasket().toList();
    const RenderedSummary::Paragraph& first = summary.paragraphs.front();
    ASSERT_GT(infos.size(), first.slot);
    EXPECT_EQ(infos.at(first.slot).toMap().value("start").toInt(), first.start);
    EXPECT_EQ(infos.at(first.slot).toMap().value("end").toInt(), first.end);

    // A second press while nothing changed opens a second window; closing the first removes only its entry.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = road.resultWindows();
        return windows.size() == 2 && resultWindow(windows.back())->showWindowTerminated();
    }, 60000));
    QVSVResultPanel* second = resultWindow(road.resultWindows().back());
    window->panel()->close();
    ASSERT_TRUE(waitUntil([&] { return road.resultWindows().size() == 1; }, 5000));
    EXPECT_EQ(resultWindow(road.resultWindows().front()), second);
    second->panel()->close();
    ASSERT_TRUE(waitUntil([&] { return road.resultWindows().empty(); }, 5000));
    search->window()->close();
}

TEST(SearchWindowRoad, ALocationThatCannotBeReadGivesOneAlertAndAnIncompleteResult)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    const QString root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                                   {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')}});
    const QString gone = root + "-gone";  // moved away before the search could read it
    auto search = openSearchWindow();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    // Named as the location list keeps its folders: on the startup disk, "/Volumes/<its name>/...".
    QVariantMap goneLocation = testing_support::folderLocation(gone);
    goneLocation.insert(location_keys::path, location_paths::absoluteForm(gone));
    search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
        request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root), goneLocation});
        return true;
    });
    QPushButton* button = search->outlets().searchBtn;
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
    QVSVSearchRoad& road = search->searchRoad()->road();

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = road.resultWindows();
        return windows.size() == 1 && resultWindow(windows.front())
               && resultWindow(windows.front())->showWindowTerminated();
    }, 60000));
    QVSVResultPanel* window = resultWindow(road.resultWindows().front());
    EXPECT_TRUE(window->panel()->windowTitle().endsWith(pl::localizedString("Incomplete")))
        << window->panel()->windowTitle().toStdString();
    EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root),
              QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin"}));
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    // Named by its path on this system, as the person chose it.
    EXPECT_TRUE(alerts.alerts().shown.first().title.contains(pl::displayPath(gone)))
        << alerts.alerts().shown.first().title.toStdString();
    EXPECT_FALSE(alerts.alerts().shown.first().title.contains(QStringLiteral("/Volumes/")))
        << alerts.alerts().shown.first().title.toStdString();
    EXPECT_TRUE(waitUntil([&] { return window->statusText().isEmpty(); }, 5000))
        << "the status line still says " << window->statusText().toStdString();

    // The searched folder is deleted too, while its items are listed: the list, its sort and a worker all
    // find them gone at once, and one alert says so, without keeping any of them waiting.
    ASSERT_TRUE(QDir(root).removeRecursively());
    const QVSVFoundItemList items = window->resultList()->foundItemsCntrl()->allItems();
    std::thread worker([&] {
        for (const auto& item : items)
            item->path();
    });
    for (const auto& item : items)
        item->path();
    worker.join();
    // The window's own looks are made by workers, and say what they find through the window's queue.
    ASSERT_TRUE(waitUntil([&] { return alerts.alerts().shown.size() >= 2; }, 10000));
    QTest::qWait(200);
    ASSERT_EQ(alerts.alerts().shown.size(), 2);
    EXPECT_EQ(alerts.alerts().shown.last().title,
              QVSVErrorDelegate::sharedControl().replaceContentOfString(pl::localizedString("No_items_at_paths", "Errors"),
                                                                        {"4"}));
    window->panel()->close();
    ASSERT_TRUE(waitUntil([&] { return road.resultWindows().empty(); }, 5000));
    search->window()->close();
}

TEST(SearchWindowRoad, ClosingTheWindowDuringASearchLeavesNoUpdateBehindForItsSheet)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    // Many locations: each one the engine starts is shown on the sheet through a call queued for the
    // main thread, so some are still queued when the window goes.
    std::map<QString, QByteArray> files;
    for (int folder = 0; folder < 60; ++folder)
        for (int file = 0; file < 40; ++file)
            files.emplace(QStringLiteral("f%1/n%2.txt").arg(folder).arg(file), QByteArray(64 + file, char('a' + folder % 26)));
    const QString root = makeTree(files);
    QVariantList locations;
    for (int folder = 0; folder < 60; ++folder)
        locations.append(testing_support::folderLocation(root + QStringLiteral("/f%1").arg(folder)));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto search = openSearchWindow();
        ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
        search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, locations);
            return true;
        });
        QPushButton* button = search->outlets().searchBtn;
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(search->searchRoad()->road().isSearching());
        QTest::qWait(20 + 40 * round);
        search->window()->close();
        search.reset();
        // The calls queued by the engine before it stopped run now, with the window and its sheet gone.
        QTest::qWait(300);
    }
}

// Stop, or Escape on the search's sheet, while the search waits on a volume that does not answer: the
// search stops, the sheet ends at once, and once the search has ended by itself the window's info line
// says it was stopped.
TEST(SearchWindowRoad, StopOrEscapeOnTheSheetEndsItAtOnceAndTheWindowSaysSo)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    RefusingVolume volume(QString{});
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    // A tree for each round, so that the second is not read from what the kernel kept of the first.
    std::map<QString, QByteArray> files;
    for (const char* round : {"escape", "stop", "close"})
        for (int folder = 0; folder < 4; ++folder)
            for (int file = 0; file < 10; ++file)
                files.emplace(QStringLiteral("%1/f%2/n%3.txt").arg(QLatin1String(round)).arg(folder).arg(file),
                              QByteArray(64 + file, 'a'));
    for (const auto& [name, bytes] : files) {
        QDir().mkpath(QFileInfo(volume.filePath(name)).absolutePath());
        ASSERT_TRUE(testing_support::writeFile(volume.filePath(name), bytes));
    }
    auto search = openSearchWindow();
    search->window()->show();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    QString searched;
    search->searchRoad()->setListToScan([&](QVariantMap& request, bool) {
        request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(searched)});
        return true;
    });
    QPushButton* button = search->outlets().searchBtn;
    QVSVSearchRoad& road = search->searchRoad()->road();

    // The volume stops answering; it goes on by itself at the latest after a while, should the test fail.
    const pid_t server = pid_t(volume.serverPid());
    ASSERT_GT(server, 0);
    ASSERT_TRUE(volume.stopAnswering());
    struct GoOn {
        pid_t server;
        std::mutex lock;
        std::condition_variable ended;
        bool testEnded = false;
        std::thread watch{[this] {
            std::unique_lock guard(lock);
            ended.wait_for(guard, std::chrono::seconds(30), [this] { return testEnded; });
            ::kill(server, SIGCONT);
        }};
        ~GoOn()
        {
            {
                std::lock_guard guard(lock);
                testEnded = true;
            }
            ended.notify_all();
            watch.join();
        }
    } goOn{server};

    // The last round closes the window once the search is stopped: it goes at once, and its search, kept
    // until it ends by itself, lets its result go then.
    for (const char* round : {"escape", "stop", "close"}) {
        SCOPED_TRACE(round);
        const bool byEscape = QLatin1String(round) == QLatin1String("escape");
        const bool closing = QLatin1String(round) == QLatin1String("close");
        searched = volume.filePath(QLatin1String(round));
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
        if (!byEscape)
            ASSERT_TRUE(volume.stopAnswering());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(road.isSearching());
        QDialog* sheet = search->window()->findChild<QDialog*>(QStringLiteral("SearchProgress"));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }, 10000)) << "the sheet of a search that lasts";
        if (byEscape) {
            QApplication::setActiveWindow(sheet);
            QWidget* focus = QApplication::focusWidget() && QApplication::focusWidget()->window() == sheet
                                 ? QApplication::focusWidget() : sheet;
            QTest::keyClick(focus, Qt::Key_Escape);
        } else {
            QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("stopBtn")), Qt::LeftButton);
        }
        // Escape presses Stop, whose click is drawn for a moment before it acts.
        EXPECT_TRUE(waitUntil([&] { return search->searchRoad()->progressDelegate()->wasStopped(); }, 5000))
            << "the search was not stopped";
        // The sheet ends at once, while the search still waits on the volume; the window says it was stopped
        // once the search has ended by itself.
        EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }, 1000)) << "the sheet waits for the volume";
        QTest::qWait(700);
        EXPECT_FALSE(sheet->isVisible()) << "the sheet came back";
        EXPECT_TRUE(road.isSearching()) << "the search ended while its volume did not answer";
        if (closing) {
            for (const auto& entry : road.resultWindows())
                if (QVSVResultPanel* window = resultWindow(entry))
                    window->panel()->close();
            ASSERT_TRUE(waitUntil([&] { return road.resultWindows().empty(); }, 5000));
            QElapsedTimer closed;
            closed.start();
            search->window()->close();
            search.reset();
            EXPECT_LT(closed.elapsed(), 1000) << "closing the window waited for the search";
            ::kill(server, SIGCONT);
            QTest::qWait(1500);  // the search ends by itself, its window gone
            break;
        }
        ::kill(server, SIGCONT);
        ASSERT_TRUE(waitUntil([&] { return !road.isSearching(); }, 30000));
        EXPECT_EQ(search->outlets().infoField->text(), pl::localizedString("Search_Stopped"));
        EXPECT_FALSE(sheet->isVisible());
    }
    if (search)
        search->window()->close();
}

// Saving a result window from File > Save Result… and opening the document again: the same groups,
// flags and manual baskets, the items that are gone counted in one alert, Stop and damaged documents.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/documents/QVSVSavedResult.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/state/ApplicationState.h"
#include "platform/strings.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace results_testing;

namespace {

QVSVResultPanel* resultWindow(const QVSVSearchRoad::ResultWindowEntry& entry)
{
    return dynamic_cast<QVSVResultPanel*>(entry.window.get());
}

QStringList titles(const app_ui_testing::RecordingAlerts& alerts)
{
    QStringList shown;
    for (const auto& alert : alerts.shown)
        shown.append(alert.title);
    return shown;
}

QString errorsText(const QString& key, const QStringList& names = {})
{
    QString text = pl::localizedString(key, QStringLiteral("Errors"));
    for (const QString& name : names)
        text.replace(text.indexOf(QStringLiteral("%@")), 2, name);
    return text;
}

struct SavedResultRoundTrip : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Ask Delete Basket", false},
                                          {"Show Saved Info", true},
                                          {"Last Criteria Used", duplicateCriteria()}}};
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    std::unique_ptr<QVSVApplicationMenus> menus;
    QVSVSearchPanel* search = nullptr;
    QString root;
    QString documentPath;

    void SetUp() override
    {
        QVSVApplicationMenus::Commands commands;
        commands.saveResult = [this] { documents.saveResultOfKeyWindow(); };
        menus = std::make_unique<QVSVApplicationMenus>(std::move(commands));
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')},
                         {"e.bin", QByteArray(200, 'y')},     {"lonely.txt", QByteArray(50, 'q')}});
        documentPath = testing_support::makeScratchFolder("documents") + "/kept.svli";
        search = documents.newDocument()->searchPanel();
        ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
        search->searchRoad()->setListToScan([this](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root)});
            return true;
        });
    }
    void TearDown() override
    {
        for (const auto& entry : road().resultWindows())
            if (QVSVResultPanel* window = resultWindow(entry))
                window->panel()->close();
        waitUntil([&] { return road().resultWindows().empty(); }, 5000);
        search->window()->close();
        // The closed windows go on the next turns of the event loop, not in the application's own end.
        waitUntil([] { return false; }, 300);
    }
    QVSVSearchRoad& road() { return search->searchRoad()->road(); }
    QVSVResultPanel* lastWindow() { return resultWindow(road().resultWindows().back()); }
    static QVSVBasketCntrl& column(QVSVResultPanel* window) { return *dynamic_cast<QVSVBasketCntrl*>(window->basketCntrl()); }

    QVSVResultPanel* searchAndWait()
    {
        const size_t before = road().resultWindows().size();
        QPushButton* button = search->outlets().searchBtn;
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] {
            const auto windows = road().resultWindows();
            return windows.size() == before + 1 && resultWindow(windows.back())->showWindowTerminated()
                   && !column(resultWindow(windows.back())).isWorking();
        }, 60000));
        return lastWindow();
    }

    // File > Save Result… on the key result window, then the save panel's OK.
    QVSVSavedResult* saveThroughMenu(QVSVResultPanel* window, const QString& path, std::function<void(QVSVSavedResult&)> beforeOK = {})
    {
        window->panel()->activateWindow();
        QApplication::setActiveWindow(window->panel());
        // Save Result waits for the window's own jobs (folder sizes, a sort) to end.
        EXPECT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
        menus->menuNeedsUpdate(menus->outlets().fileMenu);
        EXPECT_TRUE(menus->outlets().saveResultItem->isEnabled());
        menus->outlets().saveResultItem->trigger();
        auto* panel = window->panel()->findChild<QFileDialog*>("saveResultPanel");
        EXPECT_TRUE(panel && panel->isVisible() && panel->windowModality() == Qt::WindowModal);
        auto* saver = window->findChild<QVSVSavedResult*>();
        if (!panel || !saver)
            return nullptr;
        if (beforeOK)
            beforeOK(*saver);
        QSignalSpy ended(saver, &QVSVSavedResult::jobDidEnd);
        // Replacing a file is confirmed first: the test says yes.
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                        yes->click();
        });
        confirm.start(20);
        panel->selectFile(path);
        static_cast<QDialog*>(panel)->accept();  // the panel's OK
        EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }, 30000));
        return saver;
    }

    // Opens the document as a file manager or `Sorvane FILE` does; answers the restored window.
    QVSVResultPanel* openAndWait(const QString& path, QVSVSavedResult::Outcome* outcome = nullptr)
    {
        const size_t before = road().resultWindows().size();
        EXPECT_TRUE(documents.openDocumentWithContentsOfFile(path));
        QPointer<QVSVSavedResult> restore = documents.findChild<QVSVSavedResult*>();
        EXPECT_TRUE(restore);
        if (!restore)
            return nullptr;
        QSignalSpy ended(restore.data(), &QVSVSavedResult::jobDidEnd);
        QObject::connect(restore.data(), &QVSVSavedResult::jobDidEnd, [outcome, job = restore.data()] {
            if (outcome)
                *outcome = job->outcome();
        });
        EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }, 60000));
        EXPECT_TRUE(waitUntil([&] { return restore.isNull(); }, 5000)) << "one restore object per restore, gone at its end";
        if (road().resultWindows().size() != before + 1)
            return nullptr;
        QVSVResultPanel* window = lastWindow();
        EXPECT_TRUE(waitUntil([&] { return window->showWindowTerminated(); }, 10000));
        return window;
    }
};

}  // namespace

TEST_F(SavedResultRoundTrip, TheSameGroupsFlagsAndManualBasketsComeBackAndTheGoneItemIsReportedOnce)
{
    QVSVResultPanel* saved = searchAndWait();
    QVSVFoundItemsController& model = *saved->resultList()->foundItemsCntrl();
    ASSERT_EQ(groupedPaths(model, root), QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    QVSVFoundItemList flagged;
    QVSVFoundItemList keep;
    for (const QVSVFoundItemPtr& item : model.allItems()) {
        const QString path = item->storedRef().path();
        if (path.endsWith("b/one.txt"))
            item->setUserFlagValue(true), flagged.push_back(item);
        if (path.endsWith("a/one.txt") || path.endsWith("d.bin"))
            keep.push_back(item);
    }
    QVSVBasketCntrl& savedColumn = column(saved);
    const int manual = savedColumn.newManualBasket("Keep these");
    std::unique_ptr<QMimeData> drag(QVSVBasketCntrl::mimeDataForItems(saved->windowId(), keep));
    ASSERT_TRUE(savedColumn.dropItems(drag.get(), manual));
    const int basketsBefore = savedColumn.basketsCount();
    const QString savedTitle = saved->panel()->windowTitle();

    QVSVSavedResult* saver = saveThroughMenu(saved, documentPath);
    ASSERT_TRUE(saver);
    EXPECT_TRUE(saver->outcome().written);
    EXPECT_EQ(saver->outcome().saved, 5);
    EXPECT_TRUE(QFileInfo::exists(documentPath));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << titles(alerts.alerts()).join("; ").toStdString();
    EXPECT_FALSE(saver->progress().panel()->isVisible()) << "a short save shows no panel";

    // A file gone and one changed since the save: two items not found, told in one alert.
    ASSERT_TRUE(QFile::remove(root + "/c.bin"));
    ASSERT_TRUE(testing_support::writeFile(root + "/e.bin", QByteArray(200, 'z')));
    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, saved);
    EXPECT_EQ(outcome.notFound, 2u);
    QVSVFoundItemsController& back = *restored->resultList()->foundItemsCntrl();
    EXPECT_EQ(groupedPaths(back, root), QStringList({"a/one.txt,b/one.txt", "d.bin"}));
    EXPECT_EQ(restored->panel()->windowTitle(), savedTitle);
    for (const QVSVFoundItemPtr& item : back.allItems())
        EXPECT_EQ(item->userFlag(), item->storedRef().path().endsWith("b/one.txt")) << item->storedRef().path().toStdString();

    QVSVBasketCntrl& restoredColumn = column(restored);
    ASSERT_EQ(restoredColumn.basketsCount(), basketsBefore);
    const int last = restoredColumn.basketsCount() - 1;
    EXPECT_TRUE(restoredColumn.isBasketManualAtIndex(last));
    EXPECT_EQ(restoredColumn.basketTitleAtIndex(last), "Keep these");
    QStringList inBasket;
    for (const QVSVFoundItemPtr& item : restoredColumn.manualItemsAtIndex(last))
        inBasket.append(item->storedRef().path().mid(root.size() + 1));
    inBasket.sort();
    EXPECT_EQ(inBasket, QStringList({"a/one.txt", "d.bin"}));
    // The all-items basket keeps its saved totals, the item not found counted as removed.
    const QVSVBasketTotals::Values all = restoredColumn.basketAtIndex(0)->totals().values();
    EXPECT_EQ(all.count, 5);
    EXPECT_EQ(all.removedCount, 2);

    EXPECT_EQ(titles(alerts.alerts()),
              QStringList({errorsText("savedItemsNotFoundPlur", {"2"}), errorsText("restoredSavedItemsInfo")}));
}

TEST_F(SavedResultRoundTrip, StopWritesNothingAndKeepsTheOlderFile)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(testing_support::writeFile(documentPath, "the older document"));
    QVSVSavedResult* saver = saveThroughMenu(window, documentPath, [](QVSVSavedResult& job) {
        // Stop pressed while the file is about to be written.
        job.setBeforeWriteHook([&job] { job.basketsDidTerminated(); });
    });
    ASSERT_TRUE(saver);
    EXPECT_TRUE(saver->outcome().stopped);
    EXPECT_FALSE(saver->outcome().written);
    QFile file(documentPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the older document"));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << "Stop is the user's own choice";

    // The window's one saving object saves again, to the end this time.
    saver->setBeforeWriteHook({});
    EXPECT_EQ(saveThroughMenu(window, documentPath), saver);
    EXPECT_TRUE(saver->outcome().written);
}

TEST_F(SavedResultRoundTrip, ASaveWithNothingLeftAndDamagedDocumentsSaySoAndOpenNothing)
{
    QVSVResultPanel* window = searchAndWait();
    for (const QString& name : {"a/one.txt", "b/one.txt", "c.bin", "d.bin", "e.bin"})
        ASSERT_TRUE(QFile::remove(root + "/" + name));
    QVSVSavedResult* saver = saveThroughMenu(window, documentPath);
    ASSERT_TRUE(saver);
    EXPECT_FALSE(saver->outcome().written);
    EXPECT_FALSE(QFileInfo::exists(documentPath));
    EXPECT_EQ(titles(alerts.alerts()), QStringList({errorsText("savedResultNothingToSave")}));

    alerts.alerts().shown.clear();
    const QString damaged = testing_support::makeScratchFolder("damaged") + "/broken.svli";
    ASSERT_TRUE(testing_support::writeFile(damaged, "<?xml version=\"1.0\"?><plist><dict><key>foundItems</key>"));
    const size_t windows = road().resultWindows().size();
    EXPECT_EQ(openAndWait(damaged), nullptr);
    EXPECT_EQ(road().resultWindows().size(), windows);
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.front().title.startsWith(errorsText("savedResultDamaged", {"broken.svli"}).section(':', 0, 0)));
    EXPECT_FALSE(road().isSearching());
}

TEST_F(SavedResultRoundTrip, ADocumentDroppedOnTheSearchWindowOpensThere)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    const size_t before = road().resultWindows().size();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(documentPath)});
    QWidget* target = search->window();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&] {
        return road().resultWindows().size() == before + 1 && lastWindow()->showWindowTerminated()
               && documents.findChild<QVSVSavedResult*>() == nullptr;
    }, 60000));
    EXPECT_EQ(groupedPaths(*lastWindow()->resultList()->foundItemsCntrl(), root),
              groupedPaths(*window->resultList()->foundItemsCntrl(), root));

    // Anything else dropped there is left to the window's parts.
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(root + "/lonely.txt")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

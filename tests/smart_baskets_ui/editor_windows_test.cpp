#include "app/menus/QVSVWindowRegistry.h"
#include "baskets/QVSVBasketJobs.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

class EditorWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = makeTree({{"one.txt", QByteArray(100, 'x')}, {"solo.bin", QByteArray(7, 's')}});
        b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')},
                      {"c.bin", QByteArray(200, 'y')},   {"d.bin", QByteArray(200, 'y')}});
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.editor-windows-test")}, nullptr);
        ASSERT_TRUE(prefs);
        SetGlobalPrefs(prefs.get());
        QVariantMap baskets;
        for (const QVariant& record : basket_jobs::defaultBasketRecords())
            baskets.insert(record.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(),
                           record);
        baskets.insert("Last Basket id", 2);
        prefs->setObject(baskets, "Baskets");
        prefs->setObject(false, QVSVBasketCntrl::kAskDeleteBasketPreference);
        auto presenter = std::make_unique<AnsweringAlerts>();
        alerts = presenter.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(presenter));
        installSmartBasketEditor();
    }
    void TearDown() override
    {
        smart_basket_editor::setFactory(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }
    std::unique_ptr<QVSVResultPanel> showDuplicates()
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(),
                                        {testing_support::folderLocation(a), testing_support::folderLocation(b)}, progress, window);
        auto panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        return panel;
    }
    static QVSVBasketCntrl& column(QVSVResultPanel& panel) { return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl()); }
    static void settle(QVSVResultPanel& panel)
    {
        QCoreApplication::processEvents();
        waitUntil([&] { return !column(panel).isWorking() && panel.resultList()->jobDidTerminate(); });
        QCoreApplication::processEvents();
    }
    static QAction* menuItem(QVSVBasketCntrl& c, const QString& menuKey, const QString& title)
    {
        for (QAction* sub : c.basketsMenu()->actions()) {
            if (!sub->menu() || sub->menu()->objectName() != menuKey)
                continue;
            emit sub->menu()->aboutToShow();
            for (QAction* action : sub->menu()->actions())
                if (action->text() == title)
                    return action;
        }
        return nullptr;
    }
    static QVSVSBPanel* sheetOf(QVSVResultPanel& panel)
    {
        return panel.panel()->findChild<QVSVSBPanel*>(QStringLiteral("SmartBasketCriteriaPanel"));
    }
    static QSet<QString> itemsOf(QVSVBasketCntrl& c, int index)
    {
        QSet<QString> paths;
        for (const QVSVFoundItemPtr& item : c.smartItemsAtIndex(index))
            paths.insert(item->storedRef().path());
        return paths;
    }
    QVariantMap stored() const { return prefs->objectForKey("Baskets").toMap(); }
    // File > New Smart Basket… of the window, the items inside folder (with its sub-folders), Create.
    static QVSVSBPanel* makeLocationBasket(QVSVResultPanel& panel, const QString& folder)
    {
        QMenu fileMenu;
        QAction* newSmartBasket = fileMenu.addAction(QStringLiteral("New Smart Basket…"));
        newSmartBasket->setProperty("tag", -2);
        QVSVWindowRegistry::shared().menuServer(panel.panel())(QVSVWindowRegistry::MenuRole::File, &fileMenu);
        if (!newSmartBasket->isEnabled())
            return nullptr;
        newSmartBasket->trigger();
        QVSVSBPanel* sheet = sheetOf(panel);
        if (!sheet || !sheet->isVisible())
            return nullptr;
        auto* locationCheck = sheet->findChild<QCheckBox*>("itemLocCheck");
        auto* pathField = sheet->findChild<QLineEdit*>("itemLocFld");
        if (!locationCheck || !pathField)
            return nullptr;
        locationCheck->setChecked(true);
        sheet->findChild<QCheckBox*>("itemLocSFoldersCheck")->setChecked(true);
        QTest::keyClicks(pathField, folder);
        QTest::mouseClick(sheet->findChild<QPushButton*>("itemLocPlusBtn"), Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QPushButton*>("createBtn"), Qt::LeftButton);
        return sheet;
    }

    QString a, b;
    std::unique_ptr<QVSVPreferences> prefs;
    AnsweringAlerts* alerts = nullptr;
};

}  // namespace

TEST_F(EditorWindowsTest, ABasketMadeFromTheFileMenuIsShownSavedLoadedRenamedAndDeletedAcrossWindows)
{
    std::unique_ptr<QVSVResultPanel> first = showDuplicates();
    std::unique_ptr<QVSVResultPanel> second = showDuplicates();
    settle(*first);
    settle(*second);
    QVSVBasketCntrl& c1 = column(*first);
    QVSVBasketCntrl& c2 = column(*second);
    const int before = c1.basketsCount();

    // File > New Smart Basket… of the first window: the items inside folder a.
    QVSVSBPanel* sheet = makeLocationBasket(*first, a);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    auto* locationCheck = sheet->findChild<QCheckBox*>("itemLocCheck");

    ASSERT_EQ(c1.basketsCount(), before + 1);
    const int index = before;
    EXPECT_EQ(c1.basketTitleAtIndex(index), "Smart Basket 1");
    EXPECT_EQ(c1.currSelected(), index) << "a new basket is selected, and so computed";
    ASSERT_TRUE(waitUntil([&] { return c1.basketAtIndex(index)->isComputed() && !c1.isWorking(); }));
    const QSet<QString> inA{QDir(a).filePath("one.txt")};
    EXPECT_EQ(itemsOf(c1, index), inA);
    const QVariantMap entry = stored().value("Smart Basket 1").toMap();
    EXPECT_EQ(entry.value("Basket id").toInt(), 3);
    EXPECT_TRUE(entry.value("Criteria").toMap().value("isLocation").toBool());

    // Loaded in the second window, the saved basket holds the same items.
    QAction* load = menuItem(c2, "Load_Basket_Menu", "Smart Basket 1");
    ASSERT_TRUE(load);
    load->trigger();
    const int loaded = c2.indexOfBasketId(3);
    ASSERT_GE(loaded, 0);
    ASSERT_TRUE(waitUntil([&] { return c2.basketAtIndex(loaded)->isComputed() && !c2.isWorking(); }));
    EXPECT_EQ(itemsOf(c2, loaded), inA);

    // Renamed through the first window's contextual Modify: every window shows the new name.
    c1.contextualBasketMenuAction(index, 2);
    ASSERT_TRUE(sheet->isVisible());
    auto* name = sheet->findChild<QLineEdit*>("nameFld");
    EXPECT_EQ(name->text(), "Smart Basket 1");
    EXPECT_TRUE(locationCheck->isChecked()) << "the sheet shows the basket's rules";
    name->clear();
    QTest::keyClicks(name, "Inside a");
    QTest::mouseClick(sheet->findChild<QPushButton*>("createBtn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stored().contains("Smart Basket 1"));
    EXPECT_EQ(stored().value("Inside a").toMap().value("Basket id").toInt(), 3);
    EXPECT_EQ(c1.basketTitleAtIndex(index), "Inside a");
    EXPECT_EQ(c2.basketTitleAtIndex(loaded), "Inside a");
    settle(*first);

    // Deleted from the second window: gone from the preference and from the first window's menus.
    QAction* del = menuItem(c2, "Delete_Basket_Menu", "Inside a");
    ASSERT_TRUE(del);
    del->trigger();
    EXPECT_FALSE(stored().contains("Inside a"));
    EXPECT_FALSE(menuItem(c1, "Delete_Basket_Menu", "Inside a"));
    settle(*first);
    settle(*second);
}

// Trashed items stay in the list, flagged, until it is purged: a location basket evaluated again leaves
// them out and does not ask for their files (which would report them as gone since the search).
TEST_F(EditorWindowsTest, ALocationBasketEvaluatedAfterATrashLeavesTheTrashedItemsOutWithoutAnAlert)
{
    std::unique_ptr<QVSVResultPanel> window = showDuplicates();
    settle(*window);
    QVSVBasketCntrl& c = column(*window);
    const int index = c.basketsCount();
    ASSERT_TRUE(makeLocationBasket(*window, b));
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }));
    const QString gone = QDir(b).filePath("sub/one.txt");
    ASSERT_TRUE(itemsOf(c, index).contains(gone));

    QVSVFoundItemsController& controller = *window->resultList()->foundItemsCntrl();
    QVSVFoundItemList trashed;
    for (const QVSVFoundItemPtr& item : controller.allItems())
        if (item->storedRef().path() == gone)
            trashed.push_back(item);
    ASSERT_EQ(trashed.size(), 1u);
    ASSERT_TRUE(QFile::remove(gone));
    alerts->titles.clear();
    controller.removeFromList(trashed, true);
    settle(*window);
    ASSERT_TRUE(waitUntil([&] { return c.basketAtIndex(index)->isComputed() && !c.isWorking(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(itemsOf(c, index), (QSet<QString>{QDir(b).filePath("one.txt"), QDir(b).filePath("c.bin"),
                                                 QDir(b).filePath("d.bin")}));
    EXPECT_TRUE(alerts->titles.isEmpty()) << alerts->titles.join(" | ").toStdString();
}

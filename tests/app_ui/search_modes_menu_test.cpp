#include "core/state/ApplicationState.h"
#include "search_window/SearchWindowState.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "tests/app_ui/app_ui_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

namespace {

QAction* itemWithTag(QMenu& menu, int tag)
{
    for (QAction* item : menu.actions())
        if (item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}

// The Search menu's mode items switch the window they were set up for; the summary panel beside the panes
// is shown in the advanced mode only.
TEST(SearchModesMenu, ItemsSwitchTheModeAndTheSummaryPanelFollows)
{
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto panel = std::make_unique<QVSVSearchPanel>();
    panel->window()->show();
    QTest::qWait(30);
    auto* summaryPanel = panel->window()->findChild<QDockWidget*>(QStringLiteral("searchDrawer"));
    ASSERT_NE(summaryPanel, nullptr);

    QMenu menu;
    for (int tag : {2, 3, 4}) {
        QAction* item = menu.addAction(QString::number(tag));
        item->setProperty("tag", tag);
    }
    panel->setupModeMenuItems(&menu);
    const bool startedBasic = itemWithTag(menu, 3)->isChecked();
    EXPECT_NE(startedBasic, itemWithTag(menu, 4)->isChecked());
    EXPECT_FALSE(itemWithTag(menu, 2)->isCheckable());  // other items are left alone
    EXPECT_EQ(summaryPanel->isVisible(), !startedBasic);

    itemWithTag(menu, startedBasic ? 4 : 3)->trigger();
    QTest::qWait(800);  // the cross-fade
    panel->setupModeMenuItems(&menu);
    EXPECT_EQ(itemWithTag(menu, 3)->isChecked(), !startedBasic);
    EXPECT_EQ(summaryPanel->isVisible(), startedBasic);
    panel->window()->close();
}

}  // namespace

// A search window used from the keyboard only, as the program shows it (its menus in its menu bar): Space
// ticks a location, a criterion and a mode button and presses the focused Search button, as in any dialog;
// the basic mode's collection triangles are reached by Tab and opened by Space and the arrow keys.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using namespace results_testing;

// A search window in front, with the application's menus in its menu bar, as at launch.
struct KeyboardWindow {
    explicit KeyboardWindow(bool basic)
        : prefs({{"Is basic search", basic}, {"Open Getting Started Panel", false}})
    {
        QVSVWindowRegistry::shared().setMenuBarInstaller([this](QWidget* window) { menus.installInto(window); });
        search = documents.newDocument()->searchPanel();
        QVSVWindowRegistry::shared().setMenuBarInstaller({});
        if (!waitUntil([&] { return search->startUpTerminated(); }, 10000))
            return;
        window = search->panel();
        window->resize(1200, 800);
        window->show();
        QApplication::setActiveWindow(window);
        QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000);
    }
    ~KeyboardWindow()
    {
        if (window)
            window->close();
    }
    template <class W>
    W* child(const QString& name) const
    {
        for (W* found : window->findChildren<W*>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Space on a control that has the focus, as the keyboard delivers it (shortcuts first).
    static void space(QWidget* control)
    {
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
    }
    // Tab from where the focus is until it reaches target; false after a whole round without it.
    bool tabTo(QWidget* target, int limit = 400) const
    {
        for (int i = 0; i < limit; ++i) {
            if (QApplication::focusWidget() == target)
                return true;
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QTest::keyClick(from, Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }

    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVApplicationMenus menus{QVSVApplicationMenus::Commands{}};
    QVSVDocumentController documents;
    QVSVSearchPanel* search = nullptr;
    QWidget* window = nullptr;
};

}  // namespace

TEST(SearchWindowKeys, SpaceTicksLocationsCriteriaAndModesAndPressesSearch)
{
    KeyboardWindow w(false);
    ASSERT_NE(w.window, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), w.window);

    QCheckBox* location = w.child<QCheckBox>(QStringLiteral("locCheck"));
    ASSERT_NE(location, nullptr) << "a disk row";
    const bool wasTicked = location->isChecked();
    KeyboardWindow::space(location);
    EXPECT_NE(location->isChecked(), wasTicked) << "Space ticks a location";
    KeyboardWindow::space(location);
    EXPECT_EQ(location->isChecked(), wasTicked) << "and unticks it (no disk is searched below)";

    QCheckBox* criterion = w.child<QCheckBox>(QStringLiteral("nameCheck"));
    ASSERT_NE(criterion, nullptr);
    KeyboardWindow::space(criterion);
    EXPECT_TRUE(criterion->isChecked()) << "Space ticks a criterion";

    QPushButton* searchButton = w.search->outlets().searchBtn;
    ASSERT_TRUE(searchButton->isEnabled());
    QSignalSpy pressed(searchButton, &QPushButton::clicked);
    KeyboardWindow::space(searchButton);
    EXPECT_EQ(pressed.size(), 1) << "Space presses the focused Search button";
    w.alerts.alerts().shown.clear();

    QVSVModeToolbarView* modes = w.search->searchToolbar()->modesView();
    ASSERT_NE(modes, nullptr);
    ASSERT_FALSE(w.search->isBasicMode());
    KeyboardWindow::space(modes->baseModeBtn());
    EXPECT_TRUE(w.search->isBasicMode()) << "Space on the basic mode button";
    KeyboardWindow::space(modes->advancedModeBtn());
    EXPECT_FALSE(w.search->isBasicMode()) << "Space on the advanced mode button";
}

TEST(SearchWindowKeys, TheCollectionTrianglesAreReachedByTabAndOpenedBySpaceAndArrows)
{
    KeyboardWindow w(true);
    ASSERT_NE(w.window, nullptr);
    QToolButton* triangle = w.child<QToolButton>(QStringLiteral("imageDisclosureBtn"));
    ASSERT_NE(triangle, nullptr);
    ASSERT_FALSE(triangle->isChecked());
    w.search->outlets().searchBtn->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.tabTo(triangle)) << "no Tab reaches the triangle";

    QVSVBasicJobsView* jobs = w.search->mainBasicCntrl()->jobsBasicView();
    ASSERT_NE(jobs, nullptr);
    struct Step {
        Qt::Key key;
        bool open;
        const char* what;
    };
    for (const Step& step : {Step{Qt::Key_Space, true, "Space opens"}, Step{Qt::Key_Space, false, "Space closes"},
                             Step{Qt::Key_Right, true, "Right opens"}, Step{Qt::Key_Right, true, "Right leaves it open"},
                             Step{Qt::Key_Left, false, "Left closes"}, Step{Qt::Key_Left, false, "Left leaves it closed"}}) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        jobs->waitUntilshowHideBoxAnimationIsTerminated();
        EXPECT_EQ(triangle->isChecked(), step.open) << step.what;
        EXPECT_EQ(QApplication::focusWidget(), triangle) << step.what << ": the focus stays on the triangle";
    }
}

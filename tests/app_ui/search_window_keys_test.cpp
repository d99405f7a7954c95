// A search window used from the keyboard only, as the program shows it (its menus in its menu bar): Space
// ticks a location, a criterion and a mode button and presses the focused Search button, as in any dialog;
// the basic mode's collection triangles are reached by Tab and opened by Space and the arrow keys; Return
// presses Search, the window's default button, from every control that does not take Return itself.
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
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
        ASSERT_TRUE(jobs->waitUntilshowHideBoxAnimationIsTerminated());
        EXPECT_EQ(triangle->isChecked(), step.open) << step.what;
        EXPECT_EQ(QApplication::focusWidget(), triangle) << step.what << ": the focus stays on the triangle";
    }
}

namespace {

// Counts the searches Return starts: each asks the location list for its request first (which here
// answers no, so that no disk is walked).
struct SearchCounter {
    explicit SearchCounter(KeyboardWindow& w)
    {
        w.search->searchRoad()->setListToScan([this](QVariantMap&, bool) {
            ++asked;
            return false;
        });
    }
    int asked = 0;
};

// Return (or Enter) on a control that has the focus, as the keyboard delivers it.
void pressOn(QWidget* control, Qt::Key key = Qt::Key_Return)
{
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, key);
}

}  // namespace

TEST(SearchWindowKeys, ReturnSearchesFromEveryControlThatDoesNotTakeIt)
{
    KeyboardWindow w(false);
    ASSERT_NE(w.window, nullptr);
    QPushButton* searchButton = w.search->outlets().searchBtn;
    ASSERT_TRUE(searchButton->isEnabled());
    EXPECT_TRUE(searchButton->isDefault()) << "drawn as the default button";
    SearchCounter searches(w);

    QCheckBox* criterion = w.child<QCheckBox>(QStringLiteral("nameCheck"));
    ASSERT_NE(criterion, nullptr);
    QToolButton* nameTriangle = w.child<QToolButton>(QStringLiteral("nameTriangle"));
    ASSERT_NE(nameTriangle, nullptr);
    KeyboardWindow::space(nameTriangle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.child<QLineEdit>(QStringLiteral("nameField")) != nullptr; }, 5000));
    // The name row on, by value: its field takes typing.
    KeyboardWindow::space(criterion);
    KeyboardWindow::space(w.child<QRadioButton>(QStringLiteral("nameValueCell")));
    ASSERT_TRUE(w.child<QLineEdit>(QStringLiteral("nameField"))->isEnabled());
    // A text view that writes a new line, as a pane may hold one.
    auto* notes = new QPlainTextEdit(criterion->parentWidget());
    notes->show();
    struct Case {
        const char* what;
        QWidget* control;
        Qt::Key key;
        bool searches;
    };
    const Case cases[] = {
        {"a location box", w.child<QCheckBox>(QStringLiteral("locCheck")), Qt::Key_Return, true},
        {"a criterion's check box", criterion, Qt::Key_Return, true},
        {"Enter on a criterion's check box", criterion, Qt::Key_Enter, true},
        {"a one-line field of a criterion", w.child<QLineEdit>(QStringLiteral("nameField")), Qt::Key_Return, true},
        {"a text view that takes Return", notes, Qt::Key_Return, false},
        {"the Search button itself", searchButton, Qt::Key_Return, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.what;
        const int before = searches.asked;
        pressOn(c.control, c.key);
        EXPECT_EQ(searches.asked - before, c.searches ? 1 : 0) << c.what;
    }
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("\n")) << "the text view kept its Return";

    // Greyed, Search is not pressed: Return does nothing.
    searchButton->setEnabled(false);
    const int before = searches.asked;
    pressOn(criterion);
    EXPECT_EQ(searches.asked, before);
    searchButton->setEnabled(true);
    w.alerts.alerts().shown.clear();
}

TEST(SearchWindowKeys, ReturnOnAJobOfTheBasicModeSearches)
{
    KeyboardWindow w(true);
    ASSERT_NE(w.window, nullptr);
    SearchCounter searches(w);
    QToolButton* triangle = w.child<QToolButton>(QStringLiteral("otherDisclosureBtn"));
    ASSERT_NE(triangle, nullptr);
    KeyboardWindow::space(triangle);
    QVSVBasicJobsView* jobs = w.search->mainBasicCntrl()->jobsBasicView();
    ASSERT_TRUE(jobs->waitUntilshowHideBoxAnimationIsTerminated());
    QRadioButton* job = nullptr;
    for (QVSVJobMatrix* matrix : jobs->allMatrixes())
        if (matrix->tag() == 9 && !job)
            for (QAbstractButton* cell : matrix->cells())
                if (!job && cell->isEnabled() && cell->isVisible())
                    job = qobject_cast<QRadioButton*>(cell);
    ASSERT_NE(job, nullptr) << "an enabled job of the Other documents collection";
    KeyboardWindow::space(job);
    ASSERT_NE(jobs->selectedJobTag(), 0) << "Space chooses the job";

    pressOn(job);
    EXPECT_EQ(searches.asked, 1) << "Return on the chosen job's radio button presses Search";
    pressOn(triangle, Qt::Key_Enter);
    EXPECT_EQ(searches.asked, 2) << "Enter on a collection's triangle too";
    EXPECT_TRUE(triangle->isChecked()) << "and the triangle stays as it was";
    w.alerts.alerts().shown.clear();
}

// The Reset button of a search window: every pane goes back to what a fresh window shows, and in basic
// mode the chosen job is let go.
#include "app/ui/QVSVController.h"
#include "core/state/ApplicationState.h"
#include "criteria_panes/ui/QVSVCriteriaPane.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchDrawer.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace results_testing;

namespace {

// Presses Reset in real search windows and checks what is left of the user's changes. The first
// test flattens the panes of an untouched window and of a changed one into lists of strings and
// compares them entry by entry after the click. The second follows one row of the photo pane
// through its title and the summary's HTML, and the third checks that the basic mode's chosen job
// is gone. Each test creates its scoped preferences and alerts before the document controller, so
// they outlive it at the end of the test.
constexpr int kPhotoPane = 4;

// What the user sees in the six panes: every check box, text field, pop-up and number field, in order.
QStringList paneValues(QVSVCriteriaHosting& hosting)
{
    // Each entry has the form tag/objectName=value, so a difference names its widget: a ticked box
    // of pane 4 gives "4/pixelSizeCheck=2 " followed by its title, 2 being Qt::Checked.
    QStringList values;
    for (int tag = 0; tag < QVSVCriteriaHosting::kPaneCount; ++tag) {
        QVSVCriteriaPane* pane = hosting.viewForTag(tag);
        if (!pane)
            continue;
        // findChildren walks the whole widget tree in a fixed order, so two windows with the same
        // tree give lists that can be compared index by index.
        for (QWidget* widget : pane->findChildren<QWidget*>()) {
            const QString name = QString::number(tag) + u'/' + widget->objectName() + u'=';
            // A widget is recorded by the first branch that fits. Labels count only when they
            // would show with the pane shown, which also works for a pane that is itself hidden.
            // The line edit inside a number field is passed over, because the number field adds
            // its own text.
            if (auto* check = qobject_cast<QCheckBox*>(widget))
                values << name + QString::number(check->checkState()) + u' ' + check->text();
            else if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisibleTo(pane))
                values << name + label->text();
            else if (auto* field = qobject_cast<QLineEdit*>(widget); field && !qobject_cast<QAbstractSpinBox*>(widget->parent()))
                values << name + field->text();
            else if (auto* popup = qobject_cast<QComboBox*>(widget))
                values << name + QString::number(popup->currentIndex());
            else if (auto* number = qobject_cast<QAbstractSpinBox*>(widget))
                values << name + number->text();
        }
    }
    return values;
}

// Turns every check box, text field and pop-up of every pane away from its default.
void changeEveryPane(QVSVCriteriaHosting& hosting)
{
    for (int tag = 0; tag < QVSVCriteriaHosting::kPaneCount; ++tag) {
        QVSVCriteriaPane* pane = hosting.viewForTag(tag);
        // A fatal assertion returns from this helper only, which is why the helper returns void;
        // the test that called it goes on.
        ASSERT_NE(pane, nullptr);
        // click() emits clicked as a user's click does, which setChecked() would not. Boxes go
        // first, and the later loops ask isEnabled() at their own turn, so a field that a tick has
        // just enabled is changed as well.
        for (QCheckBox* check : pane->findChildren<QCheckBox*>())
            if (check->isEnabled())
                check->click();
        // The last entry is chosen, so a pop-up needs at least two entries to have somewhere to
        // go.
        for (QComboBox* popup : pane->findChildren<QComboBox*>())
            if (popup->isEnabled() && popup->count() > 1)
                popup->setCurrentIndex(popup->count() - 1);
        for (QLineEdit* field : pane->findChildren<QLineEdit*>())
            if (field->isEnabled() && !field->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(field->parent()))
                field->setText(QStringLiteral("changed"));
    }
}

QVSVSearchPanel* openBuiltWindow(QVSVDocumentController& documents)
{
    // The hosting may still be null while the window starts, so the wait tests the pointer before
    // isBuilt(). A timeout is reported with EXPECT, since a function that returns a value cannot
    // use ASSERT, and the window is returned either way.
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    const bool built = waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000);
    EXPECT_TRUE(built);
    QTest::qWait(50);
    return search;
}

TEST(SearchReset, ResetBringsEveryPaneBackToAFreshWindowsValues)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* fresh = openBuiltWindow(documents);
    // The reference values are taken before the second window exists, so nothing done there can
    // colour them.
    const QStringList freshValues = paneValues(*fresh->criteriaHosting());
    const QVariantMap freshCriteria = fresh->criteriaHosting()->criteriaDictionary(false);
    ASSERT_FALSE(freshValues.isEmpty());

    QVSVSearchPanel* used = openBuiltWindow(documents);
    changeEveryPane(*used->criteriaHosting());
    QTest::qWait(50);
    // Without this check the comparison below would also pass if no control had changed and Reset
    // had done nothing.
    ASSERT_NE(paneValues(*used->criteriaHosting()), freshValues) << "the panes were changed";

    QTest::mouseClick(used->outlets().resetBtn, Qt::LeftButton);
    QTest::qWait(50);
    const QStringList afterReset = paneValues(*used->criteriaHosting());
    QStringList differences;
    // value(i) gives an empty string past the end, so lists of different length show up as
    // differences instead of an index out of range.
    for (qsizetype i = 0; i < qMax(afterReset.size(), freshValues.size()); ++i)
        if (afterReset.value(i) != freshValues.value(i))
            differences << afterReset.value(i) + QStringLiteral(" (new window: ") + freshValues.value(i) + u')';
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    EXPECT_EQ(used->criteriaHosting()->criteriaDictionary(false), freshCriteria);
    for (int tag = 0; tag < QVSVCriteriaHosting::kPaneCount; ++tag)
        EXPECT_FALSE(used->criteriaHosting()->hasBadge(tag)) << "pane " << tag;
    used->window()->close();
    fresh->window()->close();
}

// The photo pane's pixel size row, made to say what it lacks (ticked, neither dimension compared), reads as a
// fresh window's row again after Reset: its plain title, and no note left in the summary.
TEST(SearchReset, ResetTakesThePixelSizeRowsNoteAway)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = openBuiltWindow(documents);
    search->panel()->show();
    ASSERT_TRUE(waitUntil([&] { return search->searchToolbar() && search->startUpTerminated(); }, 10000));
    // The photo pane, from its icon's menu in the window's bar.
    QMenu* menu = search->searchToolbar()->visibilityBar()->popupFromViewWithTag(kPhotoPane)->menu();
    // Emitting the signal by hand runs what is connected to it without opening the menu; the
    // actions are read only afterwards.
    emit menu->aboutToShow();
    for (QAction* item : menu->actions())
        if (item->property("tag").toInt() == 1)
            item->trigger();
    QVSVCriteriaHosting& hosting = *search->criteriaHosting();
    hosting.finishAnimations();
    QVSVCriteriaPane* photo = hosting.viewForTag(kPhotoPane);
    ASSERT_TRUE(photo && photo->isVisible());
    QCheckBox* row = photo->findChild<QCheckBox*>("pixelSizeCheck");
    QAbstractButton* triangle = photo->findChild<QAbstractButton*>("pixelSizeTriangle");
    ASSERT_TRUE(row && triangle);
    // A check box reacts only over its indicator and text, so the click lands 6 pixels from the
    // left edge at mid-height, not in the centre of a row that may be wider than its title.
    const auto click = [&](QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        hosting.finishAnimations();
        QTest::qWait(50);
    };
    // The HTML is read afresh at each call, and is used instead of plain text because the note is
    // recognised by its red colour.
    const auto summary = [&] { return search->searchDrawer()->summaryFld()->toHtml(); };
    const QString freshTitle = row->text();
    EXPECT_FALSE(freshTitle.contains("needs")) << freshTitle.toStdString() << ": a fresh row lacks nothing";
    click(row);
    EXPECT_FALSE(summary().contains("#ff0000")) << "a fresh row ticked is a whole criterion";

    // The dimension boxes are visible only while the row is open. Ticked ones are clicked off, and
    // the row is closed again because the closed row's title carries the note.
    click(triangle);
    for (const char* dimension : {"pixelSizeWidthSameCheck", "pixelSizeHeightSameCheck"}) {
        QCheckBox* check = photo->findChild<QCheckBox*>(dimension);
        ASSERT_TRUE(check && check->isVisible());
        if (check->isChecked())
            click(check);
    }
    click(triangle);
    ASSERT_NE(row->text().toStdString(), freshTitle.toStdString()) << "the closed row says what it lacks";
    ASSERT_TRUE(summary().contains("#ff0000")) << "and the summary notes it in red";

    QTest::mouseClick(search->outlets().resetBtn, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_FALSE(row->isChecked());
    EXPECT_EQ(row->text().toStdString(), freshTitle.toStdString());
    EXPECT_FALSE(summary().contains("#ff0000"));
    search->window()->close();
}

TEST(SearchReset, ResetInBasicModeLetsTheChosenJobGo)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", true}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    ASSERT_TRUE(waitUntil([&] { return search->mainBasicCntrl() != nullptr; }, 10000));
    QVSVBasicJobsView* jobs = search->mainBasicCntrl()->jobsBasicView();
    ASSERT_NE(jobs, nullptr);
    // value(0) gives null for an empty list, which the next assertion catches before the matrix is
    // used.
    QVSVJobMatrix* matrix = jobs->allMatrixes().value(0);
    ASSERT_TRUE(matrix && !matrix->cells().isEmpty());
    matrix->cells().first()->click();
    // The job must really be chosen first, or the check after Reset would prove nothing.
    ASSERT_TRUE(search->mainBasicCntrl()->basicModeChosenJobCriteria().has_value());

    QTest::mouseClick(search->outlets().resetBtn, Qt::LeftButton);
    EXPECT_FALSE(search->mainBasicCntrl()->basicModeChosenJobCriteria().has_value());
    search->window()->close();
}

}  // namespace

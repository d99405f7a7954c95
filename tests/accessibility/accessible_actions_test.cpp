// What assistive technology does reaches the program: a check box toggled, a radio button chosen or a
// basket row selected through the control's accessibility interface (as the accessibility bus does it,
// without a click) changes what is searched, the summary and the list, as a click does.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "criteria_panes/ui/QVSVSearchScroll.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "results/QVSVFoundItemsController.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "tests/common/test_support.h"
#include "tests/criteria_panes_ui/fake_host.h"
#include "tests/locations/locations_fixture.h"
#include "tests/results/results_support.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "ui_Files_Packages.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QListWidget>
#include <QSet>
#include <QtTest/QTest>

namespace {

// The default action of a control, as a screen reader or a test tool runs it.
void runAccessibleAction(QObject* control, const QString& action)
{
    // Qt keeps this interface in its accessibility cache, so it isn't deleted here. A failed
    // ASSERT leaves only this helper: the calling test goes on, and its own checks then fail as
    // well.
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(interface);
    QAccessibleActionInterface* actions = interface->actionInterface();
    ASSERT_TRUE(actions);
    // Checked before the call, so that a control which doesn't offer the action fails here with
    // the names it does offer, and not later as a state that didn't change.
    ASSERT_TRUE(actions->actionNames().contains(action)) << actions->actionNames().join(u',').toStdString();
    actions->doAction(action);
}

TEST(AccessibleActions, ALocationTickedWithoutAClickIsSearchedAndUntickedIsNot)
{
    using namespace locations_testing;
    // This default is set on the class and not on this list, so it has to come before the list is
    // made and its rows start to move.
    LocationViewAnimation::setDefaultDurationForTesting(0);
    testPreferences();
    resetLocationPreferences();
    auto volumes = std::make_shared<FakeVolumeProvider>();
    volumes->mount("Mac", 1000, 500, false);
    FakeHost host;
    QVSVScanListCntrl list(host, volumes);
    list.scrollView()->resize(380, 600);
    list.awakeFromNib();
    list.installSummaryNotification();
    list.waitUntilListIsBuilt();
    ASSERT_TRUE(list.addChosenLocation(folderNamed("spoken")));
    list.waitUntilAnimationIsTerminated();
    // The row of the folder just added is taken to be the last of the array, which is why the test
    // waits for the list to be built and for the animation to end before it reads the array.
    QVSVLocationController* row = list.locationViewsArray().last();
    QCheckBox* check = row->locationView()->locCheck();
    // A toggle flips whatever state it finds, so the box is first brought to a known one.
    // setChecked sends toggled but not clicked: the empty answer below already shows that the row
    // follows the box's state.
    check->setChecked(false);
    ASSERT_TRUE(row->locationToSearch(false).isEmpty());

    runAccessibleAction(check, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(check->isChecked());
    EXPECT_FALSE(row->locationToSearch(false).isEmpty());
    runAccessibleAction(check, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(row->locationToSearch(false).isEmpty());
    // The row's triangle opens its box the same way.
    runAccessibleAction(row->locationView()->triangle(), QAccessibleActionInterface::toggleAction());
    // Two waits: the list's own, then one that runs the event loop until the row itself has
    // stopped moving, for at most 10 s. The open state is read after both.
    list.waitUntilAnimationIsTerminated();
    QTRY_VERIFY_WITH_TIMEOUT(!row->locationView()->viewIsAnimating(), 10000);
    EXPECT_TRUE(row->locationView()->isOpen());
}

TEST(AccessibleActions, ACriterionTickedWithoutAClickIsInTheSummary)
{
    FakeSearchPanelHost host;
    QVSVSearchScroll scroll;
    auto* container = new QWidget;
    // The scroll area becomes the container's owner in setWidget, so the container is never
    // deleted here. The hosting is declared after the scroll area and therefore goes first, while
    // both still exist.
    QVSVCriteriaHosting hosting{host, &scroll, container};
    scroll.setWidget(container);
    scroll.setWidgetResizable(true);
    scroll.resize(640, 900);
    scroll.show();
    hosting.setAnimated(false);
    hosting.buildAdvancedPart();
    hosting.relayout();
    // The cast is unchecked: the test relies on tag 1 being the files view once buildAdvancedPart
    // has run.
    auto& files = *static_cast<QVSVFileView*>(hosting.viewForTag(1));
    const QString before = hosting.summary()->summary().text;

    runAccessibleAction(files.outlets().contCheck, QAccessibleActionInterface::toggleAction());
    runAccessibleAction(files.outlets().contCompData, QAccessibleActionInterface::toggleAction());
    const QString after = hosting.summary()->summary().text;
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains(QStringLiteral("Same content"))) << after.toStdString();
    // Same content needs same size: the row's rule ticks it, as after a click.
    EXPECT_TRUE(files.outlets().sizeCheck->isChecked());

    // This second toggle unticks contCheck alone. contCompData isn't touched again, yet the phrase
    // must go, so the summary has to depend on the row's check box and not just on the choice
    // beside it.
    runAccessibleAction(files.outlets().contCheck, QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(hosting.summary()->summary().text.contains(QStringLiteral("Same content")));
}

TEST(AccessibleActions, ABasketSelectedThroughTheListShowsItsItems)
{
    using namespace results_testing;
    const QString a = makeTree({{"one.txt", QByteArray(100, 'x')}});
    // One file in the first folder and two in this one, all with the same 100 bytes, make a single
    // group of three. That gives the numbers below: 3 items shown at first, and 3 - 1 = 2 in the
    // basket that leaves one item out.
    const QString b = makeTree({{"one.txt", QByteArray(100, 'x')}, {"sub/one.txt", QByteArray(100, 'x')}});
    // The window and the progress delegate are handed to the search by name and declared before
    // the run and the panel, so they outlive both.
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(a), testing_support::folderLocation(b)},
                                    progress, window);
    QVSVResultPanel panel;
    panel.showResult(run.info, std::move(run.engine));
    auto& column = *static_cast<QVSVBasketCntrl*>(panel.basketCntrl());
    // The job's end isn't enough: the column must also have its 5 baskets and be idle, or row 4,
    // the fifth counting from 0, might not exist yet.
    ASSERT_TRUE(waitUntil([&] { return panel.resultList()->jobDidTerminate() && column.basketsCount() == 5 && !column.isWorking(); }));
    const auto shown = [&] { return panel.resultList()->foundItemsCntrl()->items().size(); };
    ASSERT_TRUE(waitUntil([&] { return shown() == 3; }));

    // "All but one item of each duplicate group", the last row, selected as the accessibility bus does.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(column.basketList());
    ASSERT_TRUE(list && list->tableInterface());
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Baskets"));
    QAccessibleInterface* row = list->tableInterface()->cellAt(4, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Name), column.basketTitleAtIndex(4));
    // No click and no key press: the selection must move the current row, and the change of the
    // current row must refill the list, which the last wait sees as 3 items becoming 2.
    list->tableInterface()->selectRow(4);
    EXPECT_EQ(column.basketList()->currentRow(), 4);
    EXPECT_TRUE(waitUntil([&] { return !column.isWorking() && shown() == 2; })) << shown();
}

}  // namespace

/*
 * Drives the stack of criteria panes in a search window through its real widgets. Hosted builds
 * the panes inside a scroll area; the tests then click controls or call menu actions and compare
 * three things that must agree: the list of shown panes, their geometry, and the criteria
 * dictionary. Hidden panes keep their criteria, so the badges and the note above the panes are
 * checked along with the layout. Two tests go further, running a search on files with the
 * collected criteria and dropping criteria set files on the scroll area.
 */
#include "criteria_panes/CriteriaFileCheck.h"
#include "criteria_panes/CriteriaTable.h"
#include "criteria_panes/ui/QVSVCommonView.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "criteria_panes/ui/QVSVSearchScroll.h"
#include "engine/criteria/CriteriaKeys.h"
#include "fake_host.h"
#include "platform/plist.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"
#include "ui_Common_Attributes.h"
#include "ui_Files_Packages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QtTest/QTest>
#include <QLabel>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace criteria_keys;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// The member order matters: hosting is built from host, scroll and container, so it comes last and
// is destroyed first. The container has no parent until setWidget() hands it to the scroll area,
// which then owns it.
struct Hosted {
    FakeSearchPanelHost host;
    QVSVSearchScroll scroll;
    QWidget* container = new QWidget;
    QVSVCriteriaHosting hosting{host, &scroll, container};
    Hosted()
    {
        scroll.setWidget(container);
        scroll.setWidgetResizable(true);
        scroll.resize(640, 900);
        scroll.show();
        // Without animation a menu action has its final geometry on return, so tests can compare
        // positions at once.
        hosting.setAnimated(false);
        hosting.buildAdvancedPart();
        hosting.relayout();
    }
    // The cast is unchecked and relies on tag 0 being the common pane, as tag 1 is the files pane.
    // Both exist once buildAdvancedPart() has run.
    QVSVCommonView& common() { return *static_cast<QVSVCommonView*>(hosting.viewForTag(0)); }
    QVSVFileView& files() { return *static_cast<QVSVFileView*>(hosting.viewForTag(1)); }
    // Adds up the shown panes alone. The note about hidden criteria is not included, so tests in
    // which it appears add its height themselves.
    int shownHeight() const
    {
        int height = 0;
        for (int tag : hosting.criteriaViews().shownTagsInOrder())
            height += hosting.viewForTag(tag)->height();
        return height;
    }
};

}  // namespace

TEST(CriteriaHosting, DefaultStackAndItsHeight)
{
    Hosted h;
    EXPECT_EQ(h.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{0, 1}));
    EXPECT_TRUE(h.common().isVisible());
    EXPECT_TRUE(h.files().isVisible());
    EXPECT_FALSE(h.hosting.viewForTag(3)->isVisible());
    EXPECT_EQ(h.common().y(), 0);
    // Panes are stacked without a gap: the second starts where the first ends.
    EXPECT_EQ(h.files().y(), h.common().height());
    EXPECT_EQ(h.container->minimumHeight(), h.shownHeight());
    EXPECT_EQ(h.hosting.viewForTag(7), nullptr);
    // The four hidden panes must be loaded too, not just the two on screen.
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_TRUE(h.hosting.viewForTag(tag)->loadTerminated()) << tag;
}

TEST(CriteriaHosting, PaneMenuAndBadges)
{
    Hosted h;
    h.common().outlets().nameCheck->click();
    // The first argument is the operation (1 appends, 2 shows alone, 3 removes) and the second is
    // the pane's tag.
    h.hosting.criteriaMenuViewAction(3, 0);  // remove the pane that holds a criterion
    EXPECT_EQ(h.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{1}));
    EXPECT_FALSE(h.common().isVisible());
    ASSERT_TRUE(h.hosting.hiddenCriteriaNote());
    EXPECT_EQ(h.files().y(), h.hosting.hiddenCriteriaNote()->height());  // under the note naming it
    EXPECT_TRUE(h.hosting.hasBadge(0));
    // The files pane is shown and has no criterion set, so it carries no badge.
    EXPECT_FALSE(h.hosting.hasBadge(1));
    // Hidden panes keep their criteria and still count.
    EXPECT_EQ(h.hosting.criteriaDictionary(false).value(isName), QVariant(true));

    h.hosting.criteriaMenuViewAction(1, 0);  // back at the bottom, never badged while shown
    // Appending puts the pane at the bottom, not back in its former place, so the order is now
    // files, then common.
    EXPECT_EQ(h.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{1, 0}));
    EXPECT_EQ(h.common().y(), h.files().height());
    EXPECT_FALSE(h.hosting.hasBadge(0));

    h.hosting.criteriaMenuViewAction(2, 3);  // replace: the music pane alone
    EXPECT_EQ(h.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{3}));
    // The name check is still ticked, so hiding the common pane a second time brings its badge
    // back.
    EXPECT_TRUE(h.hosting.hasBadge(0));
    ASSERT_TRUE(h.hosting.hiddenCriteriaNote());
    EXPECT_EQ(h.container->minimumHeight(), h.hosting.hiddenCriteriaNote()->height() + h.hosting.viewForTag(3)->height());
    EXPECT_FALSE(h.hosting.validateMenuItem(3, 3, false, false));  // the last shown pane stays
    EXPECT_TRUE(h.hosting.validateMenuItem(1, 0, false, false));
    EXPECT_FALSE(h.hosting.validateMenuItem(1, 0, true, false));
}

// Music ▸ Show Alone after Size and Content were ticked in the Files pane: the hidden pane's criteria still search,
// and the window says so above the music pane until that pane is shown again.
TEST(CriteriaHosting, HiddenPanesThatStillSearchAreNamedAboveThePanes)
{
    Hosted h;
    QMenu menu;
    // Refills the menu on every call so that the items match the current panes, then triggers the
    // item whose "tag" property is the operation. The lambda must return void because FAIL() does,
    // which is why trigger() can stand in the return statement.
    const auto choose = [&](int tag, int operation) {
        h.hosting.fillCriteriaPanesMenu(&menu, false, false);
        for (QAction* action : menu.actions().at(tag)->menu()->actions())
            if (action->property("tag").toInt() == operation)
                return action->trigger();
        FAIL() << "no such item";
    };
    for (const char* box : {"sizeCheck", "contCheck"})
        QTest::mouseClick(h.files().findChild<QCheckBox*>(QLatin1String(box)), Qt::LeftButton);
    choose(3, 2);  // Music ▸ Show Alone
    QCoreApplication::processEvents();
    QLabel* note = h.hosting.hiddenCriteriaNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(h.files().name())) << note->text().toStdString();
    // The common pane is hidden as well, but nothing in it is ticked.
    EXPECT_FALSE(note->text().contains(h.common().name())) << "a hidden pane without criteria is not named";
    EXPECT_EQ(h.hosting.viewForTag(3)->y(), note->height());
    EXPECT_EQ(h.container->minimumHeight(), note->height() + h.hosting.viewForTag(3)->height());
    EXPECT_EQ(h.hosting.criteriaDictionary(false).value(isSize), QVariant(true));  // they still search

    choose(1, 1);  // Files ▸ Show Below the Other Panes
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->isVisible());
    // With the note gone the music pane moves up to the top again.
    EXPECT_EQ(h.hosting.viewForTag(3)->y(), 0);
}

TEST(CriteriaHosting, AnimatedRemoveEndsInTheSameState)
{
    // Appends pane 4 with animation on; the list, the position and the container's height must
    // come out as they would without it.
    Hosted h;
    h.hosting.setAnimated(true);
    h.hosting.criteriaMenuViewAction(1, 4);
    EXPECT_TRUE(h.hosting.isAnimating());
    // Brings the running animation to its end, so the test does not depend on how long it takes.
    h.hosting.finishAnimations();
    EXPECT_FALSE(h.hosting.isAnimating());
    EXPECT_EQ(h.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{0, 1, 4}));
    EXPECT_EQ(h.hosting.viewForTag(4)->y(), h.common().height() + h.files().height());
    EXPECT_EQ(h.container->minimumHeight(), h.shownHeight());
}

TEST(CriteriaHosting, CriteriaFromThePanesRunARealSearch)
{
    const QString root = makeScratchFolder(QStringLiteral("panes_search"));
    ASSERT_TRUE(writeFile(root + "/a/report.txt", QByteArray("same words in both")));
    ASSERT_TRUE(writeFile(root + "/b/report.txt", QByteArray("same words in both")));
    ASSERT_TRUE(writeFile(root + "/c/report.txt", QByteArray("other words, same size")));  // same name, other content
    ASSERT_TRUE(writeFile(root + "/c/copy.txt", QByteArray("same words in both")));         // same content, other name
    ASSERT_TRUE(writeFile(root + "/d/report.txt", QByteArray("same words in bot!")));       // same name and size only
    // Each of the other three files fails on one point, so a group of exactly two shows that name
    // and content are both applied.
    Hosted h;
    // Same name, same size and same content.
    h.common().outlets().nameCheck->click();
    h.files().outlets().contCheck->click();
    h.files().outlets().contCompData->click();
    const QVariantMap criteria = h.hosting.criteriaDictionary(true);
    ASSERT_TRUE(criteriaIsValid(criteria));

    struct Item {
        QString path;
        unsigned groupId;
    };
    std::vector<Item> items;
    testing_support::QuietSearchDelegate delegate;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        criteria, {testing_support::folderLocation(root)}, delegate,
        [&](const TreeToCheck& node) { items.push_back({node.info.ref.path(), node.groupId}); });
    // Checked first, since a search that never delivered would otherwise look like one that found
    // nothing.
    ASSERT_TRUE(run.received);
    const std::vector<QStringList> groups = testing_support::groupsOfFoundItems(items);
    // c/report.txt drops out by content and c/copy.txt by name. d/report.txt has the same name and
    // the same 18 bytes of length, and differs only in its last character, so the contents must
    // really be compared.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (QStringList{root + "/a/report.txt", root + "/b/report.txt"}));
}

TEST(CriteriaHosting, CriteriaSetFileDrop)
{
    Hosted h;
    bool searching = false;
    QStringList loaded;
    // The callbacks capture by reference, so changing searching later in the test takes effect on
    // the next drag. The last one returns whether the file gave any criteria; false makes the
    // scroll area emit dropLoadedNothing.
    h.scroll.setWindowState({[&] { return searching; }, [] { return false; }, [&](const QString& path) {
                                 const CriteriaSetFileContents contents = readCriteriaSetFileForPanes(path);
                                 if (!contents.criteria)
                                     return false;
                                 h.hosting.setControlsValueFromCriteria(*contents.criteria);
                                 loaded.append(path);
                                 return true;
                             }});
    QStringList nothing;
    QObject::connect(&h.scroll, &QVSVSearchScroll::dropLoadedNothing, [&](const QString& path) { nothing.append(path); });
    const QString dir = makeScratchFolder(QStringLiteral("drops"));
    const QString good = dir + "/set.svcri", bad = dir + "/bad.svcri";
    ASSERT_TRUE(pl::writePlistFile(good, QVariantMap{{QStringLiteral("criteria"), QVariantMap{{isEmptyFile, true}}}}));
    // A readable file whose flag is a number instead of a boolean, so the failure comes from the
    // value's type and not from the file format.
    ASSERT_TRUE(pl::writePlistFile(bad, QVariantMap{{QStringLiteral("criteria"), QVariantMap{{isEmptyFile, 7}}}}));

    // Returns whether the drag was both accepted and highlighted. The drop is sent even after a
    // refused drag, so the checks that nothing was loaded cover the drop as well.
    const auto dragAndDrop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // A scroll area gets its drag events through its viewport. sendEvent() delivers at once,
        // so the mime data on the stack outlives both events.
        QCoreApplication::sendEvent(h.scroll.viewport(), &enter);
        const bool accepted = enter.isAccepted();
        // Read before the drop, which must clear the highlight.
        const bool highlighted = h.scroll.dragAndDropIsWorking();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(h.scroll.viewport(), &drop);
        EXPECT_FALSE(h.scroll.dragAndDropIsWorking());
        return accepted && highlighted;
    };
    searching = true;
    EXPECT_FALSE(dragAndDrop(good));  // refused while searching
    EXPECT_TRUE(loaded.isEmpty());
    searching = false;
    EXPECT_FALSE(dragAndDrop(dir + "/set.txt"));
    EXPECT_TRUE(dragAndDrop(bad));  // accepted, but the wrong type loads nothing and says so
    // Comparing the whole list also shows that the two refused drags before it reported nothing.
    EXPECT_EQ(nothing, QStringList{bad});
    EXPECT_FALSE(h.files().outlets().emptyFileCheck->isChecked());
    EXPECT_TRUE(dragAndDrop(good));
    EXPECT_EQ(loaded, QStringList{good});
    EXPECT_TRUE(h.files().outlets().emptyFileCheck->isChecked());
    EXPECT_FALSE(h.files().outlets().sizeCheck->isEnabled());  // empty files exclude the size row
}

TEST(CriteriaHosting, CriteriaPanesMenu)
{
    Hosted h;
    QMenu menu;
    h.hosting.fillCriteriaPanesMenu(&menu, false, false);
    const QList<QAction*> panes = menu.actions();
    // One submenu for each pane, in tag order, which lets the tag serve as the index here and in
    // item().
    ASSERT_EQ(panes.size(), 6);
    EXPECT_EQ(panes[1]->text(), h.files().name());
    const auto item = [&](int tag, int operation) {
        for (QAction* action : panes[tag]->menu()->actions())
            if (action->property("tag").toInt() == operation)
                return action;
        // The cast gives both return statements the same type, which a lambda without a declared
        // return type needs.
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_FALSE(item(0, 1)->isEnabled());  // shown: no append
    EXPECT_TRUE(item(0, 3)->isEnabled());
    EXPECT_TRUE(item(3, 1)->isEnabled());
    item(3, 1)->trigger();
    EXPECT_EQ(h.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{0, 1, 3}));
    h.hosting.fillCriteriaPanesMenu(&menu, true, false);  // basic mode: nothing
    // The menu has been refilled, so its actions are fetched anew and not taken from panes, which
    // holds the earlier ones.
    for (QAction* pane : menu.actions())
        for (QAction* action : pane->menu()->actions())
            EXPECT_FALSE(action->isEnabled() && !action->isSeparator());
}

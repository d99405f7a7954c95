// The miscellaneous and special panes: rows to criteria and back, and what they tell the other panes.
#include "pane_window.h"

#include "criteria_panes/CriteriaFileCheck.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/QVSVSearchCriteria.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QtTest/QTest>

using namespace criteria_keys;

namespace {

// One row to try: clicks works the row in a new window, flag is the key that must then read true,
// and structKey names the map that must equal expected as a whole, so an extra or a missing key
// fails the case too.
struct MiscCase {
    const char* name;
    std::function<void(PaneWindow&)> clicks;
    QString flag, structKey;
    QVariantMap expected;
};

}  // namespace

TEST(MiscellaneousPane, EachRowWritesItsCodesAndComesBack)
{
    // Where a popup is used, choose takes the code stored with the entry, and the same code must
    // come back under whichItem or whichItem2. A row without such a choice, like the locked one,
    // writes 1.
    const std::vector<MiscCase> cases = {
        {"custom icon no", [](PaneWindow& w) { w.m().hasCheck->click(); choose(w.m().hasPopup, 2); },
         isHasCustomIcon, customIconStruct, {{whichItem, 2}}},
        {"locked", [](PaneWindow& w) { w.m().lockedCheck->click(); }, isLocked, lockedStruct, {{whichItem, 1}}},
        {"visible and invisible",
         [](PaneWindow& w) { w.m().visibilityCheck->click(); choose(w.m().visibilityPopup, 2); }, isVisibility,
         visibilityStruct, {{whichItem, 2}}},
        {"empty folders with both options",
         [](PaneWindow& w) {
             w.m().folderEmptyCheck->click();
             w.m().excludeFCIconCheck->click();
             w.m().neastedEmptiedCheck->click();
         },
         isFolder, folderStruct, {{whichItem, 1}, {excludeCustomIcon, true}, {neastedEmptied, true}}},
        {"not empty folders drop the options",
         [](PaneWindow& w) {
             w.m().folderEmptyCheck->click();
             w.m().excludeFCIconCheck->click();
             // excludeFCIconCheck is already ticked at this point, so the false expected for
             // excludeCustomIcon shows that code 2 drops an option that was set, not merely one
             // left untouched.
             choose(w.m().folderEmptyPopup, 2);
         },
         isFolder, folderStruct, {{whichItem, 2}, {excludeCustomIcon, false}, {neastedEmptied, false}}},
        {"kind is not font",
         [](PaneWindow& w) { w.m().kindCheck->click(); choose(w.m().kindPopup1, 2); choose(w.m().kindPopup2, 4); },
         isKind, kindStruct, {{whichItem, 2}, {whichItem2, 4}}},
        {"label is not green",
         [](PaneWindow& w) { w.m().labelCheck->click(); choose(w.m().labelPopup1, 2); choose(w.m().labelPopup2, 4); },
         isLabel, labelStruct, {{whichItem, 2}, {whichItem2, 4}}},
        {"permissions not owner",
         [](PaneWindow& w) { w.m().permissionsCheck->click(); choose(w.m().permissionsPopup, 6); }, isPermissions,
         permissionsStruct, {{whichItem, 6}}},
    };
    for (const MiscCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps the rows from disturbing one another: a ticked folder
        // row, for example, disables the kind row.
        PaneWindow w;
        c.clicks(w);
        const QVariantMap written = w.hosting.criteriaDictionary(true);
        EXPECT_EQ(written.value(c.flag), QVariant(true));
        // If the struct is missing, toMap gives an empty map, which fails here because each
        // expected map holds at least whichItem.
        EXPECT_EQ(written.value(c.structKey).toMap(), c.expected);
        QString error;
        EXPECT_TRUE(checkedCriteriaDictionary(written, &error)) << error.toStdString();

        // Nothing is clicked in this second window, so what it writes can only have come through
        // the dictionary.
        PaneWindow back;
        back.hosting.setControlsValueFromCriteria(written);
        EXPECT_EQ(back.hosting.criteriaDictionary(false).value(c.structKey).toMap(), c.expected);
    }
}

TEST(MiscellaneousPane, EveryLabelNameFitsInTheLabelPopup)
{
    PaneWindow w;
    // The popup gets its real width from the layout, which has to run before the room for the text
    // is measured.
    w.scroll.show();
    w.m().labelCheck->click();
    QComboBox* popup = w.m().labelPopup2;
    // Room left for the text once the icon and a fixed 24 are taken off: a popup 150 wide with a
    // 16 wide icon leaves 150 - 16 - 24 = 110. It is measured once, before the entries are chosen
    // in turn.
    const int room = popup->width() - popup->iconSize().width() - 24;
    for (int i = 0; i < popup->count(); ++i) {
        // choose wants the entry's stored code, not its index, so the code is read back from the
        // item data.
        choose(popup, popup->itemData(i).toInt());
        EXPECT_LE(popup->fontMetrics().horizontalAdvance(popup->currentText()), room) << popup->currentText().toStdString();
    }
}

TEST(MiscellaneousPane, PermissionsDescriptionFollowsTheOperator)
{
    PaneWindow w;
    w.m().permissionsCheck->click();
    const QString canText = w.m().permissionsInfoFld->text();
    choose(w.m().permissionsPopup, 5);
    const QString ownerText = w.m().permissionsInfoFld->text();
    EXPECT_NE(canText, ownerText);
    // Operator 2 must bring back the very text the row started with, while operator 5 has its own:
    // the description depends on the kind of operator, not on each code.
    choose(w.m().permissionsPopup, 2);
    EXPECT_EQ(w.m().permissionsInfoFld->text(), canText);
    // The summary says what the row says.
    w.hosting.updateCriteriaSummary();
    EXPECT_TRUE(w.hosting.summary()->summary().text.contains(canText + QStringLiteral(" only read")))
        << w.hosting.summary()->summary().text.toStdString();
}

TEST(MiscellaneousPane, AFolderSearchSwitchesTheOtherPanesRowsOff)
{
    PaneWindow w;
    w.s().sNameCheck->click();
    w.s().sNameCheck->click();  // ticked and unticked: the song rows are usable again
    w.m().folderEmptyCheck->click();
    EXPECT_FALSE(w.f().typeCheck->isEnabled());
    EXPECT_FALSE(w.s().artistCheck->isEnabled());
    EXPECT_FALSE(w.p().dateTakenCheck->isEnabled());
    EXPECT_FALSE(w.sp().searchForCheck->isEnabled());
    EXPECT_FALSE(w.m().kindCheck->isEnabled());  // its own kind row too
    EXPECT_TRUE(w.m().labelCheck->isEnabled());
    // Unticking the folder row has to give back the rows it switched off, in its own pane and in
    // the others, without a click on any of them.
    w.m().folderEmptyCheck->click();
    EXPECT_TRUE(w.f().typeCheck->isEnabled());
    EXPECT_TRUE(w.s().artistCheck->isEnabled());
    EXPECT_TRUE(w.sp().searchForCheck->isEnabled());
    EXPECT_TRUE(w.m().kindCheck->isEnabled());
}

TEST(MiscellaneousPane, KindIsFolderActsLikeAFolderSearchButNotOnItsOwnRows)
{
    PaneWindow w;
    w.m().kindCheck->click();
    // kindPopup1 keeps its starting operator, so this choice alone makes the condition read as a
    // folder search.
    choose(w.m().kindPopup2, 3);
    EXPECT_TRUE(w.m().kindCheck->isEnabled());  // its own announcement is ignored
    EXPECT_FALSE(w.f().extCheck->isEnabled());
    // Any kind-is condition switches the music and photo rows off.
    EXPECT_FALSE(w.s().sNameCheck->isEnabled());
    EXPECT_FALSE(w.p().pixelSizeCheck->isEnabled());
    // Ticking the folder row while the kind reads folder turns the kind row off.
    w.m().folderEmptyCheck->click();
    // A ticked kind row is unticked as well as disabled; otherwise two conflicting folder
    // conditions would both be written.
    EXPECT_FALSE(w.m().kindCheck->isChecked());
    EXPECT_FALSE(w.m().kindCheck->isEnabled());
}

TEST(MiscellaneousPane, LibraryRestrictionsAreLiftedToTheStatesBefore)
{
    PaneWindow w;
    w.m().folderEmptyCheck->click();
    const QVariant window = QVariant::fromValue(w.host.panelId());
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    // The post carries the panel id of this window, and the map tells which sort of library was
    // chosen. The folder row is ticked beforehand so that there is a state to come back to.
    center.post(kAppsSupportWasTouchedNotification, window, {{QStringLiteral("isMusic"), true}});
    EXPECT_FALSE(w.m().folderEmptyCheck->isEnabled());
    EXPECT_TRUE(w.m().labelCheck->isEnabled());
    EXPECT_FALSE(w.sp().searchForCheck->isEnabled());
    // QAbstractButton::click does nothing on a disabled button, so the tick must survive.
    w.m().folderEmptyCheck->click();  // refused while a library is chosen
    EXPECT_TRUE(w.m().folderEmptyCheck->isChecked());
    // The same library announced twice must not make the panes remember the already disabled state
    // as the one to restore. If it did, the row would stay disabled after the next post.
    center.post(kAppsSupportWasTouchedNotification, window, {{QStringLiteral("isMusic"), true}});
    // An empty map stands for no library, and this lifts the restriction.
    center.post(kAppsSupportWasTouchedNotification, window, {});
    EXPECT_TRUE(w.m().folderEmptyCheck->isEnabled());
    EXPECT_FALSE(w.m().kindCheck->isEnabled());  // the folder row is still on: the kind row stays off
    EXPECT_FALSE(w.f().typeCheck->isEnabled());
}

TEST(SpecialPane, TheChosenSearchTellsTheOtherPanesWhatStaysUsable)
{
    PaneWindow w;
    w.sp().searchForCheck->click();
    clickCell(w.sp().specialMtx, 1);  // temporary items: everything else off
    EXPECT_FALSE(w.c().nameCheck->isEnabled());
    EXPECT_FALSE(w.m().labelCheck->isEnabled());
    // The search changes from cell 1 to cell 0 without being unticked, so rows that the first
    // choice disabled must be released by the second choice itself.
    clickCell(w.sp().specialMtx, 0);  // compressed files: the attribute rows come back, kind and folder stay off
    EXPECT_TRUE(w.c().nameCheck->isEnabled());
    EXPECT_TRUE(w.m().labelCheck->isEnabled());
    EXPECT_FALSE(w.m().kindCheck->isEnabled());
    EXPECT_FALSE(w.m().folderEmptyCheck->isEnabled());
    EXPECT_FALSE(w.f().typeCheck->isEnabled());
    const QVariantMap written = w.hosting.criteriaDictionary(true);
    EXPECT_EQ(written.value(isSpecial), QVariant(true));
    // Code 0 is a real choice. Comparing whole maps tells it from a missing whichItem, which toInt
    // would also turn into 0.
    EXPECT_EQ(written.value(specialStruct).toMap(), (QVariantMap{{whichItem, 0}}));
    EXPECT_TRUE(QVSVSearchCriteria(written).isCompressedFile);
    w.sp().searchForCheck->click();
    EXPECT_TRUE(w.m().kindCheck->isEnabled());
    EXPECT_TRUE(w.f().typeCheck->isEnabled());
    // The flag is still written when the row is off. A missing key would give an invalid QVariant,
    // which is not equal to false.
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(isSpecial), QVariant(false));
}

TEST(SpecialPane, CriteriaPutBackAnnounceTheNewState)
{
    PaneWindow w;
    // No click happens here, so the rows of the other panes can only change if putting criteria
    // back announces the new state itself.
    w.hosting.setControlsValueFromCriteria({{isSpecial, true}, {specialStruct, QVariantMap{{whichItem, 3}}}});
    EXPECT_TRUE(w.sp().searchForCheck->isChecked());
    EXPECT_EQ(w.sp().specialMtx->checkedId(), 3);
    EXPECT_TRUE(w.sp().specialMtx->button(3)->isEnabled());
    EXPECT_FALSE(w.m().hasCheck->isEnabled());  // unused preference files switch every other row off
    // Keys that are absent count as off: an empty dictionary unticks the row and frees the rows it
    // had disabled.
    w.hosting.setControlsValueFromCriteria({});
    EXPECT_FALSE(w.sp().searchForCheck->isChecked());
    EXPECT_TRUE(w.m().hasCheck->isEnabled());
}

TEST(SpecialPane, ALibraryDisablesTheRowAndItIsNotSearched)
{
    PaneWindow w;
    w.sp().searchForCheck->click();
    const QVariant window = QVariant::fromValue(w.host.panelId());
    pl::NotificationCenter::defaultCenter().post(kAppsSupportWasTouchedNotification, window,
                                                 {{QStringLiteral("isImage"), true}});
    EXPECT_FALSE(w.sp().searchForCheck->isEnabled());
    // The tick is kept while the row is disabled, yet the flag is written as false. Whoever reads
    // the check box alone would take the row for an active one.
    EXPECT_TRUE(w.sp().searchForCheck->isChecked());
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(isSpecial), QVariant(false));
}

TEST(HiddenPanes, TheirCriteriaCountAndTheSummarySaysSo)
{
    PaneWindow w;
    w.s().artistCheck->click();
    w.hosting.criteriaMenuViewAction(2, 0);  // the common pane alone is shown
    // The checks below mean nothing if the music pane is still shown, hence an ASSERT.
    ASSERT_EQ(w.hosting.criteriaViews().shownTagsInOrder(), (QList<int>{0}));
    EXPECT_TRUE(w.hosting.hasBadge(3));
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(isArtist), QVariant(true));
    w.hosting.updateCriteriaSummary();
    const QString summary = w.hosting.summary()->summary().text;
    EXPECT_TRUE(summary.contains(w.musicPane().name())) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("same artist"), Qt::CaseInsensitive)) << summary.toStdString();
}

// In a search window of the default size a pane is about 435 points wide: every text of every pane is
// whole there, its row open.
TEST(PaneTexts, NoTextIsCutAtTheWidthOfTheSearchWindowsPanes)
{
    PaneWindow w;
    w.scroll.resize(435, 480);
    w.scroll.show();
    for (int tag = 0; tag < 6; ++tag) {
        // A null pointer stays null through the static_cast, so the ASSERT after it still catches
        // a tag without a view.
        auto* pane = static_cast<QVSVCriteriaPane*>(w.hosting.viewForTag(tag));
        ASSERT_TRUE(pane);
        // Invisible children are filtered out below, so a pane left hidden would pass with nothing
        // measured.
        pane->show();
        // Only closed rows are clicked, since a click on an open triangle would close it again.
        for (const PaneRow& row : pane->paneRows())
            if (row.triangle && !row.triangle->isChecked())
                row.triangle->click();
        // The list is gathered anew at each call because more children become visible while the
        // rows open. Labels with word wrap are left out: they may take further lines instead of
        // more width.
        const auto texts = [pane] {
            QList<QWidget*> shown;
            for (QWidget* child : pane->findChildren<QWidget*>()) {
                const auto* button = qobject_cast<QAbstractButton*>(child);
                const auto* label = qobject_cast<QLabel*>(child);
                if (child->isVisible() && ((button && !button->text().isEmpty()) ||
                                           (label && !label->text().isEmpty() && !label->wordWrap())))
                    shown << child;
            }
            return shown;
        };
        // The rows open with an animation: on a busy machine it takes longer than a fixed wait.
        const int right = w.scroll.viewport()->width();
        // The result of the wait is not used. After at most 3000 ms the loop below measures again
        // and names each text that does not fit.
        QTest::qWaitFor([&] {
            for (QWidget* child : texts())
                if (child->width() < child->minimumSizeHint().width() ||
                    child->mapTo(w.container, QPoint(child->width(), 0)).x() > right)
                    return false;
            return true;
        }, 3000);
        for (QWidget* child : texts()) {
            const auto* button = qobject_cast<QAbstractButton*>(child);
            const QString text = button ? button->text() : static_cast<QLabel*>(child)->text();
            // Two ways to be cut: squeezed below its own minimum, or pushed past the viewport. A
            // text starting at 300 and 120 wide ends at 420, which fits if right is 435.
            EXPECT_GE(child->width(), child->minimumSizeHint().width()) << text.toStdString() << " in pane " << tag;
            EXPECT_LE(child->mapTo(w.container, QPoint(child->width(), 0)).x(), right) << text.toStdString() << " in pane " << tag;
        }
    }
}

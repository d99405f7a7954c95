// The editor's attributes pane driven with real clicks and keys inside its criteria view: its rows become
// criteria and come back from them, rows that cannot be used switch off, the kind row takes the file rows
// away, and the summary says what the basket then holds.
#include "smart_baskets/ui/QVSVSBAttributesView.h"
#include "smart_baskets/ui/QVSVSBCriteriaViewCntrl.h"
#include "tests/smart_baskets/found_item_fixture.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui_text/UiPreferences.h"
#include "platform/launchservices.h"
#include "platform/notify.h"
#include "platform/plist.h"
#include "platform/system.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "ui_SBAttributesView.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace sbcriteria;

// It stands outside the unnamed namespace because GoogleTest looks for PrintTo in the namespace of
// the printed type. Failures then show a QString as readable text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The sheet as the controller sees it. It records the criteria handed to it and returns options a
// test can set, without a real editor sheet behind it.
class FakeSheet : public QVSVSBCriteriaViewDelegate {
public:
    void setupCriteriaToModify(const QVariantMap& criteria) override { lastSetup = criteria; }
    sbpane::SummaryOptions summaryOptions() const override { return options; }
    QString basketItemImageName(int) const override { return {}; }

    // Holds the criteria of the latest setup alone. Tests read it after a reset or a location
    // setup to see what the controller passed on.
    QVariantMap lastSetup;
    sbpane::SummaryOptions options;
};

// A sheet window holding the criteria view, its summary and reset button.
struct Sheet {
    Sheet()
    {
        panel.resize(760, 620);
        auto* layout = new QVBoxLayout(&panel);
        scroll = new QVSVSBasketScroll(&panel);
        summary = new QTextEdit(&panel);
        summary->setPlainText(QStringLiteral("No criterion yet"));
        reset = new QPushButton(QStringLiteral("Reset"), &panel);
        layout->addWidget(scroll, 3);
        layout->addWidget(summary, 1);
        layout->addWidget(reset);
        panel.show();
        // The window must be on the screen before the clicks, since click refuses a button that is
        // not visible.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        controller = std::make_unique<QVSVSBCriteriaViewCntrl>(&panel, scroll, summary, reset, &delegate);
        controller->awakeFromNib();
        pane = controller->attributesView();
        EXPECT_NE(pane, nullptr);
        QApplication::processEvents();
        // The rows lie inside these three boxes, so each box is opened with a real click first.
        // Without that no row could be clicked in the tests.
        for (QToolButton* triangle : {ui().commonTriangle, ui().filesTriangle, ui().otherTriangle}) {
            EXPECT_FALSE(triangle->isChecked()) << "boxes start closed";
            click(triangle);
        }
        QApplication::processEvents();
    }

    Ui::SBAttributesView& ui() { return pane->outlets(); }

    // An assertion that fails in here ends this helper and not the test, so a test goes on after a
    // refused click and may report further failures.
    void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isVisible()) << qPrintable(button->objectName());
        // The click lands near the left edge, on the indicator. A check box can be wider than its
        // text, and a click on the empty part to the right does not toggle it.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Chooses the pop-up's item of that tag from the keyboard, as a user stepping through it.
    void choose(QComboBox* popup, int tag)
    {
        // The tag is the item's data and not its place in the list, so it is turned into an index
        // first.
        const int target = popup->findData(tag);
        ASSERT_GE(target, 0) << qPrintable(popup->objectName()) << " has no item " << tag;
        popup->setFocus();
        // Home goes to the first item, and one Down is then pressed per index, so tag data found
        // at index 3 takes three presses. The items on the way are chosen too, and the check at
        // the end fails if a disabled item upsets the count.
        QTest::keyClick(popup, Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        ASSERT_EQ(popup->currentIndex(), target) << qPrintable(popup->objectName());
    }
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        // The old text is deleted by its own key press, because typing an empty string sends no
        // key and would leave the field as it was.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // Reading the criteria can change the pane, because a row that cannot be used is switched off.
    // Checks on the controls after this call see them in that state.
    QVariantMap criteria() { return controller->criteriaValue(); }

    // Members are destroyed from the last to the first, so the controller goes before the delegate
    // and the window it was given. The scroll view, summary and button are children of the panel
    // and are deleted by it.
    QDialog panel;
    QVSVSBasketScroll* scroll = nullptr;
    QTextEdit* summary = nullptr;
    QPushButton* reset = nullptr;
    FakeSheet delegate;
    std::unique_ptr<QVSVSBCriteriaViewCntrl> controller;
    QVSVSBAttributesView* pane = nullptr;
};

// A row without a struct gives an empty map, so a missing row makes the comparison fail without
// further checks in the tests.
QVariantMap structOf(const QVariantMap& criteria, const CriterionKeys& keys) { return criteria.value(keys.structKey).toMap(); }

// One case of the table. The drive step works the controls, and the check step gets the criteria
// read afterwards together with the same sheet.
struct PaneCase {
    const char* what;
    std::function<void(Sheet&)> drive;
    std::function<void(const QVariantMap& criteria, Sheet&)> check;
};

class AttributesPaneTable : public ::testing::TestWithParam<PaneCase> {};

TEST_P(AttributesPaneTable, RowsBecomeCriteriaAndComeBack)
{
    const PaneCase& c = GetParam();
    SCOPED_TRACE(c.what);
    Sheet sheet;
    c.drive(sheet);
    // Read once, before the check step, so that the check sees both the criteria and what reading
    // them did to the controls.
    const QVariantMap criteria = sheet.criteria();
    c.check(criteria, sheet);

    // A second sheet set from these criteria gives them back.
    Sheet again;
    // The way back: the second sheet starts untouched and gets its rows from the criteria alone. A
    // row that was switched off must come back as off too.
    again.controller->setControlsValueFromCriteria(criteria);
    QApplication::processEvents();
    EXPECT_EQ(again.criteria(), criteria);
}

// Stored values are mostly written as plain numbers here and not through the constants, so a
// change to what is stored shows up even if both sides of the code change together.
const PaneCase kPaneCases[] = {
    {"name ends with a number, with an empty name field",
     [](Sheet& s) {
         s.click(s.ui().nameCheck);
         s.choose(s.ui().namePopup, kNameEndsWithNumber);
         s.choose(s.ui().namePopup2, kNumberAfterExtension);
         s.ui().nameSeparatorCombo->setFocus();
         // The separator box can be edited, and selecting its text first makes the typed
         // characters replace what it held.
         s.ui().nameSeparatorCombo->lineEdit()->selectAll();
         QTest::keyClicks(s.ui().nameSeparatorCombo->lineEdit(), "-_");
     },
     [](const QVariantMap& c, Sheet& s) {
         EXPECT_TRUE(c.value(kName.flag).toBool());
         const QVariantMap n = structOf(c, kName);
         EXPECT_EQ(n.value(kWhichItemKey), 7);
         // An operator that looks for a number needs no name, so false is stored in place of a
         // string.
         EXPECT_EQ(n.value(kStringKey), false);
         EXPECT_EQ(n.value(kWhichItem2Key), 2);
         EXPECT_EQ(n.value(kSeparatorKey), "-_");
         // The typed "-_" is kept as it is and also split into one separator per character.
         EXPECT_EQ(n.value(kArraySeparatorsKey), (QVariantList{"-", "_"}));
         EXPECT_FALSE(s.ui().nameFld->isVisible());
         EXPECT_TRUE(s.ui().nameSeparatorCombo->isVisible());
         EXPECT_EQ(s.ui().nameFileStr->text(), "Song.mp3(any one of -_)1");
     }},
    {"name with any separator",
     [](Sheet& s) {
         s.click(s.ui().nameCheck);
         s.choose(s.ui().namePopup, kNameDoesNotEndWithNumber);
         QComboBox* combo = s.ui().nameSeparatorCombo;
         combo->setFocus();
         // The last item means any separator. The steps start from the box's first item, and the
         // assertion below confirms that the last one was reached.
         for (int i = 0; i + 1 < combo->count(); ++i)
             QTest::keyClick(combo, Qt::Key_Down);
         ASSERT_EQ(combo->currentIndex(), combo->count() - 1);
     },
     [](const QVariantMap& c, Sheet& s) {
         const QVariantMap n = structOf(c, kName);
         EXPECT_EQ(n.value(kWhichItemKey), 8);
         // Any separator is stored as these four characters, so the criteria need no special value
         // for it.
         EXPECT_EQ(n.value(kArraySeparatorsKey), (QVariantList{"-", "_", ".", " "}));
         EXPECT_EQ(s.ui().nameFileStr->text(), "Song (any separator) copy.mp3");
     }},
    {"name contains with an empty field is switched off",
     [](Sheet& s) { s.click(s.ui().nameCheck); },
     [](const QVariantMap& c, Sheet& s) {
         // The flag must be there and be false, since a missing key would not equal false. The
         // struct, by contrast, must be absent.
         EXPECT_EQ(c.value(kName.flag), false);
         EXPECT_FALSE(c.contains(kName.structKey));
         EXPECT_FALSE(s.ui().nameCheck->isChecked());
         EXPECT_FALSE(s.ui().namePopup->isEnabled());
     }},
    {"size of 5 in the first unit",
     [](Sheet& s) {
         s.click(s.ui().sizeCheck);
         s.choose(s.ui().sizePopup, kSizeGreater);
         s.type(s.ui().sizeFld, "5");
     },
     [](const QVariantMap& c, Sheet&) {
         const QVariantMap n = structOf(c, kSize);
         // The size is stored in bytes, the number typed times the divider. With a divider of
         // 1024, 5 would give 5120.
         EXPECT_EQ(n.value(kSizeKey).toULongLong(), 5u * SizeDivider());
         EXPECT_EQ(n.value(kSizeScaleKey), 1);
         // Without an upper limit the key is still present and holds false.
         EXPECT_EQ(n.value(kBeetweenSizeKey), false);
     }},
    {"size between 5 and 7 of the second unit",
     [](Sheet& s) {
         s.click(s.ui().sizeCheck);
         s.choose(s.ui().sizePopup, kSizeBetween);
         s.choose(s.ui().sizeScalePopup, 2);
         s.type(s.ui().sizeFld, "5");
         s.type(s.ui().sizeBeetweenFld, "7");
     },
     [](const QVariantMap& c, Sheet&) {
         // The second unit is the divider squared, and both limits use the same unit.
         const quint64 d = SizeDivider();
         const QVariantMap n = structOf(c, kSize);
         EXPECT_EQ(n.value(kSizeKey).toULongLong(), 5 * d * d);
         EXPECT_EQ(n.value(kBeetweenSizeKey).toULongLong(), 7 * d * d);
     }},
    {"size between 5 and 3 is switched off",
     [](Sheet& s) {
         s.click(s.ui().sizeCheck);
         s.choose(s.ui().sizePopup, kSizeBetween);
         s.type(s.ui().sizeFld, "5");
         // The upper limit lies below the lower one, so no size could match and the row is
         // switched off like one with an empty field.
         s.type(s.ui().sizeBeetweenFld, "3");
     },
     [](const QVariantMap& c, Sheet& s) {
         EXPECT_EQ(c.value(kSize.flag), false);
         EXPECT_FALSE(s.ui().sizeCheck->isChecked());
     }},
    {"type list rewritten from a family name",
     [](Sheet& s) {
         s.click(s.ui().typeCheck);
         s.type(s.ui().typeFld, "Images");
     },
     [](const QVariantMap& c, Sheet& s) {
         // The family name is replaced by a list of quoted types, and the field shows the same
         // list that is stored.
         const QString list = structOf(c, kType).value(kStringKey).toString();
         EXPECT_TRUE(list.startsWith(u'\'')) << qPrintable(list);
         EXPECT_EQ(s.ui().typeFld->text(), list);
     }},
    {"kind is not application and a Finder label",
     [](Sheet& s) {
         s.click(s.ui().kindCheck);
         s.choose(s.ui().kindPopup1, kMemberIsNot);
         s.choose(s.ui().kindPopup2, kKindApplication);
         s.click(s.ui().labelCheck);
         QComboBox* labels = s.ui().labelPopup2;
         // Takes the last label of the pop-up, whatever its tag is, by reading the tag from the
         // item.
         s.choose(labels, labels->itemData(labels->count() - 1).toInt());
     },
     [](const QVariantMap& c, Sheet& s) {
         // The whole map is compared, so a key too many would fail as well as a wrong value.
         EXPECT_EQ(structOf(c, kKind), (QVariantMap{{kWhichItemKey, 2}, {kWhichItem2Key, 2}}));
         const int label = s.ui().labelPopup2->currentData().toInt();
         EXPECT_EQ(label % 2, 0) << "Finder labels are stored as twice their index";
         EXPECT_EQ(structOf(c, kLabel), (QVariantMap{{kWhichItemKey, 1}, {kWhichItem2Key, label}}));
     }},
    {"dates as typed, between",
     [](Sheet& s) {
         s.click(s.ui().dateModCheck);
         s.choose(s.ui().dateModPopup, kDateBetween);
         // Dates are typed in the short form of the current locale, so the test does not depend on
         // the language of the machine it runs on.
         s.type(s.ui().dateModFld, QLocale().toString(QDate(2008, 2, 1), QLocale::ShortFormat));
         s.type(s.ui().dateModBeetweenFld, QLocale().toString(QDate(2009, 4, 3), QLocale::ShortFormat));
     },
     [](const QVariantMap& c, Sheet& s) {
         EXPECT_TRUE(s.ui().dateModBeetweenFld->isVisible());
         EXPECT_TRUE(s.ui().dateModDescrFld->isVisible());
         ASSERT_TRUE(c.value(kModified.flag).toBool()) << "the locale reads neither date";
         const QVariantMap n = structOf(c, kModified);
         // The date is stored as the text that was typed, not in a form of its own.
         EXPECT_EQ(n.value(kDateKey), QLocale().toString(QDate(2008, 2, 1), QLocale::ShortFormat));
         EXPECT_EQ(n.value(kBetweenDateKey), QLocale().toString(QDate(2009, 4, 3), QLocale::ShortFormat));
     }},
    {"permissions",
     [](Sheet& s) {
         s.click(s.ui().permissionsCheck);
         s.choose(s.ui().permissionsPopup, kPermNoAccess);
     },
     [](const QVariantMap& c, Sheet&) { EXPECT_EQ(structOf(c, kPermissions), (QVariantMap{{kWhichItemKey, 4}})); }},
};

// Each entry of the table runs as its own test, so covering another row takes just one more entry.
INSTANTIATE_TEST_SUITE_P(Rows, AttributesPaneTable, ::testing::ValuesIn(kPaneCases));

// A box's triangle and a row's check act however they are toggled: by a click, by the program, or by an
// assistive technology's toggle, which clicks nothing.
TEST(AttributesPane, BoxesAndRowsFollowTheirButtonHoweverItIsToggled)
{
    // Looks for the toggle action by name before using it, so that a button without the action
    // fails here and not later as a box that did not move.
    const auto accessibleToggle = [](QAbstractButton* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface()) << qPrintable(button->objectName());
        const QString toggle = QAccessibleActionInterface::toggleAction();
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(toggle)) << qPrintable(button->objectName());
        accessible->actionInterface()->doAction(toggle);
    };
    const struct {
        const char* how;
        std::function<void(QAbstractButton*)> toggle;
    } ways[] = {
        {"toggle()", [](QAbstractButton* button) { button->toggle(); }},
        {"setChecked", [](QAbstractButton* button) { button->setChecked(!button->isChecked()); }},
        {"the accessibility toggle action", accessibleToggle},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // A fresh sheet for each way, with its boxes open and its rows off, so that no way starts
        // from the state another one left.
        Sheet s;
        const struct {
            QAbstractButton* triangle;
            QWidget* box;
        } boxes[] = {{s.ui().commonTriangle, s.ui().commonView}, {s.ui().filesTriangle, s.ui().fileView},
                     {s.ui().otherTriangle, s.ui().otherView}};
        for (const auto& box : boxes) {
            ASSERT_TRUE(box.box->isVisible()) << "opened by a click";
            // Toggled twice, once to close and once to open, because a box could follow its button
            // in one direction only.
            way.toggle(box.triangle);
            EXPECT_FALSE(box.box->isVisible()) << qPrintable(box.triangle->objectName());
            way.toggle(box.triangle);
            EXPECT_TRUE(box.box->isVisible()) << qPrintable(box.triangle->objectName());
        }
        ASSERT_FALSE(s.ui().namePopup->isEnabled());
        way.toggle(s.ui().nameCheck);
        EXPECT_TRUE(s.ui().namePopup->isEnabled());
        EXPECT_TRUE(s.ui().nameFld->isEnabled());
        s.type(s.ui().nameFld, "report");
        EXPECT_EQ(structOf(s.criteria(), kName).value(kStringKey), "report");
        way.toggle(s.ui().nameCheck);
        EXPECT_FALSE(s.ui().namePopup->isEnabled());
        // The field still holds "report" here. The check box alone decides that the row is off.
        EXPECT_EQ(s.criteria().value(kName.flag), false);
    }
}

TEST(AttributesPane, KindIsFolderTakesTheFileRowsAway)
{
    Sheet s;
    s.click(s.ui().typeCheck);
    // Type and size are filled in before the kind is chosen, so the test can show that a folder
    // disables these rows without losing their contents.
    s.type(s.ui().typeFld, "'TEXT'");
    s.click(s.ui().sizeCheck);
    s.type(s.ui().sizeFld, "4");
    s.click(s.ui().kindCheck);
    s.choose(s.ui().kindPopup1, kMemberIs);
    s.choose(s.ui().kindPopup2, kKindFolder);
    for (QCheckBox* check : {s.ui().typeCheck, s.ui().extCheck, s.ui().creatorCheck, s.ui().sizeCheck})
        EXPECT_FALSE(check->isEnabled()) << qPrintable(check->objectName());
    EXPECT_TRUE(s.ui().typeCheck->isChecked()) << "a disabled check keeps its state";
    EXPECT_FALSE(s.ui().typeFld->isEnabled());
    EXPECT_FALSE(s.ui().sizePopup->isEnabled());
    QVariantMap c = s.criteria();
    // The check box is still ticked, yet the flag is false: a disabled row does not count in the
    // criteria.
    EXPECT_EQ(c.value(kType.flag), false);
    EXPECT_EQ(c.value(kSize.flag), false);
    EXPECT_EQ(structOf(c, kKind), (QVariantMap{{kWhichItemKey, 1}, {kWhichItem2Key, 3}}));

    // Another kind gives the rows back, and the values typed at the start are found again without
    // typing them anew.
    s.choose(s.ui().kindPopup2, kKindDocument);
    EXPECT_TRUE(s.ui().typeCheck->isEnabled());
    EXPECT_TRUE(s.ui().typeFld->isEnabled());
    c = s.criteria();
    EXPECT_EQ(structOf(c, kType).value(kStringKey), "'TEXT'");
    EXPECT_EQ(structOf(c, kSize).value(kSizeKey).toULongLong(), 4u * SizeDivider());
}

TEST(AttributesPane, TodayStandsInTheDateFieldWhateverTheCheckBoxDoes)
{
    Sheet s;
    s.click(s.ui().dateCreatCheck);
    s.choose(s.ui().dateCreatPopup, kDateToday);
    QString today = QVDateUtilities::sharedControl().localeTodayString();
    // The text of today must itself be a date the utilities can read, or the row would be unusable
    // and the later checks would mean nothing.
    ASSERT_TRUE(QVDateUtilities::sharedControl().isValidStringDate(today, 1));
    EXPECT_EQ(s.ui().dateCreatFld->text(), today);
    EXPECT_FALSE(s.ui().dateCreatFld->isEnabled());
    // Two clicks turn the row off and on again. Turning it on enables a row's controls, and the
    // date field must stay out of that as long as the operator is today.
    s.click(s.ui().dateCreatCheck);
    s.click(s.ui().dateCreatCheck);
    EXPECT_FALSE(s.ui().dateCreatFld->isEnabled()) << "turning the row off and on must not free the field";
    EXPECT_EQ(structOf(s.criteria(), kCreated), (QVariantMap{{kWhichItemKey, 5}, {kDateKey, today}, {kBetweenDateKey, false}}));

    // Another operator gives the field back to the user.
    s.choose(s.ui().dateCreatPopup, kDateIs);
    EXPECT_TRUE(s.ui().dateCreatFld->isEnabled());
}

TEST(AttributesPane, PermissionWordsFollowTheOperator)
{
    Sheet s;
    s.click(s.ui().permissionsCheck);
    // This is the text for the operator the pop-up starts with. It is kept so that the last step
    // can show that the words change back.
    const QString forAccess = s.ui().permissionsDescrFld->text();
    s.choose(s.ui().permissionsPopup, kPermOwnership);
    const QString forOwnership = s.ui().permissionsDescrFld->text();
    EXPECT_NE(forAccess, forOwnership);
    s.choose(s.ui().permissionsPopup, kPermRead);
    EXPECT_EQ(s.ui().permissionsDescrFld->text(), forAccess);
}

// The tag must be one the pop-up holds, since the item found is used without a check.
bool itemEnabled(QComboBox* popup, int tag)
{
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    return model->item(popup->findData(tag))->isEnabled();
}

// Opens the pull-down's list from the keyboard and picks the item there, so that the items passed on the
// way are not chosen one after another.
void chooseFromPulldown(QComboBox* pulldown, int index)
{
    ASSERT_GE(index, 0) << qPrintable(pulldown->objectName());
    pulldown->setFocus();
    // Alt with Down opens the list of a combo box without changing its current item.
    QTest::keyClick(pulldown, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* list = pulldown->view();
    ASSERT_TRUE(list->isVisible()) << "the list opens";
    QTest::keyClick(list, Qt::Key_Home);
    // The loop watches the row and not the number of presses, because disabled items are skipped:
    // with one disabled item on the way, index 3 takes two presses from the top. The limit on
    // steps ends it if the item cannot be reached.
    for (int step = 0; list->currentIndex().row() < index && step < pulldown->count(); ++step)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), index) << "the item can be reached";
    // Return picks the highlighted item, so a single command is carried out.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible()) << "choosing closes the list";
}

TEST(AttributesPane, SavedExtensionsFillTheFieldAndTheCommandsFollowWhatThereIs)
{
    // The preferences get an application name of their own, so the test writes to its own
    // settings.
    std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.sb-attributes-test")}, nullptr);
    ASSERT_TRUE(prefs);
    SetGlobalPrefs(prefs.get());
    // Starts from an empty map, since lists saved by an earlier run would enable the remove
    // command before the test has saved anything.
    ui_prefs::setObject(QVariantMap(), QVSVSBAttributesView::kSavedExtensionsKey);
    Sheet s;
    QComboBox* pulldown = s.ui().extBtn;
    EXPECT_FALSE(itemEnabled(pulldown, 1)) << "nothing typed: nothing to save";
    EXPECT_FALSE(itemEnabled(pulldown, 2)) << "nothing saved: nothing to remove";
    s.click(s.ui().extCheck);
    s.type(s.ui().extFld, "\"txt\"");
    EXPECT_TRUE(itemEnabled(pulldown, 1));

    const QString saved = QStringLiteral("\"jpg\",\"png\"");
    ui_prefs::setObject(QVariantMap{{QStringLiteral("Pictures"), saved}}, QVSVSBAttributesView::kSavedExtensionsKey);
    // The list was written straight to the preferences, so the pane has to be told. The
    // notification names the key whose menu has changed.
    pl::NotificationCenter::defaultCenter().post(QVSVSBAttributesView::kJustUpdateMenuNotification, pl::bundleIdentifier(),
                                                 {{QStringLiteral("key"), QVSVSBAttributesView::kSavedExtensionsKey}});
    QApplication::processEvents();
    EXPECT_TRUE(itemEnabled(pulldown, 2));
    const int index = pulldown->findText(QStringLiteral("Pictures"));
    // Index 0 is the title of the pull-down, so a saved list must come after it.
    ASSERT_GT(index, 0);
    chooseFromPulldown(pulldown, index);
    EXPECT_EQ(s.ui().extFld->text(), saved);
    EXPECT_EQ(pulldown->currentIndex(), 0) << "a pull-down shows its title again";
    EXPECT_EQ(structOf(s.criteria(), kExtension).value(kStringKey), saved);
    // The global pointer does not own the preferences, so it is cleared before the local owner
    // goes out of scope.
    SetGlobalPrefs(nullptr);
}

TEST(AttributesPane, SummarySaysWhatTheRowsAskForAndResetEmptiesIt)
{
    Sheet s;
    // Read before any row is switched on, as the text the reset has to bring back.
    const QString empty = s.summary->toPlainText();
    s.click(s.ui().sizeCheck);
    s.choose(s.ui().sizePopup, kSizeLess);
    s.type(s.ui().sizeFld, "3");
    s.click(s.ui().kindCheck);
    QApplication::processEvents();
    const QString text = s.summary->toPlainText();
    // The pane's own name is the title line, with the sentences below it.
    EXPECT_TRUE(text.startsWith(s.ui().viewNameFld->text() + u'\n')) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Size is less than \"3\" Kb,"))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(u'.')) << qPrintable(text);

    // An invalid row is drawn red.
    s.type(s.ui().sizeFld, "");
    QApplication::processEvents();
    QTextCursor cursor(s.summary->document());
    const int at = s.summary->toPlainText().indexOf(QStringLiteral("Size"));
    ASSERT_GE(at, 0);
    // charFormat gives the format of the character before the cursor, so the position is one past
    // the S of Size.
    cursor.setPosition(at + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(Qt::red));

    // The reset works through the sheet: text, colours and check boxes go back, and the delegate
    // is handed the empty criteria.
    s.click(s.reset);
    QApplication::processEvents();
    EXPECT_EQ(s.summary->toPlainText(), empty);
    QTextCursor start(s.summary->document());
    start.setPosition(1);
    EXPECT_FALSE(start.charFormat().font().bold()) << "the empty summary is in the view's own style";
    EXPECT_NE(start.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(s.ui().sizeCheck->isChecked());
    EXPECT_EQ(s.delegate.lastSetup, QVSVSBCriteriaViewCntrl::emptyCriteria());
}

TEST(AttributesPane, PhrasePiecesHoldThePlacesTheirSentencesFill)
{
    Sheet s;
    // The outer key is a row number, the inner key names a piece of that row's sentences.
    const SBPaneDictionaries dicts = s.pane->allDicts();
    // The type, extension and size openings each take one word; every other piece is plain text.
    const std::map<std::pair<int, QString>, int> formats = {
        {{3, "ExtraStr"}, 1}, {{4, "ExtraStr"}, 1}, {{6, "ExtraStr"}, 1}};
    int pieces = 0;
    for (auto row = dicts.allNamesDicts.cbegin(); row != dicts.allNamesDicts.cend(); ++row)
        for (auto piece = row->cbegin(); piece != row->cend(); ++piece) {
            // A piece that is not in the table must have no place to fill, so a new piece with a
            // "%@" has to be entered there with its count.
            const auto expected = formats.find({row.key(), piece.key()});
            EXPECT_EQ(int(piece.value().count(QStringLiteral("%@"))), expected == formats.end() ? 0 : expected->second)
                << row.key() << " " << qPrintable(piece.key());
            EXPECT_FALSE(piece.value().isEmpty()) << row.key() << " " << qPrintable(piece.key());
            ++pieces;
        }
    EXPECT_EQ(dicts.allNamesDicts.size(), 10);
    // Eighteen pieces over ten rows. A piece added or lost in the form changes this sum even if
    // its text is well formed.
    EXPECT_EQ(pieces, 10 + 8);
    EXPECT_TRUE(s.ui().sizeFld->text().isEmpty()) << "the phrase pieces leave their fields once read";
    EXPECT_TRUE(s.ui().typeCheck->property("alternateTitle").toString().isEmpty());
}

TEST(AttributesPane, ATypeListSavedUnderANameComesBackFromThePullDown)
{
    std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.sb-attributes-save-test")}, nullptr);
    ASSERT_TRUE(prefs);
    SetGlobalPrefs(prefs.get());
    ui_prefs::setObject(QVariantMap(), QVSVSBAttributesView::kSavedTypesKey);
    Sheet s;
    s.click(s.ui().typeCheck);
    s.type(s.ui().typeFld, "'TEXT','ttro'");
    QComboBox* pulldown = s.ui().typeBtn;
    // The command is looked up by its tag 1, because its place in the list can move when saved
    // names are listed too.
    chooseFromPulldown(pulldown, pulldown->findData(1));
    QApplication::processEvents();
    QDialog* sheet = nullptr;
    // The save sheet is a window of its own, so it is looked for among the top-level windows by
    // its object name. Hidden ones are passed over.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("customSaveSheet") && top->isVisible())
            sheet = qobject_cast<QDialog*>(top);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("nameField")), "Plain texts");
    // Return confirms the sheet, and the list is then expected in the preferences under the typed
    // name.
    QTest::keyClick(sheet, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ui_prefs::objectForKey(QVSVSBAttributesView::kSavedTypesKey).toMap().value("Plain texts"), "'TEXT','ttro'");

    const int index = pulldown->findText(QStringLiteral("Plain texts"));
    ASSERT_GT(index, 0) << "the pull-down lists the new name";
    // Another type is typed first. Otherwise the field would already hold the saved list, and
    // choosing the name would prove nothing.
    s.type(s.ui().typeFld, "'JPEG'");
    chooseFromPulldown(pulldown, index);
    EXPECT_EQ(s.ui().typeFld->text(), QStringLiteral("'TEXT','ttro'"));
    SetGlobalPrefs(nullptr);
}

// Answers the next open panel with a file, as a user choosing it and pressing Open. The answer is
// dropped with the answerer, so one that finds no panel in its own test cannot fire in a later one.
class PanelAnswerer {
public:
    explicit PanelAnswerer(const QString& path)
    {
        // The timer fires once events are handled, which is after the caller has gone on to open
        // the panel. It is tied to context_, so it cannot run with a pointer to an answerer that
        // is gone.
        QTimer::singleShot(0, &context_, [this, path] {
            if (QFileDialog* panel = testing_support::waitForFilePanel()) {
                // Set as soon as a panel is found, so answered() tells a panel that never opened
                // from a file that was not taken over.
                answered_ = true;
                testing_support::chooseInFilePanel(panel, path);
            }
        });
    }
    bool answered() const { return answered_; }

private:
    // Ends the timer when the answerer is destroyed.
    QObject context_;
    bool answered_ = false;
};

TEST(AttributesPane, ASampleFileGivesItsExtensionOrType)
{
    QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(sample);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();

    Sheet s;
    s.click(s.ui().extCheck);
    QComboBox* pulldown = s.ui().extBtn;
    // Tag 3 is the command that takes the extension from a sample file.
    const int sampleItem = pulldown->findData(3);
    {
        // The answerer must exist before the command is chosen, because the panel opens while the
        // choice is being carried out and answered() is checked right after it.
        PanelAnswerer answerer(sample);
        chooseFromPulldown(pulldown, sampleItem);
        EXPECT_TRUE(answerer.answered());
    }
    // The chosen file is read on a thread; the field is filled when its answer comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.ui().extFld->text() == QStringLiteral("\"txt\""); }, 10000));
    EXPECT_EQ(s.ui().extFld->text(), QStringLiteral("\"txt\""));
    // The extension is stored in quotes, in the same form a user types it.
    EXPECT_EQ(structOf(s.criteria(), kExtension).value(kStringKey), QStringLiteral("\"txt\""));

    // A file without an extension leaves the field as it was.
    const QString bare = dir.filePath(QStringLiteral("README"));
    // Opening the file for writing creates it. It stays empty, as nothing but its name matters
    // here.
    QFile(bare).open(QIODevice::WriteOnly);
    {
        PanelAnswerer answerer(bare);
        chooseFromPulldown(pulldown, sampleItem);
        EXPECT_TRUE(answerer.answered());
    }
    EXPECT_EQ(s.ui().extFld->text(), QStringLiteral("\"txt\""));
}

// The creator's sentence of the summary names the application that declares the creator, from a look at
// the application folders on a thread: the window's thread never walks them nor reads their bundles.
TEST(AttributesPane, TheCreatorsSentenceNamesItsApplicationWithoutALookFromTheWindowsThread)
{
    const QString applications = testing_support::makeScratchFolder(QStringLiteral("sb-applications"));
    // A bundle with nothing but a signature is enough: its name comes from the folder and its
    // creator from this key.
    ASSERT_TRUE(pl::writePlistFile(applications + QStringLiteral("/Aperture.app/Contents/Info.plist"),
                                   QVariantMap{{QStringLiteral("CFBundleSignature"), QStringLiteral("fstp")}}));
    // From here on applications are looked for in the scratch folder alone, so those installed on
    // the machine do not affect the test.
    pl::setApplicationFolders({applications});
    QStringList looks;
    {
        // The watcher is made before the sheet, so looks made while the sheet is being built are
        // caught as well.
        testing_support::WindowThreadLooks watcher(applications);
        Sheet s;
        s.click(s.ui().creatorCheck);
        s.type(s.ui().creatorFld, QStringLiteral("'fstp'"));
        // The name arrives from the thread at some later moment, so the summary is watched for up
        // to ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.summary->toPlainText().contains(QStringLiteral("Aperture")); }, 10000))
            << qPrintable(s.summary->toPlainText());
        // Copied out here because the watcher ends with this block, while the result is checked
        // after the application folders are set back.
        looks = watcher.looks();
    }
    pl::setApplicationFolders({});
    EXPECT_TRUE(looks.isEmpty()) << "the window's thread looked: " << looks.join(QLatin1Char('\n')).toStdString();
}

TEST(CriteriaSuperview, AMultipleChoicePopupGivesItsTickedEnabledItems)
{
    QComboBox popup;
    auto* model = new QStandardItemModel(&popup);
    // The label number is stored only when there is one, so that an item without a label is told
    // by the missing data.
    const auto add = [model](const QString& title, int tag, int labelNumber, bool ticked, bool enabled) {
        auto* item = new QStandardItem(title);
        item->setData(tag, kSBItemTagRole);
        if (labelNumber >= 0)
            item->setData(labelNumber, kSBLabelNumberRole);
        item->setCheckable(true);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        item->setEnabled(enabled);
        model->appendRow(item);
    };
    popup.setModel(model);
    add("Disk A", 0, 4, true, true);
    add("Disk B", 1, 6, true, false);
    add("Disk C", 2, 7, false, true);
    add("Any basket", 1001, -1, true, true);
    // Disk A gives its label number 4. Disk B is disabled and Disk C is not ticked, so both are
    // left out. The last item has no label number and gives its tag 1001.
    EXPECT_EQ(QVSVSBCriteriaSuperview::multiplePopupValue(&popup), (QVariantList{4, 1001}));
}

TEST(CriteriaView, PanesStackAndLocationBasketsHaveTheirCriteria)
{
    Sheet s;
    EXPECT_EQ(s.controller->criteriaView()->height(), s.pane->height());
    // Counts the keys of the empty criteria, so adding or removing a key must be matched here.
    EXPECT_EQ(QVSVSBCriteriaViewCntrl::emptyCriteria().size(), 42);
    EXPECT_FALSE(QVSVSBCriteriaViewCntrl::emptyCriteria().contains(QStringLiteral("isSizeGroup")));

    s.controller->setupCriteriaForLocation(QStringLiteral("/Volumes/Disk/Photos"), 1);
    // Kind 1 asks for no group report. Kind 3 below stores 0 for it and kind 2 stores 1.
    EXPECT_EQ(s.delegate.lastSetup.value(kReportGroup.flag), false);
    EXPECT_FALSE(s.delegate.lastSetup.contains(kReportGroup.structKey));
    EXPECT_EQ(structOf(s.delegate.lastSetup, kLocation),
              (QVariantMap{{kWhichItemKey, 1}, {kPathKey, "/Volumes/Disk/Photos"}, {kSearchSubFolderKey, true}}));
    s.controller->setupCriteriaForLocation(QStringLiteral("/x"), 3);
    EXPECT_EQ(structOf(s.delegate.lastSetup, kReportGroup), (QVariantMap{{kWhichItemKey, 0}}));
    s.controller->setupCriteriaForLocation(QStringLiteral("/x"), 2);
    EXPECT_EQ(structOf(s.delegate.lastSetup, kReportGroup), (QVariantMap{{kWhichItemKey, 1}}));

    // Closing a box moves the panes below and shrinks the stack.
    const int before = s.pane->sizeHint().height();
    s.click(s.ui().filesTriangle);
    // The new layout is worked out when events are handled, so the heights are compared after
    // that.
    QApplication::processEvents();
    EXPECT_FALSE(s.ui().fileView->isVisible());
    EXPECT_LT(s.pane->sizeHint().height(), before);
    EXPECT_EQ(s.controller->criteriaView()->height(), s.pane->height());
}

// Items of a generated result: names with and without a number after a hyphen, sizes around 3 Kb.
TEST(AttributesPane, ABasketFillsWithExactlyWhatItsSentencesSay)
{
    sbtest::FoundItemFixture fixture;
    // The stems cover a number after a hyphen, after a space, and none at all. Song-x has a hyphen
    // without a number, and a-b-9 has two hyphens, of which the last one counts.
    const QStringList stems{"Song", "Song-1", "Song-12", "Song 3", "Song-x", "Take-07", "Take", "a-b-9"};
    const QStringList extensions{"mp3", "txt", "jpg"};
    const quint64 d = SizeDivider();
    QVSVFoundItemList items;
    QStringList expected;
    int n = 0;
    for (const QString& stem : stems)
        for (const QString& extension : extensions) {
            // The small addend makes the sizes differ. Song-1.mp3 has n = 3 and gets 3 * d + 51,
            // which is too large, while Song-1.jpg has n = 5 and gets 85, which fits.
            const quint64 size = (n % 5) * d + 17 * n;  // from 0 to a little over 4 Kb
            const QString name = stem + u'.' + extension;
            // Each item lies in a folder of its own, so equal names could not clash, and four
            // items in a row share the number 1 + n / 4.
            items.push_back(fixture.make({QStringLiteral("d%1/").arg(n) + name, 1 + n / 4, size}));
            // The expected names are worked out here without the criteria code. Looking at one
            // character after the last hyphen is enough for these stems, but a stem such as
            // Song-1x would need a stricter test.
            const int dash = stem.lastIndexOf(u'-');
            if (dash >= 0 && dash + 1 < stem.size() && stem[dash + 1].isDigit() && size < 3 * d)
                expected.append(name);
            ++n;
        }
    // Called once the last item has been made, before the items are evaluated.
    fixture.sealGroups();

    Sheet s;
    s.click(s.ui().nameCheck);
    s.choose(s.ui().namePopup, kNameEndsWithNumber);
    s.choose(s.ui().namePopup2, kNumberBeforeExtension);
    s.click(s.ui().sizeCheck);
    s.choose(s.ui().sizePopup, kSizeLess);
    s.type(s.ui().sizeFld, "3");
    QApplication::processEvents();
    const QString summary = s.summary->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("Name ends with a number - before the extension - as in Song-1.mp3")))
        << qPrintable(summary);
    EXPECT_TRUE(summary.contains(QStringLiteral("Size is less than \"3\" Kb"))) << qPrintable(summary);

    // The criteria come from the pane as the user set it, so the sentences checked above and the
    // basket's contents rest on the same controls.
    const QVSVFoundItemList found = sbtest::evaluate(items, s.criteria());
    expected.sort();
    EXPECT_EQ(sbtest::namesOf(found), expected);
    // Without this, an empty result on both sides would pass as a match.
    EXPECT_FALSE(expected.isEmpty());
}

}  // namespace

// The pull-down's items are commands: a wheel turned over it or an arrow key on it while it is closed
// carries none out (no Save sheet, no list put in the field); the arrow opens its menu instead.
TEST(AttributesPane, AWheelOrAnArrowOnTheClosedPulldownCarriesOutNoCommand)
{
    std::unique_ptr<QVSVPreferences> prefs =
        QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.sb-attributes-test")}, nullptr);
    ASSERT_TRUE(prefs);
    SetGlobalPrefs(prefs.get());
    // One saved list is there before the sheet is built, so the pull-down has a command that would
    // change the field if it were carried out by mistake.
    ui_prefs::setObject(QVariantMap{{QStringLiteral("Pictures"), QStringLiteral("\"jpg\"")}},
                        QVSVSBAttributesView::kSavedExtensionsKey);
    Sheet s;
    QComboBox* pulldown = s.ui().extBtn;
    s.click(s.ui().extCheck);
    s.type(s.ui().extFld, "\"txt\"");
    ASSERT_TRUE(itemEnabled(pulldown, 1)) << "Save is offered";
    // The activated signal is sent when a user picks an item, even the one already current, so it
    // catches a command that leaves no other trace.
    QSignalSpy chosen(pulldown, &QComboBox::activated);
    const QPointF centre = QRectF(pulldown->rect()).center();
    // One notch is 120. The wheel goes down, up and down again, so both directions are tried.
    for (int turn : {-120, 120, -120}) {
        QWheelEvent wheel(centre, pulldown->mapToGlobal(centre), {}, {0, turn}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pulldown, &wheel);
    }
    pulldown->setFocus();
    QTest::keyClick(pulldown, Qt::Key_Down);
    EXPECT_TRUE(pulldown->view()->isVisible()) << "the arrow opens the menu";
    // Closed without picking anything, so the menu having been open must leave no command behind.
    pulldown->hidePopup();
    QApplication::processEvents();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(pulldown->currentIndex(), 0);
    EXPECT_EQ(s.ui().extFld->text(), "\"txt\"");
    // A sheet could be a window of its own or a child of the panel, so both places are searched.
    // The panel is itself a dialog and is left out of the first search.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top != pulldown->window() && top->isVisible() && top->inherits("QDialog"))
            << "no sheet opened: " << top->metaObject()->className();
    for (QDialog* sheet : pulldown->window()->findChildren<QDialog*>())
        EXPECT_FALSE(sheet->isVisible()) << "no sheet opened: " << sheet->metaObject()->className();
    SetGlobalPrefs(nullptr);
}

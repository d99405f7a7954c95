#include "criteria_panes/CriteriaFileCheck.h"
#include "criteria_panes/CriteriaTable.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "criteria_panes/ui/QVSVCommonView.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "fake_host.h"
#include "platform/notify.h"
#include "platform/plist.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "tests/common/test_support.h"
#include "ui_Common_Attributes.h"
#include "ui_Files_Packages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

#include <gtest/gtest.h>

using testing_support::makeScratchFolder;

using namespace criteria_keys;

namespace {

// One search window's advanced part, without the window.
struct Window {
    FakeSearchPanelHost host;
    QScrollArea scroll;
    QWidget* container = new QWidget;
    QVSVCriteriaHosting hosting{host, &scroll, container};
    Window()
    {
        scroll.setWidget(container);
        scroll.setWidgetResizable(true);
        scroll.resize(640, 480);
        hosting.setAnimated(false);
        hosting.buildAdvancedPart();
    }
    QVSVCommonView& common() { return *static_cast<QVSVCommonView*>(hosting.viewForTag(0)); }
    QVSVFileView& files() { return *static_cast<QVSVFileView*>(hosting.viewForTag(1)); }
    Ui::Common_Attributes& c() { return common().outlets(); }
    Ui::Files_Packages& f() { return files().outlets(); }
};

QAbstractButton* cell(QButtonGroup* matrix, int tag) { return matrix->button(tag); }

// Same name, same size and same content, set up by clicks as a user does.
void chooseSameNameSizeContent(Window& w)
{
    w.c().nameCheck->click();
    w.f().contCheck->click();
    w.f().contCompData->click();
}

}  // namespace

TEST(CriteriaPanes, ClicksGiveTheDictionaryTheEngineReads)
{
    Window w;
    chooseSameNameSizeContent(w);
    ASSERT_TRUE(w.f().sizeCheck->isChecked());  // content switched the size row on
    const QVariantMap criteria = w.hosting.criteriaDictionary(true);
    EXPECT_EQ(criteria.value(isName), QVariant(true));
    EXPECT_EQ(criteria.value(isSize), QVariant(true));
    EXPECT_EQ(criteria.value(isContent), QVariant(true));
    for (const QString& flag : {isModified, isCreated, isType, isExtension, isCreator, isEmptyFile})
        EXPECT_EQ(criteria.value(flag), QVariant(false)) << flag.toStdString();
    EXPECT_FALSE(criteria.contains(modifiedStruct));
    const QVariantMap size = criteria.value(sizeStruct).toMap();
    EXPECT_EQ(size.size(), 19);
    EXPECT_EQ(size.value(isSame), QVariant(true));
    EXPECT_EQ(size.value(isSameData), QVariant(true));

    const QVSVSearchCriteria parsed(criteria);
    EXPECT_TRUE(parsed.isSameName);
    EXPECT_TRUE(parsed.isSameSize);
    EXPECT_TRUE(parsed.isSameDataSize);
    EXPECT_TRUE(parsed.isCompareContent);
    EXPECT_TRUE(parsed.isDataContent);
    EXPECT_TRUE(parsed.isSameSearch());
}

TEST(CriteriaPanes, RoundTripThroughACriteriaSetFile)
{
    Window first;
    Ui::Common_Attributes& c = first.c();
    Ui::Files_Packages& f = first.f();
    c.nameCheck->click();
    cell(c.nameRadioMtx, 2)->click();
    selectPopupItemWithTag(c.namePopup, 3);
    c.nameField->setText(QStringLiteral("report"));
    c.excludeExtensionCheck->click();
    c.excludeExpressionCheck->click();
    c.nameSeparatorFld->setText(QStringLiteral("-"));
    c.nameDifferenceFld->setText(QStringLiteral("0123456789"));
    c.dateModCheck->click();
    cell(c.dateModMtx, 1)->click();  // unique for the whole window
    f.sizeCheck->click();
    cell(f.sizeMtx, 2)->click();
    f.sizeTotCheck->click();
    selectPopupItemWithTag(f.sizeTotPopup, 4);
    f.sizeTotField1->setText(QStringLiteral("10"));
    f.sizeTotField2->setText(QStringLiteral("20"));
    f.extCheck->click();
    cell(f.extMtx, 2)->click();
    f.extField->setText(QStringLiteral("\"jpg\",\"png\""));
    const QVariantMap written = first.hosting.criteriaDictionary(true);
    ASSERT_EQ(written.value(isName), QVariant(true));
    ASSERT_EQ(written.value(isSize), QVariant(true));
    ASSERT_EQ(written.value(isExtension), QVariant(true));
    EXPECT_EQ(written.value(modifiedStruct).toMap().value(isUnique), QVariant(true));
    EXPECT_EQ(written.value(sizeStruct).toMap().value(totalBSize).toULongLong(), 20000u);

    // Every key the panes write is one the check of outside criteria knows, with the type it expects.
    QString error;
    QStringList dropped;
    EXPECT_EQ(checkedCriteriaDictionary(written, &error, &dropped), std::optional<QVariantMap>(written))
        << error.toStdString();
    EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u',').toStdString();

    const QString path = makeScratchFolder(QStringLiteral("roundtrip")) + QStringLiteral("/set.svcri");
    ASSERT_TRUE(pl::writePlistFile(path, QVariantMap{{QStringLiteral("criteria"), written}}));
    const CriteriaSetFileContents read = readCriteriaSetFileForPanes(path);
    ASSERT_TRUE(read.criteria) << read.error.toStdString();

    Window second;
    second.hosting.setControlsValueFromCriteria(*read.criteria);
    EXPECT_EQ(second.hosting.criteriaDictionary(false), written);
    EXPECT_EQ(second.c().nameField->text(), QStringLiteral("report"));
    EXPECT_EQ(second.f().sizeTotField2->text(), QStringLiteral("20"));
    EXPECT_FALSE(second.f().sizeTotField2->isHidden());  // a range shows its second value

    // An empty dictionary switches every row off.
    second.hosting.setControlsValueFromCriteria({});
    EXPECT_FALSE(criteriaIsValid(second.hosting.criteriaDictionary(false)));
}

TEST(CriteriaPanes, InvalidRowsAreWrittenOffAndSwitchedOffOnlyForTheSearch)
{
    Window w;
    w.c().nameCheck->click();
    cell(w.c().nameRadioMtx, 2)->click();  // by value, but no text
    w.f().sizeCheck->click();
    cell(w.f().sizeMtx, 2)->click();
    w.f().contCheck->click();
    w.f().contSkipRes->setEnabled(true);
    w.f().contSkipRes->setChecked(true);
    const QVariantMap quiet = w.hosting.criteriaDictionary(false);
    EXPECT_EQ(quiet.value(isName), QVariant(false));
    EXPECT_FALSE(quiet.contains(nameStruct));
    EXPECT_TRUE(w.c().nameCheck->isChecked());
    EXPECT_FALSE(w.f().contSkipRes->isChecked());  // a skip box is never kept while sizes are compared by value
    EXPECT_EQ(quiet.value(isContent), QVariant(false));

    w.hosting.criteriaDictionary(true);
    EXPECT_FALSE(w.c().nameCheck->isChecked());
    EXPECT_FALSE(w.c().nameField->isEnabled());
    EXPECT_FALSE(w.f().sizeCheck->isChecked());  // an invalid size row takes the content row with it
    EXPECT_FALSE(w.f().contCheck->isChecked());
}

TEST(CriteriaPanes, SameOrUniqueIsOneChoiceOfItsOwnWindowOnly)
{
    Window a;
    Window b;
    a.c().nameCheck->click();
    a.f().typeCheck->click();
    cell(a.f().typeMtx, 2)->click();  // by value keeps its mode
    cell(a.c().nameRadioMtx, 1)->click();
    EXPECT_EQ(a.c().dateModMtx->checkedId(), 1);
    EXPECT_EQ(a.f().sizeMtx->checkedId(), 1);
    EXPECT_EQ(a.f().typeMtx->checkedId(), 2);
    EXPECT_FALSE(a.files().isSame());
    // The other window's panes heard nothing.
    EXPECT_EQ(b.c().dateModMtx->checkedId(), 0);
    EXPECT_EQ(b.f().sizeMtx->checkedId(), 0);
    // A pane is bound once, by the window that made it.
    EXPECT_FALSE(b.common().installSummaryNotification(a.host.panelId()));
    pl::NotificationCenter::defaultCenter().post(kMatrixSameUniqueWasTouchedNotification,
                                                 QVariant::fromValue(a.host.panelId()), {{kMatrixIsSameKey, true}});
    EXPECT_EQ(a.f().sizeMtx->checkedId(), 0);
    EXPECT_EQ(b.f().sizeMtx->checkedId(), 0);
}

TEST(CriteriaPanes, SizeAndContentHoldTogether)
{
    Window w;
    int beeps = 0;
    w.files().beep = [&] { ++beeps; };
    w.f().contCheck->click();
    w.f().contCompRes->click();  // compare the resource forks: size on, same mode, the resource box on
    EXPECT_TRUE(w.f().sizeCheck->isChecked());
    EXPECT_EQ(w.f().sizeMtx->checkedId(), 0);
    EXPECT_TRUE(w.f().sizeResSameCheck->isChecked());
    w.f().sizeResSameCheck->click();  // refused while its compare box is on
    EXPECT_TRUE(w.f().sizeResSameCheck->isChecked());
    EXPECT_EQ(beeps, 1);
    w.f().sizeCheck->click();  // the size row stays on, silently
    EXPECT_TRUE(w.f().sizeCheck->isChecked());
    EXPECT_EQ(beeps, 1);

    w.f().emptyFileCheck->click();  // empty files exclude size and content
    EXPECT_FALSE(w.f().sizeCheck->isEnabled());
    EXPECT_FALSE(w.f().contCheck->isEnabled());
    const QVariantMap criteria = w.hosting.criteriaDictionary(false);
    EXPECT_EQ(criteria.value(isEmptyFile), QVariant(true));
    EXPECT_EQ(criteria.value(isSize), QVariant(false));
    w.f().emptyFileCheck->click();
    EXPECT_TRUE(w.f().sizeCheck->isEnabled());
}

TEST(CriteriaPanes, RowsFollowTheirCheckBoxAndMode)
{
    Window w;
    Ui::Files_Packages& f = w.f();
    EXPECT_FALSE(f.sizeTotField1->isEnabled());
    f.sizeCheck->click();
    EXPECT_TRUE(f.sizeDataSameCheck->isEnabled());
    EXPECT_FALSE(f.sizeTotCheck->isEnabled());
    cell(f.sizeMtx, 2)->click();
    EXPECT_FALSE(f.sizeDataSameCheck->isEnabled());
    EXPECT_TRUE(f.sizeTotCheck->isEnabled());
    f.sizeTotCheck->click();
    f.sizeDataCheck->setChecked(true);
    f.sizeTotCheck->click();  // off again: the data group is usable, the total group not
    f.sizeTotCheck->click();
    EXPECT_FALSE(f.sizeDataCheck->isEnabled());
    f.sizeCheck->click();  // off: everything of the row is disabled
    for (QWidget* control : std::initializer_list<QWidget*>{f.sizeTotCheck, f.sizeTotPopup, f.sizeTotField1,
                                                             f.sizeDataSameCheck, f.sizeValueCell})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(f.sizeTotAnd->isEnabled());  // labels stay as they are
}

TEST(CriteriaPanes, SummaryFollowsTheRows)
{
    Window w;
    QString text;
    QObject::connect(w.hosting.summary(), &QVSVSummaryCollector::summaryChanged,
                     [&](const RenderedSummary& summary) { text = summary.text; });
    w.f().contCheck->click();
    w.f().contCompData->click();
    EXPECT_TRUE(text.contains(QStringLiteral("Files and packages"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Same content"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Same data size"))) << text.toStdString();
    // An invalid row is kept in the summary, in red.
    w.c().nameCheck->click();
    cell(w.c().nameRadioMtx, 2)->click();
    const RenderedSummary& summary = w.hosting.summary()->summary();
    EXPECT_TRUE(summary.text.contains(QStringLiteral("Name has no valid value"))) << summary.text.toStdString();
    EXPECT_TRUE(std::any_of(summary.runs.begin(), summary.runs.end(), [](const SummaryRun& r) { return r.style == 2; }));
    // A closed row's check box shows its sentence.
    w.c().nameField->setText(QStringLiteral("abc"));
    w.common().updateCheckBtnName(0);
    EXPECT_TRUE(w.c().nameCheck->text().contains(QStringLiteral("abc"))) << w.c().nameCheck->text().toStdString();
    // A sentence wider than the row reads whole on its lines and is the row's tool tip too; a later,
    // shorter one keeps that tool tip.
    const QString longName = QStringLiteral("a name long enough to take more than the whole width of its row, and more");
    w.c().nameField->setText(longName);
    w.common().updateCheckBtnName(0);
    EXPECT_TRUE(w.c().nameCheck->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).contains(longName))
        << w.c().nameCheck->text().toStdString();
    const QString tip = w.c().nameCheck->toolTip();
    EXPECT_TRUE(tip.contains(longName)) << tip.toStdString();
    w.c().nameField->setText(QStringLiteral("abc"));
    w.common().updateCheckBtnName(0);
    EXPECT_EQ(w.c().nameCheck->toolTip(), tip);
}

TEST(CriteriaPanes, RequestsFromOtherPanes)
{
    Window w;
    const QVariant window = QVariant::fromValue(w.host.panelId());
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    w.c().nameCheck->click();
    center.post(kItemDisableAllWasTouchedNotification, window, {{kEnableKey, false}});
    EXPECT_FALSE(w.c().nameCheck->isEnabled());
    EXPECT_FALSE(w.c().dateModCheck->isEnabled());
    EXPECT_FALSE(w.c().nameSameCell->isEnabled());  // the row's controls follow its check box
    EXPECT_EQ(w.hosting.criteriaDictionary(false).value(isName), QVariant(false));
    center.post(kCompressedItemWasTouchedNotification, window, {{kEnableKey, false}});
    EXPECT_TRUE(w.c().nameCheck->isEnabled());  // a compressed-file search keeps the pane
    EXPECT_TRUE(w.c().nameSameCell->isEnabled());
    EXPECT_EQ(w.hosting.criteriaDictionary(false).value(isName), QVariant(true));

    // Choosing the Mail library locks the extension row on "emlx","eml" and keeps it out of the criteria.
    center.post(kCompressedItemWasTouchedNotification, window, {{kEnableKey, true}});
    ASSERT_TRUE(w.f().typeCheck->isEnabled());
    center.post(kAppsSupportWasTouchedNotification, window,
                {{QStringLiteral("type"), QStringLiteral("isMail")}, {QStringLiteral("isMail"), true}});
    EXPECT_TRUE(w.files().mailIsChecked());
    EXPECT_EQ(w.f().extField->text(), QStringLiteral("\"emlx\",\"eml\""));
    EXPECT_FALSE(w.f().typeCheck->isEnabled());
    EXPECT_EQ(w.hosting.criteriaDictionary(false).value(isExtension), QVariant(false));
    center.post(kAppsSupportWasTouchedNotification, window,
                {{QStringLiteral("type"), QStringLiteral("isMail")}, {QStringLiteral("isMail"), false}});
    EXPECT_FALSE(w.files().mailIsChecked());
    EXPECT_TRUE(w.f().extField->text().isEmpty());  // the earlier (empty) text is back
    EXPECT_FALSE(w.f().extCheck->isChecked());
    EXPECT_TRUE(w.f().typeCheck->isEnabled());
}

TEST(CriteriaPanes, ValuesPutBackIntoTheCommonPane)
{
    Window w;
    // A relative date (days before today) as the basic-mode jobs write it.
    w.hosting.setControlsValueFromCriteria(
        {{isModified, true},
         {modifiedStruct, QVariantMap{{isSame, false}, {isUnique, false}, {whichItem, 2}, {date, 30},
                                      {operation, QStringLiteral("days_subtract_from_today")}}},
         {isName, true},
         {nameStruct, QVariantMap{{isSame, true}, {string, QStringLiteral("kept")}}}});
    EXPECT_TRUE(w.c().dateModCheck->isChecked());
    EXPECT_EQ(w.c().dateModMtx->checkedId(), 2);
    EXPECT_EQ(selectedPopupTag(w.c().dateModPopup), 2);
    EXPECT_FALSE(w.c().dateModField1->text().isEmpty());
    EXPECT_TRUE(w.c().dateModField2->isHidden());
    EXPECT_EQ(w.c().nameRadioMtx->checkedId(), 0);
    EXPECT_TRUE(w.c().nameField->text().isEmpty());  // the text of a same-mode row is not read
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_TRUE(w.hosting.viewForTag(tag)->updateTerminated()) << tag;
}

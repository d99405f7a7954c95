/*
 * Runs the box that shows the all-items basket's totals, its criteria text and two list options.
 * awakeFromNib has to come first, because the totals, text and section methods use the widget
 * pointers it fills. From then on a triangle's toggle goes to triangleAction, which shows or hides
 * the section, stores the state of the two inner sections and emits layoutChanged. The option
 * check boxes work through the preferences: matrixAction writes them and posts a notification, and
 * setMatrixValue reads them back.
 */
#include "baskets/ui/QVSVAllItemsBasket.h"

#include "baskets/ui/QVSVDescriptionText.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "results/ResultPreferences.h"

#include "ui_AllItemsBasket.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>

namespace {

const char* const kTagProperty = "tag";

// Entry 0 is the criteria section, entry 1 the options section. A short or missing list is filled
// up with true, so callers may index both entries without a check: a stored [false] reads as
// [false, true].
QVariantList triangleValues()
{
    QVariantList values = result_prefs::value(QVSVAllItemsBasket::kTriangleValuePreference, QVariantList{true, true}).toList();
    while (values.size() < 2)
        values.append(true);
    return values;
}

QString countText(int64_t count)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(double(count));
}

QString sizeText(uint64_t size)
{
    return result_prefs::formattedSize(size);
}

}  // namespace

void QVSVAllItemsBasket::awakeFromNib(const Ui::AllItemsBasket& ui)
{
    // The open box is shaded; only the title row shows the selection.
    setBackgroundRole(QPalette::Window);
    searchInfoTriangle = ui.searchInfoTriangle;
    searchCriteriaTriangle = ui.searchCriteriaTriangle;
    optionsTriangle = ui.optionsTriangle;
    descriptionView = ui.descriptionView;
    optionsCustomView = ui.optionsCustomView;
    searchCriteriaText = ui.searchCriteriaText;
    optionsMatrixOne = ui.optionsMatrixOne;
    itemsCheckedCountFld = ui.itemsCheckedCountFld;
    itemsFoundCountFld = ui.itemsFoundCountFld;
    itemsFoundSizeFld = ui.itemsFoundSizeFld;
    removedCountFld = ui.removedCountFld;
    removedSizeFld = ui.removedSizeFld;
    trashedCountFld = ui.trashedCountFld;
    trashedSizeFld = ui.trashedSizeFld;

    descriptionDocumentOf(*searchCriteriaText).setDocumentMargin(4);
    for (QToolButton* triangle : {searchInfoTriangle, searchCriteriaTriangle, optionsTriangle})
        connect(triangle, &QToolButton::toggled, this, [this, triangle] { triangleAction(triangle); });
    // The matrix's ids are its cells' tags.
    optionsMatrixOne->setParent(this);
    // setMatrixValue and matrixAction address the cells by these ids, so they are set before the
    // connection is made.
    for (QAbstractButton* cell : optionsMatrixOne->buttons())
        optionsMatrixOne->setId(cell, cell->property(kTagProperty).toInt());
    connect(optionsMatrixOne, &QButtonGroup::idToggled, this, [this](int cell, bool on) { matrixAction(cell, on); });

    // The sections as they were last left; the box itself starts collapsed.
    const QVariantList open = triangleValues();
    for (QToolButton* t : {searchCriteriaTriangle, optionsTriangle}) {
        // Unblocked, restoring the state would run triangleAction, which writes the preference
        // back and emits layoutChanged. With the signal held back the arrows do not follow by
        // themselves, hence the showState loop below.
        const QSignalBlocker blocker(t);
        t->setChecked(open.at(t == searchCriteriaTriangle ? 0 : 1).toBool());
    }
    for (QToolButton* t : {searchInfoTriangle, searchCriteriaTriangle, optionsTriangle})
        showState(t);
    descriptionView->setVisible(searchCriteriaTriangle->isChecked());
    optionsCustomView->setVisible(optionsTriangle->isChecked());
    setMatrixValue();
    setVisible(false);
}

void QVSVAllItemsBasket::showState(QToolButton* triangle)
{
    triangle->setArrowType(triangle->isChecked() ? Qt::DownArrow : Qt::RightArrow);
}

QToolButton* QVSVAllItemsBasket::triangleWithTag(int tag) const
{
    switch (tag) {
    case kInfoTag:
        return searchInfoTriangle;
    case kCriteriaTag:
        return searchCriteriaTriangle;
    case kOptionsTag:
        return optionsTriangle;
    default:
        return nullptr;
    }
}

bool QVSVAllItemsBasket::isSectionOpen(int tag) const
{
    // isHidden tells a section's own setting; isVisible would also be false for an open section
    // inside a collapsed box.
    switch (tag) {
    case kInfoTag:
        return !isHidden();
    case kCriteriaTag:
        return !descriptionView->isHidden();
    case kOptionsTag:
        return !optionsCustomView->isHidden();
    default:
        return false;
    }
}

void QVSVAllItemsBasket::triangleAction(QToolButton* sender)
{
    const bool open = sender->isChecked();
    if (jobInProgress) {
        // The totals are being counted: the triangle goes back and nothing moves.
        QApplication::beep();
        // Without the blocker, setting the triangle back would emit toggled, enter this method
        // again with the job still running, and flip without end.
        const QSignalBlocker blocker(sender);
        sender->setChecked(!open);
        return;
    }
    showState(sender);
    const int tag = sender->property(kTagProperty).toInt();
    if (tag == kInfoTag) {
        setVisible(open);
    } else {
        (tag == kCriteriaTag ? descriptionView : optionsCustomView)->setVisible(open);
        // The pair is read afresh and one entry replaced, so the other section's stored state
        // survives: closing the options with [true, true] stored writes [true, false].
        QVariantList values = triangleValues();
        values[tag == kCriteriaTag ? 0 : 1] = open;
        result_prefs::setValue(kTriangleValuePreference, values);
    }
    setMatrixValue();
    emit layoutChanged();
}

void QVSVAllItemsBasket::setMatrixValue()
{
    // The group's idToggled leads to matrixAction, so without the blocker loading the boxes could
    // write the preferences and post the change notification.
    const QSignalBlocker blocker(optionsMatrixOne);
    optionsMatrixOne->button(0)->setChecked(result_prefs::boolValue(result_prefs::showAlternateColorGroup, true));
    optionsMatrixOne->button(1)->setChecked(result_prefs::boolValue(result_prefs::showBulletGroup, true));
}

void QVSVAllItemsBasket::matrixAction(int cell, bool on)
{
    // An id other than 0 or 1 leaves before the notification, so it is posted just when a
    // preference was written.
    if (cell == 0)
        result_prefs::setValue(result_prefs::showAlternateColorGroup, on);
    else if (cell == 1)
        result_prefs::setValue(result_prefs::showBulletGroup, on);
    else
        return;
    pl::NotificationCenter::defaultCenter().post(result_prefs::optionListGroupViewDidChange, pl::bundleIdentifier());
}

void QVSVAllItemsBasket::setValues(const QVSVBasketTotals::Values& values, int32_t checkedCount)
{
    itemsCheckedCountFld->setText(countText(checkedCount));
    itemsFoundCountFld->setText(countText(values.count));
    itemsFoundSizeFld->setText(sizeText(values.size));
    removedCountFld->setText(countText(values.removedCount));
    removedSizeFld->setText(sizeText(values.removedSize));
    trashedCountFld->setText(countText(values.trashedCount));
    trashedSizeFld->setText(sizeText(values.trashedSize));
}

void QVSVAllItemsBasket::setCriteriaText(const QString& text)
{
    showDescription(*searchCriteriaText, text);
}

void QVSVAllItemsBasket::setCriteriaInfos(const QVariantList& infos)
{
    searchCriteriaText->setInfos(infos);
}

QString QVSVAllItemsBasket::criteriaText() const
{
    // Read from the view itself, as the box keeps no copy of the text.
    return searchCriteriaText->toPlainText();
}

/*
 * Runs the pane with one check box and a group of four special searches, and tells the window
 * which other controls must give way. A click on the box or on a cell posts a notification and
 * then updates the summary. In the other direction, window notifications about libraries and
 * folder options decide whether the box can be used, and the cells follow it.
 */
#include "criteria_panes/ui/QVSVSpecialCriteriaView.h"

#include "criteria_panes/ui/QVSVPaneLibraries.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "ui_Special.h"

#include <QButtonGroup>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

QVSVSpecialCriteriaView::QVSVSpecialCriteriaView(QWidget* parent)
    : QVSVCriteriaPane(parent), ui_(std::make_unique<Ui::Special>())
{
    ui_->setupUi(this);
    finishLoading(kWindowFile);
    connect(ui_->specialMtx, &QButtonGroup::idClicked, this, [this] { basicAction(); });
    selectMatrixCell(ui_->specialMtx, 0);
    enableControls();
    setUpdateTerminated(true);
}

// Placed here because deleting the form needs the full Ui::Special type, which the include above
// supplies.
QVSVSpecialCriteriaView::~QVSVSpecialCriteriaView() = default;

RowWidgets QVSVSpecialCriteriaView::specialDict() const { return {24, {{matrix, ui_->specialMtx}}, {}}; }

QList<PaneRow> QVSVSpecialCriteriaView::paneRows() const
{
    return {{ui_->searchForCheck, nullptr, nullptr, [this] { return specialDict(); }}};
}

void QVSVSpecialCriteriaView::enableControls()
{
    // The cells need a box that is both ticked and enabled, so a ticked box disabled by a library
    // choice greys them too.
    setMatrixEnabled(ui_->specialMtx, ui_->searchForCheck->isChecked() && ui_->searchForCheck->isEnabled());
}

void QVSVSpecialCriteriaView::checksAction(QAbstractButton* check)
{
    setMatrixEnabled(ui_->specialMtx, check->isChecked() && check->isEnabled());
    postNotification();
    updateCriteriaSummary();
}

void QVSVSpecialCriteriaView::basicAction()
{
    postNotification();
    updateCriteriaSummary();
}

// The enable value is the opposite of the tick: ticking with cell 2 sends enable false and orphan
// true, and unticking sends enable true. With no cell selected the id is -1 and nothing is posted.
void QVSVSpecialCriteriaView::postNotification()
{
    const bool on = ui_->searchForCheck->isChecked();
    const int cell = ui_->specialMtx->checkedId();
    if (cell == 0 || cell == 2)
        postToWindow(kCompressedItemWasTouchedNotification, {{kEnableKey, !on}, {kIsOrphanKey, cell == 2}});
    else if (cell == 1 || cell == 3)
        postToWindow(kItemDisableAllWasTouchedNotification, {{kEnableKey, !on}});
}

void QVSVSpecialCriteriaView::setButtonsValues(const QVariantMap& criteria)
{
    const bool before = ui_->searchForCheck->isChecked();
    ui_->searchForCheck->setChecked(boolOf(criteria, isSpecial));
    // The cell is restored before checksAction runs, so the notification posted there describes
    // the stored choice.
    if (boolOf(criteria, isSpecial) && criteria.contains(specialStruct))
        selectMatrixCell(ui_->specialMtx, intOf(dictOf(criteria, specialStruct), whichItem));
    // setChecked does not emit clicked, so a changed tick is passed on by hand; an unchanged one
    // posts nothing.
    if (ui_->searchForCheck->isChecked() != before)
        checksAction(ui_->searchForCheck);
    updateAllCheckButtons();
    setUpdateTerminated(true);
}

void QVSVSpecialCriteriaView::installWindowObservers()
{
    observe(kAppsSupportWasTouchedNotification, [this](const QVariantMap& info) {
        const LibraryChoice choice = LibraryChoice::fromUserInfo(info);
        isImage_ = choice.isImage;
        isMusic_ = choice.isMusic;
        isMail_ = choice.isMail;
        ui_->searchForCheck->setEnabled(!choice.anyLibrary());
        enableControls();
    });
    // While an image, music or mail library is chosen, folder changes are ignored, so they cannot
    // enable the box that the library choice disabled. The three flags come from the observer
    // above.
    observe(kFolderOptionWasTouchedNotification, [this](const QVariantMap& info) {
        if (isImage_ || isMusic_ || isMail_)
            return;
        enableForSpecialCriteria({ui_->searchForCheck}, info.value(kEnableKey).toBool());
        enableControls();
    });
}

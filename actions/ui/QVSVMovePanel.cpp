#include "actions/ui/QVSVMovePanel.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/notify.h"
#include "platform/strings.h"

#include "ui_MoveOptions.h"

#include <QButtonGroup>
#include <QPushButton>

namespace {
const QString kDoublePrecision = QStringLiteral("Double Precision");
constexpr int kSizeScale = 4;

QWidget* windowOf(const QVariantMap& dict)
{
    return dict.value(move_options_keys::window).value<QWidget*>();
}
}  // namespace

QVSVMovePanel::QVSVMovePanel() : ui_(std::make_unique<Ui::MoveOptions>()), panel_(new QDialog)
{
    ui_->setupUi(panel_);
    for (QAbstractButton* cell : ui_->optionsMtx->buttons())
        ui_->optionsMtx->setId(cell, cell->property("tag").toInt());
    ui_->allCell->setChecked(true);
    flaggedStr_ = ui_->flaggedCell->text();
    unflaggedStr_ = ui_->unflaggedCell->text();
    // No master window is offered here, so no alias replacement is either.
    ui_->createAliasCheck->setVisible(false);
    ui_->settingsAliasBtn->setVisible(false);
    // The counts follow the chosen option however it is chosen (a click, the keyboard, assistive technology).
    connect(ui_->optionsMtx, &QButtonGroup::idToggled, this, [this](int, bool chosen) {
        if (chosen)
            optionsMtxAction();
    });
    connect(ui_->emptyFoldersCheck, &QCheckBox::toggled, this, [this] { emptyFoldersAction(); });
    connect(ui_->continueBtn, &QPushButton::clicked, this, [this] { performAction(1); });
    connect(ui_->closeBtn, &QPushButton::clicked, this, [this] { performAction(0); });
    connect(panel_, &QDialog::rejected, this, [this] {
        if (delegate_)
            performAction(0);
    });
}

QVSVMovePanel::~QVSVMovePanel()
{
    delete panel_;
}

int QVSVMovePanel::selectedOption() const
{
    return ui_->optionsMtx->checkedId();
}

void QVSVMovePanel::showPanelWithDict(const QVariantMap& dict, QVSVMovePanelDelegate* delegate)
{
    delegate_ = delegate;
    delegateId_ = dict.value(move_options_keys::delegate);
    isTrash_ = dict.value(move_options_keys::isTrash).toBool();
    const bool flagColumn = dict.value(move_options_keys::flagColumnIsInstalled).toBool();
    ui_->unflaggedCell->setText(flagColumn ? unflaggedStr_ : pl::localizedString(QStringLiteral("Unchecked items")));
    ui_->flaggedCell->setText(flagColumn ? flaggedStr_ : pl::localizedString(QStringLiteral("Checked items")));
    const bool hideNote = !dict.value(move_options_keys::sAvailable).toBool() && !dict.value(move_options_keys::isAperture).toBool();
    ui_->trashNoteFld->setVisible(!hideNote);
    ui_->infoFld->setText(dict.value(move_options_keys::info).toString());
    optionsMtxAction();
    const bool emptiesSearch = delegate_ && delegate_->isASearchForEmptyFoldersAfterTrashed();
    ui_->emptyFoldersCheck->setEnabled(!emptiesSearch);
    ui_->includeEmptiesCheck->setEnabled(ui_->emptyFoldersCheck->isChecked() && !emptiesSearch);
    checkForRenameButton(isTrash_);
    if (QWidget* window = windowOf(dict)) {
        panel_->setParent(window, panel_->windowFlags());
        panel_->setWindowModality(Qt::WindowModal);
    }
    panel_->show();
}

void QVSVMovePanel::optionsMtxAction()
{
    int count = 0;
    const quint64 size = delegate_ ? delegate_->sizeOfParkedItemsWithFlagOption(selectedOption(), &count) : 0;
    const QVNumberUtilities numbers;
    ui_->countFld->setText(numbers.numberToFormatString(count));
    const bool known = !delegate_ || delegate_->sizeOfParkedItemsIsKnown();
    ui_->sizeFld->setText(known ? numbers.sizeToFormatString(size, kSizeScale, false)
                                : pl::localizedString(QStringLiteral("Measuring_Size")));
    ui_->continueBtn->setEnabled(count != 0);
}

void QVSVMovePanel::emptyFoldersAction()
{
    ui_->includeEmptiesCheck->setEnabled(ui_->emptyFoldersCheck->isChecked());
}

void QVSVMovePanel::checkForRenameButton(bool hide)
{
    ui_->renameCheck->setVisible(!hide);
    ui_->dirStructCheck->setVisible(!hide);
    ui_->undoNoteFld->setText(pl::localizedString(hide ? QStringLiteral("trashUndoString") : QStringLiteral("moveUndoString")));
}

void QVSVMovePanel::performAction(int tag)
{
    if (!delegate_ && !delegateId_.isValid())
        return;
    QVariantMap answer;
    if (tag == 1) {
        answer.insert(move_options_keys::option, selectedOption());
        answer.insert(move_options_keys::isTrash, isTrash_);
        answer.insert(move_options_keys::reportEmptyFolders, ui_->emptyFoldersCheck->isChecked() ? 1 : 0);
        answer.insert(move_options_keys::neastedEmptied, ui_->includeEmptiesCheck->isChecked() ? 1 : 0);
        answer.insert(move_options_keys::aliasDict, QVariantMap());
        if (!isTrash_) {
            answer.insert(move_options_keys::renameOption, ui_->renameCheck->isChecked() ? 1 : 0);
            answer.insert(move_options_keys::preserveDirOption, ui_->dirStructCheck->isChecked() ? 1 : 0);
        }
    } else {
        answer.insert(move_options_keys::cancel, true);
        answer.insert(move_options_keys::isTrash, isTrash_);
    }
    const QVariant object = delegateId_;
    delegate_ = nullptr;
    delegateId_ = QVariant();
    panel_->hide();
    pl::NotificationCenter::defaultCenter().post(kContinueToMoveNotification, object, answer);
    emit continueToMove(answer);
}

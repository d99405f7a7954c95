#include "actions/ui/QVSVMovePanel.h"

#include "core/ui/views/KeepWrappedTextsWhole.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/notify.h"
#include "platform/strings.h"

#include "ui_MoveOptions.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {
const QString kDoublePrecision = QStringLiteral("Double Precision");
constexpr int kSizeScale = 4;

bool doublePrecision()
{
    QVSVPreferences* prefs = GetGlobalPrefs();
    return prefs && prefs->objectForKey(kDoublePrecision).toBool();
}

QWidget* windowOf(const QVariantMap& dict)
{
    return dict.value(move_options_keys::window).value<QWidget*>();
}
}  // namespace

QVSVMovePanel::QVSVMovePanel() : ui_(std::make_unique<Ui::MoveOptions>()), panel_(new QDialog)
{
    ui_->setupUi(panel_);
    new KeepWrappedTextsWhole(panel_);
    for (QAbstractButton* cell : ui_->optionsMtx->buttons())
        ui_->optionsMtx->setId(cell, cell->property("tag").toInt());
    ui_->allCell->setChecked(true);
    flaggedStr_ = ui_->flaggedCell->text();
    unflaggedStr_ = ui_->unflaggedCell->text();
    checkAliasString_ = ui_->createAliasCheck->text();
    trashNoteString_ = ui_->trashNoteFld->text();
    mastersButtonTitle_ = ui_->settingsAliasBtn->text();
    ui_->createAliasCheck->setVisible(false);
    ui_->settingsAliasBtn->setVisible(false);
    // Return is Continue whatever has the focus and however the sheet was opened: no button becomes
    // the default by taking the focus (Space still presses the focused one).
    ui_->closeBtn->setAutoDefault(false);
    ui_->continueBtn->setAutoDefault(false);
    ui_->continueBtn->setDefault(true);
    connect(ui_->createAliasCheck, &QCheckBox::toggled, this, [this] {
        settingsAliasAction(0);
        showTotals();
    });
    connect(ui_->settingsAliasBtn, &QToolButton::clicked, this, [this] { settingsAliasAction(1); });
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
    assignApertureText(dict.value(move_options_keys::isAperture).toBool(), dict.value(move_options_keys::isMasterImages).toBool());
    ui_->trashNoteFld->setVisible(!hideNote);
    ui_->infoFld->setText(dict.value(move_options_keys::info).toString());
    showTotals();
    const bool emptiesSearch = delegate_ && delegate_->isASearchForEmptyFoldersAfterTrashed();
    ui_->emptyFoldersCheck->setEnabled(!emptiesSearch);
    ui_->includeEmptiesCheck->setEnabled(ui_->emptyFoldersCheck->isChecked() && !emptiesSearch);
    checkForRenameButton(isTrash_);
    ui_->createAliasCheck->setText(FillPlaceholders(checkAliasString_,
                                                    {pl::localizedString(isTrash_ ? QStringLiteral("trashed") : QStringLiteral("moved"))}));
    // Pictures that only look alike are not copies of one another: a link to one would lose the others.
    const bool lookAlike = dict.value(move_options_keys::isLookAlike).toBool();
    ui_->lookAlikeNoteFld->setVisible(lookAlike);
    if (lookAlike)
        ui_->createAliasCheck->setChecked(false);
    showAliasControls(dict.value(move_options_keys::isSameSearch).toBool()
                      && dict.value(move_options_keys::isExcludeFolder).toBool() && !lookAlike);
    updateAliasLists_ = true;
    mastersOption_ = selectedOption();
    setAliasItems({});
    if (QWidget* window = windowOf(dict)) {
        panel_->setParent(window, panel_->windowFlags());
        panel_->setWindowModality(Qt::WindowModal);
    }
    fixSizeForThisShowing();
    panel_->show();
    // The same start every time: the chosen subset has the focus, Return continues.
    if (QAbstractButton* chosen = ui_->optionsMtx->checkedButton())
        chosen->setFocus(Qt::OtherFocusReason);
}

void QVSVMovePanel::fixSizeForThisShowing()
{
    // The rows of this action are set; what the user ticks while the sheet is up (the links' Masters…
    // button) must not widen it nor move its buttons under the pointer.
    // Its width is fixed; its height follows the wrapped notes, which the ticks do not change.
    panel_->setMinimumSize(0, 0);
    panel_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    panel_->ensurePolished();  // the bold title's font counts in the width
    panel_->layout()->invalidate();
    panel_->layout()->activate();
    panel_->setFixedWidth(std::max(panel_->width(), panel_->sizeHint().width()));
}

void QVSVMovePanel::assignApertureText(bool isAperture, bool isMasterImages)
{
    if (!isAperture) {
        ui_->trashNoteFld->setText(trashNoteString_);
        return;
    }
    // The keyword with which the job marks the items (Aperture's own table).
    const QString keyword = pl::localizedString(
        isTrash_ ? (isMasterImages ? QStringLiteral("Duplicate_Master_to_trash") : QStringLiteral("Duplicate_Version_to_trash"))
                 : (isMasterImages ? QStringLiteral("Duplicate_Master_to_move") : QStringLiteral("Duplicate_Version_to_move")),
        QStringLiteral("Aperture"));
    QVInterfaceUtilities& interface = QVInterfaceUtilities::sharedControl();
    if (CurrAppLanguage() == QLatin1String("ja") && isTrash_) {
        ui_->trashNoteFld->setText(
            FillPlaceholders(interface.replaceSorvaneName(pl::localizedString(QStringLiteral("Aperture_Trash_Instructions"))), {keyword}));
        return;
    }
    const QString verb = pl::localizedString(isTrash_ ? QStringLiteral("trashed") : QStringLiteral("moved"));
    ui_->trashNoteFld->setText(FillPlaceholders(
        interface.replaceSorvaneName(pl::localizedString(QStringLiteral("Aperture_Move_Instructions"))), {verb, keyword}));
}

void QVSVMovePanel::optionsMtxAction()
{
    showTotals();
    // Masters chosen for another subset may be among the items of this one: they are chosen again.
    if (selectedOption() == mastersOption_)
        return;
    updateAliasLists_ = true;
    if (!aliasDict_.isEmpty())
        setAliasItems({});
}

void QVSVMovePanel::showTotals()
{
    int count = 0;
    const quint64 size = delegate_ ? delegate_->sizeOfParkedItemsWithFlagOption(selectedOption(), &count) : 0;
    const QVNumberUtilities numbers;
    ui_->countFld->setText(numbers.numberToFormatString(count));
    const bool known = !delegate_ || delegate_->sizeOfParkedItemsIsKnown();
    ui_->sizeFld->setText(known ? numbers.sizeToFormatString(size, kSizeScale, doublePrecision())
                                : pl::localizedString(QStringLiteral("Measuring_Size")));
    const bool nothingMoves = showLinksNote(count);
    showLinkTargetsNote();
    ui_->continueBtn->setEnabled(count != 0 && !nothingMoves);
    showSingleItem(count);
}

bool QVSVMovePanel::linksAsked() const
{
    return aliasCntrlsAlreadyVisible_ && ui_->createAliasCheck->isChecked();
}

QVariantMap QVSVMovePanel::aliasAnswer() const
{
    // Without a master chosen the alias window's default holds: the items of groups without a master stay.
    if (aliasDict_.isEmpty())
        return {{kAliasMoveMissingMastersKey, false}, {kAliasItemsKey, QVariantList()}, {kAliasTypeKey, 0}};
    return aliasDict_;
}

void QVSVMovePanel::showLinkTargetsNote()
{
    // Items replaced by links leave a link of ours in their place: a link found in the search still leads
    // on through it.
    const int targets = delegate_ && !linksAsked() ? delegate_->linkTargetsWithFlagOption(selectedOption()) : 0;
    QLabel* note = ui_->linkTargetsNoteFld;
    note->setVisible(targets > 0);
    if (targets > 0)
        note->setText(targets == 1 ? pl::localizedString(QStringLiteral("Link_Targets_Go_Sing"))
                                   : FillPlaceholders(pl::localizedString(QStringLiteral("Link_Targets_Go_Plur")),
                                                      {QVNumberUtilities().numberToFormatString(targets)}));
}

bool QVSVMovePanel::showLinksNote(int count)
{
    QLabel* note = ui_->aliasNoteFld;
    // While the links' row is there the note keeps its room, so that ticking the box moves nothing.
    QSizePolicy policy = note->sizePolicy();
    policy.setRetainSizeWhenHidden(aliasCntrlsAlreadyVisible_);
    note->setSizePolicy(policy);
    const QString nothingMoves = FillPlaceholders(pl::localizedString(QStringLiteral("Links_Nothing_Moves")), {mastersButtonTitle_});
    const int staying = linksAsked() && delegate_ && count > 0 ? delegate_->itemsLeftWithoutMaster(selectedOption(), aliasAnswer()) : 0;
    if (staying <= 0) {
        note->setText(nothingMoves);  // the room it keeps
        note->setVisible(false);
        return false;
    }
    const bool none = staying >= count;
    note->setText(none ? nothingMoves
                       : staying == 1 ? pl::localizedString(QStringLiteral("Links_Some_Stay_Sing"))
                                      : FillPlaceholders(pl::localizedString(QStringLiteral("Links_Some_Stay_Plur")),
                                                         {QVNumberUtilities().numberToFormatString(staying)}));
    note->setVisible(true);
    return none;
}

void QVSVMovePanel::showSingleItem(int count)
{
    // One item goes: the sheet names it, so that a row selected by a stray click does not go unseen.
    QString name, path;
    const bool one = count == 1 && delegate_ && delegate_->onlyParkedItemWithFlagOption(selectedOption(), &name, &path);
    ui_->singleItemFld->setVisible(one);
    if (!one) {
        ui_->singleItemFld->clear();
        return;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    // A deep folder is shortened in its middle: the sheet keeps its width, the name and the folder's ends stay.
    const QFontMetrics metrics(ui_->singleItemFld->font());
    int room = metrics.averageCharWidth() * kSingleItemLetters;
    // While the sheet is up its width is fixed: a subset chosen there is named within it.
    if (panel_->isVisible()) {
        const QMargins margins = panel_->layout()->contentsMargins();
        room = std::min(room, panel_->width() - margins.left() - margins.right());
    }
    ui_->singleItemFld->setText(metrics.elidedText(name, Qt::ElideMiddle, room) + QLatin1Char('\n')
                                + metrics.elidedText(folder, Qt::ElideMiddle, room));
    ui_->singleItemFld->setToolTip(path);
}

void QVSVMovePanel::showAliasControls(bool show)
{
    if (show == aliasCntrlsAlreadyVisible_)
        return;
    aliasCntrlsAlreadyVisible_ = show;
    // While the row is there, its Masters… button keeps its room when hidden: ticking the box shows it
    // in place instead of widening the row.
    QSizePolicy policy = ui_->settingsAliasBtn->sizePolicy();
    policy.setRetainSizeWhenHidden(show);
    ui_->settingsAliasBtn->setSizePolicy(policy);
    ui_->createAliasCheck->setVisible(show);
    ui_->settingsAliasBtn->setVisible(show && ui_->createAliasCheck->isChecked());
}

void QVSVMovePanel::settingsAliasAction(int tag)
{
    if (tag == 0) {
        ui_->settingsAliasBtn->setVisible(aliasCntrlsAlreadyVisible_ && ui_->createAliasCheck->isChecked());
        return;
    }
    if (!aliasContrl_)
        aliasContrl_ = std::make_unique<QVAliasWindow>(this);
    QVAliasRequest request;
    request.isTrash = isTrash_;
    request.flagOption = selectedOption();
    request.foundItemsCntrl = delegate_ ? delegate_->foundItemsCntrl() : nullptr;
    request.basketCntrl = delegate_ ? delegate_->basketCntrl() : nullptr;
    request.itemsToSubstitute = delegate_ ? delegate_->itemsToSubstituteWithOption(selectedOption()) : QVSVFoundItemList();
    request.moveWindow = panel_;
    request.updateAliasLists = updateAliasLists_;
    mastersOption_ = selectedOption();
    aliasContrl_->showWindowWithDictionary(request);
    updateAliasLists_ = false;
}

void QVSVMovePanel::setAliasItems(const QVariantMap& aliasDict)
{
    aliasDict_ = aliasDict;
    ui_->settingsAliasBtn->setIcon(QIcon(aliasDict_.isEmpty() ? QStringLiteral(":/images/OrangeDot.svg")
                                                              : QStringLiteral(":/images/GreenDot.svg")));
    if (delegate_)
        showTotals();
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
    if (tag == 1 && !ui_->continueBtn->isEnabled())
        return;  // nothing would be done
    QVariantMap answer;
    if (tag == 1) {
        answer.insert(move_options_keys::option, selectedOption());
        answer.insert(move_options_keys::isTrash, isTrash_);
        answer.insert(move_options_keys::reportEmptyFolders, ui_->emptyFoldersCheck->isChecked() ? 1 : 0);
        answer.insert(move_options_keys::neastedEmptied, ui_->includeEmptiesCheck->isChecked() ? 1 : 0);
        answer.insert(move_options_keys::aliasDict, linksAsked() ? aliasAnswer() : QVariantMap());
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
    aliasDict_.clear();
    panel_->hide();
    pl::NotificationCenter::defaultCenter().post(kContinueToMoveNotification, object, answer);
    emit continueToMove(answer);
}

/*
 * Runs a sheet in which the user picks an option and a colour label, and reports both in one
 * signal. The swatch view keeps two separate states, the cell under the pointer (chosenTag with
 * isInsideCell) and the clicked one (clickedTag with isClicked), and drawRect derives the icons
 * and the shown name from both. Clicks in the view enable or disable Continue through a signal,
 * and a change of option withdraws the chosen label. Buttons and Escape all end in
 * removeSheetDidEnd, which answers once per showing.
 */
#include "actions/ui/QVColorLabelPanel.h"

#include "core/ui/state/FinderLabels.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/strings.h"

#include "ui_ColorLabelPanel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kSwatchSize = 16;
constexpr int kRolloverMs = 200;
inline const QString kNoneImage = QStringLiteral("none");
inline const QString kItemImage = QStringLiteral("item");
inline const QString kItemPressedImage = QStringLiteral("itempressed");
inline const QString kNoLabelKey = QStringLiteral("No_Label");

// Null when the table has no entry for the tag, so callers must test the result.
const QVInterfaceUtilities::LabelEntry* entryOf(int tag)
{
    for (const QVInterfaceUtilities::LabelEntry& entry : QVInterfaceUtilities::labelTable())
        if (entry.tag == tag)
            return &entry;
    return nullptr;
}

QIcon plainImage(int tag)
{
    // Tag 0 stands for no label and has an image of its own instead of a table entry.
    if (tag == 0)
        return ResourceBundle::mainBundle().image(kNoneImage);
    const auto* entry = entryOf(tag);
    return entry ? ResourceBundle::mainBundle().image(entry->image) : QIcon();
}

// The swatch centred over a back, at 1x and 2x so that it stays sharp on dense screens.
QIcon composedImage(const QIcon& swatch, const QString& back, QPainter::CompositionMode mode)
{
    const QIcon backImage = ResourceBundle::mainBundle().image(back);
    QIcon composed;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSwatchSize, kSwatchSize) * ratio);
        // With the ratio set before painting, both passes use the same 16-unit coordinates: the
        // second fills a 32 by 32 pixel map with the same layout.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        backImage.paint(&painter, QRect(0, 0, kSwatchSize, kSwatchSize));
        // Source lets the swatch replace the back inside its rectangle, transparent parts
        // included; SourceOver leaves the back visible there.
        painter.setCompositionMode(mode);
        const QSize size = swatch.actualSize(QSize(12, 12));
        // A 12 by 12 swatch is placed at (16 - 12) / 2 = 2 from the left and the top.
        swatch.paint(&painter, QRect((kSwatchSize - size.width()) / 2, (kSwatchSize - size.height()) / 2,
                                     size.width(), size.height()));
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        composed.addPixmap(pixmap);
    }
    return composed;
}

}  // namespace

// ---- the swatches ----

QVColorLabelView::QVColorLabelView(QToolButton* none, const QList<QToolButton*>& cells, QLabel* field, QObject* parent)
    : QObject(parent), noneImg(none), labelCells(cells), labelFld(field)
{
    rolloverTimer = new QTimer(this);
    rolloverTimer->setSingleShot(true);
    rolloverTimer->setInterval(kRolloverMs);
    connect(rolloverTimer, &QTimer::timeout, this, &QVColorLabelView::updateRolloverTimer);
    QList<QToolButton*> all = labelCells;
    // Only this copy gets the no-label button; labelCells stays without it because swatch()
    // answers tag 0 separately.
    all.prepend(noneImg);
    for (QToolButton* button : all) {
        const int tag = button->property("tag").toInt();
        button->setAttribute(Qt::WA_Hover);
        button->installEventFilter(this);
        button->setIconSize(QSize(kSwatchSize, kSwatchSize));
        button->setAccessibleName(tag == 0 ? pl::localizedString(kNoLabelKey) : labelName(tag));
        connect(button, &QToolButton::clicked, this, [this, tag] { labelAction(tag); });
    }
    // Comes last because drawRect asks the timer whether it is active and sets the icons of the
    // buttons.
    intitializeVars();
}

QToolButton* QVColorLabelView::swatch(int tag) const
{
    if (tag == 0)
        return noneImg;
    for (QToolButton* cell : labelCells)
        if (cell->property("tag").toInt() == tag)
            return cell;
    return nullptr;
}

QString QVColorLabelView::labelName(int tag)
{
    // The name's key is twice the tag, so tag 3 asks for 6. Tag 0, the -1 of no choice and unknown
    // tags give an empty string.
    return tag > 0 && entryOf(tag) ? UserLabelNameWithKey(2 * tag) : QString();
}

QString QVColorLabelView::quotedName(int tag)
{
    const QString name = labelName(tag);
    return name.isEmpty() ? QString() : QLatin1Char('"') + name + QLatin1Char('"');
}

// Sends no updateContinueButton, so whoever resets the view has to disable Continue as well.
void QVColorLabelView::intitializeVars()
{
    labelFld->clear();
    chosenTag = -1;
    clickedTag = -1;
    isClicked = false;
    isInsideCell = false;
    drawRect();
}

bool QVColorLabelView::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* button = qobject_cast<QToolButton*>(watched)) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter)
            mouseEntered(button->property("tag").toInt());
        else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
            mouseExited();
    }
    // The base returns false, so the button still gets its event.
    return QObject::eventFilter(watched, event);
}

void QVColorLabelView::mouseEntered(int tag)
{
    // One move of the pointer can bring both Enter and HoverEnter; the second changes nothing and
    // is dropped here.
    if (isInsideCell && chosenTag == tag)
        return;
    chosenTag = tag;
    isInsideCell = true;
    rolloverTimer->stop();
    drawRect();
}

void QVColorLabelView::mouseExited()
{
    if (!isInsideCell)
        return;
    isInsideCell = false;
    chosenTag = -1;
    drawRect();
    rolloverTimer->start();
}

void QVColorLabelView::updateRolloverTimer()
{
    if (isInsideCell)
        return;
    labelFld->setText(isClicked ? quotedName(clickedTag) : QString());
}

void QVColorLabelView::labelAction(int tag)
{
    // A click on the chosen swatch takes the choice back: 3 then 3 leaves none, 3 then 5 leaves 5.
    if (isClicked && clickedTag == tag) {
        clickedTag = -1;
        isClicked = false;
    } else {
        clickedTag = tag;
        isClicked = true;
    }
    emit updateContinueButton(isClicked);
    drawRect();
}

void QVColorLabelView::drawRect()
{
    // Covers the no-label button and the seven colours; a tag without a button is skipped.
    for (int tag = 0; tag <= 7; ++tag) {
        QToolButton* button = swatch(tag);
        if (!button)
            continue;
        const bool chosen = isClicked && clickedTag == tag;
        const bool hovered = isInsideCell && chosenTag == tag;
        // Being chosen wins over being hovered, so a clicked swatch keeps its look under the
        // pointer.
        QIcon image = plainImage(tag);
        if (chosen)
            image = composedImage(image, kItemImage,
                                  tag == 0 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
        else if (hovered)
            image = composedImage(image, kItemPressedImage, QPainter::CompositionMode_SourceOver);
        button->setIcon(image);
        // A checkable button toggles itself when clicked; this brings it back in line with the
        // stored choice.
        button->setChecked(chosen);
    }
    // The name under the pointer goes before the clicked one. Outside the cells, a running timer
    // means that updateRolloverTimer will write the text.
    if (isInsideCell)
        labelFld->setText(quotedName(chosenTag));
    else if (!rolloverTimer->isActive())
        labelFld->setText(isClicked ? quotedName(clickedTag) : QString());
}

// ---- the sheet ----

QVColorLabelPanel::QVColorLabelPanel() : ui_(std::make_unique<Ui::ColorLabelPanel>()), panel_(new QDialog)
{
    ui_->setupUi(panel_);
    // checkedId() is used as the option's number, so the ids must be the tags; QButtonGroup would
    // otherwise hand out negative ids of its own.
    for (QAbstractButton* cell : ui_->optionsMtx->buttons())
        ui_->optionsMtx->setId(cell, cell->property("tag").toInt());
    labelView_ = std::make_unique<QVColorLabelView>(
        ui_->noneImg,
        QList<QToolButton*>{ui_->redCell, ui_->orangeCell, ui_->yellowCell, ui_->greenCell, ui_->blueCell,
                            ui_->purpleCell, ui_->greyCell},
        ui_->labelFld);
    connect(labelView_.get(), &QVColorLabelView::updateContinueButton, ui_->continueBtn, &QWidget::setEnabled);
    connect(ui_->optionsMtx, &QButtonGroup::idClicked, this, [this] { optionsMtxAction(); });
    connect(ui_->closeBtn, &QPushButton::clicked, this, [this] { performAction(ui_->closeBtn); });
    connect(ui_->continueBtn, &QPushButton::clicked, this, [this] { performAction(ui_->continueBtn); });
    // Escape counts as a cancel.
    connect(panel_, &QDialog::rejected, this, [this] { removeSheetDidEnd(0); });
    panel_->setWindowModality(Qt::WindowModal);
}

QVColorLabelPanel::~QVColorLabelPanel()
{
    // The sheet may have been deleted with its parent window; the QPointer is then null.
    delete panel_;
}

QButtonGroup* QVColorLabelPanel::optionsMtx() const { return ui_->optionsMtx; }
QLabel* QVColorLabelPanel::countFld() const { return ui_->countFld; }
QLabel* QVColorLabelPanel::infoFld() const { return ui_->infoFld; }
QAbstractButton* QVColorLabelPanel::continueBtn() const { return ui_->continueBtn; }
QAbstractButton* QVColorLabelPanel::closeBtn() const { return ui_->closeBtn; }

void QVColorLabelPanel::showPanelWithDict(const ShowOptions& options)
{
    options_ = options;
    // Without this reset, removeSheetDidEnd would ignore the answer of a second showing.
    answered_ = false;
    ui_->infoFld->setText(options.info);
    ui_->continueBtn->setEnabled(false);
    // Cleared before optionsMtxAction, which then finds no earlier label to withdraw.
    labelView_->intitializeVars();
    optionsMtxAction();
    if (options.window) {
        panel_->setParent(options.window, panel_->windowFlags() | Qt::Sheet);
        panel_->setWindowModality(Qt::WindowModal);
    }
    // open() returns at once; the answer arrives through continueToAssigLabel.
    panel_->open();
}

void QVColorLabelPanel::optionsMtxAction()
{
    // The count shown is the count of the option's items (it was always 0 before).
    const int option = ui_->optionsMtx->checkedId();
    const int count = options_.countForOption ? options_.countForOption(option) : options_.count;
    ui_->countFld->setText(QVNumberUtilities::sharedControl().numberToFormatString(count));
    // Needed for the case without a chosen label, where the call below does not run and sends no
    // signal.
    ui_->continueBtn->setEnabled(false);
    if (labelView_->chosenLabel() >= 0)
        labelView_->labelAction(labelView_->chosenLabel());  // the choice has to be made again
}

void QVColorLabelPanel::performAction(QAbstractButton* sender)
{
    // A null sender gives 0, which ends as a cancel.
    const int tag = sender ? sender->property("tag").toInt() : 0;
    removeSheetDidEnd(tag);
}

void QVColorLabelPanel::removeSheetDidEnd(int returnCode)
{
    if (answered_)
        return;
    // Set before the signal: a receiver that shows the sheet again resets the flag, and setting it
    // afterwards would block that new showing's answer.
    answered_ = true;
    const int label = labelView_->chosenLabel();
    panel_->hide();
    // Label 0 is a real choice, hence >= 0. Code 1 with label 0 and option 2 sends those two
    // values; code 0 with label 3, or code 1 without a label, sends the cancel key alone.
    if (returnCode == 1 && label >= 0)
        emit continueToAssigLabel({{kLabelKey, label}, {kOptionKey, ui_->optionsMtx->checkedId()}});
    else
        emit continueToAssigLabel({{kCancelKey, true}});
}

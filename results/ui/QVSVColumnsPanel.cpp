/*
 * Runs the column chooser dialog: the constructor builds and labels it, showPanelWithDict ticks
 * the boxes of the columns shown now and opens it, and doneAction turns the ticks back into a
 * column array for the caller's callback. optionDict ties these steps together: it is set while a
 * question is open and emptied before the panel closes, so one showing gives at most one answer.
 * The enabled state of the mark choices follows the box that asks for a mark column.
 */
#include "results/ui/QVSVColumnsPanel.h"

#include "ui_Columns.h"

#include "platform/strings.h"
#include "results/QVSVColumnChoice.h"
#include "results/QVSVListColumns.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>

namespace {

inline const QString kIdentifierProperty = QStringLiteral("identifier");
inline const QString kTitleKey = QStringLiteral("Columns_Title");
inline const QString kDoneKey = QStringLiteral("Columns_Done");
// Columns whose header is an image or a sign are named by keys of their own here.
QString cellTitleKey(const QString& identifier)
{
    if (identifier == QLatin1String("CellMark") || identifier == QLatin1String("Flag")
        || identifier == QLatin1String("Check") || identifier == QLatin1String("SystemLabel")
        || identifier == QLatin1String("SorvaneLabel"))
        return QStringLiteral("Column_") + identifier;
    // An identifier without a known column serves as its own key.
    const auto column = QVSVListColumns::column(identifier);
    return column ? column->headerKey : identifier;
}

}  // namespace

QVSVColumnsPanel::QVSVColumnsPanel() : ui_(std::make_unique<Ui::Columns>())
{
    panel_ = new QDialog;
    ui_->setupUi(panel_);
    panel_->setWindowTitle(pl::localizedString(kTitleKey));
    ui_->doneButton->setText(pl::localizedString(kDoneKey));
    // The key is the group box's object name without its last three characters: a box named
    // "NameBox" would get "Columns_Name". Renaming a box in the window file therefore changes the
    // key looked up.
    for (QGroupBox* box : panel_->findChildren<QGroupBox*>())
        box->setTitle(pl::localizedString(QStringLiteral("Columns_") + box->objectName().chopped(3)));
    for (const QVSVColumnChoiceCell& entry : QVSVColumnChoice::cells()) {
        if (QAbstractButton* box = cell(entry.identifier)) {
            box->setText(pl::localizedString(cellTitleKey(entry.identifier)));
            box->setAccessibleName(box->text());
        }
    }
    markGroup = ui_->sorvaneMarkMtx;
    // buttonClicked comes from clicks, not from setChecked, so filling the boxes in
    // setMtxsWithColumns does not run checkMarkAction.
    connect(ui_->sorvaneMtx, &QButtonGroup::buttonClicked, this, &QVSVColumnsPanel::checkMarkAction);
    connect(ui_->doneButton, &QPushButton::clicked, this, &QVSVColumnsPanel::doneAction);
    // There is no cancel: closing the window answers like the done button.
    connect(panel_, &QDialog::rejected, this, [this] {
        // doneAction empties optionDict before it closes the panel, so the rejected signal its own
        // done(0) sends is not answered a second time.
        if (optionDict)
            doneAction();
    });
}

QVSVColumnsPanel::~QVSVColumnsPanel()
{
    // A panel shown as a sheet is a child of that window and may have been deleted with it; the
    // QPointer is then null and this does nothing.
    delete panel_.data();
}

QDialog* QVSVColumnsPanel::panel() const
{
    return panel_;
}

QAbstractButton* QVSVColumnsPanel::cell(const QString& identifier) const
{
    for (QAbstractButton* box : panel_->findChildren<QAbstractButton*>()) {
        if (box->property("identifier").toString() == identifier)
            return box;
    }
    return nullptr;
}

void QVSVColumnsPanel::setMarkEnabled(bool enabled)
{
    // The ticks stay as they are, so the chosen mark survives while the choices are disabled, and
    // doneAction can still read it.
    for (QAbstractButton* box : markGroup->buttons())
        box->setEnabled(enabled);
}

void QVSVColumnsPanel::setMtxsWithColumns(const QVariantList& columns, const QStringList& toDisable)
{
    // An exclusive group refuses to untick its checked button, so exclusivity is lifted while the
    // boxes are reset.
    markGroup->setExclusive(false);
    for (const QVSVColumnChoiceCell& entry : QVSVColumnChoice::cells()) {
        QAbstractButton* box = cell(entry.identifier);
        box->setChecked(false);
        box->setEnabled(true);
    }
    setMarkEnabled(false);
    bool markShown = false;
    for (const QVSVColumnChoiceCell& entry : QVSVColumnChoice::cells()) {
        for (const QVariant& column : columns) {
            if (column.toMap().value(QStringLiteral("identifier")).toString() != entry.identifier)
                continue;
            cell(entry.identifier)->setChecked(true);
            // A shown mark column ticks two boxes: with "Flag" among the columns, both "Flag" and
            // "CellMark" end up ticked and the mark choices are enabled.
            if (entry.identifier == QLatin1String("Flag") || entry.identifier == QLatin1String("Check")) {
                markShown = true;
                cell(QVSVColumnChoice::kCellMark)->setChecked(true);
            }
            break;
        }
    }
    setMarkEnabled(markShown);
    // No mark column shown: ticking "CellMark" later offers the flag column first.
    if (!markShown)
        cell(QStringLiteral("Flag"))->setChecked(true);
    markGroup->setExclusive(true);
    // Runs last, so that it overrides the ticks and enabled states set above.
    for (const QString& identifier : toDisable) {
        if (QAbstractButton* box = cell(identifier)) {
            // Without this the ticked mark choice could not be unticked. The group stays
            // non-exclusive until checkMarkAction or the next showing sets it again.
            if (markGroup->buttons().contains(box))
                markGroup->setExclusive(false);
            box->setChecked(false);
            box->setEnabled(false);
        }
    }
}

void QVSVColumnsPanel::showPanelWithDict(const ShowOptions& options)
{
    // A copy is kept because a sheet is answered after this method has returned.
    optionDict = std::make_unique<ShowOptions>(options);
    setMtxsWithColumns(options.columns, options.toDisable);
    if (options.window) {
        panel_->setParent(options.window, Qt::Sheet | Qt::Dialog);
        panel_->setWindowModality(Qt::WindowModal);
        // Returns at once, whereas exec() below returns after the panel has closed, when
        // doneAction has already called the callback.
        panel_->open();
    } else {
        panel_->setParent(nullptr, Qt::Dialog);
        panel_->setWindowModality(Qt::ApplicationModal);
        panel_->exec();
    }
}

void QVSVColumnsPanel::checkMarkAction(QAbstractButton* sender)
{
    if (sender && sender->property("tag").toInt() == 2) {
        setMarkEnabled(sender->isChecked());
        markGroup->setExclusive(true);
        // Asking for a mark column needs a choice of which one, so "Flag" is ticked if the group
        // has none.
        if (sender->isChecked() && !markGroup->checkedButton())
            cell(QStringLiteral("Flag"))->setChecked(true);
    }
}

void QVSVColumnsPanel::doneAction()
{
    if (!optionDict)
        return;
    // With no mark column wanted, this can hold "Flag" without "CellMark": the first is the
    // remembered choice, the second the wish to show it.
    QSet<QString> ticked;
    for (const QVSVColumnChoiceCell& entry : QVSVColumnChoice::cells()) {
        QAbstractButton* box = cell(entry.identifier);
        if (box->isChecked() && box->isEnabled())
            ticked.insert(entry.identifier);
        // A disabled mark choice still says which mark column "CellMark" asks for.
        else if (box->isChecked() && markGroup->buttons().contains(box) && !optionDict->toDisable.contains(entry.identifier))
            ticked.insert(entry.identifier);
    }
    const QVariantList answer = QVSVColumnChoice::answer(ticked, optionDict->columns);
    // Taken out after the answer has read the columns and before the panel closes. The callback
    // runs last, on this local copy, so options stored by showing the panel again from inside it
    // are left alone.
    std::unique_ptr<ShowOptions> options = std::move(optionDict);
    panel_->hide();
    if (panel_->isModal() && !options->window)
        panel_->done(0);
    if (options->answer)
        options->answer(answer);
}

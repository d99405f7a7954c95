/*
 * Runs the photo pane's rows for date, place, pixel size, camera and likeness, and puts saved
 * criteria back into them. The constructor connects each group of widgets to one handler; the
 * handler picks its work by the widget's "tag" property and then refreshes the summary. Tags are
 * counted separately for check boxes, pull-downs, steppers and fields. The chosen operator decides
 * whether second values are shown, so popupsAction also runs at start and after a restore. What
 * the location list says about libraries is kept in isiPhoto_ and iPhotoCheck_, from which the
 * options row is built.
 */
#include "criteria_panes/ui/QVSVPhotoView.h"

#include "engine/lookalike/LookAlikeTolerance.h"

#include "core/ui_text/FillPlaceholders.h"
#include "criteria_panes/ui/QVSVPaneLibraries.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "ui_Photo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

namespace {
// Compared with the type in the location list's message, so the spelling has to match what is sent
// there.
const QString kIPhotoType = QStringLiteral("isIPhoto");
// Latitude and longitude share this tag, and width and height share the next, so otherChecksAction
// compares the sender as well.
constexpr int kCoordinateCheckTag = 1;
constexpr int kPixelCheckTag = 2;
// Pull-down tags form a series of their own: 1 is the date operator here but a coordinate check
// box above.
constexpr int kDatePopupTag = 1;
constexpr int kPixelPopupTag = 2;
constexpr int kLatitudePopupTag = 3;
constexpr int kLongitudePopupTag = 4;
constexpr int kAlbumCheckTag = 6;

// Operators 7 and 8 take a lower and an upper value. For another tag, such as 6, the second fields
// are hidden and are not restored.
bool isRange(int tag) { return tag == 7 || tag == 8; }

// A missing key reads as 0.0.
double doubleOf(const QVariantMap& nested, const QString& key) { return nested.value(key).toDouble(); }
}  // namespace

QVSVPhotoView::QVSVPhotoView(QWidget* parent) : QVSVMediaPane(MediaRowsState::Kind::Photo, kOptionsRow, parent), ui_(std::make_unique<Ui::Photo>())
{
    ui_->setupUi(this);
    finishLoading(kWindowFile);
    // The camera cells' titles are formats of the compared part and its verb; the verbs are data of the make cells.
    for (int cell = 0; cell < 3; ++cell)
        cameraStrs_.append(ui_->cameraModelMtx->button(cell) ? ui_->cameraModelMtx->button(cell)->text() : QString());
    areStr_ = ui_->cameraMakeCell0->property("alternateTitle").toString();
    isStr_ = ui_->cameraMakeCell1->property("alternateTitle").toString();
    // Kept as a replaceable function and tested before each call, so an empty one simply makes no
    // sound.
    beep = [] { QApplication::beep(); };
    const QList<QButtonGroup*> matrices = {ui_->dateTakenMtx, ui_->locationMtx, ui_->pixelSizeMtx, ui_->cameraModelMtx};
    // The index is passed on as the row number: 0 date, 1 place, 2 pixel size, 3 camera. It has to
    // keep the order of paneRows().
    for (int tag = 0; tag < matrices.size(); ++tag) {
        connect(matrices[tag], &QButtonGroup::idClicked, this, [this, tag](int cell) { radiosAction(tag, cell); });
        selectMatrixCell(matrices[tag], 0);
    }
    selectMatrixCell(ui_->cameraModelMakeMtx, 0);
    // The camera titles quote the chosen make cell, so they are rewritten before the summary is
    // refreshed.
    connect(ui_->cameraModelMakeMtx, &QButtonGroup::idClicked, this, [this] {
        setCameraModelMtxTitle();
        updateCriteriaSummary();
    });
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(ui_->pixelSizeWidthCheck),
                                   static_cast<QAbstractButton*>(ui_->pixelSizeHeightCheck),
                                   static_cast<QAbstractButton*>(ui_->locationLatCheck),
                                   static_cast<QAbstractButton*>(ui_->locationLonCheck)})
        connect(check, &QAbstractButton::clicked, this, [this, check] { otherChecksAction(check); });
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(ui_->pixelSizeWidthSameCheck),
                                   static_cast<QAbstractButton*>(ui_->pixelSizeHeightSameCheck),
                                   static_cast<QAbstractButton*>(ui_->iPhotoDeadRecsCheck),
                                   static_cast<QAbstractButton*>(ui_->iPhotoAlbumCheck)})
        connect(check, &QAbstractButton::clicked, this, [this, check] { basicAction(check); });
    // The activated signal comes from a user's choice only; after a choice made from code,
    // popupsAction has to be called explicitly.
    for (QComboBox* popup : findChildren<QComboBox*>())
        connect(popup, &QComboBox::activated, this, [this, popup] { popupsAction(popup); });
    // Unlike activated, valueChanged also fires when code sets the value. Code below that sets a
    // stepper therefore blocks its signals first.
    for (QSpinBox* stepper : findChildren<QSpinBox*>())
        connect(stepper, &QSpinBox::valueChanged, this, [this, stepper] { stepperAction(stepper); });
    // The textEdited signal answers typing and not setText, so the handler can correct a field
    // without calling itself again. The search also finds the line edits inside the spin boxes;
    // having no tag, they read as 0 and only refresh the summary.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    for (QLineEdit* field : {ui_->locationSameDegressFld, ui_->locationSameMinutesFld, ui_->locationLatDegressFld1,
                             ui_->locationLatMinutesFld1, ui_->locationLatDegressFld2, ui_->locationLatMinutesFld2,
                             ui_->locationLonDegressFld1, ui_->locationLonMinutesFld1, ui_->locationLonDegressFld2,
                             ui_->locationLonMinutesFld2})
        field->setText(QStringLiteral("0"));
    // Seconds may have a fraction, so they start as "0.0", the same form controlTextDidChange
    // gives a zero.
    for (QLineEdit* field : {ui_->locationSameSecsFld, ui_->locationLatSecsFld1, ui_->locationLatSecsFld2,
                             ui_->locationLonSecsFld1, ui_->locationLonSecsFld2})
        field->setText(QStringLiteral("0.0"));
    // Run once by hand so that the second fields match the operators the form starts with.
    for (QComboBox* popup : {ui_->dateTakenPopup, ui_->pixelSizePopup, ui_->locationLatPopup1, ui_->locationLonPopup1})
        popupsAction(popup);
    // Both options belong to an iPhoto search and start disabled; appsSupportWasTouched enables
    // them when that library is chosen.
    ui_->iPhotoDeadRecsCheck->setEnabled(false);
    ui_->iPhotoAlbumCheck->setEnabled(false);
    // The items carry the tolerance as their tag, so the default is found by value and not by
    // position.
    selectPopupItemWithTag(ui_->lookAlikePopup, int(lookalike::kDefaultTolerance));
    // Needs the title formats, both verbs and a selected make cell, so it comes after all of them
    // are set.
    setCameraModelMtxTitle();
    enableControls();
    setUpdateTerminated(true);
}

QVSVPhotoView::~QVSVPhotoView() = default;

// One description of the date row, shared by its controls, its operator handling and its restore,
// so the three work on the same widgets.
QVSVCriteriaPane::DateRow QVSVPhotoView::dateTakenRow() const
{
    return {ui_->dateTakenCheck, ui_->dateTakenMtx,  ui_->dateTakenFld1,
            ui_->dateTakenAnd,   ui_->dateTakenFld2, ui_->dateTakenPopup};
}

RowWidgets QVSVPhotoView::dateTakenControlsDict() const { return dateRowControls(25, dateTakenRow()); }

RowWidgets QVSVPhotoView::locationControlsDict() const
{
    // The field numbers agree with the tags controlTextDidChange tests: 1 to 3 are the tolerance,
    // 4 to 9 latitude and 10 to 15 longitude. Each run of three is degrees, minutes, seconds, with
    // the first bound before the second.
    return {26,
            {{matrix, ui_->locationMtx},
             {field(1), ui_->locationSameDegressFld},
             {field(2), ui_->locationSameMinutesFld},
             {field(3), ui_->locationSameSecsFld},
             {field(4), ui_->locationLatDegressFld1},
             {field(5), ui_->locationLatMinutesFld1},
             {field(6), ui_->locationLatSecsFld1},
             {field(7), ui_->locationLatDegressFld2},
             {field(8), ui_->locationLatMinutesFld2},
             {field(9), ui_->locationLatSecsFld2},
             {field(10), ui_->locationLonDegressFld1},
             {field(11), ui_->locationLonMinutesFld1},
             {field(12), ui_->locationLonSecsFld1},
             {field(13), ui_->locationLonDegressFld2},
             {field(14), ui_->locationLonMinutesFld2},
             {field(15), ui_->locationLonSecsFld2},
             {check(1), ui_->locationLatCheck},
             {check(2), ui_->locationLonCheck},
             {popup(1), ui_->locationLatPopup1},
             {popup(2), ui_->locationLatCardPopup},
             {popup(3), ui_->locationLonPopup1},
             {popup(4), ui_->locationLonCardPopup},
             {step(1), ui_->locationDegressStep},
             {step(2), ui_->locationMinutesStep},
             {step(3), ui_->locationSecsStep},
             {stringField(1), ui_->locationLatAnd},
             {stringField(2), ui_->locationDegressTxt},
             {stringField(3), ui_->locationMinutesTxt},
             {stringField(4), ui_->locationSecsTxt},
             {stringField(5), ui_->locationLatDegressTxt2},
             {stringField(6), ui_->locationLatMinutesTxt2},
             {stringField(7), ui_->locationLatSecsTxt2},
             {stringField(8), ui_->locationLonDegressTxt2},
             {stringField(9), ui_->locationLonMinutesTxt2},
             {stringField(10), ui_->locationLonSecsTxt2},
             {stringField(11), ui_->locationToleranceTxt}},
            {}};
}

RowWidgets QVSVPhotoView::pixelsControlsDict() const
{
    // Checks 1 and 2 are the ones restored for the "same" and "unique" modes, while 3 and 4 choose
    // which dimension is compared with numbers in mode 2.
    return {27,
            {{matrix, ui_->pixelSizeMtx},
             {field(1), ui_->pixelSizeWidthFld1},
             {field(2), ui_->pixelSizeWidthFld2},
             {field(3), ui_->pixelSizeHeightFld1},
             {field(4), ui_->pixelSizeHeightFld2},
             {popup(1), ui_->pixelSizePopup},
             {stringField(1), ui_->pixelSizeHeightAnd},
             {check(1), ui_->pixelSizeWidthSameCheck},
             {check(2), ui_->pixelSizeHeightSameCheck},
             {check(3), ui_->pixelSizeWidthCheck},
             {check(4), ui_->pixelSizeHeightCheck}},
            {}};
}

RowWidgets QVSVPhotoView::cameraControlsDict() const
{
    return {28,
            {{matrix, ui_->cameraModelMtx},
             {matrix2, ui_->cameraModelMakeMtx},
             {field(1), ui_->cameraModelFld},
             {popup(1), ui_->cameraModelPopup}},
            {}};
}

RowWidgets QVSVPhotoView::lookAlikeControlsDict() const
{
    return {30, {{popup(1), ui_->lookAlikePopup}, {stringField(1), ui_->lookAlikeToleranceTxt}}, {}};
}

RowWidgets QVSVPhotoView::optionControlsDict() const
{
    // The row follows this check box. When isPhoto() finds none, the date check box stands in; it
    // is unticked at that moment, as isPhoto() would have returned it otherwise.
    QAbstractButton* sender = isPhoto();
    RowWidgets row{29,
                   {{check(1), ui_->iPhotoDeadRecsCheck},
                    {check(2), ui_->iPhotoAlbumCheck},
                    {field(1), ui_->iPhotoAlbumFld},
                    {stringField(1), ui_->optionsMainTxt},
                    {stringField(2), ui_->iPhotoOptionsAlbumStr},
                    {extraSender, sender ? sender : static_cast<QAbstractButton*>(ui_->dateTakenCheck)}},
                   {}};
    // Copied into a local so that the function below holds the value of this moment and does not
    // reach back into the pane.
    const bool applSupport = isiPhoto_;
    row.values = [applSupport](RowControlsDictionary& states) { states.isApplSupport = applSupport; };
    return row;
}

QList<PaneRow> QVSVPhotoView::paneRows() const
{
    // A check box's tag is its index in this list, so the order must not change without the tags.
    // The options row stays last; it has no check box, so the first entry is null and its title
    // text is passed at the end.
    return {{ui_->dateTakenCheck, ui_->dateTakenTriangle, ui_->dateTakenBox, [this] { return dateTakenControlsDict(); }},
            {ui_->locationCheck, ui_->locationTriangle, ui_->locationBox, [this] { return locationControlsDict(); }},
            {ui_->pixelSizeCheck, ui_->pixelSizeTriangle, ui_->pixelSizeBox, [this] { return pixelsControlsDict(); }},
            {ui_->cameraModelCheck, ui_->cameraModelTriangle, ui_->cameraModelBox, [this] { return cameraControlsDict(); }},
            {ui_->lookAlikeCheck, ui_->lookAlikeTriangle, ui_->lookAlikeBox, [this] { return lookAlikeControlsDict(); }},
            {nullptr, ui_->optionsTriangle, ui_->optionsBox, [this] { return optionControlsDict(); }, ui_->optionsMainTxt}};
}

QList<QAbstractButton*> QVSVPhotoView::rowChecks() const
{
    return {ui_->dateTakenCheck, ui_->locationCheck, ui_->pixelSizeCheck, ui_->cameraModelCheck, ui_->lookAlikeCheck};
}

QAbstractButton* QVSVPhotoView::isPhoto() const
{
    // The order decides the answer when several rows are ticked, and it is not the order on
    // screen: with place and camera both ticked, camera is returned.
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(ui_->dateTakenCheck),
                                   static_cast<QAbstractButton*>(ui_->cameraModelCheck),
                                   static_cast<QAbstractButton*>(ui_->locationCheck),
                                   static_cast<QAbstractButton*>(ui_->pixelSizeCheck),
                                   static_cast<QAbstractButton*>(ui_->lookAlikeCheck)})
        if (check->isChecked())
            return check;
    // Returned without a look at whether it is ticked, and there may be none, so callers have to
    // test for null.
    return iPhotoCheck_;
}

void QVSVPhotoView::setCameraModelMtxTitle()
{
    QAbstractButton* make = ui_->cameraModelMakeMtx->checkedButton();
    const QString m = make ? make->text() : QString();
    // Make cell 0 takes the verb read from that cell; the others take the one from cell 1. With no
    // cell checked checkedId() is -1, which gives isStr_ and an empty name.
    const QString w = ui_->cameraModelMakeMtx->checkedId() != 0 ? isStr_ : areStr_;
    // Filled from the kept formats and not from the buttons' present titles, which have lost their
    // placeholders after the first call.
    for (int cell = 0; cell < cameraStrs_.size(); ++cell)
        if (QAbstractButton* button = ui_->cameraModelMtx->button(cell))
            button->setText(FillPlaceholders(cameraStrs_[cell], {m, w}));
}

// Switches the value fields of one dimension or coordinate on or off with its check box. A sender
// that matches none of the pairs changes nothing and leaves the summary alone.
void QVSVPhotoView::otherChecksAction(QAbstractButton* sender)
{
    const int tag = sender->property("tag").toInt();
    QList<QWidget*> controls;
    if (tag == kPixelCheckTag && sender == ui_->pixelSizeWidthCheck)
        controls = {ui_->pixelSizeWidthFld1, ui_->pixelSizeWidthFld2};
    else if (tag == kPixelCheckTag && sender == ui_->pixelSizeHeightCheck)
        controls = {ui_->pixelSizeHeightFld1, ui_->pixelSizeHeightFld2};
    else if (tag == kCoordinateCheckTag && sender == ui_->locationLatCheck)
        controls = {ui_->locationLatDegressFld1, ui_->locationLatDegressFld2, ui_->locationLatMinutesFld1,
                    ui_->locationLatMinutesFld2, ui_->locationLatSecsFld1,    ui_->locationLatSecsFld2,
                    ui_->locationLatCardPopup,   ui_->locationLatPopup1};
    else if (tag == kCoordinateCheckTag && sender == ui_->locationLonCheck)
        controls = {ui_->locationLonDegressFld1, ui_->locationLonDegressFld2, ui_->locationLonMinutesFld1,
                    ui_->locationLonMinutesFld2, ui_->locationLonSecsFld1,    ui_->locationLonSecsFld2,
                    ui_->locationLonCardPopup,   ui_->locationLonPopup1};
    else
        return;
    const bool on = sender->isChecked();
    // Both bounds are switched, even when the second is hidden, so it is ready if the operator
    // later becomes a range.
    for (QWidget* control : controls) {
        if (auto* field = qobject_cast<QLineEdit*>(control))
            field->setReadOnly(!on);
        control->setEnabled(on);
    }
    // Each list begins with the field of the lower bound, so ticking the box leaves its text
    // selected for typing. A field is selected only after it has been enabled.
    if (on)
        if (auto* first = qobject_cast<QLineEdit*>(controls.first()))
            first->selectAll();
    updateCriteriaSummary();
}

void QVSVPhotoView::popupsAction(QComboBox* popup)
{
    // This is the tag of the chosen item, the operator. The pull-down's own tag, read in the
    // switch, says which row it belongs to.
    const int tag = selectedPopupTag(popup);
    const bool range = isRange(tag);
    switch (popup->property("tag").toInt()) {
    case kDatePopupTag: followDateOperator(dateTakenRow()); break;
    // The second pair is hidden and not cleared, so going from operator 7 to 1 and back to 7 shows
    // the same numbers again. One operator serves both width and height.
    case kPixelPopupTag:
        for (QWidget* w : {static_cast<QWidget*>(ui_->pixelSizeWidthAnd), static_cast<QWidget*>(ui_->pixelSizeWidthFld2),
                           static_cast<QWidget*>(ui_->pixelSizeHeightAnd), static_cast<QWidget*>(ui_->pixelSizeHeightFld2)})
            w->setVisible(range);
        break;
    // Latitude and longitude have operators of their own, so one can be a range while the other
    // compares with a single value.
    case kLatitudePopupTag:
        for (QWidget* w : {static_cast<QWidget*>(ui_->locationLatAnd), static_cast<QWidget*>(ui_->locationLatDegressFld2),
                           static_cast<QWidget*>(ui_->locationLatMinutesFld2), static_cast<QWidget*>(ui_->locationLatSecsFld2),
                           static_cast<QWidget*>(ui_->locationLatDegressTxt2), static_cast<QWidget*>(ui_->locationLatMinutesTxt2),
                           static_cast<QWidget*>(ui_->locationLatSecsTxt2)})
            w->setVisible(range);
        break;
    case kLongitudePopupTag:
        for (QWidget* w : {static_cast<QWidget*>(ui_->locationLonAnd), static_cast<QWidget*>(ui_->locationLonDegressFld2),
                           static_cast<QWidget*>(ui_->locationLonMinutesFld2), static_cast<QWidget*>(ui_->locationLonSecsFld2),
                           static_cast<QWidget*>(ui_->locationLonDegressTxt2), static_cast<QWidget*>(ui_->locationLonMinutesTxt2),
                           static_cast<QWidget*>(ui_->locationLonSecsTxt2)})
            w->setVisible(range);
        break;
    // The remaining pull-downs show or hide nothing and only change the summary.
    default: break;
    }
    updateCriteriaSummary();
}

// Carries a stepper's value into its tolerance field. setText emits no textEdited signal, so
// controlTextDidChange does not run in answer.
void QVSVPhotoView::stepperAction(QSpinBox* stepper)
{
    const int v = stepper->value();
    switch (stepper->property("tag").toInt()) {
    case 1: ui_->locationSameDegressFld->setText(QString::number(v)); break;
    case 2: ui_->locationSameMinutesFld->setText(QString::number(v)); break;
    // The stepper counts whole seconds while the field allows fractions, so 5 is written as
    // "5.000".
    case 3: ui_->locationSameSecsFld->setText(QString::number(double(v), 'f', 3)); break;
    default: break;
    }
    updateCriteriaSummary();
}

// Corrects a number while it is being typed and keeps the tolerance steppers level with their
// fields. The tag chooses the rule, and the check for letters comes last.
void QVSVPhotoView::controlTextDidChange(QLineEdit* field)
{
    const int tag = field->property("tag").toInt();
    // A decimal comma is read as a point, so "12,5" counts as 12.5.
    const auto valueOf = [](const QString& text) { return doubleValueOfText(QString(text).replace(u',', u'.')); };
    // Read once, before any correction: the caps and steppers below work from what was typed, not
    // from the corrected text.
    const double v = valueOf(field->text());
    // With a limit of 60, "75,2" becomes "60.000" with a beep, "0,0" becomes "0.0", and "12,5"
    // becomes "12.5".
    const auto secondsRule = [&](double limit) {
        QString text = field->text();
        text.replace(u',', u'.');
        if (valueOf(text) > limit) {
            text = QString::number(60.0, 'f', 3);
            if (beep)
                beep();
        } else if (valueOf(text) == 0.0) {
            text = QStringLiteral("0.0");
        }
        // setText moves the cursor to the end, so a text that needs no correction is left
        // untouched and typing in the middle of it goes on undisturbed.
        if (text != field->text())
            field->setText(text);
    };
    // Works silently and only downwards: with a limit of 90, "91.5" becomes "90", while a smaller
    // number stays as typed.
    const auto cap = [&](int limit) {
        if (v > limit)
            field->setText(QString::number(limit));
    };
    switch (tag) {
    case 1:
    case 2: {
        QSpinBox* stepper = tag == 1 ? ui_->locationDegressStep : ui_->locationMinutesStep;
        // The tolerance takes its upper limit from the stepper itself, so a changed range in the
        // form applies to typing too.
        if (v > stepper->maximum()) {
            field->setText(QString::number(stepper->maximum()));
            if (beep)
                beep();
        }
        // Without the block the new value would reach stepperAction, which writes whole numbers
        // back: typing "12.7" would turn into "12" under the user's hands.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(int(qMin<double>(v, stepper->maximum())));
        break;
    }
    case 3: {
        // The stepper takes only the whole part, 12 for "12.75", while the field keeps its
        // fraction. The block stops stepperAction from replacing it with "12.000".
        const QSignalBlocker quiet(ui_->locationSecsStep);
        ui_->locationSecsStep->setValue(int(qMin<double>(v, ui_->locationSecsStep->maximum())));
        secondsRule(ui_->locationSecsStep->maximum());
        break;
    }
    // These are the seconds of both bounds, for latitude and for longitude.
    case 6:
    case 9:
    case 12:
    case 15: secondsRule(60.0); break;
    // Latitude degrees end at 90 and longitude degrees at 180; minutes may reach 60. The limits
    // themselves are accepted.
    case 4:
    case 7: cap(90); break;
    case 10:
    case 13: cap(180); break;
    case 5:
    case 8:
    case 11:
    case 14: cap(60); break;
    default: break;
    }
    // Looks at the text the earlier corrections have left. A letter of any script resets the whole
    // field, so "12a" in a minutes field becomes "0". Fields with other tags may hold words.
    if (tag >= 1 && tag <= 19 && field->text().contains(QRegularExpression(QStringLiteral("\\p{L}"))))
        field->setText(QStringLiteral("0"));
    updateCriteriaSummary();
}

// The album name can be edited only while its check box is ticked. The other senders need nothing
// but a new summary.
void QVSVPhotoView::basicAction(QAbstractButton* sender)
{
    if (sender->property("tag").toInt() == kAlbumCheckTag) {
        ui_->iPhotoAlbumFld->setReadOnly(!sender->isChecked());
        ui_->iPhotoAlbumFld->setEnabled(sender->isChecked());
        if (sender->isChecked())
            ui_->iPhotoAlbumFld->selectAll();
    }
    updateCriteriaSummary();
}

void QVSVPhotoView::appsSupportWasTouched(const QVariantMap& info)
{
    const LibraryChoice choice = LibraryChoice::fromUserInfo(info);
    // The rows stay usable only for a library of pictures alone; a choice that also includes music
    // or mail switches them off.
    const bool rows = choice.isImage && !choice.isMusic && !choice.isMail;
    // The options ask for more: a picture library of another type leaves the rows on but these two
    // off.
    const bool options = rows && choice.type == kIPhotoType;
    // The two lists are matched by position, with the iPhoto options at places 2 and 3. The base
    // class also saves and restores in this order, so both lists have to change together.
    followLibraryChoice(choice,
                        {ui_->dateTakenCheck, ui_->cameraModelCheck, ui_->iPhotoDeadRecsCheck, ui_->iPhotoAlbumCheck,
                         ui_->locationCheck, ui_->pixelSizeCheck, ui_->lookAlikeCheck},
                        {rows, rows, options, options, rows, rows, rows});
    // A message without a check box leaves the earlier one in place.
    if (choice.checkBtn)
        iPhotoCheck_ = choice.checkBtn;
    if (choice.type == kIPhotoType) {
        // Messages about other libraries do not touch this flag. It is set before the controls are
        // updated, because optionControlsDict() copies it.
        isiPhoto_ = choice.isChecked;
        if (!ui_->optionsTriangle->isChecked())
            updateCheckBtnName(kOptionsRow);
    }
    enableControls();
}

void QVSVPhotoView::restoreLocation(const QVariantMap& nested)
{
    // Without a saved tolerance the fields are set to zero, so no value from earlier criteria
    // stays behind.
    const bool tolerance = boolOf(nested, isTolerance);
    const int degrees = tolerance ? intOf(nested, toleranceDegressValue) : 0;
    const int minutes = tolerance ? intOf(nested, toleranceMinutesValue) : 0;
    const double seconds = tolerance ? doubleOf(nested, toleranceSecondValue) : 0.0;
    ui_->locationSameDegressFld->setText(QString::number(degrees));
    ui_->locationSameMinutesFld->setText(QString::number(minutes));
    ui_->locationSameSecsFld->setText(QString::number(seconds, 'f', 2));
    // For 7.25 seconds the field shows "7.25" and the stepper takes 7. The signals are blocked
    // because stepperAction would otherwise write "7.000" over the field just set.
    for (auto [stepper, value] : {std::pair{ui_->locationDegressStep, degrees}, {ui_->locationMinutesStep, minutes},
                                  {ui_->locationSecsStep, int(seconds)}}) {
        const QSignalBlocker quiet(stepper);
        stepper->setValue(value);
    }
    const int mode = modeOfStruct(nested);
    selectMatrixCell(ui_->locationMtx, mode);
    // Only mode 2 compares with given coordinates; in the other modes there is nothing further to
    // put back.
    if (mode != 2)
        return;
    struct Coordinate {
        QAbstractButton* check;
        QString prefix;
        QComboBox* op;
        QComboBox* hemisphere;
        QLineEdit* first[3];
        QLineEdit* second[3];
    };
    // Both coordinates go through the same loop. The prefix is the beginning of their keys, so it
    // must be spelled as in the saved criteria.
    const Coordinate coordinates[] = {
        {ui_->locationLatCheck, QStringLiteral("latitude"), ui_->locationLatPopup1, ui_->locationLatCardPopup,
         {ui_->locationLatDegressFld1, ui_->locationLatMinutesFld1, ui_->locationLatSecsFld1},
         {ui_->locationLatDegressFld2, ui_->locationLatMinutesFld2, ui_->locationLatSecsFld2}},
        {ui_->locationLonCheck, QStringLiteral("longitude"), ui_->locationLonPopup1, ui_->locationLonCardPopup,
         {ui_->locationLonDegressFld1, ui_->locationLonMinutesFld1, ui_->locationLonSecsFld1},
         {ui_->locationLonDegressFld2, ui_->locationLonMinutesFld2, ui_->locationLonSecsFld2}}};
    for (const Coordinate& c : coordinates) {
        const bool tested = boolOf(nested, c.prefix == QStringLiteral("latitude") ? isLatitude : isLongitude);
        c.check->setChecked(tested);
        // An untested coordinate is unticked but keeps its operator and numbers.
        if (!tested)
            continue;
        // Joins prefix and ending: "latitude" with "BetDegressValue" gives
        // "latitudeBetDegressValue".
        const auto key = [&](const char* rest) -> QString { return c.prefix + QLatin1String(rest); };
        const int which = intOf(nested, key("WhichItem"));
        selectPopupItemWithTag(c.op, which);
        // The hemisphere is saved as text and looked up among the items. A text that is not found
        // gives -1, and the present choice stays.
        const int hemisphere = c.hemisphere->findText(stringOf(nested, key("Ref")));
        if (hemisphere >= 0)
            c.hemisphere->setCurrentIndex(hemisphere);
        c.first[0]->setText(QString::number(intOf(nested, key("DegressValue"))));
        c.first[1]->setText(QString::number(intOf(nested, key("MinutesValue"))));
        c.first[2]->setText(QString::number(doubleOf(nested, key("SecondValue")), 'f', 3));
        // Upper values are read for operators 7 and 8 only; for the others the hidden fields keep
        // what they hold.
        if (isRange(which)) {
            c.second[0]->setText(QString::number(intOf(nested, key("BetDegressValue"))));
            c.second[1]->setText(QString::number(intOf(nested, key("BetMinutesValue"))));
            c.second[2]->setText(QString::number(doubleOf(nested, key("BetSecondValue")), 'f', 3));
        }
        // The operator was chosen from code, so the second fields have to be shown or hidden here.
        popupsAction(c.op);
    }
}

// Puts saved criteria back row by row. A row's flag sets its tick, and its details are read only
// if the flag is set and they were saved. The base class is called once the widgets hold their
// values.
void QVSVPhotoView::setButtonsValues(const QVariantMap& criteria)
{
    // Date taken.
    setDateRowValues(criteria, isDateTaken, dateTakenStruct, dateTakenRow());
    // Place taken.
    ui_->locationCheck->setChecked(boolOf(criteria, isLocationTaken));
    if (boolOf(criteria, isLocationTaken) && criteria.contains(locationTakenStruct))
        restoreLocation(dictOf(criteria, locationTakenStruct));
    // Pixel size.
    ui_->pixelSizeCheck->setChecked(boolOf(criteria, isPixelsSize));
    if (boolOf(criteria, isPixelsSize) && criteria.contains(pixelsSizeStruct)) {
        const QVariantMap nested = dictOf(criteria, pixelsSizeStruct);
        const int mode = modeOfStruct(nested);
        selectMatrixCell(ui_->pixelSizeMtx, mode);
        // Outside mode 2 the row compares files with each other, so what comes back is which
        // dimensions take part, not numbers.
        if (mode != 2) {
            ui_->pixelSizeWidthSameCheck->setChecked(boolOf(nested, isSameWidth));
            ui_->pixelSizeHeightSameCheck->setChecked(boolOf(nested, isSameHeight));
        } else {
            const int which = intOf(nested, whichItem);
            selectPopupItemWithTag(ui_->pixelSizePopup, which);
            // Each stored number goes back into its field whether or not its dimension is tested, so that a
            // "height only" row keeps the first width it was saved with and stays valid.
            const auto restore = [&](QAbstractButton* check, const QString& flag, QLineEdit* first, const QString& value,
                                     QLineEdit* second, const QString& between) {
                check->setChecked(boolOf(nested, flag));
                // With width unticked but saved as 800, the field still gets "800". Unticked and
                // saved as 0, or not saved at all, it keeps its present text.
                if (check->isChecked() || intOf(nested, value) > 0)
                    first->setText(QString::number(intOf(nested, value)));
                // The upper value also needs a range operator; with operator 1 it is passed over
                // even if a number was saved.
                if (isRange(which) && (check->isChecked() || intOf(nested, between) > 0))
                    second->setText(QString::number(intOf(nested, between)));
            };
            restore(ui_->pixelSizeWidthCheck, isWidth, ui_->pixelSizeWidthFld1, criteria_keys::width, ui_->pixelSizeWidthFld2,
                    widthBetween);
            restore(ui_->pixelSizeHeightCheck, isHeight, ui_->pixelSizeHeightFld1, criteria_keys::height, ui_->pixelSizeHeightFld2,
                    heightBetween);
            // Setting the operator from code emits no activated signal, so the upper fields are
            // shown or hidden here.
            popupsAction(ui_->pixelSizePopup);
        }
    }
    // Camera.
    ui_->cameraModelCheck->setChecked(boolOf(criteria, isCameraModel));
    if (boolOf(criteria, isCameraModel) && criteria.contains(cameraModelStruct)) {
        const QVariantMap nested = dictOf(criteria, cameraModelStruct);
        selectMatrixCell(ui_->cameraModelMakeMtx, intOf(nested, cameraWhichItem));
        const int mode = modeOfStruct(nested);
        selectMatrixCell(ui_->cameraModelMtx, mode);
        // The text and its operator have a meaning only in mode 2; in other modes both stay as
        // they were.
        if (mode == 2) {
            ui_->cameraModelFld->setText(stringOf(nested, string));
            selectPopupItemWithTag(ui_->cameraModelPopup, intOf(nested, whichItem));
        }
    }
    // Pictures that look alike.
    ui_->lookAlikeCheck->setChecked(boolOf(criteria, isLookAlike));
    if (boolOf(criteria, isLookAlike) && criteria.contains(lookAlikeStruct))
        selectPopupItemWithTag(ui_->lookAlikePopup, intOf(dictOf(criteria, lookAlikeStruct), tolerance));
    // Options.
    if (criteria.contains(photoOptionsStruct)) {
        // The options have no flag of their own: they are put back whenever they were saved,
        // whichever rows are ticked.
        const QVariantMap options = dictOf(criteria, photoOptionsStruct);
        ui_->iPhotoDeadRecsCheck->setChecked(boolOf(options, isReportDeads));
        ui_->iPhotoAlbumCheck->setChecked(boolOf(options, isCreateAlbum));
        // Only a stored string replaces the album name, so a missing or differently typed value
        // does not blank the field.
        if (options.value(albumName).typeId() == QMetaType::QString)
            ui_->iPhotoAlbumFld->setText(options.value(albumName).toString());
    }
    QVSVCriteriaPane::setButtonsValues(criteria);
    // The make cell was selected from code, which emits no idClicked signal, so the camera titles
    // are filled again here.
    setCameraModelMtxTitle();
}

QList<QButtonGroup*> QVSVPhotoView::criterionMatrices() const
{
    // The look-alike and options rows have no mode matrix, so a "same" or "unique" message from
    // another pane does not reach them.
    return {ui_->dateTakenMtx, ui_->locationMtx, ui_->pixelSizeMtx, ui_->cameraModelMtx};
}

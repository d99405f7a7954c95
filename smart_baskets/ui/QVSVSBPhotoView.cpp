/*
 * Runs the photo pane of the criteria sheet, turning its rows of controls into saved criteria and
 * saved criteria back into controls. The constructor takes the controls from the form, reads the
 * phrase pieces out of it, connects the signals and then brings the rows to their starting state,
 * in that order. A user's change enables, shows or corrects the controls that depend on it and
 * ends in criteriaChanged. Two groups are shared between rows: the tolerance serves latitude and
 * longitude, and one comparison popup serves width and height. The settingText flag stops a
 * stepper from overwriting the text that has just set it.
 */
#include "smart_baskets/ui/QVSVSBPhotoView.h"

#include "core/ui_text/QVDateUtilities.h"
#include "platform/system.h"
#include "smart_baskets/SmartBasketPaneRows.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "ui_SBPhotoView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace sbcriteria;
using namespace sb_parts;

namespace {

// Both range choices take a second bound, so the date, coordinate and pixel rows show or hide
// their second fields by this test.
bool isBetween(int tag) { return tag == kRangeBetween || tag == kRangeNotBetween; }

}  // namespace

QVSVSBPhotoView::QVSVSBPhotoView(QWidget* parent) : QVSVSBPane(parent), ui_(std::make_unique<Ui::SBPhotoView>())
{
    // The form must be built first: the pointers copied below are null or dangling until setupUi
    // has created the widgets.
    ui_->setupUi(this);
    adoptLoadedControls();
    dateTakenCheck = ui_->dateTakenCheck;
    dateTakenPopup = ui_->dateTakenPopup;
    dateTakenFld1 = ui_->dateTakenFld1;
    dateTakenAnd = ui_->dateTakenAnd;
    dateTakenFld2 = ui_->dateTakenFld2;
    locationLat = {ui_->locationLatCheck,       ui_->locationLatPopup1,     ui_->locationLatDegressFld1,
                   ui_->locationLatMinutesFld1, ui_->locationLatSecsFld1,   ui_->locationLatCardPopup,
                   ui_->locationLatAnd,         ui_->locationLatDegressFld2, ui_->locationLatMinutesFld2,
                   ui_->locationLatSecsFld2,
                   {ui_->locationLatDegressTxt2, ui_->locationLatMinutesTxt2, ui_->locationLatSecsTxt2}};
    locationLon = {ui_->locationLonCheck,       ui_->locationLonPopup1,     ui_->locationLonDegressFld1,
                   ui_->locationLonMinutesFld1, ui_->locationLonSecsFld1,   ui_->locationLonCardPopup,
                   ui_->locationLonAnd,         ui_->locationLonDegressFld2, ui_->locationLonMinutesFld2,
                   ui_->locationLonSecsFld2,
                   {ui_->locationLonDegressTxt2, ui_->locationLonMinutesTxt2, ui_->locationLonSecsTxt2}};
    locationToleranceDegressFld = ui_->locationToleranceDegressFld;
    locationToleranceMinutesFld = ui_->locationToleranceMinutesFld;
    locationToleranceSecsFld = ui_->locationToleranceSecsFld;
    locationDegressStep = ui_->locationDegressStep;
    locationMinutesStep = ui_->locationMinutesStep;
    locationSecsStep = ui_->locationSecsStep;
    pixelSizeWidthCheck = ui_->pixelSizeWidthCheck;
    pixelSizeHeightCheck = ui_->pixelSizeHeightCheck;
    pixelSizePopup = ui_->pixelSizePopup;
    pixelSizeWidthFld1 = ui_->pixelSizeWidthFld1;
    pixelSizeWidthFld2 = ui_->pixelSizeWidthFld2;
    pixelSizeHeightFld1 = ui_->pixelSizeHeightFld1;
    pixelSizeHeightFld2 = ui_->pixelSizeHeightFld2;
    pixelSizeWidthAnd = ui_->pixelSizeWidthAnd;
    pixelSizeHeightAnd = ui_->pixelSizeHeightAnd;
    orientationCheck = ui_->orientationCheck;
    orientationPopup1 = ui_->orientationPopup1;
    orientationPopup2 = ui_->orientationPopup2;
    cameraMakeCheck = ui_->cameraMakeCheck;
    cameraMakePopup = ui_->cameraMakePopup;
    cameraMakeFld = ui_->cameraMakeFld;
    cameraModelCheck = ui_->cameraModelCheck;
    cameraModelPopup = ui_->cameraModelPopup;
    cameraModelFld = ui_->cameraModelFld;
    // Runs while the fields still hold the texts of the form, because three of them carry phrase
    // pieces that are read and then cleared here.
    initializeNamesDicts();
    installDisclosure(ui_->dateTakenTriangle, ui_->dateTakenTitle, ui_->dateTakenView);
    installDisclosure(ui_->pixelSizeTriangle, ui_->pixelSizeTitle, ui_->pixelSizeView);
    installDisclosure(ui_->cameraModelTriangle, ui_->cameraModelTitle, ui_->cameraModelView);

    // The order matters: criteriaValue passes this list to writeRows beside a table in the same
    // order, and that table names no check box itself. A new row has to go into both at the same
    // position.
    checks = {dateTakenCheck, locationLat.check, locationLon.check, pixelSizeWidthCheck, pixelSizeHeightCheck,
              orientationCheck, cameraMakeCheck, cameraModelCheck};
    for (QCheckBox* box : checks)
        connect(box, &QCheckBox::toggled, this, [this, box] { checksAction(box); });
    // These popups change which controls are visible, so they listen to currentIndexChanged, which
    // also fires when code selects an item. The popup's tag property picks the case in
    // popupsAction: 0 for the date, 1 for latitude, 2 for longitude, 3 or 4 for the pixel size.
    for (QComboBox* p : {dateTakenPopup, locationLat.popup1, locationLon.popup1, pixelSizePopup})
        connect(p, &QComboBox::currentIndexChanged, this, [this, p] { popupsAction(p->property("tag").toInt()); });
    // Nothing else in the pane depends on these choices, so they report directly. The activated
    // signal fires for the user's choice only, which keeps restoring them silent.
    for (QComboBox* p : {locationLat.cardPopup, locationLon.cardPopup, orientationPopup1, orientationPopup2,
                         cameraMakePopup, cameraModelPopup})
        connect(p, &QComboBox::activated, this, &QVSVSBPane::criteriaChanged);
    for (QSpinBox* step : {locationDegressStep, locationMinutesStep, locationSecsStep})
        connect(step, &QSpinBox::valueChanged, this, [this, step] { stepperAction(step->property("tag").toInt()); });
    // textEdited is emitted for typing but not for setText, so the texts written by the steppers,
    // by the date popup and by a restore do not come back through textDidChange.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { textDidChange(edit); });
    // No signal has fired yet for the state the form was loaded with, so each row is brought in
    // line with its box by hand.
    for (QCheckBox* box : checks)
        checksAction(box);
    // Hides the second bounds that the initial choices do not need. Tag 4 is left out because it
    // shares the branch of tag 3.
    for (int tag : {0, 1, 2, 3})
        popupsAction(tag);
}

// Defined here and not in the header because unique_ptr needs the complete Ui::SBPhotoView to
// delete it, and the header only declares that type.
QVSVSBPhotoView::~QVSVSBPhotoView() = default;

QList<QWidget*> QVSVSBPhotoView::toleranceControls() const
{
    return {locationToleranceDegressFld, locationToleranceMinutesFld, locationToleranceSecsFld,
            locationDegressStep,         locationMinutesStep,         locationSecsStep};
}

// Gives the controls that belong to one row alone. The tolerance controls and the pixel size popup
// are left out, since switching off one row would otherwise disable them for the other row as
// well; checksAction handles them separately. An unknown box gives an empty list.
QList<QWidget*> QVSVSBPhotoView::rowControls(QCheckBox* box) const
{
    const auto coordinate = [](const Coordinate& c) -> QList<QWidget*> {
        return {c.popup1, c.degrees1, c.minutes1, c.seconds1, c.cardPopup, c.degrees2, c.minutes2, c.seconds2};
    };
    if (box == dateTakenCheck)
        return {dateTakenPopup, dateTakenFld1, dateTakenFld2};
    if (box == locationLat.check)
        return coordinate(locationLat);
    if (box == locationLon.check)
        return coordinate(locationLon);
    if (box == pixelSizeWidthCheck)
        return {pixelSizeWidthFld1, pixelSizeWidthFld2};
    if (box == pixelSizeHeightCheck)
        return {pixelSizeHeightFld1, pixelSizeHeightFld2};
    if (box == orientationCheck)
        return {orientationPopup1, orientationPopup2};
    if (box == cameraMakeCheck)
        return {cameraMakePopup, cameraMakeFld};
    if (box == cameraModelCheck)
        return {cameraModelPopup, cameraModelFld};
    return {};
}

// Brings the enabled state of a row in line with its box. The shared controls are worked out anew
// on each call, whichever box was the sender, so the result does not depend on the order in which
// boxes are handled.
void QVSVSBPhotoView::checksAction(QCheckBox* sender)
{
    followCheck(rowControls(sender), isOn(sender));
    // Controls shared by two rows stay usable while either row is on.
    followCheck(toleranceControls(), isOn(locationLat.check) || isOn(locationLon.check));
    pixelSizePopup->setEnabled(isOn(pixelSizeWidthCheck) || isOn(pixelSizeHeightCheck));
    // The row's controls, the first date field among them, have just followed the box. The popup's
    // rule has to be applied afterwards, or the field would stay open to typing while today or
    // yesterday is chosen.
    if (sender == dateTakenCheck)
        popupsAction(0);
    emit criteriaChanged();
}

// Fits one row to the comparison chosen in its popup. It is also called directly after a restore,
// because currentIndexChanged stays silent when the popup already shows the wanted item.
void QVSVSBPhotoView::popupsAction(int tag)
{
    switch (tag) {
    case 0: {
        const int op = tagOf(dateTakenPopup);
        dateTakenAnd->setVisible(isBetween(op));
        dateTakenFld2->setVisible(isBetween(op));
        // Today and yesterday are worked out at this moment, so a basket saved with "today" shows
        // the current day when it is opened later, not the date stored with it. The field is then
        // locked, as the popup decides its content.
        if (op == kDateToday || op == kDateYesterday) {
            QVDateUtilities& dates = QVDateUtilities::sharedControl();
            QString day = op == kDateToday ? dates.localeTodayString() : dates.localeYesterdayString();
            if (dates.isValidStringDate(day, 1)) {
                dateTakenFld1->setText(day);
                dateTakenFld1->setEnabled(false);
            } else {
                // The computed day was not accepted as a date, so the field keeps its text and can
                // be typed in as long as the row is on.
                dateTakenFld1->setEnabled(isOn(dateTakenCheck));
            }
        } else {
            dateTakenFld1->setEnabled(isOn(dateTakenCheck));
        }
        break;
    }
    case 1:
    case 2: {
        // Only the second bound is switched here. The hemisphere popup stays visible in either
        // case, since one choice serves both bounds.
        Coordinate& row = tag == 1 ? locationLat : locationLon;
        const bool between = isBetween(tagOf(row.popup1));
        for (QWidget* w : QList<QWidget*>{row.andText, row.degrees2, row.minutes2, row.seconds2})
            w->setVisible(between);
        for (QLabel* unit : row.secondUnits)
            unit->setVisible(between);
        break;
    }
    case 3:
    case 4: {
        // Width and height share the popup, so both second fields appear or vanish together, even
        // if only one of the two boxes is on.
        const bool between = isBetween(tagOf(pixelSizePopup));
        for (QWidget* w : QList<QWidget*>{pixelSizeWidthAnd, pixelSizeWidthFld2, pixelSizeHeightAnd, pixelSizeHeightFld2})
            w->setVisible(between);
        break;
    }
    default:
        break;
    }
    emit criteriaChanged();
}

// Copies a stepper's value into its tolerance field. The steppers hold whole numbers, so a step of
// the seconds replaces a typed fraction: with 12.345 in the field and 12 in the stepper, one step
// up writes 13.000.
void QVSVSBPhotoView::stepperAction(int tag)
{
    // The stepper is being set from the text, which is already right; the caller reports the
    // change itself where that is needed.
    if (settingText)
        return;
    if (tag == 1)
        locationToleranceDegressFld->setText(QString::number(locationDegressStep->value()));
    else if (tag == 2)
        locationToleranceMinutesFld->setText(QString::number(locationMinutesStep->value()));
    else if (tag == 3)
        locationToleranceSecsFld->setText(QString::asprintf("%1.3f", double(locationSecsStep->value())));
    emit criteriaChanged();
}

// Corrects what was typed, then passes it on to the matching stepper. Tags 1, 2 and 3 are the
// tolerance's degrees, minutes and seconds; other fields have no stepper and hand 0 to
// typedPhotoField as the maximum.
void QVSVSBPhotoView::textDidChange(QLineEdit* edit)
{
    const int tag = edit->property("tag").toInt();
    QSpinBox* step = tag == 1 ? locationDegressStep : tag == 2 ? locationMinutesStep : tag == 3 ? locationSecsStep : nullptr;
    const sb_rows::TypedField typed = sb_rows::typedPhotoField(tag, edit->text(), step ? step->maximum() : 0);
    // Written back only if it differs, because setText moves the cursor to the end and would
    // disturb typing in the middle of the text.
    if (typed.text != edit->text())
        edit->setText(typed.text);
    if (typed.beep)
        pl::beep();
    if (step) {
        // The stepper takes just the whole part, so 12.345 sets it to 12. Without the flag,
        // stepperAction would answer that change by writing 12.000 over the text the user is
        // typing.
        settingText = true;
        step->setValue(std::min(step->maximum(), int(doubleValueOfText(edit->text()))));
        settingText = false;
    }
    emit criteriaChanged();
}

// Collects the rows into criteria. Each table entry pairs a criterion's keys with a function, so a
// row's controls are read when writeRows calls that function and not while the table is built.
void QVSVSBPhotoView::criteriaValue(QVariantMap& criteria)
{
    const RowEnvironment environment = RowEnvironment::standard();
    // Read once and given to both coordinate rows, so latitude and longitude are converted with
    // the same tolerance.
    const sb_rows::Tolerance tolerance{locationToleranceDegressFld->text(), locationToleranceMinutesFld->text(),
                                       locationToleranceSecsFld->text()};
    // The second bound is passed along whatever the comparison is, even while its fields are
    // hidden; coordinateRow receives the popup's tag to tell the cases apart. The hemisphere goes
    // in as the text displayed in its popup, and the restore looks it up by that text.
    const auto coordinate = [&](const Coordinate& c, const CoordinateKeys& keys) {
        return sb_rows::coordinateRow(keys, tolerance, tagOf(c.popup1),
                                      {c.degrees1->text(), c.minutes1->text(), c.seconds1->text()},
                                      c.cardPopup->currentText(),
                                      {c.degrees2->text(), c.minutes2->text(), c.seconds2->text()});
    };
    const RowConversion table[] = {
        {kDateTaken, [&] { return sb_rows::dateRow(tagOf(dateTakenPopup), dateTakenFld1->text(), dateTakenFld2->text(), environment); }},
        {kLatitude, [&] { return coordinate(locationLat, kLatitudeKeys); }},
        {kLongitude, [&] { return coordinate(locationLon, kLongitudeKeys); }},
        {kPixelsWidth, [&] {
             // Takes its comparison from the popup that the height row reads too, so the two rows
             // cannot differ in it.
             return sb_rows::pixelRow(kWidthKey, kWidthBetweenKey, tagOf(pixelSizePopup), pixelSizeWidthFld1->text(),
                                      pixelSizeWidthFld2->text());
         }},
        {kPixelsHeight, [&] {
             return sb_rows::pixelRow(kHeightKey, kHeightBetweenKey, tagOf(pixelSizePopup), pixelSizeHeightFld1->text(),
                                      pixelSizeHeightFld2->text());
         }},
        {kOrientation, [&] { return sb_rows::Row(sb_rows::orientationRow(tagOf(orientationPopup1), tagOf(orientationPopup2))); }},
        {kCameraMake, [&] { return sb_rows::textRow(tagOf(cameraMakePopup), cameraMakeFld->text()); }},
        {kCameraModel, [&] { return sb_rows::textRow(tagOf(cameraModelPopup), cameraModelFld->text()); }}};
    writeRows(criteria, table, checks);
}

// Puts saved criteria back into the rows. For each row, restoreRow receives one function that
// fills the controls from the saved map and one that runs checksAction for the box, so that the
// enabled state can follow the restored tick.
void QVSVSBPhotoView::setButtonsValues(const QVariantMap& criteria)
{
    const auto restore = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<void(const QVariantMap&)>& set) {
        restoreRow(criteria, keys, box, set, [this, box] { checksAction(box); });
    };
    restore(kDateTaken, dateTakenCheck, [this](const QVariantMap& s) {
        dateTakenFld1->setText(s.value(kDateKey).toString());
        const int op = s.value(kWhichItemKey).toInt();
        selectTag(dateTakenPopup, op);
        if (isBetween(op))
            dateTakenFld2->setText(s.value(kBetweenDateKey).toString());
        // Comes last so that it sees the restored comparison: it shows the second field for a
        // range and replaces the saved date if the choice is today or yesterday.
        popupsAction(0);
    });
    // Builds the function that restores one coordinate row. The row is held by reference, which is
    // sound because it is a member of the pane, while the keys are copied into the function.
    const auto coordinate = [this](Coordinate& c, const CoordinateKeys& keys, int tag) {
        return [this, &c, keys, tag](const QVariantMap& s) {
            const int op = s.value(keys.whichItem).toInt();
            selectTag(c.popup1, op);
            // A text that the popup does not contain gives -1, which leaves the popup with nothing
            // selected.
            c.cardPopup->setCurrentIndex(c.cardPopup->findText(s.value(keys.ref).toString()));
            // A value missing from the map reads as 0, so the field shows 0 and not an empty text.
            // Seconds get three decimals: 7.5 becomes 7.500.
            c.degrees1->setText(QString::number(s.value(keys.degrees).toInt()));
            c.minutes1->setText(QString::number(s.value(keys.minutes).toInt()));
            c.seconds1->setText(QString::asprintf("%1.3f", s.value(keys.seconds).toDouble()));
            if (isBetween(op)) {
                c.degrees2->setText(QString::number(s.value(keys.betweenDegrees).toInt()));
                c.minutes2->setText(QString::number(s.value(keys.betweenMinutes).toInt()));
                c.seconds2->setText(QString::asprintf("%1.3f", s.value(keys.betweenSeconds).toDouble()));
            }
            popupsAction(tag);
        };
    };
    restore(kLatitude, locationLat.check, coordinate(locationLat, kLatitudeKeys, 1));
    restore(kLongitude, locationLon.check, coordinate(locationLon, kLongitudeKeys, 2));
    // The shared tolerance comes from the last of the two rows that is on and has one.
    for (const CriterionKeys& keys : {kLatitude, kLongitude}) {
        const QVariantMap s = criteria.value(keys.structKey).toMap();
        if (!criteria.value(keys.flag).toBool() || !s.value(kIsToleranceKey).toBool())
            continue;
        // Keeps the steppers from rewriting the fields filled here. With 12.5 saved seconds the
        // field shows 12.50 and the stepper is set to 12; unguarded, stepperAction would turn the
        // field into 12.000.
        settingText = true;
        locationToleranceDegressFld->setText(QString::number(s.value(kToleranceDegressValueKey).toInt()));
        locationToleranceMinutesFld->setText(QString::number(s.value(kToleranceMinutesValueKey).toInt()));
        locationToleranceSecsFld->setText(QString::asprintf("%1.2f", s.value(kToleranceSecondValueKey).toDouble()));
        locationDegressStep->setValue(s.value(kToleranceDegressValueKey).toInt());
        locationMinutesStep->setValue(s.value(kToleranceMinutesValueKey).toInt());
        locationSecsStep->setValue(int(s.value(kToleranceSecondValueKey).toDouble()));
        settingText = false;
    }
    // Both pixel rows select their saved comparison in the one shared popup. If both are restored,
    // the height row comes second and its choice stays, which makes no difference for criteria
    // collected by this pane, as both rows were read from the same popup.
    const auto pixels = [this](QLineEdit* f1, QLineEdit* f2, const QString& key, const QString& betweenKey) {
        return [this, f1, f2, key, betweenKey](const QVariantMap& s) {
            const int op = s.value(kWhichItemKey).toInt();
            selectTag(pixelSizePopup, op);
            f1->setText(QString::number(s.value(key).toInt()));
            if (isBetween(op))
                f2->setText(QString::number(s.value(betweenKey).toInt()));
            popupsAction(3);
        };
    };
    restore(kPixelsWidth, pixelSizeWidthCheck, pixels(pixelSizeWidthFld1, pixelSizeWidthFld2, kWidthKey, kWidthBetweenKey));
    restore(kPixelsHeight, pixelSizeHeightCheck, pixels(pixelSizeHeightFld1, pixelSizeHeightFld2, kHeightKey, kHeightBetweenKey));
    restore(kOrientation, orientationCheck, [this](const QVariantMap& s) {
        selectTag(orientationPopup1, s.value(kWhichItemKey).toInt());
        selectTag(orientationPopup2, s.value(kWhichItem2Key).toInt());
    });
    const auto text = [](QComboBox* p, QLineEdit* f) {
        return [p, f](const QVariantMap& s) {
            f->setText(s.value(kStringKey).toString());
            selectTag(p, s.value(kWhichItemKey).toInt());
        };
    };
    restore(kCameraMake, cameraMakeCheck, text(cameraMakePopup, cameraMakeFld));
    restore(kCameraModel, cameraModelCheck, text(cameraModelPopup, cameraModelFld));
}

// Enables or disables the row boxes except that of the orientation, which keeps its state. Each
// row is then refreshed by hand, because setEnabled does not emit toggled.
void QVSVSBPhotoView::folderOptionWasTouched(bool enable)
{
    for (QCheckBox* box : checks) {
        if (box != orientationCheck)
            box->setEnabled(enable);
        checksAction(box);
    }
}

// Builds the phrase pieces for the rows. The index is the row's place in allDicts, so 0 is the
// date taken and 7 the camera model; the orientation, 5, gets no pieces here. The form supplies
// the texts through fields that are cleared at the end, so a second call would read empty pieces.
void QVSVSBPhotoView::initializeNamesDicts()
{
    namespace pk = sbpane::phrase_keys;
    const QString invalid = cameraMakeFld->text();
    const QString mustBeGreater = dateTakenFld2->text();
    const QString invalidNumber = pixelSizeWidthFld1->text();
    const QString andText = dateTakenAnd->text();
    dictNamesViews[0] = {{pk::invalidString, invalid}, {pk::MustBeGreater, mustBeGreater}, {pk::ExtraStr, andText}};
    for (int row : {1, 2})
        dictNamesViews[row] = {{pk::invalidString, invalid}, {pk::MustBeGreater, mustBeGreater},
                               {pk::invalidNumber, invalidNumber}, {pk::ExtraStr, andText}};
    // The box's title opens the width and height sentences, a word apart from the row's title that follows it.
    const QString pixelsOpening = ui_->pixelSizeTitle->text().toLower() + u' ';
    for (int row : {3, 4})
        dictNamesViews[row] = {{pk::invalidString, invalid}, {pk::MustBeGreater, mustBeGreater},
                               {pk::invalidNumber, invalidNumber}, {pk::ExtraStr, pixelsOpening}};
    // The camera rows compare text and have no second bound, so the "must be greater" piece and
    // the extra word are empty.
    for (int row : {6, 7})
        dictNamesViews[row] = {{pk::invalidString, invalid}, {pk::MustBeGreater, QString()}, {pk::ExtraStr, QString()}};
    // The pieces are read once; the fields that kept them start empty.
    for (QLineEdit* field : {cameraMakeFld, dateTakenFld2, pixelSizeWidthFld1})
        field->clear();
}

// Describes a coordinate row together with what it shares with the other one. The other row's box
// goes along as extraCheck, beside the tolerance controls that stay usable while either box is on.
SBRowWidgets QVSVSBPhotoView::coordinateControlsDict(int controlsTag, const Coordinate& c, const Coordinate& other) const
{
    using namespace sbpane::keys;
    SBRowWidgets row = rowOf(controlsTag, c.check,
                             {{field(1), c.degrees1},
                              {field(2), c.minutes1},
                              {field(3), c.seconds1},
                              {field(4), c.degrees2},
                              {field(5), c.minutes2},
                              {field(6), c.seconds2},
                              {popup(1), c.popup1},
                              {popup(2), c.cardPopup},
                              {stringField(1), ui_->locationDegressTxt},
                              {stringField(2), ui_->locationMinutesTxt},
                              {stringField(3), ui_->locationSecsTxt},
                              {stringField(4), c.andText}});
    row.extraCheck = other.check;
    // These keys are numbered from 1 again: field(1) is the tolerance's degrees here but the first
    // bound's degrees in the row itself, so the two maps must be kept apart.
    row.controlInCommon = {{field(1), locationToleranceDegressFld},
                           {field(2), locationToleranceMinutesFld},
                           {field(3), locationToleranceSecsFld},
                           {step(1), locationDegressStep},
                           {step(2), locationMinutesStep},
                           {step(3), locationSecsStep},
                           {stringField(1), ui_->locationToleranceTxt}};
    return row;
}

SBRowWidgets QVSVSBPhotoView::pixelsControlsDict(int controlsTag, QCheckBox* check, QLineEdit* fld1, QLineEdit* fld2,
                                                 QLabel* andText, QCheckBox* other) const
{
    using namespace sbpane::keys;
    SBRowWidgets row = rowOf(controlsTag, check, {{field(1), fld1}, {field(2), fld2}, {stringField(1), andText}});
    // The comparison popup is listed as common and not among the row's own controls, because the
    // width and height rows both depend on it.
    row.controlInCommon = {{popup(1), pixelSizePopup}};
    row.extraCheck = other;
    return row;
}

// Describes the whole pane in one value. The rows must stay in the order used for dictNamesViews:
// tags 35 to 42 go with indexes 0 to 7, so the camera make, 41, has its phrases at 6.
SBPaneDictionaries QVSVSBPhotoView::allDicts() const
{
    using namespace sbpane::keys;
    SBPaneDictionaries dicts;
    dicts.allControlsDicts = {
        rowOf(35, dateTakenCheck,
              {{field(1), dateTakenFld1}, {field(2), dateTakenFld2}, {popup(1), dateTakenPopup}, {stringField(1), dateTakenAnd}}),
        coordinateControlsDict(36, locationLat, locationLon),
        coordinateControlsDict(37, locationLon, locationLat),
        pixelsControlsDict(38, pixelSizeWidthCheck, pixelSizeWidthFld1, pixelSizeWidthFld2, pixelSizeWidthAnd,
                           pixelSizeHeightCheck),
        pixelsControlsDict(39, pixelSizeHeightCheck, pixelSizeHeightFld1, pixelSizeHeightFld2, pixelSizeHeightAnd,
                           pixelSizeWidthCheck),
        rowOf(40, orientationCheck, {{popup(1), orientationPopup1}, {popup(2), orientationPopup2}}),
        rowOf(41, cameraMakeCheck, {{field(1), cameraMakeFld}, {popup(1), cameraMakePopup}}),
        rowOf(42, cameraModelCheck, {{field(1), cameraModelFld}, {popup(1), cameraModelPopup}}),
    };
    dicts.allNamesDicts = dictNamesViews;
    dicts.name = paneName();
    dicts.senderViewTag = kPaneTag;
    return dicts;
}

#include "smart_baskets/ui/QVSVSBPhotoView.h"

#include "core/ui_text/QVDateUtilities.h"
#include "platform/system.h"
#include "smart_baskets/SmartBasketPaneRows.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace sbcriteria;
using namespace sb_parts;

namespace {

bool isBetween(int tag) { return tag == kRangeBetween || tag == kRangeNotBetween; }

QLineEdit* numberField(QWidget* box, const QString& name, const QString& key, int tag, int width = 44)
{
    QLineEdit* edit = field(box, name, key, width);
    edit->setProperty("tag", tag);
    return edit;
}

QSpinBox* stepper(QWidget* box, const QString& name, int tag, int maximum)
{
    auto* step = new QSpinBox(box);
    step->setObjectName(name);
    step->setProperty("tag", tag);
    step->setRange(0, maximum);
    step->setAccessibleName(text(name));
    step->setFixedWidth(22);
    return step;
}

}  // namespace

QVSVSBPhotoView::QVSVSBPhotoView(QWidget* parent) : QVSVSBPane(parent, QStringLiteral("photoView"), QStringLiteral("photo_pane"))
{
    auto* dateTakenView = new OptionBox(this, QStringLiteral("dateTakenView"), QStringLiteral("photo_date_box"));
    auto* pixelSizeView = new OptionBox(this, QStringLiteral("pixelSizeView"), QStringLiteral("photo_pixel_box"));
    auto* cameraModelView = new OptionBox(this, QStringLiteral("cameraModelView"), QStringLiteral("photo_camera_box"));
    for (OptionBox* box : {dateTakenView, pixelSizeView, cameraModelView})
        paneLayout()->addWidget(box);

    // Date and place taken.
    QWidget* b = dateTakenView->box();
    QGridLayout* g = dateTakenView->grid();
    dateTakenCheck = check(b, QStringLiteral("dateTakenCheck"), QStringLiteral("date_taken"), 0);
    dateTakenPopup = popup(b, QStringLiteral("dateTakenPopup"), dateOperators());
    dateTakenPopup->setProperty("tag", 0);
    dateTakenFld1 = field(b, QStringLiteral("dateTakenFld1"), QStringLiteral("date_taken"), 110);
    dateTakenAnd = label(b, QStringLiteral("dateTakenAnd"), QStringLiteral("and"));
    dateTakenFld2 = field(b, QStringLiteral("dateTakenFld2"), QStringLiteral("date_taken_end"), 110);
    g->addWidget(dateTakenCheck, 0, 0);
    g->addWidget(dateTakenPopup, 0, 1);
    auto* dates = new QHBoxLayout;
    dates->addWidget(dateTakenFld1);
    dates->addWidget(dateTakenAnd);
    dates->addWidget(dateTakenFld2);
    dates->addStretch(1);
    g->addLayout(dates, 0, 2);
    buildCoordinate(locationLat, b, g, 1, QStringLiteral("locationLat"), 1, {QStringLiteral("N"), QStringLiteral("S")}, 4);
    buildCoordinate(locationLon, b, g, 2, QStringLiteral("locationLon"), 2, {QStringLiteral("E"), QStringLiteral("W")}, 10);
    locationToleranceDegressFld = numberField(b, QStringLiteral("locationToleranceDegressFld"), QStringLiteral("tolerance_degrees"), 1);
    locationToleranceMinutesFld = numberField(b, QStringLiteral("locationToleranceMinutesFld"), QStringLiteral("tolerance_minutes"), 2);
    locationToleranceSecsFld = numberField(b, QStringLiteral("locationToleranceSecsFld"), QStringLiteral("tolerance_seconds"), 3, 56);
    locationDegressStep = stepper(b, QStringLiteral("locationDegressStep"), 1, 10);
    locationMinutesStep = stepper(b, QStringLiteral("locationMinutesStep"), 2, 59);
    locationSecsStep = stepper(b, QStringLiteral("locationSecsStep"), 3, 59);
    auto* tolerance = new QHBoxLayout;
    tolerance->addWidget(label(b, QStringLiteral("locationToleranceTxt"), QStringLiteral("tolerance")));
    tolerance->addWidget(locationToleranceDegressFld);
    tolerance->addWidget(locationDegressStep);
    tolerance->addWidget(label(b, QStringLiteral("locationDegressTxt"), QStringLiteral("degrees_mark")));
    tolerance->addWidget(locationToleranceMinutesFld);
    tolerance->addWidget(locationMinutesStep);
    tolerance->addWidget(label(b, QStringLiteral("locationMinutesTxt"), QStringLiteral("minutes_mark")));
    tolerance->addWidget(locationToleranceSecsFld);
    tolerance->addWidget(locationSecsStep);
    tolerance->addWidget(label(b, QStringLiteral("locationSecsTxt"), QStringLiteral("seconds_mark")));
    tolerance->addStretch(1);
    g->addLayout(tolerance, 3, 1, 1, 2);

    // Pixel size and orientation.
    b = pixelSizeView->box();
    g = pixelSizeView->grid();
    pixelSizeWidthCheck = check(b, QStringLiteral("pixelSizeWidthCheck"), QStringLiteral("pixel_width"), 3);
    pixelSizeHeightCheck = check(b, QStringLiteral("pixelSizeHeightCheck"), QStringLiteral("pixel_height"), 4);
    pixelSizePopup = popup(b, QStringLiteral("pixelSizePopup"), rangeOperators());
    pixelSizePopup->setProperty("tag", 3);
    pixelSizeWidthFld1 = numberField(b, QStringLiteral("pixelSizeWidthFld1"), QStringLiteral("pixel_width"), 16, 70);
    pixelSizeWidthFld2 = numberField(b, QStringLiteral("pixelSizeWidthFld2"), QStringLiteral("pixel_width_end"), 17, 70);
    pixelSizeHeightFld1 = numberField(b, QStringLiteral("pixelSizeHeightFld1"), QStringLiteral("pixel_height"), 18, 70);
    pixelSizeHeightFld2 = numberField(b, QStringLiteral("pixelSizeHeightFld2"), QStringLiteral("pixel_height_end"), 19, 70);
    pixelSizeWidthAnd = label(b, QStringLiteral("pixelSizeWidthAnd"), QStringLiteral("and"));
    pixelSizeHeightAnd = label(b, QStringLiteral("pixelSizeHeightAnd"), QStringLiteral("and"));
    g->addWidget(pixelSizePopup, 0, 1);
    const auto pixelLine = [&](int line, QCheckBox* box, QLineEdit* f1, QLabel* andText, QLineEdit* f2) {
        auto* fields = new QHBoxLayout;
        fields->addWidget(f1);
        fields->addWidget(andText);
        fields->addWidget(f2);
        fields->addStretch(1);
        g->addWidget(box, line, 0);
        g->addLayout(fields, line, 1, 1, 2);
    };
    pixelLine(1, pixelSizeWidthCheck, pixelSizeWidthFld1, pixelSizeWidthAnd, pixelSizeWidthFld2);
    pixelLine(2, pixelSizeHeightCheck, pixelSizeHeightFld1, pixelSizeHeightAnd, pixelSizeHeightFld2);
    orientationCheck = check(b, QStringLiteral("orientationCheck"), QStringLiteral("orientation"), 5);
    orientationPopup1 = popup(b, QStringLiteral("orientationPopup1"), membershipOperators());
    orientationPopup2 = popup(b, QStringLiteral("orientationPopup2"), {{"landscape", 1}, {"portrait", 2}});
    g->addWidget(orientationCheck, 3, 0);
    g->addWidget(orientationPopup1, 3, 1);
    g->addWidget(orientationPopup2, 3, 2, Qt::AlignLeft);

    // Camera.
    b = cameraModelView->box();
    g = cameraModelView->grid();
    cameraMakeCheck = check(b, QStringLiteral("cameraMakeCheck"), QStringLiteral("camera_make"), 6);
    cameraMakePopup = popup(b, QStringLiteral("cameraMakePopup"), textOperators());
    cameraMakeFld = field(b, QStringLiteral("cameraMakeFld"), QStringLiteral("camera_make"));
    cameraModelCheck = check(b, QStringLiteral("cameraModelCheck"), QStringLiteral("camera_model"), 7);
    cameraModelPopup = popup(b, QStringLiteral("cameraModelPopup"), textOperators());
    cameraModelFld = field(b, QStringLiteral("cameraModelFld"), QStringLiteral("camera_model"));
    g->addWidget(cameraMakeCheck, 0, 0);
    g->addWidget(cameraMakePopup, 0, 1);
    g->addWidget(cameraMakeFld, 0, 2);
    g->addWidget(cameraModelCheck, 1, 0);
    g->addWidget(cameraModelPopup, 1, 1);
    g->addWidget(cameraModelFld, 1, 2);
    paneLayout()->addStretch(1);

    checks = {dateTakenCheck, locationLat.check, locationLon.check, pixelSizeWidthCheck, pixelSizeHeightCheck,
              orientationCheck, cameraMakeCheck, cameraModelCheck};
    for (QCheckBox* box : checks)
        connect(box, &QCheckBox::toggled, this, [this, box] { checksAction(box); });
    for (QComboBox* p : {dateTakenPopup, locationLat.popup1, locationLon.popup1, pixelSizePopup})
        connect(p, &QComboBox::currentIndexChanged, this, [this, p] { popupsAction(p->property("tag").toInt()); });
    for (QComboBox* p : {locationLat.cardPopup, locationLon.cardPopup, orientationPopup1, orientationPopup2,
                         cameraMakePopup, cameraModelPopup})
        connect(p, &QComboBox::activated, this, &QVSVSBPane::criteriaChanged);
    for (QSpinBox* step : {locationDegressStep, locationMinutesStep, locationSecsStep})
        connect(step, &QSpinBox::valueChanged, this, [this, step] { stepperAction(step->property("tag").toInt()); });
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { textDidChange(edit); });
    for (QCheckBox* box : checks)
        checksAction(box);
    for (int tag : {0, 1, 2, 3})
        popupsAction(tag);
}

void QVSVSBPhotoView::buildCoordinate(Coordinate& row, QWidget* box, QGridLayout* grid, int line, const QString& name,
                                      int tag, const QStringList& hemispheres, int firstFieldTag)
{
    const QString key = tag == 1 ? QStringLiteral("latitude") : QStringLiteral("longitude");
    row.check = check(box, name + QStringLiteral("Check"), key, tag);
    row.popup1 = popup(box, name + QStringLiteral("Popup1"), rangeOperators());
    row.popup1->setProperty("tag", tag);
    row.degrees1 = numberField(box, name + QStringLiteral("DegressFld1"), key + QStringLiteral("_degrees"), firstFieldTag);
    row.minutes1 = numberField(box, name + QStringLiteral("MinutesFld1"), key + QStringLiteral("_minutes"), firstFieldTag + 1);
    row.seconds1 = numberField(box, name + QStringLiteral("SecsFld1"), key + QStringLiteral("_seconds"), firstFieldTag + 2, 56);
    row.cardPopup = new QComboBox(box);
    row.cardPopup->setObjectName(name + QStringLiteral("CardPopup"));
    row.cardPopup->setAccessibleName(text(key + QStringLiteral("_hemisphere")));
    // Compared with the picture's own reference letter: the titles are the letters themselves.
    row.cardPopup->addItems(hemispheres);
    row.andText = label(box, name + QStringLiteral("And"), QStringLiteral("and"));
    row.degrees2 = numberField(box, name + QStringLiteral("DegressFld2"), key + QStringLiteral("_degrees_end"), firstFieldTag + 3);
    row.minutes2 = numberField(box, name + QStringLiteral("MinutesFld2"), key + QStringLiteral("_minutes_end"), firstFieldTag + 4);
    row.seconds2 = numberField(box, name + QStringLiteral("SecsFld2"), key + QStringLiteral("_seconds_end"), firstFieldTag + 5, 56);
    auto* fields = new QHBoxLayout;
    fields->addWidget(row.degrees1);
    fields->addWidget(label(box, QString(), QStringLiteral("degrees_mark")));
    fields->addWidget(row.minutes1);
    fields->addWidget(label(box, QString(), QStringLiteral("minutes_mark")));
    fields->addWidget(row.seconds1);
    fields->addWidget(label(box, QString(), QStringLiteral("seconds_mark")));
    fields->addWidget(row.cardPopup);
    fields->addWidget(row.andText);
    fields->addWidget(row.degrees2);
    row.secondUnits.append(label(box, name + QStringLiteral("DegressTxt2"), QStringLiteral("degrees_mark")));
    fields->addWidget(row.secondUnits.last());
    fields->addWidget(row.minutes2);
    row.secondUnits.append(label(box, name + QStringLiteral("MinutesTxt2"), QStringLiteral("minutes_mark")));
    fields->addWidget(row.secondUnits.last());
    fields->addWidget(row.seconds2);
    row.secondUnits.append(label(box, name + QStringLiteral("SecsTxt2"), QStringLiteral("seconds_mark")));
    fields->addWidget(row.secondUnits.last());
    fields->addStretch(1);
    grid->addWidget(row.check, line, 0);
    grid->addWidget(row.popup1, line, 1);
    grid->addLayout(fields, line, 2);
}

QList<QWidget*> QVSVSBPhotoView::toleranceControls() const
{
    return {locationToleranceDegressFld, locationToleranceMinutesFld, locationToleranceSecsFld,
            locationDegressStep,         locationMinutesStep,         locationSecsStep};
}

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

void QVSVSBPhotoView::checksAction(QCheckBox* sender)
{
    followCheck(rowControls(sender), isOn(sender));
    // Controls shared by two rows stay usable while either row is on.
    followCheck(toleranceControls(), isOn(locationLat.check) || isOn(locationLon.check));
    pixelSizePopup->setEnabled(isOn(pixelSizeWidthCheck) || isOn(pixelSizeHeightCheck));
    if (sender == dateTakenCheck)
        popupsAction(0);
    emit criteriaChanged();
}

void QVSVSBPhotoView::popupsAction(int tag)
{
    switch (tag) {
    case 0: {
        const int op = tagOf(dateTakenPopup);
        dateTakenAnd->setVisible(isBetween(op));
        dateTakenFld2->setVisible(isBetween(op));
        if (op == kDateToday || op == kDateYesterday) {
            QVDateUtilities& dates = QVDateUtilities::sharedControl();
            QString day = op == kDateToday ? dates.localeTodayString() : dates.localeYesterdayString();
            if (dates.isValidStringDate(day, 1)) {
                dateTakenFld1->setText(day);
                dateTakenFld1->setEnabled(false);
            } else {
                dateTakenFld1->setEnabled(isOn(dateTakenCheck));
            }
        } else {
            dateTakenFld1->setEnabled(isOn(dateTakenCheck));
        }
        break;
    }
    case 1:
    case 2: {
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

void QVSVSBPhotoView::stepperAction(int tag)
{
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

void QVSVSBPhotoView::textDidChange(QLineEdit* edit)
{
    const int tag = edit->property("tag").toInt();
    QSpinBox* step = tag == 1 ? locationDegressStep : tag == 2 ? locationMinutesStep : tag == 3 ? locationSecsStep : nullptr;
    const sb_rows::TypedField typed = sb_rows::typedPhotoField(tag, edit->text(), step ? step->maximum() : 0);
    if (typed.text != edit->text())
        edit->setText(typed.text);
    if (typed.beep)
        pl::beep();
    if (step) {
        settingText = true;
        step->setValue(std::min(step->maximum(), int(doubleValueOfText(edit->text()))));
        settingText = false;
    }
    emit criteriaChanged();
}

void QVSVSBPhotoView::criteriaValue(QVariantMap& criteria)
{
    const RowEnvironment environment = RowEnvironment::standard();
    const sb_rows::Tolerance tolerance{locationToleranceDegressFld->text(), locationToleranceMinutesFld->text(),
                                       locationToleranceSecsFld->text()};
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

void QVSVSBPhotoView::setButtonsValues(const QVariantMap& criteria)
{
    const auto restore = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<void(const QVariantMap&)>& set) {
        const bool on = criteria.value(keys.flag).toBool();
        {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
        if (on && criteria.contains(keys.structKey))
            set(criteria.value(keys.structKey).toMap());
        checksAction(box);
    };
    restore(kDateTaken, dateTakenCheck, [this](const QVariantMap& s) {
        dateTakenFld1->setText(s.value(kDateKey).toString());
        const int op = s.value(kWhichItemKey).toInt();
        selectTag(dateTakenPopup, op);
        if (isBetween(op))
            dateTakenFld2->setText(s.value(kBetweenDateKey).toString());
        popupsAction(0);
    });
    const auto coordinate = [this](Coordinate& c, const CoordinateKeys& keys, int tag) {
        return [this, &c, keys, tag](const QVariantMap& s) {
            const int op = s.value(keys.whichItem).toInt();
            selectTag(c.popup1, op);
            c.cardPopup->setCurrentIndex(c.cardPopup->findText(s.value(keys.ref).toString()));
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
        settingText = true;
        locationToleranceDegressFld->setText(QString::number(s.value(kToleranceDegressValueKey).toInt()));
        locationToleranceMinutesFld->setText(QString::number(s.value(kToleranceMinutesValueKey).toInt()));
        locationToleranceSecsFld->setText(QString::asprintf("%1.2f", s.value(kToleranceSecondValueKey).toDouble()));
        locationDegressStep->setValue(s.value(kToleranceDegressValueKey).toInt());
        locationMinutesStep->setValue(s.value(kToleranceMinutesValueKey).toInt());
        locationSecsStep->setValue(int(s.value(kToleranceSecondValueKey).toDouble()));
        settingText = false;
    }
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

void QVSVSBPhotoView::folderOptionWasTouched(bool enable)
{
    for (QCheckBox* box : checks) {
        if (box != orientationCheck)
            box->setEnabled(enable);
        checksAction(box);
    }
}

QStringList QVSVSBPhotoView::summaryParts() const
{
    QStringList parts;
    for (QCheckBox* box : checks) {
        if (!isOn(box))
            continue;
        QList<QWidget*> words{box};
        words.append(rowControls(box));
        if (box == pixelSizeWidthCheck || box == pixelSizeHeightCheck)
            words.insert(1, pixelSizePopup);
        parts.append(rowSentence(words));
    }
    return parts;
}

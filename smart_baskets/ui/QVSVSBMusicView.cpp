/*
 * Shows one row for each song tag, a check box with its pop-up and fields, and turns the rows into
 * smart-basket criteria and back. criteriaValue reads the controls through a table of converters,
 * setButtonsValues fills them from saved criteria, and allDicts hands the same widgets to the
 * summary. A row is known by its position, 0 for the song name to 6 for the duration. That order
 * is shared by checks, rows(), the converter table, the phrase pieces and the check boxes' tag
 * property, so moving a row in one means moving it in the others.
 */
#include "smart_baskets/ui/QVSVSBMusicView.h"

#include "smart_baskets/SmartBasketPaneRows.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "ui_SBMusicView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace sbcriteria;
using namespace sb_parts;

// The order of steps counts: the phrase pieces are read out of the loaded controls and the fields
// cleared before any signal is connected, so clearing them announces no change.
QVSVSBMusicView::QVSVSBMusicView(QWidget* parent) : QVSVSBPane(parent), ui_(std::make_unique<Ui::SBMusicView>())
{
    ui_->setupUi(this);
    adoptLoadedControls();
    songNameCheck = ui_->songNameCheck;
    songNamePopup = ui_->songNamePopup;
    songNameFld = ui_->songNameFld;
    artistCheck = ui_->artistCheck;
    artistPopup = ui_->artistPopup;
    artistFld = ui_->artistFld;
    albumCheck = ui_->albumCheck;
    albumPopup = ui_->albumPopup;
    albumFld = ui_->albumFld;
    genreCheck = ui_->genreCheck;
    genrePopup = ui_->genrePopup;
    genreFld = ui_->genreFld;
    yearCheck = ui_->yearCheck;
    yearPopup = ui_->yearPopup;
    yearFld = ui_->yearFld;
    bitRateCheck = ui_->bitRateCheck;
    bitRatePopup = ui_->bitRatePopup;
    bitRateFld = ui_->bitRateFld;
    bitRateDescrFld = ui_->bitRateDescrFld;
    durationCheck = ui_->durationCheck;
    durationPopup = ui_->durationPopup;
    durationFld1 = ui_->durationFld1;
    durationColon = ui_->durationColon;
    durationFld2 = ui_->durationFld2;
    durationStr1 = ui_->durationStr1;
    durationSlider = ui_->durationSlider;
    durationSecs = ui_->durationSecs;
    // The slider's signal is not connected yet, so the label gets its first text here.
    durationSecs->setText(sb_rows::toleranceLabel(durationSlider->value()));
    initializeNamesDicts();
    installDisclosure(ui_->nameTriangle, ui_->nameTitle, ui_->nameView);
    installDisclosure(ui_->genreTriangle, ui_->genreTitle, ui_->genreView);
    installDisclosure(ui_->bitRateTriangle, ui_->bitRateTitle, ui_->bitRateView);

    checks = {songNameCheck, artistCheck, albumCheck, genreCheck, yearCheck, bitRateCheck, durationCheck};
    for (QCheckBox* box : checks) {
        connect(box, &QCheckBox::toggled, this, [this, box] { checksAction(box); });
        // Run once now, so that the controls of a box that starts unticked start disabled.
        checksAction(box);
    }
    // Pop-ups report activated, which Qt emits for the user's choice only, so selectTag stays
    // silent; a field's textChanged also fires for setText. The slider matches neither cast and
    // has its own connection below.
    for (const Row& row : rows()) {
        for (QWidget* control : row.controls) {
            if (auto* popup = qobject_cast<QComboBox*>(control))
                connect(popup, &QComboBox::activated, this, &QVSVSBPane::criteriaChanged);
            else if (auto* edit = qobject_cast<QLineEdit*>(control))
                connect(edit, &QLineEdit::textChanged, this, &QVSVSBPane::criteriaChanged);
        }
    }
    connect(durationSlider, &QSlider::valueChanged, this, &QVSVSBMusicView::sliderAction);
}

QVSVSBMusicView::~QVSVSBMusicView() = default;

// The colon, the tolerance label and the description labels are left out, so followCheck does not
// grey them.
QList<QVSVSBMusicView::Row> QVSVSBMusicView::rows() const
{
    return {{songNameCheck, {songNamePopup, songNameFld}},
            {artistCheck, {artistPopup, artistFld}},
            {albumCheck, {albumPopup, albumFld}},
            {genreCheck, {genrePopup, genreFld}},
            {yearCheck, {yearPopup, yearFld}},
            {bitRateCheck, {bitRatePopup, bitRateFld}},
            {durationCheck, {durationPopup, durationFld1, durationFld2, durationSlider}}};
}

// Finds the row by the box's tag property: 4 is the year, so the year's pop-up and field follow
// that box. A box without the property reads as 0 and would move the song name's controls. A tag
// out of range moves nothing, yet the change is still announced.
void QVSVSBMusicView::checksAction(QCheckBox* sender)
{
    const int tag = sender->property("tag").toInt();
    const QList<Row> all = rows();
    if (tag >= 0 && tag < all.size())
        followCheck(all[tag].controls, isOn(sender));
    emit criteriaChanged();
}

// The label is written before the signal, so a listener that reads the criteria gets the new
// tolerance.
void QVSVSBMusicView::sliderAction()
{
    durationSecs->setText(sb_rows::toleranceLabel(durationSlider->value()));
    emit criteriaChanged();
}

// A converter runs only when its row is on. If it returns nothing, writeRows unticks the box, so
// reading the pane can also change it and emit criteriaChanged through checksAction.
void QVSVSBMusicView::criteriaValue(QVariantMap& criteria)
{
    const RowEnvironment environment = RowEnvironment::standard();
    // The lambdas refer to locals, which is enough because writeRows calls them before this method
    // returns.
    const RowConversion table[] = {
        {kSongName, [&] { return sb_rows::textRow(tagOf(songNamePopup), songNameFld->text()); }},
        {kArtist, [&] { return sb_rows::textRow(tagOf(artistPopup), artistFld->text()); }},
        {kAlbum, [&] { return sb_rows::textRow(tagOf(albumPopup), albumFld->text()); }},
        {kGenre, [&] { return sb_rows::textRow(tagOf(genrePopup), genreFld->text()); }},
        {kYear, [&] { return sb_rows::yearRow(tagOf(yearPopup), yearFld->text()); }},
        {kBitRate, [&] { return sb_rows::bitRateRow(tagOf(bitRatePopup), bitRateFld->text()); }},
        {kDuration, [&] {
             // The tolerance is taken from the label's text, not from the slider, so whatever
             // moves the slider must also rewrite the label.
             return sb_rows::durationRow(tagOf(durationPopup), durationFld1->text(), durationFld2->text(),
                                         durationColon->text(), sb_rows::toleranceOfLabel(durationSecs->text()),
                                         environment);
         }}};
    writeRows(criteria, table, checks);
}

// The boxes' signals are blocked while their ticks are set; checksAction then runs by hand once
// the values are in. A row saved as off keeps whatever its controls showed.
void QVSVSBMusicView::setButtonsValues(const QVariantMap& criteria)
{
    const auto restore = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<void(const QVariantMap&)>& set) {
        restoreRow(criteria, keys, box, set, [this, box] { checksAction(box); });
    };
    const auto textSet = [](QComboBox* popup, QLineEdit* edit) {
        // The pointers are captured by value, since the parameters are gone by the time restoreRow
        // calls the setter.
        return [popup, edit](const QVariantMap& s) {
            edit->setText(s.value(kStringKey).toString());
            selectTag(popup, s.value(kWhichItemKey).toInt());
        };
    };
    restore(kSongName, songNameCheck, textSet(songNamePopup, songNameFld));
    restore(kArtist, artistCheck, textSet(artistPopup, artistFld));
    restore(kAlbum, albumCheck, textSet(albumPopup, albumFld));
    restore(kGenre, genreCheck, textSet(genrePopup, genreFld));
    restore(kYear, yearCheck, [this](const QVariantMap& s) {
        yearFld->setText(QString::number(s.value(kYearKey).toInt()));
        selectTag(yearPopup, s.value(kWhichItemKey).toInt());
    });
    restore(kBitRate, bitRateCheck, [this](const QVariantMap& s) {
        // Read as text and cut to a whole number: 192.9 is shown as 192.
        bitRateFld->setText(QString::number(int(doubleValueOfText(s.value(kBitRateKey).toString()))));
        selectTag(bitRatePopup, s.value(kWhichItemKey).toInt());
    });
    restore(kDuration, durationCheck, [this](const QVariantMap& s) {
        const auto [minutes, seconds] = sb_rows::minutesAndSeconds(s.value(kDurationKey).toInt());
        durationFld1->setText(QString::number(minutes));
        durationFld2->setText(QString::number(seconds));
        selectTag(durationPopup, s.value(kWhichItemKey).toInt());
        durationSlider->setValue(s.value(kToleranceKey).toInt());
        // setValue emits nothing when the slider already stands at that value, so the label is
        // written here too. The slider keeps the value within its range, and the label shows what
        // it kept.
        durationSecs->setText(sb_rows::toleranceLabel(durationSlider->value()));
    });
}

void QVSVSBMusicView::folderOptionWasTouched(bool enable)
{
    // setEnabled does not emit toggled, so the row's controls have to be brought in line by
    // calling checksAction.
    for (QCheckBox* box : checks) {
        box->setEnabled(enable);
        checksAction(box);
    }
}

// Runs once, before the fields serve for input: a second call would find the texts cleared and
// store empty pieces.
void QVSVSBMusicView::initializeNamesDicts()
{
    namespace pk = sbpane::phrase_keys;
    constexpr char kAlternateTitle[] = "alternateTitle";
    const QString invalidText = songNameFld->text();
    // Rows 0 to 3, song name to genre, share the one piece kept in the song name field.
    for (int row = 0; row <= 3; ++row)
        dictNamesViews[row] = {{pk::invalidString, invalidText}};
    dictNamesViews[4] = {{pk::invalidString, yearCheck->property(kAlternateTitle).toString()}};
    dictNamesViews[5] = {{pk::invalidString, bitRateFld->text()}};
    dictNamesViews[6] = {{pk::invalidString, durationFld1->text()},
                         {pk::name, durationCheck->property(kAlternateTitle).toString()}};
    // The pieces are read once; the controls that kept them show nothing of them.
    for (QLineEdit* field : {songNameFld, bitRateFld, durationFld1})
        field->clear();
    for (QCheckBox* box : {yearCheck, durationCheck})
        box->setProperty(kAlternateTitle, QString());
}

// The controls tags run from 28 to 34 in row order while the phrase pieces are keyed 0 to 6: the
// year has tag 32 and its pieces under 4.
SBPaneDictionaries QVSVSBMusicView::allDicts() const
{
    using namespace sbpane::keys;
    const auto textRow = [this](int controlsTag, QCheckBox* check, QLineEdit* fld, QComboBox* op) {
        return rowOf(controlsTag, check, {{field(1), fld}, {popup(1), op}});
    };
    SBPaneDictionaries dicts;
    dicts.allControlsDicts = {
        textRow(28, songNameCheck, songNameFld, songNamePopup),
        textRow(29, artistCheck, artistFld, artistPopup),
        textRow(30, albumCheck, albumFld, albumPopup),
        textRow(31, genreCheck, genreFld, genrePopup),
        textRow(32, yearCheck, yearFld, yearPopup),
        rowOf(33, bitRateCheck, {{field(1), bitRateFld}, {popup(1), bitRatePopup}, {stringField(1), bitRateDescrFld}}),
        rowOf(34, durationCheck,
              {{field(1), durationFld1},
               {field(2), durationFld2},
               {stringField(1), durationColon},
               {stringField(2), durationStr1},
               {stringField(3), durationSecs},
               {popup(1), durationPopup},
               {slider1, durationSlider}}),
    };
    dicts.allNamesDicts = dictNamesViews;
    dicts.name = paneName();
    dicts.senderViewTag = kPaneTag;
    return dicts;
}

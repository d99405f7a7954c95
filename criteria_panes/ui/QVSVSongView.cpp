/*
 * Connects the music form's widgets to the pane's rows and keeps the library state that the rows
 * depend on. User actions end in updateCriteriaSummary, while the ...ControlsDict methods describe
 * each row's widgets for the base class to use through paneRows. Library choices arrive in
 * appsSupportWasTouched, which records the iTunes and iPod flags that isSong and
 * optionControlsDict read later. setButtonsValues goes the other way and puts stored criteria back
 * into the widgets.
 */
#include "criteria_panes/ui/QVSVSongView.h"

#include "criteria_panes/ui/QVSVPaneLibraries.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaValues.h"
#include "ui_Music.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

using namespace criteria_keys;
using namespace criteria_values;
using namespace row_keys;

namespace {
// Compared with the type in a library choice; a choice of another type leaves both library flags
// as they were.
const QString kITunesType = QStringLiteral("isiTunes");
const QString kIPodType = QStringLiteral("isiPod");

// The slider's value as the tolerance label shows it: the seconds followed by a double quote.
QString secondsLabel(int seconds) { return QString::number(seconds) + u'"'; }
}  // namespace

// The form must be set up before anything else, because the connections and the findChildren calls
// need its widgets. Updates are declared finished last, after the starting cells and the enabled
// states are in place.
QVSVSongView::QVSVSongView(QWidget* parent) : QVSVMediaPane(MediaRowsState::Kind::Music, kOptionsRow, parent), ui_(std::make_unique<Ui::Music>())
{
    ui_->setupUi(this);
    finishLoading(kWindowFile);
    const QList<QButtonGroup*> matrices = {ui_->sNameMtx, ui_->artistMtx, ui_->albumMtx,
                                           ui_->genreMtx, ui_->yearMtx,   ui_->durationMtx};
    // The position in this list is handed to radiosAction as the row, so the order must match the
    // Row enum: sNameMtx is 0 and durationMtx is 5.
    for (int tag = 0; tag < matrices.size(); ++tag) {
        connect(matrices[tag], &QButtonGroup::idClicked, this, [this, tag](int cell) { radiosAction(tag, cell); });
        selectMatrixCell(matrices[tag], 0);
    }
    selectMatrixCell(ui_->optionsMtx, 0);
    connect(ui_->optionsMtx, &QButtonGroup::idClicked, this, [this] { updateCriteriaSummary(); });
    connect(ui_->optionsDeadRecsCheck, &QAbstractButton::clicked, this, [this] { updateCriteriaSummary(); });
    connect(ui_->optionsPlaylistCheck, &QAbstractButton::clicked, this, [this] { playlistCheckAction(); });
    // Unlike clicked, activated and textEdited, valueChanged also fires when code sets the value,
    // so restoring a different tolerance in setButtonsValues runs sliderAction as well.
    connect(ui_->durationSlider, &QSlider::valueChanged, this, [this] { sliderAction(); });
    for (QComboBox* popup : findChildren<QComboBox*>())
        connect(popup, &QComboBox::activated, this, [this] { updateCriteriaSummary(); });
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, [this] { updateCriteriaSummary(); });
    // The form set the slider's value before the connection above existed, so the label needs its
    // first text here.
    ui_->durationSecs->setText(secondsLabel(ui_->durationSlider->value()));
    enableControls();
    setUpdateTerminated(true);
}

// Defined here because the header only declares Ui::Music, and the unique_ptr needs the full type
// to delete it.
QVSVSongView::~QVSVSongView() = default;

namespace {
RowWidgets textRow(int kind, QButtonGroup* matrix, QLineEdit* field, QComboBox* popup)
{
    // The row_keys names are written in full because the parameters matrix, field and popup hide
    // them.
    return {kind, {{row_keys::matrix, matrix}, {row_keys::field(1), field}, {row_keys::popup(1), popup}}, {}};
}
}  // namespace

RowWidgets QVSVSongView::sNameControlsDict() const { return textRow(10, ui_->sNameMtx, ui_->sNameField, ui_->sNamePopup); }
RowWidgets QVSVSongView::artistControlsDict() const
{
    return textRow(11, ui_->artistMtx, ui_->artistField, ui_->artistPopup);
}
RowWidgets QVSVSongView::albumControlsDict() const { return textRow(12, ui_->albumMtx, ui_->albumField, ui_->albumPopup); }
RowWidgets QVSVSongView::genreControlsDict() const { return textRow(13, ui_->genreMtx, ui_->genreField, ui_->genrePopup); }
RowWidgets QVSVSongView::yearControlsDict() const { return textRow(14, ui_->yearMtx, ui_->yearField, ui_->yearPopup); }

// Field 1 holds the minutes and field 2 the seconds, as setButtonsValues fills them; the slider
// and durationSecs show the tolerance.
RowWidgets QVSVSongView::durationControlsDict() const
{
    return {15,
            {{matrix, ui_->durationMtx},
             {field(1), ui_->durationField1},
             {field(2), ui_->durationField2},
             {slider1, ui_->durationSlider},
             {stringField(1), ui_->durationColon},
             {stringField(2), ui_->durationStr1},
             {stringField(3), ui_->durationSecs},
             {popup(1), ui_->durationPopup}},
            {}};
}

RowWidgets QVSVSongView::optionControlsDict() const
{
    QAbstractButton* sender = isSong();
    // The options row has no check box of its own, so it carries the criterion that isSong finds.
    // With none ticked and no library on, the song name box stands in, so extraSender is not null.
    RowWidgets row{16,
                   {{matrix, ui_->optionsMtx},
                    {field(1), ui_->optionsField},
                    {check(1), ui_->optionsPlaylistCheck},
                    {check(2), ui_->optionsDeadRecsCheck},
                    {stringField(1), ui_->optionsStr1},
                    {stringField(2), ui_->optionsiTunesInfo},
                    {extraSender, sender ? sender : static_cast<QAbstractButton*>(ui_->sNameCheck)}},
                   {}};
    const bool applSupport = isiTunes_ || isiPod_;
    const bool onlyApplSupport = isOnlyAppSupport();
    const bool forValue = isForCriteriaValue_;
    // The flags are copied when the row is built, so the function keeps the state of that moment.
    // This matters for isForCriteriaValue_, which followCriterionRow raises only for the length of
    // one call.
    row.values = [applSupport, onlyApplSupport, forValue](RowControlsDictionary& states) {
        states.isApplSupport = applSupport;
        states.isOnlyApplSupport = onlyApplSupport;
        states.isForValue = forValue;
    };
    return row;
}

// Rows are listed in the order of the Row enum. Each gives a function instead of a finished
// dictionary, so the widgets and flags are read when the function is called. The options row has a
// null check, so code that walks the rows must allow for that.
QList<PaneRow> QVSVSongView::paneRows() const
{
    return {{ui_->sNameCheck, ui_->sNameTriangle, ui_->sNameBox, [this] { return sNameControlsDict(); }},
            {ui_->artistCheck, ui_->artistTriangle, ui_->artistBox, [this] { return artistControlsDict(); }},
            {ui_->albumCheck, ui_->albumTriangle, ui_->albumBox, [this] { return albumControlsDict(); }},
            {ui_->genreCheck, ui_->genreTriangle, ui_->genreBox, [this] { return genreControlsDict(); }},
            {ui_->yearCheck, ui_->yearTriangle, ui_->yearBox, [this] { return yearControlsDict(); }},
            {ui_->durationCheck, ui_->durationTriangle, ui_->durationBox, [this] { return durationControlsDict(); }},
            {nullptr, ui_->optionsTriangle, ui_->optionsBox, [this] { return optionControlsDict(); }, ui_->optionsMainTxt}};
}

QList<QAbstractButton*> QVSVSongView::rowChecks() const
{
    return {ui_->sNameCheck, ui_->artistCheck, ui_->albumCheck, ui_->genreCheck, ui_->yearCheck, ui_->durationCheck};
}

// The boxes are tried in the order album, artist, duration, genre, song name, year, which is not
// the order on the pane: with song name and artist both ticked, artist is returned. Library boxes
// come after these, iTunes before iPod. They are held by QPointer, so one that has been deleted
// reads as null and is passed over.
QAbstractButton* QVSVSongView::isSong() const
{
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(ui_->albumCheck), static_cast<QAbstractButton*>(ui_->artistCheck),
                                   static_cast<QAbstractButton*>(ui_->durationCheck), static_cast<QAbstractButton*>(ui_->genreCheck),
                                   static_cast<QAbstractButton*>(ui_->sNameCheck), static_cast<QAbstractButton*>(ui_->yearCheck)})
        if (check->isChecked())
            return check;
    if (isiTunes_ && iTunesCheckBtn_)
        return iTunesCheckBtn_;
    if (isiPod_ && isiPodCheckBtn_)
        return isiPodCheckBtn_;
    return nullptr;
}

// Looks at the six song rows alone, so it is also true when no library is being searched;
// optionControlsDict passes the library state separately.
bool QVSVSongView::isOnlyAppSupport() const
{
    for (QAbstractButton* check : rowChecks())
        if (check->isChecked())
            return false;
    return true;
}

// The flag is up only while the base class handles the row, so an options row built during that
// call sees it and later ones do not. It is raised for the duration row alone, found by the check
// box's "tag" property.
void QVSVSongView::followCriterionRow(QAbstractButton* check)
{
    isForCriteriaValue_ = check->property("tag").toInt() == kDurationRow;
    QVSVMediaPane::followCriterionRow(check);
    isForCriteriaValue_ = false;
}

void QVSVSongView::sliderAction()
{
    ui_->durationSecs->setText(secondsLabel(ui_->durationSlider->value()));
    updateCriteriaSummary();
}

// The name can be edited only while the playlist box is ticked. Selecting the old text lets the
// user type over it at once.
void QVSVSongView::playlistCheckAction()
{
    const bool on = ui_->optionsPlaylistCheck->isChecked();
    ui_->optionsField->setReadOnly(!on);
    ui_->optionsField->setEnabled(on);
    if (on)
        ui_->optionsField->selectAll();
    updateCriteriaSummary();
}

void QVSVSongView::appsSupportWasTouched(const QVariantMap& info)
{
    const LibraryChoice choice = LibraryChoice::fromUserInfo(info);
    // Read before followLibraryChoice so that the test further down can tell whether this choice
    // changed it.
    const bool wasDisabled = media_.alreadyDisabled;
    const QList<QAbstractButton*> controls = {ui_->albumCheck, ui_->artistCheck,          ui_->durationCheck,
                                              ui_->genreCheck, ui_->sNameCheck,           ui_->yearCheck,
                                              ui_->optionsDeadRecsCheck, ui_->optionsPlaylistCheck};
    // The eight controls share one flag, false when the choice is an image or mail library, which
    // matches song criteria being ruled out there.
    followLibraryChoice(choice, controls, QList<bool>(controls.size(), !(choice.isImage || choice.isMail)));
    // The iTunes and iPod state is recorded only while no other library holds the pane and the
    // choice brings its check box, which isSong may return later.
    if (!media_.otherLibrary() && !choice.type.isEmpty() && choice.checkBtn) {
        if (choice.type == kITunesType) {
            isiTunes_ = choice.isChecked;
            iTunesCheckBtn_ = choice.checkBtn;
        } else if (choice.type == kIPodType) {
            isiPod_ = choice.isChecked;
            isiPodCheckBtn_ = choice.checkBtn;
        }
    }
    // Runs only when this choice changed alreadyDisabled, so a repeated notification does not
    // switch the folder controls again.
    if (media_.otherLibrary() && !media_.emptyFileIsChecked && media_.alreadyDisabled != wasDisabled &&
        media_.rowsCanEnable)
        isFolderControls(false);
    // Comes after the flags are stored, so the controls are worked out from the new library state.
    enableControls();
    if (choice.needsUpdate)
        updateCriteriaSummary();
}

// Restores each row from its flag and its nested struct. A row whose struct is absent gets its
// tick but keeps its matrix cell, and text fields and popups are filled only in mode 2, the filter
// by value, so in other modes they keep what they held.
void QVSVSongView::setButtonsValues(const QVariantMap& criteria)
{
    const auto setTextRow = [&](QAbstractButton* check, const QString& flag, const QString& structKey,
                                QButtonGroup* matrix) -> std::optional<QVariantMap> {
        // Ticking from code does not emit clicked, so no summary update runs for each restored
        // box.
        check->setChecked(boolOf(criteria, flag));
        if (!boolOf(criteria, flag) || !criteria.contains(structKey))
            return std::nullopt;
        const QVariantMap nested = dictOf(criteria, structKey);
        const int mode = modeOfStruct(nested);
        selectMatrixCell(matrix, mode);
        if (mode != 2)
            return std::nullopt;
        return nested;
    };
    const struct {
        QAbstractButton* check;
        QString flag, structKey;
        QButtonGroup* matrix;
        QLineEdit* field;
        QComboBox* popup;
    } textRows[] = {{ui_->sNameCheck, isSongName, songNameStruct, ui_->sNameMtx, ui_->sNameField, ui_->sNamePopup},
                    {ui_->artistCheck, isArtist, artistStruct, ui_->artistMtx, ui_->artistField, ui_->artistPopup},
                    {ui_->albumCheck, isAlbum, albumStruct, ui_->albumMtx, ui_->albumField, ui_->albumPopup},
                    {ui_->genreCheck, isGenre, genreStruct, ui_->genreMtx, ui_->genreField, ui_->genrePopup}};
    for (const auto& r : textRows)
        if (const auto nested = setTextRow(r.check, r.flag, r.structKey, r.matrix)) {
            r.field->setText(stringOf(*nested, string));
            selectPopupItemWithTag(r.popup, intOf(*nested, whichItem));
        }
    if (const auto nested = setTextRow(ui_->yearCheck, isYear, yearStruct, ui_->yearMtx)) {
        const qint64 y = intOf(*nested, criteria_keys::year);
        // Only years above 1000 are shown: 1999 appears as typed, while 0, the result of a missing
        // number, leaves the field empty.
        ui_->yearField->setText(y > 1000 ? QString::number(y) : QString());
        selectPopupItemWithTag(ui_->yearPopup, intOf(*nested, whichItem));
    }
    ui_->durationCheck->setChecked(boolOf(criteria, isDuration));
    if (boolOf(criteria, isDuration) && criteria.contains(durationStruct)) {
        const QVariantMap nested = dictOf(criteria, durationStruct);
        const int mode = modeOfStruct(nested);
        selectMatrixCell(ui_->durationMtx, mode);
        // The tolerance is written in every mode, so it comes back in every mode.
        ui_->durationSlider->setValue(int(intOf(nested, tolerance)));
        // Read back from the slider, not from the criteria, because the slider holds its value
        // within its own range.
        ui_->durationSecs->setText(secondsLabel(ui_->durationSlider->value()));
        if (mode == 2) {
            // Minutes and seconds straight from the count, so that an hour or more stays in the minutes.
            const qint64 seconds = qMax<qint64>(0, intOf(nested, duration));
            // 3725 seconds become 62 and 5; a negative count was raised to 0 and gives 0 and 0.
            ui_->durationField1->setText(QString::number(seconds / 60));
            ui_->durationField2->setText(QString::number(seconds % 60));
            selectPopupItemWithTag(ui_->durationPopup, intOf(nested, whichItem));
        }
    }
    if (criteria.contains(songOptionsStruct)) {
        const QVariantMap options = dictOf(criteria, songOptionsStruct);
        const bool mp3 = boolOf(options, isMp3), aac = boolOf(options, isAAC);
        // Both formats select cell 0, MP3 alone cell 1 and AAC alone cell 2; a struct with neither
        // flag also selects cell 2.
        selectMatrixCell(ui_->optionsMtx, mp3 && aac ? 0 : mp3 ? 1 : 2);
        ui_->optionsDeadRecsCheck->setChecked(boolOf(options, isReportDeads));
        ui_->optionsPlaylistCheck->setChecked(boolOf(options, isPlaylist));
        // A name stored as another type, or not at all, leaves the field's text alone.
        if (options.value(playlistName).typeId() == QMetaType::QString)
            ui_->optionsField->setText(options.value(playlistName).toString());
    }
    // The base class does its part last, when the widgets already hold the restored values.
    QVSVCriteriaPane::setButtonsValues(criteria);
}

QList<QButtonGroup*> QVSVSongView::criterionMatrices() const
{
    return {ui_->sNameMtx, ui_->artistMtx, ui_->albumMtx, ui_->genreMtx, ui_->yearMtx, ui_->durationMtx};
}

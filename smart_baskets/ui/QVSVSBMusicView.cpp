#include "smart_baskets/ui/QVSVSBMusicView.h"

#include "smart_baskets/SmartBasketPaneRows.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

using namespace sbcriteria;
using namespace sb_parts;

namespace {
constexpr int kMaximumTolerance = 30;
}

QVSVSBMusicView::QVSVSBMusicView(QWidget* parent) : QVSVSBPane(parent, QStringLiteral("musicView"), QStringLiteral("music_pane"))
{
    auto* nameView = new OptionBox(this, QStringLiteral("nameView"), QStringLiteral("music_name_box"));
    auto* genreView = new OptionBox(this, QStringLiteral("genreView"), QStringLiteral("music_genre_box"));
    auto* bitRateView = new OptionBox(this, QStringLiteral("bitRateView"), QStringLiteral("music_bitrate_box"));
    for (OptionBox* box : {nameView, genreView, bitRateView})
        paneLayout()->addWidget(box);

    auto textRow = [this](OptionBox* box, int row, const QString& name, const QString& titleKey, QCheckBox*& check,
                          QComboBox*& popup, QLineEdit*& field) {
        check = sb_parts::check(box->box(), name + QStringLiteral("Check"), titleKey, row);
        popup = sb_parts::popup(box->box(), name + QStringLiteral("Popup"), textOperators());
        field = sb_parts::field(box->box(), name + QStringLiteral("Fld"), titleKey);
        const int line = box->grid()->rowCount();
        box->grid()->addWidget(check, line, 0);
        box->grid()->addWidget(popup, line, 1);
        box->grid()->addWidget(field, line, 2, 1, 4);
    };
    textRow(nameView, 0, QStringLiteral("songName"), QStringLiteral("song_name"), songNameCheck, songNamePopup, songNameFld);
    textRow(nameView, 1, QStringLiteral("artist"), QStringLiteral("artist"), artistCheck, artistPopup, artistFld);
    textRow(nameView, 2, QStringLiteral("album"), QStringLiteral("album"), albumCheck, albumPopup, albumFld);
    textRow(genreView, 3, QStringLiteral("genre"), QStringLiteral("genre"), genreCheck, genrePopup, genreFld);

    QGridLayout* g = genreView->grid();
    yearCheck = check(genreView->box(), QStringLiteral("yearCheck"), QStringLiteral("year"), 4);
    yearPopup = popup(genreView->box(), QStringLiteral("yearPopup"), numberOperators());
    yearFld = field(genreView->box(), QStringLiteral("yearFld"), QStringLiteral("year"), 60);
    yearFld->setMaxLength(5);
    g->addWidget(yearCheck, 1, 0);
    g->addWidget(yearPopup, 1, 1);
    g->addWidget(yearFld, 1, 2);

    g = bitRateView->grid();
    bitRateCheck = check(bitRateView->box(), QStringLiteral("bitRateCheck"), QStringLiteral("bit_rate"), 5);
    bitRatePopup = popup(bitRateView->box(), QStringLiteral("bitRatePopup"), numberOperators());
    bitRateFld = field(bitRateView->box(), QStringLiteral("bitRateFld"), QStringLiteral("bit_rate"), 60);
    bitRateDescrFld = label(bitRateView->box(), QStringLiteral("bitRateDescrFld"), QStringLiteral("kbps"));
    g->addWidget(bitRateCheck, 0, 0);
    g->addWidget(bitRatePopup, 0, 1);
    g->addWidget(bitRateFld, 0, 2);
    g->addWidget(bitRateDescrFld, 0, 3);

    durationCheck = check(bitRateView->box(), QStringLiteral("durationCheck"), QStringLiteral("duration"), 6);
    durationPopup = popup(bitRateView->box(), QStringLiteral("durationPopup"), numberOperators());
    durationFld1 = field(bitRateView->box(), QStringLiteral("durationFld1"), QStringLiteral("duration_minutes"), 40);
    durationColon = new QLabel(QStringLiteral(":"), bitRateView->box());
    durationColon->setObjectName(QStringLiteral("durationColon"));
    durationFld2 = field(bitRateView->box(), QStringLiteral("durationFld2"), QStringLiteral("duration_seconds"), 40);
    durationStr1 = label(bitRateView->box(), QStringLiteral("durationStr1"), QStringLiteral("duration_tolerance"));
    durationSlider = new QSlider(Qt::Horizontal, bitRateView->box());
    durationSlider->setObjectName(QStringLiteral("durationSlider"));
    durationSlider->setAccessibleName(text(QStringLiteral("duration_tolerance")));
    durationSlider->setRange(0, kMaximumTolerance);
    durationSlider->setMinimumWidth(80);
    durationSecs = new QLabel(sb_rows::toleranceLabel(0), bitRateView->box());
    durationSecs->setObjectName(QStringLiteral("durationSecs"));
    auto* durationFields = new QHBoxLayout;
    durationFields->addWidget(durationFld1);
    durationFields->addWidget(durationColon);
    durationFields->addWidget(durationFld2);
    durationFields->addWidget(durationStr1);
    durationFields->addWidget(durationSlider, 1);
    durationFields->addWidget(durationSecs);
    g->addWidget(durationCheck, 1, 0);
    g->addWidget(durationPopup, 1, 1);
    g->addLayout(durationFields, 1, 2, 1, 4);
    paneLayout()->addStretch(1);

    checks = {songNameCheck, artistCheck, albumCheck, genreCheck, yearCheck, bitRateCheck, durationCheck};
    for (QCheckBox* box : checks) {
        connect(box, &QCheckBox::toggled, this, [this, box] { checksAction(box); });
        checksAction(box);
    }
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

void QVSVSBMusicView::checksAction(QCheckBox* sender)
{
    const int tag = sender->property("tag").toInt();
    const QList<Row> all = rows();
    if (tag >= 0 && tag < all.size())
        followCheck(all[tag].controls, isOn(sender));
    emit criteriaChanged();
}

void QVSVSBMusicView::sliderAction()
{
    durationSecs->setText(sb_rows::toleranceLabel(durationSlider->value()));
    emit criteriaChanged();
}

void QVSVSBMusicView::criteriaValue(QVariantMap& criteria)
{
    const RowEnvironment environment = RowEnvironment::standard();
    const RowConversion table[] = {
        {kSongName, [&] { return sb_rows::textRow(tagOf(songNamePopup), songNameFld->text()); }},
        {kArtist, [&] { return sb_rows::textRow(tagOf(artistPopup), artistFld->text()); }},
        {kAlbum, [&] { return sb_rows::textRow(tagOf(albumPopup), albumFld->text()); }},
        {kGenre, [&] { return sb_rows::textRow(tagOf(genrePopup), genreFld->text()); }},
        {kYear, [&] { return sb_rows::yearRow(tagOf(yearPopup), yearFld->text()); }},
        {kBitRate, [&] { return sb_rows::bitRateRow(tagOf(bitRatePopup), bitRateFld->text()); }},
        {kDuration, [&] {
             return sb_rows::durationRow(tagOf(durationPopup), durationFld1->text(), durationFld2->text(),
                                         durationColon->text(), sb_rows::toleranceOfLabel(durationSecs->text()),
                                         environment);
         }}};
    writeRows(criteria, table, checks);
}

void QVSVSBMusicView::setButtonsValues(const QVariantMap& criteria)
{
    const auto restore = [&](const CriterionKeys& keys, QCheckBox* box, const std::function<void(const QVariantMap&)>& set) {
        const bool on = criteria.value(keys.flag).toBool();
        const QSignalBlocker blocker(box);
        box->setChecked(on);
        if (on && criteria.contains(keys.structKey))
            set(criteria.value(keys.structKey).toMap());
        checksAction(box);
    };
    const auto textSet = [](QComboBox* popup, QLineEdit* edit) {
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
        bitRateFld->setText(QString::number(int(doubleValueOfText(s.value(kBitRateKey).toString()))));
        selectTag(bitRatePopup, s.value(kWhichItemKey).toInt());
    });
    restore(kDuration, durationCheck, [this](const QVariantMap& s) {
        const auto [minutes, seconds] = sb_rows::minutesAndSeconds(s.value(kDurationKey).toInt());
        durationFld1->setText(QString::number(minutes));
        durationFld2->setText(QString::number(seconds));
        selectTag(durationPopup, s.value(kWhichItemKey).toInt());
        durationSlider->setValue(s.value(kToleranceKey).toInt());
        durationSecs->setText(sb_rows::toleranceLabel(durationSlider->value()));
    });
}

void QVSVSBMusicView::folderOptionWasTouched(bool enable)
{
    for (QCheckBox* box : checks) {
        box->setEnabled(enable);
        checksAction(box);
    }
}

QStringList QVSVSBMusicView::summaryParts() const
{
    QStringList parts;
    for (const Row& row : rows()) {
        if (!isOn(row.check))
            continue;
        QList<QWidget*> words{row.check};
        words.append(row.controls);
        if (row.check == bitRateCheck)
            words.append(bitRateDescrFld);
        if (row.check == durationCheck)
            words = {durationCheck, durationPopup, durationFld1, durationColon, durationFld2, durationStr1, durationSecs};
        parts.append(rowSentence(words));
    }
    return parts;
}

// The music and photo panes: rows to criteria and back, their exclusion, the place-taken typing rules.
#include "pane_window.h"

#include "criteria_panes/CriteriaFileCheck.h"
#include "engine/criteria/CriteriaKeys.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace criteria_keys;

namespace {

// One row to try, with two possible outcomes: a struct that must match expected in full, or a
// refusal. Expected is optional because an empty map would not say that the struct must be absent.
struct RowCase {
    const char* name;
    std::function<void(PaneWindow&)> clicks;
    QString flag, structKey;
    std::optional<QVariantMap> expected;  // nullopt: the row is refused and its check box ends off
};

// The check box of the row that writes a flag.
QAbstractButton* checkOfFlag(PaneWindow& w, const QString& flag)
{
    // The map is built at each call since the check boxes belong to the window passed in. at()
    // throws for a flag that is not listed, so a refused case for a new row needs an entry here.
    const std::map<QString, QAbstractButton*> checks = {
        {isSongName, w.s().sNameCheck},       {isArtist, w.s().artistCheck},    {isAlbum, w.s().albumCheck},
        {isGenre, w.s().genreCheck},          {isYear, w.s().yearCheck},        {isDuration, w.s().durationCheck},
        {isDateTaken, w.p().dateTakenCheck},  {isLocationTaken, w.p().locationCheck},
        {isPixelsSize, w.p().pixelSizeCheck}, {isCameraModel, w.p().cameraModelCheck}};
    return checks.at(flag);
}

// Runs each case in its own window. An accepted row is checked against its struct, then validated
// and sent through a second window; a refused one must leave neither a true flag nor a struct, and
// stops there.
void runCases(const std::vector<RowCase>& cases)
{
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaneWindow w;
        c.clicks(w);
        // Reading the criteria with true is also what unticks a refused row, so this has to come
        // before the look at its check box.
        const QVariantMap written = w.hosting.criteriaDictionary(true);
        if (!c.expected) {
            EXPECT_EQ(written.value(c.flag), QVariant(false));
            EXPECT_FALSE(written.contains(c.structKey));
            EXPECT_FALSE(checkOfFlag(w, c.flag)->isChecked());
            continue;
        }
        EXPECT_EQ(written.value(c.flag), QVariant(true));
        EXPECT_EQ(written.value(c.structKey).toMap(), *c.expected);
        QString error;
        EXPECT_TRUE(checkedCriteriaDictionary(written, &error)) << error.toStdString();
        // Put into a fresh window, the row gives the same struct back.
        PaneWindow back;
        // The second window knows nothing but the dictionary, so a value that is written but not
        // restored shows up as a difference here.
        back.hosting.setControlsValueFromCriteria(written);
        EXPECT_EQ(back.hosting.criteriaDictionary(false).value(c.structKey).toMap(), *c.expected);
    }
}

// which and text are QVariants because an unused one is written as false. The row for the same
// song name has false in both, while "artist is empty" has 4 and an empty string.
QVariantMap textStruct(bool same, bool unique, QVariant which, QVariant text)
{
    return {{isSame, same}, {isUnique, unique}, {whichItem, which}, {string, text}};
}

}  // namespace

TEST(MusicPane, RowsWriteTheirStructsAndComeBack)
{
    // Ticks a row and switches it to cell 2 of its matrix, where a value is compared. Cell 0
    // compares for the same value and cell 1 for a unique one.
    const auto byValue = [](QAbstractButton* check, QButtonGroup* matrix) {
        check->click();
        clickCell(matrix, 2);
    };
    // An empty field does not have the same effect everywhere. The artist row is refused under its
    // starting operator but accepted under operator 4, and a year left empty is written as false,
    // while 99 is refused.
    const std::vector<RowCase> cases = {
        {"same song name", [](PaneWindow& w) { w.s().sNameCheck->click(); }, isSongName, songNameStruct,
         textStruct(true, false, false, false)},
        {"artist is empty", [&](PaneWindow& w) { byValue(w.s().artistCheck, w.s().artistMtx); choose(w.s().artistPopup, 4); },
         isArtist, artistStruct, textStruct(false, false, 4, QString())},
        {"artist contains nothing", [&](PaneWindow& w) { byValue(w.s().artistCheck, w.s().artistMtx); }, isArtist,
         artistStruct, std::nullopt},
        {"album starts with",
         [&](PaneWindow& w) {
             // The matrix has to be on cell 2 before the operator and the text count, as the row
             // starts out comparing for the same value.
             byValue(w.s().albumCheck, w.s().albumMtx);
             choose(w.s().albumPopup, 2);
             typeInto(w.s().albumField, QStringLiteral("Blue"));
         },
         isAlbum, albumStruct, textStruct(false, false, 2, QStringLiteral("Blue"))},
        {"year 1999",
         [&](PaneWindow& w) { byValue(w.s().yearCheck, w.s().yearMtx); typeInto(w.s().yearField, QStringLiteral("1999")); },
         isYear, yearStruct, QVariantMap{{isSame, false}, {isUnique, false}, {whichItem, 1}, {year, 1999}}},
        {"year 99", [&](PaneWindow& w) { byValue(w.s().yearCheck, w.s().yearMtx); typeInto(w.s().yearField, QStringLiteral("99")); },
         isYear, yearStruct, std::nullopt},
        {"no year", [&](PaneWindow& w) { byValue(w.s().yearCheck, w.s().yearMtx); }, isYear, yearStruct,
         QVariantMap{{isSame, false}, {isUnique, false}, {whichItem, 1}, {year, false}}},
        {"duration 3:05 with tolerance 2",
         [&](PaneWindow& w) {
             byValue(w.s().durationCheck, w.s().durationMtx);
             choose(w.s().durationPopup, 3);
             // Minutes and seconds are stored as one number of seconds: 3 * 60 + 5 = 185. The
             // tolerance stays a separate key.
             typeInto(w.s().durationField1, QStringLiteral("3"));
             typeInto(w.s().durationField2, QStringLiteral("5"));
             w.s().durationSlider->setValue(2);
         },
         isDuration, durationStruct,
         QVariantMap{{isSame, false}, {isUnique, false}, {whichItem, 3}, {duration, 185}, {tolerance, 2}}},
        {"duration with 75 seconds",
         [&](PaneWindow& w) {
             byValue(w.s().durationCheck, w.s().durationMtx);
             typeInto(w.s().durationField1, QStringLiteral("3"));
             // Seconds above the minute are not carried over: 3 and 75 do not become 255 but make
             // the row refused.
             typeInto(w.s().durationField2, QStringLiteral("75"));
         },
         isDuration, durationStruct, std::nullopt},
        {"same duration within 4 seconds",
         [](PaneWindow& w) {
             w.s().durationCheck->click();
             // The slider counts in the same mode too. There the operator and the duration are
             // written as false, but the tolerance keeps its number, even when it is 0.
             w.s().durationSlider->setValue(4);
         },
         isDuration, durationStruct,
         QVariantMap{{isSame, true}, {isUnique, false}, {whichItem, false}, {duration, false}, {tolerance, 4}}},
        {"same duration with the slider where it starts",
         [](PaneWindow& w) { w.s().durationCheck->click(); },
         isDuration, durationStruct,
         QVariantMap{{isSame, true}, {isUnique, false}, {whichItem, false}, {duration, false}, {tolerance, 0}}},
    };
    runCases(cases);
}

TEST(MusicPane, SongOptionsFollowTheSongRowsAndTheLibrary)
{
    PaneWindow w;
    EXPECT_FALSE(w.hosting.criteriaDictionary(true).contains(songOptionsStruct));  // no song row, no library
    w.s().sNameCheck->click();
    clickCell(w.s().optionsMtx, 1);
    // The struct has all five keys although one option is chosen; the playlist name is false as
    // long as no playlist is asked for.
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(songOptionsStruct).toMap(),
              (QVariantMap{{isMp3, true}, {isAAC, false}, {isReportDeads, false}, {isPlaylist, false}, {playlistName, false}}));
    EXPECT_FALSE(w.s().optionsPlaylistCheck->isEnabled());  // only for a library
    // With the iTunes library chosen the playlist options become usable.
    QCheckBox libraryBox;
    // The box is ticked before its pointer is posted. Being declared after the window, it is also
    // destroyed first, while the pane may still refer to it.
    libraryBox.setChecked(true);
    const QVariant window = QVariant::fromValue(w.host.panelId());
    pl::NotificationCenter::defaultCenter().post(
        kAppsSupportWasTouchedNotification, window,
        {{QStringLiteral("isMusic"), true}, {QStringLiteral("type"), QStringLiteral("isiTunes")},
         {QStringLiteral("isChecked"), true}, {QStringLiteral("checkBtn"), QVariant::fromValue<QObject*>(&libraryBox)}});
    // A click on a disabled box does nothing, so the test stops here rather than fail later for a
    // less obvious reason.
    ASSERT_TRUE(w.s().optionsPlaylistCheck->isEnabled());
    w.s().optionsPlaylistCheck->click();
    const QVariantMap options = w.hosting.criteriaDictionary(true).value(songOptionsStruct).toMap();
    EXPECT_EQ(options.value(isPlaylist), QVariant(true));
    // Nothing was typed, so this is the name the field offers by itself.
    EXPECT_EQ(options.value(playlistName), QVariant(QStringLiteral("Duplicate Songs")));
}

TEST(MusicPane, ALibraryCheckBoxThatIsGoneIsNeverUsed)
{
    PaneWindow w;
    // Made with new so that it can be deleted while the window is still alive.
    auto* libraryBox = new QCheckBox;
    libraryBox->setChecked(true);
    const QVariant window = QVariant::fromValue(w.host.panelId());
    pl::NotificationCenter::defaultCenter().post(
        kAppsSupportWasTouchedNotification, window,
        {{QStringLiteral("isMusic"), true}, {QStringLiteral("type"), QStringLiteral("isiPod")},
         {QStringLiteral("isChecked"), true}, {QStringLiteral("checkBtn"), QVariant::fromValue<QObject*>(libraryBox)}});
    EXPECT_EQ(w.musicPane().isSong(), libraryBox);
    delete libraryBox;  // the location list removed its library row
    // The pane has to notice the deletion by itself, as no notification is posted. A plain stored
    // pointer would still hold the old address here.
    EXPECT_EQ(w.musicPane().isSong(), nullptr);
    // Working out the controls again after the deletion must treat the lost box as no library, so
    // the options struct is absent as in a new window.
    w.musicPane().enableControls();
    EXPECT_FALSE(w.hosting.criteriaDictionary(true).contains(songOptionsStruct));
}

TEST(MusicPane, AnHourLongDurationRestoresAsSaved)
{
    PaneWindow w;
    // 3725 seconds are 62 * 60 + 5. There is no field for hours, so the minutes must be able to go
    // past 59 instead of starting again at 2.
    const QVariantMap saved{{isDuration, true},
                            {durationStruct, QVariantMap{{isSame, false}, {isUnique, false}, {whichItem, 2},
                                                         {duration, 3725}, {tolerance, 3}}}};
    w.hosting.setControlsValueFromCriteria(saved);
    EXPECT_EQ(w.s().durationField1->text(), QStringLiteral("62"));
    EXPECT_EQ(w.s().durationField2->text(), QStringLiteral("5"));
    EXPECT_EQ(w.s().durationSlider->value(), 3);
    // The text beside the slider must follow a value set from criteria, not just one set by hand.
    EXPECT_EQ(w.s().durationSecs->text(), QStringLiteral("3\""));
}

TEST(MusicAndPhotoPanes, SongAndPhotoCriteriaExcludeEachOther)
{
    PaneWindow w;
    // One ticked song row is enough to disable the four photo rows below.
    w.s().artistCheck->click();
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(w.p().dateTakenCheck), static_cast<QAbstractButton*>(w.p().locationCheck),
                                   static_cast<QAbstractButton*>(w.p().pixelSizeCheck), static_cast<QAbstractButton*>(w.p().cameraModelCheck)})
        EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(w.s().sNameCheck->isEnabled());  // its own announcement leaves the pane alone
    // With the last song row unticked the photo rows must come back. The same is then tried the
    // other way round, from the camera row.
    w.s().artistCheck->click();
    EXPECT_TRUE(w.p().cameraModelCheck->isEnabled());
    w.p().cameraModelCheck->click();
    EXPECT_FALSE(w.s().artistCheck->isEnabled());
    // As with the songs, a pane does not disable its own rows by its own announcement.
    EXPECT_TRUE(w.p().dateTakenCheck->isEnabled());
    w.p().cameraModelCheck->click();
    EXPECT_TRUE(w.s().artistCheck->isEnabled());
}

TEST(PhotoPane, RowsWriteTheirStructsAndComeBack)
{
    const auto byValue = [](QAbstractButton* check, QButtonGroup* matrix) {
        check->click();
        clickCell(matrix, 2);
    };
    // The eleven keys of a pixel size struct with each value at false. Cases start from here
    // because the maps are compared whole, so unused keys count too.
    const QVariantMap pixelsNo{{isSame, false},  {isUnique, false}, {whichItem, false},     {isSameWidth, false},
                               {isSameHeight, false}, {isWidth, false}, {width, false},   {widthBetween, false},
                               {isHeight, false}, {height, false},  {heightBetween, false}};
    // Gives a copy of the base map with the named values replaced; insert overwrites a key that is
    // already there, and the base stays as it was for the next case.
    const auto pixels = [&](std::initializer_list<std::pair<QString, QVariant>> values) {
        QVariantMap m = pixelsNo;
        for (const auto& [k, v] : values)
            m.insert(k, v);
        return m;
    };
    // A new pixel size row starts with both dimensions ticked. In the first case a single click on
    // the width box therefore unticks it and leaves the height alone.
    const std::vector<RowCase> cases = {
        {"same height only",
         [](PaneWindow& w) { w.p().pixelSizeCheck->click(); w.p().pixelSizeWidthSameCheck->click(); },
         isPixelsSize, pixelsSizeStruct, pixels({{isSame, true}, {isSameHeight, true}})},
        {"same with both dimensions, as a new row is", [](PaneWindow& w) { w.p().pixelSizeCheck->click(); }, isPixelsSize,
         pixelsSizeStruct, pixels({{isSame, true}, {isSameWidth, true}, {isSameHeight, true}})},
        {"same with neither dimension",
         [](PaneWindow& w) {
             w.p().pixelSizeCheck->click();
             w.p().pixelSizeWidthSameCheck->click();
             // This second click takes away the last dimension, leaving nothing to compare, so the
             // row is refused.
             w.p().pixelSizeHeightSameCheck->click();
         },
         isPixelsSize, pixelsSizeStruct, std::nullopt},
        {"width between 800 and 1024",
         [&](PaneWindow& w) {
             byValue(w.p().pixelSizeCheck, w.p().pixelSizeMtx);
             // Operator 7 reads a second field for each dimension. That is why the height, though
             // not ticked, is expected as 0 and 0 here, while under operator 3 the second values
             // stay false.
             choose(w.p().pixelSizePopup, 7);
             w.p().pixelSizeWidthCheck->click();
             typeInto(w.p().pixelSizeWidthFld1, QStringLiteral("800"));
             typeInto(w.p().pixelSizeWidthFld2, QStringLiteral("1024"));
         },
         isPixelsSize, pixelsSizeStruct,
         pixels({{whichItem, 7}, {isWidth, true}, {width, 800}, {widthBetween, 1024}, {height, 0}, {heightBetween, 0}})},
        {"width between 800 and 800",
         [&](PaneWindow& w) {
             byValue(w.p().pixelSizeCheck, w.p().pixelSizeMtx);
             choose(w.p().pixelSizePopup, 7);
             w.p().pixelSizeWidthCheck->click();
             typeInto(w.p().pixelSizeWidthFld1, QStringLiteral("800"));
             // Equal bounds are refused for pixels: 800 to 1024 is accepted, 800 to 800 is not.
             // The latitude row further down does accept equal degrees.
             typeInto(w.p().pixelSizeWidthFld2, QStringLiteral("800"));
         },
         isPixelsSize, pixelsSizeStruct, std::nullopt},
        {"height greater than 600, width kept",
         [&](PaneWindow& w) {
             byValue(w.p().pixelSizeCheck, w.p().pixelSizeMtx);
             choose(w.p().pixelSizePopup, 3);
             // The width box stays off, yet the number typed is saved: the struct has width 10
             // with isWidth false, so the text is still there when the row is put back.
             typeInto(w.p().pixelSizeWidthFld1, QStringLiteral("10"));
             w.p().pixelSizeHeightCheck->click();
             typeInto(w.p().pixelSizeHeightFld1, QStringLiteral("600"));
         },
         isPixelsSize, pixelsSizeStruct, pixels({{whichItem, 3}, {width, 10}, {isHeight, true}, {height, 600}})},
        {"camera model contains Canon",
         [&](PaneWindow& w) {
             byValue(w.p().cameraModelCheck, w.p().cameraModelMtx);
             // The part of the camera data to compare has its own matrix and its own key,
             // cameraWhichItem, beside the operator in whichItem.
             clickCell(w.p().cameraModelMakeMtx, 2);
             typeInto(w.p().cameraModelFld, QStringLiteral("Canon"));
         },
         isCameraModel, cameraModelStruct,
         QVariantMap{{isSame, false}, {isUnique, false}, {whichItem, 1}, {string, QStringLiteral("Canon")}, {cameraWhichItem, 2}}},
        {"camera by value without text",
         [&](PaneWindow& w) { byValue(w.p().cameraModelCheck, w.p().cameraModelMtx); }, isCameraModel,
         cameraModelStruct, std::nullopt},
        {"unique camera model",
         [](PaneWindow& w) { w.p().cameraModelCheck->click(); clickCell(w.p().cameraModelMakeMtx, 1); clickCell(w.p().cameraModelMtx, 1); },
         isCameraModel, cameraModelStruct,
         QVariantMap{{isSame, false}, {isUnique, true}, {whichItem, false}, {string, false}, {cameraWhichItem, 1}}},
    };
    runCases(cases);
}

TEST(PhotoPane, ASavedHeightOnlyRowIsStillValidAfterItIsPutBack)
{
    PaneWindow w;
    // The stored width of 640 belongs to a dimension that is switched off. It must neither get in
    // the way of the height condition nor make the row invalid.
    QVariantMap stored{{isSame, false}, {isUnique, false}, {whichItem, 1},   {isSameWidth, false},
                       {isSameHeight, false}, {isWidth, false}, {width, 640}, {widthBetween, false},
                       {isHeight, true}, {height, 480}, {heightBetween, false}};
    w.hosting.setControlsValueFromCriteria({{isPixelsSize, true}, {pixelsSizeStruct, stored}});
    const QVariantMap read = w.hosting.criteriaDictionary(true);
    EXPECT_EQ(read.value(isPixelsSize), QVariant(true));
    EXPECT_EQ(read.value(pixelsSizeStruct).toMap().value(height), QVariant(480));
    // Reading with true unticks a row it refuses, so the tick still being there shows that the
    // restored values were accepted.
    EXPECT_TRUE(w.p().pixelSizeCheck->isChecked());
}

TEST(PhotoPane, PlaceTakenRowAndItsTypingRules)
{
    PaneWindow w;
    Ui::Photo& p = w.p();
    int beeps = 0;
    // Replaces the sound with a counter, so that silent corrections can be told from those that
    // beep.
    w.photoPane().beep = [&] { ++beeps; };
    p.locationCheck->click();
    // Same mode with a tolerance of 5 minutes.
    typeInto(p.locationSameMinutesFld, QStringLiteral("5"));
    // The stepper follows what is typed into the field beside it.
    EXPECT_EQ(p.locationMinutesStep->value(), 5);
    QVariantMap place = w.hosting.criteriaDictionary(false).value(locationTakenStruct).toMap();
    // The full set of keys is written even in the same mode, where just the tolerance matters.
    EXPECT_EQ(place.size(), 24);
    EXPECT_EQ(place.value(isSame), QVariant(true));
    EXPECT_EQ(place.value(isTolerance), QVariant(true));
    EXPECT_EQ(place.value(toleranceMinutesValue), QVariant(5));
    // By value: latitude between 45° 10' and 45° 0' (only degrees count).
    clickCell(p.locationMtx, 2);
    p.locationLatCheck->click();
    // An operator with two bounds brings up the second set of fields, which the next line checks
    // before anything is typed into them.
    choose(p.locationLatPopup1, 7);
    EXPECT_FALSE(p.locationLatDegressFld2->isHidden());
    // Degrees beyond the range are replaced by the limit while typing: 95 becomes 90 for a
    // latitude, and 200 below becomes 180 for a longitude.
    typeInto(p.locationLatDegressFld1, QStringLiteral("95"));
    EXPECT_EQ(p.locationLatDegressFld1->text(), QStringLiteral("90"));
    typeInto(p.locationLatDegressFld1, QStringLiteral("45"));
    typeInto(p.locationLatMinutesFld1, QStringLiteral("10"));
    typeInto(p.locationLatDegressFld2, QStringLiteral("45"));
    // A decimal comma is accepted and turned into a point, so the value can later be read as 12.5.
    typeInto(p.locationLatSecsFld1, QStringLiteral("12,5"));
    EXPECT_EQ(p.locationLatSecsFld1->text(), QStringLiteral("12.5"));
    typeInto(p.locationLonDegressFld1, QStringLiteral("200"));
    EXPECT_EQ(p.locationLonDegressFld1->text(), QStringLiteral("180"));
    // A text that is not a number is replaced as a whole: the 4 before the x is not kept.
    typeInto(p.locationLonMinutesFld1, QStringLiteral("4x"));
    EXPECT_EQ(p.locationLonMinutesFld1->text(), QStringLiteral("0"));
    // None of the corrections so far made a sound. Counting here makes sure that the one beep
    // below comes from the seconds.
    EXPECT_EQ(beeps, 0);
    // Seconds past the limit are set to 60.000, with a beep.
    typeInto(p.locationLatSecsFld2, QStringLiteral("75"));
    EXPECT_EQ(p.locationLatSecsFld2->text(), QStringLiteral("60.000"));
    EXPECT_EQ(beeps, 1);
    place = w.hosting.criteriaDictionary(true).value(locationTakenStruct).toMap();
    EXPECT_EQ(place.value(isLatitude), QVariant(true));
    EXPECT_EQ(place.value(QStringLiteral("latitudeWhichItem")), QVariant(7));
    // The row is accepted although 45 degrees 10 minutes lies above 45 degrees 0 minutes, because
    // the bounds are compared by their degrees: 45 against 45.
    EXPECT_EQ(place.value(QStringLiteral("latitudeDegressValue")), QVariant(45));
    EXPECT_FLOAT_EQ(place.value(QStringLiteral("latitudeSecondValue")).toFloat(), 12.5f);
    // The direction is saved as the text shown in the popup, not as a code.
    EXPECT_EQ(place.value(QStringLiteral("latitudeRef")), QVariant(p.locationLatCardPopup->currentText()));
    // Lower second degrees: refused, and the row goes off.
    typeInto(p.locationLatDegressFld2, QStringLiteral("44"));
    // Now the second bound has 44 degrees against 45, which is refused. This read must come before
    // the check box is looked at, since it does the unticking.
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(isLocationTaken), QVariant(false));
    EXPECT_FALSE(p.locationCheck->isChecked());
}

TEST(PhotoPane, PlaceTakenRestoresWithItsFormats)
{
    PaneWindow w;
    // Far fewer keys than the 24 a row writes: the values of the same mode and of the longitude
    // are left out, so the pane must fill them in itself.
    QVariantMap place{{isSame, false}, {isUnique, false}, {isTolerance, false}, {isLatitude, true},
                      {QStringLiteral("latitudeWhichItem"), 8}, {QStringLiteral("latitudeDegressValue"), 10},
                      {QStringLiteral("latitudeMinutesValue"), 2}, {QStringLiteral("latitudeSecondValue"), 12.5},
                      {QStringLiteral("latitudeRef"), QStringLiteral("S")},
                      {QStringLiteral("latitudeBetDegressValue"), 11}, {QStringLiteral("latitudeBetMinutesValue"), 0},
                      {QStringLiteral("latitudeBetSecondValue"), 0.0}, {isLongitude, false}};
    w.hosting.setControlsValueFromCriteria({{isLocationTaken, true}, {locationTakenStruct, place}});
    Ui::Photo& p = w.p();
    ASSERT_TRUE(p.locationCheck->isChecked());
    // isSame and isUnique are both false, which selects cell 2, the comparison by value.
    ASSERT_EQ(p.locationMtx->checkedId(), 2);
    ASSERT_TRUE(p.locationLatCheck->isChecked());
    // These fields have no value in the dictionary and must show zeros, not stay empty. Their
    // seconds have two decimals, whereas the latitude seconds below have three.
    EXPECT_EQ(p.locationSameDegressFld->text(), QStringLiteral("0"));
    EXPECT_EQ(p.locationSameSecsFld->text(), QStringLiteral("0.00"));
    EXPECT_EQ(p.locationLatSecsFld1->text(), QStringLiteral("12.500"));
    EXPECT_EQ(p.locationLatCardPopup->currentText(), QStringLiteral("S"));
    // Operator 8 takes two bounds as operator 7 does, so restoring it must also reveal the second
    // fields and the word between them.
    EXPECT_FALSE(p.locationLatDegressFld2->isHidden());
    EXPECT_FALSE(p.locationLatAnd->isHidden());
    const QVariantMap read = w.hosting.criteriaDictionary(true).value(locationTakenStruct).toMap();
    EXPECT_EQ(read.value(QStringLiteral("latitudeBetDegressValue")), QVariant(11));
    EXPECT_EQ(read.value(QStringLiteral("latitudeRef")), QVariant(QStringLiteral("S")));
}

TEST(PhotoPane, TodayStaysTodayWhenTheRowIsSwitchedOffAndOn)
{
    PaneWindow w;
    Ui::Photo& p = w.p();
    p.dateTakenCheck->click();
    clickCell(p.dateTakenMtx, 2);
    // Operator 5 fills in today's date and locks the field, so the date cannot be edited while the
    // popup says today.
    choose(p.dateTakenPopup, 5);
    const QString today = p.dateTakenFld1->text();
    EXPECT_FALSE(today.isEmpty());
    EXPECT_FALSE(p.dateTakenFld1->isEnabled());
    p.dateTakenCheck->click();
    // Switching the row on again enables its controls, but the locked date field must be left out
    // of that.
    p.dateTakenCheck->click();
    EXPECT_FALSE(p.dateTakenFld1->isEnabled());
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(dateTakenStruct).toMap().value(whichItem), QVariant(5));
    // Checked once more because reading the criteria must not unlock the field either.
    EXPECT_FALSE(p.dateTakenFld1->isEnabled());
    // An operator that takes a typed date has to release the lock, or the field would be stuck.
    choose(p.dateTakenPopup, 1);
    EXPECT_TRUE(p.dateTakenFld1->isEnabled());
}

TEST(CommonPane, TodayStaysTodayWhenTheRowIsSwitchedOffAndOn)
{
    PaneWindow w;
    Ui::Common_Attributes& c = w.c();
    c.dateModCheck->click();
    clickCell(c.dateModMtx, 2);
    // The same rule for the common pane, where the popup code used is 6 instead of 5.
    choose(c.dateModPopup, 6);
    EXPECT_FALSE(c.dateModField1->isEnabled());
    c.dateModCheck->click();
    c.dateModCheck->click();
    EXPECT_FALSE(c.dateModField1->isEnabled());
    EXPECT_EQ(w.hosting.criteriaDictionary(true).value(modifiedStruct).toMap().value(whichItem), QVariant(6));
    // Neither switching the row off and on nor the read just before may unlock the field.
    EXPECT_FALSE(c.dateModField1->isEnabled());
}

TEST(PhotoPane, CameraCellTitlesFollowTheComparedPart)
{
    PaneWindow w;
    Ui::Photo& p = w.p();
    p.cameraModelCheck->click();
    const QString both = p.cameraModelMtx->button(0)->text();
    // The title is made from a pattern; a leftover placeholder would mean that the name of the
    // compared part was not put in.
    EXPECT_FALSE(both.contains(QStringLiteral("%@")));
    clickCell(p.cameraModelMakeMtx, 1);
    EXPECT_NE(p.cameraModelMtx->button(0)->text(), both);
    // The expected name is taken from the chosen button itself, so the check does not depend on a
    // fixed wording.
    EXPECT_TRUE(p.cameraModelMtx->button(0)->text().contains(p.cameraModelMakeMtx->button(1)->text()));
}

// A closed options row is headed by what it will do (the playlist or album it makes), an open one by
// its name, as the rows with a check box are.
TEST(MusicAndPhotoPanes, AClosedOptionsRowShowsItsSentenceInItsHeading)
{
    // music picks the pane under test and also decides which of isMusic and isImage is true in the
    // notification.
    struct Case {
        const char* name;
        QString type;
        bool music;
    };
    for (const Case& c : {Case{"music", QStringLiteral("isiTunes"), true}, Case{"photo", QStringLiteral("isIPhoto"), false}}) {
        SCOPED_TRACE(c.name);
        PaneWindow w;
        w.scroll.show();
        QToolButton* triangle = c.music ? w.s().optionsTriangle : w.p().optionsTriangle;
        QLabel* heading = c.music ? w.s().optionsMainTxt : w.p().optionsMainTxt;
        // Read before anything is ticked, so that it can be told from the sentence shown later.
        const QString fixedHeading = heading->text();
        QCheckBox libraryBox;
        libraryBox.setChecked(true);
        const QVariant window = QVariant::fromValue(w.host.panelId());
        pl::NotificationCenter::defaultCenter().post(
            kAppsSupportWasTouchedNotification, window,
            {{QStringLiteral("isMusic"), c.music}, {QStringLiteral("isImage"), !c.music}, {QStringLiteral("type"), c.type},
             {QStringLiteral("isChecked"), true}, {QStringLiteral("checkBtn"), QVariant::fromValue<QObject*>(&libraryBox)}});
        // Lets events still waiting from the notification run before the rows are used.
        QCoreApplication::processEvents();
        if (c.music)
            w.s().sNameCheck->click();
        else
            w.p().dateTakenCheck->click();
        // The options row is opened first because its check box and name field are used next.
        triangle->click();  // open
        ASSERT_TRUE(triangle->isChecked());
        QAbstractButton* make = c.music ? static_cast<QAbstractButton*>(w.s().optionsPlaylistCheck)
                                        : static_cast<QAbstractButton*>(w.p().iPhotoAlbumCheck);
        QLineEdit* name = c.music ? w.s().optionsField : w.p().iPhotoAlbumFld;
        ASSERT_TRUE(make->isEnabled());
        make->click();
        // The field may already offer a name, and the typed keys would be added to it.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Twins Made Here"));
        typeInto(name, name->text());
        // Closing puts the sentence in the heading. The check after it turns line breaks into
        // spaces, since a break may fall inside the name.
        triangle->click();  // closed
        ASSERT_FALSE(triangle->isChecked());
        // The sentence reads whole, on as many lines as the pane's width needs.
        EXPECT_TRUE(heading->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).contains(QStringLiteral("Twins Made Here")))
            << heading->text().toStdString();
        EXPECT_NE(heading->text(), fixedHeading);
        triangle->click();  // open again: the row's name
        EXPECT_FALSE(heading->text().contains(QStringLiteral("Twins Made Here")));
    }
}

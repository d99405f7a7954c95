/*
 * Drives the music, photo and misc editor panes through their real controls and checks the
 * criteria map that criteriaValue writes from them. The row tests run tables of RowCase through
 * expectRow, which fills a row, reads the criteria and, for a usable row, loads them into a second
 * pane and reads them again. The misc tests first hand the pane a context, since its location
 * entries come from it, and then wait on the event loop for path answers that arrive from a
 * thread. The last group builds panes by tag and checks their object names, tags, disclosure
 * boxes, titles and layout. Reading the criteria also changes a pane, because an unusable row is
 * unticked, so several tests tick a row again after a read.
 */
#include "core/ui_text/QVDateUtilities.h"
#include "smart_baskets/ui/QVSVSBMiscView.h"
#include "smart_baskets/ui/QVSVSBMusicView.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "smart_baskets/ui/QVSVSBPhotoView.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "tests/common/folder_panels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// Sends the text as key presses so that what the field does while being typed in takes part, such
// as 95 degrees turning into 90. An empty text sends no keys and just leaves the field cleared.
void typeInto(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

// Selects by the item's data, not its position. setCurrentIndex alone does not emit activated, the
// signal Qt keeps for a user's choice, so it is emitted by hand for whatever the pane has
// connected to it. A tag the pop-up lacks makes findData return -1 and leaves nothing selected.
void choose(QComboBox* popup, int tag)
{
    popup->setCurrentIndex(popup->findData(tag));
    emit popup->activated(popup->currentIndex());
}

void tick(QCheckBox* box, bool on = true)
{
    // A click toggles, so it is sent only when the state differs, which makes repeated calls
    // harmless. The point lies near the left edge at half height, because the middle of a wide
    // check box can fall beyond its label, where a click does nothing.
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

QString dayText(int daysAgo)
{
    // Counted back from the present moment in UTC, so the typed days move with the clock. The same
    // string is typed into a field and expected back in the criteria, which is why it is made by
    // the shared date utility and not written out.
    const QDateTime day = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return QVDateUtilities::sharedControl().stringWithSeconds(QVDateUtilities::macTimeFromDateTime(day), 1, true, false);
}

// One row filled in through its controls, and what reading the criteria must give.
struct RowCase {
    const char* name;
    // The lambdas capture the pane and the test's locals by reference, so a case must not outlive
    // the test body that built it.
    std::function<void()> fill;
    // The flag is the key of the row's yes or no in the criteria; structKey is the key of the
    // nested map holding the row's details.
    QString flag, structKey;
    QVariantMap expected;  // empty: the row cannot be used, is switched off and writes NO
    // When null, the test that an unusable row gets unticked is skipped.
    QCheckBox* check = nullptr;
};

// Reads the row once and branches on whether it was meant to be usable. A refused row must leave
// no details behind and lose its tick; an accepted one must match in full and survive being loaded
// into another pane of the same class.
void expectRow(QVSVSBPane& pane, const RowCase& c)
{
    c.fill();
    QVariantMap criteria;
    // Besides filling the map, this call unticks a row whose fields cannot be used, which the
    // check below relies on.
    pane.criteriaValue(criteria);
    if (c.expected.isEmpty()) {
        // A missing key also converts to false, so this accepts both a written NO and no flag.
        EXPECT_FALSE(criteria.value(c.flag).toBool()) << c.name;
        EXPECT_FALSE(criteria.contains(c.structKey)) << c.name;
        if (c.check) {
            EXPECT_FALSE(c.check->isChecked()) << c.name << ": an unusable row is switched off";
        }
        return;
    }
    EXPECT_TRUE(criteria.value(c.flag).toBool()) << c.name;
    // Whole maps are compared, so an extra key in the row's details fails as surely as a missing
    // one.
    EXPECT_EQ(criteria.value(c.structKey).toMap(), c.expected) << c.name;
    // Set again from what it wrote, the pane reads back the same criteria.
    QVSVSBPane* fresh = nullptr;
    // Owns the second pane until the function returns. The class is found by cast, and a pane that
    // is neither music nor photo leaves this null and ends the check before the round trip.
    std::unique_ptr<QVSVSBPane> other;
    if (qobject_cast<QVSVSBMusicView*>(&pane))
        other = std::make_unique<QVSVSBMusicView>();
    else if (qobject_cast<QVSVSBPhotoView*>(&pane))
        other = std::make_unique<QVSVSBPhotoView>();
    fresh = other.get();
    if (!fresh)
        return;
    fresh->setButtonsValues(criteria);
    QVariantMap again;
    fresh->criteriaValue(again);
    // Compares with the expected map and not with the first reading, so a loss in either direction
    // shows up here.
    EXPECT_EQ(again.value(c.structKey).toMap(), c.expected) << c.name << ": shown again";
}

}  // namespace

// Each case covers one row, either with usable input or with input the row must refuse: an empty
// field, a year that is not four digits or is 0000, or a duration lacking minutes or reaching 60
// in either field.
TEST(MusicPane, RowsBecomeCriteriaAndComeBackFromThem)
{
    QVSVSBMusicView pane;
    pane.show();
    // Unticks the rows so that an earlier case's tick cannot stay on into the next. Texts, pop-ups
    // and the slider keep their values, so a case must set whatever its result depends on.
    const auto reset = [&] {
        for (QCheckBox* box : pane.findChildren<QCheckBox*>())
            box->setChecked(false);
    };
    const std::vector<RowCase> cases{
        {"artist",
         [&] { reset(); tick(pane.artistCheck); choose(pane.artistPopup, 2); typeInto(pane.artistFld, "Beat"); },
         "isArtist", "artistStruct", {{"whichItem", 2}, {"string", "Beat"}}, pane.artistCheck},
        {"empty song name", [&] { reset(); tick(pane.songNameCheck); typeInto(pane.songNameFld, ""); },
         "isSongName", "songNameStruct", {}, pane.songNameCheck},
        {"year 2008", [&] { reset(); tick(pane.yearCheck); choose(pane.yearPopup, 3); typeInto(pane.yearFld, "2008"); },
         "isYear", "yearStruct", {{"whichItem", 3}, {"year", 2008}}, pane.yearCheck},
        {"year of two digits", [&] { reset(); tick(pane.yearCheck); typeInto(pane.yearFld, "08"); }, "isYear", "yearStruct", {},
         pane.yearCheck},
        {"year of five digits", [&] { reset(); tick(pane.yearCheck); typeInto(pane.yearFld, "19999"); }, "isYear",
         "yearStruct", {}, pane.yearCheck},
        {"year 0000", [&] { reset(); tick(pane.yearCheck); typeInto(pane.yearFld, "0000"); }, "isYear", "yearStruct", {},
         pane.yearCheck},
        {"bit rate 128", [&] { reset(); tick(pane.bitRateCheck); choose(pane.bitRatePopup, 2); typeInto(pane.bitRateFld, "128"); },
         "isBitRate", "bitRateStruct", {{"whichItem", 2}, {"bitRate", "128"}}, pane.bitRateCheck},
        {"empty bit rate", [&] { reset(); tick(pane.bitRateCheck); typeInto(pane.bitRateFld, ""); }, "isBitRate",
         "bitRateStruct", {}, pane.bitRateCheck},
        {"duration 3:30 give or take 5",
         [&] {
             // Minutes and seconds are joined into one number of seconds: 3 * 60 + 30 = 210, with
             // the slider's 5 as the tolerance. The pop-up is not touched, so whichItem 1 is the
             // choice the pane starts with.
             reset();
             tick(pane.durationCheck);
             typeInto(pane.durationFld1, "3");
             typeInto(pane.durationFld2, "30");
             pane.durationSlider->setValue(5);
         },
         "isDuration", "durationStruct", {{"whichItem", 1}, {"duration", 210}, {"tolerance", 5}}, pane.durationCheck},
        {"duration 0:45",
         [&] { reset(); tick(pane.durationCheck); typeInto(pane.durationFld1, "0"); typeInto(pane.durationFld2, "45");
               // Put back to 0 because reset leaves the slider at the 5 of the case before. An
               // entered 0 for the minutes counts as a value, whereas the empty minutes field of
               // the next case makes the row unusable.
               pane.durationSlider->setValue(0); },
         "isDuration", "durationStruct", {{"whichItem", 1}, {"duration", 45}, {"tolerance", 0}}, pane.durationCheck},
        {"duration without minutes",
         [&] { reset(); tick(pane.durationCheck); typeInto(pane.durationFld1, ""); typeInto(pane.durationFld2, "45"); },
         "isDuration", "durationStruct", {}, pane.durationCheck},
        {"60 minutes", [&] { reset(); tick(pane.durationCheck); typeInto(pane.durationFld1, "60"); typeInto(pane.durationFld2, "0"); },
         "isDuration", "durationStruct", {}, pane.durationCheck},
        {"75 seconds", [&] { reset(); tick(pane.durationCheck); typeInto(pane.durationFld1, "1"); typeInto(pane.durationFld2, "75"); },
         "isDuration", "durationStruct", {}, pane.durationCheck},
    };
    // The cases share one pane and run in table order, so the state left by one is what the next
    // starts from.
    for (const RowCase& c : cases)
        expectRow(pane, c);
    // Rests on the order of the cases: the last one to move the slider set it to 0, and the later
    // duration cases do not touch it.
    EXPECT_EQ(pane.durationSecs->text(), QStringLiteral("0\"")) << "the tolerance label shows the slider's seconds";
}

// Passing false to folderOptionWasTouched disables the rows and true brings them back. The tick
// and the typed text have to survive in between, so that the genre rule returns without being
// entered again.
TEST(MusicPane, AKindOfFoldersDisablesEveryRowAndWritesNoFlag)
{
    QVSVSBMusicView pane;
    tick(pane.genreCheck);
    typeInto(pane.genreFld, "Jazz");
    pane.folderOptionWasTouched(false);
    EXPECT_FALSE(pane.genreFld->isEnabled());
    QVariantMap criteria;
    pane.criteriaValue(criteria);
    EXPECT_FALSE(criteria.value("isGenre").toBool());
    EXPECT_TRUE(pane.genreCheck->isChecked()) << "a disabled check keeps its state";
    pane.folderOptionWasTouched(true);
    // Emptied before reading again so that the flag found below can come only from the second
    // reading.
    criteria.clear();
    pane.criteriaValue(criteria);
    EXPECT_TRUE(criteria.value("isGenre").toBool());
}

// Covers ranges, whose second bound must not come before the first for days and widths, a position
// with a tolerance, and rows refused for lack of text.
TEST(PhotoPane, RowsBecomeCriteriaAndComeBackFromThem)
{
    QVSVSBPhotoView pane;
    pane.show();
    // Unlike the music test's reset, this also clears the text fields, and the cases without
    // degrees or camera make depend on that. Pop-ups keep their last choice.
    const auto reset = [&] {
        for (QCheckBox* box : pane.findChildren<QCheckBox*>())
            box->setChecked(false);
        for (QLineEdit* edit : pane.findChildren<QLineEdit*>())
            edit->clear();
    };
    // Ten days ago and three days ago, far enough apart that their order is plain. The first case
    // types them in this order and the second swaps them to get a refusal.
    const QString earlier = dayText(10), later = dayText(3);
    auto& lat = pane.locationLat;
    const std::vector<RowCase> cases{
        {"taken between two days",
         [&] {
             reset();
             tick(pane.dateTakenCheck);
             // Tag 7 is the between choice, which adds betweenDate to the row's details.
             choose(pane.dateTakenPopup, 7);
             typeInto(pane.dateTakenFld1, earlier);
             typeInto(pane.dateTakenFld2, later);
         },
         "isDateTaken", "dateTakenStruct", {{"whichItem", 7}, {"date", earlier}, {"betweenDate", later}}, pane.dateTakenCheck},
        {"taken between days in the wrong order",
         [&] {
             reset();
             tick(pane.dateTakenCheck);
             choose(pane.dateTakenPopup, 7);
             typeInto(pane.dateTakenFld1, later);
             typeInto(pane.dateTakenFld2, earlier);
         },
         "isDateTaken", "dateTakenStruct", {}, pane.dateTakenCheck},
        {"latitude between, equal degrees, with a tolerance",
         [&] {
             reset();
             tick(lat.check);
             // Between brings up the second set of latitude fields, so it is chosen before they
             // are typed into.
             choose(lat.popup1, 7);
             typeInto(lat.degrees1, "45");
             typeInto(lat.minutes1, "30");
             typeInto(lat.seconds1, "12.5");
             // Set by position because the hemisphere items carry no tag for choose to find.
             // Position 1 comes back in the criteria as its title, S.
             lat.cardPopup->setCurrentIndex(1);
             typeInto(lat.degrees2, "45");
             // The second bound, 45 degrees 10 minutes, is lower than the first, 45 degrees 30
             // minutes 12.5 seconds, and the row is still expected to be accepted. Its seconds are
             // left empty and read as 0.0.
             typeInto(lat.minutes2, "10");
             // One filled tolerance field is enough to set isTolerance; the empty degrees and
             // seconds come back as 0.
             typeInto(pane.locationToleranceMinutesFld, "5");
         },
         "isLatLocationTaken", "locationLatTakenStruct",
         {{"isTolerance", true}, {"toleranceDegressValue", 0}, {"toleranceMinutesValue", 5}, {"toleranceSecondValue", 0.0},
          {"latitudeWhichItem", 7}, {"latitudeDegressValue", 45}, {"latitudeMinutesValue", 30}, {"latitudeSecondValue", 12.5},
          {"latitudeRef", "S"}, {"latitudeBetDegressValue", 45}, {"latitudeBetMinutesValue", 10}, {"latitudeBetSecondValue", 0.0}},
         lat.check},
        {"latitude without degrees", [&] { reset(); tick(lat.check); }, "isLatLocationTaken", "locationLatTakenStruct", {},
         lat.check},
        {"width between 800 and 1600",
         [&] {
             reset();
             tick(pane.pixelSizeWidthCheck);
             choose(pane.pixelSizePopup, 7);
             typeInto(pane.pixelSizeWidthFld1, "800");
             typeInto(pane.pixelSizeWidthFld2, "1600");
         },
         "isWidthPixelsSize", "pixelsWidthStruct", {{"whichItem", 7}, {"width", 800}, {"widthBetween", 1600}},
         pane.pixelSizeWidthCheck},
        {"width between 800 and 600",
         [&] {
             reset();
             tick(pane.pixelSizeWidthCheck);
             // With the same lower bound of 800 as the case above, 600 as the upper one reverses
             // the range, so the row is refused and unticked.
             choose(pane.pixelSizePopup, 7);
             typeInto(pane.pixelSizeWidthFld1, "800");
             typeInto(pane.pixelSizeWidthFld2, "600");
         },
         "isWidthPixelsSize", "pixelsWidthStruct", {}, pane.pixelSizeWidthCheck},
        {"portrait", [&] { reset(); tick(pane.orientationCheck); choose(pane.orientationPopup2, 2); }, "isOrientation",
         "orientationStruct", {{"whichItem", 1}, {"whichItem2", 2}}, pane.orientationCheck},
        {"empty camera make", [&] { reset(); tick(pane.cameraMakeCheck); }, "isCameraMake", "cameraMakeStruct", {},
         pane.cameraMakeCheck},
        {"camera model", [&] { reset(); tick(pane.cameraModelCheck); typeInto(pane.cameraModelFld, "D70"); },
         "isCameraModel", "cameraModelStruct", {{"whichItem", 1}, {"string", "D70"}}, pane.cameraModelCheck},
    };
    for (const RowCase& c : cases)
        expectRow(pane, c);
}

// Looks at what the controls do by themselves, without reading the criteria: limits applied during
// typing, fields shown or locked by an operator, and steppers feeding their fields.
TEST(PhotoPane, TypingAndOperatorsShapeTheRows)
{
    QVSVSBPhotoView pane;
    pane.show();
    tick(pane.locationLat.check);
    // The degrees are held to 90 as they are typed, so 95 ends as 90 instead of being refused when
    // the criteria are read.
    typeInto(pane.locationLat.degrees1, "95");
    EXPECT_EQ(pane.locationLat.degrees1->text(), "90");
    // A decimal comma is turned into a point in the field itself, which gives the seconds one
    // written form.
    typeInto(pane.locationLat.seconds1, "12,5");
    EXPECT_EQ(pane.locationLat.seconds1->text(), "12.5");

    // Between shows the second bound of that row only; the pixel operator shows both pixel rows'.
    choose(pane.locationLat.popup1, 7);
    EXPECT_TRUE(pane.locationLat.degrees2->isVisible());
    EXPECT_FALSE(pane.locationLon.degrees2->isVisible());
    // Tag 8 needs a second bound as tag 7 does. Width and height share this one operator, so both
    // of their second fields must appear.
    choose(pane.pixelSizePopup, 8);
    EXPECT_TRUE(pane.pixelSizeWidthFld2->isVisible());
    EXPECT_TRUE(pane.pixelSizeHeightFld2->isVisible());

    // Today fills the first date field with the day and keeps it from being edited.
    tick(pane.dateTakenCheck);
    choose(pane.dateTakenPopup, 5);
    EXPECT_FALSE(pane.dateTakenFld1->isEnabled());
    EXPECT_FALSE(pane.dateTakenFld1->text().isEmpty());
    // Leaving Today must unlock the field again, or no other day could be typed.
    choose(pane.dateTakenPopup, 1);
    EXPECT_TRUE(pane.dateTakenFld1->isEnabled());

    // A stepper writes its field; folders only leave the orientation row alone.
    pane.locationSecsStep->setValue(7);
    EXPECT_EQ(pane.locationToleranceSecsFld->text(), "7.000");
    pane.folderOptionWasTouched(false);
    EXPECT_FALSE(pane.cameraMakeCheck->isEnabled());
    EXPECT_TRUE(pane.orientationCheck->isEnabled());
}

namespace {

// Builds the context the misc tests start from. Two locations share the title Music so that the
// pane has to tell them apart, and the numbers 0, 1 and 2 are the tags by which the tests find the
// entries.
QVSVSBMiscContext threeLocations()
{
    QVSVSBMiscContext context;
    context.labelBaskets = {{"Music", 0, "/m"}, {"Music", 1, "/n"}, {"Photos", 2, "/p"}};
    context.isSameSearch = true;
    context.isMultipleLocations = true;
    context.isiTunes = true;
    return context;
}

// Looks an entry up by its tag and gives nullptr when there is none; callers use the result
// unchecked, so they must ask for tags the pop-up has. An entry whose data is not a number reads
// as 0 and would match tag 0.
QAction* choice(sb_parts::MultipleChoicePopup* popup, int tag)
{
    for (QAction* action : popup->choices())
        if (action->data().toInt() == tag)
            return action;
    return nullptr;
}

}  // namespace

// Follows two rows that draw on the same list of locations. What is chosen in the label row
// becomes unavailable in the duplicates row, and the criteria carry the chosen tags as a list.
TEST(MiscPane, LabelRowsTakeTheChosenLocationsAndOneLocationIsChosenInOneRowOnly)
{
    QVSVSBMiscView pane;
    pane.intitializeControls(threeLocations());
    ASSERT_EQ(pane.sorvaneLabelPopup2->choices().size(), 3);
    EXPECT_EQ(pane.sorvaneLabelPopup2->choices()[1]->text(), "Music - 1") << "a second basket of the same title";

    tick(pane.sorvaneLabelCheck);
    QVariantMap criteria;
    pane.criteriaValue(criteria);
    EXPECT_FALSE(criteria.value("isSorvaneLabel").toBool()) << "no location chosen";
    EXPECT_FALSE(pane.sorvaneLabelCheck->isChecked());

    // Ticked again because the reading above switched the row off for having no location.
    tick(pane.sorvaneLabelCheck);
    pane.sorvaneLabelPopup2->choose(choice(pane.sorvaneLabelPopup2, 0));
    pane.sorvaneLabelPopup2->choose(choice(pane.sorvaneLabelPopup2, 2));
    // The duplicates row brings its entries up to date as its menu is about to open. The menu is
    // not opened here, so the signal is sent by hand; without it the entries would still show
    // their earlier state.
    emit pane.dupeLocPopup2->menu()->aboutToShow();
    EXPECT_FALSE(choice(pane.dupeLocPopup2, 0)->isEnabled()) << "chosen in the label row";
    EXPECT_TRUE(choice(pane.dupeLocPopup2, 1)->isEnabled());
    tick(pane.dupeLocCheck);
    pane.dupeLocPopup2->choose(choice(pane.dupeLocPopup2, 1));
    // Tag 12 is one of the fixed entries, not a location. Choosing it drops location 1 picked just
    // before, so whichItems ends as 12 alone.
    pane.dupeLocPopup2->choose(choice(pane.dupeLocPopup2, 12));
    EXPECT_FALSE(choice(pane.dupeLocPopup2, 1)->isChecked()) << "a fixed entry unticks the locations";
    criteria.clear();
    pane.criteriaValue(criteria);
    EXPECT_EQ(criteria.value("sorvaneLabelStruct").toMap(), (QVariantMap{{"whichItem", 1}, {"whichItems", QVariantList{0, 2}}}));
    EXPECT_EQ(criteria.value("duplicateInStruct").toMap().value("whichItems").toList(), QVariantList{12});

    QVSVSBMiscView again;
    // The same context has to be given before the criteria are loaded, since the location entries
    // to be ticked are made from it.
    again.intitializeControls(threeLocations());
    again.setButtonsValues(criteria);
    EXPECT_TRUE(choice(again.sorvaneLabelPopup2, 0)->isChecked());
    EXPECT_FALSE(choice(again.sorvaneLabelPopup2, 1)->isChecked());
    EXPECT_TRUE(choice(again.sorvaneLabelPopup2, 2)->isChecked());
    EXPECT_TRUE(choice(again.dupeLocPopup2, 12)->isChecked());
}

// A typed path may lie on a volume that does not answer: whether it exists is asked on a thread, never
// the window's. While that look waits, the window turns, the add button waits with it, and a Return
// pressed meanwhile adds the path once the look finds it (a missing one turns red and is not added).
TEST(MiscPane, ATypedPathIsLookedAtOffTheWindowsThreadAndReturnAddsItOnceFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Photos"));
    struct Case {
        const char* typed;
        bool added;
    };
    for (const Case& c : {Case{"/Photos", true}, Case{"/missing", false}}) {
        SCOPED_TRACE(c.typed);
        const QString path = dir.path() + QLatin1String(c.typed);
        // The watcher is handed paths as native bytes, so the typed path is encoded the same way
        // to be recognised.
        const QByteArray watched = pl::encodeNativePath(path);
        // Atomic because the test writes it on the window's thread while the watcher reads it on
        // the looking thread; the counters are shared between threads in the same way.
        std::atomic<bool> released{false};
        std::atomic<int> windowLooks{0}, threadLooks{0};
        pl::setFileAccessWatcher([&](pl::FileAccess, const QByteArray& looked) {
            // Looks at other paths pass straight through; holding them up would stall work this
            // test is not about.
            if (looked != watched)
                return;
            // A look on the window's thread is counted and let go at once. Blocking it would hang
            // the test, since released is set from that same thread.
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++windowLooks;
                return;
            }
            ++threadLooks;
            while (!released.load())  // a volume that does not answer, until the test lets it
                QThread::msleep(5);
        });
        QVSVSBMiscView pane;
        pane.intitializeControls(threeLocations());
        pane.show();
        tick(pane.itemLocCheck);
        typeInto(pane.itemLocFld, path);
        // Pressed while the look is still held, so the pane has to remember it until the answer
        // comes.
        QTest::keyClick(pane.itemLocFld, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return threadLooks.load() > 0; }, 10000)) << "the path was not looked at";
        bool fired = false;
        // The timer can fire only if the window's event loop keeps turning, so it shows that the
        // held look does not block the window.
        QTimer::singleShot(20, [&] { fired = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000)) << "the window waited for the look";
        EXPECT_FALSE(pane.itemLocPlusBtn->isEnabled());
        EXPECT_EQ(pane.itemLocList->count(), 0);
        // Lets the thread's loop end, after which the answer can reach the pane. The state before
        // it was checked above, while no answer was possible.
        released = true;
        if (c.added)
            EXPECT_TRUE(QTest::qWaitFor([&] { return pane.itemLocList->count() == 1; }, 10000));
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return pane.itemLocFld->palette().color(QPalette::Text) == QColor(Qt::red); }, 10000));
        // Checked for both paths, so a missing one that turned red must also have stayed out of
        // the list.
        EXPECT_EQ(pane.itemLocList->count(), c.added ? 1 : 0);
        // Removed before the end of the loop body because the watcher refers to locals that end
        // there.
        pl::setFileAccessWatcher({});
        EXPECT_EQ(windowLooks.load(), 0);
    }
}

// Takes the location row through its whole life: a path that is missing, one added, the same one
// offered twice, and the last one removed.
TEST(MiscPane, TheLocationRowKeepsItsAddedFolders)
{
    QTemporaryDir dir;
    QVSVSBMiscView pane;
    pane.intitializeControls(threeLocations());
    pane.show();
    tick(pane.itemLocCheck);
    typeInto(pane.itemLocFld, dir.path() + "/missing");
    // Whether a typed path exists is asked on a thread; the field turns red when the answer comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.itemLocFld->palette().color(QPalette::Text) == QColor(Qt::red); }, 10000));
    EXPECT_FALSE(pane.itemLocPlusBtn->isEnabled()) << "a path that does not exist cannot be added";
    QVariantMap criteria;
    pane.criteriaValue(criteria);
    EXPECT_FALSE(criteria.value("isLocation").toBool()) << "a typed but not added path";

    // The reading above refused the row, so it is ticked again before a usable path is typed; tick
    // does nothing if it is still on.
    tick(pane.itemLocCheck);
    typeInto(pane.itemLocFld, dir.path() + "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.itemLocPlusBtn->isEnabled(); }, 10000));
    QTest::mouseClick(pane.itemLocPlusBtn, Qt::LeftButton);
    EXPECT_EQ(pane.itemLocList->count(), 1);
    EXPECT_EQ(pane.itemLocList->item(0)->text(), dir.path()) << "stored without its trailing slash";
    // The earlier entry was typed with a trailing slash and this one without, so the two must be
    // recognised as the same folder.
    typeInto(pane.itemLocFld, dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.itemLocPlusBtn->isEnabled(); }, 10000));
    QTest::mouseClick(pane.itemLocPlusBtn, Qt::LeftButton);
    EXPECT_EQ(pane.itemLocList->count(), 1) << "a folder already listed only beeps";
    tick(pane.itemLocSFoldersCheck);
    criteria.clear();
    pane.criteriaValue(criteria);
    const QVariantMap s = criteria.value("locationStruct").toMap();
    EXPECT_EQ(s.value("paths").toList().size(), 1);
    EXPECT_EQ(s.value("path").toString(), QString());
    EXPECT_TRUE(s.value("searchSubFolder").toBool());

    // The minus button removes the selected entry, so a row is made current first.
    pane.itemLocList->setCurrentRow(0);
    QTest::mouseClick(pane.itemLocMinusBtn, Qt::LeftButton);
    criteria.clear();
    pane.criteriaValue(criteria);
    EXPECT_TRUE(criteria.value("isLocation").toBool()) << "every path removed, the check on: still a rule";
    EXPECT_TRUE(criteria.value("locationStruct").toMap().value("paths").toList().isEmpty());
}

// Choose… asks for a folder in the program's panel: the chosen folder fills the path field, which is
// looked at as a typed one, and + makes it the rule's; a cancelled panel leaves the field as it was.
TEST(MiscPane, ChooseFillsThePathFieldWithTheFolderChosenInThePanelAndCancelLeavesItAsItWas)
{
    QTemporaryDir dir;
    const QString photos = dir.path() + "/Photos";
    ASSERT_TRUE(QDir().mkpath(photos));
    QVSVSBMiscView pane;
    pane.intitializeControls(threeLocations());
    pane.show();
    // Waits until the window is really on screen before its button is clicked and a panel opens
    // over it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    tick(pane.itemLocCheck);
    ASSERT_TRUE(pane.itemLocBtn->isEnabled());

    // The click has to return while the panel is still open, since the lines after it find the
    // panel and answer it.
    QTest::mouseClick(pane.itemLocBtn, Qt::LeftButton);
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), sb_parts::text("ask_add_Location"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    testing_support::chooseInFilePanel(panel, photos);
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    EXPECT_EQ(pane.itemLocFld->text(), photos);
    // The chosen path is checked off the window's thread like a typed one, so the add button
    // becomes usable some time after the panel has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.itemLocPlusBtn->isEnabled(); }, 10000)) << "the folder was found";
    EXPECT_NE(pane.itemLocFld->palette().color(QPalette::Text), QColor(Qt::red));

    // Opened a second time with a path already in the field, so that a cancel has something it
    // could wrongly erase.
    QTest::mouseClick(pane.itemLocBtn, Qt::LeftButton);
    panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    testing_support::cancelFilePanel(panel);
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    EXPECT_EQ(pane.itemLocFld->text(), photos);
    EXPECT_TRUE(pane.itemLocPlusBtn->isEnabled());

    QTest::mouseClick(pane.itemLocPlusBtn, Qt::LeftButton);
    ASSERT_EQ(pane.itemLocList->count(), 1);
    EXPECT_EQ(pane.itemLocList->item(0)->text(), photos);
    QVariantMap criteria;
    pane.criteriaValue(criteria);
    EXPECT_TRUE(criteria.value("isLocation").toBool());
    EXPECT_EQ(criteria.value("locationStruct").toMap().value("paths").toList(), QVariantList{photos});
}

// Ticking one group rule unticks the others, apart from the creation and modification dates, which
// may stand together. The second half checks which rows a context turns off.
TEST(MiscPane, GroupRulesExcludeOneAnotherExceptTheTwoDates)
{
    QVSVSBMiscView pane;
    pane.intitializeControls(threeLocations());
    pane.show();
    tick(pane.eachGroupCheck);
    tick(pane.sizeGroupCheck);
    EXPECT_FALSE(pane.eachGroupCheck->isChecked());
    tick(pane.dateCreaGroupCheck);
    EXPECT_TRUE(pane.dateCreaGroupCheck->isChecked());
    // Creation is already ticked and must stay so, while the size rule ticked before the dates has
    // to be off by now.
    tick(pane.dateModGroupCheck);
    EXPECT_TRUE(pane.dateModGroupCheck->isChecked());
    EXPECT_FALSE(pane.sizeGroupCheck->isChecked());
    EXPECT_TRUE(pane.dateCreaGroupCheck->isChecked());
    choose(pane.datePopup1, 2);
    EXPECT_FALSE(pane.dateMultipleCheck->isEnabled()) << "report-all counts for is only";
    QVariantMap criteria;
    pane.criteriaValue(criteria);
    // The two date rules share one set of pop-ups, so both write the same details, here with
    // whichItem 2.
    EXPECT_EQ(criteria.value("dateCreatedGroupStruct").toMap(), criteria.value("dateModifiedGroupStruct").toMap());
    EXPECT_EQ(criteria.value("dateCreatedGroupStruct").toMap().value("whichItem").toInt(), 2);

    QVSVSBMiscView unique;
    QVSVSBMiscContext context = threeLocations();
    // With neither the same search nor several locations, the group rules, the duplicates row and
    // the first library row have nothing to work on and are disabled.
    context.isSameSearch = false;
    context.isMultipleLocations = false;
    unique.intitializeControls(context);
    for (QCheckBox* box : {unique.eachGroupCheck, unique.sizeGroupCheck, unique.dupeLocCheck, unique.libraries[0].libCheck})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_TRUE(unique.libraries[0].isInCheck->isEnabled()) << "membership still follows its library row";
}

namespace {

// The tables below write the tags as numbers: 1 is the misc pane, 2 music and 3 photo. The photo
// pane is the default, so an unknown tag also yields one. A misc pane made here has been given no
// context.
std::unique_ptr<QVSVSBPane> makePane(int paneTag)
{
    switch (paneTag) {
    case QVSVSBMiscView::kPaneTag:
        return std::make_unique<QVSVSBMiscView>();
    case QVSVSBMusicView::kPaneTag:
        return std::make_unique<QVSVSBMusicView>();
    default:
        return std::make_unique<QVSVSBPhotoView>();
    }
}

// Lists the items' tags in order, with -1 for an item that has none. Converting missing data
// directly would give 0, which could not be told from a real tag 0.
QList<int> itemTags(const QComboBox* popup)
{
    QList<int> tags;
    for (int i = 0; i < popup->count(); ++i)
        tags.append(popup->itemData(i).isValid() ? popup->itemData(i).toInt() : -1);
    return tags;
}

}  // namespace

// The rules read the tag of a control and of a pop-up's chosen item: the window files must carry them.
TEST(PaneWindowFiles, ControlsCarryTheTagsTheRulesRead)
{
    // Controls are found by object name, so renaming one in a window file breaks its entry here.
    // Tags repeat between kinds of control: in the photo pane both dateTakenCheck and
    // dateTakenPopup have 0.
    const struct {
        int pane;
        const char* control;
        int tag;
    } tags[] = {
        {2, "songNameCheck", 0},       {2, "albumCheck", 2},           {2, "yearCheck", 4},
        {2, "durationCheck", 6},       {3, "dateTakenCheck", 0},       {3, "locationLonCheck", 2},
        {3, "pixelSizeHeightCheck", 4}, {3, "cameraModelCheck", 7},    {3, "dateTakenPopup", 0},
        {3, "locationLatPopup1", 1},   {3, "locationLonPopup1", 2},    {3, "pixelSizePopup", 3},
        {3, "locationToleranceSecsFld", 3}, {3, "locationLatDegressFld2", 7}, {3, "locationLonSecsFld2", 15},
        {3, "pixelSizeHeightFld2", 19}, {3, "locationMinutesStep", 2}, {1, "sorvaneLabelCheck", 0},
        {1, "itemLocCheck", 2},        {1, "dateModGroupCheck", 4},    {1, "bitRateCheck", 6},
        {1, "iTunesLibCheck", 7},      {1, "iPodIsInCheck", 10},       {1, "mailIsInCheck", 16},
        {1, "apertureIsInList", 14},
    };
    for (const auto& c : tags) {
        const std::unique_ptr<QVSVSBPane> pane = makePane(c.pane);
        const auto* control = pane->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(control->property("tag").toInt(), c.tag) << c.control;
        // A control without the property also reads as 0, so this is what gives the entries with
        // tag 0 their meaning.
        EXPECT_TRUE(control->property("tag").isValid()) << c.control;
    }

    // Order and number of items count as well as the tags. The pixel pop-up goes from 3 straight
    // to 7, so 7 means between there just as it does for the dates.
    const struct {
        int pane;
        const char* popup;
        QList<int> tags;
    } popups[] = {
        {2, "artistPopup", {1, 2, 3, 4, 5, 6}},
        {2, "yearPopup", {1, 2, 3}},
        {3, "dateTakenPopup", {1, 2, 3, 4, 5, 6, 7, 8}},
        {3, "pixelSizePopup", {1, 2, 3, 7, 8}},
        {3, "orientationPopup2", {1, 2}},
        {3, "locationLatCardPopup", {-1, -1}},
        {1, "sorvaneLabelPopup1", {1, 2}},
        {1, "itemLocPopup", {1, 2}},
        {1, "bitRatePopup2", {1, 2}},
        {1, "mailIsInPopup", {1, 2}},
    };
    for (const auto& c : popups) {
        const std::unique_ptr<QVSVSBPane> pane = makePane(c.pane);
        const auto* popup = pane->findChild<QComboBox*>(QString::fromLatin1(c.popup));
        ASSERT_NE(popup, nullptr) << c.popup;
        EXPECT_EQ(itemTags(popup), c.tags) << c.popup;
    }

    QVSVSBMiscView misc;
    ASSERT_NE(misc.eachGroupMtx, nullptr);
    // The group gives -1 for a button that is not in it, so these also fail if a button is missing
    // or was never added.
    EXPECT_EQ(misc.eachGroupMtx->id(misc.findChild<QAbstractButton*>("eachGroupAnItem")), 0);
    EXPECT_EQ(misc.eachGroupMtx->id(misc.findChild<QAbstractButton*>("eachGroupAllButOne")), 1);
    EXPECT_EQ(misc.eachGroupMtx->checkedId(), 0) << "one item of each group to start with";
    // The hemispheres are compared by their titles.
    QVSVSBPhotoView photo;
    // The longitude items have to offer W second, as the latitude ones offer S, because the title
    // itself goes into the rule.
    EXPECT_EQ(photo.locationLon.cardPopup->itemText(1), "W");
}

// A box of rows opens and closes by its disclosure control or by a click on its title.
TEST(PaneWindowFiles, ATriangleOrItsTitleOpensAndClosesItsBox)
{
    // The last column is the state the box has when the pane is made. Names must match exactly,
    // including the small t in sorvaneLabeltriangle.
    const struct {
        int pane;
        const char *triangle, *title, *box;
        bool open;
    } boxes[] = {
        {2, "nameTriangle", "nameTitle", "nameView", true},
        {2, "bitRateTriangle", "bitRateTitle", "bitRateView", true},
        {3, "pixelSizeTriangle", "pixelSizeTitle", "pixelSizeView", true},
        {1, "sorvaneLabeltriangle", "sorvaneLabelTitle", "sorvaneLabelView", true},
        {1, "suppAppTriangle", "suppAppTitle", "suppAppView", false},
        {1, "iPhotoTriangle", "iPhotoTitle", "iPhotoView", false},
    };
    for (const auto& c : boxes) {
        const std::unique_ptr<QVSVSBPane> pane = makePane(c.pane);
        pane->show();
        auto* triangle = pane->findChild<QToolButton*>(QString::fromLatin1(c.triangle));
        auto* title = pane->findChild<QLabel*>(QString::fromLatin1(c.title));
        auto* box = pane->findChild<QWidget*>(QString::fromLatin1(c.box));
        ASSERT_TRUE(triangle && title && box) << c.triangle;
        // isHidden tells whether the box itself was closed, while isVisible would also depend on
        // the widgets around it.
        EXPECT_EQ(!box->isHidden(), c.open) << c.box;
        EXPECT_EQ(triangle->arrowType(), c.open ? Qt::DownArrow : Qt::RightArrow) << c.triangle;
        QTest::mouseClick(triangle, Qt::LeftButton);
        EXPECT_EQ(!box->isHidden(), !c.open) << c.box << " after its triangle";
        EXPECT_EQ(triangle->arrowType(), c.open ? Qt::RightArrow : Qt::DownArrow) << c.triangle;
        // The second toggle comes from the title, so the box must be back in its first state.
        QTest::mouseClick(title, Qt::LeftButton);
        EXPECT_EQ(!box->isHidden(), c.open) << c.box << " after its title";
    }
}

// The pane's title strip gives the name its part of the summary starts with.
TEST(PaneWindowFiles, EachPaneIsNamedByItsTitle)
{
    const std::pair<int, QString> names[] = {{QVSVSBMiscView::kPaneTag, sb_parts::text("misc_pane")},
                                             {QVSVSBMusicView::kPaneTag, sb_parts::text("music_pane")},
                                             {QVSVSBPhotoView::kPaneTag, sb_parts::text("photo_pane")}};
    for (const auto& [tag, name] : names) {
        const std::unique_ptr<QVSVSBPane> pane = makePane(tag);
        EXPECT_EQ(pane->senderViewTag(), tag);
        EXPECT_EQ(pane->paneName(), name);
        // Without this, a missing text could go unnoticed, with an empty name equal to an empty
        // title.
        EXPECT_FALSE(name.isEmpty());
    }
}

// Laid out with every box open, no two controls of a pane lie over one another.
TEST(PaneWindowFiles, NoTwoControlsOverlapWithEveryBoxOpen)
{
    for (int tag : {QVSVSBMiscView::kPaneTag, QVSVSBMusicView::kPaneTag, QVSVSBPhotoView::kPaneTag}) {
        const std::unique_ptr<QVSVSBPane> pane = makePane(tag);
        // Checkable tool buttons are taken as the disclosure controls and opened; the others are
        // left alone.
        for (QToolButton* triangle : pane->findChildren<QToolButton*>())
            if (triangle->isCheckable())
                triangle->setChecked(true);
        pane->resize(700, 100);
        pane->show();
        // The height is asked for after the pane has been shown at the width of 700, so that it
        // fits the opened boxes at that width. The events processed next let the layout settle
        // before positions are read.
        pane->resize(700, pane->sizeHint().height());
        QApplication::processEvents();
        QList<QWidget*> controls;
        // Keeps the visible buttons, pop-ups, fields and labels. The inner parts of combo and spin
        // boxes are left out, because they lie within their owner by design and would count as
        // overlaps.
        for (QWidget* w : pane->findChildren<QWidget*>())
            if (w->isVisibleTo(pane.get()) && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
                                              || qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w))
                && qobject_cast<QWidget*>(w->parent()) && !qobject_cast<QComboBox*>(w->parentWidget())
                && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                controls.append(w);
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j) {
                // Controls sit in different boxes, so their corners are mapped to the pane to be
                // comparable.
                const QRect a(controls[i]->mapTo(pane.get(), QPoint()), controls[i]->size());
                const QRect b(controls[j]->mapTo(pane.get(), QPoint()), controls[j]->size());
                // Controls that merely touch pass: one 10 wide at x 0 covers 0 to 9, and a
                // neighbour starting at 10 shares no pixel with it.
                EXPECT_FALSE(a.intersects(b)) << pane->objectName().toStdString() << ": "
                                              << controls[i]->objectName().toStdString() << " over "
                                              << controls[j]->objectName().toStdString();
            }
    }
}

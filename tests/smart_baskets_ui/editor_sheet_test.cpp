/*
 * Drives the smart basket editor sheet through its widgets and checks what it saves, what it hands
 * to its column, what its summary reads and when it closes. The fixture prepares found items,
 * settings and a column double that is both the sheet's source of saved baskets and the recorder
 * of its calls. A test sets up the column first, then makes a sheet, shows it with empty criteria
 * or a saved entry, fills rows, and reads the summary or clicks a button. Saved criteria can be
 * evaluated against the found items to see which they select. The alert presenter and the asker of
 * user questions are shared by the process, so they are installed before use and replaced
 * afterwards.
 */
#include "smart_baskets/QVSVSmartBasketSearch.h"
#include "smart_baskets/ui/QVSVSBMiscView.h"
#include "smart_baskets/ui/QVSVSBMusicView.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "smart_baskets/ui/QVSVSBPhotoView.h"
#include "tests/common/answering_alerts.h"
#include "tests/smart_baskets/found_item_fixture.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/views/QVSimilToolbarView.h"
#include "core/ui/views/QVTitleTextField.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/UserQuestions.h"
#include "platform/folders.h"
#include "platform/mainthread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace sbtest;

namespace {

// A basket column as the sheet sees it: its saved baskets in memory, its user baskets fixed.
class ColumnDouble : public QVSVSmartBasketEditorDelegate {
public:
    // The map is returned by value, so the sheet works on a snapshot and its changes count only
    // once storeSavedBaskets replaces the whole map.
    QVariantMap savedBaskets() const override { return baskets; }
    void storeSavedBaskets(const QVariantMap& map) override { baskets = map; }
    QList<QVSVEditorUserBasket> editorUserBaskets() const override { return users; }
    QList<QVSVEditorLabelBasket> editorLabelBaskets() const override { return labels; }
    // A test lists an id in shown to make the sheet treat that basket as open in this window; with
    // the list empty, modifyInstallBtn is offered for a saved basket.
    bool showsBasketWithId(int basketId) const override { return shown.contains(basketId); }
    void announceBasketRenamed(int basketId, const QString& name) override { renamed.append({basketId, name}); }
    void showInfoMessage(const QString& key) override { messages.append(key); }
    // Records the call and leaves baskets alone, so an entry found there after a click came
    // through storeSavedBaskets and not from here.
    void createSmartBasket(const QVariantMap& criteria, const QString& description, const QVariantList&, int basketId) override
    {
        created.append({criteria, description, basketId});
    }
    void modifySmartBasket(const QVariantMap& criteria, const QString& description, const QVariantList&, int basketId,
                           bool criteriaIsSame) override
    {
        // The sheet has to report its criteria as changed even when the user only renamed the
        // basket or altered nothing; a true here fails the test that is running.
        EXPECT_FALSE(criteriaIsSame);
        modified.append({criteria, description, basketId});
    }

    // One recorded create or modify call. Its criteria and description are the window's own and
    // may differ from the saved ones: they keep manual baskets and location names that saving
    // drops.
    struct Made {
        QVariantMap criteria;
        QString description;
        int basketId;
    };
    // The id counter sits in the same map as the baskets, so its key is a name no basket can take.
    // It holds the last id given: starting at 2, the first new basket gets 3.
    QVariantMap baskets{{"Last Basket id", 2}};
    QList<QVSVEditorUserBasket> users;
    QList<QVSVEditorLabelBasket> labels;
    QList<int> shown;
    // Id and new name of each announced rename, in call order. It stays empty while a modified
    // basket keeps its name.
    QList<std::pair<int, QString>> renamed;
    QStringList messages;
    QList<Made> created, modified;
};

// Key events pass the field's validator and emit textEdited, which setText would not do. Clearing
// first keeps the text from being appended to what is there, such as a default name.
void typeInto(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

// A box that is already checked is left alone, because a click would untick it.
void tick(QCheckBox* box)
{
    // The click goes 6 pixels from the left edge at mid height, onto the indicator. The default,
    // the widget's centre, can miss the clickable part of a box stretched wider than its text.
    if (!box->isChecked())
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Picks an entry by its item data, not by its place in the list. Qt emits activated only for a
// user's choice, so it is emitted by hand to run the handlers tied to it.
void choose(QComboBox* popup, int tag)
{
    // findData gives -1 for an unknown tag, which would clear the selection, so the tag has to
    // exist in this popup.
    popup->setCurrentIndex(popup->findData(tag));
    emit popup->activated(popup->currentIndex());
}

// A sheet is a local of the test body, so it is gone before TearDown removes the presenter and
// before the column it calls is destroyed.
class EditorSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto answering = std::make_unique<AnsweringAlerts>();
        // Ownership moves to the shared delegate two lines down, so the raw pointer is taken
        // before the move and may be used only while this presenter is installed.
        alerts = answering.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(answering));
        // A test that needs a further setting has to insert it before it calls sheet(), which
        // passes the map to the constructor.
        settings = {{"isSameSearch", true}, {"isMulipleLocations", true}, {"isiTunes", true}, {"isiPhoto", true}};
        // A result with songs (two of them in the iTunes library), photos and a plain file.
        beatles = fixture.make({.relativePath = "music/help.mp3", .song = SongSpec{.songName = "Help", .artist = "The Beatles"}});
        stones = fixture.make({.relativePath = "music/angie.mp3", .song = SongSpec{.songName = "Angie", .artist = "Stones"}});
        library = fixture.make({.relativePath = "itunes/yesterday.mp3",
                                .song = SongSpec{.songName = "Yesterday", .artist = "The Beatles", .isSyncSong = true,
                                                 .isiTunesTrackID = true}});
        // The widths 4000 and 640 lie on either side of the 1000 used in the photo case, so a
        // working width rule keeps exactly one of the two pictures.
        wide = fixture.make({.relativePath = "photos/wide.jpg", .exif = ExifSpec{.width = 4000, .height = 3000}});
        small = fixture.make({.relativePath = "photos/small.jpg", .exif = ExifSpec{.width = 640, .height = 480}});
        // Carries neither song nor picture data, so it must drop out of the music and photo
        // baskets.
        plain = fixture.make({.relativePath = "notes.txt", .size = 10});
        items = {beatles, stones, library, wide, small, plain};
        // The delegate answers for the iTunes library with this one item, so a basket of library
        // items has to come out as yesterday.mp3 alone.
        libraryItems.iTunes = {library};
    }
    // The delegate outlives the test and would otherwise keep its alerts installed for the next
    // one.
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }

    std::unique_ptr<QVSVSBPanelCntrl> sheet()
    {
        auto editor = std::make_unique<QVSVSBPanelCntrl>(column, settings);
        return editor;
    }
    // An unknown name gives an empty map and no failure, since value() and toMap() both fall back
    // to empty; the mistake then shows up at the caller's comparison.
    QVariantMap savedCriteria(const QString& name) const
    {
        return column.baskets.value(name).toMap().value("Criteria").toMap();
    }

    AnsweringAlerts* alerts = nullptr;
    ColumnDouble column;
    QVariantMap settings;
    FoundItemFixture fixture;
    QVSVFoundItemPtr beatles, stones, library, wide, small, plain;
    QVSVFoundItemList items;
    TestSearchDelegate libraryItems;
};

}  // namespace

// Follows one filled row from the music, photo and miscellaneous panes through to the items it
// selects. The saved criteria and those handed to the column are evaluated separately and must
// agree.
TEST_F(EditorSheetTest, ABasketOfEachPaneIsSavedAndHoldsWhatItsRowsSay)
{
    struct Case {
        const char* name;
        std::function<void(QVSVSBPanelCntrl&)> fill;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"music: the artist contains Beatles",
         [](QVSVSBPanelCntrl& s) {
             tick(s.musicView->artistCheck);
             typeInto(s.musicView->artistFld, "Beatles");
         },
         {"help.mp3", "yesterday.mp3"}},
        {"photo: wider than 1000 pixels",
         [](QVSVSBPanelCntrl& s) {
             tick(s.photoView->pixelSizeWidthCheck);
             // Tag 3 reads "is greater than" in the summary: 4000 passes the limit of 1000 and 640
             // does not.
             choose(s.photoView->pixelSizePopup, 3);
             typeInto(s.photoView->pixelSizeWidthFld1, "1000");
         },
         {"wide.jpg"}},
        {"miscellaneous: items of the iTunes library",
         [](QVSVSBPanelCntrl& s) { tick(s.miscView->libraries[0].libCheck); },
         {"yesterday.mp3"}},
    };
    // One sheet for the window: its default names count up, each showing starts from empty criteria.
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    // Serves as the number in the default name and as the distance from the starting id: the
    // second case is "Smart Basket 2" with id 2 + 2 = 4.
    int count = 1;
    for (const Case& c : cases) {
        // An empty map opens the sheet for a new basket, while a saved entry would open it for
        // modifying that one.
        editor->showPanel({});
        ASSERT_TRUE(editor->panel()->isVisible()) << c.name;
        const QString name = QStringLiteral("Smart Basket %1").arg(count);
        EXPECT_EQ(editor->nameFld->text(), name) << "the default name";
        c.fill(*editor);
        // The summary has to follow the rows as they are filled, before anything is saved.
        EXPECT_FALSE(editor->summaryFld->toPlainText().isEmpty());
        QTest::mouseClick(editor->createBtn, Qt::LeftButton);
        EXPECT_FALSE(editor->panel()->isVisible()) << c.name;
        // Each new basket takes the next id; the column shows it at once.
        ASSERT_EQ(column.created.size(), count) << c.name;
        // Over the three cases the ids run 3, 4, 5, and the stored counter moves with them.
        EXPECT_EQ(column.created.last().basketId, 2 + count);
        EXPECT_EQ(column.baskets.value("Last Basket id").toInt(), 2 + count);
        const QVariantMap saved = savedCriteria(name);
        EXPECT_EQ(saved.value("basketName").toString(), name);
        EXPECT_EQ(namesOf(evaluate(items, saved, &libraryItems, 1)), c.expected) << c.name;
        EXPECT_EQ(namesOf(evaluate(items, column.created.last().criteria, &libraryItems, 1)), c.expected) << c.name;
        ++count;
    }
    // Each default name was free when it was used, so no case may have raised the alert for a
    // taken name.
    EXPECT_TRUE(alerts->titles.isEmpty());
}

// The sheet is registered as the activity delegate of its own window. Its windowIsActive has to
// agree with Qt's active window, and the painted colours have to change with it.
TEST_F(EditorSheetTest, TheToolbarStripAndThePaneTitlesFollowTheSheetsActivity)
{
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    QWidget* sheetWindow = editor->panel();
    // findChild matches both type and object name, so a plain widget called toolbarView would give
    // null and stop the test.
    auto* strip = sheetWindow->findChild<QVSVSimilToolbarView*>(QStringLiteral("toolbarView"));
    ASSERT_TRUE(strip) << "the window file makes the band a toolbar strip";
    EXPECT_TRUE(strip->isAncestorOf(editor->nameFld));
    EXPECT_EQ(strip->geometry(), QRect(0, 0, sheetWindow->width(), strip->height())) << "a band from edge to edge";
    EXPECT_EQ(QVWindowActivityDelegate::delegateForWindow(strip->window()), editor.get());

    const QList<QVTitleTextFieldGray*> titles = sheetWindow->findChildren<QVTitleTextFieldGray*>(QStringLiteral("viewNameFld"));
    QStringList names;
    for (QVTitleTextFieldGray* title : titles) {
        names.append(title->text());
        const QVTitleTextFieldGray::PaneColor color = title->color();
        // As bytes the three parts are 105, 130 and 171 of 255. The allowance of 0.002 is about
        // half a byte step, enough for rounding but not for a neighbouring shade.
        EXPECT_NEAR(color.red, 0.4118f, 0.002f);
        EXPECT_NEAR(color.green, 0.5098f, 0.002f);
        EXPECT_NEAR(color.blue, 0.6706f, 0.002f);
        // rgb() packs each channel into 8 bits, where 0.2 becomes 51, so small float differences
        // do not matter.
        EXPECT_EQ(title->palette().color(QPalette::WindowText).rgb(), QColor::fromRgbF(0.2f, 0.2f, 0.2f).rgb());
    }
    // findChildren follows the widget tree, so sorting limits the comparison to which titles
    // exist, whatever their layout order.
    names.sort();
    EXPECT_EQ(names, (QStringList{"File attributes", "Miscellaneous", "Music", "Photo"}));
    // The first pane's title, in view at the top of the criteria.
    QVTitleTextFieldGray* title = nullptr;
    for (QVTitleTextFieldGray* each : titles)
        if (each->text() == QStringLiteral("File attributes"))
            title = each;
    ASSERT_TRUE(title);

    // The strip's top edge: 0.75 while the sheet is active, 0.9098 when not; the title's band takes
    // the pane colour's blue only while active.
    auto stripTop = [&] { return qGray(strip->grab().toImage().pixel(strip->width() - 3, 1)); };
    // Blue minus red measures the tint apart from the brightness: a pure grey gives 0, the full
    // pane colour 171 - 105 = 66, and a light wash of it a small positive number.
    auto titleTint = [&] {
        const QImage shot = title->grab().toImage();
        const QRgb pixel = shot.pixel(shot.width() - 3, shot.height() / 2);
        return qBlue(pixel) - qRed(pixel);
    };
    // Each change of the activity repaints the strip and the titles on their own.
    class PaintCount : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            // Returning false passes the event on; true would swallow the paint and leave the
            // widget undrawn.
            return false;
        }
    } stripPaints, titlePaints;
    strip->installEventFilter(&stripPaints);
    title->installEventFilter(&titlePaints);
    // Waits up to two seconds for both widgets to be painted beyond the given counts. Repaints
    // come through the event loop, so they cannot be checked straight after the change.
    auto repaintedSince = [&](int strips, int titles) {
        return QTest::qWaitFor([&] { return stripPaints.paints > strips && titlePaints.paints > titles; }, 2000);
    };
    // Delivers the paints left over from showing the sheet, which would otherwise pass for the
    // response to the activation.
    QApplication::processEvents();
    int strips = stripPaints.paints, titleCount = titlePaints.paints;
    QApplication::setActiveWindow(sheetWindow);
    // The activation arrives as an event, so the sheet's own answer is read only once Qt reports
    // the window active.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow->isActiveWindow(); }, 2000));
    EXPECT_TRUE(editor->windowIsActive());
    EXPECT_TRUE(repaintedSince(strips, titleCount));
    // qGray runs from 0 to 255, so 0.75 becomes 191 and the inactive 0.9098 becomes 232. With 41
    // between them, an allowance of 6 cannot mistake one state for the other.
    EXPECT_NEAR(stripTop(), 191, 6);
    EXPECT_GE(titleTint(), 4);

    QApplication::processEvents();
    // Grabbing a widget paints it as well, so stripTop and titleTint raise the counts themselves.
    // The new starting counts are therefore taken after those grabs and before the next change.
    strips = stripPaints.paints;
    titleCount = titlePaints.paints;
    // A null active window deactivates the sheet without another window having to take over.
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow->isActiveWindow(); }, 2000));
    EXPECT_FALSE(editor->windowIsActive());
    EXPECT_TRUE(repaintedSince(strips, titleCount));
    EXPECT_NEAR(stripTop(), 232, 6);
    // An inactive title is plain grey, so its blue and red may differ by no more than rounding.
    EXPECT_LE(std::abs(titleTint()), 1);

    QApplication::setActiveWindow(sheetWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow->isActiveWindow(); }, 2000));
    EXPECT_TRUE(editor->windowIsActive()) << "a sheet shown again is active again";
    QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
}

TEST_F(EditorSheetTest, ATakenNameKeepsTheSheetOpenAndNoCriterionSavesNothing)
{
    // An id alone is enough here, because a name counts as taken by its key in the map, whatever
    // the entry holds.
    column.baskets.insert("Mine", QVariantMap{{"Basket id", 3}});
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    tick(editor->musicView->genreCheck);
    typeInto(editor->musicView->genreFld, "Jazz");
    // The second name is the key of the id counter: saving a basket under it would overwrite the
    // counter, so it is refused like the name of a basket.
    for (const QString& taken : {QStringLiteral("Mine"), QStringLiteral("Last Basket id")}) {
        typeInto(editor->nameFld, taken);
        QTest::mouseClick(editor->createBtn, Qt::LeftButton);
        EXPECT_TRUE(editor->panel()->isVisible()) << taken.toStdString();
        EXPECT_TRUE(editor->musicView->genreCheck->isChecked()) << "the choices stay";
    }
    // One alert for each of the two refused names.
    EXPECT_EQ(alerts->titles.size(), 2);
    EXPECT_TRUE(column.created.isEmpty());

    // Nothing chosen: the sheet closes, the window says why, nothing is saved or counted.
    editor->musicView->genreCheck->setChecked(false);
    // The name field still holds a taken name, yet the sheet closes: missing criteria are noticed
    // before the name is judged.
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    EXPECT_FALSE(editor->panel()->isVisible());
    EXPECT_EQ(column.messages, QStringList{"No_Criteria"});
    // The counter and "Mine" are the two keys, so the size shows that no entry was added.
    EXPECT_EQ(column.baskets.size(), 2);
    editor->showPanel({});
    // The number in the default name advances with a save, so it is still 1 after a sheet that
    // closed without one.
    EXPECT_EQ(editor->nameFld->text(), "Smart Basket 1");
}

TEST_F(EditorSheetTest, ModifyingKeepsTheIdAndColumnsAndARenameLeavesNothingUnderTheOldName)
{
    // Has the stored shape of a basket: id, columns and criteria side by side, each row's values
    // nested in its own map. Id 5 lies above the counter's 2, so a new id taken by mistake would
    // be 3 and stand out.
    const QVariantMap entry{{"Basket id", 5},
                            {"Columns", QVariantList{QVariantMap{{"identifier", "Name"}}}},
                            {"Criteria", QVariantMap{{"basketName", "Old"}, {"isGenre", true},
                                                     {"genreStruct", QVariantMap{{"whichItem", 4}, {"string", "Jazz"}}}}}};
    column.baskets.insert("Old", entry);
    // With basket 5 shown here, the main button has to update the window as well as the saved
    // entry.
    column.shown = {5};
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel(entry);
    EXPECT_EQ(editor->nameFld->text(), "Old");
    EXPECT_TRUE(editor->musicView->genreCheck->isChecked());
    EXPECT_EQ(editor->musicView->genreFld->text(), "Jazz");
    // whichItem is stored as the popup's tag, so it is compared with the tag and not with a menu
    // position.
    EXPECT_EQ(sb_parts::tagOf(editor->musicView->genrePopup), 4);
    // isHidden asks about the button itself, whereas isVisible is also false whenever a parent is
    // hidden.
    EXPECT_TRUE(editor->modifyInstallBtn->isHidden()) << "shown in this window";

    // Not renamed: allowed although the name is taken by the basket itself.
    typeInto(editor->musicView->genreFld, "Blues");
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    ASSERT_EQ(column.modified.size(), 1);
    EXPECT_EQ(savedCriteria("Old").value("genreStruct").toMap().value("string").toString(), "Blues");
    EXPECT_TRUE(column.renamed.isEmpty());

    // The entry is read from the column again, because the local one still has "Jazz" from before
    // the save.
    editor->showPanel(column.baskets.value("Old").toMap());
    typeInto(editor->nameFld, "New");
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    // Baskets are keyed by name, so a rename has to remove one key and insert another; leaving the
    // old one would give two entries with id 5.
    EXPECT_FALSE(column.baskets.contains("Old"));
    const QVariantMap renamed = column.baskets.value("New").toMap();
    EXPECT_EQ(renamed.value("Basket id").toInt(), 5);
    EXPECT_EQ(renamed.value("Columns"), entry.value("Columns"));
    EXPECT_EQ(column.renamed, (QList<std::pair<int, QString>>{{5, "New"}}));
    EXPECT_EQ(column.baskets.value("Last Basket id").toInt(), 2) << "no new id";

    // A basket this window does not show: the main button changes only the saved entry.
    column.shown.clear();
    editor->showPanel(column.baskets.value("New").toMap());
    EXPECT_FALSE(editor->modifyInstallBtn->isHidden());
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    // The two calls are those of the genre change and the rename, so this click has added none.
    EXPECT_EQ(column.modified.size(), 2);
    editor->showPanel(column.baskets.value("New").toMap());
    QTest::mouseClick(editor->modifyInstallBtn, Qt::LeftButton);
    EXPECT_EQ(column.modified.size(), 3) << "modify and show installs it";
}

TEST_F(EditorSheetTest, LeftOutBasketsAreSavedByIdWithoutTheManualOnes)
{
    // The baskets the popup offers. "By hand", with id 1000001, is the manual one that must not
    // survive a save.
    column.users = {{"Kept", 3, true, "2", "1 KB"}, {"By hand", 1000001, false, "1", "1 KB"}};
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    tick(editor->musicView->albumCheck);
    typeInto(editor->musicView->albumFld, "Help!");
    EXPECT_FALSE(editor->doNotReportOtherBasketPopup->isEnabled());
    tick(editor->doNotReportOtherBasketCheck);
    ASSERT_TRUE(editor->doNotReportOtherBasketPopup->isEnabled());
    // Two baskets and the any-basket item make three: index 0 is "Kept", 1 is "By hand" and 2 is
    // the any-basket item.
    const QList<QAction*> items = editor->doNotReportOtherBasketPopup->choices();
    ASSERT_EQ(items.size(), 3);
    editor->doNotReportOtherBasketPopup->choose(items[0]);
    editor->doNotReportOtherBasketPopup->choose(items[1]);
    // The sheet still names the manual basket; it is dropped only from what is saved.
    EXPECT_TRUE(editor->summaryFld->toPlainText().contains("By hand"));
    tick(editor->loadAlwaysCheck);
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    const QVariantMap saved = savedCriteria("Smart Basket 1");
    EXPECT_EQ(saved.value("basketArray").toList(), QVariantList{3});
    EXPECT_TRUE(saved.value("loadAlways").toBool());
    const QString description = QString::fromUtf8(column.baskets.value("Smart Basket 1").toMap().value("Description Data").toByteArray());
    EXPECT_TRUE(description.contains("Kept"));
    EXPECT_FALSE(description.contains("By hand")) << "manual baskets are not saved";
    // The search in this window can use the manual basket, so the criteria given to the column
    // keep both ids while the saved ones hold 3 alone.
    EXPECT_EQ(column.created.last().criteria.value("basketArray").toList(), (QVariantList{3, 1000001}));

    // The any-basket item stands alone and is saved as ALL.
    editor->showPanel({});
    tick(editor->musicView->albumCheck);
    typeInto(editor->musicView->albumFld, "Help!");
    tick(editor->doNotReportOtherBasketCheck);
    editor->doNotReportOtherBasketPopup->choose(editor->doNotReportOtherBasketPopup->choices()[0]);
    // Choosing index 2 after index 0 has to untick "Kept", since any basket already includes it.
    editor->doNotReportOtherBasketPopup->choose(editor->doNotReportOtherBasketPopup->choices()[2]);
    EXPECT_FALSE(editor->doNotReportOtherBasketPopup->choices()[0]->isChecked());
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    // The list holds the string "ALL" in place of ids, so code that reads basketArray has to
    // expect both kinds of value.
    EXPECT_EQ(savedCriteria("Smart Basket 2").value("basketArray").toList(), QVariantList{"ALL"});

    // Modifying basket 3 itself: it cannot leave out its own items or those of later baskets.
    column.users = {{"Kept", 3, true, "2", "1 KB"}, {"Later", 7, true, "1", "1 KB"}};
    // The second basket of this test was given id 4, as the counter went from 2 to 3 to 4, and the
    // entry built here carries that id.
    editor->showPanel(column.baskets.value("Smart Basket 2").toMap().value("Basket id").toInt() > 0
                          ? QVariantMap{{"Basket id", 4}, {"Criteria", savedCriteria("Smart Basket 2")}}
                          : QVariantMap());
    // The choices are brought up to date when the menu is about to show. It is not opened here, so
    // the signal is emitted by hand before their state is read.
    emit editor->doNotReportOtherBasketPopup->menu()->aboutToShow();
    // The basket being modified has id 4: "Kept" with 3 comes before it and stays available,
    // "Later" with 7 comes after it and is disabled.
    EXPECT_TRUE(editor->doNotReportOtherBasketPopup->choices()[0]->isEnabled());
    EXPECT_FALSE(editor->doNotReportOtherBasketPopup->choices()[1]->isEnabled());
}

// The iPod's lists are never loaded: ticking its membership row starts no loading and leaves the sheet
// ready to save.
TEST_F(EditorSheetTest, TickingTheIPodMembershipRowLoadsNothing)
{
    settings.insert("isiPod", true);
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    QVSVSBMiscView::LibraryRows& rows = editor->miscView->library(LibraryKey::iPod);
    // A disabled box would ignore the click, and the checks for no loading would then pass without
    // testing anything.
    ASSERT_TRUE(rows.isInCheck->isEnabled());
    // The spy is attached before the tick, as a loading could be signalled during the click
    // itself.
    QSignalSpy gathering(editor->miscView, &QVSVSBMiscView::gatheringChanged);
    tick(rows.isInCheck);
    ASSERT_TRUE(rows.isInCheck->isChecked());
    // Queued signals get their chance to arrive, so an empty spy means that none was sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(gathering.isEmpty());
    EXPECT_FALSE(rows.spinning->isVisible());
    EXPECT_EQ(rows.isInList->topLevelItemCount(), 0);
    EXPECT_TRUE(editor->createBtn->isEnabled());
    QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
}

namespace {

// Asks on the main thread as the real open panel does, but answers at once with no file.
class NoFileChosen : public UserQuestions {
public:
    // Returns at once without showing anything, so an unexpected question cannot hold up the run.
    int askToTheUser(const QString&, const QString&, const QStringList&, const QString&, const QString&,
                     const QString&) override
    {
        return 1;
    }
    int askToTheUserWithView(const QString&, const QString&, const QStringList&, const QString&, const QString&,
                             const QString&, const QString&) override
    {
        return 1;
    }
    // Called on the loading's own thread. entered is set before the hand-over to the main thread
    // and answered after it, so with only the first set the loading is known to be on its way
    // through the question.
    QString chooseExistingFile(const QString&, const QString&) override
    {
        entered = true;
        // Blocks this thread until the main thread has run the block, which is the wait that the
        // closing sheet has to cope with.
        pl::performOnMainThreadAndWait([this] { ++asked; });
        answered = true;
        return {};
    }
    // The flags and the counter are atomic because the loading's thread and the test's thread
    // share them without a lock.
    std::atomic<bool> entered{false};
    std::atomic<bool> answered{false};
    std::atomic<int> asked{0};
};

}  // namespace

// Closing the sheet while a list's loading waits for the main thread (no iTunes library: it asks for one)
// must neither wait for ever nor lose the question's answer on a pane that is gone.
TEST_F(EditorSheetTest, TheSheetGoesWhileALoadingWaitsForTheLibraryQuestion)
{
    // An empty home folder hides any real library on the machine running the tests, so the
    // question is sure to be asked.
    QTemporaryDir home;
    pl::setMacHomeFolder(home.path());
    // Static, so it outlives the test body even if an assertion returns early while the loading is
    // still inside it. The lambda below can also use it without a capture.
    static NoFileChosen questions;
    UserQuestions::install(&questions);
    {
        std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
        editor->showPanel({});
        QVSVSBMiscView::LibraryRows& rows = editor->miscView->library(LibraryKey::iTunes);
        ASSERT_TRUE(rows.isInCheck->isEnabled());
        tick(rows.isInCheck);
        // Sleeps and does not turn the event loop, because the block queued for the main thread
        // must stay unrun until the sheet is destroyed. The limit is 500 times 10 ms, or 5
        // seconds.
        for (int i = 0; i < 500 && !questions.entered; ++i)
            QThread::msleep(10);
        ASSERT_TRUE(questions.entered) << "the loading asks for the library";
    }  // the sheet goes while the question waits for this thread
    // Turns the event loop, so the waiting block can run here if destroying the sheet has not
    // already let it.
    ASSERT_TRUE(QTest::qWaitFor([] { return questions.answered.load(); }, 5000));
    // Exactly one: the question was neither dropped with the sheet nor asked again.
    EXPECT_EQ(questions.asked.load(), 1);
    // Delivers whatever the loading posted back after its pane was destroyed, so that a late use
    // of the pane would show up within this test.
    QCoreApplication::processEvents();
    // The asker and the home folder are shared by the process, so both are reset for the tests
    // that follow.
    UserQuestions::install(&QVSVErrorDelegate::sharedControl());
    pl::setMacHomeFolder({});
}

namespace {

struct SummaryImageAt {
    QString before;  // the text just before the image
    QString after;   // the text from the image to the line's end
    QImage image;
};

// The images of the sheet's summary with the text around each.
QList<SummaryImageAt> summaryImages(const QTextDocument& document)
{
    QList<SummaryImageAt> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Starts empty for each block, so the text before an image reaches back only to the start
        // of its own line.
        QString before;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                const QString name = fragment.charFormat().toImageFormat().name();
                const QString line = block.text();
                // Fragment positions count from the start of the document; taking off the block's
                // position gives the index in the line. The image fills one character there, so
                // the text after it starts at at + 1.
                const int at = fragment.position() - block.position();
                // The format holds just a name, and the pixels come from the document's resources.
                // An unknown name gives a null image, which a caller has to check before
                // comparing.
                found.append({before, line.mid(at + 1), document.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>()});
            }
            // An image's own placeholder character is added too, so the text before a second image
            // includes the first one.
            before += fragment.text();
        }
    }
    return found;
}

// Gives the first action with this title, or null if there is none, so a caller that triggers the
// result directly relies on the title being in the menu.
QAction* choiceTitled(sb_parts::MultipleChoicePopup* popup, const QString& title)
{
    for (QAction* action : popup->choices())
        if (action->text() == title)
            return action;
    return nullptr;
}

}  // namespace

// The location-label row names each chosen location in quotes after the image of its basket's label, the
// label the basket has rather than its place in the menu.
TEST_F(EditorSheetTest, TheLocationLabelRowShowsEachLabelImageBeforeTheQuotedName)
{
    // The labels 0, 3 and 5 differ from the menu places 0, 1 and 2. "Scans" stands at place 1 but
    // has label 3, so a mix-up of the two would show the wrong image.
    column.labels = {{"Photos", 0, "/p"}, {"Scans", 3, "/s"}, {"Mail", 5, "/m"}};
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    QVSVSBMiscView& misc = *editor->miscView;
    tick(misc.sorvaneLabelCheck);
    ASSERT_TRUE(misc.sorvaneLabelPopup2->isEnabled());
    QAction* scans = choiceTitled(misc.sorvaneLabelPopup2, "Scans");
    ASSERT_NE(scans, nullptr);
    scans->trigger();  // as the user choosing it from the pop-up's menu

    const QList<QIcon> labels = Labelmages();
    QList<SummaryImageAt> images = summaryImages(*editor->summaryFld->document());
    ASSERT_EQ(images.size(), 1) << editor->summaryFld->toPlainText().toStdString();
    // The opening quote comes before the image, so image and name stand together inside the
    // quotes.
    EXPECT_TRUE(images[0].before.endsWith(misc.sorvaneLabelPopup1->currentText() + " \"")) << images[0].before.toStdString();
    EXPECT_TRUE(images[0].after.startsWith(" Scans\"")) << images[0].after.toStdString();
    ASSERT_FALSE(images[0].image.isNull());
    // The icon is drawn at the size found in the summary, so that the two images can be compared
    // pixel by pixel.
    EXPECT_EQ(images[0].image, labels.value(3).pixmap(images[0].image.size()).toImage()) << "the basket's own label";
    EXPECT_NE(images[0].image, labels.value(1).pixmap(images[0].image.size()).toImage());

    // A second location: two images, each before its own quoted name, in menu order.
    choiceTitled(misc.sorvaneLabelPopup2, "Mail")->trigger();
    images = summaryImages(*editor->summaryFld->document());
    ASSERT_EQ(images.size(), 2) << editor->summaryFld->toPlainText().toStdString();
    // The text after an image runs to the end of the line, so the first one includes the comma and
    // the quote that opens the second name.
    EXPECT_TRUE(images[0].after.startsWith(" Scans\", \"")) << images[0].after.toStdString();
    EXPECT_TRUE(images[1].after.startsWith(" Mail\"")) << images[1].after.toStdString();
    EXPECT_EQ(images[1].image, labels.value(5).pixmap(images[1].image.size()).toImage());

    // Nothing chosen: no image, the row's words say so.
    scans->trigger();
    choiceTitled(misc.sorvaneLabelPopup2, "Mail")->trigger();
    EXPECT_TRUE(summaryImages(*editor->summaryFld->document()).isEmpty());
    EXPECT_TRUE(editor->summaryFld->toPlainText().contains(misc.sorvaneLabelCheck->text()));
    QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
}

// Each row of the miscellaneous pane is told in the summary by its own sentence.
TEST_F(EditorSheetTest, TheMiscellaneousRowsAreToldByTheirSentences)
{
    QTemporaryDir dir;
    const QString first = QDir(dir.path()).filePath("a"), second = QDir(dir.path()).filePath("b");
    // The folders really exist, as the plus button is expected to become enabled for each typed
    // path.
    QDir().mkpath(first);
    QDir().mkpath(second);
    struct Case {
        const char* name;
        std::function<void(QVSVSBMiscView&)> fill;
        QString expected;
    };
    const std::vector<Case> cases{
        {"two folders with their sub-folders: a line for each",
         [&](QVSVSBMiscView& m) {
             tick(m.itemLocCheck);
             for (const QString& path : {first, second}) {
                 typeInto(m.itemLocFld, path);
                 // The button may take a while to become enabled after the typing, hence the wait.
                 // A failed assertion returns only from this lambda, so the summary is still
                 // compared afterwards.
                 ASSERT_TRUE(QTest::qWaitFor([&] { return m.itemLocPlusBtn->isEnabled(); }, 10000));
                 QTest::mouseClick(m.itemLocPlusBtn, Qt::LeftButton);
             }
             tick(m.itemLocSFoldersCheck);
         },
         QStringLiteral("Location inside one of %1,\n%2 - and its sub-folders.").arg(first, second)},
        {"a folder ticked but none added",
         [](QVSVSBMiscView& m) { tick(m.itemLocCheck); }, "Location has nothing chosen."},
        {"the newest of each group and every item sharing it",
         [](QVSVSBMiscView& m) {
             tick(m.dateCreaGroupCheck);
             tick(m.dateMultipleCheck);
         },
         "Date created is the newest - every item that shares it."},
        {"all items but one of each group",
         [](QVSVSBMiscView& m) {
             tick(m.eachGroupCheck);
             // Button 1 of this group stands for "all items but one".
             QTest::mouseClick(m.eachGroupMtx->button(1), Qt::LeftButton);
         },
         "Duplicate groups Of each duplicate group all items but one."},
        {"not in the iTunes library",
         [](QVSVSBMiscView& m) {
             tick(m.libraries[0].libCheck);
             // Tag 2 is the negative choice and turns "is an item" into "is not an item".
             choose(m.libraries[0].libPopup, 2);
         },
         "ITunes library is not an item of the library in iTunes' library."},
        {"an iTunes playlist ticked but none chosen",
         [](QVSVSBMiscView& m) { tick(m.libraries[0].isInCheck); }, "ITunes item has nothing chosen."},
    };
    for (const Case& c : cases) {
        // Each case gets a new sheet, because a row left ticked by one case would add its line to
        // the next summary.
        std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
        editor->showPanel({});
        c.fill(*editor->miscView);
        const QString shown = editor->summaryFld->toPlainText();
        // The pane's name heads its lines, so it is expected first. Both sides become std::string
        // so that a failure prints readable text.
        EXPECT_EQ(shown.toStdString(), QString(editor->miscView->paneName() + u'\n' + c.expected).toStdString()) << c.name;
        QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
    }
}

// Each row of the music pane is told in the summary by its own sentence, an unusable value by the row's words.
TEST_F(EditorSheetTest, TheMusicRowsAreToldByTheirSentences)
{
    struct Case {
        const char* name;
        std::function<void(QVSVSBMusicView&)> fill;
        QString expected;
    };
    const std::vector<Case> cases{
        {"an artist", [](QVSVSBMusicView& m) { tick(m.artistCheck); typeInto(m.artistFld, "Beatles"); },
         "Artist contains \"Beatles\"."},
        {"no song name", [](QVSVSBMusicView& m) { tick(m.songNameCheck); }, "Song name has no valid value."},
        {"a year of two digits",
         [](QVSVSBMusicView& m) { tick(m.yearCheck); typeInto(m.yearFld, "19"); }, "Year is \"19\" has no valid year."},
        {"a bit rate",
         [](QVSVSBMusicView& m) {
             tick(m.bitRateCheck);
             choose(m.bitRatePopup, 3);
             typeInto(m.bitRateFld, "128");
         },
         "Bit rate is greater than \"128\" kbps."},
        {"a duration",
         [](QVSVSBMusicView& m) {
             // The untouched tolerance reads as 0, and the minutes are padded to two digits: 3 and
             // 30 give 03:30.
             tick(m.durationCheck);
             typeInto(m.durationFld1, "3");
             typeInto(m.durationFld2, "30");
         },
         "Duration is 03:30 - give or take 0\"."},
        {"a duration of 75 seconds", [](QVSVSBMusicView& m) {
             // Seconds above 59 are refused and not carried over: 1 and 75 do not become 2:15.
             tick(m.durationCheck);
             typeInto(m.durationFld1, "1");
             typeInto(m.durationFld2, "75");
         },
         "Duration has no valid duration."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
        editor->showPanel({});
        c.fill(*editor->musicView);
        EXPECT_EQ(editor->summaryFld->toPlainText().toStdString(),
                  QString(editor->musicView->paneName() + u'\n' + c.expected).toStdString()) << c.name;
        QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
    }
}

// Each row of the photo pane is told in the summary by its own sentence, an unusable value by the row's words.
TEST_F(EditorSheetTest, ThePhotoRowsAreToldByTheirSentences)
{
    struct Case {
        const char* name;
        std::function<void(QVSVSBPhotoView&)> fill;
        QString expected;
    };
    const std::vector<Case> cases{
        {"a camera make",
         [](QVSVSBPhotoView& p) { tick(p.cameraMakeCheck); typeInto(p.cameraMakeFld, "Canon"); },
         "Camera make contains \"Canon\"."},
        {"no date taken", [](QVSVSBPhotoView& p) { tick(p.dateTakenCheck); }, "Date taken has no valid value."},
        {"an orientation",
         [](QVSVSBPhotoView& p) {
             tick(p.orientationCheck);
             choose(p.orientationPopup2, 2);
         },
         "Orientation is portrait."},
        {"a latitude without tolerance",
         [](QVSVSBPhotoView& p) {
             // The hemisphere is left at its default, which reads N, and with the tolerance
             // untouched the sentence has no "give or take" part.
             tick(p.locationLat.check);
             typeInto(p.locationLat.degrees1, "45");
             typeInto(p.locationLat.minutes1, "30");
             typeInto(p.locationLat.seconds1, "0");
         },
         "Latitude is 45° 30′ 0.0″ N."},
        {"a width between a bigger and a smaller number",
         [](QVSVSBPhotoView& p) {
             tick(p.pixelSizeWidthCheck);
             // Tag 7 asks for a range whose second number has to be larger. After 800, the value
             // 600 is refused, while the valid first number is still told.
             choose(p.pixelSizePopup, 7);
             typeInto(p.pixelSizeWidthFld1, "800");
             typeInto(p.pixelSizeWidthFld2, "600");
         },
         "Size and orientation Width in pixels is between 800 and needs a later second value."},
        {"a height of no pixels",
         [](QVSVSBPhotoView& p) {
             tick(p.pixelSizeHeightCheck);
             choose(p.pixelSizePopup, 3);
             // 0 does not count as a number of pixels, so the comparison's words are followed by
             // the row's complaint in place of a value.
             typeInto(p.pixelSizeHeightFld1, "0");
         },
         "Size and orientation Height in pixels is greater than has no valid number."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
        editor->showPanel({});
        c.fill(*editor->photoView);
        EXPECT_EQ(editor->summaryFld->toPlainText().toStdString(),
                  QString(editor->photoView->paneName() + u'\n' + c.expected).toStdString()) << c.name;
        QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
    }
}

// The duplicate-in row joins its labelled locations with its own word, each after its label's image; a
// fixed choice is told by its title alone.
TEST_F(EditorSheetTest, TheDuplicateInRowJoinsItsLocationsAndTellsAFixedChoiceWithoutImage)
{
    column.labels = {{"Scans", 2, "/s"}, {"Mail", 6, "/m"}};
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    QVSVSBMiscView& misc = *editor->miscView;
    tick(misc.dupeLocCheck);
    choiceTitled(misc.dupeLocPopup2, "Scans")->trigger();
    choiceTitled(misc.dupeLocPopup2, "Mail")->trigger();
    const QList<SummaryImageAt> images = summaryImages(*editor->summaryFld->document());
    ASSERT_EQ(images.size(), 2) << editor->summaryFld->toPlainText().toStdString();
    EXPECT_TRUE(images[0].before.endsWith("Duplicates are found in \"")) << images[0].before.toStdString();
    // This row joins its locations with a comma and "or", where the location-label row uses a
    // comma alone.
    EXPECT_TRUE(images[0].after.startsWith(" Scans\", or \"")) << images[0].after.toStdString();
    EXPECT_EQ(images[1].image, Labelmages().value(6).pixmap(images[1].image.size()).toImage());

    const QString fixed = sb_parts::text("in_one_location_only");
    // A fixed choice excludes the locations, so choosing it has to untick both and take their
    // images out of the summary.
    choiceTitled(misc.dupeLocPopup2, fixed)->trigger();
    EXPECT_TRUE(summaryImages(*editor->summaryFld->document()).isEmpty());
    EXPECT_TRUE(editor->summaryFld->toPlainText().endsWith("Duplicates are found in " + fixed + "."))
        << editor->summaryFld->toPlainText().toStdString();
    QTest::mouseClick(editor->closeBtn, Qt::LeftButton);
}

// A location label's name means something only in the window that searched: saved, the description
// reads the labels' colours where the sheet showed the locations' names, for both label rules in turn.
TEST_F(EditorSheetTest, ASavedDescriptionNamesTheLabelsByTheirColours)
{
    column.labels = {{"Holidays", 0, "/h"}, {"Backup", 1, "/b"}, {"Scans", 2, "/s"}};
    std::unique_ptr<QVSVSBPanelCntrl> editor = sheet();
    editor->showPanel({});
    QVSVSBMiscView& misc = *editor->miscView;
    tick(misc.sorvaneLabelCheck);
    // Each menu item carries its label number as data: 2 finds "Scans" here, and 1 finds "Backup"
    // in the loop for the other rule.
    for (QAction* item : misc.sorvaneLabelPopup2->choices())
        if (item->data().toInt() == 2)
            misc.sorvaneLabelPopup2->choose(item);
    tick(misc.dupeLocCheck);
    for (QAction* item : misc.dupeLocPopup2->choices())
        if (item->data().toInt() == 1)
            misc.dupeLocPopup2->choose(item);
    QApplication::processEvents();
    const QString shown = editor->summaryFld->toPlainText();
    // In plain text an image appears as the character U+FFFC, so this looks for an image, a space,
    // the name and the closing quote.
    ASSERT_TRUE(shown.contains("\uFFFC Scans\"") && shown.contains("\uFFFC Backup\"")) << qPrintable(shown);
    QTest::mouseClick(editor->createBtn, Qt::LeftButton);
    QTextDocument saved;
    // The saved description is HTML in a byte array. Loading it into a document gives plain text
    // with the same image placeholders, so it can be compared with what the sheet showed.
    saved.setHtml(QString::fromUtf8(column.baskets.value("Smart Basket 1").toMap().value("Description Data").toByteArray()));
    const QString text = saved.toPlainText();
    EXPECT_FALSE(text.contains("Scans") || text.contains("Backup")) << qPrintable(text);
    // Yellow belongs to label 2, the one of "Scans", and red to label 1, the one of "Backup".
    EXPECT_TRUE(text.contains("\uFFFC yellow\"")) << qPrintable(text);
    EXPECT_TRUE(text.contains("\uFFFC red\"")) << qPrintable(text);
    // Yellow comes first although its label number is higher, which shows that each rule's names
    // were replaced in their own place.
    EXPECT_LT(text.indexOf("yellow"), text.indexOf("red")) << "the label rule's, then the duplicate-in rule's";
    EXPECT_TRUE(column.created.last().description.contains("Scans")) << "the window's own basket keeps the names";
}

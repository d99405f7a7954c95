// Replacing duplicates by links, driven from the move options sheet: the alias row, the alias window
// with its two lists and its master cells clicked for real, and the job that follows.
#include "safety_harness.h"

#include "actions/QVSVAliasLists.h"
#include "actions/ui/QVAliasMasterCell.h"
#include "actions/ui/QVAliasWindow.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "actions/QVSVFileOps.h"
#include "actions/QVSVFoundItemMoves.h"
#include "actions/QVSVLinkTargets.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/prefs/QVSVPreferencesDelegate.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/records/TreeToCheck.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "results/QVSVBasketColumn.h"
#include "results/QVSVFoundItemsController.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"

#include "ui_AliasWindow.h"
#include "ui_MoveOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalSpy>
#include <QHelpEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// The questions of the alias window are asked (their "Ask" preferences are on).
class AskingDefaults final : public QVSVPreferencesDelegate {
public:
    // Each key must be spelt exactly as the code that reads it spells it, odd letters included.
    // The folding test further down looks two of them up by the same text, so a corrected spelling
    // here would leave that lookup without a default.
    void defaultValues(QVariantMap& defaults) override
    {
        for (const char* key : {"Ask Open Alias Widow", "Ask Proceed Alias", "Intructions Alias is Opened", "Alias Type is Opened"})
            defaults.insert(QString::fromLatin1(key), true);
    }
    // The values are taken from the defaults alone and saving does nothing, so a preference
    // changed in one run cannot reach the next.
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override { values = prefs.defaultValues(); }
    void savePreferencesToDefaults(const QVariantMap&, QVSVPreferences&) override {}
};

// The function-local statics are built on the first call only, so all the tests of one process
// share one set of preferences. A test that changes a preference has to put it back itself. Both
// statics refer to heap objects that are never deleted, so nothing that still reads a preference
// while the process ends finds it destroyed.
void usePreferences()
{
    static AskingDefaults& delegate = *new AskingDefaults;
    static std::unique_ptr<QVSVPreferences>& prefs = *new std::unique_ptr<QVSVPreferences>([] {
        // Eight characters of a fresh UUID end the application name, so two runs, even at the same
        // time, work under different names.
        auto made = QVSVPreferences::initWithApplication(
            {QStringLiteral("org.sorvane.aliases.") + QUuid::createUuid().toString(QUuid::Id128).left(8)}, &delegate);
        // The global gets a bare pointer; the static unique_ptr that owns the object is never
        // destroyed, which keeps that pointer valid to the end of the process.
        SetGlobalPrefs(made.get());
        return made;
    }());
}

// Baskets as the window's column gives them: 0 all items, then manual baskets.
class Baskets : public QVSVBasketColumn {
public:
    std::vector<std::pair<QString, QVSVFoundItemList>> manual;  // index 1 on
    int selected = 0;
    int currSelected() const override { return selected; }
    // The bounds keep both special baskets out. With four manual baskets the indexes 1 to 4 pass,
    // while 0 (all items) and 5 (where a label basket would stand) do not, so the subtraction of
    // one in the getters below stays within the vector.
    bool isBasketManualAtIndex(int index) const override { return index >= 1 && index <= int(manual.size()); }
    QVSVFoundItemList manualItemsAtIndex(int index) const override
    {
        return isBasketManualAtIndex(index) ? manual[size_t(index - 1)].second : QVSVFoundItemList();
    }
    QString basketTitleAtIndex(int index) const override
    {
        if (isBasketLabelAtIndex(index))
            return QStringLiteral("Label %1").arg(label);
        return isBasketManualAtIndex(index) ? manual[size_t(index - 1)].first : QString();
    }
    // With a label, one label basket after the manual ones.
    int label = -1;
    // Two manual baskets and a label give 2 + 1 + 1 = 4: index 0 for all items, 1 and 2 manual, 3
    // the label. Without a label the count is 3 and no index answers as a label basket.
    int basketsCount() const override { return int(manual.size()) + 1 + (label >= 0 ? 1 : 0); }
    bool isBasketLabelAtIndex(int index) const override { return label >= 0 && index == int(manual.size()) + 1; }
    // Label 0 is a real label, so "none" is -1 and the checks compare with >= 0 rather than with
    // zero.
    int labelIDAtIndex(int index) const override { return isBasketLabelAtIndex(index) ? label : -1; }
    // Every basket shows a plain red image.
    QIcon basketImageAtIndex(int index) const override
    {
        // The all-items basket and any index past the end get a null icon, so a row that shows red
        // has asked for a real basket.
        if (index < 1 || index >= basketsCount())
            return {};
        QPixmap red(32, 32);
        red.fill(Qt::red);
        return QIcon(red);
    }
};

class Answers : public QVAliasWindowDelegate {
public:
    // Records each answer of a window that is built without the move sheet, in the order given.
    void setAliasItems(const QVariantMap& dict) override { answers.append(dict); }
    QList<QVariantMap> answers;
};

class AliasRoad : public ::testing::Test {
protected:
    // Builds two groups of identical files: three files of "first group" and two of "second
    // group". The files under keep/ are left out of the list of copies, so they are the ones that
    // stay and can become masters; the other three are what the sheet is asked to remove.
    void SetUp() override
    {
        usePreferences();
        resetTrashAndLogs();
        auto presenter = std::make_unique<AnsweringAlerts>();
        // The bare pointer is taken before the ownership moves to the shared control, since the
        // unique_ptr is empty afterwards. Tests use it to read the alert titles and to set the
        // next answer.
        alerts = presenter.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(presenter));
        root = makeRoot();
        // A skip in SetUp leaves it at once and GoogleTest does not run the test body, so no test
        // has to check that the items and the actions exist. TearDown still runs, and it touches
        // only the shared control.
        if (root.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        keep1 = add(QStringLiteral("keep/one.txt"), "first group", 1);
        copy1a = add(QStringLiteral("a/one.txt"), "first group", 1);
        copy1b = add(QStringLiteral("b/one copy.txt"), "first group", 1);
        keep2 = add(QStringLiteral("keep/two.txt"), "second group", 2);
        copy2 = add(QStringLiteral("a/two.txt"), "second group", 2);
        copies = {copy1a, copy1b, copy2};

        context.window = nullptr;
        context.listId = QStringLiteral("list-aliases");
        context.isSameSearch = true;
        context.comparedContent = 3;  // the search compared both forks' bytes
        context.excludeFolder = true;
        context.foundItemsCntrl = &model;
        context.basketCntrl = &baskets;
        // Stands in for the result list taking out the items that went. The ids pile up in the
        // order reported, and returning true tells the caller that the removal worked.
        context.removeGone = [this](const QList<quint64>& ids, bool) {
            gone += ids;
            return true;
        };
        actions = std::make_unique<QVSVResultListActions>(context);
        actions->setQuestions(&questions);
        QVSVMoveSettings settings;
        // Both settings are given before any job starts, so every test of the fixture begins with
        // the same security level and without a written log.
        settings.securityTrash = 0;
        settings.writeLog = false;
        actions->moveDel()->setSettings(settings);
    }
    // The error control outlives the fixture, so the presenter is withdrawn here; the next SetUp
    // puts in one of its own. The alerts pointer is not to be used after this.
    void TearDown() override { QVSVErrorDelegate::sharedControl().setPresenter(nullptr); }
    // The folder the groups' files are written in; empty, with skipReason, where it cannot be had.
    virtual QString makeRoot() { return makeScratchFolder(QStringLiteral("alias-road")); }
    // The folder a group's file is written below.
    virtual QString folderFor(const QString& /*relative*/) const { return root; }
    // An override of makeRoot() fills this before it returns an empty path, because SetUp prints
    // it as the reason of the skip.
    QString skipReason;

    // Writes the file if its name is free, then gives the model a record with the size and date
    // read back from the disk. The record therefore agrees with the file at the moment of the
    // "search", and a test that edits the file later creates a real difference. The item is not
    // put among the copies; a test that wants it removed appends it.
    QVSVFoundItemPtr add(const QString& relative, const QByteArray& bytes, uint32_t group)
    {
        const QString path = folderFor(relative) + QLatin1Char('/') + relative;
        // A name made beforehand (a hard link) is taken as it stands.
        if (!QFileInfo::exists(path))
            EXPECT_TRUE(writeFile(path, bytes));
        // The stat comes after the write, since the record needs the final size and modification
        // time. It starts zeroed, so a failed call yields a size of 0 rather than stray memory.
        struct stat st {};
        ::stat(pl::encodeNativePath(path).constData(), &st);
        TreeToCheck node;
        node.info.ref = pl::makeFSRef(path);
        node.info.originalName = actions::lastComponent(path);
        node.info.dataSize = quint64(st.st_size);
        node.info.dateMod = QVDateUtilities::macTimeFromUnixSeconds(st.st_mtim.tv_sec);
        node.groupId = group;
        return model.addFoundItem(node);
    }

    // The path is the one recorded in the item, so after a job it still names the original place.
    // Looking there shows whether the file stayed or a link took its position.
    QString pathOf(const QVSVFoundItemPtr& item) const { return item->storedRef().path(); }

    QVSVMovePanel* sheet() { return actions->movePanel(); }

    // The alias window as the user opens it: the sheet's alias check, then its settings button.
    QVAliasWindow* openAliasWindow()
    {
        // Only the copies are passed on. The files under keep/ are known to the gathering through
        // the model, not through this call.
        EXPECT_TRUE(actions->trashItems(moveItemsFromFoundItems(copies), QStringLiteral("Trash_Selection")));
        Ui::MoveOptions* ui = sheet()->ui();
        EXPECT_TRUE(ui->createAliasCheck->isVisibleTo(sheet()->panel()));
        EXPECT_FALSE(ui->settingsAliasBtn->isVisibleTo(sheet()->panel()));
        // A click toggles the box, so a box that is already ticked must be left alone or the
        // settings button would vanish again.
        if (!ui->createAliasCheck->isChecked())
            QTest::mouseClick(ui->createAliasCheck, Qt::LeftButton);
        EXPECT_TRUE(ui->settingsAliasBtn->isVisibleTo(sheet()->panel()));
        QTest::mouseClick(ui->settingsAliasBtn, Qt::LeftButton);
        // May be null, and the pointer is handed on as it is; callers assert on it before they
        // touch the window. The wait matters because they read the gathered lists right after this
        // returns.
        QVAliasWindow* window = sheet()->aliasContrl();
        if (window)
            window->waitForGathering();
        return window;
    }

    // Where on the screen a member row's parts are.
    enum class Spot { Radio, Name, Path, Icon };
    QPoint pointOf(QVAliasWindow* window, int group, int member, Spot spot)
    {
        // The top-level row of a group has the same index as the group in manualItems(), and its
        // child rows follow the order of the members, so the two numbers used by the tests address
        // both the data and the tree.
        QTreeWidget* list = window->ui()->manualList;
        const QRect row = list->visualItemRect(list->topLevelItem(group)->child(member));
        switch (spot) {
        // The button and the icon are located by the cell's own functions and follow a changed
        // layout. The name and the path below are fixed offsets and must be adapted by hand if the
        // cell is laid out differently.
        case Spot::Radio: return QVAliasMasterCell::radioButtonRectForBounds(row).center();
        // For a row at x 0, y 20 this is the point (65, 30), a few pixels into the name; the
        // path's point in the same row is (61, 50), one text line lower.
        case Spot::Name: return QPoint(row.x() + 61 + 4, row.y() + 10);
        case Spot::Path: return QPoint(row.x() + 61, row.y() + 30);
        case Spot::Icon: return QVAliasMasterCell::imageRectForBounds(row).center();
        }
        return {};
    }
    // Compares item pointers, not names, since two files of a group may bear the same name in
    // different folders. The answer is -1 if the group does not list the item.
    int memberOf(QVAliasWindow* window, int group, const QVSVFoundItemPtr& item)
    {
        const auto& members = window->manualItems()->at(size_t(group)).members;
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i].item == item)
                return int(i);
        return -1;
    }
    void click(QVAliasWindow* window, int group, int member, Spot spot)
    {
        // The window is shown before the point is worked out, so that the rows have their places.
        // The click goes to the viewport because visualItemRect() answers in viewport coordinates.
        window->window()->show();
        QTest::mouseClick(window->ui()->manualList->viewport(), Qt::LeftButton, {}, pointOf(window, group, member, spot));
    }

    QString root;
    QVSVFoundItemsController model{nullptr, nullptr};
    Baskets baskets;
    QVSVFoundItemPtr keep1, copy1a, copy1b, keep2, copy2;
    // What the user wants gone. It is handed over when the sheet opens, so a test that adds an
    // item here must do so before calling openAliasWindow().
    QVSVFoundItemList copies;
    QVSVResultListActions::Context context;
    std::unique_ptr<QVSVResultListActions> actions;
    ScriptedQuestions questions;
    // Not owned: the shared error control holds the presenter.
    AnsweringAlerts* alerts = nullptr;
    // Ids of the items that left the list through removeGone. An item whose links job refused it
    // does not appear here.
    QList<quint64> gone;
};

}  // namespace

TEST_F(AliasRoad, MastersChosenByHandLeaveLinksAndRestoreGivesEveryByteBack)
{
    SafetyHarness harness({root, homeTrash()}, QString());
    // Taken before the first click, so that nothingLost() at the end judges against the untouched
    // groups.
    harness.snapshot();
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    // The all-items basket is selected: the user is told, and only the manual choice is offered.
    EXPECT_EQ(alerts->titles.size(), 1);
    EXPECT_FALSE(window->ui()->basketSegment->isEnabled());
    EXPECT_TRUE(window->ui()->manualSegment->isChecked());
    ASSERT_NE(window->manualItems(), nullptr);
    ASSERT_EQ(window->manualItems()->size(), 2u);
    // The first group shows its kept file and both copies, so the user also sees what goes,
    // although only the kept one can be chosen.
    EXPECT_EQ(window->ui()->manualList->topLevelItem(0)->childCount(), 3);

    // One master is chosen by its button and the other by its name, which covers both ways that
    // lead to a choice.
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    click(window, 1, memberOf(window, 1, keep2), Spot::Name);
    EXPECT_EQ(window->manualItems()->at(0).chosenIndex(), memberOf(window, 0, keep1));
    EXPECT_EQ(window->manualItems()->at(1).chosenIndex(), memberOf(window, 1, keep2));
    // "Proceed_Alias" answered Cancel keeps the window open with its choices; Continue ends it.
    alerts->answer = 0;
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    // The count runs on from the alert at opening: 1 then, 2 after the cancelled question, 3 after
    // the confirmed one. Each press of the button must ask exactly once.
    EXPECT_EQ(alerts->titles.size(), 2);
    EXPECT_EQ(alerts->titles.last().toStdString(), "Replace the duplicates by links to the kept copies chosen by hand?");
    EXPECT_TRUE(window->window()->isVisible());
    // The sheet receives the masters only with the confirmation; a cancelled question must leave
    // it without any.
    EXPECT_TRUE(sheet()->aliasDict().isEmpty());
    alerts->answer = 1;
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    EXPECT_EQ(alerts->titles.size(), 3);
    EXPECT_FALSE(window->window()->isVisible());
    const QVariantMap chosen = sheet()->aliasDict();
    ASSERT_EQ(chosen.value(kAliasItemsKey).toList().size(), 2);

    QTest::mouseClick(sheet()->ui()->continueBtn, Qt::LeftButton);
    // The job does not end with the click, so its result is read only after this wait.
    actions->moveDel()->waitForJob();
    const QVSVMoveResult result = actions->moveDel()->lastResult();
    EXPECT_EQ(result.aliasesMade, 3);
    EXPECT_EQ(gone.size(), 3);
    for (const QVSVFoundItemPtr& copy : copies) {
        struct stat st {};
        // lstat() looks at the entry itself. A plain stat() would follow the link to the kept copy
        // and report a regular file.
        ASSERT_EQ(::lstat(pl::encodeNativePath(pathOf(copy)).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    // Reading goes through the link, so the right bytes here show that it leads to the master of
    // its own group.
    EXPECT_EQ(readAll(pathOf(copy1b)), QByteArray("first group"));
    EXPECT_EQ(readAll(pathOf(copy2)), QByteArray("second group"));

    // The record path comes from the result saved above, because the restore puts its own outcome
    // in lastResult().
    ASSERT_TRUE(actions->moveDel()->restoreItemsOfFileAtPath(result.recordPath));
    actions->moveDel()->waitForJob();
    EXPECT_EQ(actions->moveDel()->lastResult().restoredCount, 3);
    EXPECT_TRUE(harness.nothingLost());
}

TEST_F(AliasRoad, TheMasterCellChoosesOnlyOnAReleaseInsideItsButtonOrName)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    const int keep = memberOf(window, 0, keep1);
    const int removed = memberOf(window, 0, copy1a);
    ASSERT_GE(keep, 0);
    ASSERT_GE(removed, 0);
    // Items 1a and 1b were added after the kept one anyway; the order matters to users of longer
    // groups, whose possible masters stand together at the top.
    EXPECT_LT(keep, removed);  // the members that can be chosen come first

    struct Case {
        const char* what;
        int member;
        Spot spot;
        int chosenAfter;
    };
    // The cases run on one window and each starts from the choice the previous one left. The first
    // three must leave it at -1, the name then sets it, a first click on the button clears it
    // because the member was already chosen, and a second click sets it again for the drag below.
    const Case cases[] = {
        {"the icon leaves the choice alone", keep, Spot::Icon, -1},
        {"the path leaves the choice alone", keep, Spot::Path, -1},
        {"a member that goes cannot be chosen", removed, Spot::Radio, -1},
        {"the name chooses", keep, Spot::Name, keep},
        {"the button clears the choice again", keep, Spot::Radio, -1},
        {"the button chooses", keep, Spot::Radio, keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(window, 0, c.member, c.spot);
        EXPECT_EQ(window->manualItems()->at(0).chosenIndex(), c.chosenAfter);
    }
    // The group's title row follows the choice and names the chosen file.
    const QString titleChosen = window->ui()->manualList->topLevelItem(0)->text(0);
    EXPECT_TRUE(titleChosen.contains(keep1->name()));

    // Pressed inside, dragged out and released outside: nothing changes.
    QWidget* viewport = window->ui()->manualList->viewport();
    const QPoint inside = pointOf(window, 0, keep, Spot::Radio);
    // The path's point lies 30 pixels below the top of the row, so the release is 90 pixels below
    // it and well away from the button.
    const QPoint outside = pointOf(window, 0, keep, Spot::Path) + QPoint(0, 60);
    QTest::mousePress(viewport, Qt::LeftButton, {}, inside);
    // In a drag no button changes state, hence NoButton as the cause, while the left button is
    // still reported as held.
    QMouseEvent move(QEvent::MouseMove, outside, viewport->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, outside);
    // The member was chosen before the press. A release that counted would have cleared it, as in
    // the fifth case above, so an unchanged choice proves that the drag was ignored.
    EXPECT_EQ(window->manualItems()->at(0).chosenIndex(), keep);

    QTest::mouseClick(window->ui()->cancelBtn, Qt::LeftButton);
    EXPECT_TRUE(sheet()->aliasDict().isEmpty());
}

TEST_F(AliasRoad, ACutNameShowsWholeInItsTipAndASelectedRowDrawsItsPathInWhite)
{
    // Added before the window opens so that the gathering finds it. The name has 94 characters,
    // far too many for the narrow list below, and the second group now holds three members.
    const QVSVFoundItemPtr longKeep = add(QStringLiteral("keep/") + QString(90, QLatin1Char('n')) + QStringLiteral(".txt"),
                                          "second group", 2);
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    QTreeWidget* list = window->ui()->manualList;
    // The list is narrowed by hand so the cut does not depend on the width the window happens to
    // open with.
    list->resize(260, list->height());
    QTest::qWait(20);
    // Asks for a tip at a member's name and returns its text, or an empty string if none appears.
    // The tip of an earlier call has to be gone first, since hideText() does not take it away at
    // once and its old text would be read as the new answer.
    auto tipAt = [&](int group, int member) {
        QToolTip::hideText();
        QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000);
        const QPoint at = pointOf(window, group, member, Spot::Name);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(1, memberOf(window, 1, longKeep)), longKeep->name()) << "the cut name, whole";
    EXPECT_TRUE(tipAt(0, memberOf(window, 0, keep1)).isEmpty()) << "a name that fits has no tip";
    QToolTip::hideText();

    // A click on the icon selects the row (it chooses nothing), and its path turns white on the highlight.
    const int member = memberOf(window, 0, keep1);
    // The icon is used because it selects the row without touching the choice, so the colours
    // below come from the selection alone.
    click(window, 0, member, Spot::Icon);
    QTreeWidgetItem* row = list->topLevelItem(0)->child(member);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(window->manualItems()->at(0).chosenIndex(), -1);
    const QRect rect = list->visualItemRect(row);
    const QImage shot = list->viewport()->grab().toImage();
    int white = 0;
    // Scans only the band of the path: from 22 pixels below the row's top, under the name, and at
    // most 200 pixels across, so white in another part of the row is not counted.
    for (int x = rect.x() + 45; x < std::min(rect.right(), rect.x() + 200); ++x)
        for (int y = rect.y() + 22; y < rect.bottom() - 2; ++y) {
            // The grabbed image may have more pixels than the widget has points. With a viewport
            // 250 wide and an image 500 wide, x 100 is looked up at 200.
            const QColor c = shot.pixelColor(x * shot.width() / list->viewport()->width(), y * shot.height() / list->viewport()->height());
            // Smoothed letters are rarely pure white, so anything above 235 in all three channels
            // counts.
            white += c.red() > 235 && c.green() > 235 && c.blue() > 235 ? 1 : 0;
        }
    // A corner without text shows the row's background. If that were white itself, the white
    // pixels counted above would prove nothing.
    const QColor background = shot.pixelColor(rect.right() - 3, rect.y() + 2);
    EXPECT_NE(background, QColor(Qt::white)) << "the row is highlighted";
    EXPECT_GT(white, 0) << "the path in white";
}

TEST_F(AliasRoad, ABasketGivesAMasterOnlyForAGroupItHoldsOneKeptCopyOf)
{
    // A second kept file in the first group, which makes a basket holding both ambiguous for that
    // group.
    const QVSVFoundItemPtr keep1b = add(QStringLiteral("keep/one again.txt"), "first group", 1);
    const QString linkPath = root + QStringLiteral("/keep/link to two.txt");
    ASSERT_EQ(::symlink(pl::encodeNativePath(pathOf(keep2)).constData(), pl::encodeNativePath(linkPath).constData()), 0);
    // The record of the link is filled in directly, without size or date; add() would read those
    // through the link from the file it leads to.
    TreeToCheck node;
    node.info.ref = pl::makeFSRef(linkPath);
    node.info.originalName = QStringLiteral("link to two.txt");
    node.groupId = 2;
    const QVSVFoundItemPtr alias2 = model.addFoundItem(node);
    // These get the indexes 1 to 4. "Copies" holds nothing that stays and "Only a link" holds no
    // real file, so neither is offered. "Kept" has one kept file for each group; "Two kept of one"
    // has two for the first group and so gives a master for the second alone.
    baskets.manual = {{QStringLiteral("Copies"), copies},
                      {QStringLiteral("Kept"), {keep1, keep2}},
                      {QStringLiteral("Two kept of one"), {keep1, keep1b, keep2}},
                      {QStringLiteral("Only a link"), {alias2}}};
    baskets.selected = 1;  // the copies' basket is the one shown

    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    // With a basket other than all items shown, choosing by basket is possible and also
    // preselected, the opposite of the first test.
    EXPECT_TRUE(window->ui()->basketSegment->isEnabled());
    EXPECT_TRUE(window->ui()->basketSegment->isChecked());
    ASSERT_NE(window->basketItems(), nullptr);
    ASSERT_EQ(window->basketItems()->size(), 2u);
    EXPECT_EQ(window->basketItems()->at(0).title, QStringLiteral("Kept"));
    EXPECT_EQ(window->basketItems()->at(0).masters, (QVSVFoundItemList{keep1, keep2}));
    EXPECT_EQ(window->basketItems()->at(1).masters, (QVSVFoundItemList{keep2}));

    // At most one basket is ticked.
    QTreeWidget* list = window->ui()->basketList;
    // Clicks 10 pixels into the first column at half the row's height, where the tick box is
    // drawn.
    auto tick = [&](int row) {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        const QPoint box(list->header()->sectionPosition(0) + 10, rect.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    };
    // Reads the ticks from the window's data rather than from the tree, since this is what the
    // choice is built from.
    auto ticked = [&] {
        QList<int> rows;
        for (int i = 0; i < int(window->basketItems()->size()); ++i)
            if (window->basketItems()->at(size_t(i)).check)
                rows.append(i);
        return rows;
    };
    window->window()->show();
    // The clicks leave basket 0, then basket 1 in its place, then none, then basket 0 again. The
    // last one matters for what follows: "Kept" is the basket that has a master for both groups.
    tick(0);
    EXPECT_EQ(ticked(), QList<int>{0});
    tick(1);
    EXPECT_EQ(ticked(), QList<int>{1});
    tick(1);
    EXPECT_TRUE(ticked().isEmpty());
    tick(0);
    // The two settings come back in the dictionary below as alias type 1 and as a true flag for
    // moving items that have no master.
    window->ui()->relativeCell->setChecked(true);
    window->ui()->moveMissingPopup->setCurrentIndex(1);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    EXPECT_EQ(alerts->titles.last().toStdString(), "Replace the duplicates by links to the kept copies chosen by basket?");
    const QVariantMap chosen = sheet()->aliasDict();
    EXPECT_EQ(chosen.value(kAliasItemsKey).toList().size(), 2);
    EXPECT_EQ(chosen.value(kAliasTypeKey).toInt(), 1);
    EXPECT_TRUE(chosen.value(kAliasMoveMissingMastersKey).toBool());
}

TEST_F(AliasRoad, BasketRowsShowTheBasketsImageAndALabelBasketItsLabelBesideIt)
{
    baskets.manual = {{QStringLiteral("Copies"), copies}, {QStringLiteral("Kept"), {keep1, keep2}}};
    baskets.label = 0;  // every item of the window carries location label 0
    baskets.selected = 1;
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->basketItems(), nullptr);
    // "Copies" holds nothing that stays and gets no row, which leaves "Kept" and the label basket.
    ASSERT_EQ(window->basketItems()->size(), 2u);
    QTreeWidget* list = window->ui()->basketList;
    for (int row = 0; row < 2; ++row) {
        const bool isLabel = window->basketItems()->at(size_t(row)).label >= 0;
        SCOPED_TRACE(window->basketItems()->at(size_t(row)).title.toStdString());
        const QIcon icon = list->topLevelItem(row)->icon(1);
        ASSERT_FALSE(icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        ASSERT_FALSE(sizes.isEmpty());
        if (!isLabel) {
            // The stub's image is 32 by 32, so a size of 16 shows that the row scaled it down.
            EXPECT_EQ(sizes.front(), QSize(16, 16)) << "the basket's own image, at 16 points";
            EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
            continue;
        }
        // The label image at the left, the basket's image over it from 10 points on.
        EXPECT_EQ(sizes.front().width(), 26);
        const QImage composite = icon.pixmap(sizes.front()).toImage();
        // At x 18 the basket's red covers whatever is below it; at x 3, left of where that image
        // begins, only the label can show.
        EXPECT_EQ(composite.pixelColor(18, 9), QColor(Qt::red));
        const QImage label = Labelmages().value(0).pixmap(QSize(8, 17)).toImage();
        // Without a label image there is nothing at the left to compare, so the check is made only
        // when one could be drawn.
        if (!label.isNull())
            EXPECT_NE(composite.pixelColor(3, 8), QColor(Qt::red));
    }
    QTest::mouseClick(window->ui()->cancelBtn, Qt::LeftButton);
}

TEST_F(AliasRoad, EachInformationTextFoldsAwayWithTheWindowAndComesBackAsItWas)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_TRUE(window);
    QDialog* dialog = window->window();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Ui::AliasWindow* ui = window->ui();
    // Positions are taken relative to the dialog. In a dialog 600 high, a view at y 500 with a
    // height of 30 is 70 from the bottom; that distance is what must hold still while the window
    // changes its height.
    auto fromTop = [&](QWidget* view) { return view->mapTo(dialog, QPoint(0, 0)).y(); };
    auto fromBottom = [&](QWidget* view) { return dialog->height() - fromTop(view) - view->height(); };
    auto preference = [](const QString& key) { return GetGlobalPrefs()->objectForKey(key).toBool(); };
    // Waits for the running change, if there is one, and gives up after five seconds. The window
    // must then report no animation, which is how it shows that the next click starts from a
    // settled state.
    auto waitForChange = [&] {
        if (QAbstractAnimation* change = window->infoAnimation()) {
            QSignalSpy ended(change, &QAbstractAnimation::finished);
            ASSERT_TRUE(ended.wait(5000));
        }
        EXPECT_EQ(window->infoAnimation(), nullptr);
    };

    // Each case lists the views that keep their distance to the top and those that keep it to the
    // bottom. The button of the second text belongs to the bottom group while the first text
    // folds, but to the top group while its own text, which lies below it, does.
    struct Case {
        const char* what;
        QToolButton* button;
        QList<QLabel*> texts;
        QString preference;
        QList<QWidget*> keepToTop;
        QList<QWidget*> keepToBottom;
    } cases[] = {
        {"instructions", ui->instructionInfoBtn, {ui->instructionInfoTxt}, "Intructions Alias is Opened",
         {ui->instructionInfoBtn, ui->instructionInfoTxt}, {ui->manualSegment, ui->manualView, ui->aliasTypeInfoBtn, ui->doneBtn}},
        {"kinds of link", ui->aliasTypeInfoBtn, {ui->aliasTypeInfoTxt, ui->aliasTypeInfoTxt2}, "Alias Type is Opened",
         {ui->instructionInfoBtn, ui->aliasTypeInfoBtn, ui->aliasTypeInfoTxt}, {ui->doneBtn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (QLabel* text : c.texts)
            ASSERT_TRUE(text->isVisible());
        // Pending layout work is done before the places are measured, otherwise a late change
        // would look like a wrong move.
        QApplication::processEvents();  // the window as it settled after the gathering
        for (QWidget* view : c.keepToTop + c.keepToBottom)
            ASSERT_TRUE(view->isVisible()) << view->objectName().toStdString();
        // Start values for the whole case: the window folds and unfolds twice, and each time it
        // must come back to these.
        const QPoint startTop = dialog->pos();
        const int startHeight = dialog->height();
        QList<int> tops, bottoms;
        for (QWidget* view : c.keepToTop)
            tops.append(fromTop(view));
        for (QWidget* view : c.keepToBottom)
            bottoms.append(fromBottom(view));
        auto expectKeptPlaces = [&] {
            EXPECT_EQ(dialog->pos(), startTop);
            for (int i = 0; i < c.keepToTop.size(); ++i)
                EXPECT_EQ(fromTop(c.keepToTop.at(i)), tops.at(i)) << c.keepToTop.at(i)->objectName().toStdString();
            for (int i = 0; i < c.keepToBottom.size(); ++i)
                EXPECT_EQ(fromBottom(c.keepToBottom.at(i)), bottoms.at(i)) << c.keepToBottom.at(i)->objectName().toStdString();
        };

        // Folding: the text goes first, then the window shrinks by its place.
        QTest::mouseClick(c.button, Qt::LeftButton);
        QAbstractAnimation* change = window->infoAnimation();
        ASSERT_NE(change, nullptr);
        for (QLabel* text : c.texts)
            EXPECT_TRUE(text->isHidden());
        // Paused first, so that the time cannot run on between setting the middle of the change
        // and measuring it.
        change->pause();
        change->setCurrentTime(change->totalDuration() / 2);
        const int halfway = dialog->height();
        EXPECT_LT(halfway, startHeight);
        // The lower views must stay in line with the bottom edge during the change too, not only
        // when it has ended.
        for (int i = 0; i < c.keepToBottom.size(); ++i)
            EXPECT_EQ(fromBottom(c.keepToBottom.at(i)), bottoms.at(i)) << "halfway";
        change->resume();
        waitForChange();
        // The height given up by the whole fold. With a window of 600 that passes 560 halfway and
        // ends at 520, this is 80, and it has to exceed the 40 already lost halfway.
        const int textPlace = startHeight - dialog->height();
        EXPECT_GT(textPlace, startHeight - halfway);
        EXPECT_EQ(dialog->pos(), startTop);
        for (int i = 0; i < c.keepToBottom.size(); ++i)
            EXPECT_EQ(fromBottom(c.keepToBottom.at(i)), bottoms.at(i));
        // The preference is stored with the click's outcome, so a later window can open folded.
        EXPECT_FALSE(preference(c.preference));

        // Unfolding: the window grows first, the text shows at the end, and everything is back in place.
        QTest::mouseClick(c.button, Qt::LeftButton);
        change = window->infoAnimation();
        ASSERT_NE(change, nullptr);
        change->pause();
        change->setCurrentTime(change->totalDuration() / 2);
        // Growing again, the window has to be strictly between its folded and its full height; in
        // the numbers above, between 520 and 600.
        EXPECT_GT(dialog->height(), startHeight - textPlace);
        EXPECT_LT(dialog->height(), startHeight);
        // While the window is still growing there is not yet room for the whole text, so it has to
        // remain hidden until the end.
        for (QLabel* text : c.texts)
            EXPECT_TRUE(text->isHidden()) << "shown only once the window has grown";
        change->resume();
        waitForChange();
        for (QLabel* text : c.texts)
            EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(dialog->height(), startHeight);
        expectKeptPlaces();
        EXPECT_TRUE(preference(c.preference));

        // Two quick clicks: the first change ends before the second runs, and the window comes back the same.
        QTest::mouseClick(c.button, Qt::LeftButton);
        // This click arrives while the fold of the first is still running. Two clicks bring the
        // state back to open, and no part of the first change may be left in the height or the
        // places.
        QTest::mouseClick(c.button, Qt::LeftButton);
        waitForChange();
        for (QLabel* text : c.texts)
            EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(dialog->height(), startHeight);
        expectKeptPlaces();
        EXPECT_TRUE(preference(c.preference));
    }
}

TEST_F(AliasRoad, ChosenMastersGoWhenTheSubsetChangesOrTheCheckIsOff)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    // Only the first group gets a master, which is enough for the sheet to hold a choice.
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    ASSERT_FALSE(sheet()->aliasDict().isEmpty());
    // A cache key identifies the icon's content, so comparing keys tells whether the button
    // changed its picture without looking at pixels.
    const qint64 green = sheet()->ui()->settingsAliasBtn->icon().cacheKey();

    // Another subset: the masters were chosen among other items, so they are chosen again.
    QTest::mouseClick(sheet()->ui()->flaggedCell, Qt::LeftButton);
    // Returning to all items afterwards does not bring the old masters back; the sheet forgets
    // them at the change of subset.
    EXPECT_TRUE(sheet()->aliasDict().isEmpty());
    EXPECT_NE(sheet()->ui()->settingsAliasBtn->icon().cacheKey(), green);
    QTest::mouseClick(sheet()->ui()->allCell, Qt::LeftButton);

    QTest::mouseClick(sheet()->ui()->settingsAliasBtn, Qt::LeftButton);
    // The same window object is used again, but its lists are new, so the wait is needed before
    // they are read.
    window->waitForGathering();
    EXPECT_EQ(window->manualItems()->at(0).chosenIndex(), -1);  // the lists were gathered again
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    ASSERT_FALSE(sheet()->aliasDict().isEmpty());
    QTest::mouseClick(sheet()->ui()->createAliasCheck, Qt::LeftButton);  // off
    QVariantMap answer;
    // Connected before Continue is pressed, since the dictionary is only handed out with that
    // signal.
    QObject::connect(sheet(), &QVSVMovePanel::continueToMove, [&answer](const QVariantMap& a) { answer = a; });
    QTest::mouseClick(sheet()->ui()->continueBtn, Qt::LeftButton);
    actions->moveDel()->waitForJob();
    // The sheet did hold masters when the box was unticked. They must not travel with the answer,
    // or the job would make links nobody asked for any more.
    EXPECT_TRUE(answer.value(QStringLiteral("aliasDict")).toMap().isEmpty());
    EXPECT_EQ(actions->moveDel()->lastResult().aliasesMade, 0);
}

TEST_F(AliasRoad, ChosenMastersStayWhenAPackageSizeArrivesAndTheTotalFollowsDoublePrecision)
{
    // The preference is shared by all tests of the process, so it is set back to false at the end
    // of this one.
    GetGlobalPrefs()->setObject(true, QStringLiteral("Double Precision"));
    // One parked item is a package still being measured: its size comes in after the masters were chosen.
    std::atomic<bool> release{false};
    QVSVMoveItems items = moveItemsFromFoundItems(copies);
    items[0].sizeKnown = false;
    // Holds the measurement back until the test lets it go, so the masters are certain to be
    // chosen while the size is still open. The flag is taken by reference and is atomic because
    // the measuring waits on it while the test goes on and sets it.
    items[0].measureSize = [&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return quint64(1234567);
    };
    ASSERT_TRUE(actions->trashItems(items, QStringLiteral("Trash_Selection")));
    Ui::MoveOptions* ui = sheet()->ui();
    EXPECT_EQ(ui->sizeFld->text(), pl::localizedString(QStringLiteral("Measuring_Size")));
    QTest::mouseClick(ui->createAliasCheck, Qt::LeftButton);
    QTest::mouseClick(ui->settingsAliasBtn, Qt::LeftButton);
    QVAliasWindow* window = sheet()->aliasContrl();
    ASSERT_NE(window, nullptr);
    window->waitForGathering();
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    ASSERT_EQ(sheet()->aliasDict().value(kAliasItemsKey).toList().size(), 2);
    // Kept to show that the arriving size leaves the button's picture as it is after a choice.
    const qint64 green = ui->settingsAliasBtn->icon().cacheKey();

    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->sizeFld->text() != pl::localizedString(QStringLiteral("Measuring_Size")); }, 10000));
    // The first copy counts with its measured size, not with its 11 bytes on the disk: 1234567 +
    // 11 + 12 = 1234590.
    const quint64 total = 1234567 + quint64(readAll(pathOf(copy1b)).size() + readAll(pathOf(copy2)).size());
    EXPECT_EQ(ui->sizeFld->text(), QVNumberUtilities().sizeToFormatString(total, 4, true));
    // The same total in the other precision must read differently, otherwise the line above could
    // not tell that the preference was followed.
    EXPECT_NE(ui->sizeFld->text(), QVNumberUtilities().sizeToFormatString(total, 4, false));
    EXPECT_EQ(sheet()->aliasDict().value(kAliasItemsKey).toList().size(), 2) << "the masters stay";
    EXPECT_EQ(ui->settingsAliasBtn->icon().cacheKey(), green);

    QVariantMap answer;
    QObject::connect(sheet(), &QVSVMovePanel::continueToMove, [&answer](const QVariantMap& a) { answer = a; });
    QTest::mouseClick(ui->continueBtn, Qt::LeftButton);
    // The measured item goes like the others, so all three copies become links.
    actions->moveDel()->waitForJob();
    EXPECT_EQ(answer.value(QStringLiteral("aliasDict")).toMap().value(kAliasItemsKey).toList().size(), 2);
    EXPECT_EQ(actions->moveDel()->lastResult().aliasesMade, 3);
    GetGlobalPrefs()->setObject(false, QStringLiteral("Double Precision"));
}

// Links asked for with no kept copy chosen would move nothing: the sheet says so before Continue, and Continue
// (its button, Return) starts no job. A master for one group only: the sheet says how many items stay.
TEST_F(AliasRoad, WhatLinksWouldLeaveInPlaceIsSaidBeforeContinueWhichWaitsForAKeptCopy)
{
    SafetyHarness harness({root, homeTrash()}, QString());
    harness.snapshot();
    ASSERT_TRUE(actions->trashItems(moveItemsFromFoundItems(copies), QStringLiteral("Trash_Selection")));
    Ui::MoveOptions* ui = sheet()->ui();
    QDialog* dialog = sheet()->panel();
    EXPECT_FALSE(ui->aliasNoteFld->isVisibleTo(dialog)) << "no note while no links are asked for";
    ASSERT_TRUE(ui->continueBtn->isEnabled());
    QTest::mouseClick(ui->createAliasCheck, Qt::LeftButton);
    // The note names the settings button by the text it currently shows, so the expected sentence
    // is filled from the button and not written out here.
    const QString nothingMoves = FillPlaceholders(pl::localizedString(QStringLiteral("Links_Nothing_Moves")),
                                                  {ui->settingsAliasBtn->text()});
    EXPECT_TRUE(ui->aliasNoteFld->isVisibleTo(dialog));
    EXPECT_EQ(ui->aliasNoteFld->text(), nothingMoves);
    EXPECT_FALSE(ui->continueBtn->isEnabled());

    // The alias window opened and left without a choice: the same.
    QTest::mouseClick(ui->settingsAliasBtn, Qt::LeftButton);
    QVAliasWindow* window = sheet()->aliasContrl();
    ASSERT_NE(window, nullptr);
    window->waitForGathering();
    // Done without a choice closes the window but gives the sheet nothing, so the note and the
    // blocked button stay as they were.
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_TRUE(sheet()->aliasDict().isEmpty());
    EXPECT_EQ(ui->aliasNoteFld->text(), nothingMoves);
    EXPECT_FALSE(ui->continueBtn->isEnabled());
    // Both ways to start the job are tried while the button is disabled. The events are then
    // worked off, so that a job started with a delay would show in the checks that follow.
    QTest::mouseClick(ui->continueBtn, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible()) << "Continue starts no job that would do nothing";
    EXPECT_TRUE(questions.report.isEmpty());

    // The links unticked: the items go as any Trash, and Continue is there again.
    QTest::mouseClick(ui->createAliasCheck, Qt::LeftButton);
    EXPECT_FALSE(ui->aliasNoteFld->isVisibleTo(dialog));
    EXPECT_TRUE(ui->continueBtn->isEnabled());
    QTest::mouseClick(ui->createAliasCheck, Qt::LeftButton);

    // A master for the second group only: the sheet counts the first group's two items that would stay.
    QTest::mouseClick(ui->settingsAliasBtn, Qt::LeftButton);
    window->waitForGathering();
    // With a master for the second group alone, copies 1a and 1b have nothing to point to, which
    // is the 2 in the expected note.
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    EXPECT_TRUE(ui->aliasNoteFld->isVisibleTo(dialog));
    EXPECT_EQ(ui->aliasNoteFld->text(), FillPlaceholders(pl::localizedString(QStringLiteral("Links_Some_Stay_Plur")),
                                                         {QVNumberUtilities().numberToFormatString(2)}));
    EXPECT_TRUE(ui->continueBtn->isEnabled());

    // The first group's master instead: its two copies go, the second group's one stays, as said.
    QTest::mouseClick(ui->settingsAliasBtn, Qt::LeftButton);
    window->waitForGathering();
    // The subset did not change in between, so the window still holds the earlier choice and a
    // click on the same button takes it back.
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);  // chosen again: no longer
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    // Only one copy of the second group is left without a master, so the singular sentence is used
    // and no number is filled in.
    EXPECT_EQ(ui->aliasNoteFld->text(), pl::localizedString(QStringLiteral("Links_Some_Stay_Sing")));
    ASSERT_TRUE(ui->continueBtn->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Return);
    actions->moveDel()->waitForJob();
    EXPECT_FALSE(dialog->isVisible());
    // The job must do what the note announced: two links for the first group, and the remaining
    // copy stays a file with its bytes.
    EXPECT_EQ(actions->moveDel()->lastResult().aliasesMade, 2);
    EXPECT_EQ(readAll(pathOf(copy2)), QByteArray("second group"));
    ASSERT_FALSE(questions.report.isEmpty());
    EXPECT_EQ(questions.report.at(0).titleKey, QStringLiteral("No_Master_Kept_Sing"));
    // Reading works for a file and through a link alike, so this fails if a place is empty or a
    // link leads nowhere.
    for (const QVSVFoundItemPtr& copy : copies)
        EXPECT_FALSE(readAll(pathOf(copy)).isEmpty()) << "a copy or its link is in its place: " << pathOf(copy).toStdString();
    EXPECT_TRUE(harness.nothingLost());
}

TEST_F(AliasRoad, AnItemThatWentWithoutItsLinkIsSaid)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    // The link of one copy cannot be made, nor can that copy come back from the Trash.
    const QString unlucky = pathOf(copy2);
    // The first rule makes the link fail after the copy has gone to the Trash, the second blocks
    // the way back out of it, so the item can end neither as a link nor as a file in its place. A
    // return of 0 lets every other operation run.
    actions::FileOps::setFaultHook([unlucky](actions::FileOp op, const QString& path) {
        if (op == actions::FileOp::MakeLink && path == unlucky)
            return EIO;
        if (op == actions::FileOp::Rename && path.contains(QStringLiteral("/Trash/files/")))
            return EIO;
        return 0;
    });
    QTest::mouseClick(sheet()->ui()->continueBtn, Qt::LeftButton);
    actions->moveDel()->waitForJob();
    // The hook is static and would strike the following tests too, so it is removed as soon as the
    // job has ended.
    actions::FileOps::setFaultHook({});
    EXPECT_EQ(actions->moveDel()->lastResult().aliasesMade, 2);
    // All three items left their places, so all three leave the list, although only two links were
    // made. That difference is what the report has to say.
    EXPECT_EQ(gone.size(), 3);
    bool said = false;
    for (const QVSVErrorReportLine& line : std::as_const(questions.report))
        said = said || (line.titleKey == QStringLiteral("Links_Not_Made_Sing") && line.count == 1);
    EXPECT_TRUE(said);
}

TEST_F(AliasRoad, ALinkIsNeverMadeForAMasterThatChangedSinceTheSearch)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    // The edit comes after the masters were confirmed and before the job, the moment at which only
    // a check by the job itself can notice it. The file grows from 11 to 19 bytes, so it no longer
    // fits its record.
    ASSERT_TRUE(writeFile(pathOf(keep1), "first group, edited"));  // after the search
    QTest::mouseClick(sheet()->ui()->continueBtn, Qt::LeftButton);
    actions->moveDel()->waitForJob();
    const QVSVMoveResult result = actions->moveDel()->lastResult();
    // Counted per copy, not per master: both copies of the first group are refused because of the
    // one changed file. The second group is not affected and gives the single link.
    EXPECT_EQ(result.count(QVSVFailureKind::MasterChanged), 2);
    EXPECT_EQ(result.aliasesMade, 1);
    EXPECT_EQ(readAll(pathOf(copy1a)), QByteArray("first group"));
    EXPECT_EQ(readAll(pathOf(copy1b)), QByteArray("first group"));
}

// Masters chosen by hand for both groups, then Continue: the links job as the user runs it.
static QVSVMoveResult replaceByLinksChosenByHand(QVAliasWindow* window, QVSVMovePanel* sheet,
                                                 const std::function<void(int group)>& chooseMaster,
                                                 QVSVResultListActions& actions)
{
    // The choice is passed in as a function because the click helpers belong to the fixture and
    // cannot be reached from a free function. The window has to be open and gathered already.
    chooseMaster(0);
    chooseMaster(1);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    QTest::mouseClick(sheet->ui()->continueBtn, Qt::LeftButton);
    actions.moveDel()->waitForJob();
    return actions.moveDel()->lastResult();
}

namespace {

// The same groups on a volume whose change time is its modification time, as a stick's (FAT, exFAT), and
// one that also gives a new inode number at every lookup, as sshfs once the kernel forgot an item.
class AliasRoadOnAStick : public AliasRoad, public ::testing::WithParamInterface<const char*> {
protected:
    QString makeRoot() override
    {
        // The parameter gives the mount's behaviour. The volume is a member so that it stays for
        // as long as the files on it are used.
        volume = std::make_unique<RefusingVolume>(QString{}, QString::fromLatin1(GetParam()));
        // Read in any case; an empty path from the next line then makes SetUp skip with this
        // reason.
        skipReason = volume->skipReason();
        return volume->mounted() ? volume->filePath(QStringLiteral("alias-road")) : QString();
    }
    // Other bytes of the same length, written into the file with its modification time put back.
    static void rewriteKeepingItsDate(const QString& path, const QByteArray& bytes)
    {
        // Produces a change that neither the size nor the modification time betrays. The volume
        // takes its change time from the modification time, so putting that one back leaves no
        // date that differs; on an ordinary disk the change time would still move.
        const QByteArray native = pl::encodeNativePath(path);
        struct stat before {};
        ASSERT_EQ(::stat(native.constData(), &before), 0);
        ASSERT_EQ(qint64(bytes.size()), qint64(before.st_size));
        QFile file(path);
        // Opening for reading and writing does not empty the file, so the bytes are replaced in
        // place and the file remains the same one.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // Closed before the dates are set, because bytes still in the buffer would be written
        // afterwards and renew the modification time.
        file.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    }
    std::unique_ptr<RefusingVolume> volume;
};

std::string stickName(const ::testing::TestParamInfo<const char*>& info)
{
    // GoogleTest accepts only letters, digits and underscores in such names and the second
    // parameter contains a comma, so the names are chosen by position. Any further parameter needs
    // a name of its own here, since two equal names in a suite are refused.
    return info.index == 0 ? "ChangeTimeIsModificationTime" : "NewNumberAtEveryLookup";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Sticks, AliasRoadOnAStick, ::testing::Values("ctimeismtime", "lookupinodes,ctimeismtime"),
                         stickName);

TEST_P(AliasRoadOnAStick, NoLinkReplacesACopyRewrittenWithItsDatePutBackNorLeadsToAMasterSoRewritten)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    // After the search: a copy of the first group, and the master of the second. Neither shows in a date.
    ASSERT_NO_FATAL_FAILURE(rewriteKeepingItsDate(pathOf(copy1a), "FIRST GROUP"));
    ASSERT_NO_FATAL_FAILURE(rewriteKeepingItsDate(pathOf(keep2), "SECOND GROUP"));
    // Makes the job look at the volume itself instead of what the kernel still remembers of the
    // files.
    RefusingVolume::dropKernelCaches();
    QTest::mouseClick(sheet()->ui()->continueBtn, Qt::LeftButton);
    actions->moveDel()->waitForJob();

    const QVSVMoveResult result = actions->moveDel()->lastResult();
    // Two different reasons lead to the same failure: copy 1a no longer has its master's bytes,
    // and copy 2 is intact but its master has changed. Copy 1b still agrees with its master and
    // becomes the only link.
    EXPECT_EQ(result.count(QVSVFailureKind::NotSameAsKept), 2);
    EXPECT_EQ(result.count(QVSVFailureKind::MasterChanged), 0) << "its dates tell nothing";
    EXPECT_EQ(result.aliasesMade, 1);
    QStringList named;
    for (const auto& [kind, path] : result.failedPaths)
        if (kind == QVSVFailureKind::NotSameAsKept)
            named.append(path);
    // Sorted because the order in which the job meets the items is not what is checked; the
    // expected list is written in the same order.
    named.sort();
    EXPECT_EQ(named, (QStringList{pathOf(copy1a), pathOf(copy2)}));
    bool said = false;
    for (const QVSVErrorReportLine& line : std::as_const(questions.report))
        said = said || (line.titleKey == QStringLiteral("Not_Same_As_Copies_Plur") && line.count == 2);
    EXPECT_TRUE(said);
    // What stays is whole where it was; the true copy is a link to its master.
    EXPECT_EQ(readAll(pathOf(copy1a)), QByteArray("FIRST GROUP"));
    EXPECT_EQ(readAll(pathOf(copy2)), QByteArray("second group"));
    for (const QVSVFoundItemPtr& item : {copy1a, copy2}) {
        struct stat st {};
        ASSERT_EQ(::lstat(pl::encodeNativePath(pathOf(item)).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << pathOf(item).toStdString();
    }
    struct stat link {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(pathOf(copy1b)).constData(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // Only the replaced copy leaves the list. The two refused ones have to remain there, as they
    // are still in their folders.
    EXPECT_EQ(gone, QList<quint64>{copy1b->id()});
}

namespace {

// The copies on this computer's disk, whose change time moves; the kept copies ("keep/") on a stick whose
// change time is its modification time.
class AliasRoadKeepingOnAStick : public AliasRoadOnAStick {
protected:
    QString makeRoot() override
    {
        // The inherited version is called for its effect: it mounts the volume and sets the reason
        // for a skip. Its path is not used, because the root of this fixture lies on the local
        // disk.
        if (AliasRoadOnAStick::makeRoot().isEmpty())
            return QString();
        onStick = volume->filePath(QStringLiteral("kept"));
        return makeScratchFolder(QStringLiteral("alias-road-local"));
    }
    QString folderFor(const QString& relative) const override
    {
        // So "keep/one.txt" is written on the stick and "a/one.txt" below the local root. The
        // stick's folder has to be known before the first add(), which holds because SetUp calls
        // makeRoot() first.
        return relative.startsWith(QLatin1String("keep/")) ? onStick : root;
    }
    QString onStick;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Sticks, AliasRoadKeepingOnAStick,
                         ::testing::Values("ctimeismtime", "lookupinodes,ctimeismtime"), stickName);

TEST_P(AliasRoadKeepingOnAStick, NoLinkLeadsToAMasterOnAStickRewrittenWithItsDatePutBack)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    click(window, 0, memberOf(window, 0, keep1), Spot::Radio);
    click(window, 1, memberOf(window, 1, keep2), Spot::Radio);
    QTest::mouseClick(window->ui()->doneBtn, Qt::LeftButton);
    // After the search the second group's master, on the stick, is rewritten: no date shows it.
    ASSERT_NO_FATAL_FAILURE(rewriteKeepingItsDate(pathOf(keep2), "SECOND GROUP"));
    RefusingVolume::dropKernelCaches();
    QTest::mouseClick(sheet()->ui()->continueBtn, Qt::LeftButton);
    actions->moveDel()->waitForJob();

    const QVSVMoveResult result = actions->moveDel()->lastResult();
    EXPECT_EQ(result.count(QVSVFailureKind::NotSameAsKept), 1);
    // Symbolic links may lead to another file system, so the first group's copies can be replaced
    // although their master is on the stick.
    EXPECT_EQ(result.aliasesMade, 2);
    // Its copy, the last of those bytes, stays whole where it was; the first group's copies are links.
    EXPECT_EQ(readAll(pathOf(copy2)), QByteArray("second group"));
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(pathOf(copy2)).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    for (const QVSVFoundItemPtr& item : {copy1a, copy1b}) {
        ASSERT_EQ(::lstat(pl::encodeNativePath(pathOf(item)).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << pathOf(item).toStdString();
    }
}

TEST_F(AliasRoad, AHardLinkOfItsKeptCopyStaysAndTheReportNamesThePairAndWhy)
{
    const QString hardPath = root + QStringLiteral("/c/one again.txt");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/c")));
    // The hard link is made before add(), which then finds the name in use and writes nothing. Its
    // folder had to be created first, as link() makes none.
    ASSERT_EQ(::link(pl::encodeNativePath(pathOf(keep1)).constData(), pl::encodeNativePath(hardPath).constData()), 0);
    const QVSVFoundItemPtr hard = add(QStringLiteral("c/one again.txt"), "first group", 1);
    // Appended before the window opens, so four items are to go and the hard link is one that the
    // job is asked to replace.
    copies.push_back(hard);
    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    const QVSVMoveResult result = replaceByLinksChosenByHand(window, sheet(), [&](int group) {
        click(window, group, memberOf(window, group, group == 0 ? keep1 : keep2), Spot::Radio);
    }, *actions);
    EXPECT_EQ(result.aliasesMade, 3);
    // Replacing this name would free no space, as it shares its bytes with the kept file. It is
    // counted as a failure of its own and not among the three links.
    EXPECT_EQ(result.count(QVSVFailureKind::SameAsMaster), 1);
    // It stays as it was: a second name of the kept file, not a link, not in the Trash.
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(hardPath).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Two names for one file: the kept path and this one. A count of 1 would mean that one of them
    // had been removed or replaced.
    EXPECT_EQ(st.st_nlink, nlink_t(2));
    EXPECT_FALSE(gone.contains(hard->id()));
    QStringList said;
    for (const QVSVErrorReportLine& line : std::as_const(questions.report))
        if (line.titleKey == QStringLiteral("Same_As_Master_Sing"))
            said = line.names;
    ASSERT_EQ(said.size(), 1);
    // The single line must hold both paths, so the user can tell which kept copy the item belongs
    // to.
    EXPECT_TRUE(said.first().contains(hardPath) && said.first().contains(pathOf(keep1))) << said.first().toStdString();
    EXPECT_TRUE(pl::localizedString(QStringLiteral("Same_As_Master_Sing"), QStringLiteral("Errors")).contains(QStringLiteral("hard link")));
}

TEST_F(AliasRoad, ALinkTargetListThatIsALinkToAFileOutsideLeavesThatFileUntouched)
{
    const QString outside = makeScratchFolder(QStringLiteral("outside")) + QStringLiteral("/precious");
    ASSERT_TRUE(writeFile(outside, "someone else's bytes"));
    // The list lies at one place for all tests, so what earlier ones left, including a link set
    // aside, is removed before the trap is laid.
    const QString list = link_targets::listPath();
    QFile::remove(list);
    QFile::remove(list + QStringLiteral(".link"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(list).absolutePath()));
    ASSERT_EQ(::symlink(pl::encodeNativePath(outside).constData(), pl::encodeNativePath(list).constData()), 0);

    QVAliasWindow* window = openAliasWindow();
    ASSERT_NE(window, nullptr);
    const QVSVMoveResult result = replaceByLinksChosenByHand(window, sheet(), [&](int group) {
        click(window, group, memberOf(window, group, group == 0 ? keep1 : keep2), Spot::Radio);
    }, *actions);
    EXPECT_EQ(result.aliasesMade, 3);
    EXPECT_EQ(readAll(outside), QByteArray("someone else's bytes"));
    // The list is written anew as a file of its own, the link set aside beside it.
    EXPECT_FALSE(QFileInfo(list).isSymLink());
    EXPECT_EQ(QFileInfo(list + QStringLiteral(".link")).symLinkTarget(), outside);
    // The set is exact: nothing of the outside file may have been taken over as a master.
    EXPECT_EQ(link_targets::masterPaths(), QSet<QString>({pathOf(keep1), pathOf(keep2)}));
    // Each kept copy counts the links this one job left to it.
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(pathOf(keep1)).constData(), &st), 0);
    // Copies 1a and 1b both lead to the first kept file; the second has a link of its own that
    // must not be counted here.
    EXPECT_EQ(link_targets::linksLeadingTo(pathOf(keep1), st), 2);
    // Cleared away so that no later test meets the link that was set aside here.
    QFile::remove(list + QStringLiteral(".link"));
}

TEST(AliasLists, GroupsByHandAndTheWindowsRefusals)
{
    QTemporaryDir dir;
    QVSVFoundItemsController model(nullptr, nullptr);
    // Makes a file or, on request, a link to a target that does not exist, and lists it in the
    // given group. No size or date is recorded, since the gathering is judged only by groups and
    // kinds here.
    auto add = [&](const QString& name, uint32_t group, bool link = false) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        if (link)
            EXPECT_EQ(::symlink("elsewhere", pl::encodeNativePath(path).constData()), 0);
        else
            EXPECT_TRUE(writeFile(path, name.toUtf8()));
        TreeToCheck node;
        node.info.ref = pl::makeFSRef(path);
        node.info.originalName = name;
        node.groupId = group;
        return model.addFoundItem(node);
    };
    const QVSVFoundItemPtr a1 = add(QStringLiteral("a1"), 1), a2 = add(QStringLiteral("a2"), 1);
    const QVSVFoundItemPtr b1 = add(QStringLiteral("b1"), 2), b2 = add(QStringLiteral("b2"), 2);
    const QVSVFoundItemPtr bLink = add(QStringLiteral("b-link"), 2, true);
    const QVSVFoundItemPtr c1 = add(QStringLiteral("c1"), 3), cLink = add(QStringLiteral("c-link"), 3, true);
    const std::atomic<bool> working{true};
    // Group 1 goes whole, group 2 keeps b2 (its link is no member), group 3 has one real member.
    const auto groups = alias_lists::gatherManualMasters({b1, a2, a1, c1}, model.allItems(), working);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].group, 1);
    EXPECT_TRUE(groups[0].allRemoved());
    EXPECT_EQ(groups[1].group, 2);
    ASSERT_EQ(groups[1].members.size(), 2u);
    // Item b2 stays and therefore stands first and can be chosen, although b1 was added before it.
    EXPECT_EQ(groups[1].members[0].item, b2);
    EXPECT_TRUE(groups[1].members[0].isEnabled);
    EXPECT_FALSE(groups[1].members[1].isEnabled);

    struct Case {
        bool allItemsSelected;
        int n, a;
        alias_lists::Availability expected;
    };
    using A = alias_lists::Availability;
    // Nothing to offer wins in either mode, and equal counts do as well. Only for 3 against 5 does
    // the first value decide: with all items selected the manual way is left after a confirmation,
    // otherwise the baskets are available.
    for (const Case c : {Case{true, 5, 5, A::SameCount}, Case{true, 3, 5, A::OnlyManualIfConfirmed}, Case{true, 0, 5, A::NoItems},
                         Case{false, 0, 5, A::NoItems}, Case{false, 5, 5, A::SameCount}, Case{false, 3, 5, A::Available}})
        EXPECT_EQ(alias_lists::checkForBasketsAvailability(c.allItemsSelected, c.n, c.a), c.expected);
}

TEST(AliasWindowFile, EachTitleFormatHoldsOnePlaceholder)
{
    Answers answers;
    QVAliasWindow window(&answers);
    QVSVMovePanel sheet;
    // Each of these texts gets exactly one value filled in. Without a placeholder that value would
    // be lost, and a second one would stay visible as a raw mark.
    for (const QString& text : {window.ui()->titleTxt->text(), window.ui()->moveMissingPopup->itemText(0),
                                window.ui()->moveMissingPopup->itemText(1), sheet.ui()->createAliasCheck->text()})
        EXPECT_EQ(text.count(QStringLiteral("%@")), 1) << text.toStdString();
}

TEST(AliasRequest, ItemsGoInGroupOrderAndThoseWithoutMasterOnlyWhenAsked)
{
    auto itemsOf = [](std::initializer_list<int> groups) {
        // Ids count up from 1 in the order given; the group number is all that the sorting and the
        // filter are checked by here.
        QVSVMoveItems items;
        quint64 id = 1;
        for (const int group : groups) {
            QVSVMoveItem item;
            item.id = id++;
            item.groupCount = group;
            items.append(item);
        }
        return items;
    };
    auto groupsOf = [](const QVSVMoveItems& items) {
        QList<int> groups;
        for (const QVSVMoveItem& item : items)
            groups.append(item.groupCount);
        return groups;
    };
    for (const bool moveMissing : {false, true}) {
        QVSVMoveRequest request;
        // Group 5 has no master in the call below. Without the flag it falls out and 3, 3, 7, 7
        // remain; with it the item stays and takes its place in the order, 3, 3, 5, 7, 7. The
        // masters, given as 7 and 3, are sorted the same way.
        request.items = itemsOf({7, 3, 5, 7, 3});  // as the list is sorted, by name
        const QVariantMap dict = {{kAliasMoveMissingMastersKey, moveMissing}, {kAliasTypeKey, 1}};
        QVSVResultListActions::applyAliasDict(dict, itemsOf({7, 3}), &request);
        EXPECT_TRUE(request.createAlias);
        EXPECT_EQ(request.aliasType, 1);
        EXPECT_EQ(groupsOf(request.masters), (QList<int>{3, 7}));
        EXPECT_EQ(groupsOf(request.items), moveMissing ? (QList<int>{3, 3, 5, 7, 7}) : (QList<int>{3, 3, 7, 7}));
    }
}

TEST(MovePanelAperture, TheNoteNamesTheKeywordOfTheJobAndWhatBecomesOfTheItems)
{
    struct Case {
        bool isTrash;
        bool masters;
        const char* keywordKey;
    };
    // All four pairings of the two switches, each with the one keyword that must appear in the
    // note.
    for (const Case c : {Case{true, false, "Duplicate_Version_to_trash"}, Case{true, true, "Duplicate_Master_to_trash"},
                         Case{false, false, "Duplicate_Version_to_move"}, Case{false, true, "Duplicate_Master_to_move"}}) {
        SCOPED_TRACE(c.keywordKey);
        QVSVMovePanel panel;
        panel.showPanelWithDict({{QStringLiteral("isTrash"), c.isTrash}, {QStringLiteral("delegate"), QStringLiteral("list-ap")},
                                 {QStringLiteral("isAperture"), true}, {QStringLiteral("isMasterImages"), c.masters},
                                 {QStringLiteral("sAvailable"), false}},
                                nullptr);
        const QString note = panel.ui()->trashNoteFld->text();
        EXPECT_TRUE(panel.ui()->trashNoteFld->isVisibleTo(panel.panel()));
        EXPECT_TRUE(note.contains(pl::localizedString(QString::fromLatin1(c.keywordKey), QStringLiteral("Aperture"))));
        EXPECT_TRUE(note.contains(pl::localizedString(c.isTrash ? QStringLiteral("trashed") : QStringLiteral("moved"))));
        // A mark left in the note would mean that a value was not filled in.
        EXPECT_FALSE(note.contains(QStringLiteral("%@")));
        panel.performAction(0);
    }
    QVSVMovePanel plain;
    // Read before the sheet is shown, so it is the text from the form. Without the Aperture
    // switch, showing the sheet must not replace it.
    const QString fileNote = plain.ui()->trashNoteFld->text();
    plain.showPanelWithDict({{QStringLiteral("isTrash"), true}, {QStringLiteral("delegate"), QStringLiteral("list-ap")},
                             {QStringLiteral("sAvailable"), true}},
                            nullptr);
    EXPECT_EQ(plain.ui()->trashNoteFld->text(), fileNote);
}

// A text unfolded while the sheet's bottom is at the screen's: the sheet grows no further than the screen,
// the text still shows, and what no longer fits scrolls in the sheet.
TEST_F(AliasRoad, AnInformationTextUnfoldedAtTheScreensBottomKeepsTheSheetOnTheScreen)
{
    QVAliasWindow* window = openAliasWindow();
    ASSERT_TRUE(window);
    QDialog* dialog = window->window();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Ui::AliasWindow* ui = window->ui();
    // Jumps to the end of a running change instead of waiting for it, then lets the events it
    // caused be handled so that the measurements see the final layout.
    auto endChange = [&] {
        if (QAbstractAnimation* change = window->infoAnimation())
            change->setCurrentTime(change->totalDuration());
        QApplication::processEvents();
    };
    // The text is folded first, because only a window that is small to begin with can be moved to
    // the bottom edge and then made to grow.
    QTest::mouseClick(ui->instructionInfoBtn, Qt::LeftButton);
    endChange();
    ASSERT_TRUE(ui->instructionInfoTxt->isHidden());
    const QRect available = dialog->screen()->availableGeometry();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a screen area ending
    // at 1079 a frame 500 high goes to y 580 and fills the rows 580 to 1079.
    dialog->move(dialog->x(), available.bottom() + 1 - dialog->frameGeometry().height());
    QApplication::processEvents();
    // A window manager may put the window elsewhere; the rest only means something if it really
    // touches the lower edge.
    ASSERT_EQ(dialog->frameGeometry().bottom(), available.bottom());

    QTest::mouseClick(ui->instructionInfoBtn, Qt::LeftButton);
    endChange();
    EXPECT_TRUE(ui->instructionInfoTxt->isVisible());
    // The whole frame counts, title bar included, so the window can neither pass the lower edge
    // nor be pushed out at the top.
    EXPECT_TRUE(available.contains(dialog->frameGeometry()));
    EXPECT_TRUE(ui->doneBtn->isVisible());
    // Being visible does not say where the button is, so its rectangle is converted to screen
    // coordinates and compared as well.
    EXPECT_TRUE(available.contains(QRect(ui->doneBtn->mapToGlobal(QPoint(0, 0)), ui->doneBtn->size())));
}

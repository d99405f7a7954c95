// The basic mode as a user meets it: its collections on screen, choosing jobs and options, the library
// collections, the visible collections across windows, the rows' animations and the tip box.
#include "tests/basic_mode/basic_mode_support.h"

#include "search_window/BasicJobs.h"
#include "search_window/ui/basic/QVInfoFieldView.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVBasicViews.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "tests/common/pull_down_arrow.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace basic_support;
using namespace basic_jobs;

class BasicModeWindow : public ::testing::Test {
protected:
    // Tests declare the list before the mode, so the mode, which keeps calling the list, is
    // destroyed first. Waiting for exposure matters because later steps send real mouse clicks and
    // read visibility.
    std::unique_ptr<QVSVBasicModeContrl> makeMode(RecordingLocationList& list)
    {
        auto mode = QVSVBasicModeContrl::initWithDelegate(&list, QRect(0, 0, 760, 600));
        EXPECT_NE(mode, nullptr);
        mode->mainBasicView()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mode->mainBasicView()));
        return mode;
    }
    static QVSVBasicJobsView* jobs(const std::unique_ptr<QVSVBasicModeContrl>& mode) { return mode->jobsBasicView(); }
    static QAbstractButton* cell(QVSVBasicJobsView* view, int tag)
    {
        return view->findChild<QAbstractButton*>(QStringLiteral("jobCell%1").arg(tag));
    }
    // Gives the middle of a row measured from the bottom edge of the list upwards, so row 1 at the
    // top has the largest value. Dividing by 2.0 keeps the half point of an icon with an odd
    // height.
    static double centre(QVSVBasicJobsView* view, int collection)
    {
        const QRect icon = ViewFrame(view->dictViews().at(collection).check);
        return icon.y() + icon.height() / 2.0;
    }
    // Posts the same notification that reports the libraries coming or going. Most tests read the
    // cells directly after this call, so they rely on the view having reacted by the time it
    // returns.
    static void announceLibraries(bool available)
    {
        pl::NotificationCenter::defaultCenter().post(QVSVBasicJobsView::kAppSupportChangedAvailabilityNotification,
                                                     pl::bundleIdentifier(),
                                                     {{QVSVBasicJobsView::kIsAvailableKey, available}});
    }
    // Opens a collection's job box the way a user does and waits for it.
    static void openBox(QVSVBasicJobsView* view, int collection)
    {
        QAbstractButton* triangle = view->dictViews().at(collection).triangle;
        // The box must be closed beforehand, because a click on an open triangle would close it. A
        // failing ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_FALSE(triangle->isChecked());
        QTest::mouseClick(triangle, Qt::LeftButton);
        ASSERT_TRUE(view->waitUntilshowHideBoxAnimationIsTerminated());
        ASSERT_TRUE(triangle->isChecked());
    }
    // The job's box has to be open first, or the visibility check fails. The click lands 8 pixels
    // from the left edge at half height, because the middle of a wide button may lie beyond its
    // mark and text.
    static void clickCell(QVSVBasicJobsView* view, int tag, Qt::KeyboardModifiers modifiers = {})
    {
        QAbstractButton* button = cell(view, tag);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << tag;
        QTest::mouseClick(button, Qt::LeftButton, modifiers, QPoint(8, button->height() / 2));
    }

    // Built anew for each test and destroyed after the test body, so the windows a test makes are
    // gone before the global preferences are cleared.
    ScopedPreferences prefs_;
};

TEST_F(BasicModeWindow, StartsWithEveryCollectionStackedInTagOrder)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    EXPECT_EQ(view->visibleViews(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Ten rows of 37 points and 47 points of fixed room give 417.
    EXPECT_EQ(view->height(), 47 + 370);
    EXPECT_EQ(mode->mainJobsBasicView()->height(), view->height());
    // With row 10 centred 22 points above the bottom and 37 points per row, row 1 is centred at 22
    // + 9 * 37 = 355.
    EXPECT_DOUBLE_EQ(centre(view, 10), 22);
    for (int tag = 1; tag < 10; ++tag)
        EXPECT_DOUBLE_EQ(centre(view, tag) - centre(view, tag + 1), 37) << tag;
    // Tag 0 means that no job is chosen.
    EXPECT_EQ(view->selectedJobTag(), 0);
    for (QVSVJobMatrix* matrix : view->allMatrixes())
        EXPECT_EQ(matrix->selectedCell(), nullptr);
    EXPECT_EQ(view->allMatrixes().size(), 19);
    // Texts come from the strings tables.
    EXPECT_EQ(view->dictViews().at(9).field1->text(), pl::localizedString("BasicCollection_9"));
    EXPECT_EQ(cell(view, 73)->text(), pl::localizedString("BasicJob_73"));
}

TEST_F(BasicModeWindow, ChoosingAJobReplacesTheLocationsUnlessAltIsHeld)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    // Boxes start closed, and a cell can only be clicked while its box is open.
    openBox(view, 9);
    clickCell(view, 73);
    EXPECT_EQ(view->selectedJobTag(), 73);
    ASSERT_EQ(list.lists.size(), 1u);
    EXPECT_EQ(list.lists[0].value("listToScan").toList(),
              BasicJobsFile().entryWithTag(73)->value(kLocationsKey).toList());
    EXPECT_TRUE(list.basicJobFlags[0]);  // no alert about missing folders
    // An empty list of excluded apps is still handed over, so one set by an earlier job would be
    // replaced.
    ASSERT_EQ(list.excluded.size(), 1u);
    EXPECT_TRUE(list.excluded[0].isEmpty());
    EXPECT_EQ(view->infoField()->text(), pl::localizedString("BasicCollection_9") + " -> "
                                             + pl::localizedString("BasicDupTitle_9") + " -> " + cell(view, 73)->text());

    clickCell(view, 78, Qt::AltModifier);
    EXPECT_EQ(view->selectedJobTag(), 78);
    EXPECT_EQ(list.lists.size(), 1u);  // kept
    // One cell in all the matrices.
    int selected = 0;
    for (QVSVJobMatrix* matrix : view->allMatrixes())
        selected += matrix->selectedCell() ? 1 : 0;
    // Each matrix keeps its own selection, so choosing 78 has to clear 73 even where the two sit
    // in different matrices.
    EXPECT_EQ(selected, 1);
    // With Alt held the criteria come from job 78 while the list still has the locations of job
    // 73.
    EXPECT_EQ(*mode->basicModeChosenJobCriteria(), BasicJobsFile().entryWithTag(78)->value(kCriteriaKey).toMap());
    EXPECT_EQ(mode->searchDescription(), view->infoField()->text());

    mode->resetJobs();
    // After a reset the tag is 0 and there are no criteria at all, as opposed to an empty map.
    EXPECT_EQ(view->selectedJobTag(), 0);
    EXPECT_FALSE(mode->basicModeChosenJobCriteria());
}

TEST_F(BasicModeWindow, OptionChecksMergeOrStandAlone)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    announceLibraries(true);
    QCheckBox* iPhoto = view->iPhotoOptionCheck();
    QCheckBox* iTunes = view->iTunesOptionCheck();
    const QVariantMap option200 = BasicJobsFile().entryWithTag(200)->value(kCriteriaKey).toMap();

    // The iTunes option alone: its own criteria and locations, its title alone on the choice line.
    iTunes->click();
    // With no job chosen, the option's own tag 201 acts as the job and supplies both the criteria
    // and the locations.
    EXPECT_EQ(view->deadSongsTag(), 201);
    EXPECT_EQ(*mode->basicModeChosenJobCriteria(), BasicJobsFile().entryWithTag(201)->value(kCriteriaKey).toMap());
    EXPECT_EQ(view->infoField()->text(), iTunes->text());
    ASSERT_EQ(list.lists.size(), 1u);
    // Turning the iPhoto option on turns the iTunes option off.
    iPhoto->click();
    EXPECT_TRUE(iPhoto->isChecked());
    EXPECT_FALSE(iTunes->isChecked());
    // Tag 0 is how an option that is off is reported.
    EXPECT_EQ(view->deadSongsTag(), 0);

    // Job 29 with the iPhoto option carries the option's structure.
    openBox(view, 4);
    clickCell(view, 29);
    // The job was chosen while the option was on, so the merge happens when the criteria are asked
    // for. Only the options structure is compared here; the whole merged map is compared in the
    // tests of the choice itself.
    std::optional<QVariantMap> criteria = mode->basicModeChosenJobCriteria();
    ASSERT_TRUE(criteria);
    EXPECT_EQ(criteria->value(kPhotoOptionsStructKey), option200.value(kPhotoOptionsStructKey));
    // Job 29 belongs to the iPhoto collection, so asking for its criteria leaves the option on.
    EXPECT_TRUE(iPhoto->isChecked());

    // Job 1 with the iPhoto option: the option goes off when the criteria are asked for.
    openBox(view, 1);
    clickCell(view, 1);
    criteria = mode->basicModeChosenJobCriteria();
    EXPECT_EQ(*criteria, BasicJobsFile().entryWithTag(1)->value(kCriteriaKey).toMap());
    // Asking for the criteria has a side effect on the check box, so this has to be read after the
    // call above.
    EXPECT_FALSE(iPhoto->isChecked());
    EXPECT_EQ(view->deadImagesTag(), 0);
}

TEST_F(BasicModeWindow, LibraryCollectionsFollowWhatTheLocationListCanSearch)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    announceLibraries(true);
    openBox(view, 7);
    clickCell(view, 62);
    ASSERT_EQ(view->selectedJobTag(), 62);
    // The note is hidden as long as the collection can be searched.
    EXPECT_TRUE(view->dictViews().at(7).box->noLibraryFld->isHidden());

    // Changing the flags alone changes nothing on screen; the view asks the list again at the next
    // announcement.
    list.iTunes = false;
    list.mail = false;
    // Announces true a second time. The value is the same as before, but it makes the view look at
    // the flags again.
    announceLibraries(true);
    EXPECT_EQ(view->selectedJobTag(), 0);  // the chosen iTunes job is dropped
    EXPECT_TRUE(view->infoField()->text().isEmpty());
    // Tags 57 to 66 are jobs of collection 7, and all of them go off, not only the chosen one.
    for (int tag = 57; tag <= 66; ++tag)
        EXPECT_FALSE(cell(view, tag)->isEnabled()) << tag;
    EXPECT_FALSE(view->iTunesOptionCheck()->isEnabled());
    EXPECT_FALSE(view->dictViews().at(7).box->noLibraryFld->isHidden());  // says why
    // Jobs 74 and 79 go off while 73 in the same box stays on, so in collection 9 the switch works
    // job by job.
    EXPECT_FALSE(cell(view, 74)->isEnabled());
    EXPECT_FALSE(cell(view, 79)->isEnabled());
    EXPECT_TRUE(cell(view, 73)->isEnabled());
    EXPECT_TRUE(cell(view, 29)->isEnabled());  // iPhoto is still there

    // The libraries row going away switches every library collection off.
    announceLibraries(false);
    // The list still says that iPhoto and Aperture can be searched, so an announcement of false
    // outweighs its flags.
    for (const int tag : {19, 28, 29, 38})
        EXPECT_FALSE(cell(view, tag)->isEnabled()) << tag;
    EXPECT_FALSE(view->iPhotoOptionCheck()->isEnabled());
}

TEST_F(BasicModeWindow, WithoutLibrariesTheLibraryCollectionsStartSwitchedOff)
{
    RecordingLocationList list;
    // Set before the mode is built, because the checks that follow read the state it starts in,
    // before any announcement.
    list.iTunes = list.iPhoto = list.aperture = list.mail = false;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    for (const int tag : {19, 29, 57})
        EXPECT_FALSE(cell(view, tag)->isEnabled()) << tag;
    for (const int collection : {3, 4, 7})
        EXPECT_FALSE(view->dictViews().at(collection).box->noLibraryFld->isHidden());

    // Clicking them hands nothing to the location list, so no hidden libraries row comes back.
    announceLibraries(true);
    // The box itself still opens; only the jobs inside it are switched off.
    openBox(view, 7);
    clickCell(view, 57);
    view->iTunesOptionCheck()->click();
    openBox(view, 9);
    clickCell(view, 74);
    // Neither a library job, the option check nor a job of the mixed collection 9 may have taken
    // effect, so both the tags and the recorded calls are looked at.
    EXPECT_EQ(view->selectedJobTag(), 0);
    EXPECT_EQ(view->deadSongsTag(), 0);
    EXPECT_TRUE(list.lists.empty());
    EXPECT_TRUE(list.excluded.empty());
}

// The note of a library collection that cannot be searched says whether the library is there at all.
TEST_F(BasicModeWindow, TheLibraryNoteSaysWhetherTheLibraryIsThere)
{
    const QString home = testing_support::makeScratchFolder("home");
    pl::setMacHomeFolder(home);
    // Whether a library is under the home is looked up off the window's thread.
    testing_support::WindowThreadLooks looks(home);
    RecordingLocationList list;
    list.iTunes = list.iPhoto = list.aperture = list.mail = false;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    announceLibraries(true);
    auto noteOf = [view](int collection) { return view->dictViews().at(collection).box->noLibraryFld->text(); };
    // Gives the background lookup time to finish, so the notes below show its answer and not just
    // the text they started with.
    QTest::qWait(100);
    for (const int collection : {3, 4, 7, 9})
        EXPECT_EQ(noteOf(collection), pl::localizedString(QStringLiteral("BasicNoLibrary_%1").arg(collection)));

    // Puts a music library and a mail folder under the home but nothing for iPhoto. The list's
    // flags stay false, so the collections remain unsearchable and only the reason in the note
    // changes.
    ASSERT_TRUE(testing_support::writeFile(home + "/Music/iTunes/iTunes Music Library.xml", "<plist/>"));
    QDir(home).mkpath("Library/Mail");
    // The new files are noticed at this announcement, which starts another lookup.
    announceLibraries(true);
    // The answer comes from another thread, so the text is waited for, at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteOf(7) == pl::localizedString("BasicLibraryNotListed_7"); }, 5000));
    // Collection 9 gets no wait of its own, so its note has to be up to date by the time that of
    // collection 7 is.
    EXPECT_EQ(noteOf(9), pl::localizedString("BasicLibraryNotListed_9"));
    EXPECT_EQ(noteOf(4), pl::localizedString("BasicNoLibrary_4"));
    // Lists the lookups under the home that were made on the window's thread; one entry there
    // means the window could stall on a slow disk.
    EXPECT_TRUE(looks.looks().isEmpty()) << looks.looks().join('\n').toStdString();
    // The box makes room for the new text.
    openBox(view, 7);
    QLabel* note = view->dictViews().at(7).box->noLibraryFld;
    EXPECT_TRUE(note->isVisible());
    // The label wraps, so the height it needs depends on its width; a smaller height would cut off
    // the longer text.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    // A note on two lines stands clear of the task boxes below it, whose frames reach above their titles.
    openBox(view, 9);
    QVSVBasicJobChoiceView* mailBox = view->dictViews().at(9).box;
    QLabel* mailNote = mailBox->noLibraryFld;
    ASSERT_TRUE(mailNote->isVisible());
    EXPECT_GE(mailNote->height(), mailNote->heightForWidth(mailNote->width()));
    for (QWidget* child : mailBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Leaves out the note itself, hidden widgets, buttons and whatever starts level with the
        // note or above it. Plain widget coordinates are used here, where y grows downwards,
        // unlike in the row measurements.
        if (child == mailNote || child->isHidden() || qobject_cast<QAbstractButton*>(child) || child->y() <= mailNote->y())
            continue;
        // The bottom of a QRect is its last row of pixels. A note at y 10 with height 30 ends at
        // 39, so the next box may start at 51 at the earliest.
        EXPECT_GE(child->y(), mailNote->geometry().bottom() + 12) << child->objectName().toStdString();
    }
    pl::setMacHomeFolder(QString());
}

// The relative date of a job is taken from the clock when the search asks for the criteria.
TEST_F(BasicModeWindow, TheMacroDateFollowsToday)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    const QDateTime today(QDate(2026, 3, 10), QTime(16, 45));
    // The fixed clock makes the expected date the same on whatever day the test runs. The view
    // reads it when the criteria are asked for, so it has to be set before that.
    view->setClock([today] { return today; });
    openBox(view, 1);
    clickCell(view, 3);
    const std::optional<QVariantMap> criteria = mode->basicModeChosenJobCriteria();
    ASSERT_TRUE(criteria);
    const QVariantMap modified = criteria->value(kModifiedStructKey).toMap();
    EXPECT_EQ(modified.value(kDateKey).toString(), performMacro(kDaysSubtractFromTodayMacro, 30, today));
    // Thirty days before 10 March 2026 is 8 February. Counting 0 days from that day at 1:00 gives
    // the same text as counting 30 from 16:45, so the time of day has no influence on the result.
    EXPECT_EQ(modified.value(kDateKey).toString(),
              performMacro(kDaysSubtractFromTodayMacro, 0, QDateTime(QDate(2026, 2, 8), QTime(1, 0))));
}

TEST_F(BasicModeWindow, AMissingJobsFileChoosesNothingAndSaysWhy)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    openBox(view, 9);
    clickCell(view, 73);
    ASSERT_EQ(view->selectedJobTag(), 73);
    // The path changes after job 73 was chosen, so the next click is the first to meet the missing
    // file.
    view->jobsFile().setPath(QStringLiteral("/nonexistent/BasicJobs.criteria"));
    clickCell(view, 78);
    EXPECT_EQ(view->selectedJobTag(), 73);
    // A click would normally move the mark to 78, so the refused choice has to put it back on 73.
    // Otherwise the marks and the chosen tag would disagree.
    EXPECT_TRUE(cell(view, 73)->isChecked());
    EXPECT_FALSE(cell(view, 78)->isChecked());
    // The refused job's locations never reach the list, which still has those of job 73.
    EXPECT_EQ(list.lists.size(), 1u);
    EXPECT_EQ(view->infoField()->text(), pl::localizedString(QVSVBasicJobsView::kNoBasicJobsKey));
    // Tag 73 is still chosen, yet it yields no criteria, because the entry is looked up in the
    // file again at each request.
    EXPECT_FALSE(mode->basicModeChosenJobCriteria());
}

TEST_F(BasicModeWindow, HiddenCollectionsStayInStepAcrossWindowsAndTheLastOneStays)
{
    RecordingLocationList list1, list2;
    auto first = makeMode(list1);
    // Both windows use the one set of global preferences, which is what keeps their visible rows
    // in step.
    auto second = makeMode(list2);
    QVSVBasicJobsView* one = jobs(first);
    QVSVBasicJobsView* two = jobs(second);
    const int fullHeight = one->height();

    one->hideJobAction(5);
    ASSERT_TRUE(one->waitUntilAnimationIsTerminated());
    // Each window runs its own animation, so the second has to be waited for separately before its
    // height is read.
    ASSERT_TRUE(two->waitUntilAnimationIsTerminated());
    EXPECT_FALSE(one->visibleViews().contains(5));
    EXPECT_FALSE(two->visibleViews().contains(5));
    // Losing one row takes 417 down to 380.
    EXPECT_EQ(two->height(), fullHeight - 37);
    EXPECT_FALSE(GetGlobalPrefs()->objectForKey("Visible basic views").toMap().value("5").toBool());
    // The rows close up: 4 and 6 stand one row apart.
    EXPECT_DOUBLE_EQ(centre(two, 4) - centre(two, 6), 37);
    // Closes the second window, so that the remaining rows are hidden with a single view
    // listening.
    second.reset();

    // Leaves out 5, which is already hidden, and 10, which has to remain as the last row.
    for (const int tag : {1, 2, 3, 4, 6, 7, 8, 9}) {
        one->hideJobAction(tag);
        one->waitUntilAnimationIsTerminated();
    }
    EXPECT_EQ(one->visibleViews(), QList<int>{10});
    // Hiding the last visible row is refused, so there is no animation to wait for.
    one->hideJobAction(10);
    EXPECT_EQ(one->visibleViews(), QList<int>{10});
    EXPECT_EQ(one->height(), 47 + 37);
    // This call fills the menu from the current state, so it has to come before the menu is read.
    one->hidePopupWasTouched();
    QToolButton* hidePopup = first->mainBasicView()->findChild<QToolButton*>("hideJobPopup");
    ASSERT_EQ(hidePopup->menu()->actions().size(), 1);
    EXPECT_EQ(hidePopup->menu()->actions()[0]->text(), pl::localizedString("No Pane to Hide"));
    EXPECT_FALSE(hidePopup->menu()->actions()[0]->isEnabled());

    // The show menu lists the hidden collections in ascending order under a disabled heading.
    one->showPopupWasTouched();
    QToolButton* showPopup = first->mainBasicView()->findChild<QToolButton*>("showJobPopup");
    const QList<QAction*> items = showPopup->menu()->actions();
    // One heading and the nine hidden collections, 1 to 9, make ten items.
    ASSERT_EQ(items.size(), 10);
    EXPECT_FALSE(items[0]->isEnabled());
    // Item 0 is the heading, so here the position of an item equals the tag it carries.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(items[i]->data().toInt(), i);

    one->showJobAction(QVSVBasicJobsView::kAllCollectionsTag);
    one->waitUntilAnimationIsTerminated();
    EXPECT_EQ(one->visibleViews().size(), 10);
    EXPECT_EQ(one->height(), fullHeight);
    EXPECT_DOUBLE_EQ(centre(one, 10), 22);  // it stayed; the rows came back above it
    for (int tag = 1; tag < 10; ++tag)
        EXPECT_DOUBLE_EQ(centre(one, tag) - centre(one, tag + 1), 37) << tag;
    one->showPopupWasTouched();
    // With nothing hidden, the menu holds this one item in place of a heading and a list.
    ASSERT_EQ(showPopup->menu()->actions().size(), 1);
    EXPECT_EQ(showPopup->menu()->actions()[0]->text(), pl::localizedString("All Collections are Visible"));
}

TEST_F(BasicModeWindow, ThePullDownArrowsStandClearOfTheirTextsAt100And200Percent)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    for (const char* name : {"hideJobPopup", "showJobPopup"}) {
        QToolButton* popup = mode->mainBasicView()->findChild<QToolButton*>(QLatin1String(name));
        // The buttons are found by object name, and a null result must stop the test before the
        // helper uses it.
        ASSERT_TRUE(popup);
        testing_support::expectArrowClearOfText(popup);
    }
}

TEST_F(BasicModeWindow, ShowingARowBetweenOthersAndHidingAnOpenOne)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    view->hideJobAction(4);
    view->waitUntilAnimationIsTerminated();
    // Nine rows are left here: 417 - 37 = 380.
    const int height = view->height();
    const double fiveBefore = centre(view, 5);
    // The distance to the top is kept as a number because row 3 moves when measured from the
    // bottom. With row 4 hidden it is 380 - 244 = 136, and with row 4 back it is 417 - 281 = 136.
    const double threeTopDistance = view->height() - centre(view, 3);

    view->showJobAction(4);
    view->waitUntilAnimationIsTerminated();
    EXPECT_EQ(view->height(), height + 37);
    EXPECT_DOUBLE_EQ(centre(view, 5), fiveBefore);                           // keeps its distance to the bottom
    EXPECT_DOUBLE_EQ(view->height() - centre(view, 3), threeTopDistance);    // and 3 to the top
    EXPECT_DOUBLE_EQ(centre(view, 4) - centre(view, 5), 37);
    EXPECT_FALSE(view->dictViews().at(4).triangle->isHidden());

    // A row shown after every other ends 24 points above the bottom edge.
    view->hideJobAction(10);
    view->waitUntilAnimationIsTerminated();
    EXPECT_EQ(view->height(), height);
    view->showJobAction(10);
    view->waitUntilAnimationIsTerminated();
    EXPECT_EQ(view->height(), height + 37);
    // This differs from the 22 points that row 10 has at the start, or when it stays in place
    // while the others come back.
    EXPECT_DOUBLE_EQ(centre(view, 10), 24);

    // Hiding a collection whose box is open takes the box away too, and the job chosen in it.
    announceLibraries(true);
    openBox(view, 6);
    const int boxHeight = view->dictViews().at(6).box->height();
    const int openHeight = view->height();
    // An open box adds its own height and 2 points more, so the list is 380 + 37 + 2 points high
    // plus the box.
    EXPECT_EQ(openHeight, height + 37 + boxHeight + 2);
    clickCell(view, 49);
    ASSERT_EQ(view->selectedJobTag(), 49);
    view->hideJobAction(6);
    view->waitUntilAnimationIsTerminated();
    // Hiding takes away the row and the box but not the 2 points added at opening, which leaves
    // 382.
    EXPECT_EQ(view->height(), openHeight - 37 - boxHeight);
    EXPECT_EQ(view->selectedJobTag(), 0);
    EXPECT_TRUE(view->infoField()->text().isEmpty());
    // The triangle has to be unchecked as well, or the collection would count as open when it is
    // shown again.
    EXPECT_FALSE(view->dictViews().at(6).triangle->isChecked());
    EXPECT_TRUE(view->dictViews().at(6).box->isHidden());
}

// A box that opens below the visible part of the list comes into sight, its row first.
TEST_F(BasicModeWindow, AnOpenedBoxIsScrolledIntoSight)
{
    RecordingLocationList list;
    // Built without makeMode because the window must be low. Ten closed rows need 417 points, so
    // at a height of 360 the list scrolls, and row 10 at its bottom has no room for its box.
    auto mode = QVSVBasicModeContrl::initWithDelegate(&list, QRect(0, 0, 760, 360));
    ASSERT_NE(mode, nullptr);
    mode->mainBasicView()->resize(760, 360);
    mode->mainBasicView()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mode->mainBasicView()));
    QVSVBasicJobsView* view = jobs(mode);
    QScrollArea* scroll = mode->basicScrollView();
    ASSERT_NE(scroll, nullptr);
    openBox(view, 10);
    // The scrolling may go on after the box has finished opening, so it gets a moment before
    // positions are read.
    QTest::qWait(100);
    const QWidget* viewport = scroll->viewport();
    // Positions are taken relative to the viewport, so a negative y is above the visible part and
    // a y beyond its height is below it.
    const QRect box(view->dictViews().at(10).box->mapTo(viewport, QPoint(0, 0)), view->dictViews().at(10).box->size());
    const QPoint triangle = view->dictViews().at(10).triangle->mapTo(viewport, QPoint(0, 0));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // Scrolling far enough for the box must not push the row with its triangle out at the top.
    EXPECT_GE(triangle.y(), 0);
    EXPECT_LE(box.bottom(), viewport->height());
}

TEST_F(BasicModeWindow, AltClickOnATriangleClosesTheOtherBoxes)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    openBox(view, 1);
    openBox(view, 2);
    QAbstractButton* triangle = view->dictViews().at(8).triangle;
    // Clicked directly because openBox sends no modifier keys.
    QTest::mouseClick(triangle, Qt::LeftButton, Qt::AltModifier);
    view->waitUntilshowHideBoxAnimationIsTerminated();
    EXPECT_TRUE(triangle->isChecked());
    EXPECT_FALSE(view->dictViews().at(1).triangle->isChecked());
    EXPECT_FALSE(view->dictViews().at(2).triangle->isChecked());
    // Triangle 8 is open itself and yet the list is empty, so the triangle passed in is left out
    // of the answer.
    EXPECT_EQ(view->openedView(triangle), QList<QAbstractButton*>());
}

TEST_F(BasicModeWindow, TipBoxOpensClosesAndReplaces)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    QAbstractButton* jobsInfo = view->infoButtonWithTag(100);
    ASSERT_NE(jobsInfo, nullptr);
    jobsInfo->click();
    ASSERT_NE(view->infoView(), nullptr);
    // The tip for tag 100 lies in the list itself, while that of a collection lies inside the
    // collection's box. This decides its width and what it moves with.
    EXPECT_EQ(view->infoView()->parentWidget(), view);
    EXPECT_EQ(view->infoView()->field()->text(), pl::localizedString("100", "Tips"));
    EXPECT_EQ(view->infoView()->width(), view->width());
    // It hangs below its button, overlapping it by 5 points.
    EXPECT_EQ(ViewFrame(view->infoView()).y() + view->infoView()->height(), ViewFrame(jobsInfo).y() + 5);
    ASSERT_NE(view->oneShotTimer(), nullptr);
    // The tip closes by itself after ten seconds, and the timer fires once only.
    EXPECT_EQ(view->oneShotTimer()->interval(), 10000);
    EXPECT_TRUE(view->oneShotTimer()->isSingleShot());

    // Another button replaces it.
    openBox(view, 9);
    QAbstractButton* otherInfo = view->infoButtonWithTag(9);
    otherInfo->click();
    ASSERT_NE(view->infoView(), nullptr);
    EXPECT_EQ(view->infoView()->parentWidget(), view->dictViews().at(9).box.data());
    // Inside a box the tip is 20 points narrower than the box, whereas in the list it takes the
    // full width.
    EXPECT_EQ(view->infoView()->width(), view->dictViews().at(9).box->width() - 20);
    EXPECT_EQ(view->infoView()->field()->text(), pl::localizedString("9", "Tips"));

    // The same button again closes it; so does the timer.
    otherInfo->click();
    view->waitUntilInfoViewAnimationIsTerminated();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->infoView(), nullptr);
    otherInfo->click();
    ASSERT_NE(view->infoView(), nullptr);
    // Calls what the timer would call, so the test need not wait ten seconds.
    view->removeInfoViewFromTimer();
    view->waitUntilInfoViewAnimationIsTerminated();
    EXPECT_EQ(view->infoView(), nullptr);
}

TEST(BasicTipBox, FieldGrowsByFourPointsPerBlankLine)
{
    // Three parts with two blank lines between them, so the field should grow by 2 * 4 = 8 points.
    const QString tip = "First part.\n\nSecond part.\n\nThird part.";
    const int measured = QVInfoFieldView::measuredTextHeight(400, tip);
    ASSERT_GT(measured, 0);
    QVInfoFieldView box(400, tip);
    EXPECT_EQ(box.height(), measured + 30);
    // The 8 points for the blank lines go to the field and leave the box as it is. With a measured
    // height of 60, the box is 90 high and the field runs from 6 to 80, leaving 10 points below
    // it.
    EXPECT_EQ(box.field()->geometry(), QRect(6, 6, 340, measured + 8 + 6));
}

}  // namespace

namespace {

// Runs from 0 for black to 255 for white, which is the scale of the thresholds below.
int lightness(QRgb pixel) { return QColor(pixel).lightness(); }

// What a control of the pane looks like on the pane, the room around it included.
QImage lookOf(QWidget* control, int margin)
{
    // The parent is grabbed, not the control, so the picture includes the background behind the
    // control and anything drawn just outside its edges.
    QWidget* pane = control->parentWidget();
    const QRect around = QRect(control->mapTo(pane, QPoint(0, 0)), control->size()).adjusted(-margin, -margin, margin, margin);
    // Both pictures get one pixel format without transparency, so pixels can be compared directly.
    return pane->grab(around).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST_F(BasicModeWindow, TheChosenJobReadsChosenOnTheDarkPane)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    openBox(view, 1);
    clickCell(view, 1);
    ASSERT_EQ(view->selectedJobTag(), 1);
    // The centre of a job's mark, against the task box around it.
    const auto centreOfMark = [&](int tag, int* around) {
        QAbstractButton* button = cell(view, tag);
        QStyleOptionButton option;
        option.initFrom(button);
        // The style is asked where it draws the mark, so the test does not depend on the size or
        // place of the mark.
        const QRect mark = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        const QImage look = lookOf(button, 0);
        // The box behind the button is what most of its pixels show.
        std::map<QRgb, int> counts;
        // Counts how often each colour occurs. The most frequent one is taken as the background,
        // since text and mark cover far fewer pixels.
        for (int y = 0; y < look.height(); ++y)
            for (int x = 0; x < look.width(); ++x)
                ++counts[look.pixel(x, y)];
        *around = lightness(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first);
        // The picture was taken with a margin of 0, so the button's own coordinates also fit the
        // picture.
        return lightness(look.pixel(mark.center()));
    };
    int pane = 0;
    const int chosen = centreOfMark(1, &pane);
    int paneOfOther = 0;
    // Job 2 is in the same open box and was not clicked, so it serves as the comparison.
    const int other = centreOfMark(2, &paneOfOther);
    EXPECT_GT(chosen, pane + 60) << "the chosen job's mark is light on the dark box";
    // A mark as dark as the box passes too; it just may not be lighter.
    EXPECT_LE(other, paneOfOther) << "a job not chosen shows a dark, empty mark";
    EXPECT_GT(chosen, other + 60);
}

TEST_F(BasicModeWindow, EveryControlOfTheDarkPaneShowsItsFocusInAColourThatStandsOut)
{
    RecordingLocationList list;
    auto mode = makeMode(list);
    QVSVBasicJobsView* view = jobs(mode);
    // Opens collection 4 so that job 29 is visible and can be reached, and so that one triangle is
    // seen in its open state.
    openBox(view, 4);
    QWidget* window = mode->mainBasicView()->window();
    const QColor pane = QVSVBasicSuperview::backgroundColor();
    struct Case {
        const char* what;
        QWidget* control;
    };
    const Case cases[] = {
        {"a collection's triangle", view->dictViews().at(1).triangle},
        {"an open collection's triangle", view->dictViews().at(4).triangle},
        {"a job", cell(view, 29)},
        {"a collection's info button", view->findChild<QToolButton*>(QStringLiteral("iPhotoInfoBtn"))},
        {"an option's check box", view->findChild<QCheckBox*>(QStringLiteral("iPhotoOptionCheck"))},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.what;
        ASSERT_TRUE(c.control->isVisible()) << c.what;
        // Takes the focus away from the control of the previous case, so the first picture shows
        // none and each search with Tab starts from the window.
        window->setFocus(Qt::OtherFocusReason);
        // The margin of 3 catches a focus frame drawn around the control.
        const QImage unfocused = lookOf(c.control, 3);
        // Reached by Tab, as a person reaches it.
        bool reached = false;
        // Tab goes round in a circle, so without the limit a control it never reaches would keep
        // the loop running for ever.
        for (int i = 0; i < 200 && !reached; ++i) {
            // While no widget has the focus, the key goes to the window.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
            reached = QApplication::focusWidget() == c.control;
        }
        ASSERT_TRUE(reached) << c.what << ": no Tab reaches it";
        const QImage focused = lookOf(c.control, 3);
        // Equal sizes are needed because the loops below read both pictures at the same positions.
        ASSERT_EQ(focused.size(), unfocused.size());
        int standingOut = 0;
        // A pixel counts if it changed, differs by at least 70 from the pane and by at least 40
        // from its former lightness. On a pane of 60, a change from 60 to 140 counts; a change
        // from 100 to 130 does not, being only 30.
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                if (focused.pixel(x, y) != unfocused.pixel(x, y)
                    && std::abs(lightness(focused.pixel(x, y)) - pane.lightness()) >= 70
                    && std::abs(lightness(focused.pixel(x, y)) - lightness(unfocused.pixel(x, y))) >= 40)
                    ++standingOut;
        // At least 12 such pixels are asked for, so a few stray changes at an edge do not pass as
        // a visible focus.
        EXPECT_GE(standingOut, 12) << c.what << ": its focus does not stand out on the dark pane";
    }
}

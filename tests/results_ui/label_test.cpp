// Labels from a result window's Label menu: the sheet's choice and the labelling job, read back from
// the files' attributes by getfattr.
#include "actions/QVSVLabelJob.h"
#include "actions/QVSVMoveQuestions.h"
#include "actions/ui/QVSVResultListActions.h"
#include "actions/ui/QVColorLabelPanel.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/catalog.h"
#include "platform/strings.h"
#include "platform/paths.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/refusing_volume.h"
#include "tests/results/results_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace results_testing;

namespace {

// The attribute as getfattr prints its value; "<none>" when the item has none.
QString getfattr(const QString& path, const QString& name)
{
    QProcess run;
    run.start(QStringLiteral("getfattr"), {"--only-values", "-h", "-n", name, path});
    run.waitForFinished();
    return run.exitCode() == 0 ? QString::fromUtf8(run.readAllStandardOutput()) : QStringLiteral("<none>");
}

// Runs the labelling the way a user would: show() searches for duplicates and loads them into a
// real result panel, chooseLabelMenuItem() opens the sheet, and label() answers the sheet and
// waits for its job. The order matters, and each label() needs a menu choice of its own before it,
// because it expects a visible sheet. The tests then compare the job's counts with what the files
// really carry.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip comes before anything is set up. GoogleTest still calls TearDown after a skip
        // in SetUp, so TearDown has to cope with a null panel and no preferences.
        if (QStandardPaths::findExecutable(QStringLiteral("getfattr")).isEmpty())
            GTEST_SKIP() << "getfattr (package attr) is not installed";
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.label-test")}, nullptr);
        SetGlobalPrefs(prefs.get());
        auto made = std::make_unique<AnsweringAlerts>();
        // The plain pointer is taken before the ownership moves to the error delegate; afterwards
        // it is the tests' way to the recorded titles.
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
    }
    void TearDown() override
    {
        // The panel goes first, while the presenter and the global preferences are still in place
        // for whatever its destruction calls. The preferences object itself outlives this method
        // and is freed with the fixture, after the global pointer to it is cleared.
        panel.reset();
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }

    void show(const QStringList& roots)
    {
        QObject window;
        testing_support::QuietSearchDelegate progress;
        QVariantList locations;
        for (const QString& root : roots)
            locations.append(testing_support::folderLocation(root));
        SearchIntoModel run = runSearch(duplicateCriteria(), locations, progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(1000, 640);
        QApplication::setActiveWindow(panel->panel());
        // Waits for loaded rows as well as for the end of loading, so a search that finds no
        // duplicates fails here and not later in an empty list.
        ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() > 0; }));
        panel->setShowWindowTerminated(true);
    }

    QVSVResultList* list() const { return panel->resultList(); }

    // The Label menu as the application shows it for the key window, item `tag` chosen.
    void chooseLabelMenuItem(int tag)
    {
        QMenu menu;
        menu.addAction(QStringLiteral("selected"))->setProperty("tag", 1);
        menu.addAction(QStringLiteral("list"))->setProperty("tag", 2);
        // The registry fills in the menu for this panel's window, as it would for the key window.
        // The actions stand in tag order, so tag 2, the whole list, is the action at index 1.
        QVSVWindowRegistry::shared().menuServer(panel->panel())(QVSVWindowRegistry::MenuRole::Label, &menu);
        QAction* item = menu.actions().at(tag - 1);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }

    // Clicks the swatch and Continue; waits for the job's end.
    QVSVLabelJob::Result label(int tag, int option = 0)
    {
        // A missing sheet is reported and answered with a default result, so the calling test goes
        // on to its own expectations instead of following a null pointer.
        QVColorLabelPanel* sheet = list()->systemLabelPanelCntrl();
        EXPECT_TRUE(sheet && sheet->panel()->isVisible());
        if (!sheet)
            return {};
        // The click lands near the left edge, at half height: the middle of a wide radio button or
        // check box can lie outside the area Qt accepts as a hit.
        if (QAbstractButton* cell = sheet->optionsMtx()->button(option))
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(6, cell->height() / 2));
        EXPECT_FALSE(sheet->continueBtn()->isEnabled()) << "nothing chosen yet";
        QTest::mouseClick(sheet->labelView()->swatch(tag), Qt::LeftButton);
        EXPECT_TRUE(sheet->continueBtn()->isEnabled());
        std::optional<QVSVLabelJob::Result> ended;
        QMetaObject::Connection watch;
        QTest::mouseClick(sheet->continueBtn(), Qt::LeftButton);
        // The job has to exist as soon as the click returns. The spy below is attached only after
        // that, so it depends on the job reporting its end later, from the event loop.
        EXPECT_TRUE(list()->labelJob());
        if (!list()->labelJob())
            return {};
        QSignalSpy finished(list()->labelJob(), &QVSVLabelJob::finished);
        // The first wait ends on the signal or when the list stops labelling, whichever comes
        // first. The second gives the signal time to arrive if the list was quicker. The result is
        // the first argument of the first emission; without one, a default result is returned.
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty() || !list()->isLabelling(); }));
        waitUntil([&] { return !finished.isEmpty(); }, 2000);
        return finished.isEmpty() ? QVSVLabelJob::Result{} : finished.front().front().value<QVSVLabelJob::Result>();
    }

    std::unique_ptr<QVSVPreferences> prefs;
    // Not owned: the error delegate holds the object, so the pointer is good only from SetUp until
    // TearDown replaces the presenter.
    AnsweringAlerts* presenter = nullptr;
    std::unique_ptr<QVSVResultPanel> panel;
};

}  // namespace

TEST_F(LabelTest, TheShownListGetsTheLabelInBothAttributesAndKeepsTheUsersTags)
{
    // The three files have the same 200 bytes, which makes them duplicates of each other and so
    // brings all of them into the list.
    const QString root = makeTree({{"a/one.txt", QByteArray(200, 'x')}, {"b/two.txt", QByteArray(200, 'x')},
                                   {"c/three.txt", QByteArray(200, 'x')}});
    const QString one = root + "/a/one.txt";
    const QString two = root + "/b/two.txt";
    // The user's own tag and Finder flags other than the label stay.
    ASSERT_EQ(::setxattr(pl::encodeNativePath(one).constData(), "user.xdg.tags", "work", 4, 0), 0);
    show({root});
    pl::FinderInfo info;
    // The label number sits one bit up in the flags: label 2 is 2 << 1 = 0x0004, which with the
    // unrelated flag 0x4000 makes 0x4004. Label 5 is 0x000A, so after labelling the value must be
    // 0x400A, and label 0 must leave 0x4000.
    info.finderFlags = 0x4000 | (2 << 1);
    ASSERT_EQ(pl::writeFinderInfo(two, info), pl::kNoErr);

    chooseLabelMenuItem(2);
    QVColorLabelPanel* sheet = list()->systemLabelPanelCntrl();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->countFld()->text(), QStringLiteral("3")) << "the sheet shows how many items it labels";
    QVSVLabelJob::Result result = label(5);  // yellow
    EXPECT_EQ(result.labelled.size(), 3);
    EXPECT_EQ(result.noUserAttributes + result.failed + result.changed, 0);
    const QString yellow = QVColorLabelView::labelName(5);
    EXPECT_EQ(getfattr(one, "user.xdg.tags"), "work," + yellow);
    EXPECT_EQ(getfattr(two, "user.xdg.tags"), yellow);
    pl::FinderInfo read;
    ASSERT_EQ(pl::readFinderInfo(two, &read), pl::kNoErr);
    EXPECT_EQ(read.finderFlags, 0x4000 | 0x000A) << "label 5 over label 2; the other flag bits stay";
    // The value is binary but was decoded as UTF-8. The flag bytes 0x40 and 0x0A are plain ASCII,
    // so they count as one character each and the length in characters matches the length in
    // bytes.
    EXPECT_EQ(getfattr(two, "user.com.apple.FinderInfo").size(), 32) << "the Finder information's layout";
    // The model's items hold the shifted flag bits, 0x000A, and not the label number 5. They must
    // be updated by the job itself, since no new search is run.
    for (const QVSVFoundItemPtr& item : list()->foundItemsCntrl()->items())
        EXPECT_EQ(item->systemLabel(), 0x000A) << "the list shows the new label";

    // Another label replaces only the name this program wrote; none takes it away.
    chooseLabelMenuItem(2);
    label(6);
    EXPECT_EQ(getfattr(one, "user.xdg.tags"), "work," + QVColorLabelView::labelName(6));
    chooseLabelMenuItem(2);
    label(0);
    EXPECT_EQ(getfattr(one, "user.xdg.tags"), "work");
    EXPECT_EQ(getfattr(two, "user.xdg.tags"), "<none>");
    ASSERT_EQ(pl::readFinderInfo(two, &read), pl::kNoErr);
    EXPECT_EQ(read.finderFlags, 0x4000);
}

// On a stick or a share whose numbers change at every lookup, the items are labelled at their place: none
// is refused as changed because the kernel forgot its number since the search.
TEST_F(LabelTest, OnAVolumeGivingANewNumberAtEveryLookupTheItemsAreLabelledAtTheirPlace)
{
    RefusingVolume volume(QString{}, QStringLiteral("lookupinodes,ctimeismtime"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    ASSERT_TRUE(QDir().mkpath(volume.filePath(QStringLiteral("a"))) && QDir().mkpath(volume.filePath(QStringLiteral("b"))));
    for (const char* name : {"a/one.txt", "b/two.txt"}) {
        QFile file(volume.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(200, 'x')) == 200);
    }
    show({volume.filePath(QString())});
    // Forces the next lookup to go back to the volume and get new numbers. With the caches kept,
    // the kernel could still know the numbers seen by the search, and the labelling would never
    // meet the case under test.
    RefusingVolume::dropKernelCaches();
    chooseLabelMenuItem(2);
    const QVSVLabelJob::Result result = label(5);
    EXPECT_EQ(result.labelled.size(), 2);
    EXPECT_EQ(result.changed, 0);
    EXPECT_EQ(getfattr(volume.filePath(QStringLiteral("a/one.txt")), "user.xdg.tags"), QVColorLabelView::labelName(5));
}

// Follows the Continue button through the sheet's states: it is enabled only while a label is
// chosen, and both a second click on the same swatch and a change of option take the choice back.
// At the end the sheet is cancelled, and neither a job nor an attribute may result.
TEST_F(LabelTest, TheSheetsChoiceAndCancel)
{
    const QString root = makeTree({{"a/one.txt", QByteArray(200, 'x')}, {"b/two.txt", QByteArray(200, 'x')}});
    show({root});
    chooseLabelMenuItem(2);
    QVColorLabelPanel* sheet = list()->systemLabelPanelCntrl();
    ASSERT_TRUE(sheet);
    QVColorLabelView* view = sheet->labelView();
    // Red twice chooses nothing.
    QTest::mouseClick(view->swatch(6), Qt::LeftButton);
    EXPECT_EQ(view->chosenLabel(), 6);
    EXPECT_TRUE(sheet->continueBtn()->isEnabled());
    QTest::mouseClick(view->swatch(6), Qt::LeftButton);
    // -1 means that nothing is chosen; 0 would be the choice of no label, which is a valid answer.
    EXPECT_EQ(view->chosenLabel(), -1);
    EXPECT_FALSE(sheet->continueBtn()->isEnabled());
    // A new option asks for the label again.
    QTest::mouseClick(view->swatch(2), Qt::LeftButton);
    QAbstractButton* flagged = sheet->optionsMtx()->button(2);
    QTest::mouseClick(flagged, Qt::LeftButton, {}, QPoint(6, flagged->height() / 2));
    EXPECT_FALSE(sheet->continueBtn()->isEnabled());
    EXPECT_EQ(sheet->countFld()->text(), QStringLiteral("0")) << "no item is flagged";
    // Cancel answers cancel even with a label chosen; nothing is written.
    QTest::mouseClick(view->swatch(2), Qt::LeftButton);
    // The spy has to be in place before the click, because the answer may be sent while the click
    // is still being handled.
    QSignalSpy answers(sheet, &QVColorLabelPanel::continueToAssigLabel);
    QTest::mouseClick(sheet->closeBtn(), Qt::LeftButton);
    ASSERT_EQ(answers.count(), 1);
    // The whole map is compared, so an answer that also carried the chosen label would fail.
    EXPECT_EQ(answers.front().front().toMap(), (QVariantMap{{"cancel", true}}));
    EXPECT_FALSE(list()->labelJob());
    EXPECT_EQ(getfattr(root + "/a/one.txt", "user.xdg.tags"), "<none>");
}

TEST_F(LabelTest, AFileSystemWithoutUserAttributesIsCountedAndSaid)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a ramfs needs root";
    // One copy lies in the ordinary scratch folder and its twin on the ramfs, so a single job
    // meets both kinds of file system and must label the one while counting the other.
    const QString root = makeTree({{"a/one.txt", QByteArray(200, 'x')}});
    const QString bare = testing_support::makeScratchFolder(QStringLiteral("bare"));
    ASSERT_TRUE(QDir().mkpath(bare));
    const QByteArray mountPoint = pl::encodeNativePath(bare);
    ASSERT_EQ(::mount("ramfs", mountPoint.constData(), "ramfs", 0, nullptr), 0);
    // Unmounts on every way out of the test, including an early return from a failed ASSERT. It is
    // declared only after the mount succeeded, so it never touches a folder that was not mounted
    // here.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount(at.constData()); }
    } unmount{mountPoint};
    ASSERT_TRUE(testing_support::writeFile(bare + "/one.txt", QByteArray(200, 'x')));
    show({root, bare});
    chooseLabelMenuItem(2);
    const QVSVLabelJob::Result result = label(4);
    EXPECT_EQ(result.labelled.size(), 1);
    EXPECT_EQ(result.noUserAttributes, 1);
    EXPECT_TRUE(presenter->titles.join(' ').contains(QStringLiteral("1"))) << presenter->titles.join('|').toStdString();
}

TEST_F(LabelTest, ItemsLeftWithoutTheirLabelAreSaidByCause)
{
    // Two pairs of different size and content give four rows: one file of the first pair is then
    // replaced, one of the second is locked, and their twins stay as they were.
    const QString root = makeTree({{"a/one.txt", QByteArray(200, 'x')}, {"b/one.txt", QByteArray(200, 'x')},
                                   {"c/two.txt", QByteArray(300, 'y')}, {"d/two.txt", QByteArray(300, 'y')}});
    show({root});
    ASSERT_EQ(list()->model()->rowCount(), 4);
    // After the search: one file is replaced by another of the same name, one cannot be written to.
    ASSERT_TRUE(testing_support::writeFile(root + "/a/.new one.txt", QByteArray(200, 'x')));
    // The replacement has the same name, size and bytes, so only its identity as a file tells it
    // apart. Writing it beside the old one and renaming it over keeps both alive for a moment, so
    // the new file cannot be given the old one's inode number.
    ASSERT_EQ(::rename(pl::encodeNativePath(root + "/a/.new one.txt").constData(),
                       pl::encodeNativePath(root + "/a/one.txt").constData()),
              0);
    const QString locked = root + "/c/two.txt";
    bool immutable = false;
    // The immutable flag stops root too, but setting it needs the privilege and a file system that
    // supports it. The flags are read first and only one bit is added, so the others survive.
    if (const int fd = ::open(pl::encodeNativePath(locked).constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    // Mode 0444 is the fallback for ordinary users only, since root writes in spite of it. If
    // neither way works, `immutable` stays false and the test expects just the changed file to be
    // reported.
    if (!immutable && ::geteuid() != 0)
        immutable = ::chmod(pl::encodeNativePath(locked).constData(), 0444) == 0;
    // Clears the flag when the test ends, or the file could not be deleted with its scratch tree.
    // A mode set by chmod needs no undoing for that, because deleting depends on the folder's
    // permissions.
    struct Unlock {
        QString path;
        ~Unlock()
        {
            if (const int fd = ::open(pl::encodeNativePath(path).constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                int flags = 0;
                if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                }
                ::close(fd);
            }
        }
    } unlock{locked};

    chooseLabelMenuItem(2);
    // Drops whatever was said while the window loaded, so that the titles counted below come from
    // the labelling on.
    presenter->titles.clear();
    const QVSVLabelJob::Result result = label(4);
    EXPECT_EQ(result.changed, 1);
    // The window's own look at its rows may find the replaced file gone at any time and say so: not what
    // this test checks.
    const QStringList aroundGone =
        pl::localizedString(QStringLiteral("No_item_at_path_sing"), QStringLiteral("Errors")).split(QStringLiteral("%@"));
    // The localized sentence is split at its placeholder, and a title is dropped only if it has
    // the text before, the text after and the replaced file's path. A translation without exactly
    // one placeholder does not give two parts, and then nothing is dropped.
    presenter->titles.removeIf([&](const QString& title) {
        return aroundGone.size() == 2 && title.startsWith(aroundGone[0]) && title.endsWith(aroundGone[1])
               && title.contains(QStringLiteral("/a/one.txt"));
    });
    const QString said = presenter->titles.join('|');
    EXPECT_TRUE(said.contains(FillPlaceholders(pl::localizedString(QStringLiteral("Label_Changed"), QStringLiteral("Errors")),
                                               {QStringLiteral("1")})))
        << said.toStdString();
    // The four items add up: one changed, one failed and two labelled. Each cause has an alert of
    // its own, hence two titles here and one when the file could not be locked.
    if (immutable) {
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.labelled.size(), 2);
        EXPECT_TRUE(said.contains(FillPlaceholders(
            pl::localizedString(QStringLiteral("Label_No_Permission"), QStringLiteral("Errors")), {QStringLiteral("1")})))
            << said.toStdString();
        EXPECT_EQ(presenter->titles.size(), 2) << said.toStdString();
    } else {
        EXPECT_EQ(presenter->titles.size(), 1);
    }
}

namespace {

// Answers the move's questions without a dialog and keeps its error report as text, one
// "key=count" entry for each line, so that a test can compare the whole report at once.
class TrashReport : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
    void showStopExecutionError(const QString&) override {}
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        for (const QVSVErrorReportLine& line : lines)
            report << QStringLiteral("%1=%2").arg(line.titleKey).arg(line.count);
    }
    QStringList report;
};

struct timespec modificationOf(const QString& path)
{
    // lstat takes the time of a link itself. The struct starts zeroed, so a failed call gives time
    // zero and not a random value.
    struct stat st {};
    ::lstat(pl::encodeNativePath(path).constData(), &st);
    return st.st_mtim;
}

}  // namespace

// Writing a label moves a file's change time; the list takes that as its own doing. Any change made by
// someone else, even one that leaves the size and modification date as they were, still counts.
TEST_F(LabelTest, ItsOwnLabelIsNoChangeSinceTheSearchButAnyOtherChangeIs)
{
    // Three pairs, and from each pair one file goes to the trash: one that only got its label, one
    // with a further attribute, and one with other bytes.
    const QString root = makeTree({{"a/one.txt", QByteArray(200, 'x')}, {"b/one.txt", QByteArray(200, 'x')},
                                   {"c/two.txt", QByteArray(300, 'y')}, {"d/two.txt", QByteArray(300, 'y')},
                                   {"e/three.txt", QByteArray(400, 'z')}, {"f/three.txt", QByteArray(400, 'z')}});
    show({root});
    ASSERT_EQ(list()->model()->rowCount(), 6);
    chooseLabelMenuItem(2);
    ASSERT_EQ(label(5).labelled.size(), 6);

    // After the labels: an attribute of the user's own, and other bytes whose size and modification
    // date are put back exactly.
    const QString attributed = root + "/c/two.txt";
    // Setting an attribute moves the change time but neither the size nor the modification date,
    // so only a check of the change time can notice it.
    ASSERT_EQ(::setxattr(pl::encodeNativePath(attributed).constData(), "user.note", "mine", 4, 0), 0);
    const QString rewritten = root + "/e/three.txt";
    const struct timespec modified = modificationOf(rewritten);
    ASSERT_TRUE(testing_support::writeFile(rewritten, QByteArray(400, 'w')));
    // utimensat takes the access time first and the modification time second. It restores the
    // modification date to the nanosecond, but the kernel sets the change time itself, and that is
    // the trace left of the rewrite.
    const struct timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, pl::encodeNativePath(rewritten).constData(), times, 0), 0);

    QItemSelectionModel* selection = list()->list()->selectionModel();
    // The rows are found by path, so the test does not depend on the order of the list. Each
    // select adds a whole row to the selection.
    for (int row = 0; row < list()->model()->rowCount(); ++row) {
        const QString path = list()->model()->itemAtRow(row)->storedRef().path();
        if (path.endsWith("a/one.txt") || path.endsWith("c/two.txt") || path.endsWith("e/three.txt"))
            selection->select(list()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Lives on the stack and is handed over by pointer, so the wait below must see the move
    // finished before the test returns.
    TrashReport questions;
    list()->moveActions()->setQuestions(&questions);
    ASSERT_TRUE(list()->trashSelection());
    // Gives the answer the trash sheet would send, so the move goes on without a click.
    list()->moveActions()->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    ASSERT_TRUE(waitUntil([&] { return !list()->actionsAreBusy() && list()->jobDidTerminate(); }));

    EXPECT_FALSE(QFileInfo::exists(root + "/a/one.txt")) << "labelled by this program only: trashed";
    EXPECT_TRUE(QFileInfo::exists(attributed));
    EXPECT_TRUE(QFileInfo::exists(rewritten));
    // Both altered files are counted in one line, and since the whole list is compared, no other
    // kind of error may be reported.
    EXPECT_EQ(questions.report, QStringList{"Changed_Plur=2"});
}

// Checks the tag rule alone, without files or a window. `old` is the name written earlier by the
// program, empty if there was none, and `now` is the new one, empty to remove it. With "work,Red",
// old "Red" and now "Blue", Red goes and Blue stands at the end: "work,Blue".
TEST(LabelTags, OnlyTheNameWrittenBeforeIsReplaced)
{
    struct Case {
        QByteArray tags;
        QString old, now;
        QByteArray expected;
    };
    const Case cases[] = {
        {"", "", "Red", "Red"},
        {"work,Red", "Red", "Blue", "work,Blue"},
        {"Red,work", "", "Blue", "Red,work,Blue"},  // a Red the user gave stays
        {"work,Blue", "Blue", "", "work"},
        {"Blue", "Blue", "Blue", "Blue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVSVLabelJob::replacedTags(c.tags, c.old, c.now), c.expected) << c.tags.toStdString();
}

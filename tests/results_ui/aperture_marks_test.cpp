// Pictures of an Aperture library in a result window: a move to the Trash or to a folder, asked for with
// the window's toolbar item and its options sheet, marks them for Aperture with the job's keyword (one
// script with their ids) instead of touching their files, and the list lets them go as removed.
#include "actions/QVSVFileOps.h"
#include "actions/QVSVMoveQuestions.h"
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/scriptrunner.h"
#include "platform/strings.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/folder_panels.h"
#include "tests/common/test_support.h"
#include "tests/engine_aperture/aperture_fixture.h"
#include "tests/results/results_support.h"
#include "ui_MoveOptions.h"

#include <QDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QtTest/QTest>

#include <atomic>
#include <gtest/gtest.h>

#include <optional>

using namespace results_testing;
using namespace aperture_fixture;
using actions::FileOp;
using actions::FileOps;

namespace {

// Stands in for the person at the job's questions: every answer is fixed, and what would have been
// shown is kept in `stops` and `report`, so a test can demand that both stay empty. A test hands
// it over by address, so it has to outlive the job.
class QuietQuestions : public QVSVImmediateMoveQuestions {
public:
    bool answerNoLog() override { return true; }
    bool answerShared() override { return false; }
    SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
    void showStopExecutionError(const QString& description) override { stops << description; }
    void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
    {
        // Each line is kept as key and count, so a key "x" counted 2 becomes "x=2"; lines of
        // several reports pile up in one list.
        for (const QVSVErrorReportLine& line : lines)
            report << QStringLiteral("%1=%2").arg(line.titleKey).arg(line.count);
    }
    QStringList report;
    QStringList stops;
};

// Content for a picture file, not a real image: byte i is (i * 13 + seed) cut to 8 bits, so 'a'
// (97) gives 97, 110, 123 and so on. Two files made with the same seed are equal byte for byte,
// which is what makes them duplicates for the search.
QByteArray photo(char seed)
{
    QByteArray bytes(3000, seed);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + seed) & 0xff);
    return bytes;
}

// All four keys, so that a test can check that the three other keywords are absent as well as that
// its own is there.
const QStringList kKeywords{QStringLiteral("Duplicate_Master_to_trash"), QStringLiteral("Duplicate_Version_to_trash"),
                            QStringLiteral("Duplicate_Master_to_move"), QStringLiteral("Duplicate_Version_to_move")};

// The sheet and the script carry the localized text, not the key, so comparisons go through here.
// No text of the four may contain another, or the check that the others are absent would fail.
QString keywordText(const QString& key) { return pl::localizedString(key, QStringLiteral("Aperture")); }

// A result window over two equal pictures of one Aperture library: its masters, or its versions.
struct ApertureWindow {
    QString library;
    QString chosenFile;  // the copy the person sends away
    // The id under which the list knows the picture and which the script must name. For a master
    // it is the id of its version, "V-2", not "M-2".
    QString chosenId;
    QString keptId;
    // Null until openWindow has made the window; list() may be called only after that.
    std::unique_ptr<QVSVResultPanel> panel;
    QVSVResultList* list() const { return panel->resultList(); }
};

// Alerts, script runner, fault hook and preferences are shared by the whole process: SetUp and the
// tests put their own in place, and TearDown has to undo each of them for the next test.
class ApertureMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<AnsweringAlerts>();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        // The fixture keeps its own share of the runner, to read the recorded scripts after the
        // program has run them.
        runner = std::make_shared<pl::RecordingScriptRunner>();
        pl::setScriptRunner(runner);
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion leaves its hook installed, and that hook refers
        // to locals which are gone by now.
        FileOps::setFaultHook({});
        pl::setScriptRunner(nullptr);
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        removePreferences();
    }

    // Builds the library, searches it, shows the result and selects the copy to send away, filling
    // `w` on the way. A failed ASSERT here only returns from this function, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    static void openWindow(ApertureWindow& w, bool masterImages)
    {
        w.library = makeLibrary(testing_support::makeScratchFolder(QStringLiteral("pictures")), QStringLiteral("Pier"),
                                QStringLiteral("3.0"));
        // The part common to both kinds. Each branch below adds which projects are searched and
        // writes the library's path to the preferences.
        QVariantMap location{{location_keys::isAppSupport, true},
                             {location_keys::isAperture, true},
                             {location_keys::aperturePath, QString()},
                             {location_keys::apertureName, QStringLiteral("Aperture")},
                             {location_keys::isMasterImages, masterImages}};
        QString chosenName;
        if (masterImages) {
            // No picture is listed in the data file here: the masters are described by the
            // database made below.
            writeDataFile(w.library + QStringLiteral("/ApertureData.xml"), {});
            writePreferences({{QVApertureSupport::kLibraryPathKey, w.library}});
            const QString masters = w.library + QStringLiteral("/Masters/2011/Pier/");
            ASSERT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy.jpg"), photo('a')));
            ASSERT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy copy.jpg"), photo('a')));
            // The rows link up by id: version V-2 belongs to master M-2, whose path below Masters
            // is "2011/Pier/buoy copy.jpg". So choosing that file must lead to the id V-2.
            makeDatabase(w.library,
                         {{QStringLiteral("M-1"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy.jpg"), QString()},
                          {QStringLiteral("M-2"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy copy.jpg"), QString()}},
                         {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}, {QStringLiteral("V-2"), QStringLiteral("M-2"), 1}});
            location.insert(location_keys::isAllProjects, true);
            w.chosenFile = masters + QStringLiteral("buoy copy.jpg");
            w.chosenId = QStringLiteral("V-2");
            w.keptId = QStringLiteral("V-1");
        } else {
            // The versions are the library's previews, picked by the project's key list.
            const QString previews = w.library + QStringLiteral("/Previews/");
            const QString data = w.library + QStringLiteral("/ApertureData.xml");
            ASSERT_TRUE(testing_support::writeFile(previews + QStringLiteral("K-10/preview.jpg"), photo('p')));
            ASSERT_TRUE(testing_support::writeFile(previews + QStringLiteral("K-11/preview.jpg"), photo('p')));
            // Each entry gives an id, a kind and a path. The entry of K-11 has the id "2", which
            // the list must report as the track id of that preview.
            writeDataFile(data, {{QStringLiteral("1"), QStringLiteral("Image"), previews + QStringLiteral("K-10/preview.jpg")},
                                 {QStringLiteral("2"), QStringLiteral("Image"), previews + QStringLiteral("K-11/preview.jpg")}});
            writePreferences({{QVApertureSupport::kLibraryPathKey, w.library}, {QVApertureSupport::kXMLDataFilePathKey, data}});
            location.insert(location_keys::isAllProjects, false);
            location.insert(location_keys::apProjects,
                            QVariantList{QVariantMap{{QStringLiteral("projectUuid"), QStringLiteral("P-1")}}});
            // A list of lists: the single inner one holds the keys of the single project named
            // above. The keys are also the names of the preview folders.
            location.insert(location_keys::keyList, QVariantList{QVariantList{QStringLiteral("K-10"), QStringLiteral("K-11")}});
            w.chosenFile = previews + QStringLiteral("K-11/preview.jpg");
            w.chosenId = QStringLiteral("2");
            w.keptId = QStringLiteral("1");
        }
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(duplicateCriteria(), {location}, progress, window);
        w.panel = std::make_unique<QVSVResultPanel>();
        w.panel->showResult(run.info, std::move(run.engine));
        QVSVResultList* list = w.list();
        // The two equal pictures are the whole result, so the list is complete at two rows.
        ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && list->model()->rowCount() == 2; }));
        w.panel->setShowWindowTerminated(true);
        // The order of the rows is not taken for granted: the row is found by its path. If no row
        // has it, -1 remains and the assertion stops before it is used as a row.
        int chosenRow = -1;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->itemAtRow(row)->path() == w.chosenFile)
                chosenRow = row;
        ASSERT_GE(chosenRow, 0);
        ASSERT_TRUE(list->model()->itemAtRow(chosenRow)->isApertureItem());
        // Checked before anything is sent, so that a wrong id in the script later is not the
        // list's doing.
        ASSERT_EQ(list->model()->itemAtRow(chosenRow)->trackID().toString(), w.chosenId);
        // Replaces any selection the window made itself, so that "selected items" means this one
        // picture.
        list->list()->selectionModel()->select(list->model()->index(chosenRow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The person picks "selected items" in the toolbar's Trash or Move pull-down (Move asks for a folder
    // first); the options sheet comes up.
    static QVSVMovePanel* openSheet(ApertureWindow& w, bool trash)
    {
        QVSVResultList* list = w.list();
        // Move asks for the folder in the program's panel: its path typed there.
        std::optional<testing_support::FolderPanelAnswer> destination;
        // Set up before the action is triggered, because the folder is asked for during the
        // trigger; it lives until the function returns.
        if (!trash)
            destination.emplace(testing_support::makeScratchFolder(QStringLiteral("destination")));
        auto* item = qobject_cast<QToolButton*>(
            w.panel->toolbar()->itemView(trash ? QVSVResultToolbar::kTrashTag : QVSVResultToolbar::kMoveTag));
        // Whatever keeps the person from going on ends in a null result, which the callers assert
        // on.
        if (!item || !item->isEnabled() || !item->menu())
            return nullptr;
        // The menu is never opened on screen, so the signal Qt sends before showing one is sent by
        // hand; whatever prepares the actions on opening would not run otherwise.
        emit item->menu()->aboutToShow();
        QAction* selected = nullptr;
        // The action is told by its tag, 6 under Trash and 7 under Move, so the wording of the
        // menu does not matter.
        for (QAction* action : item->menu()->actions())
            if (action->property("tag").toInt() == (trash ? 6 : 7))
                selected = action;
        // Triggering a disabled action does nothing in Qt; giving up here saves waiting for a
        // sheet that cannot come.
        if (!selected || !selected->isEnabled())
            return nullptr;
        selected->trigger();
        if (destination && !destination->answered())
            return nullptr;
        QVSVMovePanel* sheet = list->moveActions()->movePanel();
        return waitUntil([&] { return sheet->panel()->isVisible(); }) ? sheet : nullptr;
    }

    // Only scripts that mention Aperture count; others the program may run pass through the same
    // runner.
    QStringList apertureScripts() const
    {
        QStringList marks;
        for (const QString& script : runner->scripts())
            if (script.contains(QLatin1String("Aperture")))
                marks << script;
        return marks;
    }

    std::shared_ptr<pl::RecordingScriptRunner> runner;
};

struct MarkCase {
    // Also the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool trash;
    bool masterImages;
    // The key of the keyword, one of kKeywords, not its localized text.
    const char* keyword;
};

// The case's name in the test's name, not its bytes.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

// The parameter is added here rather than in ApertureMarks, so that plain TEST_F tests can use
// that fixture too.
class ApertureMarksBySheet : public ApertureMarks, public ::testing::WithParamInterface<MarkCase> {};

}  // namespace

// The sheet's button sends the chosen picture to its job: Aperture gets one script that adds the
// keyword of the job (trash or move, masters or versions) to that picture only, its file stays, and it
// leaves the list as removed, not trashed.
TEST_P(ApertureMarksBySheet, TheSheetsButtonMarksTheChosenPictureWithTheJobsKeyword)
{
    const MarkCase c = GetParam();
    ApertureWindow w;
    ASSERT_NO_FATAL_FAILURE(openWindow(w, c.masterImages));
    QVSVResultList* list = w.list();
    QuietQuestions questions;
    list->moveActions()->setQuestions(&questions);
    // Atomic, so that the counts hold whichever thread calls the hook.
    std::atomic<int> removedAsTrashed{0}, removedAsRemoved{0};
    const int hook = list->foundItemsCntrl()->addRemovalHook([&](const QVSVFoundItemList& removed, bool isTrashed) {
        (isTrashed ? removedAsTrashed : removedAsRemoved) += int(removed.size());
    });

    QVSVMovePanel* sheet = openSheet(w, c.trash);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->ui()->trashNoteFld->text().contains(keywordText(QString::fromLatin1(c.keyword))))
        << "the sheet names the keyword: " << sheet->ui()->trashNoteFld->text().toStdString();
    EXPECT_TRUE(runner->scripts().isEmpty()) << "nothing is marked before the button is pressed";
    QTest::mouseClick(sheet->ui()->continueBtn, Qt::LeftButton);
    // Checked without waiting: the click itself has to take the sheet down.
    EXPECT_FALSE(sheet->panel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));

    const QStringList marks = apertureScripts();
    ASSERT_EQ(marks.size(), 1) << runner->scripts().join(QStringLiteral("\n----\n")).toStdString();
    // Checked both ways: for MastersToAFolder the text of Duplicate_Master_to_move must be there
    // and the other three must not.
    for (const QString& key : kKeywords)
        EXPECT_EQ(marks.first().contains(keywordText(key)), key == QLatin1String(c.keyword))
            << key.toStdString() << "\n" << marks.first().toStdString();
    // The script's id list is the chosen picture's id alone.
    EXPECT_TRUE(marks.first().contains(QStringLiteral("every text item of \"%1\"").arg(w.chosenId)))
        << marks.first().toStdString();
    // Aperture keeps its file: the picture is marked, not trashed or moved.
    EXPECT_TRUE(QFileInfo::exists(w.chosenFile));
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 1; })) << "the marked picture leaves the list";
    EXPECT_EQ(list->model()->itemAtRow(0)->trackID().toString(), w.keptId);
    EXPECT_EQ(removedAsRemoved.load(), 1);
    EXPECT_EQ(removedAsTrashed.load(), 0);
    // The basket's totals may follow the list's rows a little later, so they are waited for. Once
    // the removal is counted, the trashed count can be read directly.
    ASSERT_TRUE(waitUntil([&] {
        const QVSVBasketTotals::Values all =
            static_cast<QVSVBasketCntrl*>(w.panel->basketCntrl())->basketAtIndex(0)->totals().values();
        return all.removedCount == 1;
    }));
    EXPECT_EQ(static_cast<QVSVBasketCntrl*>(w.panel->basketCntrl())->basketAtIndex(0)->totals().values().trashedCount, 0);
    EXPECT_TRUE(questions.stops.isEmpty()) << questions.stops.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(questions.report.isEmpty()) << questions.report.join(QLatin1Char('|')).toStdString();
    // The hook refers to the two counters on this stack, so it has to go before they do.
    list->foundItemsCntrl()->removeRemovalHook(hook);
    // Closed here while `questions` still exists: declared after `w`, it is destroyed before it.
    w.panel->windowWillClose();
}

// The keyword of each case has to agree with its two flags, trash first and then masters, since
// nothing derives one from the other.
INSTANTIATE_TEST_SUITE_P(TrashOrMove, ApertureMarksBySheet,
                         ::testing::Values(MarkCase{"MastersToTheTrash", true, true, "Duplicate_Master_to_trash"},
                                           MarkCase{"VersionsToTheTrash", true, false, "Duplicate_Version_to_trash"},
                                           MarkCase{"MastersToAFolder", false, true, "Duplicate_Master_to_move"},
                                           MarkCase{"VersionsToAFolder", false, false, "Duplicate_Version_to_move"}),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Stop on the progress sheet before the picture's turn: no script goes to Aperture and the picture
// stays in the list.
TEST_F(ApertureMarks, AStoppedJobMarksNothing)
{
    ApertureWindow w;
    ASSERT_NO_FATAL_FAILURE(openWindow(w, true));
    QVSVResultList* list = w.list();
    QuietQuestions questions;
    list->moveActions()->setQuestions(&questions);
    // The job holds still when it looks at the chosen picture, until the person has pressed Stop.
    std::atomic<bool> held{false}, release{false};
    // The hook must not hold this thread: it has to keep running events and press Stop, and would
    // otherwise wait for itself.
    QThread* mainThread = QThread::currentThread();
    const QString chosen = w.chosenFile;
    // Only the worker's look at the chosen file is held. The hook returns 0 for each call, so it
    // delays the job without making an operation fail.
    FileOps::setFaultHook([&, mainThread, chosen](FileOp op, const QString& path) {
        if (op == FileOp::Inspect && path == chosen && QThread::currentThread() != mainThread) {
            held = true;
            while (!release)
                QThread::msleep(5);
        }
        return 0;
    });
    QVSVMovePanel* sheet = openSheet(w, true);
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->ui()->continueBtn, Qt::LeftButton);
    const bool reached = waitUntil([&] { return held.load(); });
    QPushButton* stop = nullptr;
    // The progress sheet may come up after the job is already held, so the search for its button
    // is repeated until one with that name is both visible and enabled.
    const bool shown = reached && waitUntil([&] {
        for (QPushButton* button : w.panel->panel()->findChildren<QPushButton*>(QStringLiteral("stopBtn")))
            if (button->isVisible() && button->isEnabled())
                stop = button;
        return stop != nullptr;
    });
    bool markingToldToStop = false;
    if (stop) {
        QTest::mouseClick(stop, Qt::LeftButton);
        // Read while the worker is still held in the hook, so the abort seen here comes from the
        // click and not from the job running to its end.
        markingToldToStop = list->foundItemsCntrl()->jobIsAborted();
    }
    // Let go before any assertion: a failed one returns at once, and the worker would be left
    // looping on a flag that no longer exists.
    release = true;
    ASSERT_TRUE(reached) << "the job never looked at the picture";
    ASSERT_TRUE(shown) << "no progress sheet with its Stop button";
    EXPECT_TRUE(markingToldToStop) << "Stop never reached the marking of library items";
    ASSERT_TRUE(waitUntil([&] { return !list->actionsAreBusy() && list->jobDidTerminate(); }));

    EXPECT_TRUE(apertureScripts().isEmpty()) << runner->scripts().join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(w.chosenFile));
    w.panel->windowWillClose();
}

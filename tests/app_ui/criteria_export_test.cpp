// File > Export Criteria… of a search window: the sheet with the summary and a note, then the save
// panel, and the criteria-set document it writes.
#include "app/documents/CriteriaSetExport.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/documents/QVSVExportCriteria.h"
#include "platform/checkedfilewriter.h"
#include "platform/plist.h"
#include "platform/strings.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "criteria_panes/ui/QVSVSearchScroll.h"
#include "criteria_panes/ui/QVSVSearchTextView.h"
#include "search_window/SearchWindowState.h"
#include "search_window/ui/QVSVSavedSetsMenus.h"
#include "search_window/ui/QVSVSearchDrawer.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "ui_SearchPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace results_testing;

// Checks the document as a map in memory, without a window, then one write that must fail.
TEST(CriteriaSetExport, TheDocumentHoldsCriteriaVersionAndANoteOnlyWithText)
{
    const QVariantMap criteria{{"isName", true}};
    const QVariantMap withNote = criteria_export::criteriaSetDocument(criteria, "summary", "2.1", "Title", "Some text");
    // QVariantMap keeps its keys sorted, so the expected names stand in alphabetical order, not in
    // the order they were added.
    EXPECT_EQ(withNote.keys(), (QStringList{"criteria", "data", "version"}));
    // The note is one run of bytes: the title, an empty line, then the text. "Title" and "Some
    // text" give "Title\n\nSome text".
    EXPECT_EQ(withNote.value("data").toByteArray(), QByteArray("Title\n\nSome text"));
    // The summary travels inside the criteria map, not beside it, so whoever takes over the
    // criteria gets the summary too.
    EXPECT_EQ(withNote.value("criteria").toMap().value("Description Data").toByteArray(), QByteArray("summary"));
    const QVariantMap noNote = criteria_export::criteriaSetDocument(criteria, "summary", "2.1", "Title only", "");
    // The text decides whether there is a note: with an empty text the title is dropped and no
    // data key is written.
    EXPECT_EQ(noNote.keys(), (QStringList{"criteria", "version"}));

    QString error;
    // The folder does not exist, so the write must report failure and also give a reason that can
    // be shown.
    EXPECT_FALSE(criteria_export::writeCriteriaSet("/nonexistent-folder/x.svcri", noNote, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Runs the whole export three times on one window and one path: with a note, with a title only,
// and with a write that fails.
TEST(CriteriaSetExport, TheFileMenuExportsTheKeyWindowsCriteriaWithItsNote)
{
    // Set before the window is made, which starts from these criteria; the size criterion among
    // them is looked for in the written file.
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}, {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVApplicationMenus::Commands commands;
    // The command holds a reference to documents, which is declared before menus and so outlives
    // it.
    commands.exportCriteria = [&] { documents.exportCriteriaOfKeyWindow(); };
    QVSVApplicationMenus menus(std::move(commands));
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    // The criteria panes are built on later turns of the event loop, and the hosting object may
    // not be there at first, hence the null test before isBuilt().
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    QWidget* window = search->panel();
    window->activateWindow();
    // The export command acts on the key window, so the search window is made active explicitly.
    QApplication::setActiveWindow(window);
    QVSVWindowRegistry::shared().installMenuBar(window);

    const QString path = testing_support::makeScratchFolder("export") + "/mine.svcri";
    // One exporter serves the whole program, so its state carries over between windows and tests;
    // an export left open here would stand in the way of the next.
    QVSVExportCriteria& exporter = QVSVExportCriteria::sharedControl();
    // Walks one export from the menu to the end of its write. A failed ASSERT leaves only this
    // lambda; the test goes on with its own checks.
    auto exportOnce = [&](const QString& title, const QString& note) {
        QApplication::setActiveWindow(window);  // the sheet ended: the search window is the key window again
        // The menu is never really opened, so the signal is sent by hand to have the item's state
        // brought up to date; triggering a disabled item does nothing.
        emit menus.outlets().fileMenu->aboutToShow();
        EXPECT_TRUE(menus.outlets().exportCriteriaItem->isEnabled());
        menus.outlets().exportCriteriaItem->trigger();
        ASSERT_TRUE(exporter.sheet() && exporter.sheet()->isVisible());
        EXPECT_EQ(exporter.sheet()->parentWidget(), window) << "a sheet on the search window";
        QDialog* sheet = exporter.sheet();
        auto* summary = sheet->findChild<QVSVSearchTextView*>("summaryView");
        EXPECT_FALSE(summary->toPlainText().isEmpty());
        // The summary keeps its pane boxes: the paragraph of the pane that holds the size criterion.
        EXPECT_TRUE(std::any_of(summary->infos().cbegin(), summary->infos().cend(),
                                [](const QVariant& entry) { return entry.typeId() == QMetaType::QVariantMap; }));
        sheet->findChild<QLineEdit*>("noteTitleFld")->setText(title);
        sheet->findChild<QPlainTextEdit*>("noteTextView")->setPlainText(note);
        QTest::mouseClick(sheet->findChild<QPushButton*>("continueBtn"), Qt::LeftButton);
        QFileDialog* panel = testing_support::waitForFilePanel();
        ASSERT_TRUE(panel && panel == exporter.savePanel());
        // Takes away the previous call's file, so the panel has nothing to replace and a file
        // found afterwards can only come from this export.
        QFile::remove(path);
        testing_support::chooseInFilePanel(panel, path);
        // panelAreadyOpen() covers the sheet, the panel and the write, so once it is false the
        // file can be read, or its absence trusted.
        ASSERT_TRUE(waitUntil([&] { return !exporter.panelAreadyOpen(); }, 5000));
    };

    exportOnce("For photos", "Run it monthly.");
    const QVariantMap written = pl::readPlistFile(path)->toMap();
    EXPECT_EQ(written.keys(), (QStringList{"criteria", "data", "version"}));
    EXPECT_EQ(written.value("data").toByteArray(), QByteArray("For photos\n\nRun it monthly."));
    // The size criterion comes from the preferences set at the top, so the file holds the window's
    // own criteria and not an empty set.
    EXPECT_TRUE(written.value("criteria").toMap().value("isSize").toBool());
    EXPECT_TRUE(written.value("criteria").toMap().contains("Description Data"));

    exportOnce("Title kept", "");
    EXPECT_EQ(pl::readPlistFile(path)->toMap().keys(), (QStringList{"criteria", "version"})) << "no note text, no data";
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());

    // A volume that is full when the bytes are placed: no file, and the alert gives the system's cause.
    pl::checked_write_faults::failAt(pl::checked_write_faults::Step::Sync, 1, ENOSPC);
    // The fault can be cleared right after this call, because exportOnce waits for the write to
    // end, even when it fails.
    exportOnce("On a full volume", "");
    pl::checked_write_faults::clear();
    EXPECT_FALSE(QFile::exists(path));
    // Hidden files are listed too, so a temporary file left beside the target would be noticed.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.front().title.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << alerts.alerts().shown.front().title.toStdString();
    search->window()->close();
}

// Stops the write halfway to look at the window in the meantime, then lets it go and checks that
// the export ends as usual.
TEST(CriteriaSetExport, TheChosenFileIsWrittenOffTheWindowsThreadWhileTheWindowStaysLive)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}, {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVApplicationMenus::Commands commands;
    commands.exportCriteria = [&] { documents.exportCriteriaOfKeyWindow(); };
    QVSVApplicationMenus menus(std::move(commands));
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
    QWidget* window = search->panel();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVSVWindowRegistry::shared().installMenuBar(window);
    QVSVExportCriteria& exporter = QVSVExportCriteria::sharedControl();
    const QString path = testing_support::makeScratchFolder("held-export") + "/held.svcri";

    // The volume holds the write where it opens: the window goes on answering, its sheet and the
    // menu item greyed, and nothing is in place until the write is let go.
    app_ui_testing::HeldWrite held(path);
    emit menus.outlets().fileMenu->aboutToShow();
    menus.outlets().exportCriteriaItem->trigger();
    ASSERT_TRUE(exporter.sheet() && exporter.sheet()->isVisible());
    QTest::mouseClick(exporter.sheet()->findChild<QPushButton*>("continueBtn"), Qt::LeftButton);
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel && panel == exporter.savePanel());
    QTimer confirm;  // the file is there from the first export: Replace
    QObject::connect(&confirm, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->defaultButton())
                box->defaultButton()->click();
    });
    confirm.start(20);
    testing_support::chooseInFilePanel(panel, path);
    // From here until release() the write stands still, so the checks between see a steady state
    // and do not race with it.
    ASSERT_TRUE(waitUntil([&] { return held.reached(); }, 5000)) << "the write never began";
    EXPECT_FALSE(held.openedOnMainThread());
    bool answered = false;
    // A zero timer fires only when the window's thread returns to its event loop; a write on that
    // thread would keep it from firing.
    QTimer::singleShot(0, window, [&] { answered = true; });
    EXPECT_TRUE(waitUntil([&] { return answered; }, 2000)) << "the window's thread is held by the write";
    EXPECT_TRUE(exporter.isWriting());
    // Escape and close() are two different ways to end a dialog, and both must be refused while
    // the write still belongs to this sheet.
    QTest::keyClick(exporter.sheet(), Qt::Key_Escape);
    exporter.sheet()->close();
    EXPECT_TRUE(exporter.sheet()->isVisible()) << "the sheet ended while its file is written";
    EXPECT_FALSE(exporter.sheet()->findChild<QPushButton*>("cancelBtn")->isEnabled());
    // The item's state is worked out when the menu opens, so the signal has to be sent again to
    // see it change.
    emit menus.outlets().fileMenu->aboutToShow();
    EXPECT_FALSE(menus.outlets().exportCriteriaItem->isEnabled()) << "one export at a time";
    EXPECT_FALSE(QFile::exists(path));

    held.release();
    // The sheet goes only after the write, so the file can be read straight away.
    ASSERT_TRUE(waitUntil([&] { return !exporter.panelAreadyOpen(); }, 5000));
    EXPECT_FALSE(exporter.isWriting());
    EXPECT_TRUE(pl::readPlistFile(path)->toMap().value("criteria").toMap().value("isSize").toBool());
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
    // With the sheet gone the search window must be the key window again before the item can be
    // offered.
    QApplication::setActiveWindow(window);
    emit menus.outlets().fileMenu->aboutToShow();
    EXPECT_TRUE(menus.outlets().exportCriteriaItem->isEnabled());
    search->window()->close();
}

// Builds no application menus: the export is reached through the pull-down of the search window
// itself.
TEST(CriteriaSetExport, TheCriteriaPullDownExportsTooAndOnlyCriteriaThatCanBeSearched)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}, {"Last Criteria Used", duplicateCriteria()}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVSearchPanel* search = documents.newDocument()->searchPanel();
    ASSERT_TRUE(waitUntil([&] { return search->startUpTerminated() && search->criteriaHosting()->isBuilt(); }, 10000));
    QWidget* window = search->panel();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QMenu* pullDown = search->savedSetsMenus()->subManageCriteriaMenu();
    // Finds an item by its tag after announcing the menu, which refreshes what is enabled; so it
    // is called again after the criteria change. Separators are passed over because an action
    // without a tag property reads as 0 and could match by accident.
    const auto item = [&](int tag) {
        emit pullDown->aboutToShow();
        for (QAction* action : pullDown->actions())
            if (action->property("tag").toInt() == tag && !action->isSeparator())
                return action;
        // The cast gives this return the same type as the one in the loop, which a lambda with a
        // deduced return type needs.
        return static_cast<QAction*>(nullptr);
    };
    QAction* exportItem = item(QVSVSavedSetsMenus::ExportTag);
    ASSERT_TRUE(exportItem);
    EXPECT_EQ(exportItem->text(), pl::localizedString("Export_Criteria"));
    EXPECT_TRUE(exportItem->isEnabled());
    EXPECT_TRUE(item(QVSVSavedSetsMenus::SaveTag)->isEnabled());
    exportItem->trigger();
    QVSVExportCriteria& exporter = QVSVExportCriteria::sharedControl();
    ASSERT_TRUE(exporter.sheet() && exporter.sheet()->isVisible());
    EXPECT_EQ(exporter.sheet()->parentWidget(), window);
    QTest::mouseClick(exporter.sheet()->findChild<QPushButton*>("cancelBtn"), Qt::LeftButton);
    // Cancel ends the export at the sheet: no save panel follows, and the shared exporter is free
    // again.
    EXPECT_FALSE(exporter.panelAreadyOpen());

    // No criterion on: neither saving nor exporting is offered.
    search->criteriaHosting()->resetAction();
    EXPECT_FALSE(item(QVSVSavedSetsMenus::ExportTag)->isEnabled());
    EXPECT_FALSE(item(QVSVSavedSetsMenus::SaveTag)->isEnabled());
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << "checking an item says nothing";
    search->window()->close();
}

// Follows a note from a written document into the drawer by two roads, File > Open… and a drop.
// Unlike the other window tests it sets no last criteria, as the documents bring their own.
TEST(CriteriaSetExport, AnExportedNoteComesBackInTheDrawerOpenedFromTheFileMenuOrDropped)
{
    app_ui_testing::ScopedAppPrefs prefs({{"Is basic search", false}});
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    QVSVApplicationMenus::Commands commands;
    commands.openDocument = [&] { documents.openDocument(); };
    QVSVApplicationMenus menus(std::move(commands));
    const QString folder = testing_support::makeScratchFolder("noted");
    const auto writeNoted = [&](const QString& name, const QString& title, const QString& note) {
        const QString path = folder + "/" + name;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda must return
        // the path.
        EXPECT_TRUE(criteria_export::writeCriteriaSet(
            path, criteria_export::criteriaSetDocument(duplicateCriteria(), "summary", "1", title, note), nullptr));
        return path;
    };
    const auto drawerText = [](QVSVSearchPanel* search) {
        return search->searchDrawer()->summaryFld()->toPlainText();
    };

    // File > Open…: the chosen file makes a window whose drawer shows the criteria, then the note.
    const QString opened = writeNoted("opened.svcri", "For photos", "Run it monthly.");
    // Queued before the trigger, because the menu command does not return until the panel has been
    // answered; the line after it already counts the new document.
    QTimer::singleShot(0, [&] {
        QFileDialog* panel = testing_support::waitForFilePanel();
        ASSERT_TRUE(panel);
        testing_support::chooseInFilePanel(panel, opened);
    });
    menus.outlets().openItem->trigger();
    ASSERT_EQ(documents.documents().size(), 1);
    QVSVSearchPanel* search = documents.documents().first()->searchPanel();
    // The new window fills its drawer on later turns of the event loop, so the text is waited for.
    ASSERT_TRUE(waitUntil([&] { return drawerText(search).contains("Run it monthly."); }, 10000)) << drawerText(search).toStdString();
    // After the summary come an empty line, the title, an empty line and the text, the same layout
    // as in the file's data.
    EXPECT_TRUE(drawerText(search).endsWith("\n\nFor photos\n\nRun it monthly."));
    EXPECT_TRUE(search->criteriaHosting()->criteriaDictionary(false).value("isSize").toBool());
    // description() gives the summary alone although the drawer shows both, so the note cannot
    // slip into what is taken for the summary.
    EXPECT_FALSE(search->searchDrawer()->description().contains("monthly")) << "the summary part holds no note";
    EXPECT_FALSE(search->thereAreTaskData());
    // This flag is not tied to one window; left set, it would still be on when the second window
    // opens below.
    EXPECT_FALSE(IsFromTask()) << "the flag lasts until the drawer has the note";

    // Dropped on the criteria area of another window: the same.
    QVSVSearchPanel* other = documents.newDocument()->searchPanel();
    ASSERT_TRUE(waitUntil([&] { return other->criteriaHosting() && other->criteriaHosting()->isBuilt(); }, 10000));
    const QString dropped = writeNoted("dropped.svcri", "Music", "Keep the lossless copies.");
    // A scroll area receives drag and drop events on its viewport, so they are sent there.
    QWidget* area = other->outlets().criteriaScrollView->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    // Sent directly, without a real drag. The events keep only a pointer to data, which must
    // therefore outlive both of them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    // Checked without a wait: the drop puts the note into the drawer before sendEvent returns.
    EXPECT_TRUE(drawerText(other).endsWith("\n\nMusic\n\nKeep the lossless copies.")) << drawerText(other).toStdString();
    EXPECT_FALSE(drawerText(search).contains("lossless")) << "only the window it was dropped on";

    // The next change of the criteria gives a summary without the note.
    other->criteriaHosting()->resetAction();
    // The note belonged to the criteria that came with it, so it must not stay beside changed
    // ones.
    EXPECT_FALSE(drawerText(other).contains("lossless"));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
    search->window()->close();
    other->window()->close();
}

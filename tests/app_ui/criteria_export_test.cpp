// File > Export Criteria… of a search window: the sheet with the summary and a note, then the save
// panel, and the criteria-set document it writes.
#include "app/documents/CriteriaSetExport.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/documents/QVSVExportCriteria.h"
#include "platform/plist.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace results_testing;

TEST(CriteriaSetExport, TheDocumentHoldsCriteriaVersionAndANoteOnlyWithText)
{
    const QVariantMap criteria{{"isName", true}};
    const QVariantMap withNote = criteria_export::criteriaSetDocument(criteria, "summary", "2.1", "Title", "Some text");
    EXPECT_EQ(withNote.keys(), (QStringList{"criteria", "data", "version"}));
    EXPECT_EQ(withNote.value("data").toByteArray(), QByteArray("Title\n\nSome text"));
    EXPECT_EQ(withNote.value("criteria").toMap().value("Description Data").toByteArray(), QByteArray("summary"));
    const QVariantMap noNote = criteria_export::criteriaSetDocument(criteria, "summary", "2.1", "Title only", "");
    EXPECT_EQ(noNote.keys(), (QStringList{"criteria", "version"}));

    QString error;
    EXPECT_FALSE(criteria_export::writeCriteriaSet("/nonexistent-folder/x.svcri", noNote, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CriteriaSetExport, TheFileMenuExportsTheKeyWindowsCriteriaWithItsNote)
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

    const QString path = testing_support::makeScratchFolder("export") + "/mine.svcri";
    QVSVExportCriteria& exporter = QVSVExportCriteria::sharedControl();
    auto exportOnce = [&](const QString& title, const QString& note) {
        emit menus.outlets().fileMenu->aboutToShow();
        EXPECT_TRUE(menus.outlets().exportCriteriaItem->isEnabled());
        menus.outlets().exportCriteriaItem->trigger();
        ASSERT_TRUE(exporter.sheet() && exporter.sheet()->isVisible());
        EXPECT_EQ(exporter.sheet()->parentWidget(), window) << "a sheet on the search window";
        QDialog* sheet = exporter.sheet();
        EXPECT_FALSE(sheet->findChild<QTextBrowser*>("summaryView")->toPlainText().isEmpty());
        sheet->findChild<QLineEdit*>("noteTitleFld")->setText(title);
        sheet->findChild<QPlainTextEdit*>("noteTextView")->setPlainText(note);
        QTest::mouseClick(sheet->findChild<QPushButton*>("continueBtn"), Qt::LeftButton);
        QFileDialog* panel = exporter.savePanel();
        ASSERT_TRUE(panel && panel->isVisible());
        QFile::remove(path);
        panel->selectFile(path);
        static_cast<QDialog*>(panel)->accept();
        ASSERT_TRUE(waitUntil([&] { return !exporter.panelAreadyOpen(); }, 5000));
    };

    exportOnce("For photos", "Run it monthly.");
    const QVariantMap written = pl::readPlistFile(path)->toMap();
    EXPECT_EQ(written.keys(), (QStringList{"criteria", "data", "version"}));
    EXPECT_EQ(written.value("data").toByteArray(), QByteArray("For photos\n\nRun it monthly."));
    EXPECT_TRUE(written.value("criteria").toMap().value("isSize").toBool());
    EXPECT_TRUE(written.value("criteria").toMap().contains("Description Data"));

    exportOnce("Title kept", "");
    EXPECT_EQ(pl::readPlistFile(path)->toMap().keys(), (QStringList{"criteria", "version"})) << "no note text, no data";
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
    search->window()->close();
}

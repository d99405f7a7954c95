#include "core/state/ApplicationState.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "search_window/SearchWindowMessages.h"
#include "search_window/SearchWindowState.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "engine/search/QVSVSearchController.h"
#include "tests/common/search_run.h"
#include "tests/common/no_icon_theme.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"
#include "core/ui_text/FillPlaceholders.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QMainWindow>
#include <QTest>
#include <QImage>
#include <QToolButton>
#include <QSet>

namespace {

using namespace search_messages;

// Makes a window as its document does: counted first, then loaded.
std::unique_ptr<QVSVSearchPanel> openSearchWindow()
{
    IncrementWindowCount();
    IncrementAllCreatedCount();
    auto panel = std::make_unique<QVSVSearchPanel>();
    panel->window();
    AddSearchController(panel.get());
    return panel;
}

// The title a window gets when it is the process's n-th search window.
QString titleOfWindowNumber(int number)
{
    return number > 1 ? QStringLiteral("Search %1").arg(number) : QStringLiteral("Search");
}

TEST(SearchPanel, LaterWindowsCascadeAndAreNumberedByCreation)
{
    // Windows of the process made before this one count too.
    const int before = AllCreatedCount();
    auto first = openSearchWindow();
    const QPoint stored = first->window()->pos();
    EXPECT_EQ(first->window()->windowTitle(), titleOfWindowNumber(before + 1));
    auto second = openSearchWindow();
    EXPECT_EQ(second->window()->pos(), stored + QPoint(24, 24));
    EXPECT_EQ(second->window()->windowTitle(), titleOfWindowNumber(before + 2));

    second->window()->close();
    first->window()->close();
    EXPECT_EQ(SearchWindowCount(), 0);
    // Alone again: the stored position, but the number goes on.
    auto third = openSearchWindow();
    EXPECT_EQ(third->window()->pos(), stored);
    EXPECT_EQ(third->window()->windowTitle(), titleOfWindowNumber(before + 3));
    EXPECT_EQ(third->window()->property("panelId").toULongLong(), third->panelId());
}

TEST(SearchPanel, InfoLineMessagesReplaceEachOtherAndStopBlinkingWhenGone)
{
    auto panel = openSearchWindow();
    QTest::qWait(30);  // the start-up has ended
    QLabel* info = panel->outlets().infoField;
    const QColor usual = info->palette().color(QPalette::WindowText);

    panel->installInfoTimer("Loading_Volumes");
    EXPECT_EQ(info->text(), pl::localizedString("Loading_Volumes"));
    EXPECT_TRUE(panel->infoFieldIsBlinking());
    panel->updateInfoTextFieldColorTimer();
    EXPECT_EQ(info->palette().color(QPalette::WindowText), QColor(Qt::black));

    panel->installInfoTimer("ask_add_Location");
    EXPECT_EQ(info->text(), pl::localizedString("ask_add_Location"));
    EXPECT_TRUE(panel->infoMessageIsShown());

    panel->updateInfoFieldFromTimer();  // the 20 seconds are over
    EXPECT_TRUE(info->text().isEmpty());
    panel->updateInfoTextFieldColorTimer();
    EXPECT_FALSE(panel->infoFieldIsBlinking());
    EXPECT_EQ(info->palette().color(QPalette::WindowText), usual);

    panel->installInfoTimer("Loading_Volumes");
    panel->installInfoTimer(QString());  // an empty key only ends the message
    EXPECT_TRUE(info->text().isEmpty());
    EXPECT_FALSE(panel->infoMessageIsShown());
}

TEST(SearchPanel, StartUpEndsWhenTheLocationListIsBuilt)
{
    auto panel = openSearchWindow();
    EXPECT_FALSE(panel->startUpTerminated());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->startUpTerminated(); }, 2000));
    EXPECT_FALSE(panel->outlets().spinning->isVisibleTo(panel->window()));
    EXPECT_TRUE(panel->outlets().infoField->text().isEmpty());
    // Search is on once the list is built, when the window has its search road.
    EXPECT_EQ(panel->outlets().searchBtn->isEnabled(), panel->hasSearchRoad());
    EXPECT_FALSE(panel->locationsSegmentIsEnabled(QVSVSearchPanel::kRemoveLocation));
    EXPECT_TRUE(panel->locationsSegmentIsEnabled(QVSVSearchPanel::kAddLocation));
}

// Window messages stay in the process and name the window by its id.
TEST(SearchPanel, OnlyInProcessMessagesForThisWindowAreHeard)
{
    auto panel = openSearchWindow();
    auto other = openSearchWindow();
    QTest::qWait(30);
    QWidget* spinner = panel->outlets().spinning;
    const QVariantMap start{{kStartKey, true}};

    pl::NotificationCenter::distributedCenter().post(kProgressForGenericJob, panel->panelId(), start);
    QTest::qWait(50);
    EXPECT_FALSE(spinner->isVisibleTo(panel->window()));
    pl::NotificationCenter::defaultCenter().post(kProgressForGenericJob, other->panelId(), start);
    EXPECT_FALSE(spinner->isVisibleTo(panel->window()));
    pl::NotificationCenter::defaultCenter().post(kProgressForGenericJob, panel->panelId(), start);
    EXPECT_TRUE(spinner->isVisibleTo(panel->window()));
    pl::NotificationCenter::defaultCenter().post(kProgressForGenericJob, panel->panelId(), {{kStartKey, false}});
    EXPECT_FALSE(spinner->isVisibleTo(panel->window()));

    EXPECT_EQ(pl::HandleRegistry::shared().lookup<QVSVSearchPanelHost>(panel->panelId()), panel.get());
}

// The location buttons are a row of images, each named by its text and explained by its tool tip, on a
// desktop without an icon theme too; no two look the same.
TEST(SearchPanel, TheLocationButtonsAreImagesNamedByTheirTextsWithoutAnIconTheme)
{
    NoIconTheme noTheme;
    auto panel = openSearchWindow();
    QAbstractButton* const buttons[] = {panel->outlets().locationsSegment1, panel->outlets().locationsSegment2,
                                        panel->outlets().locationsSegment3, panel->outlets().locationsSegment4,
                                        panel->outlets().locationsSegment5};
    QSet<QByteArray> looks;
    for (QAbstractButton* button : buttons) {
        auto* tool = qobject_cast<QToolButton*>(button);
        ASSERT_TRUE(tool);
        SCOPED_TRACE(tool->text().toStdString());
        EXPECT_EQ(tool->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_TRUE(NoIconTheme::draws(tool->icon(), 16));
        EXPECT_TRUE(NoIconTheme::draws(tool->icon(), 32));
        EXPECT_FALSE(tool->text().isEmpty()) << "the name an assistive tool reads";
        EXPECT_FALSE(tool->toolTip().isEmpty());
        const QImage image = tool->icon().pixmap(24).toImage();
        looks.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(looks.size(), 5);
}

TEST(SearchPanel, TheSizeButtonSwitchesEveryWindowAndIsSaved)
{
    app_ui_testing::ScopedAppPrefs prefs;
    auto first = openSearchWindow();
    auto second = openSearchWindow();
    int toggles = 0;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(&context, kToggleLocationIcons, pl::bundleIdentifier(),
                                                        [&](const pl::Notification&) { ++toggles; });
    first->outlets().locationsSegment5->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(prefs.storedValues().value("Location Size").toBool());
    // The message has come back to the window: its button is on again.
    EXPECT_TRUE(first->locationsSegmentIsEnabled(QVSVSearchPanel::kToggleSize));
    first->locationsAction(QVSVSearchPanel::kToggleSize);
    EXPECT_FALSE(prefs.storedValues().contains("Location Size"));
}

TEST(SearchPanel, AddFolderOpensAtHomeFirstThenWhereTheLastPanelWasLeft)
{
    ASSERT_NE(QDir::current(), QDir(QDir::homePath())) << "the test runs in a working folder that is not home";
    const QString chosenIn = testing_support::makeScratchFolder(QStringLiteral("add-folder"));
    ASSERT_TRUE(QDir(chosenIn).mkpath(QStringLiteral("photos")));
    auto panel = openSearchWindow();
    panel->window()->show();
    auto openAddPanel = [&]() -> QFileDialog* {
        panel->outlets().locationsSegment1->click();
        return testing_support::waitForFilePanel();
    };
    QFileDialog* first = openAddPanel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->directory(), QDir(QDir::homePath()));
    testing_support::chooseInFilePanel(first, chosenIn + QStringLiteral("/photos"));
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());

    QFileDialog* second = openAddPanel();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->directory().absolutePath(), QDir(chosenIn).absolutePath())
        << "the folder the last panel was left in is kept";
    testing_support::cancelFilePanel(second);
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
}

TEST(SearchPanel, ChosenFoldersAreOfferedToEveryLocationList)
{
    auto panel = openSearchWindow();
    QVariantMap posted;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(&context, kAddNewLocationItems, pl::bundleIdentifier(),
                                                        [&](const pl::Notification& n) { posted = n.userInfo; });
    SetSearchWindowIsActive(false);
    panel->addLocationPanelWillEnd({}, 0);
    EXPECT_TRUE(SearchWindowIsActive());
    EXPECT_TRUE(posted.isEmpty());
    panel->addLocationPanelWillEnd({QDir::homePath()}, 1);
    EXPECT_EQ(posted.value(kItemsArrayKey).toStringList(), QStringList{QDir::homePath()});
}

}  // namespace

namespace {

// An advanced-mode window that searches a scratch folder, its panes built, with Content ticked and its
// choices set as given.
struct RefusedSearch {
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false}, {"Open Getting Started Panel", false}}};
    app_ui_testing::ScopedAlerts alerts;
    std::unique_ptr<QVSVSearchPanel> panel = openSearchWindow();
    QWidget* files = nullptr;
    QCheckBox* content = nullptr;

    bool open(const QStringList& ticked)
    {
        panel->panel()->show();
        if (!QTest::qWaitForWindowExposed(panel->panel())
            || !QTest::qWaitFor([&] { return panel->criteriaHosting() && panel->criteriaHosting()->isBuilt(); }, 10000))
            return false;
        const QString folder = testing_support::makeScratchFolder("no_criterion");
        panel->searchRoad()->setListToScan([folder](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(folder)});
            return true;
        });
        files = panel->criteriaHosting()->viewForTag(1);
        content = files ? files->findChild<QCheckBox*>(QStringLiteral("contCheck")) : nullptr;
        if (!content)
            return false;
        if (!content->isChecked())
            content->click();
        if (auto* triangle = files->findChild<QToolButton*>(QStringLiteral("contTriangle")); triangle && !triangle->isChecked())
            triangle->click();
        for (const char* name : {"sizeCheck"})
            if (auto* box = files->findChild<QCheckBox*>(QLatin1String(name)); box && box->isChecked())
                box->click();
        for (const char* name : {"contCompData", "contCompRes", "contSkipData", "contSkipRes"})
            if (auto* box = files->findChild<QCheckBox*>(QLatin1String(name)); box && box->isChecked() != ticked.contains(QLatin1String(name)))
                box->click();
        return content->isChecked() && QTest::qWaitFor([&] { return panel->outlets().searchBtn->isEnabled(); }, 10000);
    }
    void pressSearch() { QTest::mouseClick(panel->outlets().searchBtn, Qt::LeftButton); }
    QString infoLine() const { return panel->outlets().infoField->text(); }
    QString summary() const { return panel->criteriaHosting()->summary()->summary().text; }
    // The note in the pane, right under the row.
    QLabel* note() const { return files->findChild<QLabel*>(QStringLiteral("rowNote")); }
    bool noteIsUnderTheContentRow() const
    {
        QLabel* shown = note();
        return shown && shown->isVisible() && shown->parentWidget() == content->parentWidget()
               && shown->geometry().top() >= content->geometry().bottom()
               && shown->geometry().top() < content->geometry().bottom() + 3 * content->height();
    }
};

}  // namespace

// A search that cannot run (Content ticked without any of its choices): the summary says what the row
// lacks; the search switches the row off, beeps and says why in the info line, and a note in the window
// right under the row names it, until the row changes; the next press is answered by an alert that says why.
TEST(SearchPanel, ASearchWithoutACriterionSaysSoUnderTheRowItSwitchedOffThenByAnAlert)
{
    RefusedSearch window;
    ASSERT_TRUE(window.open({}));
    EXPECT_TRUE(window.summary().contains(QStringLiteral("Content has none of its choices ticked")))
        << window.summary().toStdString();

    window.pressSearch();
    EXPECT_FALSE(window.content->isChecked()) << "the row without a choice is switched off";
    EXPECT_EQ(window.infoLine(), pl::localizedString("No_Criteria"));
    EXPECT_EQ(window.panel->searchRoad()->rowSwitchedOff(), window.content);
    ASSERT_TRUE(window.noteIsUnderTheContentRow());
    EXPECT_TRUE(window.note()->text().contains(window.content->text())) << window.note()->text().toStdString();
    EXPECT_TRUE(window.alerts.alerts().shown.isEmpty());
    // A click elsewhere leaves it: it is no tool tip.
    QTest::mouseClick(window.panel->outlets().infoField, Qt::LeftButton);
    EXPECT_TRUE(window.noteIsUnderTheContentRow());

    // Ticked again without a choice: switched off again, and the alert says why.
    window.content->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.note() == nullptr; }, 2000)) << "the row changed: its note goes";
    window.pressSearch();
    ASSERT_EQ(window.alerts.alerts().shown.size(), 1) << "the second press: an alert";
    EXPECT_EQ(window.alerts.alerts().shown.front().title, pl::localizedString("No_Criteria", "Errors"));
    EXPECT_EQ(window.alerts.alerts().shown.front().message, pl::localizedString("Row_Switched_Off_Mess", "Errors"));
    EXPECT_TRUE(window.noteIsUnderTheContentRow());
    window.panel->panel()->close();
}

// Content ticked with a choice but alone: nothing is switched off, the note under the row and the alert
// say that Content alone cannot search and why; once Size is ticked too the info line's refusal goes,
// before any new Search.
TEST(SearchPanel, ContentAloneSaysWhyItCannotSearchAndTheRefusalGoesOnceTheCriteriaCanSearch)
{
    RefusedSearch window;
    ASSERT_TRUE(window.open({QStringLiteral("contSkipData")}));
    EXPECT_NE(window.summary(), QString()) << "the summary says that Content is ticked";

    window.pressSearch();
    EXPECT_TRUE(window.content->isChecked());
    EXPECT_EQ(window.infoLine(), pl::localizedString("No_Criteria"));
    ASSERT_TRUE(window.noteIsUnderTheContentRow());
    EXPECT_EQ(window.note()->text(),
              FillPlaceholders(pl::localizedString(QStringLiteral("Content_Alone")), {window.content->text()}));
    window.pressSearch();
    ASSERT_EQ(window.alerts.alerts().shown.size(), 1);
    EXPECT_EQ(window.alerts.alerts().shown.front().message, pl::localizedString("Content_Alone_Mess", "Errors"));

    auto* size = window.files->findChild<QCheckBox*>(QStringLiteral("sizeCheck"));
    ASSERT_TRUE(size);
    size->click();
    ASSERT_TRUE(QVSVSearchRoad::criteriaAreSearchable(window.panel->criteriaHosting()->criteriaDictionary(false)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.infoLine().isEmpty(); }, 5000))
        << "still says: " << window.infoLine().toStdString();
    window.panel->panel()->close();
}

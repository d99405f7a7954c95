// The getting-started and result-tip panels and their preferences, their help buttons, and the two
// mode buttons of the toolbar.
#include "tests/basic_mode/basic_mode_support.h"

#include "app/help/HelpDocuments.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

// Receives what the panels hand to the user's browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    // The handler is set for the whole process: from here on, file addresses given to
    // QDesktopServices::openUrl go to the slot named "open" instead of a browser. The slot is
    // found by its name, so renaming it means changing this string too.
    BrowserRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // Must be undone before the object goes, or the next file address would be sent to a receiver
    // that no longer exists.
    ~BrowserRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
    // Kept in the order the pages were asked for; the tests rely on that order.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

using namespace basic_support;

// The panels belong to one shared QVSVQuickHelp, so whatever a test leaves open or ticked would be
// there in the next one. TearDown puts them back, while prefs_ holds the preferences the tests
// read and set.
class QuickHelpPanels : public ::testing::Test {
protected:
    void TearDown() override
    {
        QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
        // hide() sends no close event, so this clean-up does not run the code that a closing panel
        // goes through.
        help.getStartedPanel()->hide();
        help.resultTipPanel()->hide();
        help.doNotShowAgainCheck()->setChecked(false);
    }
    bool pref(const char* key) const { return prefs_.prefs->objectForKey(key).toBool(); }
    ScopedPreferences prefs_;
};

TEST_F(QuickHelpPanels, GettingStartedShowsOnceAndOnlyInBasicMode)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    help.showGettingStartedPanel();
    EXPECT_TRUE(help.getStartedPanel()->isVisible());
    // The preference is already off while the panel is still open: showing it uses up the one
    // time, not closing it.
    EXPECT_FALSE(pref("Open Getting Started Panel"));
    help.closeAction(help.closeGetStartingWBtn());
    EXPECT_FALSE(help.getStartedPanel()->isVisible());
    help.showGettingStartedPanel();
    EXPECT_FALSE(help.getStartedPanel()->isVisible());
}

// A call in advanced mode shows nothing but still turns the preference off, so going back to basic
// mode later does not bring the panel up.
TEST_F(QuickHelpPanels, AFirstWindowInAdvancedModeClearsThePanelForGood)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    prefs_.prefs->setObject(false, "Is basic search");
    help.showGettingStartedPanel();
    EXPECT_FALSE(help.getStartedPanel()->isVisible());
    EXPECT_FALSE(pref("Open Getting Started Panel"));
    prefs_.prefs->setObject(true, "Is basic search");
    help.showGettingStartedPanel();
    EXPECT_FALSE(help.getStartedPanel()->isVisible());
}

TEST_F(QuickHelpPanels, ResultTipShowsAfterEveryResultUntilTheUserSaysNo)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    help.showResultTipPanel();
    EXPECT_TRUE(help.resultTipPanel()->isVisible());
    help.showResultTipPanel();  // already open: brought to the front
    EXPECT_TRUE(help.resultTipPanel()->isVisible());
    help.closeAction(help.closeResultWBtn());
    EXPECT_TRUE(pref("Open Result Tip Panel"));  // closed without the tick: shown again next time
    help.showResultTipPanel();
    EXPECT_TRUE(help.resultTipPanel()->isVisible());

    // The tick takes effect through the close that follows: an earlier close without it left the
    // preference on, this one turns it off.
    help.doNotShowAgainCheck()->setChecked(true);
    help.closeAction(help.closeResultWBtn());
    EXPECT_FALSE(help.resultTipPanel()->isVisible());
    EXPECT_FALSE(pref("Open Result Tip Panel"));
    help.showResultTipPanel();
    EXPECT_FALSE(help.resultTipPanel()->isVisible());
    // The reset of the warnings brings it back.
    prefs_.prefs->setObject(true, "Open Result Tip Panel");
    help.showResultTipPanel();
    EXPECT_TRUE(help.resultTipPanel()->isVisible());
}

// toLocalFile leaves out the fragment, so the manual gives the same name with or without a section
// behind it.
QString documentName(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

TEST_F(QuickHelpPanels, EachPanelsHelpButtonOpensItsPageInTheBrowser)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    BrowserRecorder browser;
    help.showGettingStartedPanel();
    ASSERT_TRUE(help.helpPopup()->isEnabled());
    // The menu holds the guide first and the manual second; the pages recorded below are checked
    // in that order.
    const QList<QAction*> items = help.helpPopup()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    for (QAction* item : items) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        // Triggers the action directly, so the menu need not be opened, which would wait for the
        // user.
        item->trigger();
    }
    help.showResultTipPanel();
    ASSERT_TRUE(help.helpBtn()->isEnabled());
    QTest::mouseClick(help.helpBtn(), Qt::LeftButton);

    // Two pages from the menu and one from the result tip's button. It has to stop the test, as
    // the list is read by index from here on.
    ASSERT_EQ(browser.opened.size(), 3);
    EXPECT_EQ(documentName(browser.opened[0]), "Quick Start Guide.html");
    EXPECT_EQ(documentName(browser.opened[1]), "Sorvane! User Manual.html");
    EXPECT_FALSE(browser.opened[0].hasFragment());
    EXPECT_FALSE(browser.opened[1].hasFragment());
    // The result tip's button opens the manual at its section on the result window.
    EXPECT_EQ(documentName(browser.opened[2]), "Sorvane! User Manual.html");
    EXPECT_EQ(browser.opened[2].fragment(), "result-window");
    for (const QUrl& url : browser.opened)
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
    QFile manual(browser.opened[2].toLocalFile());
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    // The fragment is only of use if the page has an element with that id; without it a browser
    // would open the manual at its top.
    EXPECT_TRUE(manual.readAll().contains("id=\"result-window\""));

    browser.opened.clear();
    help.helpAction(7);  // no such document
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(QuickHelpPanels, MissingHelpDocumentsLeaveTheHelpControlsGreyed)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    BrowserRecorder browser;
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Points the lookup of the documents to an empty folder. This outlasts the panel calls and
    // holds until it is set back with an empty list near the end of the test.
    help_documents::overrideHelpFolders({empty.path()});
    // Showing the result tip brings the help controls of both panels up to date: the popup of the
    // other panel is greyed as well, though that panel is not opened here.
    help.showResultTipPanel();
    EXPECT_FALSE(help.helpBtn()->isEnabled());
    EXPECT_FALSE(help.helpPopup()->isEnabled());
    QTest::mouseClick(help.helpBtn(), Qt::LeftButton);
    // Goes past the greyed button straight to the action, which must also open nothing when the
    // document is not there.
    help.helpAction(2);
    EXPECT_TRUE(browser.opened.isEmpty());

    // Only the manual there: the guide's item stays greyed.
    QFile manual(empty.filePath("Sorvane! User Manual.html"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.write("<html></html>");
    manual.close();
    // The controls notice the new file only because the panel is shown again.
    help.showResultTipPanel();
    EXPECT_TRUE(help.helpBtn()->isEnabled());
    // One document is enough to enable the popup; its items are enabled one by one, the guide at 0
    // and the manual at 1.
    EXPECT_TRUE(help.helpPopup()->isEnabled());
    EXPECT_FALSE(help.helpPopup()->menu()->actions().at(0)->isEnabled());
    EXPECT_TRUE(help.helpPopup()->menu()->actions().at(1)->isEnabled());
    QTest::mouseClick(help.helpBtn(), Qt::LeftButton);
    // Set back before the ASSERT below, which leaves the test when it fails and would otherwise
    // pass the temporary folder on to later tests.
    help_documents::overrideHelpFolders({});
    ASSERT_EQ(browser.opened.size(), 1);
    // Compares the files, not the text of their paths, so two spellings of the same place count as
    // equal.
    EXPECT_EQ(QFileInfo(browser.opened[0].toLocalFile()), QFileInfo(manual.fileName()));
}

// Closing the window itself must follow the same rule as closeAction: without the tick the
// preference stays on, with it the preference is turned off.
TEST_F(QuickHelpPanels, TheResultTipsOwnCloseButtonKeepsTheTickToo)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    help.showResultTipPanel();
    ASSERT_TRUE(help.resultTipPanel()->isVisible());
    help.resultTipPanel()->close();  // the window's close button, not the panel's
    EXPECT_TRUE(pref("Open Result Tip Panel"));
    help.showResultTipPanel();
    ASSERT_TRUE(help.resultTipPanel()->isVisible());
    help.doNotShowAgainCheck()->click();
    ASSERT_TRUE(help.doNotShowAgainCheck()->isChecked());
    // close() returns true only if the panel accepts the close event, so handling the tick there
    // must not refuse the close.
    EXPECT_TRUE(help.resultTipPanel()->close());
    EXPECT_FALSE(help.resultTipPanel()->isVisible());
    EXPECT_FALSE(pref("Open Result Tip Panel"));
    help.showResultTipPanel();
    EXPECT_FALSE(help.resultTipPanel()->isVisible());
}

// Stands for the user's browser: records the pages the program asks it to open.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void openUrl(const QUrl& url) { opened << url; }
};

TEST_F(QuickHelpPanels, TheGettingStartedPanelIsATitledWindowOverItsSearchWindow)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    QWidget searchWindow;
    searchWindow.setGeometry(40, 30, 720, 540);  // on the screen: the panel over it is whole on it too
    searchWindow.show();
    help.showGettingStartedPanel(&searchWindow);
    QWidget* panel = help.getStartedPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(panel->windowTitle().isEmpty());
    // The distance is across plus down, so 2 pixels each way still pass; centring windows with odd
    // sizes can be off by a pixel.
    EXPECT_LE((panel->frameGeometry().center() - searchWindow.frameGeometry().center()).manhattanLength(), 4);
}

TEST(ModeToolbar, TwoButtonsSideBySideEachTellingTheSwitch)
{
    QList<int> clicked;
    // The width of 80 is only a start: the view ends up as wide as its two buttons together, while
    // the height of 28 is kept. The callback gets the clicked button and reads its "tag" to know
    // which mode was asked for.
    QVSVModeToolbarView view(QRect(0, 0, 80, 28), [&](QAbstractButton* sender) { clicked << sender->property("tag").toInt(); });
    EXPECT_EQ(view.height(), 28);
    EXPECT_EQ(view.width(), view.baseModeBtn()->width() + view.advancedModeBtn()->width());
    EXPECT_EQ(view.advancedModeBtn()->x(), view.baseModeBtn()->width());
    EXPECT_EQ(view.baseModeBtn()->property("tag").toInt(), 14);
    EXPECT_EQ(view.advancedModeBtn()->property("tag").toInt(), 15);
    view.show();
    // The advanced button is clicked first, so the expected order 15, 14 shows that each button
    // passes on its own tag.
    QTest::mouseClick(view.advancedModeBtn(), Qt::LeftButton);
    QTest::mouseClick(view.baseModeBtn(), Qt::LeftButton);
    EXPECT_EQ(clicked, (QList<int>{15, 14}));
    // Disabling the view has to reach both buttons and the state it reports.
    view.setEnabled(false);
    EXPECT_FALSE(view.currActiveState());
    EXPECT_FALSE(view.baseModeBtn()->isEnabled());
    EXPECT_FALSE(view.advancedModeBtn()->isEnabled());
}

}  // namespace

#include "quick_help_test.moc"

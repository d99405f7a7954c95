// The getting-started and result-tip panels and their preferences, the help documents, and the two
// mode buttons of the toolbar.
#include "tests/basic_mode/basic_mode_support.h"

#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace basic_support;

class QuickHelpPanels : public ::testing::Test {
protected:
    void TearDown() override
    {
        QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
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
    EXPECT_FALSE(pref("Open Getting Started Panel"));
    help.closeAction(help.closeGetStartingWBtn());
    EXPECT_FALSE(help.getStartedPanel()->isVisible());
    help.showGettingStartedPanel();
    EXPECT_FALSE(help.getStartedPanel()->isVisible());
}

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

TEST_F(QuickHelpPanels, ThePanelsHelpButtonsOpenTheirPagesInTheBrowserOnlyWhenInstalled)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    Browser browser;
    help.showResultTipPanel();
    EXPECT_FALSE(help.helpBtn()->isEnabled()) << "no page is installed beside the tests";
    EXPECT_FALSE(help.helpPopup()->isEnabled());
    help.helpAction(1);
    EXPECT_TRUE(browser.opened.isEmpty());
    help.resultTipPanel()->hide();

    const QString folder = QCoreApplication::applicationDirPath() + "/help";
    QDir().mkpath(folder);
    QFile manual(folder + "/Sorvane! User Manual.html");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.write("<html></html>");
    manual.close();
    help.showResultTipPanel();
    ASSERT_TRUE(help.helpBtn()->isEnabled());
    QTest::mouseClick(help.helpBtn(), Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened[0].toLocalFile().endsWith("/help/Sorvane! User Manual.html"));
    EXPECT_EQ(browser.opened[0].fragment(), QVSVQuickHelp::kResultWindowSection) << "the part on result windows";

    // The getting-started panel's pull-down: the guide is still missing, the manual is there.
    help.showGettingStartedPanel();
    ASSERT_TRUE(help.helpPopup()->isEnabled());
    QList<QAction*> items = help.helpPopup()->menu()->actions();
    EXPECT_FALSE(items.at(0)->isEnabled());
    ASSERT_TRUE(items.at(1)->isEnabled());
    items.at(1)->trigger();
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_TRUE(browser.opened[1].toLocalFile().endsWith("/help/Sorvane! User Manual.html"));
    EXPECT_TRUE(browser.opened[1].fragment().isEmpty());
    help.helpAction(7);
    EXPECT_EQ(browser.opened.size(), 2);
    manual.remove();
    QDir(folder).removeRecursively();
}

TEST_F(QuickHelpPanels, TheGettingStartedPanelIsATitledWindowOverItsSearchWindow)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    QWidget searchWindow;
    searchWindow.setGeometry(300, 200, 800, 600);
    searchWindow.show();
    help.showGettingStartedPanel(&searchWindow);
    QWidget* panel = help.getStartedPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(panel->windowTitle().isEmpty());
    EXPECT_LE((panel->frameGeometry().center() - searchWindow.frameGeometry().center()).manhattanLength(), 4);
}

TEST(ModeToolbar, TwoButtonsSideBySideEachTellingTheSwitch)
{
    QList<int> clicked;
    QVSVModeToolbarView view(QRect(0, 0, 80, 28), [&](QAbstractButton* sender) { clicked << sender->property("tag").toInt(); });
    EXPECT_EQ(view.height(), 28);
    EXPECT_EQ(view.width(), view.baseModeBtn()->width() + view.advancedModeBtn()->width());
    EXPECT_EQ(view.advancedModeBtn()->x(), view.baseModeBtn()->width());
    EXPECT_EQ(view.baseModeBtn()->property("tag").toInt(), 14);
    EXPECT_EQ(view.advancedModeBtn()->property("tag").toInt(), 15);
    view.show();
    QTest::mouseClick(view.advancedModeBtn(), Qt::LeftButton);
    QTest::mouseClick(view.baseModeBtn(), Qt::LeftButton);
    EXPECT_EQ(clicked, (QList<int>{15, 14}));
    view.setEnabled(false);
    EXPECT_FALSE(view.currActiveState());
    EXPECT_FALSE(view.baseModeBtn()->isEnabled());
    EXPECT_FALSE(view.advancedModeBtn()->isEnabled());
}

}  // namespace

#include "quick_help_test.moc"

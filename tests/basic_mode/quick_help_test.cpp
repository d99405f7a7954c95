// The getting-started and result-tip panels and their preferences, the help documents, and the two
// mode buttons of the toolbar.
#include "tests/basic_mode/basic_mode_support.h"

#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QToolButton>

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

TEST_F(QuickHelpPanels, HelpDocumentsOpenOnlyWhenThereAndKnown)
{
    QVSVQuickHelp& help = QVSVQuickHelp::sharedControl();
    QStringList opened;
    help.setDocumentOpener([&](const QString& path) { opened << path; });
    help.helpAction(1);
    help.helpAction(7);
    EXPECT_TRUE(opened.isEmpty());  // no guide is installed beside the tests
    help.showResultTipPanel();
    EXPECT_FALSE(help.helpBtn()->isEnabled());
    EXPECT_FALSE(help.helpPopup()->isEnabled());

    const QString folder = QCoreApplication::applicationDirPath() + "/help";
    QDir().mkpath(folder);
    QFile guide(folder + "/Sorvane! User Manual.pdf");
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("%PDF-1.4\n");
    guide.close();
    help.showResultTipPanel();
    EXPECT_TRUE(help.helpBtn()->isEnabled());  // the manual's button
    EXPECT_TRUE(help.helpPopup()->isEnabled());
    EXPECT_FALSE(help.helpPopup()->menu()->actions().at(0)->isEnabled());  // the guide is still missing
    help.helpAction(2);
    guide.remove();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/help/Sorvane! User Manual.pdf"));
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

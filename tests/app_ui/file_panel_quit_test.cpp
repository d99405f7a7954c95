// Quit's key while a file panel of a window waits on the desktop's file chooser, which never answers:
// the key reaches Quit, whose road closes the chooser's request and ends the program as Quit does.
#include "core/ui/ui_text/QVFilePanel.h"
#include "tests/app_ui/saved_result_round_trip.h"

using namespace saved_result_testing;

TEST_F(SavedResultRoundTrip, TheQuitKeyEndsTheProgramWhileTheSavePanelWaitsOnAFileChooserThatNeverAnswers)
{
    FakeFileChooserPortal portal({}, 3, FakeFileChooserPortal::Answers::Never);
    ASSERT_TRUE(portal.isRegistered());
    QPointer<QVSVResultPanel> window = searchAndWait();
    ASSERT_TRUE(window);
    menus->installInto(window->panel());  // as the program's menu-bar installer does
    QApplication::setActiveWindow(window->panel());
    ASSERT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
    menus->menuNeedsUpdate(menus->outlets().fileMenu);
    menus->outlets().saveResultItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 1; }, 10000)) << "the chooser was asked";
    ASSERT_NE(QVFilePanel::current(), nullptr);

    QWidget* focus = QApplication::focusWidget() && QApplication::focusWidget()->window() == window->panel()
                         ? QApplication::focusWidget()
                         : window->panel();
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(ApplicationTerminatedNow()) << "Ctrl+Q did not reach Quit";
    EXPECT_EQ(QVFilePanel::current(), nullptr) << "the panel ended with Quit";
    EXPECT_TRUE(waitUntil([&] { return portal.closed().contains(portal.asked().front().handle); }, 5000))
        << "the chooser's request was closed";
    EXPECT_TRUE(waitUntil([&] { return search.isNull() || !search->window()->isVisible(); }, 5000)) << "Quit closes the window";
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000)) << "the result window stays";
    EXPECT_TRUE(window.isNull() || !window->findChild<QFileDialog*>()) << "no panel of ours came instead";
}

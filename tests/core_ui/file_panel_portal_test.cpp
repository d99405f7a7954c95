// The program's file panels over the desktop's file chooser portal: a portal that takes a request and
// never answers (its panel back end missing or hung) does not keep the window, and what a panel has to
// say reaches the portal's panel.
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "tests/common/fake_portal.h"
#include "tests/common/file_panels.h"
#include "tests/common/test_support.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A document window whose File menu and button ask where to save; it keeps each panel's answer.
class SavingWindow : public QWidget {
public:
    SavingWindow()
    {
        auto* layout = new QVBoxLayout(this);
        menuBar = new QMenuBar(this);
        layout->setMenuBar(menuBar);
        fileMenu = menuBar->addMenu(QStringLiteral("File"));
        saveItem = fileMenu->addAction(QStringLiteral("Save…"));
        saveButton = new QPushButton(QStringLiteral("Save…"), this);
        layout->addWidget(saveButton);
        QObject::connect(saveItem, &QAction::triggered, this, [this] { askWhereToSave(); });
        QObject::connect(saveButton, &QPushButton::clicked, this, [this] { askWhereToSave(); });
        resize(400, 300);
        show();
        QApplication::setActiveWindow(this);
    }
    void askWhereToSave()
    {
        QVFilePanel::Request request;
        request.mode = QVFilePanel::Mode::SaveFile;
        request.window = this;
        request.suggestedName = QStringLiteral("notes.txt");
        request.suffixes = {QStringLiteral("txt")};
        const qsizetype asked = answers.size();
        answers.append(QStringList{QStringLiteral("no answer yet")});
        QVFilePanel::ask(std::move(request), [this, asked](const QStringList& chosen) { answers[asked] = chosen; });
    }
    // File ▸ Save… with the mouse.
    void chooseSaveInMenu()
    {
        QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(fileMenu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return fileMenu->isVisible(); }, 3000)) << "the File menu opened";
        QTest::mouseClick(fileMenu, Qt::LeftButton, {}, fileMenu->actionGeometry(saveItem).center());
    }

    QMenuBar* menuBar = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* saveItem = nullptr;
    QPushButton* saveButton = nullptr;
    QList<QStringList> answers;  // one per panel asked, in order
};

TEST(FilePanelOverPortal, AHungPortalRequestIsClosedByEscapeOrAnotherSaveAndOurOwnPanelIsOffered)
{
    FakeFileChooserPortal portal({}, 3, FakeFileChooserPortal::Answers::Never);
    ASSERT_TRUE(portal.isRegistered());
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("hung-portal"));
    enum class Road { Escape, SecondSave };
    for (const Road road : {Road::Escape, Road::SecondSave}) {
        SCOPED_TRACE(road == Road::Escape ? "Escape" : "a second Save…");
        const qsizetype before = portal.asked().size();
        SavingWindow window;
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.asked().size() == before + 1; }, 5000)) << "the portal was asked";
        const QString request = portal.asked().last().handle;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing modal holds the window while the portal is asked";

        // What the window is held against, as under a sheet: a click on its content does nothing.
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        EXPECT_EQ(window.answers.size(), 1);
        if (road == Road::Escape)
            QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        else
            window.chooseSaveInMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.closed().contains(request); }, 5000))
            << "Request.Close was called on " << request.toStdString();
        QFileDialog* panel = testing_support::waitForFilePanel();
        ASSERT_NE(panel, nullptr) << "our own panel was offered";
        EXPECT_EQ(panel->parentWidget(), &window);
        EXPECT_EQ(portal.asked().size(), before + 1) << "the portal that kept the first request is not asked again";
        testing_support::chooseInFilePanel(panel, folder + QStringLiteral("/kept"));
        ASSERT_TRUE(testing_support::waitForFilePanelEnd());
        const QStringList saved{folder + QStringLiteral("/kept.txt")};
        if (road == Road::Escape)
            EXPECT_EQ(window.answers, QList<QStringList>{saved});
        else
            EXPECT_EQ(window.answers, (QList<QStringList>{{}, saved})) << "the first request ended unanswered";
    }
}

// A panel of no window holds every window while the portal is asked, and Escape on any of them ends that.
TEST(FilePanelOverPortal, AHungPortalRequestOfAPanelWithoutWindowEndsWithEscapeOnAnyWindow)
{
    FakeFileChooserPortal portal({}, 3, FakeFileChooserPortal::Answers::Never);
    ASSERT_TRUE(portal.isRegistered());
    SavingWindow window;
    bool offered = false;
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitFor([&] { return portal.asked().size() == 1; }, 5000))
            return;
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        if (QFileDialog* panel = testing_support::waitForFilePanel()) {
            offered = true;
            testing_support::cancelFilePanel(panel);
        }
    });
    int ended = -1;
    QVInterfaceUtilities::sharedControl().askForTypes([&](const QStringList&, int code, const QVariant&) { ended = code; },
                                                      nullptr, {QStringLiteral("txt")}, QString(), {});
    EXPECT_TRUE(offered) << "our own panel was offered";
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(portal.asked().size(), 1);
    // The Close call reaches the portal over the bus, after the panel has ended here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !portal.closed().isEmpty(); }, 5000));
    EXPECT_EQ(portal.closed(), QStringList{portal.asked().front().handle});
}

// While the portal is asked the window's shortcuts wait, all but Quit's, which reaches the program as
// on a progress panel (the quit road then ends the panel).
TEST(FilePanelOverPortal, TheQuitKeyGoesThroughWhileAHungPortalRequestHoldsTheWindow)
{
    FakeFileChooserPortal portal({}, 3, FakeFileChooserPortal::Answers::Never);
    ASSERT_TRUE(portal.isRegistered());
    SavingWindow window;
    window.saveItem->setShortcut(QKeySequence::Save);
    QAction* quit = window.fileMenu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    SetQuitItem(quit);
    int quits = 0;
    QObject::connect(quit, &QAction::triggered, &window, [&] {
        ++quits;
        if (QVFilePanel* panel = QVFilePanel::current())
            panel->cancel();
    });
    QTest::mouseClick(window.saveButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.asked().size() == 1; }, 5000)) << "the portal was asked";

    QTest::keyClick(window.saveButton, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window.answers.size(), 1) << "Save's key waits while the portal is asked";
    QTest::keyClick(window.saveButton, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Quit's key reached Quit";
    EXPECT_EQ(window.answers, QList<QStringList>{{}}) << "the panel ended unanswered";
    EXPECT_EQ(QVFilePanel::current(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.closed().contains(portal.asked().front().handle); }, 5000))
        << "the portal's request was closed";
    SetQuitItem(nullptr);
}

// The portal's panel has no room for a message: it is that panel's title, on one line.
TEST(FilePanelOverPortal, APanelsMessageIsThePortalsTitle)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("portal-folder"));
    FakeFileChooserPortal portal({folder});
    ASSERT_TRUE(portal.isRegistered());
    QWidget window;
    window.show();
    const QString chosen = QVInterfaceUtilities::chooseFolderModally(&window, QStringLiteral("Where is it?"),
                                                                     QStringLiteral("Where is it?\nIt was not found."));
    EXPECT_EQ(chosen, folder);
    ASSERT_EQ(portal.asked().size(), 1);
    EXPECT_EQ(portal.asked().front().title, QStringLiteral("Where is it? It was not found."));
    EXPECT_TRUE(portal.asked().front().options.value(QStringLiteral("directory")).toBool());
}

}  // namespace

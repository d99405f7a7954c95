// The Restore window driven by the keyboard alone, as a person opens it from a search window: Window ▸
// Restore Trashed Items… by its menu keys, Space ticks the first job, Return puts its items back; Return
// with nothing ticked leaves the window open, and Close is reached by Tab, Escape closes it.
#include "actions/QVSVMoveToTrash.h"
#include "app/ui/QVSVController.h"
#include "app/ui/QVSorvaneApp.h"
#include "platform/fileref.h"
#include "platform/prefdomain.h"
#include "platform/system.h"
#include "platform/trash.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class RestoreWindowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(pl::PreferenceDomain::filePath(pl::bundleIdentifier()));
        // The search window alone, as after a first start: no Getting Started panel over it.
        pl::PreferenceDomain stored(pl::bundleIdentifier());
        stored.setValue(QStringLiteral("Open Getting Started Panel"), false);
        ASSERT_TRUE(stored.synchronize());
        // Nothing of another test's Trash jobs: only this test's two.
        if (pl::TrashFolder trash; pl::homeTrashFolder(false, &trash) == 0)
            QDir(trash.path).removeRecursively();
        app = std::make_unique<QVSorvaneApp>();
        ASSERT_TRUE(app->finishLaunching());
        app->openFiles({});
        const QList<QVSVController*> documents = app->documentController().documents();
        ASSERT_EQ(documents.size(), 1);
        searchWindow = documents.first()->searchPanel()->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(searchWindow));

        const QString folder = testing_support::makeScratchFolder(QStringLiteral("restore-keys"));
        for (int job = 0; job < 2; ++job) {
            const QString path = folder + QStringLiteral("/job%1.txt").arg(job);
            ASSERT_TRUE(testing_support::writeFile(path, QByteArray("job ") + QByteArray::number(job)));
            trashed.append(path);
            trashOne(path, job + 1);
        }
    }
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One Trash job of one file, as a result window's would be.
    void trashOne(const QString& path, quint64 id)
    {
        QVSVMoveItem item;
        item.id = id;
        item.path = path;
        item.ref = pl::makeFSRef(path);
        item.name = QFileInfo(path).fileName();
        QVSVMoveRequest request;
        request.items = {item};
        request.isTrash = true;
        QVSVMoveToTrash engine;
        QVSVMoveSettings settings;
        settings.writeLog = false;
        settings.securityTrash = 0;
        engine.setSettings(settings);
        ASSERT_TRUE(engine.moveWithDict(request));
        engine.waitForJob();
        ASSERT_FALSE(QFileInfo::exists(path));
        QTest::qWait(5);  // each record is named by its time
    }

    // Window ▸ Restore Trashed Items…, with Alt+W and then R, in the search window.
    QDialog* openRestoreByItsMenuKeys()
    {
        searchWindow->activateWindow();
        if (!QTest::qWaitForWindowActive(searchWindow))
            return nullptr;
        QTest::keyClick(searchWindow, Qt::Key_W, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "Alt+W opens the Window menu";
            return nullptr;
        }
        QTest::keyClick(menu, Qt::Key_R);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()
                                                                && dialog->findChild<QPushButton*>(QStringLiteral("restoerBtn")))
                return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
        ADD_FAILURE() << "R opens the Restore window";
        return nullptr;
    }

    std::unique_ptr<QVSorvaneApp> app;
    app_ui_testing::ScopedAlerts alerts;
    QMainWindow* searchWindow = nullptr;
    QStringList trashed;
};

}  // namespace

TEST_F(RestoreWindowKeys, EachOpeningStartsOnTheJobsSpaceTicksTheFirstAndReturnPutsItsItemsBack)
{
    QDialog* restore = openRestoreByItsMenuKeys();
    ASSERT_TRUE(restore);
    auto* list = restore->findChild<QTableWidget*>(QStringLiteral("list"));
    auto* restoreButton = restore->findChild<QPushButton*>(QStringLiteral("restoerBtn"));
    auto* closeButton = restore->findChild<QPushButton*>(QStringLiteral("closeBtn"));
    ASSERT_TRUE(list && restoreButton && closeButton);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), list) << "the window opens on its list of jobs";
    // Closed with the mouse, which leaves the focus on Close; the next opening starts on the jobs again.
    QTest::mouseClick(closeButton, Qt::LeftButton);
    ASSERT_FALSE(restore->isVisible());
    ASSERT_EQ(openRestoreByItsMenuKeys(), restore);
    EXPECT_EQ(QApplication::focusWidget(), list);

    // Return with nothing ticked: nothing to restore, and the window stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(restore->isVisible());
    EXPECT_FALSE(QFileInfo::exists(trashed.at(0)));
    EXPECT_FALSE(QFileInfo::exists(trashed.at(1)));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(restore->isVisible());
    EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Checked) << "Space ticks the first job";
    EXPECT_EQ(list->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(restoreButton->isEnabled());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 1; }, 10000)) << "Return restores the ticked job";
    // The first row is the job listed first: one of the two files is back, the other still in the Trash.
    const int back = int(QFileInfo::exists(trashed.at(0))) + int(QFileInfo::exists(trashed.at(1)));
    EXPECT_EQ(back, 1);
    EXPECT_TRUE(restore->isVisible()) << "the window says what came back";
}

TEST_F(RestoreWindowKeys, CloseIsReachedByTabAndEscapeClosesTheWindow)
{
    QDialog* restore = openRestoreByItsMenuKeys();
    ASSERT_TRUE(restore);
    auto* closeButton = restore->findChild<QPushButton*>(QStringLiteral("closeBtn"));
    ASSERT_TRUE(closeButton);
    for (int step = 0; step < 4 && QApplication::focusWidget() != closeButton; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), closeButton) << "Tab reaches Close";
    QTest::keyClick(closeButton, Qt::Key_Space);
    EXPECT_FALSE(restore->isVisible()) << "Space presses the focused Close";

    restore = openRestoreByItsMenuKeys();
    ASSERT_TRUE(restore);
    EXPECT_EQ(QApplication::focusWidget(), restore->findChild<QTableWidget*>(QStringLiteral("list")))
        << "each opening starts on the list again";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(restore->isVisible());
    EXPECT_FALSE(QFileInfo::exists(trashed.at(0))) << "nothing was restored";
    EXPECT_FALSE(QFileInfo::exists(trashed.at(1)));
}


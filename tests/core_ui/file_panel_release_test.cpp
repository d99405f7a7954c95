/*
 * Checks when a cancelled save panel is really deleted. The status call behind folder lookups is
 * replaced by one that can stall on a chosen folder, and a guarded pointer then shows whether the
 * panel object is gone or still held. Each case opens a panel, types a path into another folder,
 * raises its flags and cancels.
 */
#include "core/files/QVPathLook.h"
#include "core/ui/ui_text/QVFilePanel.h"
#include "tests/common/file_panels.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// The panel's own thread and folder watches end with it once the folders it went to answer; while one of
// them is silent it is kept, so that deleting it never waits on that volume.
TEST(FilePanelAfterItsEnd, IsDeletedOnceItsFoldersAnswerAndKeptWhileOneIsSilent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString typedInto = folder.path() + QStringLiteral("/Held");
    ASSERT_TRUE(QDir().mkpath(typedInto));
    // Atomic because lookups may read the flags on another thread while the test changes them.
    std::atomic<bool> silent{false};
    std::atomic<bool> typedSilent{false};
    path_look::setStatusCallForTests([&, path = folder.path()](const QString& looked) {
        if ((silent && looked == path) || (typedSilent && looked == typedInto))
            std::this_thread::sleep_for(std::chrono::milliseconds(QVFilePanel::kLookBudgetMs + 1500));
        QFileInfo info(looked);
        return path_look::Status{info.exists(), info.isDir()};
    });
    QWidget window;
    window.resize(400, 300);
    window.show();

    const struct {
        const char* name;
        bool folderSilent;
        bool typedFolderSilent;
    } cases[] = {{"every folder answering", false, false},
                 {"its folder silent at its end", true, false},
                 {"a folder typed in its name field silent at its end", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool silentAtItsEnd = c.folderSilent || c.typedFolderSilent;
        silent = false;
        typedSilent = false;
        QVFilePanel::Request request;
        request.mode = QVFilePanel::Mode::SaveFile;
        request.window = &window;
        request.folder = folder.path();
        request.suggestedName = QStringLiteral("notes.txt");
        QVFilePanel::ask(std::move(request), [](const QStringList&) {});
        // QPointer turns null when the panel is destroyed, which is what the checks below observe.
        const QPointer<QFileDialog> panel = waitForFilePanel();
        ASSERT_TRUE(panel) << "the panel was shown";
        if (auto* edit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            edit->clear();
            QTest::keyClicks(edit, typedInto + QStringLiteral("/notes.txt"));
        }
        // Raised only now, so that the panel opens with both folders answering and the silence
        // falls on its end.
        silent = c.folderSilent;
        typedSilent = c.typedFolderSilent;
        cancelFilePanel(panel);
        ASSERT_TRUE(waitForFilePanelEnd());
        if (silentAtItsEnd) {
            // A lookup stalled since the flag was raised sleeps for the budget plus 1500 ms, so
            // this check, at the budget plus 500 ms, comes about a second before it can answer.
            QTest::qWait(QVFilePanel::kLookBudgetMs + 500);
            EXPECT_TRUE(panel) << "kept while its folder does not answer";
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 5000)) << "deleted once its folder answered";
        }
    }
    // The installed lambda refers to this test's local flags, so it must not stay behind after
    // they go.
    path_look::setStatusCallForTests({});
}

}  // namespace

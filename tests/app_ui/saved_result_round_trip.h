// The round of a result window saved from File > Save Result… and opened again, for the tests of
// saved results: the window with its search, the save through the menu and its panel, the opening,
// and volumes that do not answer.
#pragma once
#include "actions/ui/QVSVResultListActions.h"
#include "app/documents/SavedResultFile.h"
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "app/documents/SavedResultItems.h"
#include "app/menus/QVSVWindowRegistry.h"
#include "app/ui/QVSVApplicationMenus.h"
#include "app/ui/QVSVController.h"
#include "app/ui/documents/QVSVSavedResult.h"
#include "app/ui/QVSorvaneApp.h"
#include "baskets/QVSVBasketContentRecord.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "core/state/ApplicationState.h"
#include "platform/catalog.h"
#include "platform/checkedfilewriter.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/volumetraits.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultToolbar.h"
#include "results/ui/QVSVResultPanel.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchPanel.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/fake_portal.h"
#include "tests/common/file_panels.h"
#include "tests/common/silent_folder.h"
#include "core/files/QVPathLook.h"
#include "tests/results/results_support.h"
#include "ui_MainMenu.h"
#include "ui_ResultPanel.h"
#include "ui_SearchPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace saved_result_testing {

using namespace results_testing;


inline QVSVResultPanel* resultWindow(const QVSVSearchRoad::ResultWindowEntry& entry)
{
    return dynamic_cast<QVSVResultPanel*>(entry.window.get());
}

inline QStringList titles(const app_ui_testing::RecordingAlerts& alerts)
{
    QStringList shown;
    for (const auto& alert : alerts.shown)
        shown.append(alert.title);
    return shown;
}

// Whether an alert's title says found items are gone ("The location … cannot be found.", "N found items
// cannot be found.").
inline bool isNoticeOfGoneItems(const QString& title)
{
    for (const char* key : {"No_items_at_paths", "No_item_at_path_sing"}) {
        const QStringList around = pl::localizedString(QString::fromLatin1(key), QStringLiteral("Errors")).split(QStringLiteral("%@"));
        if (around.size() == 2 && title.startsWith(around[0]) && title.endsWith(around[1]))
            return true;
    }
    return false;
}

inline QString errorsText(const QString& key, const QStringList& names = {})
{
    QString text = pl::localizedString(key, QStringLiteral("Errors"));
    for (const QString& name : names)
        text.replace(text.indexOf(QStringLiteral("%@")), 2, name);
    return text;
}

// The bytes this process has read from files so far (rchar of /proc/self/io).
inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// An entry naming path as a document may: with or without the identity a save records. A name that is
// no item gets the record a document from elsewhere could hold for it.
inline saved_result::FoundItemEntry entryNaming(const QString& path, int32_t group, bool withIdentity)
{
    pl::FSRef ref = pl::makeFSRef(path);
    if (!ref.valid) {
        ref.setPath(path);
        ref.valid = true;
    }
    saved_result::FoundItemEntry entry;
    entry.alias = pl::makeAliasRecord(ref);
    if (withIdentity)
        entry.identity = saved_result::identityOf(ref);
    entry.groupCount = group;
    entry.itemsInGroup = 9;
    return entry;
}

// How long a stood-in volume holds a call at most: a worker the code waits for on the window's thread
// then comes back, so that the fault shows as a failed test and not as one that never ends.
inline constexpr auto kHungAtMost = std::chrono::seconds(20);

// The volume whose items' status never answers: every look at the status of a file under root made
// off the window's thread waits until the test lets it go.
class HungStatus {
public:
    explicit HungStatus(const QString& root) : state_(std::make_shared<State>())
    {
        pl::setFileAccessWatcher([state = state_, under = QFile::encodeName(root)](pl::FileAccess access, const QByteArray& path) {
            if (access != pl::FileAccess::Status || !path.startsWith(under) || QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            std::unique_lock guard(state->lock);
            state->stuck = true;
            ++state->waiting;
            state->wake.wait_for(guard, kHungAtMost, [&] { return state->letGo; });
            --state->waiting;
            state->answered = true;
            state->wake.notify_all();
        });
    }
    ~HungStatus()
    {
        // The watcher goes only once no worker is inside it.
        std::unique_lock guard(state_->lock);
        state_->letGo = true;
        state_->wake.notify_all();
        state_->wake.wait(guard, [&] { return state_->waiting == 0; });
        guard.unlock();
        pl::setFileAccessWatcher({});
    }
    bool isStuck() const
    {
        std::lock_guard guard(state_->lock);
        return state_->stuck;
    }
    // A look it held has come back (let go, or held the longest it holds).
    bool hasAnswered() const
    {
        std::lock_guard guard(state_->lock);
        return state_->answered;
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable wake;
        bool stuck = false;
        bool answered = false;
        bool letGo = false;
        int waiting = 0;
    };
    std::shared_ptr<State> state_;
};

// The folder of a document on a volume that does not answer: the whole-file write of path waits at its
// open until the test lets it go, then goes on as written.
class HungDocumentFolder {
public:
    explicit HungDocumentFolder(const QString& path) : state_(std::make_shared<State>())
    {
        pl::checked_write_faults::setOpenHook([state = state_, path](const QString& opened) {
            if (opened != path)
                return;
            std::unique_lock guard(state->lock);
            state->stuck = true;
            ++state->waiting;
            state->wake.wait_for(guard, kHungAtMost, [&] { return state->letGo; });
            --state->waiting;
            ++state->answered;
            state->wake.notify_all();
        });
    }
    ~HungDocumentFolder()
    {
        answer();
        pl::checked_write_faults::clear();
    }
    bool isStuck() const
    {
        std::lock_guard guard(state_->lock);
        return state_->stuck;
    }
    // The volume answers: every write held goes on; true once each has left the hold.
    bool answer()
    {
        std::unique_lock guard(state_->lock);
        state_->letGo = true;
        state_->wake.notify_all();
        return state_->wake.wait_for(guard, kHungAtMost, [&] { return state_->waiting == 0; });
    }
    int answered() const
    {
        std::lock_guard guard(state_->lock);
        return state_->answered;
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable wake;
        bool stuck = false;
        bool letGo = false;
        int waiting = 0;
        int answered = 0;
    };
    std::shared_ptr<State> state_;
};

struct SavedResultRoundTrip : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs{{{"Is basic search", false},
                                          {"Open Result Tip Panel", false},
                                          {"Ask Close Window", false},
                                          {"Ask Delete Basket", false},
                                          {"Show Saved Info", true},
                                          {"Last Criteria Used", duplicateCriteria()}}};
    app_ui_testing::ScopedAlerts alerts;
    QVSVDocumentController documents;
    std::unique_ptr<QVSVApplicationMenus> menus;
    QPointer<QVSVSearchPanel> search;  // Quit closes it
    QString root;
    QString documentPath;
    QString savePanelOpenedIn;

    void SetUp() override
    {
        QVSVApplicationMenus::Commands commands;
        commands.saveResult = [this] { documents.saveResultOfKeyWindow(); };
        commands.quit = [] { QVSorvaneApp::quitIfEveryWindowCloses(); };
        menus = std::make_unique<QVSVApplicationMenus>(std::move(commands));
        root = makeTree({{"a/one.txt", QByteArray(100, 'x')}, {"b/one.txt", QByteArray(100, 'x')},
                         {"c.bin", QByteArray(200, 'y')},     {"d.bin", QByteArray(200, 'y')},
                         {"e.bin", QByteArray(200, 'y')},     {"lonely.txt", QByteArray(50, 'q')}});
        documentPath = testing_support::makeScratchFolder("documents") + "/kept.svli";
        search = documents.newDocument()->searchPanel();
        ASSERT_TRUE(waitUntil([&] { return search->criteriaHosting() && search->criteriaHosting()->isBuilt(); }, 10000));
        search->searchRoad()->setListToScan([this](QVariantMap& request, bool) {
            request.insert(scan_list_keys::listToScan, QVariantList{testing_support::folderLocation(root)});
            return true;
        });
    }
    void TearDown() override
    {
        if (search) {
            for (const auto& entry : road().resultWindows())
                if (QVSVResultPanel* window = resultWindow(entry))
                    window->panel()->close();
            waitUntil([&] { return road().resultWindows().empty(); }, 5000);
            search->window()->close();
        }
        SetApplicationTerminatedNow(false);
        // The closed windows go on the next turns of the event loop, not in the application's own end.
        waitUntil([] { return false; }, 300);
    }
    QVSVSearchRoad& road() { return search->searchRoad()->road(); }
    // Writes at path a document of these entries, with the settings of the saved document at from.
    static void writeDocument(const QString& path, const std::vector<saved_result::FoundItemEntry>& entries,
                              const QString& from)
    {
        QFile saved(from);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(saved.readAll());
        ASSERT_TRUE(read);
        const QByteArray data = saved_result::documentData(entries, saved_result::basketsSettingsToMap(read->baskets),
                                                           saved_result::windowSettingsToMap(read->window), nullptr);
        ASSERT_FALSE(data.isEmpty());
        ASSERT_TRUE(testing_support::writeFile(path, data));
    }
    static std::shared_ptr<QVSVBasketController> basketTitled(QVSVBasketCntrl& column, const QString& title)
    {
        for (int i = 0; i < column.basketsCount(); ++i)
            if (column.basketTitleAtIndex(i) == title)
                return column.basketAtIndex(i);
        return nullptr;
    }
    // Other bytes of the same size written into the file itself (same inode), with a modification time
    // that is surely another one than the saved, or (keepingTime) with the saved one put back.
    static void rewriteInPlace(const QString& path, const QByteArray& bytes, bool keepingTime = false)
    {
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        const struct timespec times[2] = {before.st_atim,
                                          {before.st_mtim.tv_sec + (keepingTime ? 0 : 7), before.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        if (pl::inodeNumbersLastAt(path))
            ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
    }
    // The index of the column's basket of all but one item of each group, once the column rests; -1 when none.
    static int allButOneIndex(QVSVBasketCntrl& baskets)
    {
        EXPECT_TRUE(waitUntil([&] { return !baskets.isWorking(); }, 10000));
        const std::shared_ptr<QVSVBasketController> allButOne =
            basketTitled(baskets, QStringLiteral("All but one item of each duplicate group"));
        for (int index = 0; allButOne && index < baskets.basketsCount(); ++index)
            if (baskets.basketAtIndex(index) == allButOne)
                return index;
        return -1;
    }
    // The user clicks the basket's row; true once it is selected and the column and the list rest.
    static bool clickBasket(QVSVBasketCntrl& baskets, QVSVResultList& list, int index)
    {
        QListWidget* rows = baskets.basketList();
        auto* row = qobject_cast<QVSVBasketSuperview*>(rows->itemWidget(rows->item(index)));
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->hilightRect().center());
        return waitUntil([&] { return baskets.currSelected() == index && !baskets.isWorking() && list.jobDidTerminate(); }, 10000);
    }
    static void trashWithTheWindow(QVSVResultList& list)
    {
        QVSVResultListActions* actions = list.moveActions();
        actions->setQuestions(nullptr);
        ASSERT_TRUE(list.trashAction());
        actions->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    }
    QVSVResultPanel* lastWindow() { return resultWindow(road().resultWindows().back()); }
    static QVSVBasketCntrl& column(QVSVResultPanel* window) { return *dynamic_cast<QVSVBasketCntrl*>(window->basketCntrl()); }

    QVSVResultPanel* searchAndWait()
    {
        const size_t before = road().resultWindows().size();
        QPushButton* button = search->outlets().searchBtn;
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }, 10000));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] {
            const auto windows = road().resultWindows();
            return windows.size() == before + 1 && resultWindow(windows.back())->showWindowTerminated()
                   && !column(resultWindow(windows.back())).isWorking();
        }, 60000));
        return lastWindow();
    }

    // File > Save Result… on the key result window, then the save panel's OK; answers once the save ended.
    QVSVSavedResult* saveThroughMenu(QVSVResultPanel* window, const QString& path, std::function<void(QVSVSavedResult&)> beforeOK = {})
    {
        std::unique_ptr<QSignalSpy> ended;
        QVSVSavedResult* saver = startSaveThroughMenu(window, path, [&](QVSVSavedResult& job) {
            if (beforeOK)
                beforeOK(job);
            ended = std::make_unique<QSignalSpy>(&job, &QVSVSavedResult::jobDidEnd);
        });
        if (saver)
            EXPECT_TRUE(waitUntil([&] { return ended->count() == 1; }, 30000));
        return saver;
    }
    // The same, answering as soon as the panel's OK was pressed.
    QVSVSavedResult* startSaveThroughMenu(QVSVResultPanel* window, const QString& path, std::function<void(QVSVSavedResult&)> beforeOK = {})
    {
        window->panel()->activateWindow();
        QApplication::setActiveWindow(window->panel());
        // Save Result waits for the window's own jobs (folder sizes, a sort) to end.
        EXPECT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
        menus->menuNeedsUpdate(menus->outlets().fileMenu);
        EXPECT_TRUE(menus->outlets().saveResultItem->isEnabled());
        menus->outlets().saveResultItem->trigger();
        QFileDialog* panel = testing_support::waitForFilePanel();
        EXPECT_TRUE(panel && panel->objectName() == "saveResultPanel" && panel->parentWidget() == window->panel()
                    && panel->windowModality() == Qt::WindowModal);
        if (panel)
            savePanelOpenedIn = panel->directory().absolutePath();
        auto* saver = window->findChild<QVSVSavedResult*>();
        if (!panel || !saver)
            return nullptr;
        if (beforeOK)
            beforeOK(*saver);
        // Replacing a file is confirmed first: the test says yes.
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    if (QAbstractButton* yes = box->defaultButton())
                        yes->click();
        });
        confirm.start(20);
        testing_support::chooseInFilePanel(panel, path);  // the whole path typed, then the panel's OK
        EXPECT_TRUE(waitUntil([&] { return saver->isWorking() || QVFilePanel::current() == nullptr; }, 10000));
        // Replacing a file is the panel's question, asked before the save: the tests count what the save says.
        const QString replacing = pl::localizedString(QVFilePanel::kReplaceKey, QStringLiteral("Errors")).section("%@", 1);
        alerts.alerts().shown.removeIf([&](const auto& shown) { return shown.title.endsWith(replacing); });
        return saver;
    }

    // Opens the document as a file manager or `Sorvane FILE` does; answers the restored window.
    QVSVResultPanel* openAndWait(const QString& path, QVSVSavedResult::Outcome* outcome = nullptr)
    {
        const size_t before = road().resultWindows().size();
        EXPECT_TRUE(documents.openDocumentWithContentsOfFile(path));
        QPointer<QVSVSavedResult> restore = documents.findChild<QVSVSavedResult*>();
        EXPECT_TRUE(restore);
        if (!restore)
            return nullptr;
        QSignalSpy ended(restore.data(), &QVSVSavedResult::jobDidEnd);
        QObject::connect(restore.data(), &QVSVSavedResult::jobDidEnd, [outcome, job = restore.data()] {
            if (outcome)
                *outcome = job->outcome();
        });
        EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }, 60000));
        EXPECT_TRUE(waitUntil([&] { return restore.isNull(); }, 5000)) << "one restore object per restore, gone at its end";
        if (road().resultWindows().size() != before + 1)
            return nullptr;
        QVSVResultPanel* window = lastWindow();
        EXPECT_TRUE(waitUntil([&] { return window->showWindowTerminated(); }, 10000));
        return window;
    }
};

// Sets flag once the calling thread has ended (its thread-local objects destroyed).
inline void setWhenThisThreadEnds(std::shared_ptr<std::atomic<bool>> flag)
{
    struct AtThreadEnd {
        std::shared_ptr<std::atomic<bool>> flag;
        ~AtThreadEnd()
        {
            if (flag)
                flag->store(true);
        }
    };
    thread_local AtThreadEnd atEnd;
    atEnd.flag = std::move(flag);
}

}  // namespace saved_result_testing

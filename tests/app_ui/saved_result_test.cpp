// Saving a result window from File > Save Result… and opening the document again: the same groups,
// flags and manual baskets, the items that are gone counted in one alert, Stop and damaged documents.
#include "tests/app_ui/saved_result_round_trip.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace saved_result_testing;

TEST_F(SavedResultRoundTrip, TheSameGroupsFlagsAndManualBasketsComeBackAndTheGoneItemIsReportedOnce)
{
    QVSVResultPanel* saved = searchAndWait();
    QVSVFoundItemsController& model = *saved->resultList()->foundItemsCntrl();
    ASSERT_EQ(groupedPaths(model, root), QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    QVSVFoundItemList flagged;
    QVSVFoundItemList keep;
    for (const QVSVFoundItemPtr& item : model.allItems()) {
        const QString path = item->storedRef().path();
        if (path.endsWith("b/one.txt"))
            item->setUserFlagValue(true), flagged.push_back(item);
        if (path.endsWith("a/one.txt") || path.endsWith("d.bin"))
            keep.push_back(item);
    }
    QVSVBasketCntrl& savedColumn = column(saved);
    const int manual = savedColumn.newManualBasket("Keep these");
    std::unique_ptr<QMimeData> drag(QVSVBasketCntrl::mimeDataForItems(saved->windowId(), keep));
    ASSERT_TRUE(savedColumn.dropItems(drag.get(), manual));
    const int basketsBefore = savedColumn.basketsCount();
    const QString savedTitle = saved->panel()->windowTitle();

    QVSVSavedResult* saver = saveThroughMenu(saved, documentPath);
    ASSERT_TRUE(saver);
    EXPECT_TRUE(saver->outcome().written);
    EXPECT_EQ(saver->outcome().saved, 5);
    EXPECT_TRUE(QFileInfo::exists(documentPath));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << titles(alerts.alerts()).join("; ").toStdString();
    EXPECT_FALSE(saver->progress().panel()->isVisible()) << "a short save shows no panel";

    // A file gone and one rewritten since the save: the gone one is not found, told in one alert; the
    // rewritten one is still the file that was saved, but no copy of anything any more.
    ASSERT_TRUE(QFile::remove(root + "/c.bin"));
    rewriteInPlace(root + "/e.bin", QByteArray(200, 'z'));
    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, saved);
    EXPECT_EQ(outcome.notFound, 1u);
    QVSVFoundItemsController& back = *restored->resultList()->foundItemsCntrl();
    // The pair and the two that are no copies any more (each in no group).
    EXPECT_EQ(groupedPaths(back, root), QStringList({"a/one.txt,b/one.txt", "d.bin,e.bin"}));
    for (const QVSVFoundItemPtr& item : back.allItems())
        EXPECT_EQ(item->groupCount() == 0, item->storedRef().path().endsWith(".bin")) << item->storedRef().path().toStdString();
    EXPECT_EQ(restored->panel()->windowTitle(), savedTitle);
    for (const QVSVFoundItemPtr& item : back.allItems())
        EXPECT_EQ(item->userFlag(), item->storedRef().path().endsWith("b/one.txt")) << item->storedRef().path().toStdString();

    QVSVBasketCntrl& restoredColumn = column(restored);
    ASSERT_EQ(restoredColumn.basketsCount(), basketsBefore);
    const int last = restoredColumn.basketsCount() - 1;
    EXPECT_TRUE(restoredColumn.isBasketManualAtIndex(last));
    EXPECT_EQ(restoredColumn.basketTitleAtIndex(last), "Keep these");
    QStringList inBasket;
    for (const QVSVFoundItemPtr& item : restoredColumn.manualItemsAtIndex(last))
        inBasket.append(item->storedRef().path().mid(root.size() + 1));
    inBasket.sort();
    EXPECT_EQ(inBasket, QStringList({"a/one.txt", "d.bin"}));
    // The all-items basket counts the items it lists; the item not found is counted as removed.
    const QVSVBasketTotals::Values all = restoredColumn.basketAtIndex(0)->totals().values();
    EXPECT_EQ(all.count, 4);
    EXPECT_EQ(all.removedCount, 1);

    EXPECT_EQ(titles(alerts.alerts()),
              QStringList({errorsText("savedItemsNotFoundSing", {"1"}), errorsText("restoredSavedItemsInfo")}));
}

// Items found gone are said in the window's alert while the window is open; once it has closed, nothing
// of its items is said: neither what a check found just before the close, whose alert had not come yet,
// nor what a check asked before the close finds after it.
TEST_F(SavedResultRoundTrip, AWindowClosedBeforeItsLooksEndSaysNothingOfItsGoneItems)
{
    QVSVResultPanel* window = searchAndWait();
    std::map<QString, QVSVFoundItemPtr> items;
    for (const QVSVFoundItemPtr& item : window->resultList()->foundItemsCntrl()->allItems())
        items[item->storedRef().path().mid(root.size() + 1)] = item;
    ASSERT_EQ(items.size(), 5u);
    const QString goneOne = errorsText("No_item_at_path_sing", {pl::displayPath(root + "/c.bin")});
    const auto goneAlerts = [&] {
        QStringList gone;
        for (const QString& title : titles(alerts.alerts()))
            if (isNoticeOfGoneItems(title))
                gone.append(title);
        return gone.join(" | ").toStdString();
    };

    // Open: the window's own look (asked as a row is drawn) finds the file gone and says so.
    ASSERT_TRUE(QFile::remove(root + "/c.bin"));
    items["c.bin"]->path();
    ASSERT_TRUE(waitUntil([&] { return !goneAlerts().empty(); }, 10000));
    EXPECT_EQ(goneAlerts(), goneOne.toStdString());

    // A look that has just found d.bin gone, its alert not yet shown, and one asked for e.bin that has not
    // begun: the window closes before either is shown.
    ASSERT_TRUE(QFile::remove(root + "/d.bin"));
    ASSERT_TRUE(QFile::remove(root + "/e.bin"));
    std::thread([item = items["d.bin"]] { item->checkedPath(); }).join();
    items["e.bin"]->path();
    window->panel()->close();
    ASSERT_TRUE(waitUntil([&] { return road().resultWindows().empty(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return items["e.bin"]->recordedPath().isEmpty(); }, 10000)) << "the look at e.bin ended";
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(goneAlerts(), goneOne.toStdString());
}

// A save that ends while its progress panel is being shown (showing it turns the event loop): the panel
// goes with the save, and Quit afterwards is not held by a modal panel left up.
TEST_F(SavedResultRoundTrip, ASaveEndingAsItsPanelIsShownTakesThePanelDown)
{
    QVSVResultPanel* window = searchAndWait();
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The panel's showing lets the held save go on and waits until its worker has ended, its end then
    // on its way to the window's thread.
    struct AtShow : QObject {
        std::shared_ptr<std::atomic<bool>> released, ended;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show && !released->exchange(true)) {
                QElapsedTimer waited;
                waited.start();
                while (!ended->load() && waited.elapsed() < 10000)
                    QThread::msleep(2);
            }
            return false;
        }
    } atShow;
    atShow.released = released;
    atShow.ended = ended;
    QVSVSavedResult* saver = saveThroughMenu(window, documentPath, [&](QVSVSavedResult& job) {
        job.progress().panel()->installEventFilter(&atShow);
        job.setBeforeWriteHook([released, ended] {
            setWhenThisThreadEnds(ended);
            QElapsedTimer waited;
            waited.start();
            while (!released->load() && waited.elapsed() < 20000)
                QThread::msleep(2);
        });
    });
    ASSERT_TRUE(saver);
    saver->setBeforeWriteHook({});
    ASSERT_TRUE(ended->load()) << "the panel was never shown";
    EXPECT_TRUE(saver->outcome().written);
    EXPECT_FALSE(saver->progress().panel()->isVisible()) << "the panel stays up after the save";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SavedResultRoundTrip, StopWritesNothingAndKeepsTheOlderFile)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(testing_support::writeFile(documentPath, "the older document"));
    QVSVSavedResult* saver = saveThroughMenu(window, documentPath, [](QVSVSavedResult& job) {
        // Stop pressed while the file is about to be written.
        job.setBeforeWriteHook([&job] { job.basketsDidTerminated(); });
    });
    ASSERT_TRUE(saver);
    EXPECT_TRUE(saver->outcome().stopped);
    EXPECT_FALSE(saver->outcome().written);
    QFile file(documentPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the older document"));
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << "Stop is the user's own choice";

    // The window's one saving object saves again, to the end this time.
    saver->setBeforeWriteHook({});
    EXPECT_EQ(saveThroughMenu(window, documentPath), saver);
    EXPECT_TRUE(saver->outcome().written);
}

// Save Result over an older document where the volume is full: first where the writer is told to fail
// as a full volume does (anywhere), then on a real full volume (where the test may mount one).
TEST_F(SavedResultRoundTrip, ASaveOntoAFullVolumeKeepsTheOlderDocumentByteEqualAndTheWindowSaysWhy)
{
    QVSVResultPanel* window = searchAndWait();
    const QByteArray older(654, 'd');
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    auto saveAndCheck = [&](const QString& path) {
        SCOPED_TRACE(path.toStdString());
        alerts.alerts().shown.clear();
        QVSVSavedResult* saver = saveThroughMenu(window, path);
        ASSERT_TRUE(saver);
        EXPECT_FALSE(saver->outcome().written);
        EXPECT_EQ(saver->outcome().error, noSpace);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), older);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter("sorvane"), QStringList())
            << "no temporary is left";
        ASSERT_EQ(alerts.alerts().shown.size(), 1);
        EXPECT_EQ(alerts.alerts().shown.front().title, errorsText("savedResultNotWritten", {QFileInfo(path).fileName(), noSpace}));
        EXPECT_EQ(alerts.alerts().shown.front().message, errorsText("savedResultNotWrittenFullMess"));
    };
    ASSERT_TRUE(testing_support::writeFile(documentPath, older));
    {
        app_ui_testing::HeldWrite watched(documentPath);
        watched.release();  // only watched: the document is written on the save job's worker
        pl::checked_write_faults::failAt(pl::checked_write_faults::Step::Sync, 1, ENOSPC);
        saveAndCheck(documentPath);
        EXPECT_TRUE(watched.reached());
        EXPECT_FALSE(watched.openedOnMainThread());
    }
    pl::checked_write_faults::clear();

    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small full volume needs root; the fault above covers the same road";
    const QString volume = testing_support::makeScratchFolder("full-volume");
    if (::mount("tmpfs", pl::encodeNativePath(volume).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    const QString onVolume = volume + "/kept.svli";
    ASSERT_TRUE(testing_support::writeFile(onVolume, older));
    QFile filler(volume + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
    }
    filler.close();
    saveAndCheck(onVolume);
    ::umount2(pl::encodeNativePath(volume).constData(), MNT_DETACH);
}

// Save Result over a document on a volume that keeps no modes, owners, times or attributes (a FAT stick,
// many shares): saved, and saved again.
TEST_F(SavedResultRoundTrip, OnAVolumeThatKeepsNoModesADocumentIsSavedOverAgainAndAgain)
{
    RefusingVolume volume(QStringLiteral("chmod,chown,utimens,xattr"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    QVSVResultPanel* window = searchAndWait();
    const QString onVolume = volume.filePath(QStringLiteral("kept.svli"));
    ASSERT_TRUE(testing_support::writeFile(onVolume, "the older document"));
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        alerts.alerts().shown.clear();
        QVSVSavedResult* saver = saveThroughMenu(window, onVolume);
        ASSERT_TRUE(saver);
        EXPECT_TRUE(saver->outcome().written) << saver->outcome().error.toStdString();
        EXPECT_EQ(titles(alerts.alerts()), QStringList());
        QFile file(onVolume);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("<key>foundItems</key>"));
    }
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.svli")});
}

// A document the user may change, in a folder where they may not create files: Save Result cannot put a
// new file beside it and does not write over it. The document stays byte for byte and the window says the
// folder's permission is why, with no word of free space.
TEST_F(SavedResultRoundTrip, ADocumentInAFolderWhereNoFileMayBeMadeStaysWholeAndTheWindowNamesTheFoldersPermission)
{
    RefusingVolume volume(QStringLiteral("createin=Shut"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    const QByteArray older(654, 'd');
    ASSERT_TRUE(QDir().mkpath(volume.backingPath(QStringLiteral("Shut"))));
    ASSERT_TRUE(testing_support::writeFile(volume.backingPath(QStringLiteral("Shut/kept.svli")), older));
    const QString shut = volume.filePath(QStringLiteral("Shut"));
    const QString document = shut + QStringLiteral("/kept.svli");
    QVSVResultPanel* window = searchAndWait();
    alerts.alerts().shown.clear();
    QVSVSavedResult* saver = saveThroughMenu(window, document);
    ASSERT_TRUE(saver);
    EXPECT_FALSE(saver->outcome().written);
    const QString cause = QStringLiteral("you have no permission to create files in the folder “%1”").arg(pl::displayPath(shut));
    EXPECT_EQ(saver->outcome().error, cause);
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), older);
    EXPECT_EQ(QDir(shut).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.svli")});
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_EQ(alerts.alerts().shown.front().title, errorsText("savedResultNotWritten", {QStringLiteral("kept.svli"), cause}));
    EXPECT_EQ(alerts.alerts().shown.front().message, errorsText("savedResultNotWrittenMess"));
    EXPECT_FALSE(alerts.alerts().shown.front().message.contains(QStringLiteral("space")));
}

TEST_F(SavedResultRoundTrip, TheSavePanelOpensAtHomeFirstThenInTheFolderOfTheLastSave)
{
    ASSERT_NE(QDir::current(), QDir(QDir::homePath())) << "the test runs in a working folder that is not home";
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    EXPECT_EQ(savePanelOpenedIn.toStdString(), QDir::homePath().toStdString());
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    EXPECT_EQ(savePanelOpenedIn.toStdString(), QFileInfo(documentPath).absolutePath().toStdString());
}

TEST_F(SavedResultRoundTrip, TheDesktopsFileChooserIsAskedFirstAndTheResultIsSavedWhereItAnswers)
{
    const QString target = testing_support::makeScratchFolder("portal") + "/From the chooser.svli";
    FakeFileChooserPortal portal({target});
    ASSERT_TRUE(portal.isRegistered());
    QVSVResultPanel* window = searchAndWait();
    QApplication::setActiveWindow(window->panel());
    ASSERT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
    menus->menuNeedsUpdate(menus->outlets().fileMenu);
    menus->outlets().saveResultItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(target).isFile() && !window->findChild<QVSVSavedResult*>()->isWorking(); }, 20000));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<key>foundItems</key>"));
    ASSERT_EQ(portal.asked().size(), 1);
    EXPECT_EQ(portal.asked().front().method, "SaveFile");
    EXPECT_EQ(portal.asked().front().options.value("current_name").toString(), window->panel()->windowTitle() + ".svli");
    EXPECT_EQ(window->panel()->findChild<QFileDialog*>("saveResultPanel"), nullptr) << "no panel of ours was shown";
}

TEST_F(SavedResultRoundTrip, AFolderWhoseVolumeDoesNotAnswerIsSaidSoWhileTheWindowStaysLiveAndNothingIsWritten)
{
    const QString silent = testing_support::makeScratchFolder("silent");
    SilentFolder hold(silent);
    app_ui_testing::ScopedAlerts alerts;
    QVSVResultPanel* window = searchAndWait();
    QApplication::setActiveWindow(window->panel());
    ASSERT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
    menus->menuNeedsUpdate(menus->outlets().fileMenu);
    menus->outlets().saveResultItem->trigger();
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    // The window's thread turns all along: a timer keeps firing while the look waits on the folder. On a
    // busy machine its ticks come late and merge, so what tells a held thread is the longest pause.
    qint64 longestPause = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    tick.start(50);
    testing_support::chooseInFilePanel(panel, silent + "/kept.svli");
    const QString said = pl::localizedString(QVFilePanel::kSilentVolumeMessageKey, QStringLiteral("Errors"));
    auto saidSo = [&] {
        for (const auto& shown : alerts.alerts().shown)
            if (shown.title.contains(silent) && shown.message == said)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(saidSo, 10000));
    longestPause = std::max(longestPause, sinceTick.elapsed());
    EXPECT_LT(longestPause, QVFilePanel::kLookBudgetMs / 2);
    EXPECT_GE(hold.held(), 1) << "nothing looked at the folder";
    EXPECT_TRUE(panel->isVisible()) << "the panel stays, for another folder";
    auto* saver = window->findChild<QVSVSavedResult*>();
    EXPECT_FALSE(saver && saver->isWorking());
    EXPECT_FALSE(QFileInfo::exists(silent + "/kept.svli"));
    // Another folder answers: the result is saved there.
    testing_support::chooseInFilePanel(panel, documentPath);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(documentPath).isFile() && !window->findChild<QVSVSavedResult*>()->isWorking(); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(silent + "/kept.svli"));
}

// The look at the chosen folder answered at once, but its answer had not reached the window's thread when
// the look's budget ended (a loaded machine: the worker held back before it could post, the window's
// thread busy; here the answer is lost on its way): the answer the folder gave in time is taken, the
// result saved, and no volume said silent.
TEST_F(SavedResultRoundTrip, AFolderThatAnsweredInTimeIsTakenWhenItsAnswerComesAfterTheBudget)
{
    QVSVResultPanel* window = searchAndWait();
    QApplication::setActiveWindow(window->panel());
    ASSERT_TRUE(waitUntil([&] { return window->resultList()->canSaveResult(); }, 30000));
    menus->menuNeedsUpdate(menus->outlets().fileMenu);
    menus->outlets().saveResultItem->trigger();
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_TRUE(panel);
    // The look's worker tells when it has ended: its answer has then been posted to the window's thread.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    path_look::setStatusCallForTests([ended](const QString& path) {
        setWhenThisThreadEnds(ended);
        const QFileInfo info(path);
        return path_look::Status{info.exists(), info.isDir()};
    });
    const struct SystemLooksBack {
        ~SystemLooksBack() { path_look::setStatusCallForTests({}); }
    } systemLooksBack;
    // The answer the look's worker posts to the application, the first post the window's thread meets
    // after the worker's end, never arrives.
    struct LostAnswer : QObject {
        bool lost = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!lost && watched == qApp && event->type() == QEvent::MetaCall)
                return lost = true;
            return false;
        }
    } posts;
    qApp->installEventFilter(&posts);
    QElapsedTimer since;
    since.start();
    testing_support::chooseInFilePanel(panel, documentPath);
    while (!ended->load() && since.elapsed() < 10000)
        QThread::msleep(2);
    ASSERT_TRUE(ended->load());
    ASSERT_TRUE(waitUntil([&] { return posts.lost; }, 1000));
    qApp->removeEventFilter(&posts);
    EXPECT_TRUE(waitUntil([&] {
        auto* saver = window->findChild<QVSVSavedResult*>();
        return QFileInfo(documentPath).isFile() && saver && !saver->isWorking();
    }, 20000));
    EXPECT_EQ(QVFilePanel::current(), nullptr) << "the panel stays";
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << titles(alerts.alerts()).join("; ").toStdString();
}

TEST_F(SavedResultRoundTrip, ASaveWithNothingLeftAndDamagedDocumentsSaySoAndOpenNothing)
{
    QVSVResultPanel* window = searchAndWait();
    const QStringList removed{"a/one.txt", "b/one.txt", "c.bin", "d.bin", "e.bin"};
    for (const QString& name : removed)
        ASSERT_TRUE(QFile::remove(root + "/" + name));
    QVSVSavedResult* saver = saveThroughMenu(window, documentPath);
    ASSERT_TRUE(saver);
    EXPECT_FALSE(saver->outcome().written);
    EXPECT_FALSE(QFileInfo::exists(documentPath));
    // The window's own notice of its gone items may come at any time since they were removed, in one
    // alert or in a few: each look that finds some of them gone tells those it found.
    const auto isGoneNotice = [&](const app_ui_testing::RecordingAlerts::Shown& shown) {
        const auto fits = [&](const QString& key) {
            const QStringList around = pl::localizedString(key, QStringLiteral("Errors")).split(QStringLiteral("%@"));
            return around.size() == 2 && shown.title.startsWith(around[0]) && shown.title.endsWith(around[1]);
        };
        if (fits("No_items_at_paths"))
            return true;
        return fits("No_item_at_path_sing")
               && std::any_of(removed.cbegin(), removed.cend(), [&](const QString& name) { return shown.title.contains("/" + name); });
    };
    alerts.alerts().shown.removeIf(isGoneNotice);
    EXPECT_EQ(titles(alerts.alerts()), QStringList({errorsText("savedResultNothingToSave")}));

    alerts.alerts().shown.clear();
    const QString damaged = testing_support::makeScratchFolder("damaged") + "/broken.svli";
    ASSERT_TRUE(testing_support::writeFile(damaged, "<?xml version=\"1.0\"?><plist><dict><key>foundItems</key>"));
    const size_t windows = road().resultWindows().size();
    EXPECT_EQ(openAndWait(damaged), nullptr);
    EXPECT_EQ(road().resultWindows().size(), windows);
    alerts.alerts().shown.removeIf(isGoneNotice);
    ASSERT_EQ(alerts.alerts().shown.size(), 1) << titles(alerts.alerts()).join("; ").toStdString();
    EXPECT_TRUE(alerts.alerts().shown.front().title.startsWith(errorsText("savedResultDamaged", {"broken.svli"}).section(':', 0, 0)));
    EXPECT_FALSE(road().isSearching());
}

TEST_F(SavedResultRoundTrip, ADocumentDroppedOnTheSearchWindowOpensThere)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    const size_t before = road().resultWindows().size();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(documentPath)});
    QWidget* target = search->window();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&] {
        return road().resultWindows().size() == before + 1 && lastWindow()->showWindowTerminated()
               && documents.findChild<QVSVSavedResult*>() == nullptr;
    }, 60000));
    EXPECT_EQ(groupedPaths(*lastWindow()->resultList()->foundItemsCntrl(), root),
              groupedPaths(*window->resultList()->foundItemsCntrl(), root));

    // Anything else dropped there is left to the window's parts.
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(root + "/lonely.txt")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// A dragged document is told by its name alone: the drag passes over the window many times a second and
// the file may lie on a volume that does not answer. One that is no file (here a pipe nobody writes) is
// taken, and its reader, off the window's thread, refuses it with its message and opens nothing.
TEST_F(SavedResultRoundTrip, ADraggedDocumentIsToldByItsNameAndOneThatIsNoFileIsRefusedByItsReader)
{
    const QString pipe = testing_support::makeScratchFolder("dragged") + "/pipe.svli";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const size_t before = road().resultWindows().size();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pipe)});
    QWidget* target = search->window();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&] { return !alerts.alerts().shown.isEmpty(); }, 30000));
    ASSERT_EQ(alerts.alerts().shown.size(), 1) << titles(alerts.alerts()).join(" | ").toStdString();
    EXPECT_TRUE(alerts.alerts().shown.front().title.startsWith(errorsText("savedResultDamaged", {"pipe.svli"}).section(':', 0, 0)))
        << alerts.alerts().shown.front().title.toStdString();
    EXPECT_EQ(road().resultWindows().size(), before);
}

TEST_F(SavedResultRoundTrip, AHostileGroupKeepsOnlyItsSoundMembersAndAllButOneOffersNoneOfTheRest)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    const QString odd = testing_support::makeScratchFolder("hostile");
    ASSERT_EQ(::mkfifo(QFile::encodeName(odd + "/pipe").constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(odd + "/zero").constData()), 0);
    ASSERT_TRUE(testing_support::writeFile(odd + "/relative.txt", QByteArray(100, 'x')));
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(odd));  // a relative name is never read against the working folder

    // Group 1 names anything, without identities; group 2 holds two copies and a file of another size;
    // group 3 names one file twice.
    std::vector<saved_result::FoundItemEntry> entries;
    for (const QString& path : QStringList{"/etc/passwd", odd + "/pipe", "/dev/zero", "/proc/self/mem", "relative.txt",
                                           odd + "/zero", odd + "/../hostile/relative.txt"})
        entries.push_back(entryNaming(path, 1, false));
    for (const char* name : {"c.bin", "d.bin", "lonely.txt"})
        entries.push_back(entryNaming(root + "/" + name, 2, true));
    entries.push_back(entryNaming(root + "/a/one.txt", 3, true));
    entries.push_back(entryNaming(root + "/a/one.txt", 3, true));
    const QString hostile = testing_support::makeScratchFolder("documents") + "/hostile.svli";
    writeDocument(hostile, entries, documentPath);

    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(hostile, &outcome);
    QDir::setCurrent(workingFolder);
    ASSERT_TRUE(restored);
    EXPECT_EQ(outcome.notFound, 7u) << "the pipe, the device, /proc, the relative and unclean names, the link, the twice named";
    std::map<QString, int32_t> groups;
    for (const QVSVFoundItemPtr& item : restored->resultList()->foundItemsCntrl()->allItems())
        groups[item->storedRef().path()] = item->itemsInGroup() > 1 ? item->groupCount() : 0;
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups.count("/etc/passwd"), 1u) << "a regular file, found by its path alone";
    EXPECT_EQ(groups["/etc/passwd"], 0) << "but no one's copy: nothing says it is the file that was saved";
    EXPECT_EQ(groups[root + "/lonely.txt"], 0) << "another size than its group";
    EXPECT_EQ(groups[root + "/a/one.txt"], 0) << "a group of one file named twice is no group";
    EXPECT_NE(groups[root + "/c.bin"], 0);
    EXPECT_EQ(groups[root + "/c.bin"], groups[root + "/d.bin"]);

    QVSVBasketCntrl& baskets = column(restored);
    ASSERT_TRUE(waitUntil([&] { return !baskets.isWorking(); }, 10000));
    const std::shared_ptr<QVSVBasketController> allButOne =
        basketTitled(baskets, QStringLiteral("All but one item of each duplicate group"));
    ASSERT_TRUE(allButOne);
    const QVSVFoundItemList offered = allButOne->items();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered.front()->storedRef().path() == root + "/c.bin" || offered.front()->storedRef().path() == root + "/d.bin")
        << offered.front()->storedRef().path().toStdString();
}

TEST_F(SavedResultRoundTrip, ADocumentThatIsADeviceAPipeOrTooLongIsRefusedAtOnceWithItsReason)
{
    const QString folder = testing_support::makeScratchFolder("odd-documents");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folder + "/zero.svli").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.svli").constData(), 0600), 0);
    // More entries than any search result holds (each one an empty dictionary).
    QByteArray many = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>foundItems</key><array>";
    many += QByteArray("<dict/>").repeated(int(saved_result::kMostFoundItems) + 1);
    many += "</array></dict></plist>";
    ASSERT_TRUE(testing_support::writeFile(folder + "/many.svli", many));
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"zero.svli", "a device"}, Case{"pipe.svli", "a named pipe"},
                          Case{"many.svli", "more than 1000000 found items"}}) {
        SCOPED_TRACE(c.name);
        alerts.alerts().shown.clear();
        const size_t windows = road().resultWindows().size();
        QVSVSavedResult::Outcome outcome;
        EXPECT_EQ(openAndWait(folder + "/" + c.name, &outcome), nullptr);
        EXPECT_EQ(road().resultWindows().size(), windows);
        EXPECT_FALSE(road().isSearching());
        ASSERT_EQ(alerts.alerts().shown.size(), 1) << titles(alerts.alerts()).join(" | ").toStdString();
        const QString title = alerts.alerts().shown.front().title;
        EXPECT_TRUE(title.startsWith(errorsText("savedResultDamaged", {c.name}).section(':', 0, 0))) << title.toStdString();
        EXPECT_TRUE(title.contains(QLatin1String(c.reason))) << title.toStdString();
    }
    // A sparse document of 1 GiB that is no property list, or only begins as a binary one, is refused
    // on its first piece (or its trailer), not read whole.
    struct Sparse {
        const char* name;
        QByteArray start;
        const char* reason;
    };
    for (const Sparse& c : {Sparse{"sparse.svli", "no property list", "near byte 0"},
                            Sparse{"sparse binary.svli", "bplist00", "corrupt trailer"}}) {
        SCOPED_TRACE(c.name);
        const QString sparse = folder + "/" + c.name;
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.start), c.start.size());
        ASSERT_TRUE(file.resize(qint64(1) << 30));
        file.close();
        alerts.alerts().shown.clear();
        const qint64 readBefore = bytesReadSoFar();
        EXPECT_EQ(openAndWait(sparse), nullptr);
        EXPECT_LT(bytesReadSoFar() - readBefore, 64 * 1024 * 1024);
        ASSERT_EQ(alerts.alerts().shown.size(), 1);
        EXPECT_TRUE(alerts.alerts().shown.front().title.contains(QLatin1String(c.reason)))
            << alerts.alerts().shown.front().title.toStdString();
        QFile::remove(sparse);
    }

    // The window still takes a sound document afterwards.
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    EXPECT_TRUE(openAndWait(documentPath));
}

// A member of each group rewritten in place since the save (same size and inode, other bytes): the pair
// falls apart and the group of three keeps the two others, so "All but one" offers one of those two
// only, and trashing that basket keeps every changed file and one copy of each group.
TEST_F(SavedResultRoundTrip, AMemberRewrittenSinceTheSaveIsNoCopyAndAllButOneNeverTrashesIt)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root),
              QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    rewriteInPlace(root + "/a/one.txt", QByteArray(100, 'w'));
    rewriteInPlace(root + "/e.bin", QByteArray(200, 'z'));

    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
    ASSERT_TRUE(restored);
    EXPECT_EQ(outcome.notFound, 0u) << "a changed file is still the file that was saved";
    QVSVResultList& list = *restored->resultList();
    EXPECT_EQ(list.foundItemsCntrl()->allItems().size(), 5u);
    std::map<QString, int32_t> groups;
    for (const QVSVFoundItemPtr& item : list.foundItemsCntrl()->allItems())
        groups[item->storedRef().path().mid(root.size() + 1)] = item->groupCount();
    EXPECT_EQ(groups["a/one.txt"], 0);
    EXPECT_EQ(groups["b/one.txt"], 0) << "a pair with one member changed is no pair";
    EXPECT_EQ(groups["e.bin"], 0);
    EXPECT_NE(groups["c.bin"], 0);
    EXPECT_EQ(groups["c.bin"], groups["d.bin"]);

    QVSVBasketCntrl& baskets = column(restored);
    const int index = allButOneIndex(baskets);
    ASSERT_GE(index, 0);
    const QVSVFoundItemList offered = baskets.smartItemsAtIndex(index);
    ASSERT_EQ(offered.size(), 1u);
    const QString offeredPath = offered.front()->storedRef().path();
    EXPECT_TRUE(offeredPath == root + "/c.bin" || offeredPath == root + "/d.bin") << offeredPath.toStdString();

    // The user selects the basket and trashes its content.
    ASSERT_TRUE(clickBasket(baskets, list, index));
    trashWithTheWindow(list);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(offeredPath); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return list.jobDidTerminate() && !list.actionsAreBusy() && !baskets.isWorking(); }, 30000));
    for (const char* kept : {"a/one.txt", "b/one.txt", "e.bin", "lonely.txt"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + kept)) << kept;
    EXPECT_NE(QFileInfo::exists(root + "/c.bin"), QFileInfo::exists(root + "/d.bin")) << "one copy of the pair stays";
}

TEST_F(SavedResultRoundTrip, AnItemMovedOrEditedSinceTheSaveIsFoundWithItsFreshSize)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    // One copy moved into a new subfolder, another renamed beside itself, a third one grown.
    ASSERT_TRUE(QDir(root).mkpath("a/deeper/sub"));
    ASSERT_TRUE(QFile::rename(root + "/a/one.txt", root + "/a/deeper/sub/one.txt"));
    ASSERT_TRUE(QFile::rename(root + "/c.bin", root + "/c renamed.bin"));
    {
        QFile grown(root + "/d.bin");
        ASSERT_TRUE(grown.open(QIODevice::Append));
        ASSERT_EQ(grown.write(QByteArray(33, 'y')), 33);
    }

    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
    ASSERT_TRUE(restored);
    EXPECT_EQ(outcome.notFound, 0u);
    std::map<QString, QVSVFoundItemPtr> items;
    for (const QVSVFoundItemPtr& item : restored->resultList()->foundItemsCntrl()->allItems())
        items[item->storedRef().path().mid(root.size() + 1)] = item;
    ASSERT_EQ(items.size(), 5u);
    ASSERT_TRUE(items.count("a/deeper/sub/one.txt") && items.count("c renamed.bin") && items.count("d.bin"));
    EXPECT_EQ(items["a/deeper/sub/one.txt"]->groupCount(), items["b/one.txt"]->groupCount());
    EXPECT_EQ(items["a/deeper/sub/one.txt"]->itemsInGroup(), 2u);
    EXPECT_EQ(items["c renamed.bin"]->groupCount(), items["e.bin"]->groupCount());
    EXPECT_EQ(items["c renamed.bin"]->itemsInGroup(), 2u) << "the grown file is no copy of them any more";
    EXPECT_EQ(items["d.bin"]->size(), 233u) << "its size now, not the saved one";
    EXPECT_TRUE(alerts.alerts().shown.size() <= 1u) << titles(alerts.alerts()).join("; ").toStdString();
}

TEST_F(SavedResultRoundTrip, StopEndsARestoreThatMeasuresAWholeDiskAndOpensNothing)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    // A document naming the root folder: its size is measured again, a walk of the whole disk.
    std::vector<saved_result::FoundItemEntry> entries{entryNaming("/", 1, true), entryNaming("/", 1, true),
                                                      entryNaming(root + "/c.bin", 2, true),
                                                      entryNaming(root + "/d.bin", 2, true)};
    const QString whole = testing_support::makeScratchFolder("documents") + "/whole disk.svli";
    writeDocument(whole, entries, documentPath);
    const size_t windows = road().resultWindows().size();

    ASSERT_TRUE(documents.openDocumentWithContentsOfFile(whole));
    QPointer<QVSVSavedResult> restore = documents.findChild<QVSVSavedResult*>();
    ASSERT_TRUE(restore);
    QVSVSavedResult::Outcome outcome;
    QSignalSpy ended(restore.data(), &QVSVSavedResult::jobDidEnd);
    QObject::connect(restore.data(), &QVSVSavedResult::jobDidEnd, [&outcome, job = restore.data()] { outcome = job->outcome(); });
    ASSERT_TRUE(waitUntil([&] {
        return ended.count() == 1 || (restore->progress().panel() && restore->progress().panel()->isVisible());
    }, 60000));
    ASSERT_EQ(ended.count(), 0) << "the walk of the disk ended before the progress panel showed";
    QTest::mouseClick(restore->progress().stopBtn(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 30000)) << "the walk ends at Stop";
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(road().resultWindows().size(), windows);
    EXPECT_FALSE(road().isSearching());
    EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << titles(alerts.alerts()).join("; ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return restore.isNull(); }, 5000));
}

// Reopening a document whose items sit on a volume that does not answer: Stop closes the reading sheet
// and opens nothing, and File > Quit ends, both without waiting for the stuck worker.
TEST_F(SavedResultRoundTrip, StopAndQuitEndAReadingStuckOnAVolumeThatDoesNotAnswer)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    const size_t windows = road().resultWindows().size();
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Quit" : "Stop");
        HungStatus volume(root);
        ASSERT_TRUE(documents.openDocumentWithContentsOfFile(documentPath));
        QPointer<QVSVSavedResult> restore = documents.findChild<QVSVSavedResult*>();
        ASSERT_TRUE(restore);
        QVSVSavedResult::Outcome outcome;
        bool endedBeforeTheVolumeAnswered = false;
        QSignalSpy ended(restore.data(), &QVSVSavedResult::jobDidEnd);
        QObject::connect(restore.data(), &QVSVSavedResult::jobDidEnd, [&, job = restore.data()] {
            outcome = job->outcome();
            endedBeforeTheVolumeAnswered = !volume.hasAnswered();
        });
        ASSERT_TRUE(waitUntil([&] { return volume.isStuck() && restore->progress().panel() && restore->progress().panel()->isVisible(); }, 10000));
        const QPointer<QWidget> sheet = restore->progress().panel();
        if (quit) {
            menus->outlets().quitItem->trigger();
            EXPECT_TRUE(ApplicationTerminatedNow());
        } else {
            QTest::mouseClick(restore->progress().stopBtn(), Qt::LeftButton);
        }
        // The end does not wait for the volume, however slowly the machine goes meanwhile.
        ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, int(std::chrono::milliseconds(kHungAtMost).count()) + 5000))
            << "the stuck reading holds the window";
        EXPECT_TRUE(endedBeforeTheVolumeAnswered) << "the reading ended only once its volume answered";
        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.opened);
        EXPECT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }, 5000)) << "the sheet stays";
        if (!quit)
            EXPECT_EQ(road().resultWindows().size(), windows);
        EXPECT_TRUE(waitUntil([&] { return restore.isNull(); }, 5000));
    }
    EXPECT_TRUE(waitUntil([&] { return search.isNull() || !search->window()->isVisible(); }, 5000)) << "Quit closes the window";
}

namespace {

// The document folder holds the older document as it was, and nothing beside it (no temporary left).
void expectTheOlderDocumentAlone(const QString& documentPath, const QByteArray& older)
{
    QFile file(documentPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), older) << "the older document was replaced";
    EXPECT_EQ(QDir(QFileInfo(documentPath).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(documentPath).fileName()});
}

}  // namespace

// Save Result… while a volume does not answer: the items' (each item's alias record looks at its file)
// or the document's folder (the write waits at its open). The sheet's Stop ends the save after a short
// grace with nothing written; the older document stays as it was, also once the volume answers and the
// save let go comes back. The window's saving object then saves to the end.
TEST_F(SavedResultRoundTrip, StopEndsASaveStuckOnAVolumeThatDoesNotAnswerAndTheOlderDocumentStays)
{
    QVSVResultPanel* window = searchAndWait();
    const QByteArray older("the older document");
    QVSVSavedResult* saver = nullptr;
    for (const bool itemsHang : {true, false}) {
        SCOPED_TRACE(itemsHang ? "the items' volume" : "the document's folder");
        ASSERT_TRUE(testing_support::writeFile(documentPath, older));
        std::optional<HungStatus> items;
        std::optional<HungDocumentFolder> folder;
        const auto isStuck = [&] { return itemsHang ? items->isStuck() : folder->isStuck(); };
        std::unique_ptr<QSignalSpy> ended;
        QVSVSavedResult::Outcome outcome;
        const QObject thisRound;  // the saving object outlives the round: what it tells the round ends with it
        saver = startSaveThroughMenu(window, documentPath, [&](QVSVSavedResult& job) {
            // The volume stops answering once the panel is up, before its OK.
            if (itemsHang)
                items.emplace(root);
            else
                folder.emplace(documentPath);
            ended = std::make_unique<QSignalSpy>(&job, &QVSVSavedResult::jobDidEnd);
            QObject::connect(&job, &QVSVSavedResult::jobDidEnd, &thisRound, [&outcome, &job] { outcome = job.outcome(); });
        });
        ASSERT_TRUE(saver);
        ASSERT_TRUE(waitUntil([&] { return isStuck() && saver->progress().panel() && saver->progress().panel()->isVisible(); }, 10000));
        const QPointer<QWidget> sheet = saver->progress().panel();
        QElapsedTimer ending;
        ending.start();
        QTest::mouseClick(saver->progress().stopBtn(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ended->count() == 1; }, 8000)) << "the stuck save holds the window";
        EXPECT_LT(ending.elapsed(), testing_support::stretchedMs(8000));
        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.written);
        EXPECT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }, 5000)) << "the sheet stays";
        EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << titles(alerts.alerts()).join("; ").toStdString();
        expectTheOlderDocumentAlone(documentPath, older);

        // The volume answers: the save let go comes back and writes nothing.
        if (itemsHang) {
            items.reset();
        } else {
            ASSERT_TRUE(folder->answer());
            EXPECT_EQ(folder->answered(), 1);
        }
        waitUntil([] { return false; }, 500);
        expectTheOlderDocumentAlone(documentPath, older);
    }
    EXPECT_EQ(saveThroughMenu(window, documentPath), saver);
    EXPECT_TRUE(saver->outcome().written);
}

// File > Quit while a save waits on the document's folder that does not answer: the program ends after
// the short grace with nothing written, and the write that comes back afterwards puts nothing in place.
TEST_F(SavedResultRoundTrip, QuitEndsASaveStuckOnAVolumeThatDoesNotAnswerAndThatSaveNeverWritesLater)
{
    QPointer<QVSVResultPanel> window = searchAndWait();
    const QByteArray older("the older document");
    ASSERT_TRUE(testing_support::writeFile(documentPath, older));
    HungDocumentFolder folder(documentPath);
    QPointer<QVSVSavedResult> saver = startSaveThroughMenu(window, documentPath);
    ASSERT_TRUE(saver);
    ASSERT_TRUE(waitUntil([&] { return folder.isStuck() && saver->progress().panel() && saver->progress().panel()->isVisible(); }, 10000));
    QElapsedTimer ending;
    ending.start();
    menus->outlets().quitItem->trigger();
    EXPECT_TRUE(ApplicationTerminatedNow());
    // The window and its saving object go with Quit; one still there no longer saves.
    EXPECT_TRUE(saver.isNull() || (!saver->isWorking() && saver->outcome().stopped && !saver->outcome().written));
    EXPECT_TRUE(waitUntil([&] { return search.isNull() || !search->window()->isVisible(); }, 5000)) << "Quit closes the window";
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000)) << "the saved window stays";
    EXPECT_LT(ending.elapsed(), testing_support::stretchedMs(8000)) << "Quit waited for the stuck save";
    EXPECT_EQ(folder.answered(), 0) << "the volume answered before Quit was through";
    expectTheOlderDocumentAlone(documentPath, older);

    ASSERT_TRUE(folder.answer());
    waitUntil([] { return false; }, 500);
    expectTheOlderDocumentAlone(documentPath, older);
}

// The keys a person presses on the progress panel while "Writing the file…" waits on the document's folder
// that does not answer: Escape ends the save as Stop does; Ctrl+Q, held back from the menu bar by the
// application-modal panel, reaches the program there and ends it. Either way the older document stays
// whole, also once the volume answers and the save let go comes back.
TEST_F(SavedResultRoundTrip, EscapeAndTheQuitKeyOnThePanelEndASaveStuckWritingItsFile)
{
    QPointer<QVSVResultPanel> window = searchAndWait();
    const QByteArray older("the older document");
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Ctrl+Q" : "Escape");
        ASSERT_TRUE(testing_support::writeFile(documentPath, older));
        std::optional<HungDocumentFolder> folder;
        std::unique_ptr<QSignalSpy> ended;
        QPointer<QVSVSavedResult> saver = startSaveThroughMenu(window, documentPath, [&](QVSVSavedResult& job) {
            folder.emplace(documentPath);
            ended = std::make_unique<QSignalSpy>(&job, &QVSVSavedResult::jobDidEnd);
        });
        ASSERT_TRUE(saver);
        const QString writing = pl::localizedString(QStringLiteral("saving_file"));
        ASSERT_TRUE(waitUntil([&] {
            return folder->isStuck() && saver->progress().panel() && saver->progress().panel()->isVisible()
                   && saver->progress().infoFld()->text() == writing;
        }, 10000));
        const QPointer<QWidget> panel = saver->progress().panel();
        ASSERT_EQ(panel->windowModality(), Qt::ApplicationModal);
        panel->activateWindow();
        QApplication::setActiveWindow(panel);
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        if (quit)
            QTest::keyClick(panel, Qt::Key_Q, Qt::ControlModifier);
        else
            QTest::keyClick(panel, Qt::Key_Escape);
        if (quit) {
            EXPECT_TRUE(ApplicationTerminatedNow()) << "Ctrl+Q did not reach Quit";
            EXPECT_TRUE(saver.isNull() || (!saver->isWorking() && saver->outcome().stopped && !saver->outcome().written));
            EXPECT_TRUE(waitUntil([&] { return search.isNull() || !search->window()->isVisible(); }, 5000)) << "Quit closes the window";
            EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000)) << "the saved window stays";
        } else {
            ASSERT_TRUE(waitUntil([&] { return ended->count() == 1; }, 8000)) << "Escape did not end the stuck save";
            EXPECT_TRUE(saver->outcome().stopped);
            EXPECT_FALSE(saver->outcome().written);
            EXPECT_TRUE(waitUntil([&] { return panel.isNull() || !panel->isVisible(); }, 5000)) << "the panel stays";
            EXPECT_FALSE(ApplicationTerminatedNow());
        }
        EXPECT_EQ(folder->answered(), 0) << "the volume answered before the save was let go";
        expectTheOlderDocumentAlone(documentPath, older);

        ASSERT_TRUE(folder->answer());
        waitUntil([] { return false; }, 500);
        expectTheOlderDocumentAlone(documentPath, older);
        folder.reset();
    }
}

// Reopening a document whose manual basket names an item on a volume that does not answer (each saved
// alias is looked up at its file once the window is open): the sheet's Stop ends the restore after a
// short grace, the window keeps its baskets, the manual one empty as after any stop; File > Quit ends
// without waiting for the stuck lookup.
TEST_F(SavedResultRoundTrip, StopAndQuitEndAManualBasketRestoreStuckOnAVolumeThatDoesNotAnswer)
{
    QVSVResultPanel* saved = searchAndWait();
    QVSVFoundItemList keep;
    for (const QVSVFoundItemPtr& item : saved->resultList()->foundItemsCntrl()->allItems())
        if (item->storedRef().path().endsWith("d.bin"))
            keep.push_back(item);
    ASSERT_EQ(keep.size(), 1u);
    QVSVBasketCntrl& savedColumn = column(saved);
    const int manual = savedColumn.newManualBasket("Keep these");
    std::unique_ptr<QMimeData> drag(QVSVBasketCntrl::mimeDataForItems(saved->windowId(), keep));
    ASSERT_TRUE(savedColumn.dropItems(drag.get(), manual));
    ASSERT_TRUE(saveThroughMenu(saved, documentPath));

    // The basket also names a file elsewhere, on the volume that will stop answering; nothing but the
    // basket's lookup looks at it.
    const QString elsewhere = testing_support::makeScratchFolder("elsewhere");
    ASSERT_TRUE(testing_support::writeFile(elsewhere + "/far.bin", QByteArray(200, 'y')));
    {
        QFile file(documentPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::optional<saved_result::SavedResult> document = saved_result::readSavedResult(file.readAll());
        ASSERT_TRUE(document);
        QVariantList baskets;
        for (const QVariant& record : std::as_const(document->baskets.basketsInfo)) {
            QVariantMap map = record.toMap();
            if (map.value(basket_records::keys::basketKindID).toInt() == basket_records::kManual) {
                QVariantList aliases = map.value(basket_records::keys::itemInBasket).toList();
                aliases.append(pl::makeAliasRecord(pl::makeFSRef(elsewhere + "/far.bin")));
                map.insert(basket_records::keys::itemInBasket, aliases);
            }
            baskets.append(map);
        }
        document->baskets.basketsInfo = baskets;
        const QByteArray data = saved_result::documentData(document->items, saved_result::basketsSettingsToMap(document->baskets),
                                                           saved_result::windowSettingsToMap(document->window), nullptr);
        ASSERT_FALSE(data.isEmpty());
        ASSERT_TRUE(testing_support::writeFile(documentPath, data));
    }

    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Quit" : "Stop");
        const size_t windows = road().resultWindows().size();
        HungStatus volume(elsewhere);
        ASSERT_TRUE(documents.openDocumentWithContentsOfFile(documentPath));
        QPointer<QVSVSavedResult> restore = documents.findChild<QVSVSavedResult*>();
        ASSERT_TRUE(restore);
        QVSVSavedResult::Outcome outcome;
        QSignalSpy ended(restore.data(), &QVSVSavedResult::jobDidEnd);
        QObject::connect(restore.data(), &QVSVSavedResult::jobDidEnd, [&outcome, job = restore.data()] { outcome = job->outcome(); });
        ASSERT_TRUE(waitUntil([&] { return volume.isStuck() && restore->progress().panel() && restore->progress().panel()->isVisible(); }, 20000));
        ASSERT_EQ(road().resultWindows().size(), windows + 1) << "the lookup runs once the window is open";
        const QPointer<QVSVResultPanel> restored = lastWindow();
        const QPointer<QWidget> sheet = restore->progress().panel();
        QElapsedTimer ending;
        ending.start();
        if (quit) {
            menus->outlets().quitItem->trigger();
            EXPECT_TRUE(ApplicationTerminatedNow());
        } else {
            QTest::mouseClick(restore->progress().stopBtn(), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 8000)) << "the stuck lookup holds the window";
        EXPECT_LT(ending.elapsed(), testing_support::stretchedMs(8000));
        EXPECT_TRUE(outcome.stopped);
        EXPECT_TRUE(outcome.opened);
        EXPECT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }, 5000)) << "the sheet stays";
        EXPECT_TRUE(waitUntil([&] { return restore.isNull(); }, 5000));
        if (quit) {
            EXPECT_TRUE(waitUntil([&] { return restored.isNull(); }, 5000)) << "Quit closes the restored window";
        } else {
            ASSERT_TRUE(restored);
            const std::shared_ptr<QVSVBasketController> basket = basketTitled(column(restored), "Keep these");
            ASSERT_TRUE(basket) << "the saved baskets are gone";
            EXPECT_TRUE(column(restored).manualItemsAtIndex(column(restored).basketsCount() - 1).empty());
        }
    }
    EXPECT_TRUE(waitUntil([&] { return search.isNull() || !search->window()->isVisible(); }, 5000)) << "Quit closes the window";
}

// Save Result… while the items' volume fails instead of answering (a dead FUSE volume's server gone:
// ENOTCONN; a dying disk: EIO): no item is left out as if its file were gone, and the document opened
// once the volume answers again finds them all. Nothing at the save told that the files were the ones
// found, so they come back as no one's copy, as from any document without that record.
TEST_F(SavedResultRoundTrip, ASaveWhileTheItemsVolumeFailsLeavesNoneOutAndTheyAreFoundAgain)
{
    QVSVResultPanel* window = searchAndWait();
    for (const int error : {ENOTCONN, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        alerts.alerts().shown.clear();
        pl::failLooksUnder(pl::encodeNativePath(root), error);
        QVSVSavedResult* saver = saveThroughMenu(window, documentPath);
        pl::failLooksUnder({}, 0);
        ASSERT_TRUE(saver);
        EXPECT_TRUE(saver->outcome().written);
        EXPECT_EQ(saver->outcome().saved, 5);
        EXPECT_EQ(saver->outcome().leftOut, 0);
        EXPECT_TRUE(alerts.alerts().shown.isEmpty()) << titles(alerts.alerts()).join("; ").toStdString();
        QVSVSavedResult::Outcome outcome;
        QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
        ASSERT_TRUE(restored);
        EXPECT_EQ(outcome.notFound, 0u);
        QStringList found;
        for (const QVSVFoundItemPtr& item : restored->resultList()->foundItemsCntrl()->allItems()) {
            found.append(item->storedRef().path().mid(root.size() + 1));
            EXPECT_EQ(item->groupCount(), 0) << found.constLast().toStdString();
        }
        found.sort();
        EXPECT_EQ(found, QStringList({"a/one.txt", "b/one.txt", "c.bin", "d.bin", "e.bin"}));
        restored->panel()->close();
    }
}

TEST_F(SavedResultRoundTrip, AReopenedResultWhoseMembersChangedCountsWhatItListsAndShowsNoGroupForTheUngrouped)
{
    QVSVResultPanel* saved = searchAndWait();
    ASSERT_EQ(groupedPaths(*saved->resultList()->foundItemsCntrl(), root), QStringList({"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}));
    ASSERT_TRUE(saveThroughMenu(saved, documentPath));
    // One member gone, one written since: the group of three keeps no pair, and its two left stand alone.
    ASSERT_TRUE(QFile::remove(root + "/c.bin"));
    rewriteInPlace(root + "/e.bin", QByteArray(200, 'z'));

    QVSVResultPanel* restored = openAndWait(documentPath);
    ASSERT_TRUE(restored);
    QVSVBasketCntrl& baskets = column(restored);
    QVSVResultList& list = *restored->resultList();
    ASSERT_TRUE(waitUntil([&] { return !baskets.isWorking() && list.jobDidTerminate(); }, 30000));

    // Every basket's line tells what it holds now, not what the file said.
    int smartBaskets = 0;
    for (int index = 0; index < baskets.basketsCount(); ++index) {
        const std::shared_ptr<QVSVBasketController> basket = baskets.basketAtIndex(index);
        ASSERT_TRUE(basket);
        SCOPED_TRACE(basket->title().toStdString());
        const QVSVFoundItemList items = index == 0 ? list.foundItemsCntrl()->allItems() : basket->items();
        uint64_t size = 0;
        for (const QVSVFoundItemPtr& item : items)
            size += item->noFolderSize();
        const QVSVBasketTotals::Values values = basket->totals().values();
        EXPECT_EQ(values.count, int64_t(items.size()));
        EXPECT_EQ(values.size, size);
        if (basket->kind() == QVSVBasketKind::Smart)
            ++smartBaskets;
        QWidget* row = baskets.basketList()->itemWidget(baskets.basketList()->item(index));
        ASSERT_TRUE(row);
        if (auto* counts = row->findChild<QLabel*>("counts"))
            EXPECT_EQ(counts->text(), QVSVBasketCntrl::countsText(values));
    }
    EXPECT_GT(smartBaskets, 0) << "the default baskets are there";
    EXPECT_EQ(baskets.basketAtIndex(0)->totals().values().count, 4);
    EXPECT_EQ(baskets.basketAtIndex(0)->totals().values().removedCount, 1) << "the gone one";
    const std::shared_ptr<QVSVBasketController> oneOfEach = basketTitled(baskets, "An item of each duplicate group");
    ASSERT_TRUE(oneOfEach);
    EXPECT_EQ(oneOfEach->totals().values().count, 1) << "one group is left";

    // The Group column: the pair's number, and nothing for the two that are in no group.
    QVSVFoundItemsModel& model = *list.model();
    const int groupColumn = int(model.columnIdentifiers().indexOf("DuplicateGroup"));
    ASSERT_GE(groupColumn, 0);
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVSVFoundItemPtr item = model.itemAtRow(row);
        const QString path = item->storedRef().path().mid(root.size() + 1);
        const QString cell = model.index(row, groupColumn).data().toString();
        EXPECT_EQ(cell.isEmpty(), path.endsWith(".bin")) << path.toStdString() << ": '" << cell.toStdString() << "'";
    }

    // Select Item: a name that is not there says so in the status line; one that is takes it back.
    restored->panel()->activateWindow();
    QApplication::setActiveWindow(restored->panel());
    QLineEdit* field = restored->toolbar()->toolbarSearchField();
    QLabel* status = restored->outlets().infoFld;
    auto select = [&](const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    select("nowhere");
    EXPECT_EQ(status->text(), pl::localizedString("noItemsFound"));
    EXPECT_TRUE(restored->outlets().list->selectedRows().empty());
    select("d.bin");
    ASSERT_EQ(restored->outlets().list->selectedRows().size(), 1u);
    EXPECT_EQ(restored->outlets().list->selectedRows().front()->name(), "d.bin");
    EXPECT_NE(status->text(), pl::localizedString("noItemsFound"));
}

// What the search compared of the members' bytes comes back with the document: a reopened result read
// as "both forks compared" would refuse every Trash on a volume that keeps no resource forks.
struct SavedResultOfADataOnlySearch : SavedResultRoundTrip {
    SavedResultOfADataOnlySearch()
    {
        QVariantMap criteria = duplicateCriteria();
        criteria.insert("sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", false}});
        criteria.insert("contentStruct", QVariantMap{{"isData", true}, {"isRes", false}, {"skipData", true}});
        prefs.prefs().setObject(criteria, "Last Criteria Used");
    }
};

TEST_F(SavedResultOfADataOnlySearch, WhatTheSearchComparedOfTheBytesComesBackWithTheDocument)
{
    QVSVResultPanel* saved = searchAndWait();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->resultList()->foundItemsCntrl()->comparedContent(), 1) << "the data forks alone";
    QVSVSavedResult* saver = saveThroughMenu(saved, documentPath);
    ASSERT_TRUE(saver);
    ASSERT_TRUE(saver->outcome().written);
    saved->panel()->close();

    QVSVResultPanel* restored = openAndWait(documentPath);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->resultList()->foundItemsCntrl()->comparedContent(), 1);
}

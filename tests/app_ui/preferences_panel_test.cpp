/*
 * Drives a real preferences panel, sets its widgets as a user would, calls its actions and then
 * checks three outlets: the stored preferences, the posted notifications and the alerts shown. A
 * fixture gives every test its own panel with scoped preferences and alerts, so settings changed
 * in one test stay out of the next. Tests that redirect the preference folder through the
 * environment, swap the message handler, arm a write fault or configure the content cache change
 * process-wide state and have to put it back themselves. The updater tests start a fake program
 * and poll the files it writes.
 */
#include "app/updates/QVSVUpdaterLauncher.h"
#include "app/ui/QVSVPreferencesPanel.h"
#include "engine/cache/ContentCache.h"
#include "platform/checkedfilewriter.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"
#include "ui_Preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Drops the empty piece that split leaves after a final newline: "a\nb\n" gives "a", "b" and "",
// and two lines are returned. A file that cannot be opened counts as no lines, so a test can poll
// for a file that another process has yet to write.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Member order matters: prefs and alerts are built before the panel and destroyed after it, so the
// panel spends its whole life inside the scoped preferences and alerts.
struct PanelFixture : ::testing::Test {
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    QVSVPreferencesPanel panel;
    QObject context;
    QList<pl::Notification> posted;
    void SetUp() override
    {
        // Only these two names are recorded, and only when posted under the program's own bundle
        // identifier; countOf gives 0 for any other name.
        for (const char* name : {"calculateFoldersSize", "applicationSupportItemVisibilityChanged"})
            pl::NotificationCenter::defaultCenter().addObserver(&context, name, pl::bundleIdentifier(),
                                                                [this](const pl::Notification& n) { posted.append(n); });
    }
    // Counts since the start of the test, as posted is never emptied. A check after a second Done
    // therefore expects the sum of both.
    int countOf(const QString& name) const
    {
        return int(std::count_if(posted.begin(), posted.end(), [&](const pl::Notification& n) { return n.name == name; }));
    }
};

TEST_F(PanelFixture, DoneWritesTheSettingsAndTellsTheWindows)
{
    panel.showPanelAndShowPane("updates");
    EXPECT_EQ(panel.outlets().tabView->currentWidget(), panel.outlets().updates);
    EXPECT_TRUE(panel.outlets().writeLogCheck->isChecked());
    EXPECT_EQ(panel.outlets().maxSizePreviewPopup->currentData().toInt(), 5);

    panel.outlets().writeLogCheck->setChecked(false);
    panel.outlets().securityTrashPopup->setCurrentIndex(panel.outlets().securityTrashPopup->findData("2"));
    panel.outlets().maxSizePreviewPopup->setCurrentIndex(panel.outlets().maxSizePreviewPopup->findData("20"));
    panel.outlets().checkForUpdateCheck->setChecked(true);
    panel.outlets().showAppSupportCheck->setChecked(false);
    panel.doneAction();
    const QVariantMap stored = prefs.storedValues();
    // The fallback is true, so a key that was never written fails this check instead of passing
    // for a stored false.
    EXPECT_FALSE(stored.value("Write Log", true).toBool());
    EXPECT_EQ(stored.value("Security Trash").toInt(), 2);
    EXPECT_EQ(stored.value("Max size to preview").toInt(), 20);
    EXPECT_TRUE(stored.value("Check for update").toBool());
    // The libraries row is announced, not stored here: the location lists store it.
    EXPECT_FALSE(stored.contains("Show Applications Support"));
    ASSERT_EQ(countOf("applicationSupportItemVisibilityChanged"), 1);
    EXPECT_FALSE(posted.last().userInfo.value("show").toBool());
    EXPECT_FALSE(panel.window()->isVisible());

    // Once the stored value agrees with the unticked box, a second Done has no change to announce
    // and the visibility count stays at 1. The folder size notification is posted by each Done,
    // which makes 1 + 1 = 2.
    prefs.prefs().setObject(false, "Show Applications Support");  // as the location list does
    panel.doneAction();
    EXPECT_EQ(countOf("calculateFoldersSize"), 2);
    EXPECT_EQ(countOf("applicationSupportItemVisibilityChanged"), 1);
}

namespace {
// Global because a Qt message handler is a plain function pointer and cannot capture a local list.
// Each user clears it before installing recordWarning.
QStringList warnings;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings.append(text);
}
// An unreadable file also gives empty bytes, so callers first assert that their reference copy is
// not empty; otherwise two failed reads would compare as equal.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// A setting changed in the window while the volume of the preferences is full: the file stays as it was,
// every other setting in it kept, and the log says why.
TEST_F(PanelFixture, ASettingChangedOnAFullVolumeLeavesThePreferenceFileByteEqualAndIsLogged)
{
    panel.showPanelAndShowPane("updates");
    // This first Done succeeds and creates the file with a setting of its own, which gives the
    // later byte comparison something to lose.
    panel.outlets().securityTrashPopup->setCurrentIndex(panel.outlets().securityTrashPopup->findData("2"));
    panel.doneAction();
    const QString file = pl::PreferenceDomain::filePath(prefs.domain());
    const QByteArray before = bytesOf(file);
    ASSERT_FALSE(before.isEmpty());
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Run once for the simulated fault and once for the real full volume. It flips whatever the
    // box shows, so each round has a change to save whichever state the round before left. The
    // previous handler is back in place before the checks, and exactly one warning must carry the
    // system's text for ENOSPC.
    auto changeAndCheck = [&](const QString& path) {
        SCOPED_TRACE(path.toStdString());
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        panel.showPanelAndShowPane("updates");
        panel.outlets().writeLogCheck->setChecked(!panel.outlets().writeLogCheck->isChecked());
        panel.doneAction();
        qInstallMessageHandler(previous);
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(warnings.filter(noSpace).size(), 1) << warnings.join('\n').toStdString();
    };
    pl::checked_write_faults::failAt(pl::checked_write_faults::Step::Sync, 1, ENOSPC);
    changeAndCheck(file);
    // The fault must be gone before the second round, so that the error there comes from the
    // volume itself.
    pl::checked_write_faults::clear();

    // The skips stand after the simulated round, so that part still runs for users who may not
    // mount.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small full volume needs root; the fault above covers the same road";
    const QString volume = testing_support::makeScratchFolder("full-config");
    if (::mount("tmpfs", pl::encodeNativePath(volume).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", pl::encodeNativePath(volume));
    // The path is asked for again because the configuration folder has just changed; the earlier
    // one still names the file in the old folder.
    const QString onVolume = pl::PreferenceDomain::filePath(prefs.domain());
    // The copy has to be written before the filler takes the remaining space.
    ASSERT_TRUE(testing_support::writeFile(onVolume, before));
    QFile filler(volume + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // flush pushes each block out of QFile's buffer, so a full volume shows up here rather than at
    // close. 64k holds 16 blocks of 4096 bytes, so the loop soon ends.
    while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
    }
    filler.close();
    changeAndCheck(onVolume);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    ::umount2(pl::encodeNativePath(volume).constData(), MNT_DETACH);
}

// The preferences in a home on a volume that keeps no modes, owners, times or attributes (many shares):
// a setting changed in the window reaches the file, and so does the next one.
TEST_F(PanelFixture, OnAVolumeThatKeepsNoModesEverySettingChangedReachesThePreferenceFile)
{
    RefusingVolume volume(QStringLiteral("chmod,chown,utimens,xattr"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    panel.showPanelAndShowPane("updates");
    panel.doneAction();
    const QByteArray before = bytesOf(pl::PreferenceDomain::filePath(prefs.domain()));
    ASSERT_FALSE(before.isEmpty());
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", pl::encodeNativePath(volume.path()));
    const QString onVolume = pl::PreferenceDomain::filePath(prefs.domain());
    ASSERT_TRUE(testing_support::writeFile(onVolume, before));
    // Both choices differ from the default of 5 and from each other, so each Done has a new value
    // to write. The second round also shows that the file left by the first can be replaced.
    for (const char* choice : {"20", "50"}) {
        SCOPED_TRACE(choice);
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        panel.showPanelAndShowPane("updates");
        panel.outlets().maxSizePreviewPopup->setCurrentIndex(panel.outlets().maxSizePreviewPopup->findData(choice));
        panel.doneAction();
        qInstallMessageHandler(previous);
        // Reads the file itself instead of asking the preferences object, which could answer from
        // memory although nothing reached the disk.
        const std::optional<QVariant> stored = pl::readPlistFile(onVolume);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->toMap().value("Max size to preview").toString(), QString::fromLatin1(choice));
        EXPECT_EQ(warnings.filter(QStringLiteral("Preferences")), QStringList());
    }
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(PanelFixture, ResetingTheWarningsAsksEveryQuestionAgain)
{
    for (const QString& key : QVSVPreferencesPanel::warningKeys())
        prefs.prefs().setObject(false, key);
    // A key outside warningKeys serves as the control: the reset must leave its false alone.
    prefs.prefs().setObject(false, "Open Getting Started Panel");
    panel.resetWarningsAction();
    // Pins the size of the list, so adding or removing a warning key means changing this number
    // too.
    EXPECT_EQ(QVSVPreferencesPanel::warningKeys().size(), 14);
    for (const QString& key : QVSVPreferencesPanel::warningKeys())
        EXPECT_TRUE(prefs.prefs().objectForKey(key).toBool()) << key.toStdString();
    EXPECT_FALSE(prefs.prefs().objectForKey("Open Getting Started Panel").toBool());
    EXPECT_FALSE(prefs.storedValues().contains("Ask Close Window"));  // back to its default
}

TEST_F(PanelFixture, TheUpdaterGetsItsCommandLineAndOnlyOneRunAtATime)
{
    const QString folder = testing_support::makeScratchFolder("updater");
    panel.launcher().setUpdaterPath(app_ui_testing::writeFakeUpdater(folder, 2));
    panel.launcher().setFeedFolder("https://updates.example.com/Receipts/Sorvane/");
    panel.startCheckUpdate();
    EXPECT_TRUE(panel.updateIsWorking());
    panel.checkNowAction();  // while the run is pending: the spinner, but no second updater
    // isHidden reports the spinner's own state; isVisible would also be false whenever the window
    // around it is not on screen.
    EXPECT_TRUE(!panel.outlets().upSpinning->isHidden());
    // The updater is a separate process, so its arguments file appears some time after
    // startCheckUpdate has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesOf(folder + "/arguments").isEmpty(); }, 5000));
    EXPECT_EQ(linesOf(folder + "/arguments"),
              (QStringList{"1", pl::localizedString("language"), pl::bundleIdentifier(),
                           "https://updates.example.com/Receipts/Sorvane/", "0", "SorvaneUpdate.xml",
                           QCoreApplication::applicationVersion()}));
    // Its answer (here: none, it just ends) closes the run; the next check starts a new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.updateIsWorking(); }, 15000));
    EXPECT_FALSE(!panel.outlets().upSpinning->isHidden());
    // One line per start: the check asked for during the pending run added none.
    EXPECT_EQ(linesOf(folder + "/starts").size(), 1);
    panel.startCheckUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf(folder + "/starts").size() == 2; }, 5000));
}

TEST_F(PanelFixture, AnswersAreShownOnlyForACheckTheUserAsked)
{
    panel.noUpdateWereFounds(QString());  // a scheduled check
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());

    panel.setIsCheckNow(true);
    panel.noUpdateWereFounds(QString());
    ASSERT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_TRUE(alerts.alerts().shown.last().title.contains(QCoreApplication::applicationVersion()));
    // An answer uses up the flag, so it has to be set again before each further answer that should
    // be shown.
    EXPECT_FALSE(panel.isCheckNow());

    // The updater's own text is shown as it is, never taken for a key.
    panel.setIsCheckNow(true);
    panel.noUpdateWereFounds("No_Version_Detected");
    ASSERT_EQ(alerts.alerts().shown.size(), 2);
    EXPECT_EQ(alerts.alerts().shown.last().message, "No_Version_Detected");

    // A run that ends without an answer adds no alert, even for a check the user asked for, but
    // still drops the flag and the working state.
    panel.setIsCheckNow(true);
    panel.checkDidTerminateForUI();
    EXPECT_EQ(alerts.alerts().shown.size(), 2);
    EXPECT_FALSE(panel.isCheckNow());
    EXPECT_FALSE(panel.updateIsWorking());
}

TEST_F(PanelFixture, AMissingUpdaterLeavesNothingPending)
{
    // The folder is real but holds no such program, so the start fails. The scheduled check keeps
    // quiet about it, while the one the user asked for shows one alert.
    panel.launcher().setUpdaterPath(testing_support::makeScratchFolder("none") + "/QVUpdate");
    panel.startCheckUpdate();
    EXPECT_FALSE(panel.updateIsWorking());
    EXPECT_TRUE(alerts.alerts().shown.isEmpty());
    panel.checkNowAction();
    EXPECT_FALSE(panel.updateIsWorking());
    EXPECT_EQ(alerts.alerts().shown.size(), 1);
    EXPECT_FALSE(!panel.outlets().upSpinning->isHidden());
    // The date is stored even though no updater could be started.
    EXPECT_TRUE(prefs.storedValues().contains("Last Checked Date"));
}

TEST_F(PanelFixture, ClearEmptiesWhatSearchesRememberedOfContents)
{
    const QString store = testing_support::makeScratchFolder("content-cache-clear") + "/sorvane/sums.sqlite";
    content_cache::Settings settings;
    settings.enabled = true;
    settings.storePath = store;
    content_cache::configure(settings);
    // Opens the store afresh on each call, so it counts what is in the file. It uses EXPECT
    // because ASSERT returns without a value and cannot stand in a lambda that returns the count.
    const auto entries = [&] {
        content_cache::KnownSumsByKey known;
        QString error;
        auto opened = content_cache::ContentStore::open(store, 1 << 20, &error);
        EXPECT_TRUE(opened) << error.toStdString();
        if (opened)
            opened->loadAll(&known, &error);
        return known.size();
    };
    {
        QString error;
        auto opened = content_cache::ContentStore::open(store, 1 << 20, &error);
        ASSERT_TRUE(opened) << error.toStdString();
        ASSERT_TRUE(opened->save({{QByteArray("key"), content_cache::KnownSums{5000, true, {7, 9}}}}, &error));
    }
    ASSERT_EQ(entries(), 1u);

    panel.showPanelAndShowPane("general");
    QPushButton* clear = panel.outlets().clearContentCacheBtn;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    // The spy must be listening before the click. wait only notices a signal that arrives after it
    // begins, so the clearing has to end after the click has returned.
    QSignalSpy ended(&panel, &QVSVPreferencesPanel::contentCacheClearEnded);
    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(ended.first().first().toBool());
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(panel.outlets().contentCacheStatus->text(), "Cleared.");
    EXPECT_TRUE(clear->isEnabled());
    // The cache settings outlive the fixture, so they are reset here for the tests that follow.
    content_cache::configure({});
}

}  // namespace

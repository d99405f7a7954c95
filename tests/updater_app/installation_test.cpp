// Install mode in the updater itself, from the pressed Install button on: the locate panel when the
// client's folder cannot be taken, the questions while the client runs, and the new version started
// only when the client had been running. The client is a program named like Sorvane that only waits.
#include "core/ui_text/FillPlaceholders.h"
#include "platform/prefdomain.h"
#include "platform/system.h"
#include "tests/common/file_panels.h"
#include "tests/common/test_support.h"
#include "tests/core_files/files_fixtures.h"
#include "tests/layout/layout_checker.h"
#include "tests/updater_app/updater_app_support.h"
#include "tests/updater_transfer/support/LocalHttpsServer.h"
#include "tests/updater_transfer/support/TestArchives.h"
#include "tests/updater_transfer/support/TestSigning.h"
#include "updater/QVUDelegate.h"
#include "updater/check/UpdateFeed.h"
#include "updater/install/UpdateVerifier.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

using namespace updater_app_test;
using namespace updater_test;

namespace {

const QString kClient = QStringLiteral("org.sorvane.Sorvane");

// A file that cannot be opened reads as an empty string, so a version check on a missing file
// fails its comparison instead of stopping the test.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An application folder holding a program "Sorvane" that waits when started, at version 1.0.
bool writeClientFolder(const QString& folder)
{
    // The program is a copy of the system's sleep, so it waits for as many seconds as its argument
    // says. QFile::copy does not overwrite, so a second call for the same folder answers false and
    // leaves its version.txt alone; the locate panel test counts on this.
    const QString program = folder + QStringLiteral("/Sorvane");
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty() || !QDir().mkpath(folder) || !QFile::copy(sleep, program))
        return false;
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    return testing_support::writeFile(folder + QStringLiteral("/Resources/version.txt"), "1.0\n");
}

// Serves a signed 2.0 archive and its feed from a local HTTPS server, beside a client folder at
// 1.0. A test sets quitAtQuestion, locateAnswers or mode, starts the client if it needs one, and
// calls pressInstall. Handlers and slots then record alerts, panels, launches and the exit code in
// the members, which the test compares afterwards.
class Installation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server comes first because the feed values below contain its address, and its
        // certificate authority has to be accepted before a delegate fetches anything from it.
        ASSERT_TRUE(server.start());
        QVDownload::setExtraCertificateAuthoritiesForTests({server.certificateAuthority()});
        const QByteArray archive = buildArchive(ArchiveFormat::TarGz,
                                                {{ArchiveEntry::Folder, "Sorvane.app", {}, {}, 0755},
                                                 {ArchiveEntry::File, "Sorvane.app/Sorvane", "#!/bin/sh\nexit 0\n", {}, 0755},
                                                 {ArchiveEntry::Folder, "Sorvane.app/Resources", {}, {}, 0755},
                                                 {ArchiveEntry::File, "Sorvane.app/Resources/version.txt", "2.0\n", {}, 0644}});
        ASSERT_FALSE(archive.isEmpty());
        Route download;
        download.body = archive;
        server.setRoute("/downloads/Sorvane-2.0.tar.gz", download);
        // The hash and the signature are taken from the very bytes the route serves, and the
        // signed content also takes in the version. A test that changes the archive or the version
        // must compute them again.
        feedValues = {{kQVUName, "Sorvane"}, {kQVUVersion, "2.0"}, {kQVUFileSize, "1 KB"},
                      {kQVUDirectLink, server.url("/downloads/Sorvane-2.0.tar.gz").toString()},
                      {kQVUnzippedFileName, "Sorvane.app"}, {kQVUSHA256, sha256Hex(archive)},
                      {kQVUSignature, sign(keys, UpdateVerifier::signedContent(archive, "2.0"))}};
        // Putting the name in again with its own value changes nothing, so this serves the feed as
        // it stands.
        serveFeedWith(kQVUName, "Sorvane");
        pl::PreferenceDomain domain(pl::bundleIdentifier());  // the updater reads its key from its own domain
        domain.setValue(QString::fromLatin1(kUpdatePublicKeySetting), keys.publicKeyBase64());
        ASSERT_TRUE(domain.synchronize());

        ASSERT_TRUE(writeClientFolder(clientFolder));
        // canonicalFilePath() gives an empty string for a path that does not exist, so it has to
        // follow the creation of the folder. With links resolved, the path can be compared as text
        // with the one the updater finds for the running program.
        clientFolder = QFileInfo(clientFolder).canonicalFilePath();
        // Only the close-to-continue question is counted; an alert with another title stops at the
        // first condition. With quitAtQuestion = 2 the first question makes the count 1 and the
        // second makes it 2, which kills the client while that alert is being answered. The count
        // is at least 1 when compared, so 0 never matches.
        answers->onAlert = [this](const AlertRequest& request) {
            if (request.title == closeToContinue() && ++questions == quitAtQuestion)
                quitClient();
        };
    }
    void TearDown() override
    {
        // The extra authorities are set through a static call and would outlast this fixture, so
        // the list is emptied for the tests that follow.
        quitClient();
        QVDownload::setExtraCertificateAuthoritiesForTests({});
    }

    static QString closeToContinue() { return FillPlaceholders(updaterString(kCloseToContinueKey), {QStringLiteral("Sorvane")}); }
    static QString title(const QString& key) { return updaterString(key); }

    bool startClient()
    {
        client = std::make_unique<QProcess>();
        // The argument is 600 seconds, far longer than the 15 and 30 second waits in pressInstall,
        // so the client ends during a run only when quitClient kills it.
        client->start(clientFolder + QStringLiteral("/Sorvane"), {QStringLiteral("600")});
        return client->waitForStarted();
    }
    void quitClient()
    {
        // Calling this without a client, or after it has ended, does nothing, so tests, the alert
        // handler and TearDown can all call it. Waiting after the kill also collects the ended
        // child; until then its process id would still exist and the client could pass for
        // running.
        if (client && client->state() != QProcess::NotRunning) {
            client->kill();
            client->waitForFinished(5000);
        }
    }

    // Starts QVUpdate in install mode for the running client, waits for the check and presses Install;
    // answers once the run has ended (quit, or the installation reported).
    bool pressInstall(const std::function<void()>& beforeInstall = {})
    {
        // The client's process id is read here, so startClient has to come before pressInstall.
        // Without a client the id is 0, as in the download mode test.
        delegate = std::make_unique<QVUDelegate>(
            SetCurrentRequestVariables({mode, "en", kClient, server.url("/Receipts/").toString(), "0", "SorvaneUpdate.xml", "1.0"}),
            client ? client->processId() : 0);
        // Both handlers only record: a quit leaves the test process running, and a launch is
        // reported as successful without a program being started.
        delegate->quitHandler = [this](int code) { exitCode = code; };
        delegate->launchHandler = [this](const QString& executable) {
            launched.append(executable);
            return true;
        };
        // The locate panel is the program's own, answered as a person does: the folder's path typed, or Cancel.
        QTimer locate;
        QObject::connect(&locate, &QTimer::timeout, [this] { answerLocatePanel(); });
        // The timer belongs to this call, so locate panels are answered only while pressInstall is
        // waiting. Each tick looks for a panel not answered yet.
        locate.start(20);
        delegate->setClientPollIntervalForTests(10);
        QObject::connect(delegate.get(), &QVUDelegate::installationEnded, [this](bool ok, const QString&) { installed = ok; });
        std::optional<QVUDelegate::CheckOutcome> outcome;
        QObject::connect(delegate.get(), &QVUDelegate::checkEnded, [&](QVUDelegate::CheckOutcome o) { outcome = o; });
        delegate->applicationDidFinishLaunching();
        // Install is pressed only after the check has found a newer version; another outcome, or
        // none within 15 seconds, makes the whole call answer false.
        if (!runUntil([&] { return outcome.has_value(); }, 15000) || *outcome != QVUDelegate::CheckOutcome::FoundNewer)
            return false;
        // This runs between the finished check and the click, when the delegate already holds the
        // client's process id. A client that quits here was running at the start but is gone
        // before the installation.
        if (beforeInstall)
            beforeInstall();
        delegate->updatePanel()->downloadUBtn()->click();
        // Either result ends the wait, and neither is cleared here. A test that calls pressInstall
        // again must first set exitCode to -1 and reset installed, or the old result would end
        // this wait at once.
        const bool ended = runUntil([&] { return exitCode >= 0 || installed.has_value(); }, 30000);
        archive = delegate->lastPathToOpen();  // kept unless the installation ran
        return ended;
    }
    void answerLocatePanel()
    {
        QVFilePanel* shown = QVFilePanel::current();
        QFileDialog* panel = shown ? shown->qtPanel() : nullptr;
        // An answered panel can still be visible at the next tick, so each one is remembered and
        // answered once. The list holds QPointers, which turn null when a panel is deleted, so a
        // later panel at the same address is not taken for an old one.
        if (!panel || !panel->isVisible() || answered.contains(panel))
            return;
        answered.append(panel);
        prompts.append(testing_support::filePanelMessage(panel));
        titles.append(panel->windowTitle());
        // True only for a panel that is a child of the update window and blocks just that window.
        onTheWindow.append(panel->parentWidget() == delegate->updatePanel() && panel->windowModality() == Qt::WindowModal);
        // Qt's own parts of the panel are not ours to lay out: the message is.
        for (const QString& fault : layout_check::faultsIn(panel))
            if (fault.contains(QStringLiteral("filePanelMessage")))
                messageFaults.append(fault);
        // The prompt was appended above, so its index is also the index of the answer: with the
        // answers "" and a folder, panel 0 is cancelled and panel 1 gets the folder. Past the end
        // of the list value() gives an empty string, so a panel without a planned answer is
        // cancelled too.
        const QString choice = locateAnswers.value(prompts.size() - 1);
        if (choice.isEmpty())
            testing_support::cancelFilePanel(panel);
        else
            testing_support::chooseInFilePanel(panel, choice);
    }
    QString versionIn(const QString& folder) const { return readAll(folder + QStringLiteral("/Resources/version.txt")); }

    // The feed the fixture serves, with one value changed.
    void serveFeedWith(const QString& key, const QString& value)
    {
        // The change goes into a copy, so feedValues stays as SetUp made it and successive calls
        // do not add up.
        QVariantMap values = feedValues;
        values.insert(key, value);
        Route feed;
        feed.body = feedBytes(values);
        server.setRoute("/Receipts/SorvaneUpdate.xml", feed);
    }

    QString mode = QStringLiteral("1");  // install; "2" downloads only
    QVariantMap feedValues;
    LocalHttpsServer server;
    Ed25519KeyPair keys = makeEd25519KeyPair();
    // Members are initialised in the order they are declared, so root has to stay above
    // clientFolder, which is built from it.
    QString root = testing_support::makeScratchFolder(QStringLiteral("installation"));
    QString clientFolder = root + QStringLiteral("/apps/Sorvane");
    std::unique_ptr<QProcess> client;
    ScopedAnswers answers;
    int questions = 0;
    int quitAtQuestion = 0;  // the client quits while this question is shown; 0: never
    QStringList locateAnswers;
    QStringList prompts;  // the message each locate panel showed
    QStringList titles;
    QList<bool> onTheWindow;
    QStringList messageFaults;
    QList<QPointer<QFileDialog>> answered;
    QStringList launched;
    QString archive;
    // -1 means that the updater has not quit; pressInstall waits for a value of 0 or more.
    int exitCode = -1;
    // Empty means that no installation reported an end, which the tests tell apart from a reported
    // failure.
    std::optional<bool> installed;
    // Declared last and so destroyed first, while the members its handlers write to still exist.
    std::unique_ptr<QVUDelegate> delegate;
};

TEST_F(Installation, TheClientQuittingAtTheSecondQuestionEndsTheQuestionsAndTheNewVersionIsStarted)
{
    quitAtQuestion = 2;
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(pressInstall());
    // The client is killed during the second question, so no third one follows and the next alert
    // is already the success.
    EXPECT_EQ(answers->titles, (QStringList{closeToContinue(), closeToContinue(), title(kSuccessfulInstalledKey)}));
    EXPECT_TRUE(prompts.isEmpty()) << "the running client's folder is taken without asking";
    EXPECT_EQ(installed, true);
    EXPECT_EQ(versionIn(clientFolder), QStringLiteral("2.0\n"));
    EXPECT_EQ(launched, QStringList{clientFolder + QStringLiteral("/Sorvane")});
    EXPECT_EQ(exitCode, 0);
}

TEST_F(Installation, AClientStillRunningAfterFourQuestionsKeepsTheDownloadAndNothingIsReplaced)
{
    // quitAtQuestion stays 0, so the client outlives all four questions and the run ends with the
    // download alert and exit code 1.
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(pressInstall());
    EXPECT_EQ(answers->titles, (QStringList{closeToContinue(), closeToContinue(), closeToContinue(), closeToContinue(),
                                            title(kSuccessfulDownloadKey)}));
    EXPECT_TRUE(answers->messages.last().contains(QFileInfo(archive).absolutePath())) << answers->messages.last().toStdString();
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(installed.has_value()) << "the installation never started";
    EXPECT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
    EXPECT_EQ(versionIn(clientFolder), QStringLiteral("1.0\n"));
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(Installation, TheNewVersionIsNotStartedWhenTheClientHadQuitBeforeTheInstallation)
{
    ASSERT_TRUE(startClient());
    ASSERT_TRUE(pressInstall([this] { quitClient(); }));
    // No question appears, because the client is already gone when Install is pressed. This also
    // separates the case from the first test: the same installation succeeds, but nothing is
    // launched.
    EXPECT_EQ(answers->titles, QStringList{title(kSuccessfulInstalledKey)});
    EXPECT_EQ(installed, true);
    EXPECT_EQ(versionIn(clientFolder), QStringLiteral("2.0\n"));
    EXPECT_TRUE(launched.isEmpty()) << launched.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(exitCode, 0);
}

// Download mode: the Download button fetches the update, and the closing alert names the folder it is in.
TEST_F(Installation, TheCompletedDownloadNamesTheFolderItIsKeptIn)
{
    mode = QStringLiteral("2");
    ASSERT_TRUE(pressInstall());
    ASSERT_EQ(answers->titles, QStringList{title(kSuccessfulDownloadKey)});
    const QString folder = QDir::toNativeSeparators(QVDownload::privateDownloadFolder());
    EXPECT_EQ(answers->messages.first(), FillPlaceholders(updaterString(kSuccessfulMessKey), {folder}));
    EXPECT_FALSE(answers->messages.first().contains(QStringLiteral("%@")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Sorvane-2.0.tar.gz")));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(installed.has_value());
    // The download folder is not inside the test's scratch folder, so the archive is removed by
    // hand.
    QFile::remove(folder + QStringLiteral("/Sorvane-2.0.tar.gz"));
}

// A download address with a user name, with or without a password, is never asked for: the error alert
// gives the reason, without the password.
TEST_F(Installation, ADownloadAddressWithAUserNameIsRefusedWithItsReason)
{
    const QUrl plain = server.url("/downloads/Sorvane-2.0.tar.gz");
    for (const QString& userInfo : {QStringLiteral("reader"), QStringLiteral("reader:s3cret-h9")}) {
        SCOPED_TRACE(userInfo.toStdString());
        QUrl link = plain;
        link.setUserInfo(userInfo);
        // toString() keeps a password, unlike toDisplayString(), so the feed really carries the
        // complete address.
        serveFeedWith(kQVUDirectLink, link.toString());
        // The wait further down ends as soon as there is a title, so one left from the first round
        // would end the second round's wait too early.
        answers->titles.clear();
        answers->messages.clear();
        // The delegate is built here instead of through pressInstall, which waits for a quit or an
        // installation result; this test waits for the error alert and then looks at the window
        // that is still open.
        delegate = std::make_unique<QVUDelegate>(
            SetCurrentRequestVariables({"2", "en", kClient, server.url("/Receipts/").toString(), "1", "SorvaneUpdate.xml", "1.0"}),
            0);
        delegate->quitHandler = [this](int code) { exitCode = code; };
        std::optional<QVUDelegate::CheckOutcome> outcome;
        QObject::connect(delegate.get(), &QVUDelegate::checkEnded, [&](QVUDelegate::CheckOutcome o) { outcome = o; });
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }, 15000));
        ASSERT_EQ(*outcome, QVUDelegate::CheckOutcome::FoundNewer);
        delegate->updatePanel()->downloadUBtn()->click();
        ASSERT_TRUE(runUntil([&] { return !answers->titles.isEmpty(); }, 15000));
        EXPECT_EQ(answers->titles.first(),
                  FillPlaceholders(updaterString(kErrorTitleKey),
                                   {FillPlaceholders(updaterString(kDownloadErrKey), {QStringLiteral(" ")})}));
        // The expected text is built from the address without user information, so a user name or
        // password in the alert would make the comparison fail.
        EXPECT_EQ(answers->messages.first(), FillPlaceholders(updaterString(kAddressWithUserNameKey), {plain.toString()}));
        // The route exists and would answer, so a count of 0 shows that the address was refused
        // before a request was sent.
        EXPECT_EQ(server.requestCount("/downloads/Sorvane-2.0.tar.gz"), 0);
        EXPECT_TRUE(delegate->updatePanel()->closeBtn()->isEnabled()) << "the window is usable again";
        delegate.reset();
    }
}

TEST_F(Installation, TheLocatePanelAsksTwiceAndEachFailureCounts)
{
    // The client runs from a folder shared with another program and no install manifest: its folder
    // cannot be taken, so the user is asked where it is.
    const QString otherTool = clientFolder + QStringLiteral("/other-tool");
    ASSERT_TRUE(testing_support::writeFile(otherTool, "#!/bin/sh\n"));
    QFile::setPermissions(otherTool, QFile::permissions(otherTool) | QFileDevice::ExeOwner);
    const QString good = root + QStringLiteral("/elsewhere/Sorvane");
    const QString wrong = root + QStringLiteral("/elsewhere/Empty");
    const QString locked = root + QStringLiteral("/locked/Sorvane");
    ASSERT_TRUE(writeClientFolder(good) && writeClientFolder(locked) && QDir().mkpath(wrong));
    // The flag is set only after the folder has been filled, since nothing could be written into
    // it afterwards. Where it cannot be set, the three rows that use this folder are skipped.
    const bool canLock = files_fixtures::setImmutable(locked, true);
    // Unlocked however the test ends, so that the scratch folder can go.
    const std::unique_ptr<const QString, void (*)(const QString*)> unlock(&locked, [](const QString* path) {
        // The pointer serves only as a scope guard: it frees nothing, and its deleter clears the
        // flag even when a failed ASSERT leaves the test early. The path it points to is declared
        // earlier and so is still alive then.
        files_fixtures::setImmutable(*path, false);
    });
    struct Case {
        QStringList choices;  // "" cancels the panel
        // The alerts expected in this order; the locate panels are recorded separately in prompts.
        QStringList titles;
        bool installs;
    };
    // Where the locked folder is chosen matters. As the first choice it brings the locked-location
    // alert and then a second panel; as the second choice, as in {wrong, locked}, the attempts are
    // used up and only the download alert follows. A cancelled panel uses up an attempt as well,
    // so {"", good} installs on the second panel.
    const Case cases[] = {
        {{"", ""}, {title(kSuccessfulDownloadKey)}, false},
        {{wrong, ""}, {title(kSuccessfulDownloadKey)}, false},
        {{"", wrong}, {title(kSuccessfulDownloadKey)}, false},
        {{locked, ""}, {title(kLockedLocationKey), title(kSuccessfulDownloadKey)}, false},
        {{wrong, locked}, {title(kSuccessfulDownloadKey)}, false},
        {{"", good}, {closeToContinue(), title(kSuccessfulInstalledKey)}, true},
        {{locked, good}, {title(kLockedLocationKey), closeToContinue(), title(kSuccessfulInstalledKey)}, true},
    };
    for (const Case& c : cases) {
        const std::string row = c.choices.join(QStringLiteral(" | ")).toStdString();
        if (!canLock && c.choices.contains(locked))
            continue;
        SCOPED_TRACE(row);
        // All rows share one fixture, so everything recorded is cleared first. A leftover exitCode
        // or installed would end pressInstall's wait, and leftover prompts would shift the index
        // into locateAnswers.
        answers->titles.clear();
        answers->messages.clear();
        prompts.clear();
        titles.clear();
        onTheWindow.clear();
        messageFaults.clear();
        launched.clear();
        installed.reset();
        exitCode = -1;
        questions = 0;
        // The client quits at the first question, so a row that installs shows exactly one. The
        // other rows end before a question is asked, and their client is still running until
        // quitClient below.
        quitAtQuestion = 1;
        locateAnswers = c.choices;
        // From the second row on the program is already there and writeClientFolder answers false,
        // so its existence is enough. The version is then written back to 1.0, because an earlier
        // row may have installed 2.0.
        ASSERT_TRUE(writeClientFolder(good) || QFileInfo::exists(good + QStringLiteral("/Sorvane")));
        testing_support::writeFile(good + QStringLiteral("/Resources/version.txt"), "1.0\n");
        ASSERT_TRUE(startClient());
        ASSERT_TRUE(pressInstall());
        ASSERT_EQ(prompts.size(), 2);
        EXPECT_EQ(answers->titles, c.titles);
        // Each panel asks its question inside itself, with why the folder was not taken, wrapped to fit.
        for (const QString& prompt : prompts)
            EXPECT_TRUE(prompt.startsWith(updaterString(kAskForApplicationKey))) << prompt.toStdString();
        // The first panel names the folder the client runs from, the one that could not be taken.
        EXPECT_TRUE(prompts.value(0).contains(clientFolder)) << "why: " << prompts.value(0).toStdString();
        if (c.choices.first() == locked)
            EXPECT_TRUE(prompts.value(1).contains(locked)) << "the second question tells why: " << prompts.value(1).toStdString();
        EXPECT_EQ(titles, QStringList(2, updaterString(kAskForApplicationKey)));
        EXPECT_EQ(onTheWindow, QList<bool>(2, true)) << "a sheet on the update window";
        EXPECT_TRUE(messageFaults.isEmpty()) << messageFaults.join(QStringLiteral("\n")).toStdString();
        if (c.installs) {
            EXPECT_EQ(installed, true);
            EXPECT_EQ(versionIn(good), QStringLiteral("2.0\n"));
            // The program started is the one in the folder the user chose, not the one the client
            // had been running from.
            EXPECT_EQ(launched, QStringList{good + QStringLiteral("/Sorvane")});
        } else {
            EXPECT_EQ(exitCode, 1);
            EXPECT_FALSE(installed.has_value());
            EXPECT_TRUE(QFileInfo::exists(archive)) << "the download is kept: " << archive.toStdString();
            EXPECT_TRUE(answers->messages.last().contains(QFileInfo(archive).absolutePath()));
            EXPECT_EQ(versionIn(good), QStringLiteral("1.0\n"));
        }
        // Holds for every row: even when the update goes into the chosen folder, the folder the
        // client ran from keeps its version.
        EXPECT_EQ(versionIn(clientFolder), QStringLiteral("1.0\n"));
        // The client and the delegate are gone before the archive is deleted, so the next row
        // starts without a process, window or download from this one.
        quitClient();
        delegate.reset();
        QFile::remove(archive);
    }
    // Reached after the remaining rows have run, so their checks still count although the test is
    // reported as skipped.
    if (!canLock)
        GTEST_SKIP() << "the immutable flag cannot be set here; the locked rows were left out";
}

}  // namespace

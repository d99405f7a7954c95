// The whole run as it happens on a desktop: a stand-in for Sorvane, started from a test application
// folder, starts QVUpdate in install mode against the local server; QVUpdate tells it that a newer
// version is there, the stand-in quits, QVUpdate downloads, verifies, replaces the folder and starts
// the new version, which leaves a marker.
#include "platform/interruptedinstall.h"
#include "platform/prefdomain.h"
#include "tests/common/test_support.h"
#include "tests/updater_app/updater_app_support.h"
#include "tests/updater_transfer/support/LocalHttpsServer.h"
#include "tests/updater_transfer/support/ReleasePackages.h"
#include "tests/updater_transfer/support/TestArchives.h"
#include "tests/updater_transfer/support/TestSigning.h"
#include "updater/check/UpdateFeed.h"
#include "updater/install/UpdateVerifier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace updater_app_test;
using namespace updater_test;

namespace {

const QString kUpdaterDomain = QStringLiteral("org.sorvane.QVUpdate");

QByteArray newVersionArchive()
{
    // The marker is written beside its place and moved in whole, so that it never shows half written.
    const QByteArray script = "#!/bin/sh\n"
                              "echo \"relaunched $0\" > \"$SORVANE_TEST_MARKER.part\"\n"
                              "mv \"$SORVANE_TEST_MARKER.part\" \"$SORVANE_TEST_MARKER\"\n";
    return buildArchive(ArchiveFormat::TarGz,
                        {{ArchiveEntry::Folder, "Sorvane.app", {}, {}, 0755},
                         {ArchiveEntry::File, "Sorvane.app/Sorvane", script, {}, 0755},
                         {ArchiveEntry::File, "Sorvane.app/QVUpdate", "#!/bin/sh\nexit 0\n", {}, 0755},
                         {ArchiveEntry::Folder, "Sorvane.app/Resources", {}, {}, 0755},
                         {ArchiveEntry::File, "Sorvane.app/Resources/version.txt", "2.0\n", {}, 0644}});
}

// Ends the QVUpdate the stand-in started when it is still there (a failed run keeps its window open).
void endUpdaterOf(const QString& clientLog)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("started (\\d+)")).match(clientLog);
    if (!match.hasMatch())
        return;
    const pid_t pid = pid_t(match.captured(1).toLongLong());
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (command.open(QIODevice::ReadOnly) && command.readAll().contains("QVUpdate_for_tests"))
        ::kill(pid, SIGTERM);
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes running the program now at path: their executable is that very file (the same inode), so
// neither a process of the file that was there before nor a child between its fork and its exec counts.
// Every running program whose file is named like the one at path, with its pid: what a failure shows.
QString programsNamedLike(const QString& path)
{
    QString listed;
    const QString name = QFileInfo(path).fileName();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (exe.contains(name))
            listed += QStringLiteral("  %1 %2\n").arg(entry, exe);
    }
    return listed.isEmpty() ? QStringLiteral("  none\n") : listed;
}

QList<pid_t> processesRunning(const QString& path)
{
    QList<pid_t> pids;
    struct stat program {};
    if (::stat(QFile::encodeName(path).constData(), &program) != 0)
        return pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        struct stat running {};
        if (number && ::stat(QStringLiteral("/proc/%1/exe").arg(pid).toLatin1().constData(), &running) == 0
            && running.st_dev == program.st_dev && running.st_ino == program.st_ino)
            pids.append(pid);
    }
    return pids;
}

struct Cycle {
    LocalHttpsServer server;
    Ed25519KeyPair keys = makeEd25519KeyPair();
    QString root = testing_support::makeScratchFolder(QStringLiteral("cycle"));
    // Either a folder of its own, or (prefixLayout) a prefix's bin folder beside another program, with
    // the install manifest that `cmake --install` writes.
    bool prefixLayout = false;
    QString appFolder = root + QStringLiteral("/apps/Sorvane");
    QString marker = root + QStringLiteral("/marker.txt");
    QString log = root + QStringLiteral("/client.log");
    QByteArray archive = newVersionArchive();
    QString downloadName = QStringLiteral("Sorvane-2.0.tar.gz");
    QString fileSize = QStringLiteral("1 KB");  // as the feed states it; the download may not exceed it
    std::unique_ptr<QProcess> client;
    // The stand-in quits when the installation asks (a cycle that installs), else once the updater answered.
    bool quitWhenAsked = true;

    // However the test ends, neither the stand-in nor the QVUpdate it started outlives it.
    ~Cycle()
    {
        if (client && !client->waitForFinished(5000))
            client->kill();
        endUpdaterOf(readAll(log));
    }

    bool prepare(const QString& signature)
    {
        if (prefixLayout) {
            appFolder = root + QStringLiteral("/prefix/bin");
            if (!testing_support::writeFile(root + "/prefix/share/sorvane/install-manifest", "bin/Sorvane\nbin/QVUpdate\n")
                || !testing_support::writeFile(appFolder + "/other-tool", "#!/bin/sh\necho other\n"))
                return false;
            QFile::setPermissions(appFolder + "/other-tool", QFile::permissions(appFolder + "/other-tool") | QFileDevice::ExeOwner);
        }
        if (!server.start() || archive.isEmpty() || !QDir().mkpath(appFolder + "/Resources"))
            return false;
        const QString client = appFolder + QStringLiteral("/Sorvane");
        if (!QFile::copy(QStringLiteral(UPDATER_CLIENT_STANDIN), client))
            return false;
        QFile::setPermissions(client, QFile::permissions(client) | QFileDevice::ExeOwner);
        testing_support::writeFile(appFolder + "/Resources/version.txt", "1.0\n");

        Route download;
        download.body = archive;
        server.setRoute("/downloads/" + downloadName, download);
        Route feed;
        feed.body = feedBytes({{kQVUName, "Sorvane"}, {kQVUVersion, "2.0"}, {kQVUFileSize, fileSize},
                               {kQVUDirectLink, server.url("/downloads/" + downloadName).toString()},
                               {kQVUnzippedFileName, "Sorvane.app"}, {kQVUSHA256, sha256Hex(archive)},
                               {kQVUSignature, signature}});
        server.setRoute("/Receipts/SorvaneUpdate.xml", feed);

        pl::PreferenceDomain domain(kUpdaterDomain);
        domain.setValue(QString::fromLatin1(kUpdatePublicKeySetting), keys.publicKeyBase64());
        const QString authority = root + QStringLiteral("/ca.pem");
        return domain.synchronize() && testing_support::writeFile(authority, server.certificateAuthority().toPem());
    }

    // Starts the stand-in from the application folder; it starts QVUpdate.
    bool startClient()
    {
        client = std::make_unique<QProcess>();
        QProcess* process = client.get();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STANDIN_MODE"), QStringLiteral("client"));
        environment.insert(QStringLiteral("STANDIN_LOG"), log);
        environment.insert(QStringLiteral("SORVANE_TEST_MARKER"), marker);
        environment.insert(QStringLiteral("QVUPDATE_TEST_CA_FILE"), root + QStringLiteral("/ca.pem"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // What the updater and the program it starts log, in the test's output.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sorvane.info=true"));
        // Sorvane stays open until the installation asks for it to quit, however long the download takes.
        if (quitWhenAsked) {
            environment.insert(QStringLiteral("QVUPDATE_TEST_ALERTS"), root + QStringLiteral("/questions.txt"));
            environment.insert(QStringLiteral("STANDIN_QUIT_WHEN_ASKED"), root + QStringLiteral("/questions.txt"));
        }
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(appFolder + QStringLiteral("/Sorvane"),
                       {QStringLiteral(QVUPDATE_FOR_TESTS), server.url("/Receipts/").toString(), QStringLiteral("1.0")});
        return process->waitForStarted();
    }

    // What the new version writes once it runs.
    QString relaunchedLine() const { return "relaunched " + appFolder + "/Sorvane\n"; }

    // Waits for the new version's whole line in the marker; the server runs on this thread, so the loop
    // turns meanwhile.
    testing::AssertionResult waitForRelaunch(int timeoutMs = 60000)
    {
        if (runUntil([&] { return readAll(marker) == relaunchedLine(); }, timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no relaunch within " << timeoutMs << " ms; marker: \""
                                           << readAll(marker).toStdString() << "\"; client log:\n"
                                           << readAll(log).toStdString();
    }
};

TEST(UpdaterFullCycle, CheckDownloadVerifyInstallRelaunch)
{
    Cycle cycle;
    ASSERT_TRUE(cycle.prepare(sign(cycle.keys, UpdateVerifier::signedContent(cycle.archive, "2.0"))));
    ASSERT_TRUE(cycle.startClient());
    ASSERT_TRUE(cycle.waitForRelaunch());

    const QString clientLog = readAll(cycle.log);
    EXPECT_TRUE(clientLog.contains("QVUpdateCheckDidTerminateForUI from")) << clientLog.toStdString();
    EXPECT_FALSE(clientLog.contains("QVUpdateNoUpdates"));
    EXPECT_EQ(readAll(cycle.appFolder + "/Resources/version.txt"), QStringLiteral("2.0\n"));
    EXPECT_EQ(cycle.server.requestCount("/downloads/Sorvane-2.0.tar.gz"), 1);
    // Nothing but the application folder is left beside it: no backup, no incoming copy.
    EXPECT_EQ(QDir(cycle.root + "/apps").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Sorvane"});
}

TEST(UpdaterFullCycle, AWrongSignatureInstallsNothing)
{
    Cycle cycle;
    cycle.quitWhenAsked = false;  // nothing is installed: nothing asks
    const Ed25519KeyPair otherKeys = makeEd25519KeyPair();
    ASSERT_TRUE(cycle.prepare(sign(otherKeys, UpdateVerifier::signedContent(cycle.archive, "2.0"))));
    const QStringList before = treeListing(cycle.root + "/apps");
    ASSERT_TRUE(cycle.startClient());
    ASSERT_TRUE(runUntil([&] { return readAll(cycle.log).contains("QVUpdateCheckDidTerminateForUI"); }, 30000));
    ASSERT_TRUE(runUntil([&] { return cycle.server.requestCount("/downloads/Sorvane-2.0.tar.gz") == 1; }, 30000));
    runUntil([] { return false; }, 3000);
    EXPECT_FALSE(QFile::exists(cycle.marker));
    EXPECT_EQ(treeListing(cycle.root + "/apps"), before);
}

// A tampered feed names a newer version but carries an older signed release: its signature covers the
// older version, so it is refused and nothing is installed.
TEST(UpdaterFullCycle, AnOlderSignedReleaseNamedAsNewerInstallsNothing)
{
    Cycle cycle;
    cycle.quitWhenAsked = false;  // nothing is installed: nothing asks
    ASSERT_TRUE(cycle.prepare(sign(cycle.keys, UpdateVerifier::signedContent(cycle.archive, "0.9"))));
    const QStringList before = treeListing(cycle.root + "/apps");
    ASSERT_TRUE(cycle.startClient());
    ASSERT_TRUE(runUntil([&] { return cycle.server.requestCount("/downloads/Sorvane-2.0.tar.gz") == 1; }, 30000));
    runUntil([] { return false; }, 3000);
    EXPECT_FALSE(QFile::exists(cycle.marker));
    EXPECT_EQ(treeListing(cycle.root + "/apps"), before);
}

// Installed into a prefix, Sorvane shares bin/ with other programs: only the files the installation
// listed as its own are replaced, and the other program stays as it was.
TEST(UpdaterFullCycle, AnInstalledCopyInAPrefixsBinFolderIsUpdatedBesideAnotherProgram)
{
    Cycle cycle;
    cycle.prefixLayout = true;
    ASSERT_TRUE(cycle.prepare(sign(cycle.keys, UpdateVerifier::signedContent(cycle.archive, "2.0"))));
    const QString other = cycle.appFolder + "/other-tool";
    const QByteArray otherBefore = readAll(other).toUtf8();
    const QStringList shareBefore = treeListing(cycle.root + "/prefix/share");
    ASSERT_TRUE(cycle.startClient());
    ASSERT_TRUE(cycle.waitForRelaunch());
    EXPECT_EQ(readAll(other).toUtf8(), otherBefore);
    EXPECT_TRUE(QFileInfo(other).isExecutable());
    EXPECT_TRUE(QFileInfo(cycle.appFolder + "/QVUpdate").isFile());
    EXPECT_EQ(treeListing(cycle.root + "/prefix/share"), shareBefore);
    // Beside bin/ nothing new; in it, no backup or incoming copy is left.
    EXPECT_EQ(QDir(cycle.root + "/prefix").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"bin", "share"}));
    QStringList inBin = QDir(cycle.appFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    inBin.sort();
    EXPECT_EQ(inBin, (QStringList{"QVUpdate", "Resources", "Sorvane", "other-tool"}));
}

// The release archive as `make package` makes and signs it goes through the whole cycle: the installed
// folder holds the built programs, and the new Sorvane is started from it.
TEST(UpdaterFullCycle, TheReleaseArchiveOfThePackageBuildIsInstalledAndStarted)
{
    Cycle cycle;
    const QString keyFile = cycle.root + QStringLiteral("/release-key.pem");
    ASSERT_TRUE(testing_support::writeFile(keyFile, ed25519PrivateKeyPem(cycle.keys.privateKey)));
    const QString packagesFolder = testing_support::makeScratchFolder(QStringLiteral("packages"));
    const ReleasePackages packages = makeReleasePackages(packagesFolder, QStringLiteral("2.0"), keyFile);
    ASSERT_TRUE(packages.made) << packages.log.toStdString();
    ASSERT_FALSE(packages.signature.isEmpty()) << packages.log.toStdString();
    cycle.archive = readBytes(packages.releaseArchive);
    cycle.downloadName = QStringLiteral("Sorvane-2.0.tar.xz");
    cycle.fileSize = QStringLiteral("%1 MB").arg(cycle.archive.size() / (1024 * 1024) + 1);
    EXPECT_EQ(packages.sha256, sha256Hex(cycle.archive));
    ASSERT_TRUE(cycle.prepare(packages.signature));
    ASSERT_TRUE(cycle.startClient());

    const QString installed = cycle.appFolder + QStringLiteral("/Sorvane");
    const QByteArray built = readBytes(QStringLiteral(SORVANE_BINARY_DIR "/bin/Sorvane"));
    const qint64 standIn = cycle.client->processId();
    QList<pid_t> started;
    bool inPlace = false;
    QElapsedTimer sinceLook;
    const bool running = runUntil(
        [&] {
            // A look a few times a second: reading the whole program at each turn would take the machine
            // from the updater it waits for.
            if (sinceLook.isValid() && sinceLook.elapsed() < 200)
                return false;
            sinceLook.start();
            // Once the built program is in place, the one started from it.
            inPlace = inPlace || (QFileInfo(installed).size() == built.size() && readBytes(installed) == built);
            if (!inPlace)
                return false;
            started = processesRunning(installed);
            started.removeAll(pid_t(standIn));
            return !started.isEmpty();
        },
        testing_support::stretchedMs(90000));
    for (pid_t pid : started)
        ::kill(pid, SIGTERM);
    ASSERT_TRUE(running) << (inPlace ? "installed, not started" : "not installed") << "; client log:\n"
                         << readAll(cycle.log).toStdString() << "programs running:\n"
                         << programsNamedLike(installed).toStdString() << "install note left: "
                         << QFileInfo::exists(pl::installNotePath());
    EXPECT_EQ(readBytes(installed), built);
    EXPECT_EQ(readBytes(cycle.appFolder + QStringLiteral("/QVUpdate")),
              readBytes(QStringLiteral(SORVANE_BINARY_DIR "/bin/QVUpdate")));
    EXPECT_EQ(cycle.server.requestCount("/downloads/Sorvane-2.0.tar.xz"), 1);
}

}  // namespace

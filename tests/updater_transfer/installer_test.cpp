/*
 * Runs the update installer on small scratch layouts and compares whole tree listings, so that a
 * refused, failed or killed installation has to leave one complete version of the program and no
 * leftovers. A test lays out a root folder, writes an archive into its downloads folder, passes a
 * request to QVUInstaller and checks the outcome and the tree. Failures are injected through the
 * request's faultForTests hook, which gets each step as it comes and makes it fail by returning
 * true. Kills need a driver process of their own, after which QVUpdate is started to put things
 * right. Later tests write the note of an interrupted installation by hand and call
 * pl::recoverInterruptedInstall directly. The note's path does not depend on the layout, so a note
 * left behind by one test would be met by the next.
 */
#include "platform/interruptedinstall.h"
#include "platform/plist.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/test_support.h"
#include "tests/updater_transfer/support/TestArchives.h"
#include "updater/install/QVUInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater_test;

namespace {

// The archive's top folder is this name with .app added, Sorvane.app, while the installed folder
// and the program in it carry the lower-case name. Requests pass the two separately as QVUName and
// executableName.
const QString kAppName = QStringLiteral("Sorvane");
const QString kExecutable = QStringLiteral("sorvane");

// One string with an entry on each line, because gtest prints a line by line difference for
// unequal strings of several lines, which points at the entry that changed.
std::string lines(const QStringList& listing)
{
    return listing.join(QLatin1Char('\n')).toStdString();
}

// root/apps/sorvane is the installed application folder, root/downloads holds the archive and the
// staging folder, root/outside stands for everything else.
class InstallerTest : public ::testing::Test {
protected:
    // gtest calls this before each test body and does not run the body if it fails fatally. Tests
    // that move to another volume call makeLayout again themselves.
    void SetUp() override { makeLayout(testing_support::makeScratchFolder(QStringLiteral("install"))); }

    // The folders below under, on the volume under is on.
    void makeLayout(const QString& under)
    {
        // The path members are set anew before anything is written, so a second call moves the
        // whole layout elsewhere and later requests and listings follow it. Nothing of the earlier
        // layout is removed here.
        root = under;
        application = root + QStringLiteral("/apps/sorvane");
        downloads = root + QStringLiteral("/downloads");
        ASSERT_TRUE(writeFakeApplication(application, kExecutable, QStringLiteral("1.0")));
        ASSERT_TRUE(QDir().mkpath(downloads));
        ASSERT_TRUE(testing_support::writeFile(root + QStringLiteral("/outside/keep.txt"), "keep"));
        // The baseline for failures: version 1.0 as it lies on disk before an installation touches
        // it.
        oldApplication = treeListing(application);
    }

    QString writeArchive(const QString& name, const QByteArray& bytes)
    {
        // Empty bytes count as a test failure below, so that an archive builder that produced
        // nothing is not taken for an archive the installer rightly refused.
        const QString path = downloads + QLatin1Char('/') + name;
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(testing_support::writeFile(path, bytes));
        return path;
    }

    InstallRequest requestFor(const QString& archive) const
    {
        // ownFiles, faultForTests and the two version fields keep their defaults: the whole folder
        // is replaced, no step fails and no versions are given to compare. Tests change single
        // fields of the returned copy.
        InstallRequest request;
        request.archivePath = archive;
        request.QVUName = kAppName;
        request.applicationFolder = application;
        request.executableName = kExecutable;
        request.stagingParent = downloads;
        return request;
    }

    // The tree without the archive, which the installer removes.
    QStringList listingWithout(const QString& archive) const
    {
        QStringList lines = treeListing(root);
        const QString relative = QDir(root).relativeFilePath(archive);
        // The space after the path ends the match at the full name: for downloads/Sorvane-2.0.zip
        // the line of that file goes, but one of downloads/Sorvane-2.0.zip.part would stay and
        // show up as a difference.
        lines.removeIf([&](const QString& line) { return line.startsWith(relative + QLatin1Char(' ')); });
        return lines;
    }

    void expectUntouchedAfterFailure(const QStringList& before, const InstallOutcome& outcome)
    {
        // The listing in before has to be taken before the installation and with listingWithout,
        // since the tree afterwards is compared without any filter. The check therefore also
        // demands that a failed installation has removed its archive, and that no staging folder
        // or hidden copy remains anywhere under root.
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_FALSE(outcome.message.isEmpty());
        EXPECT_EQ(lines(treeListing(application)), lines(oldApplication));
        EXPECT_EQ(lines(treeListing(root)), lines(before));
    }

    QString root;
    QString application;
    QString downloads;
    // What the installed folder has to look like after a failure. It is valid for the layout of
    // the last makeLayout call and for as long as no installation has succeeded there.
    QStringList oldApplication;
};

TEST_F(InstallerTest, ReplacesApplicationFromEachArchiveKind)
{
    for (ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::TarXz, ArchiveFormat::Zip}) {
        SCOPED_TRACE(archiveExtension(format).toStdString());
        // The version text carries the archive's extension, so each round installs contents that
        // differ from those of the round before. Without that, a second installation that changed
        // nothing would pass.
        const QString version = QStringLiteral("2.0") + archiveExtension(format);
        const QString archive = writeArchive(QStringLiteral("Sorvane-2.0") + archiveExtension(format),
                                             buildArchive(format, fakeApplicationEntries(kAppName, kExecutable, version)));
        const QStringList before = listingWithout(archive);

        const InstallOutcome outcome = QVUInstaller::install(requestFor(archive));
        ASSERT_TRUE(outcome.succeeded) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.isEmpty());

        // The new folder is the one a fresh copy of that version has.
        const QString expected = root + QStringLiteral("/expected");
        ASSERT_TRUE(writeFakeApplication(expected, kExecutable, version));
        const QStringList expectedListing = treeListing(expected);
        // The comparison copy lies inside root and has to go before root is listed again, or it
        // would count as something the installation left behind.
        ASSERT_TRUE(QDir(expected).removeRecursively());
        QStringList installed = treeListing(application);
        EXPECT_EQ(lines(installed), lines(expectedListing));

        // Nothing else changed: no staging folder, backup or incoming copy is left.
        QStringList after = treeListing(root);
        QStringList beforeElsewhere = before;
        // The slash at the end keeps neighbours in the comparison: apps/sorvane/sorvane is
        // dropped, while a leftover such as apps/sorvane.old/sorvane would stay and fail the test.
        const auto inApplication = [](const QString& line) { return line.startsWith(QLatin1String("apps/sorvane/")); };
        after.removeIf(inApplication);
        beforeElsewhere.removeIf(inApplication);
        EXPECT_EQ(lines(after), lines(beforeElsewhere));
        // QDir::Hidden is needed because the installer's copies beside the program have names that
        // begin with a dot, which entryList leaves out otherwise.
        EXPECT_EQ(lines(QDir(root + QStringLiteral("/apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
                  "sorvane");
        oldApplication = installed;
    }
}

// One fault added to an otherwise complete application. messagePart is a word from the expected
// refusal, which shows that the archive was refused for this fault and not for another reason.
struct BadArchiveCase {
    const char* label;
    ArchiveFormat format;
    QList<ArchiveEntry> extraEntries;
    const char* messagePart;
};

TEST_F(InstallerTest, RefusesUnsafeOrIncompleteArchives)
{
    const QString outside = root + QStringLiteral("/outside");
    const QString app = kAppName + QStringLiteral(".app/");
    const QList<ArchiveEntry> good = fakeApplicationEntries(kAppName, kExecutable, QStringLiteral("2.0"));
    // The paths start in Sorvane.app/, one level below the unpacking folder, so the first dot-dot
    // reaches that folder and the second leaves it: Sorvane.app/../../escaped.txt lands one level
    // above. In the climbing case up leads to the unpacking folder, so up/.. followed on disk lies
    // above it, although reduced as mere text it would be Sorvane.app itself. In the relative link
    // case a file is then written through the link. 04755 is the usual 0755 with the setuid bit,
    // 04000, added.
    const BadArchiveCase cases[] = {
        {"dot-dot entry", ArchiveFormat::TarGz, {{ArchiveEntry::File, QStringLiteral("../escaped.txt"), "x"}}, "outside"},
        {"dot-dot inside path", ArchiveFormat::Zip, {{ArchiveEntry::File, app + QStringLiteral("../../escaped.txt"), "x"}}, "outside"},
        {"absolute entry", ArchiveFormat::TarXz, {{ArchiveEntry::File, outside + QStringLiteral("/abs.txt"), "x"}}, "outside"},
        {"relative link out", ArchiveFormat::TarGz,
         {{ArchiveEntry::Symlink, app + QStringLiteral("out"), {}, QStringLiteral("../../outside")},
          {ArchiveEntry::File, app + QStringLiteral("out/evil.txt"), "x"}},
         "link"},
        {"absolute link", ArchiveFormat::Zip, {{ArchiveEntry::Symlink, app + QStringLiteral("etc"), {}, outside}}, "link"},
        {"link climbing through a link", ArchiveFormat::TarGz,
         {{ArchiveEntry::Symlink, app + QStringLiteral("up"), {}, QStringLiteral("..")},
          {ArchiveEntry::Symlink, app + QStringLiteral("upup"), {}, QStringLiteral("up/..")}},
         "link"},
        // Installed, the application folder's neighbours are not the archive's: a link beside it points
        // at whatever lies beside the installed folder.
        {"link beside the application folder", ArchiveFormat::TarGz,
         {{ArchiveEntry::Symlink, app + QStringLiteral("sib"), {}, QStringLiteral("../outside_sibling")},
          {ArchiveEntry::Folder, QStringLiteral("outside_sibling"), {}, {}, 0755}},
         "link"},
        {"deeper link beside the application folder", ArchiveFormat::Zip,
         {{ArchiveEntry::Symlink, app + QStringLiteral("Resources/sib"), {}, QStringLiteral("../../outside_sibling")}},
         "link"},
        {"setuid program", ArchiveFormat::TarGz, {{ArchiveEntry::File, app + QStringLiteral("tool"), "x", {}, 04755}}, "setuid"},
    };
    for (const BadArchiveCase& item : cases) {
        SCOPED_TRACE(item.label);
        QList<ArchiveEntry> entries = good;
        // The faulty entries come after the good ones, so by the time the installer meets them a
        // complete application has gone before. A refusal has to clear that away too.
        entries.append(item.extraEntries);
        const QString archive = writeArchive(QStringLiteral("update") + archiveExtension(item.format),
                                             buildArchive(item.format, entries));
        // Taken once the archive is written and before the installation starts, so the archive's
        // own folder is part of the comparison but the archive is not.
        const QStringList before = listingWithout(archive);
        const InstallOutcome outcome = QVUInstaller::install(requestFor(archive));
        EXPECT_TRUE(outcome.message.contains(QLatin1String(item.messagePart))) << outcome.message.toStdString();
        expectUntouchedAfterFailure(before, outcome);
    }
}

TEST_F(InstallerTest, RefusesOtherKindsAndDamagedArchives)
{
    const QByteArray tarGz = buildArchive(ArchiveFormat::TarGz, fakeApplicationEntries(kAppName, kExecutable, "2.0"));
    const QByteArray zip = buildArchive(ArchiveFormat::Zip, fakeApplicationEntries(kAppName, kExecutable, "2.0"));
    QList<ArchiveEntry> noExecutable = fakeApplicationEntries(kAppName, kExecutable, "2.0");
    // Takes out the entry at index 1, which has to be the program itself. Whoever changes the
    // order of fakeApplicationEntries must change this index, or the case no longer tests an
    // application without its program.
    noExecutable.removeAt(1);
    // The kind is judged by the file's name and the contents have to fit it: sound tar.gz bytes
    // are refused as an unknown kind under .tar.bz2 and as damaged under .zip. The half tar.gz
    // ends in the middle of its compressed stream. The zip loses its last 200 bytes, and a zip
    // keeps the directory of its entries at the end. The last two archives can be read but hold
    // the wrong folder or lack the program.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* messagePart;
    } cases[] = {
        {"Sorvane-2.0.dmg", "koly pretend disk image", "disk image"},
        {"Sorvane-2.0.tar.bz2", tarGz, ".tar.xz, .tar.gz or .zip"},
        {"Sorvane-2.0.tar.gz", tarGz.left(tarGz.size() / 2), "damaged"},
        {"Sorvane-2.0.zip", zip.left(zip.size() - 200), "damaged"},
        {"Sorvane-2.0.zip", tarGz, "damaged"},
        {"Other.tar.gz", buildArchive(ArchiveFormat::TarGz, fakeApplicationEntries("Other", kExecutable, "2.0")),
         "no application folder “Sorvane.app”"},
        {"Incomplete.tar.gz", buildArchive(ArchiveFormat::TarGz, noExecutable), "incomplete"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString archive = writeArchive(QString::fromLatin1(item.name), item.bytes);
        const QStringList before = listingWithout(archive);
        const InstallOutcome outcome = QVUInstaller::install(requestFor(archive));
        // The expected text is read as UTF-8 because one case contains curly quotation marks,
        // which Latin-1 would turn into other characters.
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(item.messagePart))) << outcome.message.toStdString();
        expectUntouchedAfterFailure(before, outcome);
    }
}

TEST_F(InstallerTest, RefusesUnsafeNames)
{
    const QString archive = writeArchive(QStringLiteral("Sorvane-2.0.tar.gz"),
                                         buildArchive(ArchiveFormat::TarGz, fakeApplicationEntries(kAppName, kExecutable, "2.0")));
    InstallRequest badName = requestFor(archive);
    // Joined to the staging parent root/downloads, this name would climb back to
    // root/apps/sorvane, the installed folder itself. The executable name below leaves its folder
    // in the same way, and the third request names a target that does not exist.
    badName.QVUName = QStringLiteral("../apps/sorvane");
    InstallRequest badExecutable = requestFor(archive);
    badExecutable.executableName = QStringLiteral("../sorvane");
    InstallRequest noTarget = requestFor(archive);
    noTarget.applicationFolder = root + QStringLiteral("/apps/absent");
    for (const InstallRequest& request : {badName, badExecutable, noTarget}) {
        QStringList before = listingWithout(archive);
        const InstallOutcome outcome = QVUInstaller::install(request);
        expectUntouchedAfterFailure(before, outcome);
        // The refused installation has consumed the archive, and the three requests share one
        // path. Without a new copy the next request would fail for want of an archive instead of
        // for its bad name.
        ASSERT_TRUE(testing_support::writeFile(
            archive, buildArchive(ArchiveFormat::TarGz, fakeApplicationEntries(kAppName, kExecutable, "2.0"))));
    }
}

// Where the volume swaps two names in one step (ext4, tmpfs) the installation takes that road and no
// other; where it cannot (the test volume refusing the swap, or every rename with flags), it sets the
// old folder aside first. A failure at any step of either road puts the old folder back whole.
TEST_F(InstallerTest, FailureAtAnyStepPutsOldFolderBackWhole)
{
    // The steps serve twice: each is made to fail once, and together they are the exact sequence a
    // run without a fault has to report. A new step in the installer therefore has to be added to
    // each road it comes on.
    const struct {
        const char* road;
        const char* refusals;  // the test volume's, nullptr: a host volume
        const char* hostFolder;  // with no refusals: a folder of the host's volume of that kind, nullptr: the tests' own
        std::vector<int> steps;
    } roads[] = {
        {"one swap, on the tests' own volume", nullptr, nullptr,
         {QVUInstaller::AfterUnpack, QVUInstaller::AfterCopy, QVUInstaller::AfterExchange}},
        {"one swap, on tmpfs", nullptr, "/dev/shm",
         {QVUInstaller::AfterUnpack, QVUInstaller::AfterCopy, QVUInstaller::AfterExchange}},
        {"set aside, where the swap is refused", "exchange", nullptr,
         {QVUInstaller::AfterUnpack, QVUInstaller::AfterCopy, QVUInstaller::AfterSetAside, QVUInstaller::AfterPutInPlace}},
        {"set aside, where every rename with flags is refused", "noreplace", nullptr,
         {QVUInstaller::AfterUnpack, QVUInstaller::AfterCopy, QVUInstaller::AfterSetAside, QVUInstaller::AfterPutInPlace}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        // Both holders live for one round of the loop, and their destructors take the volume or
        // the folder away. The layout has to stay valid until then, so they are declared before
        // anything is written there.
        std::unique_ptr<RefusingVolume> volume;
        std::unique_ptr<QTemporaryDir> hostFolder;
        // The first road names neither a folder nor refusals and runs on the layout SetUp made.
        // The others replace that layout before their first step.
        if (road.hostFolder) {
            hostFolder = std::make_unique<QTemporaryDir>(QString::fromLatin1(road.hostFolder) + QStringLiteral("/sorvane-install-XXXXXX"));
            if (!hostFolder->isValid()) {
                std::cerr << "skipped: no folder can be made in " << road.hostFolder << '\n';
                continue;
            }
            makeLayout(hostFolder->path());
        } else if (road.refusals) {
            volume = std::make_unique<RefusingVolume>(QString::fromLatin1(road.refusals));
            // Where the test volume cannot be mounted the road is passed over with a message and
            // the remaining ones still run. GTEST_SKIP would end the whole test here.
            if (!volume->mounted()) {
                std::cerr << "skipped: " << volume->skipReason().toStdString() << '\n';
                continue;
            }
            makeLayout(volume->filePath(QStringLiteral("install")));
        }
        for (int step : road.steps) {
            SCOPED_TRACE(step);
            // Written anew for each step because the failed installation before has removed it.
            // The application needs no such care, as the check after each failure proves that
            // version 1.0 is back.
            const QString archive = writeArchive(
                QStringLiteral("Sorvane-2.0.zip"),
                buildArchive(ArchiveFormat::Zip, fakeApplicationEntries(kAppName, kExecutable, QStringLiteral("2.0"))));
            const QStringList before = listingWithout(archive);
            InstallRequest request = requestFor(archive);
            std::vector<int> seen;
            // Records each step and fails at the chosen one. The hook holds seen by reference,
            // which is sound here because the static install returns before seen goes out of
            // scope.
            request.faultForTests = [&seen, step](int current) {
                seen.push_back(current);
                return current == step;
            };
            const InstallOutcome outcome = QVUInstaller::install(request);
            expectUntouchedAfterFailure(before, outcome);
            // The last step reported has to be the one that failed: the installer neither went on
            // after the fault nor reported steps while it put the old folder back.
            EXPECT_EQ(seen.back(), step) << "the step came on this road";
            EXPECT_FALSE(QFileInfo::exists(pl::installNotePath())) << "the note goes with the installation";
        }
        // And without a fault the road ends with the new version in place, through its own steps only.
        const QString archive = writeArchive(
            QStringLiteral("Sorvane-2.0.zip"),
            buildArchive(ArchiveFormat::Zip, fakeApplicationEntries(kAppName, kExecutable, QStringLiteral("2.0"))));
        // The same layout serves for the run without a fault, since the failures before it have
        // left the old version whole.
        InstallRequest request = requestFor(archive);
        std::vector<int> seen;
        request.faultForTests = [&seen](int current) {
            seen.push_back(current);
            return false;
        };
        const InstallOutcome outcome = QVUInstaller::install(request);
        EXPECT_TRUE(outcome.succeeded) << outcome.message.toStdString();
        // Comparing the whole sequence also proves which road was taken: a set aside where a swap
        // was possible, or the reverse, would put other steps in the list.
        EXPECT_EQ(seen, std::vector<int>(road.steps.begin(), road.steps.end()));
        EXPECT_EQ(lines(QDir(root + QStringLiteral("/apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
                  "sorvane");
        if (volume || hostFolder)
            makeLayout(testing_support::makeScratchFolder(QStringLiteral("install")));  // off the volume before it goes
    }
}

// An installation killed at a step, then QVUpdate started again: the program's folder holds a whole
// version (the old one where the new one was not yet in place, also where the cut left an empty folder
// in its place), and neither the hidden copies nor the staging folder nor the note is left.
TEST_F(InstallerTest, AKillAtAnyStepIsPutRightAtTheNextStartOfTheUpdater)
{
    // The step decides which version has to survive. After AfterCopy and AfterSetAside the
    // program's name does not yet lead to the new folder, so the old one is expected; after
    // AfterExchange and AfterPutInPlace it does, so the new one stays and the old copy is removed.
    const struct {
        const char* what;
        const char* refusals;  // the test volume's, nullptr: the host's own volume
        int step;
        bool placeLeftEmpty;  // the cut left an empty folder under the program's name
        bool newInPlace;
    } cases[] = {
        {"copied, before the swap", nullptr, QVUInstaller::AfterCopy, false, false},
        {"swapped, the old copy not yet removed", nullptr, QVUInstaller::AfterExchange, false, true},
        {"set aside, the program's place missing", "exchange", QVUInstaller::AfterSetAside, false, false},
        {"set aside, an empty folder in the program's place", "exchange", QVUInstaller::AfterSetAside, true, false},
        {"put in place, the old one not yet removed", "exchange", QVUInstaller::AfterPutInPlace, false, true},
        {"set aside where every rename with flags is refused", "noreplace", QVUInstaller::AfterSetAside, false, false},
    };
    // A clean copy of version 2.0 in a scratch folder of its own, listed once, since the loop
    // below only reads the listing.
    const QString expected = testing_support::makeScratchFolder(QStringLiteral("expected")) + QStringLiteral("/sorvane");
    ASSERT_TRUE(writeFakeApplication(expected, kExecutable, QStringLiteral("2.0")));
    const QStringList newApplication = treeListing(expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RefusingVolume> volume;
        if (c.refusals) {
            volume = std::make_unique<RefusingVolume>(QString::fromLatin1(c.refusals));
            if (!volume->mounted()) {
                std::cerr << "skipped: " << volume->skipReason().toStdString() << '\n';
                continue;
            }
            makeLayout(volume->filePath(QStringLiteral("install")));
        } else {
            makeLayout(testing_support::makeScratchFolder(QStringLiteral("install")));
        }
        const QString archive = writeArchive(
            QStringLiteral("Sorvane-2.0.tar.gz"),
            buildArchive(ArchiveFormat::TarGz, fakeApplicationEntries(kAppName, kExecutable, QStringLiteral("2.0"))));

        // The installation runs in a child process because SIGKILL cannot be caught: raised here
        // it would end the test program, and no destructor or clean-up of the installer may run if
        // the cut is to be a real one.
        QProcess installing;
        installing.start(QStringLiteral(INSTALL_KILL_DRIVER),
                         {archive, application, kExecutable, downloads, QString::number(c.step)});
        ASSERT_TRUE(installing.waitForFinished(60000));
        // QProcess reports an end by a signal as CrashExit. If the step never came the driver
        // exits normally with 3, and its message on standard error explains the failure.
        ASSERT_EQ(installing.exitStatus(), QProcess::CrashExit) << installing.readAllStandardError().toStdString();
        // The note is what the next start works from, so it has to be on disk before the cut.
        // Without this check a missing note would show only later, as a program that was not put
        // back.
        ASSERT_TRUE(QFileInfo::exists(pl::installNotePath()));
        // Proves that the cut fell into the gap between the two renames, where no folder has the
        // program's name. Otherwise the case would pass without testing the repair of a missing
        // program.
        if (c.step == QVUInstaller::AfterSetAside)
            ASSERT_FALSE(QFileInfo::exists(application)) << "the cut left no program";
        // mkdir fails if the name exists, so this also confirms that the place was free. The empty
        // folder must not be taken for an installed program at the next start.
        if (c.placeLeftEmpty)
            ASSERT_TRUE(QDir().mkdir(application));

        QProcess updater;
        // Built on the system environment, so that the updater resolves its paths as the driver
        // and this test do. The offscreen platform lets a Qt program with windows start where
        // there is no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        updater.setProcessEnvironment(environment);
        updater.start(QStringLiteral(QVUPDATE_FOR_TESTS), {});
        // The updater is started without arguments and has to end by itself within 60 seconds. Its
        // exit code is not looked at: what lies on disk decides.
        ASSERT_TRUE(updater.waitForFinished(60000));

        EXPECT_EQ(lines(treeListing(application)), lines(c.newInPlace ? newApplication : oldApplication));
        EXPECT_EQ(lines(QDir(root + QStringLiteral("/apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
                  "sorvane")
            << "no hidden copy is left";
        // The archive is expected to be still there: the killed installation never came to
        // removing it, and the repair clears away the staging folder beside it but leaves the
        // archive.
        EXPECT_EQ(lines(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
                  "Sorvane-2.0.tar.gz")
            << "no staging folder is left";
        EXPECT_FALSE(QFileInfo::exists(pl::installNotePath()));
        if (volume)
            makeLayout(testing_support::makeScratchFolder(QStringLiteral("install")));  // off the volume before it goes
    }
}

// A shared folder of programs (a prefix's bin/) where only our own files are replaced: sorvane and
// QVUpdate, replaced in that order, beside another program that is not ours.
class SharedFolderInstallTest : public InstallerTest {
protected:
    // The order counts: the installer and the driver get the names in this sequence, the step
    // tables below count on it, and versionsInPlace reports in it.
    static inline const QStringList kOwnFiles{QStringLiteral("sorvane"), QStringLiteral("QVUpdate")};

    static QByteArray program(const QString& name, const QString& version)
    {
        // Name and version are both part of the contents, for example a script that echoes sorvane
        // 2.0. A file that ended up under the other file's name therefore matches neither version
        // and is reported as damaged.
        return QStringLiteral("#!/bin/sh\necho %1 %2\n").arg(name, version).toUtf8();
    }

    void makeSharedLayout(const QString& under)
    {
        // Has to come first, as it sets root. bin and oldBin are empty until this method has run:
        // SetUp makes the plain layout only, so each test of this class calls this or placeOn
        // before it uses them.
        makeLayout(under);
        bin = root + QStringLiteral("/prefix/bin");
        for (const QString& name : kOwnFiles + QStringList{QStringLiteral("other")}) {
            const QString path = bin + QLatin1Char('/') + name;
            ASSERT_TRUE(testing_support::writeFile(path, program(name, QStringLiteral("1.0"))));
            // Adds the owner's execute bit to the existing permissions, because setPermissions
            // replaces the whole set. It has to precede the listing below, so that the baseline
            // describes the files as programs.
            ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        }
        oldBin = treeListing(bin);
    }

    QString writeSharedArchive()
    {
        // Holds the two own files and nothing else. The other program is not in the archive, so
        // whatever happens to it in bin would be the installer's doing.
        const QString top = kAppName + QStringLiteral(".app/");
        QList<ArchiveEntry> entries{{ArchiveEntry::Folder, top, {}, {}, 0755}};
        for (const QString& name : kOwnFiles)
            entries.append({ArchiveEntry::File, top + name, program(name, QStringLiteral("2.0")), {}, 0755});
        return writeArchive(QStringLiteral("Sorvane-2.0.tar.gz"), buildArchive(ArchiveFormat::TarGz, entries));
    }

    InstallRequest sharedRequestFor(const QString& archive) const
    {
        // Setting ownFiles changes the installation from swapping one folder to replacing the
        // named files one by one inside applicationFolder, which here also holds a program that
        // must stay.
        InstallRequest request = requestFor(archive);
        request.applicationFolder = bin;
        request.ownFiles = kOwnFiles;
        return request;
    }

    // "sorvane 2.0, QVUpdate 1.0": the version in place of each own file, "missing" where none is.
    std::string versionsInPlace() const
    {
        QStringList versions;
        for (const QString& name : kOwnFiles) {
            QFile file(bin + QLatin1Char('/') + name);
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // Contents are compared whole, so a half-written file matches neither version. A file
            // that cannot be opened yields no bytes, and exists() then separates the last two
            // answers: an empty file under the program's name is damaged, no file at all is
            // missing.
            const QString version = content == program(name, QStringLiteral("1.0")) ? QStringLiteral("1.0")
                                    : content == program(name, QStringLiteral("2.0")) ? QStringLiteral("2.0")
                                    : file.exists() ? QStringLiteral("damaged") : QStringLiteral("missing");
            versions.append(name + QLatin1Char(' ') + version);
        }
        return versions.join(QStringLiteral(", ")).toStdString();
    }

    std::string binEntries() const
    {
        // QDir::System adds what the other filters leave out, such as broken symbolic links, so
        // that leftovers of that kind are seen too. The fixed sort order lets the result be
        // compared with one string.
        return lines(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name));
    }

    // The tests' volume with these refusals, or the host's volume where refusals is nullptr; false: skipped.
    bool placeOn(const char* refusals, std::unique_ptr<RefusingVolume>& volume)
    {
        // The volume is handed back through the reference because the caller has to keep it alive
        // for as long as the layout on it is in use, and has to move the layout away before it
        // goes.
        if (!refusals) {
            makeSharedLayout(testing_support::makeScratchFolder(QStringLiteral("install")));
            return true;
        }
        volume = std::make_unique<RefusingVolume>(QString::fromLatin1(refusals));
        if (!volume->mounted()) {
            std::cerr << "skipped: " << volume->skipReason().toStdString() << '\n';
            return false;
        }
        makeSharedLayout(volume->filePath(QStringLiteral("install")));
        return true;
    }

    QString bin;
    QStringList oldBin;
};

const std::string kAllOld = "sorvane 1.0, QVUpdate 1.0";
const std::string kAllNew = "sorvane 2.0, QVUpdate 2.0";
// The sort is by character code, so the capital Q comes before the small letters. It is also the
// complete list: one extra name, hidden or not, makes the comparison fail.
const std::string kOurBin = "QVUpdate\nother\nsorvane";

// A failure at any step, on each road, puts every old file back as it was and leaves no hidden copy.
TEST_F(SharedFolderInstallTest, FailureAtAnyStepPutsEveryOldFileBack)
{
    using I = QVUInstaller;
    // On the set aside roads the pair of steps comes for sorvane first and then for QVUpdate, so
    // at no step are both files without their place. On the swap road AfterExchange comes twice,
    // once for each file, while unpacking and copying are reported once for the whole set.
    const struct {
        const char* road;
        const char* refusals;  // the test volume's, nullptr: the host's own volume
        std::vector<int> steps;  // as they come, once for each file where a file has its own
    } roads[] = {
        {"one swap for each file", nullptr, {I::AfterUnpack, I::AfterCopy, I::AfterExchange, I::AfterExchange}},
        {"set aside, where the swap is refused", "exchange",
         {I::AfterUnpack, I::AfterCopy, I::AfterSetAside, I::AfterPutInPlace, I::AfterSetAside, I::AfterPutInPlace}},
        {"set aside, where every rename with flags is refused", "noreplace",
         {I::AfterUnpack, I::AfterCopy, I::AfterSetAside, I::AfterPutInPlace, I::AfterSetAside, I::AfterPutInPlace}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        std::unique_ptr<RefusingVolume> volume;
        if (!placeOn(road.refusals, volume))
            continue;
        // Counts by position and not by step number, because numbers repeat. On the swap road
        // position 2 fails with only sorvane replaced and position 3 with both replaced; on the
        // set aside roads position 4 fails with sorvane new and QVUpdate away from its place.
        for (std::size_t failing = 0; failing < road.steps.size(); ++failing) {
            SCOPED_TRACE(failing);
            InstallRequest request = sharedRequestFor(writeSharedArchive());
            std::size_t coming = 0;
            // Compares before counting up, so it is true at one call only. With failing at 3, the
            // calls numbered 0, 1 and 2 pass and the fourth call fails.
            request.faultForTests = [&coming, failing](int) { return coming++ == failing; };
            const InstallOutcome outcome = QVUInstaller::install(request);
            EXPECT_FALSE(outcome.succeeded);
            EXPECT_FALSE(outcome.message.isEmpty());
            EXPECT_EQ(lines(treeListing(bin)), lines(oldBin));
            EXPECT_FALSE(QFileInfo::exists(pl::installNotePath()));
        }
        InstallRequest request = sharedRequestFor(writeSharedArchive());
        std::vector<int> seen;
        request.faultForTests = [&seen](int current) {
            seen.push_back(current);
            return false;
        };
        const InstallOutcome outcome = QVUInstaller::install(request);
        EXPECT_TRUE(outcome.succeeded) << outcome.message.toStdString();
        // The vectors are compared with repetitions and in order, so a step reported once for both
        // files, or the files' steps interleaved differently, would show.
        EXPECT_EQ(seen, road.steps);
        EXPECT_EQ(versionsInPlace(), kAllNew);
        EXPECT_EQ(binEntries(), kOurBin);
        EXPECT_FALSE(QFileInfo::exists(pl::installNotePath()));
        if (volume)
            makeLayout(testing_support::makeScratchFolder(QStringLiteral("install")));  // off the volume before it goes
    }
}

// An installation of a shared folder's files killed at each step, then QVUpdate started again: our files
// are one whole set, the old one unless every new file was in place (the old ones back where the cut left
// a place missing or empty, or a new file beside an old one), the other program is untouched, and no
// hidden copy, staging folder or note is left.
TEST_F(SharedFolderInstallTest, AKillAtAnyStepIsPutRightAtTheNextStartOfTheUpdater)
{
    using I = QVUInstaller;
    // kAllNew is expected only at the second coming of AfterExchange or AfterPutInPlace, when both
    // files are new. After the first coming sorvane 2.0 stands beside QVUpdate 1.0, and the repair
    // has to take the new file back rather than finish the update.
    const struct {
        const char* what;
        const char* refusals;  // the test volume's, nullptr: the host's own volume
        int step;
        int coming;            // the file's step at its n-th coming: 1 sorvane, 2 QVUpdate
        const char* leftMissing;  // the file the cut left without its place, nullptr: none
        bool placeLeftEmpty;   // an empty file under its name instead
        std::string versions;
    } cases[] = {
        {"copied, before the swaps", nullptr, I::AfterCopy, 1, nullptr, false, kAllOld},
        {"the first file swapped", nullptr, I::AfterExchange, 1, nullptr, false, kAllOld},
        {"both swapped, the old files not yet removed", nullptr, I::AfterExchange, 2, nullptr, false, kAllNew},
        {"copied, where the swap is refused", "exchange", I::AfterCopy, 1, nullptr, false, kAllOld},
        {"the first file set aside", "exchange", I::AfterSetAside, 1, "sorvane", false, kAllOld},
        {"the first file set aside, an empty file in its place", "exchange", I::AfterSetAside, 1, "sorvane", true,
         kAllOld},
        {"the first file put in place", "exchange", I::AfterPutInPlace, 1, nullptr, false, kAllOld},
        {"the second file set aside", "exchange", I::AfterSetAside, 2, "QVUpdate", false, kAllOld},
        {"both put in place, the old files not yet removed", "exchange", I::AfterPutInPlace, 2, nullptr, false, kAllNew},
        {"the first file set aside where every rename with flags is refused", "noreplace", I::AfterSetAside, 1,
         "sorvane", false, kAllOld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RefusingVolume> volume;
        if (!placeOn(c.refusals, volume))
            continue;
        const QString archive = writeSharedArchive();

        QProcess installing;
        // Step and coming go over as one argument: with coming 2 the driver counts from 2 to 1 at
        // the first file and reaches 0, where it kills itself, at the second. The names joined by
        // commas make it replace only those files.
        installing.start(QStringLiteral(INSTALL_KILL_DRIVER),
                         {archive, bin, kExecutable, downloads, QStringLiteral("%1:%2").arg(c.step).arg(c.coming),
                          kOwnFiles.join(QLatin1Char(','))});
        ASSERT_TRUE(installing.waitForFinished(60000));
        ASSERT_EQ(installing.exitStatus(), QProcess::CrashExit) << installing.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo::exists(pl::installNotePath()));
        // Checks that the cut left the gap the case is about before the updater may close it. For
        // the empty file case the placeholder is then written under the free name, so the repair
        // has to look past its mere existence.
        if (c.leftMissing) {
            const QString place = bin + QLatin1Char('/') + QLatin1String(c.leftMissing);
            ASSERT_FALSE(QFileInfo::exists(place)) << "the cut left no program";
            if (c.placeLeftEmpty)
                ASSERT_TRUE(testing_support::writeFile(place, {}));
        }

        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        updater.setProcessEnvironment(environment);
        updater.start(QStringLiteral(QVUPDATE_FOR_TESTS), {});
        ASSERT_TRUE(updater.waitForFinished(60000));

        // Both files are judged in one string, so a mixed set such as sorvane 2.0 with QVUpdate
        // 1.0 fails even though each file is whole.
        EXPECT_EQ(versionsInPlace(), c.versions);
        EXPECT_EQ(binEntries(), kOurBin) << "no hidden copy is left";
        // The list of names above cannot show a changed file, so the neighbour's contents are read
        // as well.
        QFile other(bin + QStringLiteral("/other"));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), program(QStringLiteral("other"), QStringLiteral("1.0")));
        EXPECT_EQ(lines(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
                  "Sorvane-2.0.tar.gz")
            << "no staging folder is left";
        EXPECT_FALSE(QFileInfo::exists(pl::installNotePath()));
        if (volume)
            makeLayout(testing_support::makeScratchFolder(QStringLiteral("install")));  // off the volume before it goes
    }
}

TEST_F(InstallerTest, WorkerReportsOnCallersThread)
{
    const QString archive = writeArchive(
        QStringLiteral("Sorvane-2.0.tar.xz"),
        buildArchive(ArchiveFormat::TarXz, fakeApplicationEntries(kAppName, kExecutable, QStringLiteral("2.0"))));
    InstallRequest request = requestFor(archive);
    Qt::HANDLE workerThread = nullptr;
    // Returns false and so lets the installation go on; it serves only to learn on which thread
    // the steps run.
    request.faultForTests = [&](int) {
        workerThread = QThread::currentThreadId();
        return false;
    };
    QVUInstaller installer(request);
    QSignalSpy finished(&installer, &QVUInstaller::finished);
    Qt::HANDLE reportThread = nullptr;
    // Connected without a context object, so the lambda runs directly on the thread that emits the
    // signal. That makes reportThread the emitting thread; with a context object Qt would bring
    // the call to that object's thread and the check below would prove nothing about the
    // installer.
    QObject::connect(&installer, &QVUInstaller::finished, [&] { reportThread = QThread::currentThreadId(); });
    installer.start();
    // wait() runs an event loop on this thread, which lets events queued from the worker be
    // delivered here. Blocking the thread in another way would hold them up.
    ASSERT_TRUE(finished.wait(20000));
    // The signal carries the success first and the message second, the same pair an InstallOutcome
    // holds.
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(1).toString().toStdString();
    EXPECT_NE(workerThread, QThread::currentThreadId());
    EXPECT_EQ(reportThread, QThread::currentThreadId());
    EXPECT_FALSE(installer.isRunning());
    QFile version(application + QStringLiteral("/Resources/version.txt"));
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), "2.0");
}

}  // namespace

// The signed version must be newer than the installed one; an older or equal one is refused before
// anything is unpacked.
TEST_F(InstallerTest, RefusesAVersionThatIsNotNewer)
{
    // The row that installs has to stay last: it replaces the folder, and a refusing row after it
    // would be compared with an oldApplication that is no longer there. An empty offered version
    // counts as not newer than 1.0.
    const struct {
        const char* installed;
        const char* offered;
        bool installs;
    } cases[] = {{"1.0", "0.9", false}, {"1.0", "1.0", false}, {"1.0", "", false}, {"1.0", "1.1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " -> " + c.offered);
        // The version inside the archive is x in each row and plays no part: the decision rests on
        // installedVersion and newVersion of the request.
        const QString archive = writeArchive(QStringLiteral("Sorvane.tar.gz"),
                                             buildArchive(ArchiveFormat::TarGz, fakeApplicationEntries(kAppName, kExecutable, "x")));
        const QStringList before = listingWithout(archive);
        InstallRequest request = requestFor(archive);
        request.installedVersion = QString::fromLatin1(c.installed);
        request.newVersion = QString::fromLatin1(c.offered);
        const InstallOutcome outcome = QVUInstaller::install(request);
        if (c.installs) {
            EXPECT_TRUE(outcome.succeeded) << outcome.message.toStdString();
            continue;
        }
        // The message names the installed version, so refusing rows have to keep 1.0 as theirs.
        EXPECT_TRUE(outcome.message.contains(QLatin1String("not newer than the installed version 1.0")))
            << outcome.message.toStdString();
        expectUntouchedAfterFailure(before, outcome);
    }
}

namespace {

// Paths stand in the note as the encoded bytes the file system uses, not as text.
QByteArray named(const QString& path) { return QFile::encodeName(path); }

// A note as the updater writes it, with the keys it uses, noted by a process that has ended.
QVariantMap noteOf(const QVariantMap& names)
{
    QVariantMap note{{QStringLiteral("process"), 0}, {QStringLiteral("started"), 0}};
    // Inserted after the two defaults, so a process or started key in names would replace the
    // default.
    for (auto it = names.begin(); it != names.end(); ++it)
        note.insert(it.key(), it.value());
    return note;
}

QVariantMap fileEntry(const QString& target, const QString& incoming, const QString& backup)
{
    // A made-up digest, computed from no file, so the files laid out in the test count as neither
    // the old nor the new version of the entry.
    const QByteArray digest = "12:" + QByteArray(64, 'a');
    return {{QStringLiteral("target"), named(target)}, {QStringLiteral("incoming"), named(incoming)},
            {QStringLiteral("backup"), named(backup)}, {QStringLiteral("old"), digest}, {QStringLiteral("new"), digest}};
}

bool lexists(const QString& path)
{
    // lstat looks at the name itself and does not follow a symbolic link. A note that is a link is
    // thus found even if its target were gone, and a named pipe is found without being opened.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

// A home with an installed program and the user's own folders and files, among them a folder without
// write permission, an empty folder, an empty file and hidden names of the updater's forms that are the
// user's. A note that is not the updater's own, in any of these ways, is left where it is, and every file
// of the home stays byte-equal with its permissions.
TEST_F(InstallerTest, ANoteNotTheUpdatersOwnTouchesNothingItNames)
{
    enum class NoteKind { File, LinkToFile, OtherUsersFile, NamedPipe };
    // In a File case the names in the note are at fault. The climbing copy begins like a proper
    // hidden name, but apps/.3881063071.new/../../Music is the user's Music folder. The climbing
    // program name, read from Empty, leads to apps/sorvane/sorvane, so the empty folder would seem
    // to hold a program. The hidden names beside Pictures have the right form and place, yet
    // Pictures is no program's folder. In the last three cases names is empty and only the note
    // file itself is at fault.
    const struct {
        const char* what;
        std::function<QVariantMap(const QString& home)> names;
        NoteKind kind = NoteKind::File;
    } cases[] = {
        {"user folders as the staging folder, the target and its copies",
         [](const QString& home) {
             return QVariantMap{{"staging", named(home + "/Videos")}, {"target", named(home + "/Empty")},
                                {"backup", named(home + "/Pictures")}, {"incoming", named(home + "/Music")},
                                {"program", "sorvane"}};
         }},
        {"a user folder as the only staging folder",
         [](const QString& home) { return QVariantMap{{"staging", named(home + "/Videos")}}; }},
        {"a staging folder of the updater's name in a folder anyone can change",
         [](const QString& home) { return QVariantMap{{"staging", named(home + "/shared/install-a1b2c3")}}; }},
        {"the program's folder with copies named outside its folder",
         [](const QString& home) {
             return QVariantMap{{"target", named(home + "/apps/sorvane")}, {"backup", named(home + "/.3881063071")},
                                {"incoming", named(home + "/Music")}, {"program", "sorvane"}};
         }},
        {"a copy's name that climbs out of the target's folder",
         [](const QString& home) {
             return QVariantMap{{"target", named(home + "/apps/sorvane")},
                                {"backup", named(home + "/apps/.3881063071")},
                                {"incoming", named(home + "/apps/.3881063071.new/../../Music")},
                                {"program", "sorvane"}};
         }},
        {"hidden names of the updater's form beside a user folder that holds no program",
         [](const QString& home) {
             return QVariantMap{{"target", named(home + "/Pictures")}, {"backup", named(home + "/.3881063071")},
                                {"incoming", named(home + "/.3881063071.new")}, {"program", "sorvane"}};
         }},
        {"an empty folder as the target and a program name that climbs out",
         [](const QString& home) {
             return QVariantMap{{"target", named(home + "/Empty")}, {"backup", named(home + "/.3881063071")},
                                {"incoming", named(home + "/.3881063071.new")},
                                {"program", "../apps/sorvane/sorvane"}};
         }},
        {"an empty file as a file's place and a user file as its old version",
         [](const QString& home) {
             return QVariantMap{{"files", QVariantList{fileEntry(home + "/empty.txt", home + "/Music/song.mp3",
                                                                 home + "/notes.txt")}}};
         }},
        {"user files of the updater's hidden forms that hold neither version",
         [](const QString& home) {
             return QVariantMap{{"files", QVariantList{fileEntry(home + "/bin/tool", home + "/bin/.3881063071-tool.incoming",
                                                                 home + "/bin/.3881063071-tool")}}};
         }},
        {"a note of the updater's forms reached through a symbolic link", {}, NoteKind::LinkToFile},
        {"a note of the updater's forms that belongs to another user", {}, NoteKind::OtherUsersFile},
        {"a named pipe as the note", {}, NoteKind::NamedPipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeLayout(testing_support::makeScratchFolder(QStringLiteral("home")));
        const QString home = root;
        // Each file holds its own path as contents, so files swapped or moved over one another
        // show in the listing. The hidden folder .3881063071 holds a file called sorvane, which
        // makes it look like a set aside program.
        for (const char* file : {"Pictures/photo.jpg", "Music/song.mp3", "Videos/Locked/film.mkv", "notes.txt",
                                 "bin/tool", "bin/.3881063071-tool", "bin/.3881063071-tool.incoming",
                                 ".3881063071/sorvane", ".3881063071.new/diary.txt", "shared/install-a1b2c3/work.txt"})
            ASSERT_TRUE(testing_support::writeFile(home + QLatin1Char('/') + QLatin1String(file), file));
        ASSERT_TRUE(testing_support::writeFile(home + QStringLiteral("/empty.txt"), {}));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Empty")));
        // Has to follow the writing of the film, which a folder without write permission could
        // refuse. A chmod by the code under test, made to get at the contents, would show in the
        // listing.
        ASSERT_EQ(::chmod(QFile::encodeName(home + QStringLiteral("/Videos/Locked")).constData(), 0555), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home + QStringLiteral("/shared")).constData(), 0777), 0);
        // Where the note is its kind's only fault, it names what a real cut update left: the program set aside.
        const QVariantMap sound{{"target", named(application)}, {"backup", named(home + "/apps/.3881063071")},
                                {"incoming", named(home + "/apps/.3881063071.new")}, {"program", kExecutable}};
        // Moves the program to its hidden name, so that accepting the note would have a visible
        // effect: the repair would move it back. With the program still in place, an accepted note
        // might change nothing and the case would pass wrongly.
        if (!c.names)
            ASSERT_EQ(::rename(QFile::encodeName(application).constData(),
                               QFile::encodeName(home + QStringLiteral("/apps/.3881063071")).constData()),
                      0);
        const QString notePath = pl::installNotePath();
        QDir().mkpath(QFileInfo(notePath).absolutePath());
        switch (c.kind) {
        case NoteKind::File:
            ASSERT_TRUE(pl::writePlistFile(notePath, noteOf(c.names(home))));
            break;
        case NoteKind::LinkToFile:
            // The note's contents are sound, and they lie inside the home, so the comparison
            // covers the link's target as well.
            ASSERT_TRUE(pl::writePlistFile(home + QStringLiteral("/synced/note.plist"), noteOf(sound)));
            ASSERT_TRUE(QFile::link(home + QStringLiteral("/synced/note.plist"), notePath));
            break;
        case NoteKind::OtherUsersFile:
            ASSERT_TRUE(pl::writePlistFile(notePath, noteOf(sound)));
            // Giving a file to another user takes the right to change owners; without it the
            // assertion ends the test here.
            ASSERT_EQ(::chown(QFile::encodeName(notePath).constData(), 65534, 65534), 0);
            break;
        case NoteKind::NamedPipe:
            // Opening a pipe for reading waits until somebody writes to it. Code that opened the
            // note before looking at its kind would hang here instead of reporting it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(notePath).constData(), 0600), 0);
            break;
        }
        // Listed after the note is written, because the linked note adds a folder to the home.
        const QStringList before = treeListing(home);

        const QStringList said = pl::recoverInterruptedInstall();

        EXPECT_EQ(lines(treeListing(home)), lines(before));
        EXPECT_TRUE(lexists(notePath)) << "the note is left as it is";
        EXPECT_TRUE(said.join(QLatin1Char('\n')).contains(QLatin1String("was left as it is")))
            << lines(said);
        ::unlink(QFile::encodeName(notePath).constData());
        ::chmod(QFile::encodeName(home + QStringLiteral("/Videos/Locked")).constData(), 0755);
    }
}

// An update cut short on a stick that is away at the next start: its note waits, with the old program
// under its hidden name, and once the stick is back the program is put back in its place.
TEST_F(InstallerTest, ANoteWhoseFolderIsAwayWaitsForIt)
{
    // The folder stick does not exist at first: its contents lie under unplugged, and a rename
    // later stands for plugging it in. So the target's parent folder is missing, not just the
    // target, which is the difference the repair has to notice.
    const QString apps = root + QStringLiteral("/stick/Apps");
    const QString target = apps + QStringLiteral("/sorvane");
    const QString hidden = apps + QStringLiteral("/.3881063071");
    const QString away = root + QStringLiteral("/unplugged");
    // Only the old program is laid out. The incoming copy the note names exists nowhere, and the
    // repair has to manage without it.
    ASSERT_TRUE(writeFakeApplication(away + QStringLiteral("/Apps/.3881063071"), kExecutable, QStringLiteral("1.0")));
    const QStringList oldProgram = treeListing(away + QStringLiteral("/Apps/.3881063071"));
    ASSERT_TRUE(pl::writePlistFile(pl::installNotePath(),
                                   noteOf({{"target", named(target)}, {"backup", named(hidden)},
                                           {"incoming", named(hidden + QStringLiteral(".new"))},
                                           {"program", kExecutable}})));

    const QStringList said = pl::recoverInterruptedInstall();
    // If the note were dropped here as pointing at nothing, the old program would stay under its
    // hidden name for good once the stick came back.
    EXPECT_TRUE(QFileInfo::exists(pl::installNotePath())) << lines(said);
    EXPECT_TRUE(said.join(QLatin1Char('\n')).contains(QLatin1String("is kept until"))) << lines(said);

    // The stick is back.
    ASSERT_TRUE(QDir().rename(away, root + QStringLiteral("/stick")));
    // The messages are printed to explain a failure and are not checked; the folder's state below
    // is what counts.
    for (const QString& line : pl::recoverInterruptedInstall())
        std::cerr << line.toStdString() << '\n';
    EXPECT_EQ(lines(treeListing(target)), lines(oldProgram));
    EXPECT_EQ(lines(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)), "sorvane");
    EXPECT_FALSE(QFileInfo::exists(pl::installNotePath()));
}

namespace {

// A folder mounted over itself, so that a test can turn it read-only as a disk turns itself after an error.
class ReadOnlyAtWill {
public:
    // Binding the folder to itself makes it a mount of its own, whose read-only flag can be
    // changed without touching the volume around it. Mounting takes privileges, so callers have to
    // ask bound() before relying on it.
    explicit ReadOnlyAtWill(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        bound_ = ::mount(folder_.constData(), folder_.constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~ReadOnlyAtWill()
    {
        // MNT_DETACH takes the mount out of the tree at once even if something still uses it, so a
        // file left open cannot keep the scratch folder mounted.
        if (bound_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool bound() const { return bound_; }
    bool setReadOnly(bool readOnly)
    {
        // MS_REMOUNT together with MS_BIND changes the flags of this mount alone; without MS_BIND
        // the call would address the whole file system. Leaving MS_RDONLY out makes the folder
        // writable again.
        const unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, folder_.constData(), nullptr, flags, nullptr) == 0;
    }

private:
    QByteArray folder_;
    bool bound_ = false;
};

}  // namespace

// The volume turns read-only just after the first swap, which the failure then cannot undo: an old
// version stays under its hidden name, so the note stays, and the next start of QVUpdate, the volume
// writable again, leaves one whole version in place and no hidden copy. In a shared folder that is the
// old set; an application folder swapped whole keeps the new one.
TEST_F(SharedFolderInstallTest, ASwapBackThatFailsKeepsTheNoteForTheNextStart)
{
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "the files of a shared folder" : "an application folder");
        makeSharedLayout(testing_support::makeScratchFolder(QStringLiteral("install")));
        // The folder to freeze is the one whose entries are swapped: bin for single files, and
        // apps for the application folder, since a swap changes names in the parent and not in the
        // folder itself.
        const QString folder = shared ? bin : root + QStringLiteral("/apps");
        ReadOnlyAtWill volume(folder);
        if (!volume.bound())
            GTEST_SKIP() << "no folder can be mounted here: " << std::strerror(errno);
        const QString archive =
            shared ? writeSharedArchive()
                   : writeArchive(QStringLiteral("Sorvane-2.0.zip"),
                                  buildArchive(ArchiveFormat::Zip,
                                               fakeApplicationEntries(kAppName, kExecutable, QStringLiteral("2.0"))));
        InstallRequest request = shared ? sharedRequestFor(archive) : requestFor(archive);
        bool turned = false;
        // Fails once, at the first swap. In the shared folder sorvane is then new and QVUpdate
        // still old; by the time the installer tries to swap sorvane back, the folder refuses each
        // rename. If the remount fails, turned stays false and the assertion after the
        // installation reports it.
        request.faultForTests = [&](int step) {
            if (step != QVUInstaller::AfterExchange || turned)
                return false;
            turned = volume.setReadOnly(true);
            return true;
        };
        const InstallOutcome outcome = QVUInstaller::install(request);
        ASSERT_TRUE(turned);
        EXPECT_FALSE(outcome.succeeded);
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Shows that the swap back really was refused. Had it worked, no hidden name would be
        // left, and the checks that follow would not test the repair.
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const QString& name) { return name.startsWith('.'); }))
            << "the swap back was refused: " << lines(left);
        EXPECT_TRUE(QFileInfo::exists(pl::installNotePath())) << "the note stays while an old version is hidden";

        // The repair renames and deletes in this folder, so it has to be writable again before the
        // updater starts.
        ASSERT_TRUE(volume.setReadOnly(false));
        // The installing process, here the test's own, has ended by the next start.
        QVariantMap note = pl::readPlistFile(pl::installNotePath()).value_or(QVariant()).toMap();
        note.insert(QStringLiteral("process"), 0);
        ASSERT_TRUE(pl::writePlistFile(pl::installNotePath(), note));
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        updater.setProcessEnvironment(environment);
        updater.start(QStringLiteral(QVUPDATE_FOR_TESTS), {});
        ASSERT_TRUE(updater.waitForFinished(60000));

        // Of the two files only sorvane had been swapped, so the set can be made whole only by
        // going back to 1.0. The application folder changed as a whole in its single swap, so
        // version 2.0 is already complete and just the hidden old copy has to go.
        if (shared) {
            EXPECT_EQ(versionsInPlace(), kAllOld);
            EXPECT_EQ(binEntries(), kOurBin) << "no hidden copy is left";
        } else {
            QFile version(application + QStringLiteral("/Resources/version.txt"));
            ASSERT_TRUE(version.open(QIODevice::ReadOnly));
            EXPECT_EQ(version.readAll(), "2.0");
            EXPECT_EQ(lines(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)), "sorvane")
                << "no hidden copy is left";
        }
        EXPECT_FALSE(QFileInfo::exists(pl::installNotePath()));
    }
}

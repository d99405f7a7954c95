// `make package` as a user meets it: the Debian package unpacked into a scratch root holds both programs,
// the help, the desktop entry, the document types, the icons and the install manifest, and the Sorvane
// in it starts; the release archive is in the form the updater installs and carries a signature that
// verifies with the key it was made with.
#include "tests/common/test_support.h"
#include "tests/updater_transfer/support/ReleasePackages.h"
#include "tests/updater_transfer/support/TestArchives.h"
#include "tests/updater_transfer/support/TestSigning.h"
#include "updater/install/UpdateVerifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <csignal>
#include <gtest/gtest.h>

using namespace updater_test;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The paths of the archive's entries, in their order.
QStringList archiveEntries(const QString& path)
{
    QStringList names;
    struct archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536) == ARCHIVE_OK) {
        struct archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK)
            names.append(QString::fromUtf8(archive_entry_pathname(entry)));
    }
    archive_read_free(reader);
    return names;
}

}  // namespace

TEST(ReleasePackaging, TheDebianPackageUnpacksIntoARootWhoseSorvaneStarts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
        GTEST_SKIP() << "dpkg is not installed";
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("packages"));
    const ReleasePackages packages = makeReleasePackages(folder, {}, {});
    ASSERT_TRUE(packages.made) << packages.log.toStdString();
    EXPECT_TRUE(packages.signature.isEmpty()) << "no key was named, yet the archive was signed";

    const QString root = testing_support::makeScratchFolder(QStringLiteral("root"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("dpkg"), {QStringLiteral("-x"), packages.debianPackage, root}), 0);
    for (const char* path : {"usr/bin/Sorvane", "usr/bin/QVUpdate", "usr/share/sorvane/help/Quick Start Guide.html",
                             "usr/share/sorvane/install-manifest", "usr/share/mime/packages/org.sorvane.Sorvane.xml",
                             "usr/share/icons/hicolor/scalable/apps/org.sorvane.Sorvane.svg",
                             "usr/share/icons/hicolor/scalable/mimetypes/application-x-sorvane-saved-result.svg"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + QLatin1String(path))) << path;
    EXPECT_TRUE(QFileInfo(root + "/usr/bin/QVUpdate").isExecutable());
    // The desktop entry names the program at its installed place, not at the place it was packed in.
    const QByteArray entry = readBytes(root + "/usr/share/applications/org.sorvane.Sorvane.desktop");
    EXPECT_TRUE(entry.contains("Exec=\"/usr/bin/Sorvane\" %F")) << entry.constData();
    EXPECT_EQ(readBytes(root + "/usr/share/sorvane/install-manifest"), QByteArray("bin/Sorvane\nbin/QVUpdate\n"));
    // Nothing of the release archive's own layout slips into the package.
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/Sorvane.app"));

    QProcess sorvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    sorvane.setProcessEnvironment(environment);
    sorvane.setProcessChannelMode(QProcess::MergedChannels);
    sorvane.start(root + "/usr/bin/Sorvane", {});
    ASSERT_TRUE(sorvane.waitForStarted(10000));
    // Still running a few seconds on: it found what it needs and shows its window.
    EXPECT_FALSE(sorvane.waitForFinished(4000)) << sorvane.readAll().constData();
    ::kill(pid_t(sorvane.processId()), SIGTERM);
    if (!sorvane.waitForFinished(20000)) {
        sorvane.kill();
        sorvane.waitForFinished();
        FAIL() << "the unpacked Sorvane did not end on SIGTERM";
    }
}

TEST(ReleasePackaging, TheReleaseArchiveHoldsTheProgramsAndItsSignatureVerifies)
{
    const Ed25519KeyPair keys = makeEd25519KeyPair();
    const QString keyFile = testing_support::makeScratchFolder(QStringLiteral("key")) + QStringLiteral("/release.pem");
    ASSERT_TRUE(testing_support::writeFile(keyFile, ed25519PrivateKeyPem(keys.privateKey)));
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("packages"));
    const ReleasePackages packages = makeReleasePackages(folder, QStringLiteral("3.1"), keyFile);
    ASSERT_TRUE(packages.made) << packages.log.toStdString();
    EXPECT_EQ(QFileInfo(packages.releaseArchive).fileName(), QStringLiteral("Sorvane-3.1.tar.xz"));

    QStringList entries = archiveEntries(packages.releaseArchive);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"Sorvane.app/", "Sorvane.app/QVUpdate", "Sorvane.app/Sorvane"}));

    const QByteArray archive = readBytes(packages.releaseArchive);
    EXPECT_EQ(packages.sha256, sha256Hex(archive));
    const QByteArray signature = QByteArray::fromBase64(packages.signature.toLatin1());
    EXPECT_TRUE(UpdateVerifier::verifySignature(UpdateVerifier::signedContent(archive, QStringLiteral("3.1")),
                                                signature, keys.publicKey));
    // The signature is bound to its version: the same archive named as another version fails.
    EXPECT_FALSE(UpdateVerifier::verifySignature(UpdateVerifier::signedContent(archive, QStringLiteral("3.2")),
                                                 signature, keys.publicKey));
}

#include "tests/updater_transfer/support/ReleasePackages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace updater_test {

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

}  // namespace

QByteArray ed25519PrivateKeyPem(const QByteArray& seed)
{
    // PKCS #8 around the seed: the fixed DER header of an Ed25519 private key.
    const QByteArray der = QByteArray::fromHex("302e020100300506032b657004220420") + seed;
    return "-----BEGIN PRIVATE KEY-----\n" + der.toBase64() + "\n-----END PRIVATE KEY-----\n";
}

ReleasePackages makeReleasePackages(const QString& folder, const QString& version, const QString& keyFile)
{
    ReleasePackages packages;
    QProcess cpack;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVANE_SIGNING_KEY"), keyFile);
    cpack.setProcessEnvironment(environment);
    cpack.setProcessChannelMode(QProcess::MergedChannels);
    cpack.setWorkingDirectory(QStringLiteral(SORVANE_BINARY_DIR));
    QStringList arguments{QStringLiteral("--config"), QStringLiteral(SORVANE_BINARY_DIR "/CPackConfig.cmake"),
                          QStringLiteral("-B"), folder};
    if (!version.isEmpty())
        arguments << QStringLiteral("-R") << version;
    cpack.start(QStringLiteral("cpack"), arguments);
    if (!cpack.waitForFinished(300000)) {
        cpack.kill();
        packages.log = QStringLiteral("cpack did not end");
        return packages;
    }
    packages.log = QString::fromUtf8(cpack.readAll());
    if (cpack.exitStatus() != QProcess::NormalExit || cpack.exitCode() != 0)
        return packages;
    const QDir dir(folder);
    const QStringList debs = dir.entryList({QStringLiteral("*.deb")}, QDir::Files);
    const QStringList archives = dir.entryList({QStringLiteral("Sorvane-*.tar.xz")}, QDir::Files);
    if (debs.size() != 1 || archives.size() != 1)
        return packages;
    packages.debianPackage = dir.filePath(debs.first());
    packages.releaseArchive = dir.filePath(archives.first());
    packages.signature = readText(packages.releaseArchive + QStringLiteral(".sig"));
    packages.sha256 = readText(packages.releaseArchive + QStringLiteral(".sha256"));
    packages.made = true;
    return packages;
}

}  // namespace updater_test

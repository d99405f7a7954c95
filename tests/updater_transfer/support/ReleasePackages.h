#pragma once
#include <QByteArray>
#include <QString>

namespace updater_test {

// What `make package` makes, made again by the test into a folder of its own.
struct ReleasePackages {
    QString debianPackage;     // sorvane_<version>_<arch>.deb
    QString releaseArchive;    // Sorvane-<version>.tar.xz
    QString signature;         // the archive's base64 signature; "" when no key was given
    QString sha256;            // the archive's hex SHA-256
    QString log;               // what CPack printed
    bool made = false;
};

// The Ed25519 private key (raw 32-byte seed) as the PEM file that the package build signs with.
QByteArray ed25519PrivateKeyPem(const QByteArray& seed);

// Runs CPack over this build tree's configuration (SORVANE_BINARY_DIR) into folder, as `make package`
// does, with the version given (empty: the project's) and the signing key file (empty: unsigned).
ReleasePackages makeReleasePackages(const QString& folder, const QString& version, const QString& keyFile);

}  // namespace updater_test

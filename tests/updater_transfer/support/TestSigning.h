#pragma once
#include <QByteArray>
#include <QString>

namespace updater_test {

// A fresh Ed25519 key pair for one test.
struct Ed25519KeyPair {
    QByteArray privateKey;     // raw 32-byte seed
    QByteArray publicKey;      // raw 32 bytes
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
};

Ed25519KeyPair makeEd25519KeyPair();
// Base64 signature of data; "" when the key is unusable.
QString sign(const Ed25519KeyPair& keys, const QByteArray& data);
// Lower-case hex SHA-256.
QString sha256Hex(const QByteArray& data);

}  // namespace updater_test

/*
 * Tests that a downloaded file is accepted only when its SHA-256, its Ed25519 signature and the
 * public key agree for the version the feed names. Each case writes the same file, changes one
 * input and checks both the verdict and what became of the file. The signature covers
 * signedContent, which ties the bytes to a version, so a signature of the bytes alone is refused
 * as well. The last test covers how the public key is chosen from the settings.
 */
#include "tests/common/test_support.h"
#include "tests/updater_transfer/support/TestSigning.h"
#include "updater/install/UpdateVerifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace updater_test;

namespace {

// The content need not be a real archive, since hash and signature are taken over the bytes as
// they stand.
const QByteArray kArchive = "pretend this is Sorvane-2.0.tar.gz\n";

struct VerifyCase {
    const char* label;
    QString hash;
    QString signature;
    QString key;
    const char* messagePart;  // nullptr: verified
    // Rows that leave this out are checked as 2.0, the version that the good signature was made
    // for.
    QString version = QStringLiteral("2.0");  // the version the feed item names
};

TEST(UpdateVerifier, AcceptsOnlyMatchingHashSignatureAndKey)
{
    const Ed25519KeyPair keys = makeEd25519KeyPair();
    const Ed25519KeyPair otherKeys = makeEd25519KeyPair();
    // Failed key generation leaves the arrays empty, so the test stops here before any case uses
    // them.
    ASSERT_EQ(keys.publicKey.size(), 32);
    const QString hash = sha256Hex(kArchive);
    const QString signature = sign(keys, UpdateVerifier::signedContent(kArchive, "2.0"));
    const QString key = keys.publicKeyBase64();
    QByteArray flipped = QByteArray::fromBase64(signature.toLatin1());
    // One bit of byte 10 changes while the length and the base64 form stay right, so only the
    // signature's value is wrong.
    flipped[10] = char(flipped[10] ^ 0x01);

    // The malformed rows each break one property: 40 of 64 hex digits, a "g" in a hash of full
    // length, text that is not base64, and a key that decodes to 16 bytes where 32 are needed.
    const VerifyCase cases[] = {
        {"good", hash, signature, key, nullptr},
        {"upper-case hash", hash.toUpper(), signature, key, nullptr},
        {"wrong hash", sha256Hex("other bytes"), signature, key, "does not match its SHA-256"},
        {"signature of other bytes", hash, sign(keys, UpdateVerifier::signedContent("other bytes", "2.0")), key, "signature"},
        {"signature of the bytes alone", hash, sign(keys, kArchive), key, "signature"},
        // An older signed release that a feed names as a newer version.
        {"signed as another version", hash, sign(keys, UpdateVerifier::signedContent(kArchive, "1.5")), key,
         "not valid for version 2.0"},
        {"no version", hash, signature, key, "names no version", QString()},
        {"flipped signature bit", hash, QString::fromLatin1(flipped.toBase64()), key, "signature"},
        {"wrong key", hash, signature, otherKeys.publicKeyBase64(), "signature"},
        {"missing hash", QString(), signature, key, "no SHA-256"},
        {"missing signature", hash, QString(), key, "no signature"},
        {"short hash", hash.left(40), signature, key, "not well formed"},
        {"non-hex hash", QString(hash).replace(0, 1, QLatin1Char('g')), signature, key, "not well formed"},
        {"signature not base64", hash, QStringLiteral("!!!not base64!!!"), key, "not well formed"},
        {"short key", hash, signature, QString::fromLatin1(QByteArray(16, 'k').toBase64()), "public key"},
    };
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("verify"));
    for (const VerifyCase& item : cases) {
        SCOPED_TRACE(item.label);
        const QString path = QDir(folder).filePath(QStringLiteral("Sorvane-2.0.tar.gz"));
        // Written anew for each case, because a refused one deletes the file.
        ASSERT_TRUE(testing_support::writeFile(path, kArchive));
        const UpdateVerification result = UpdateVerifier::verifyFile(path, item.hash, item.signature, item.key, item.version);
        if (!item.messagePart) {
            EXPECT_TRUE(result.verified) << result.message.toStdString();
            EXPECT_TRUE(result.message.isEmpty());
            EXPECT_TRUE(QFileInfo::exists(path));
        } else {
            EXPECT_FALSE(result.verified);
            EXPECT_TRUE(result.message.contains(QLatin1String(item.messagePart))) << result.message.toStdString();
            // The message has to name the file as well as the reason.
            EXPECT_TRUE(result.message.contains(QLatin1String("Sorvane-2.0.tar.gz")));
            EXPECT_FALSE(QFileInfo::exists(path)) << "a refused download is deleted";
        }
        QFile::remove(path);
    }
}

TEST(UpdateVerifier, MissingFileIsRefused)
{
    // Hash, signature and key are all good here, which leaves the absent file as the only ground
    // for refusal.
    const QString path = testing_support::makeScratchFolder(QStringLiteral("verify")) + QStringLiteral("/absent.zip");
    const Ed25519KeyPair keys = makeEd25519KeyPair();
    const UpdateVerification result =
        UpdateVerifier::verifyFile(path, sha256Hex(kArchive), sign(keys, UpdateVerifier::signedContent(kArchive, "2.0")),
                                   keys.publicKeyBase64(), "2.0");
    EXPECT_FALSE(result.verified);
    EXPECT_FALSE(result.message.isEmpty());
}

TEST(UpdateVerifier, PublicKeySettingFallsBackToBuiltInKey)
{
    const QString builtIn = QString::fromLatin1(kDefaultUpdatePublicKey);
    EXPECT_EQ(QByteArray::fromBase64(builtIn.toLatin1()).size(), 32);
    const QString custom = makeEd25519KeyPair().publicKeyBase64();
    EXPECT_EQ(UpdateVerifier::publicKeyFromSetting(custom), custom);
    EXPECT_EQ(UpdateVerifier::publicKeyFromSetting(QVariant()), builtIn);
    // This text decodes from base64 to only three bytes, so it can't be a 32-byte key.
    EXPECT_EQ(UpdateVerifier::publicKeyFromSetting(QStringLiteral("short")), builtIn);
    EXPECT_EQ(UpdateVerifier::publicKeyFromSetting(42), builtIn);
    EXPECT_EQ(UpdateVerifier::configuredPublicKey(), builtIn);  // nothing set in the private home
}

}  // namespace

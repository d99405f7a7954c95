/*
 * Decides whether a downloaded archive may be installed. verifyFile first checks that the file can
 * be opened and that the hash, signature, version and key it is given are present and well formed,
 * and only then reads the archive, compares its SHA-256 and checks the Ed25519 signature over
 * archive and version together. A refusal removes the file and returns the reason; success leaves
 * it in place. verifyFile does not look up the key itself: the caller passes one in, for example
 * from configuredPublicKey.
 */
#include "updater/install/UpdateVerifier.h"

#include "platform/prefdomain.h"
#include "platform/system.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

namespace {

// Key and signature are counted in bytes after base64 decoding, the hash in hex digits: 32 bytes
// at two digits each make 64.
constexpr int kEd25519KeySize = 32;
constexpr int kEd25519SignatureSize = 64;
constexpr int kSha256HexSize = 64;

// %1 is the file name, filled in by refuse(); only the signature mismatch text also needs a %2,
// the version.
const QString kMissingFileMessage = QStringLiteral("The downloaded file “%1” is missing or unreadable.");
const QString kMissingHashMessage =
    QStringLiteral("The update “%1” carries no SHA-256 checksum, so it cannot be trusted; it was deleted.");
const QString kMissingSignatureMessage =
    QStringLiteral("The update “%1” carries no signature, so it cannot be trusted; it was deleted.");
const QString kMalformedHashMessage =
    QStringLiteral("The SHA-256 checksum given for “%1” is not well formed; the download was deleted.");
const QString kMalformedSignatureMessage =
    QStringLiteral("The signature given for “%1” is not well formed; the download was deleted.");
const QString kMalformedKeyMessage =
    QStringLiteral("The public key for update signatures is not well formed; “%1” was deleted.");
const QString kHashMismatchMessage =
    QStringLiteral("The download “%1” does not match its SHA-256 checksum; it was deleted.");
const QString kSignatureMismatchMessage = QStringLiteral(
    "The signature of the download “%1” is not valid for version %2 (a release of another version or "
    "another signer); it was deleted and nothing was installed.");
const QString kMissingVersionMessage =
    QStringLiteral("The update “%1” names no version, so its signature cannot be checked; it was deleted.");

// Returns an empty array for any failure, which callers can tell from success because the sizes
// they expect are above zero. Without the abort option Qt would skip foreign characters and decode
// the rest. A 32-byte key is 44 characters of base64, padding included.
QByteArray decodeBase64(const QString& text, int expectedSize)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return {};
    return decoded.decoded;
}

// True for empty text too, so verifyFile checks the length first.
bool isHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// The path is still usable after the removal, since only its text is needed to get the file name.
UpdateVerification refuse(const QString& path, const QString& message)
{
    QFile::remove(path);
    return {false, message.arg(QFileInfo(path).fileName())};
}

}  // namespace

// Reads through the device in pieces, so a large file is not held in memory. An empty file gives
// the digest of zero bytes, not "".
QString UpdateVerifier::sha256HexOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool UpdateVerifier::verifySignature(const QByteArray& data, const QByteArray& signature,
                                     const QByteArray& rawPublicKey)
{
    if (signature.size() != kEd25519SignatureSize || rawPublicKey.size() != kEd25519KeySize)
        return false;
    // The smart pointers free the OpenSSL objects on every return path below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(rawPublicKey.constData()),
                                    size_t(rawPublicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest named here.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature. A mismatch gives 0 and other errors may give a negative
    // value, which would count as true without the comparison.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size()))
           == 1;
}

// The signing side must build exactly these bytes, so a change here invalidates existing
// signatures. Version " 2.1 " is trimmed and adds "\nQVUVersion=2.1\n" after the archive.
QByteArray UpdateVerifier::signedContent(const QByteArray& archive, const QString& version)
{
    return archive + "\nQVUVersion=" + version.trimmed().toUtf8() + '\n';
}

UpdateVerification UpdateVerifier::verifyFile(const QString& path, const QString& sha256Hex,
                                              const QString& signatureBase64, const QString& publicKeyBase64,
                                              const QString& version)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return refuse(path, kMissingFileMessage);
    if (sha256Hex.trimmed().isEmpty())
        return refuse(path, kMissingHashMessage);
    if (signatureBase64.trimmed().isEmpty())
        return refuse(path, kMissingSignatureMessage);
    if (version.trimmed().isEmpty())
        return refuse(path, kMissingVersionMessage);
    const QString expectedHash = sha256Hex.trimmed();
    if (expectedHash.size() != kSha256HexSize || !isHex(expectedHash))
        return refuse(path, kMalformedHashMessage);
    const QByteArray signature = decodeBase64(signatureBase64, kEd25519SignatureSize);
    if (signature.isEmpty())
        return refuse(path, kMalformedSignatureMessage);
    const QByteArray key = decodeBase64(publicKeyBase64, kEd25519KeySize);
    if (key.isEmpty())
        return refuse(path, kMalformedKeyMessage);

    // Ed25519 signs the whole message at once; a mapping spares a copy of a large archive.
    const qint64 size = file.size();
    // Stays empty for a file of size 0, which cannot be mapped; the hash is then taken over no
    // bytes.
    QByteArray bytes;
    if (size > 0) {
        uchar* mapped = file.map(0, size);
        // fromRawData does not own the mapped memory, which lasts as long as the QFile object, so
        // bytes must not outlive file. If mapping fails the file is read instead, and the size
        // comparison below catches a short read.
        bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size)) : file.readAll();
        if (bytes.size() != size)
            return refuse(path, kMissingFileMessage);
    }
    const QString actualHash =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // toHex() gives lower case while the feed may use capitals.
    if (actualHash.compare(expectedHash, Qt::CaseInsensitive) != 0) {
        file.close();
        return refuse(path, kHashMismatchMessage);
    }
    // An archive signed as 2.0 but offered as 3.0 fails here even though its hash matches, because
    // the signed bytes end in another version line.
    const bool signed_ = verifySignature(signedContent(bytes, version), signature, key);
    file.close();
    // Done without refuse(), whose single argument cannot fill in the version.
    if (!signed_) {
        QFile::remove(path);
        return {false, kSignatureMismatchMessage.arg(QFileInfo(path).fileName(), version.trimmed())};
    }
    return {true, {}};
}

// Falls back to the default for an unset value, another type or text that does not decode to 32
// bytes. Only the form is checked: any 32 bytes replace the default key. The result is still
// base64, which verifyFile decodes again.
QString UpdateVerifier::publicKeyFromSetting(const QVariant& settingValue)
{
    if (settingValue.typeId() == QMetaType::QString) {
        const QString text = settingValue.toString().trimmed();
        if (!decodeBase64(text, kEd25519KeySize).isEmpty())
            return text;
    }
    return QString::fromLatin1(kDefaultUpdatePublicKey);
}

// Depends on the bundle identifier, which main sets before it calls runUpdater.
QString UpdateVerifier::configuredPublicKey()
{
    const pl::PreferenceDomain domain(pl::bundleIdentifier());
    return publicKeyFromSetting(domain.value(QString::fromLatin1(kUpdatePublicKeySetting)));
}

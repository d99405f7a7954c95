/*
 * Makes Ed25519 keys, signatures and SHA-256 hashes for the updater tests. Keys travel as raw
 * bytes, so sign rebuilds an OpenSSL key from the stored seed on each call. Signatures leave as
 * base64 and hashes as hex text.
 */
#include "tests/updater_transfer/support/TestSigning.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace updater_test {

Ed25519KeyPair makeEd25519KeyPair()
{
    Ed25519KeyPair keys;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            &EVP_PKEY_free);
    if (!key)
        return keys;
    size_t size = 32;
    keys.privateKey.resize(32);
    keys.publicKey.resize(32);
    EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(keys.privateKey.data()), &size);
    // The call reads size as the buffer's capacity and overwrites it with the bytes written, so it
    // is set again before the second call.
    size = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(keys.publicKey.data()), &size);
    return keys;
}

QString sign(const Ed25519KeyPair& keys, const QByteArray& data)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char*>(keys.privateKey.constData()),
                                     size_t(keys.privateKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument must stay null; the data is then signed
    // in one call, not in pieces.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    // An Ed25519 signature is 64 bytes, which become 88 base64 characters.
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()))
        != 1)
        return {};
    signature.resize(qsizetype(size));
    return QString::fromLatin1(signature.toBase64());
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

}  // namespace updater_test

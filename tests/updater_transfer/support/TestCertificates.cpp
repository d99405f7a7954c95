/*
 * Builds a throwaway certificate chain in memory with libcrypto and hands it to Qt. Two P-256 keys
 * are made, the authority is signed with its own key, and the server certificate is then signed
 * with the authority's key, so the authority has to exist first. OpenSSL objects are converted to
 * PEM text, which Qt parses into its own types. When a key or certificate can't be made, the
 * result is returned early with null members.
 */
#include "tests/updater_transfer/support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace updater_test {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr makeKey()
{
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

// The context gives OpenSSL the two certificates that computed values draw on: "hash" digests the
// subject's public key, and "keyid" copies the issuer's subject key identifier.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding it worked.
    X509_EXTENSION_free(extension);
    return added;
}

CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                        bool authority)
{
    CertPtr certificate(X509_new(), &X509_free);
    X509* cert = certificate.get();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself, which together with its own key as issuerKey
    // makes it self-signed.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    bool ok = true;
    if (authority) {
        ok = addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE")
             && addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
             && addExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        ok = addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE")
             && addExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyAgreement")
             && addExtension(cert, signer, NID_ext_key_usage, "serverAuth")
             && addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
             && addExtension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!ok || X509_sign(cert, issuerKey, EVP_sha256()) == 0)
        return CertPtr(nullptr, &X509_free);
    return certificate;
}

QByteArray pem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    // data points into the BIO's own buffer; the QByteArray copies it before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

QByteArray pem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher is given, so the key is written unencrypted and QSslKey can read it without a
    // passphrase.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

}  // namespace

TestCertificates makeTestCertificateAuthority()
{
    TestCertificates result;
    KeyPtr authorityKey = makeKey();
    KeyPtr serverKey = makeKey();
    if (!authorityKey || !serverKey)
        return result;
    CertPtr authority = makeCertificate(authorityKey.get(), "Sorvane test authority", nullptr, authorityKey.get(), 1, true);
    if (!authority)
        return result;
    CertPtr server = makeCertificate(serverKey.get(), "127.0.0.1", authority.get(), authorityKey.get(), 2, false);
    if (!server)
        return result;
    result.authority = QSslCertificate(pem(authority.get()), QSsl::Pem);
    result.serverCertificate = QSslCertificate(pem(server.get()), QSsl::Pem);
    result.serverKey = QSslKey(pem(serverKey.get()), QSsl::Ec, QSsl::Pem);
    return result;
}

}  // namespace updater_test

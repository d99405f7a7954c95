#pragma once
#include <QString>
#include <QVariant>

// The release signing key: base64 of the raw 32-byte Ed25519 public key. Public keys are no
// secret; the setting "UpdatePublicKey" of QVUpdate's preferences may replace it.
inline constexpr char kDefaultUpdatePublicKey[] = "8y9w0Etf6r5ueNPWe4dOri/LyzSTzHz4EviL5FcGA+I=";
inline constexpr char kUpdatePublicKeySetting[] = "UpdatePublicKey";

struct UpdateVerification {
    bool verified = false;
    QString message;  // why it was refused; empty when verified
};

// Checks a downloaded file against the SHA-256 (hex, any case) and the Ed25519 signature (base64)
// its feed item carries. The signature covers the file's bytes together with the version the feed
// item names (signedContent), so a feed cannot pass an older signed release off as a newer one. A
// file that fails is deleted.
class UpdateVerifier {
public:
    static UpdateVerification verifyFile(const QString& path, const QString& sha256Hex,
                                         const QString& signatureBase64,
                                         const QString& publicKeyBase64, const QString& version);

    // What a release's signature is made over: the archive's bytes, then the line
    // "\nQVUVersion=<version>\n".
    static QByteArray signedContent(const QByteArray& archive, const QString& version);

    // The key to verify with: the setting's value when it is a well-formed key, else the default.
    static QString publicKeyFromSetting(const QVariant& settingValue);
    // The same, read from QVUpdate's own preference domain (pl::bundleIdentifier()).
    static QString configuredPublicKey();

    // The checks alone, without deleting: for tests and the above.
    static QString sha256HexOfFile(const QString& path);  // "" when unreadable
    static bool verifySignature(const QByteArray& data, const QByteArray& signature,
                                const QByteArray& rawPublicKey);
};

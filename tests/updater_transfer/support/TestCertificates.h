#pragma once
#include <QSslCertificate>
#include <QSslKey>

namespace updater_test {

// A throwaway certificate authority and a server certificate for 127.0.0.1 signed by it.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
    bool isValid() const { return !authority.isNull() && !serverCertificate.isNull() && !serverKey.isNull(); }
};

// Made in memory with libcrypto, valid for one day; invalid (null members) on failure.
TestCertificates makeTestCertificateAuthority();

}  // namespace updater_test

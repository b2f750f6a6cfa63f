// Certificates made in the test with OpenSSL: a certificate authority, and server certificates it
// signs for this machine's loopback names ("localhost" and 127.0.0.1, both as subject alternative
// names, so that a client that checks the name accepts either host). Keys are P-256 EC keys;
// certificates are valid from an hour ago for 30 days. PEM files throughout.
#ifndef THQ_TEST_SUPPORT_SECURE_TESTCERTIFICATES_H
#define THQ_TEST_SUPPORT_SECURE_TESTCERTIFICATES_H

#include <memory>
#include <string>

namespace testsupport {

class CertificateAuthority {
public:
    // A new self-signed authority; std::runtime_error when OpenSSL fails.
    explicit CertificateAuthority(const std::string& commonName);
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;

    // Writes the authority's certificate (what a client trusts) as PEM.
    void writeCertificate(const std::string& path) const;
    // Writes a new server certificate signed by this authority, and its private key.
    void issueServerCertificate(const std::string& commonName, const std::string& certificatePath,
                                const std::string& keyPath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace testsupport

#endif

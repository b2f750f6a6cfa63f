/*
 * Builds X.509 certificates in memory with OpenSSL and writes them as PEM files. An authority and
 * a server certificate take the same path: a new key, a bare certificate from newCertificate, the
 * extensions, then the signature, which comes last because it covers all that was set before it.
 * The authority signs itself with its own key and later signs server certificates with that same
 * key. A failed OpenSSL step becomes an exception through check, and the owning pointers free what
 * was made so far.
 */
#include "support/secure/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace testsupport {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
typedef std::unique_ptr<EVP_PKEY, KeyFree> Key;
typedef std::unique_ptr<X509, CertFree> Cert;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context is what "hash" and "keyid" are worked out from: "hash" from the public key of
    // `cert`, "keyid" from the subject key identifier of `issuer`. Both must therefore be set
    // before those extensions are added.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    const int added = X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one is freed in either case, and before the check that
    // may throw.
    X509_EXTENSION_free(extension);
    check(added == 1, "X509_add_ext");
}

// A certificate for `key`, named `commonName`, not yet signed; issued by `issuer` (itself when null).
Cert newCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, long serial) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The version field counts from zero: 2 means version 3, the one that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1, "ASN1_INTEGER_set");
    // An hour in the past, so the certificate is already valid for a program whose clock runs a
    // little behind.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
    // This points into the certificate, so the entry added next changes its subject directly. It
    // must be added before the issuer name is set, as that call copies the name.
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
          "X509_NAME_add_entry_by_txt");
    check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1,
          "X509_set_issuer_name");
    return cert;
}

// Writes whichever of the two is not null. The key is stored without encryption, so the router
// needs no password to load it.
void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
    check(out != nullptr, "BIO_new_file");
    if (cert) check(PEM_write_bio_X509(out.get(), cert) == 1, "PEM_write_bio_X509");
    if (key) check(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
                   "PEM_write_bio_PrivateKey");
}

long nextSerial() {
    // The first certificate gets 1001 and each later one the next number, whichever authority
    // issues it.
    static long serial = 1000;
    return ++serial;
}

} // namespace

struct CertificateAuthority::Impl {
    Key key;
    Cert cert;
};

CertificateAuthority::CertificateAuthority(const std::string& commonName) : m_impl(new Impl) {
    m_impl->key = newKey();
    m_impl->cert = newCertificate(m_impl->key.get(), commonName, nullptr, nextSerial());
    X509* cert = m_impl->cert.get();
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Issued certificates copy this identifier into their authority key identifier.
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    check(X509_sign(cert, m_impl->key.get(), EVP_sha256()) > 0, "X509_sign");
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CertificateAuthority::~CertificateAuthority() {}

void CertificateAuthority::writeCertificate(const std::string& path) const {
    writePem(path, m_impl->cert.get(), nullptr);
}

void CertificateAuthority::issueServerCertificate(const std::string& commonName, const std::string& certificatePath,
                                                  const std::string& keyPath) const {
    Key key = newKey();
    Cert cert = newCertificate(key.get(), commonName, m_impl->cert.get(), nextSerial());
    X509* issuer = m_impl->cert.get();
    addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
    // A client that checks names looks here, so both hosts match whatever `commonName` is.
    addExtension(cert.get(), issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid");
    check(X509_sign(cert.get(), m_impl->key.get(), EVP_sha256()) > 0, "X509_sign");
    writePem(certificatePath, cert.get(), nullptr);
    writePem(keyPath, nullptr, key.get());
}

} // namespace testsupport

/*
 * Builds a self-signed EC certificate and key with OpenSSL, writes both as PEM into memory buffers
 * and loads them into Qt's SSL types. The unique_ptr aliases free each OpenSSL object on every
 * exit path, and check turns any failed step into a runtime_error naming it, so a test stops at
 * that step instead of getting a null certificate.
 */
#include "support/testcertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace wm::test {

namespace {

// Wraps an OpenSSL free function as a stateless unique_ptr deleter.
template <typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509 *cert, int nid, const QByteArray &value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are both this certificate, since it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData()));
    check(extension != nullptr, "extension");
    check(X509_add_ext(cert, extension.get(), -1) == 1, "add extension");
}

QByteArray pem(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The memory buffer is not NUL-terminated, so the reported length bounds the copy.
    return QByteArray(data, int(length));
}

} // namespace

TestCertificate makeSelfSignedCertificate(const QStringList &extraHostNames)
{
    Pkey key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");

    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // Version value 2 means an X.509 v3 certificate, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the 128-bit serial positive when read as a DER integer.
    serial[0] &= 0x7f;
    BIGNUM *serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
    BN_free(serialNumber);
    // Starting an hour back keeps a clock a little behind from seeing the certificate as not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");

    QByteArray names = "DNS:localhost,IP:127.0.0.1";
    for (const QString &host : extraHostNames)
        names += ",DNS:" + host.toLatin1();
    // CA:TRUE with keyCertSign lets a client take this certificate directly as its own trusted
    // root.
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_alt_name, names);
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(certBio.get(), cert.get()) == 1, "certificate PEM");
    check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                   nullptr) == 1,
          "key PEM");

    TestCertificate result;
    result.certificate = QSslCertificate(pem(certBio.get()), QSsl::Pem);
    result.key = QSslKey(pem(keyBio.get()), QSsl::Ec, QSsl::Pem);
    check(!result.certificate.isNull() && !result.key.isNull(), "Qt import");
    return result;
}

} // namespace wm::test

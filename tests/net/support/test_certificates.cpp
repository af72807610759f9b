#include "net/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vellomark::test {
namespace {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

/// A certificate for `key` named `common_name`, signed by `issuer` (itself when null).
Cert make_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer,
                      EVP_PKEY* issuer_key,
                      const std::vector<std::pair<int, const char*>>& extensions) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour in the past to 30 days ahead, so clocks a little behind still accept it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // With no issuer the certificate is its own signer: the issuer name equals its own subject,
    // and it is signed with its own key below.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    X509V3_CTX ctx;
    // The context links issuer and subject. "hash" takes the subject key identifier from the
    // public key set above, and "keyid" copies the issuer's subject key identifier, so the root
    // must carry one.
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        check(ext != nullptr, "X509V3_EXT_conf_nid");
        check(X509_add_ext(cert.get(), ext.get(), -1) == 1, "X509_add_ext");
    }
    check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0,
          "X509_sign");
    return cert;
}

template <typename Write>
std::string to_pem(Write write) {
    // The writer returns 1 on success. The BIO owns the buffer that BIO_get_mem_data exposes, so
    // it is copied into the string before the BIO is freed.
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr && write(bio.get()) == 1, "PEM write");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificates make_test_certificates() {
    Key root_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    check(root_key && server_key, "EVP_EC_gen");
    // CA:TRUE with keyCertSign lets this root sign the server certificate.
    Cert root = make_certificate(root_key.get(), "Vellomark Test Root", 1, nullptr, nullptr,
                                 {{NID_basic_constraints, "critical,CA:TRUE"},
                                  {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                  {NID_subject_key_identifier, "hash"}});
    // The root is built first because "keyid" reads its subject key identifier. Serial 2 keeps the
    // server distinct from the root's 1.
    Cert server = make_certificate(server_key.get(), "127.0.0.1", 2, root.get(), root_key.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                    {NID_authority_key_identifier, "keyid"}});
    return TestCertificates{
        .root_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, root.get()); }),
        .server_certificate_pem =
            to_pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); }),
        .server_key_pem = to_pem([&](BIO* b) {
            // The null cipher writes the private key unencrypted, so the server reads it without a
            // passphrase.
            return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr);
        }),
    };
}

}  // namespace vellomark::test

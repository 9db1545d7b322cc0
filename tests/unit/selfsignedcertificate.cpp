#include "selfsignedcertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

template<typename Write> void writePem(const std::string &path, Write write)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    const bool written = write(file) == 1;
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(
    const std::string &directory, const std::string &ipAddress)
    : certificatePath(directory + "/certificate.pem")
    , keyPath(directory + "/key.pem")
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    if (!key || !certificate)
        throw std::runtime_error("cannot make a certificate");
    X509 *cert = certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key.get());
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char *>(ipAddress.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // The name matches the address: only the missing trust can fail it.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *altName
        = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, ("IP:" + ipAddress).c_str());
    const bool extended = altName && X509_add_ext(cert, altName, -1) == 1;
    X509_EXTENSION_free(altName);
    if (!extended || X509_sign(cert, key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("cannot make a certificate");

    writePem(certificatePath, [&](std::FILE *file) { return PEM_write_X509(file, cert); });
    writePem(keyPath, [&](std::FILE *file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

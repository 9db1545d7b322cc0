#pragma once

#include "updater/core/ed25519keys.h"

#include <memory>
#include <stdexcept>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace korvane::signing {

// A problem the tool reports to its user as it is.
class SigningError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An Ed25519 private key. Stored as a PKCS#8 PEM file, the form OpenSSL's
// own tools read and write.
class PrivateKey
{
public:
    static PrivateKey generate();
    static PrivateKey load(const std::string &path);
    // Refuses to replace an existing file; only its owner may read it.
    void save(const std::string &path) const;

    updater::PublicKey publicKey() const;
    updater::Signature sign(const std::uint8_t *message, std::size_t size) const;

private:
    struct Free
    {
        void operator()(EVP_PKEY *key) const;
    };
    explicit PrivateKey(EVP_PKEY *key);

    std::unique_ptr<EVP_PKEY, Free> m_key;
};

// Writes a public key as the build's trusted-key setting takes it: 64
// hexadecimal digits on one line. Refuses to replace an existing file.
void savePublicKey(const updater::PublicKey &key, const std::string &path);
// Takes the 64 digits themselves or the name of a file holding them; in a
// file, blank lines and lines starting with '#' are skipped.
updater::PublicKey loadPublicKey(const std::string &hexOrPath);

} // namespace korvane::signing

#include "signingkey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace korvane::signing {

namespace {

// Opens a new file for writing; an existing one is never replaced.
std::FILE *createNewFile(const std::string &path, mode_t mode)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0)
        throw SigningError("cannot create " + path + ": " + std::strerror(errno));
    std::FILE *file = ::fdopen(descriptor, "w");
    if (!file) {
        ::close(descriptor);
        ::unlink(path.c_str());
        throw SigningError("cannot create " + path);
    }
    return file;
}

// Closes a file made by createNewFile; a failed write removes it again.
void finishNewFile(std::FILE *file, bool written, const std::string &path)
{
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        throw SigningError("cannot write " + path);
    }
}

} // namespace

void PrivateKey::Free::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

PrivateKey::PrivateKey(EVP_PKEY *key)
    : m_key(key)
{ }

PrivateKey PrivateKey::generate()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        throw SigningError("cannot generate an Ed25519 key");
    return PrivateKey(key);
}

PrivateKey PrivateKey::load(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        throw SigningError("cannot read " + path + ": " + std::strerror(errno));
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key)
        throw SigningError(path + " holds no private key");
    PrivateKey loaded(key);
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
        throw SigningError(path + " holds a private key that is not Ed25519");
    return loaded;
}

void PrivateKey::save(const std::string &path) const
{
    std::FILE *file = createNewFile(path, 0600);
    const bool written
        = PEM_write_PrivateKey(file, m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    finishNewFile(file, written, path);
}

updater::PublicKey PrivateKey::publicKey() const
{
    updater::PublicKey key;
    std::size_t size = key.size();
    if (EVP_PKEY_get_raw_public_key(m_key.get(), key.data(), &size) != 1 || size != key.size())
        throw SigningError("cannot take the public key");
    return key;
}

updater::Signature PrivateKey::sign(const std::uint8_t *message, std::size_t size) const
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    updater::Signature signature;
    std::size_t signatureSize = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), signature.data(), &signatureSize, message, size) != 1
        || signatureSize != signature.size())
        throw SigningError("cannot sign");
    return signature;
}

void savePublicKey(const updater::PublicKey &key, const std::string &path)
{
    std::FILE *file = createNewFile(path, 0644);
    const std::string line = updater::toHex(key.data(), key.size()) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    finishNewFile(file, written, path);
}

updater::PublicKey loadPublicKey(const std::string &hexOrPath)
{
    if (const auto key = updater::parsePublicKeyHex(hexOrPath))
        return *key;
    std::ifstream file(hexOrPath);
    if (!file)
        throw SigningError(hexOrPath + " is neither 64 hexadecimal digits nor a readable file");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (const auto key = updater::parsePublicKeyHex(line))
            return *key;
        break;
    }
    throw SigningError(hexOrPath + " holds no public key (64 hexadecimal digits on a line)");
}

} // namespace korvane::signing

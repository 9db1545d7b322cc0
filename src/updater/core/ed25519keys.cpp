/*
 * Reads a public key from hexadecimal, writes bytes as hexadecimal, and checks Ed25519 signatures
 * through OpenSSL's EVP interface. The OpenSSL objects live in unique_ptrs, so each early return
 * frees them.
 */
#include "ed25519keys.h"

#include <openssl/evp.h>

#include <memory>

namespace korvane::updater {

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct FreePublicKey
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct FreeDigestContext
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<PublicKey> parsePublicKeyHex(std::string_view text)
{
    PublicKey key;
    // Checked before the loop, which reads text[2 * i + 1] without a bound of its own.
    if (text.size() != 2 * key.size())
        return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "3f" gives 3 << 4 | 15, which is 63.
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

std::string toHex(const std::uint8_t *bytes, std::size_t size)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

bool verifyEd25519(const PublicKey &key, const std::uint8_t *message, std::size_t messageSize,
    const Signature &signature)
{
    const std::unique_ptr<EVP_PKEY, FreePublicKey> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    const std::unique_ptr<EVP_MD_CTX, FreeDigestContext> context(EVP_MD_CTX_new());
    // A key OpenSSL does not take, or a failed allocation, counts as a signature that does not
    // verify.
    if (!publicKey || !context)
        return false;
    // Ed25519 hashes the message itself: no digest is named here.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a match; 0 is a mismatch and a negative value an error, so a plain truth test
    // would accept errors.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message, messageSize)
        == 1;
}

} // namespace korvane::updater

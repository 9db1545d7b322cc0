/*
 * Splits a signed setup program into program and trailer while it streams in, then checks the
 * signature. write() holds back the newest TrailerSize bytes and passes older ones to both the
 * digest and the next sink. After the last piece, verify() takes version and signature from the
 * held bytes and has the check judge them against the finished digest. The program's bytes have
 * gone on by then, so their receiver must wait for that answer before relying on them.
 */
#include "signedsetup.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvane::updater {

std::optional<VersionField> versionField(std::string_view version)
{
    if (version.empty() || version.size() > VersionFieldSize
        || version.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The braces fill the field with NULs, so one version gives the same signed bytes each time.
    VersionField field {};
    std::memcpy(field.data(), version.data(), version.size());
    return field;
}

std::optional<std::string> versionInField(const VersionField &field)
{
    // A version of all 64 bytes has no NUL; end is then field.end(), and nothing is left to check.
    const auto end = std::find(field.begin(), field.end(), '\0');
    // One field per version: what follows the version is NULs only.
    if (end == field.begin() || std::any_of(end, field.end(), [](char c) { return c != '\0'; }))
        return std::nullopt;
    return std::string(field.begin(), end);
}

SignedMessage signedMessage(const VersionField &version, const Sha512Digest &digest)
{
    SignedMessage message;
    std::uint8_t *at = message.data();
    std::memcpy(at, SignatureTag, SignatureTagSize);
    std::memcpy(at += SignatureTagSize, version.data(), version.size());
    std::memcpy(at += version.size(), digest.data(), digest.size());
    return message;
}

TrustedKeyCheck::TrustedKeyCheck(std::vector<PublicKey> keys)
    : m_keys(std::move(keys))
{ }

bool TrustedKeyCheck::accepts(const SignedMessage &message, const Signature &signature) const
{
    for (const PublicKey &key : m_keys) {
        if (verifyEd25519(key, message.data(), message.size(), signature))
            return true;
    }
    return false;
}

struct Sha512::Context
{
    // Freeing a null context does nothing, so the constructor below may throw after a failed
    // allocation.
    ~Context() { EVP_MD_CTX_free(context); }
    EVP_MD_CTX *context = EVP_MD_CTX_new();
};

Sha512::Sha512()
    : m_context(std::make_unique<Context>())
{
    if (!m_context->context || EVP_DigestInit_ex(m_context->context, EVP_sha512(), nullptr) != 1)
        throw std::runtime_error("SHA-512 is not available");
}

Sha512::~Sha512() = default;

void Sha512::add(const void *data, std::size_t size)
{
    if (EVP_DigestUpdate(m_context->context, data, size) != 1)
        throw std::runtime_error("SHA-512 failed");
}

Sha512Digest Sha512::finish()
{
    Sha512Digest digest;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context->context, digest.data(), &size) != 1 || size != digest.size())
        throw std::runtime_error("SHA-512 failed");
    return digest;
}

SignedSetupBody::SignedSetupBody(BodySink &setupProgram)
    : m_setupProgram(setupProgram)
{ }

void SignedSetupBody::write(const char *data, std::size_t size)
{
    if (m_heldSize + size <= TrailerSize) {
        std::memcpy(m_held.data() + m_heldSize, data, size);
        m_heldSize += size;
        return;
    }
    // More than a trailer's worth is known: the oldest bytes cannot be part of
    // the trailer any more and go on, first those held, then the new ones.
    const std::size_t surplus = m_heldSize + size - TrailerSize;
    // With 100 bytes held and 50 new, the surplus is 14: those leave the front, 86 stay, and the
    // 50 make it 136 again.
    const std::size_t fromHeld = std::min(surplus, m_heldSize);
    passOn(m_held.data(), fromHeld);
    // memmove, as the two ranges may overlap.
    std::memmove(m_held.data(), m_held.data() + fromHeld, m_heldSize - fromHeld);
    m_heldSize -= fromHeld;

    // With 136 held and 1000 new, all 136 go on, then 864 of the new ones, and the last 136 are
    // held.
    const std::size_t fromData = surplus - fromHeld;
    passOn(data, fromData);
    std::memcpy(m_held.data() + m_heldSize, data + fromData, size - fromData);
    m_heldSize += size - fromData;
}

void SignedSetupBody::passOn(const char *data, std::size_t size)
{
    if (size == 0)
        return;
    m_digest.add(data, size);
    m_setupProgram.write(data, size);
}

bool SignedSetupBody::hasTrailer() const
{
    const char *tag = m_held.data() + TrailerSize - SignatureTagSize;
    // The tag's place assumes a full trailer, so the size is compared first.
    return m_heldSize == TrailerSize && std::memcmp(tag, SignatureTag, SignatureTagSize) == 0;
}

bool SignedSetupBody::hasUnversionedTrailer() const
{
    if (m_heldSize < UnversionedTrailerSize)
        return false;
    // Counted back from m_heldSize, because a short body with this trailer may not fill m_held.
    const char *tag = m_held.data() + m_heldSize - sizeof UnversionedSignatureTag;
    return std::memcmp(tag, UnversionedSignatureTag, sizeof UnversionedSignatureTag) == 0;
}

std::optional<std::string> SignedSetupBody::verify(const SignatureCheck &check)
{
    if (!hasTrailer())
        return std::nullopt;
    VersionField field;
    std::memcpy(field.data(), m_held.data(), field.size());
    Signature signature;
    std::memcpy(signature.data(), m_held.data() + field.size(), signature.size());
    std::optional<std::string> version = versionInField(field);
    // The version signed is the field as received, so altering it in the trailer spoils the
    // signature.
    if (!version || !check.accepts(signedMessage(field, m_digest.finish()), signature))
        return std::nullopt;
    return version;
}

} // namespace korvane::updater

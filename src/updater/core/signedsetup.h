#pragma once

#include "bodysink.h"
#include "ed25519keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::updater {

// A signed setup program is the setup program's bytes followed by a trailer:
// the version it installs, the Ed25519 signature, then the format tag. What is
// signed is the tag, the version and the SHA-512 digest of every byte before
// the trailer, so that a signature speaks for one version of one setup program
// (an old setup cannot be offered as a new one), and the digest can be taken
// while the download streams in.
inline constexpr char SignatureTag[] = {'K', 'R', 'V', 'N', 'S', 'I', 'G', '2'};
inline constexpr std::size_t SignatureTagSize = sizeof SignatureTag;
// The first format signed the bytes alone. It is recognised only to say why
// such a setup program is refused.
inline constexpr char UnversionedSignatureTag[] = {'K', 'R', 'V', 'N', 'S', 'I', 'G', '1'};
inline constexpr std::size_t UnversionedTrailerSize
    = std::tuple_size_v<Signature> + sizeof UnversionedSignatureTag;

// The version as it stands in the trailer: its UTF-8 bytes, then NULs.
inline constexpr std::size_t VersionFieldSize = 64;
using VersionField = std::array<char, VersionFieldSize>;
inline constexpr std::size_t TrailerSize
    = VersionFieldSize + std::tuple_size_v<Signature> + SignatureTagSize;

// Nothing for a version that is empty, holds a NUL or is longer than the field.
std::optional<VersionField> versionField(std::string_view version);
// Nothing for a field that no version gives.
std::optional<std::string> versionInField(const VersionField &field);

using SignedMessage = std::array<std::uint8_t,
    SignatureTagSize + VersionFieldSize + std::tuple_size_v<Sha512Digest>>;
SignedMessage signedMessage(const VersionField &version, const Sha512Digest &digest);

// Decides whether a setup program's signature comes from a signer we trust.
class SignatureCheck
{
public:
    virtual ~SignatureCheck() = default;
    virtual bool accepts(const SignedMessage &message, const Signature &signature) const = 0;
};

// Trusts the given keys and no others: with none, nothing is accepted.
class TrustedKeyCheck : public SignatureCheck
{
public:
    explicit TrustedKeyCheck(std::vector<PublicKey> keys);
    bool accepts(const SignedMessage &message, const Signature &signature) const override;

private:
    std::vector<PublicKey> m_keys;
};

// SHA-512 over bytes given in as many pieces as they come.
class Sha512
{
public:
    Sha512();
    ~Sha512();
    Sha512(const Sha512 &) = delete;
    Sha512 &operator=(const Sha512 &) = delete;

    void add(const void *data, std::size_t size);
    // Ends the computation; call once.
    Sha512Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Takes a signed setup program as it arrives and passes the setup program on
// to another sink: only the last TrailerSize bytes are held back, since any
// piece may turn out to be the trailer's start. Memory stays the same however
// large the setup program is.
class SignedSetupBody : public BodySink
{
public:
    explicit SignedSetupBody(BodySink &setupProgram);

    void write(const char *data, std::size_t size) override;

    // After the last piece: whether the body ends in a trailer at all.
    bool hasTrailer() const;
    // After the last piece: whether it ends in the first format's trailer.
    bool hasUnversionedTrailer() const;
    // After the last piece, once: the version the body's trailer names, when
    // the check accepts its signature for that version and the bytes passed
    // on; else nothing.
    std::optional<std::string> verify(const SignatureCheck &check);

private:
    void passOn(const char *data, std::size_t size);

    BodySink &m_setupProgram;
    Sha512 m_digest;
    std::array<char, TrailerSize> m_held {};
    std::size_t m_heldSize = 0;
};

} // namespace korvane::updater

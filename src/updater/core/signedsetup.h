#pragma once

#include "bodysink.h"
#include "ed25519keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane::updater {

// A signed setup program is the setup program's bytes followed by a trailer:
// the Ed25519 signature, then the format tag. What is signed is the tag
// followed by the SHA-512 digest of every byte before the trailer, so the
// digest can be taken while the download streams in.
inline constexpr char SignatureTag[] = {'K', 'R', 'V', 'N', 'S', 'I', 'G', '1'};
inline constexpr std::size_t SignatureTagSize = sizeof SignatureTag;
inline constexpr std::size_t TrailerSize = std::tuple_size_v<Signature> + SignatureTagSize;

using SignedMessage = std::array<std::uint8_t, SignatureTagSize + std::tuple_size_v<Sha512Digest>>;
SignedMessage signedMessage(const Sha512Digest &digest);

// Decides whether a setup program's signature comes from a signer we trust.
class SignatureCheck
{
public:
    virtual ~SignatureCheck() = default;
    virtual bool accepts(const Sha512Digest &digest, const Signature &signature) const = 0;
};

// Trusts the given keys and no others: with none, nothing is accepted.
class TrustedKeyCheck : public SignatureCheck
{
public:
    explicit TrustedKeyCheck(std::vector<PublicKey> keys);
    bool accepts(const Sha512Digest &digest, const Signature &signature) const override;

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
    // After the last piece, once: whether the body ends in a trailer whose
    // signature the check accepts for the bytes passed on.
    bool verify(const SignatureCheck &check);

private:
    void passOn(const char *data, std::size_t size);

    BodySink &m_setupProgram;
    Sha512 m_digest;
    std::array<char, TrailerSize> m_held {};
    std::size_t m_heldSize = 0;
};

} // namespace korvane::updater

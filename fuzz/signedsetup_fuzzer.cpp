// The input is a setup download as it arrives: its first PieceSizeCount bytes
// say how the rest is cut into the pieces the HTTP client hands on (a byte b
// gives a piece of b bytes, 0 one of all that is left), cycling; the rest is
// the body, a signed setup program or anything else.

#include "updater/core/ed25519keys.h"
#include "updater/core/signedsetup.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace korvane::updater;

void require(bool condition)
{
    // abort() makes libFuzzer keep the input as a finding.
    if (!condition)
        std::abort();
}

constexpr std::size_t PieceSizeCount = 8;

// The seeds are signed with the demo key, so that the real check is reached
// with signatures it accepts as well as with broken ones.
constexpr std::string_view DemoKey
    = "d289f8c402abb9853f721683c8a0239672c2438440a29fbcb27ead2c3d241462";

class Collected : public BodySink
{
public:
    void write(const char *data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

// Accepts every signature, so that everything after it is reached, and keeps
// what it was asked about.
class AcceptingCheck : public SignatureCheck
{
public:
    bool accepts(const SignedMessage &signedMessage, const Signature &) const override
    {
        message = signedMessage;
        return true;
    }
    mutable std::optional<SignedMessage> message;
};

void feed(SignedSetupBody &body, std::string_view pieceSizes, std::string_view bytes)
{
    for (std::size_t at = 0, piece = 0; at < bytes.size(); ++piece) {
        const auto size = static_cast<std::uint8_t>(pieceSizes[piece % pieceSizes.size()]);
        const std::size_t take
            = size == 0 ? bytes.size() - at : std::min<std::size_t>(size, bytes.size() - at);
        body.write(bytes.data() + at, take);
        at += take;
    }
}

bool endsWith(std::string_view bytes, const char *tag, std::size_t tagSize, std::size_t trailerSize)
{
    return bytes.size() >= trailerSize
        && bytes.substr(bytes.size() - tagSize) == std::string_view(tag, tagSize);
}

Sha512Digest sha512(std::string_view bytes)
{
    Sha512Digest digest;
    unsigned int size = 0;
    require(
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha512(), nullptr) == 1);
    return digest;
}

// A version's field holds it and gives it back; a field holds at most one version.
void checkVersionField(const VersionField &field)
{
    const std::optional<std::string> version = versionInField(field);
    if (!version)
        return;
    require(!version->empty() && version->find('\0') == std::string::npos);
    const std::optional<VersionField> again = versionField(*version);
    require(again && *again == field);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < PieceSizeCount)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string_view pieceSizes = input.substr(0, PieceSizeCount);
    const std::string_view bytes = input.substr(PieceSizeCount);

    Collected setupProgram;
    SignedSetupBody body(setupProgram);
    feed(body, pieceSizes, bytes);

    // Only the last trailer's worth is held back, whatever the pieces.
    const std::size_t held = std::min(bytes.size(), TrailerSize);
    require(setupProgram.bytes == bytes.substr(0, bytes.size() - held));
    require(body.hasTrailer() == endsWith(bytes, SignatureTag, SignatureTagSize, TrailerSize));
    require(body.hasUnversionedTrailer()
        == endsWith(bytes, UnversionedSignatureTag, sizeof UnversionedSignatureTag,
            UnversionedTrailerSize));

    AcceptingCheck accepting;
    const std::optional<std::string> version = body.verify(accepting);
    if (body.hasTrailer()) {
        VersionField field;
        std::memcpy(field.data(), bytes.data() + bytes.size() - TrailerSize, field.size());
        checkVersionField(field);
        require(version == versionInField(field));
        // What is signed covers exactly the bytes passed on, and names the version.
        require(accepting.message.has_value() == version.has_value());
        if (accepting.message)
            require(*accepting.message == signedMessage(field, sha512(setupProgram.bytes)));
    } else {
        require(!version && !accepting.message);
    }

    Collected again;
    SignedSetupBody checked(again);
    feed(checked, pieceSizes, bytes);
    const TrustedKeyCheck demoKey({*parsePublicKeyHex(DemoKey)});
    const std::optional<std::string> trusted = checked.verify(demoKey);
    // A real key accepts no more than a check that accepts everything.
    require(!trusted || trusted == version);

    // Any 64 bytes of the input, read as a field.
    if (bytes.size() >= VersionFieldSize) {
        VersionField field;
        std::memcpy(field.data(), bytes.data(), field.size());
        checkVersionField(field);
    }
    return 0;
}

#include "signedsetups.h"
#include "updater/core/signedsetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

using namespace korvane::updater;
using korvane::signing::PrivateKey;

namespace {

class Collected : public BodySink
{
public:
    void write(const char *data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

struct Checked
{
    std::optional<std::string> version;
    bool unversioned;
    std::string passedOn;
};

Checked check(const std::string &body, const SignatureCheck &trusted, std::size_t pieceSize)
{
    Collected setupProgram;
    SignedSetupBody signedBody(setupProgram);
    for (std::size_t at = 0; at < body.size(); at += pieceSize)
        signedBody.write(body.data() + at, std::min(pieceSize, body.size() - at));
    const bool unversioned = signedBody.hasUnversionedTrailer();
    return {signedBody.verify(trusted), unversioned, setupProgram.bytes};
}

std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// A trailer whose version field holds the given bytes, NUL-padded, properly
// signed: what a signing tool other than ours might write.
std::string signedWithField(
    const std::string &setupProgram, const std::string &fieldBytes, const PrivateKey &key)
{
    VersionField field {};
    std::copy(fieldBytes.begin(), fieldBytes.end(), field.begin());
    Sha512 digest;
    digest.add(setupProgram.data(), setupProgram.size());
    const SignedMessage message = signedMessage(field, digest.finish());
    const Signature signature = key.sign(message.data(), message.size());
    return setupProgram + std::string(field.begin(), field.end())
        + std::string(signature.begin(), signature.end()) + std::string(SignatureTag, 8);
}

class SignedSetup : public ::testing::Test
{
protected:
    const PrivateKey signer = PrivateKey::generate();
    const PrivateKey stranger = PrivateKey::generate();
    const TrustedKeyCheck trusted {{stranger.publicKey(), signer.publicKey()}};
};

TEST_F(SignedSetup, PassesOnExactlyTheSetupProgramWhateverThePieces)
{
    const std::size_t setupSizes[] = {0, 1, 71, 72, 73, 1000, 200000};
    const std::size_t pieceSizes[] = {1, 7, 71, 72, 73, 4096, SIZE_MAX};
    for (const std::size_t setupSize : setupSizes) {
        const std::string setupProgram = randomBytes(setupSize);
        const std::string body = signedSetup(setupProgram, "1.0.0", signer);
        for (const std::size_t pieceSize : pieceSizes) {
            if (setupSize > 1000 && pieceSize < 7)
                continue;
            SCOPED_TRACE(testing::Message() << setupSize << " bytes in pieces of " << pieceSize);
            const Checked checked = check(body, trusted, pieceSize);
            EXPECT_EQ(checked.version, "1.0.0");
            EXPECT_EQ(checked.passedOn, setupProgram);
        }
    }
}

TEST_F(SignedSetup, AFlippedBitAnywhereIsRefused)
{
    const std::string body = signedSetup(randomBytes(100), "1.0.0", signer);
    for (std::size_t at = 0; at < body.size(); ++at) {
        for (const int bit : {0, 7}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
            EXPECT_EQ(check(withFlippedBit(body, at, bit), trusted, 13).version, std::nullopt);
        }
    }
}

TEST_F(SignedSetup, RefusesWhatIsNotASetupSignedByATrustedKey)
{
    const std::string setupProgram = randomBytes(5000);
    const std::string good = signedSetup(setupProgram, "1.0.0", signer);
    const std::string otherTrailer = signedSetup("another setup", "1.0.0", signer).substr(13);
    // The same bytes signed for another version, with this version put in.
    std::string otherVersion = signedSetup(setupProgram, "1.0.9", signer);
    otherVersion[setupProgram.size() + 4] = '0';
    const struct
    {
        const char *name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"shorter than a trailer", good.substr(good.size() - TrailerSize + 1)},
        {"unsigned", setupProgram},
        {"trailer cut by one byte", good.substr(0, good.size() - 1)},
        {"one byte after the trailer", good + "x"},
        {"trailer of another setup program", setupProgram + otherTrailer},
        {"signed by a key not trusted", signedSetup(setupProgram, "1.0.0", PrivateKey::generate())},
        {"version changed after signing", otherVersion},
        {"version field not as signing writes it",
            signedWithField(setupProgram, std::string("1.0\0x", 5), signer)},
        {"empty version field", signedWithField(setupProgram, "", signer)},
        {"unversioned signature", unversionedSignedSetup(setupProgram, signer)},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(check(test.body, trusted, 1000).version, std::nullopt);
    }
    EXPECT_TRUE(check(unversionedSignedSetup(setupProgram, signer), trusted, 1000).unversioned);
    EXPECT_FALSE(check(good, trusted, 1000).unversioned);
    EXPECT_EQ(check(good, trusted, 1000).version, "1.0.0");
    EXPECT_EQ(check(signedWithField(setupProgram, "1.0.0", signer), trusted, 1000).version, "1.0.0")
        << "the refusals above are not the helper's fault";
}

TEST_F(SignedSetup, WithNoTrustedKeysNothingIsAccepted)
{
    const std::string body = signedSetup("setup", "1.0.0", signer);
    EXPECT_EQ(check(body, TrustedKeyCheck({signer.publicKey()}), 1000).version, "1.0.0");
    EXPECT_EQ(check(body, TrustedKeyCheck({}), 1000).version, std::nullopt);
}

TEST(VersionField, HoldsAVersionOfOneTo64BytesWithoutANul)
{
    const std::string longest(VersionFieldSize, '9');
    const struct
    {
        std::string version;
        bool fits;
    } cases[] = {
        {"1.0.0", true},
        {"\xEF\xBB\xBF"
         "2.0.0-RC\r",
            true},
        {"版本 3", true},
        {longest, true},
        {longest + "9", false},
        {"", false},
        {std::string("1.0\0", 4), false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.version);
        const std::optional<VersionField> field = versionField(test.version);
        ASSERT_EQ(field.has_value(), test.fits);
        if (field) {
            EXPECT_EQ(versionInField(*field), test.version);
        }
    }
}

TEST(PublicKeyText, TakesExactly64HexDigitsInEitherCase)
{
    const std::string lower(64, 'a');
    const auto key = parsePublicKeyHex(lower);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0xAA);
    EXPECT_EQ(parsePublicKeyHex(std::string(64, 'F')).value()[31], 0xFF);
    EXPECT_EQ(toHex(key->data(), key->size()), lower);
    for (const std::string &bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
             " " + std::string(63, 'a'), std::string()})
        EXPECT_FALSE(parsePublicKeyHex(bad)) << bad;
}

} // namespace

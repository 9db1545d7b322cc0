#include "signedsetups.h"
#include "updater/core/signedsetup.h"

#include <gtest/gtest.h>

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
    bool accepted;
    std::string passedOn;
};

Checked check(const std::string &body, const SignatureCheck &trusted, std::size_t pieceSize)
{
    Collected setupProgram;
    SignedSetupBody signedBody(setupProgram);
    for (std::size_t at = 0; at < body.size(); at += pieceSize)
        signedBody.write(body.data() + at, std::min(pieceSize, body.size() - at));
    return {signedBody.verify(trusted), setupProgram.bytes};
}

std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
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
        const std::string body = signedSetup(setupProgram, signer);
        for (const std::size_t pieceSize : pieceSizes) {
            if (setupSize > 1000 && pieceSize < 7)
                continue;
            SCOPED_TRACE(testing::Message() << setupSize << " bytes in pieces of " << pieceSize);
            const Checked checked = check(body, trusted, pieceSize);
            EXPECT_TRUE(checked.accepted);
            EXPECT_EQ(checked.passedOn, setupProgram);
        }
    }
}

TEST_F(SignedSetup, AFlippedBitAnywhereIsRefused)
{
    const std::string body = signedSetup(randomBytes(100), signer);
    for (std::size_t at = 0; at < body.size(); ++at) {
        for (const int bit : {0, 7}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
            EXPECT_FALSE(check(withFlippedBit(body, at, bit), trusted, 13).accepted);
        }
    }
}

TEST_F(SignedSetup, RefusesWhatIsNotASetupSignedByATrustedKey)
{
    const std::string setupProgram = randomBytes(5000);
    const std::string good = signedSetup(setupProgram, signer);
    const std::string otherTrailer = signedSetup("another setup", signer).substr(13);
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
        {"signed by a key not trusted", signedSetup(setupProgram, PrivateKey::generate())},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(check(test.body, trusted, 1000).accepted);
    }
}

TEST_F(SignedSetup, WithNoTrustedKeysNothingIsAccepted)
{
    const std::string body = signedSetup("setup", signer);
    EXPECT_TRUE(check(body, TrustedKeyCheck({signer.publicKey()}), 1000).accepted);
    EXPECT_FALSE(check(body, TrustedKeyCheck({}), 1000).accepted);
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

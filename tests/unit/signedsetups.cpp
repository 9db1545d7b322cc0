#include "signedsetups.h"

#include "updater/core/signedsetup.h"

std::string signedSetup(const std::string &setupProgram, const korvane::signing::PrivateKey &key)
{
    using namespace korvane::updater;
    Sha512 digest;
    digest.add(setupProgram.data(), setupProgram.size());
    const SignedMessage message = signedMessage(digest.finish());
    const Signature signature = key.sign(message.data(), message.size());
    return setupProgram + std::string(signature.begin(), signature.end())
        + std::string(SignatureTag, SignatureTagSize);
}

std::string withFlippedBit(std::string bytes, std::size_t byteIndex, int bit)
{
    bytes.at(byteIndex) = static_cast<char>(bytes.at(byteIndex) ^ (1 << bit));
    return bytes;
}

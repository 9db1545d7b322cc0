#include "signedsetups.h"

#include "updater/core/signedsetup.h"

#include <stdexcept>

std::string signedSetup(const std::string &setupProgram, const std::string &version,
    const korvane::signing::PrivateKey &key)
{
    using namespace korvane::updater;
    const std::optional<VersionField> field = versionField(version);
    if (!field)
        throw std::invalid_argument("not a version to sign: " + version);
    Sha512 digest;
    digest.add(setupProgram.data(), setupProgram.size());
    const SignedMessage message = signedMessage(*field, digest.finish());
    const Signature signature = key.sign(message.data(), message.size());
    return setupProgram + std::string(field->begin(), field->end())
        + std::string(signature.begin(), signature.end())
        + std::string(SignatureTag, SignatureTagSize);
}

std::string unversionedSignedSetup(
    const std::string &setupProgram, const korvane::signing::PrivateKey &key)
{
    using namespace korvane::updater;
    Sha512 digest;
    digest.add(setupProgram.data(), setupProgram.size());
    const Sha512Digest sum = digest.finish();
    std::string message(UnversionedSignatureTag, sizeof UnversionedSignatureTag);
    message.append(sum.begin(), sum.end());
    const Signature signature
        = key.sign(reinterpret_cast<const std::uint8_t *>(message.data()), message.size());
    return setupProgram + std::string(signature.begin(), signature.end())
        + std::string(UnversionedSignatureTag, sizeof UnversionedSignatureTag);
}

std::string withFlippedBit(std::string bytes, std::size_t byteIndex, int bit)
{
    bytes.at(byteIndex) = static_cast<char>(bytes.at(byteIndex) ^ (1 << bit));
    return bytes;
}

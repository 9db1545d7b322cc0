// korvane-sign: makes the key pairs that sign the launcher's setup programs,
// signs a setup program for the update server, and checks a signed one.

#include "signedfile.h"
#include "signingkey.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int Success = 0;
constexpr int Refused = 1;
constexpr int UsageError = 2;
constexpr int Failed = 3;

const char *const Usage
    = "usage: korvane-sign keygen PRIVATE_OUT PUBLIC_OUT\n"
      "       korvane-sign sign --version VERSION PRIVATE_KEY INPUT OUTPUT\n"
      "       korvane-sign verify [--version VERSION] PUBLIC_KEY_HEX_OR_FILE SIGNED_FILE\n"
      "       korvane-sign blockmap SIGNED_FILE MAP_OUT\n"
      "\n"
      "keygen  writes a new Ed25519 private key (PEM, readable by its owner only) and\n"
      "        its public key (64 hexadecimal digits, as KORVANE_TRUSTED_KEYS takes it)\n"
      "sign    writes INPUT followed by its signature for VERSION to OUTPUT; VERSION is\n"
      "        the first line of the version file that offers it, as the launcher\n"
      "        installs a setup only for the version it was signed for\n"
      "verify  checks SIGNED_FILE as the launcher checks a downloaded setup program,\n"
      "        and with --version that it was signed for VERSION\n"
      "blockmap writes the block map that lets launchers download only the parts\n"
      "        of SIGNED_FILE they lack; publish it beside it as SIGNED_FILE.blockmap\n"
      "\n"
      "An existing output is never replaced.\n"
      "exit status: 0 done (verify: good signature), 1 signature refused,\n"
      "             2 wrong arguments, 3 failed (unreadable file, bad key, existing output)\n";

int keygen(const std::string &privatePath, const std::string &publicPath)
{
    using namespace korvane::signing;
    const PrivateKey key = PrivateKey::generate();
    key.save(privatePath);
    try {
        savePublicKey(key.publicKey(), publicPath);
    } catch (...) {
        // A private key without its public half is of no use to anyone.
        std::remove(privatePath.c_str());
        throw;
    }
    std::cout << "public key: " << korvane::updater::toHex(key.publicKey().data(), 32) << "\n";
    return Success;
}

int sign(const std::string &version, const std::string &privatePath, const std::string &input,
    const std::string &output)
{
    using namespace korvane::signing;
    signFile(PrivateKey::load(privatePath), version, input, output,
        {{"the private key", privatePath}, {"the input", input}});
    std::cout << output << ": signed for version " << version << "\n";
    return Success;
}

int verify(const std::string &version, const std::string &publicKey, const std::string &signedPath)
{
    using namespace korvane::signing;
    const Verification verification = verifyFile(loadPublicKey(publicKey), signedPath);
    switch (verification.verdict) {
    case Verdict::Good:
        if (!version.empty() && verification.version != version) {
            std::cerr << "korvane-sign: " << signedPath << " is signed for version "
                      << verification.version << ", not " << version << "\n";
            return Refused;
        }
        std::cout << signedPath << ": good signature for version " << verification.version << "\n";
        return Success;
    case Verdict::Unsigned:
        std::cerr << "korvane-sign: " << signedPath << " carries no signature\n";
        return Refused;
    case Verdict::Unversioned:
        std::cerr << "korvane-sign: " << signedPath
                  << " carries a signature that names no version, which launchers refuse;"
                     " sign the setup program again with --version\n";
        return Refused;
    case Verdict::NotThisKey:
        std::cerr << "korvane-sign: " << signedPath
                  << ": the signature does not match the key or the file was changed\n";
        return Refused;
    }
    return Refused;
}

int blockMap(const std::string &input, const std::string &output)
{
    using namespace korvane::signing;
    const std::size_t chunks = writeBlockMap(input, output, {{"the input", input}});
    std::cout << output << ": " << chunks << " chunks of " << input << "\n";
    return Success;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "keygen" && argc == 4)
            return keygen(argv[2], argv[3]);
        const bool versionGiven = argc > 3 && std::string(argv[2]) == "--version";
        if (command == "sign" && versionGiven && argc == 7)
            return sign(argv[3], argv[4], argv[5], argv[6]);
        if (command == "verify" && versionGiven && argc == 6)
            return verify(argv[3], argv[4], argv[5]);
        if (command == "verify" && argc == 4)
            return verify({}, argv[2], argv[3]);
        if (command == "blockmap" && argc == 4)
            return blockMap(argv[2], argv[3]);
        if (command == "--help" || command == "-h") {
            std::cout << Usage;
            return Success;
        }
    } catch (const std::exception &error) {
        std::cerr << "korvane-sign: " << error.what() << "\n";
        return Failed;
    }
    std::cerr << Usage;
    return UsageError;
}

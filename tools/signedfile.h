#pragma once

#include "signingkey.h"

#include <string>
#include <vector>

namespace korvane::signing {

// A file the command reads, which its output must never be.
struct NamedFile
{
    std::string role;
    std::string path;
};

// Writes the input followed by its signature trailer for the version to
// output, which appears whole or not at all. An existing output is refused,
// and named as one of own when it is the same file.
void signFile(const PrivateKey &key, const std::string &version, const std::string &input,
    const std::string &output, const std::vector<NamedFile> &own);

// Writes the block map of input (the signed setup program as published) to
// output, which appears whole or not at all; returns its number of chunks.
std::size_t writeBlockMap(
    const std::string &input, const std::string &output, const std::vector<NamedFile> &own);

// Unversioned: signed in the first format, which names no version and so is
// refused as the launcher refuses it.
enum class Verdict { Good, Unsigned, Unversioned, NotThisKey };

struct Verification
{
    Verdict verdict;
    // The version it was signed for, when Good.
    std::string version;
};

// Checks a signed file the way the launcher checks a downloaded setup program.
Verification verifyFile(const updater::PublicKey &key, const std::string &path);

} // namespace korvane::signing

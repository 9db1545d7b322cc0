#pragma once

#include "signingkey.h"

#include <string>

namespace korvane::signing {

// Writes the input followed by its signature trailer to output, which appears
// whole or not at all.
void signFile(const PrivateKey &key, const std::string &input, const std::string &output);

enum class Verdict { Good, Unsigned, NotThisKey };

// Checks a signed file the way the launcher checks a downloaded setup program.
Verdict verifyFile(const updater::PublicKey &key, const std::string &path);

} // namespace korvane::signing

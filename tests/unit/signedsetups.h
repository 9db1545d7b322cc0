#pragma once

#include "signingkey.h"

#include <string>

// The signed form of a setup program for a version, as the update server
// offers it.
std::string signedSetup(const std::string &setupProgram, const std::string &version,
    const korvane::signing::PrivateKey &key);

// A setup program signed in the first format, which named no version: the
// signature of the old tag and the digest, then that tag.
std::string unversionedSignedSetup(
    const std::string &setupProgram, const korvane::signing::PrivateKey &key);

// The same bytes with one bit flipped.
std::string withFlippedBit(std::string bytes, std::size_t byteIndex, int bit = 0);

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::updater {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
using Sha512Digest = std::array<std::uint8_t, 64>;

// A key written as 64 hexadecimal digits, either case; anything else is no key.
std::optional<PublicKey> parsePublicKeyHex(std::string_view text);
std::string toHex(const std::uint8_t *bytes, std::size_t size);

// Whether signature is key's Ed25519 signature of message.
bool verifyEd25519(const PublicKey &key, const std::uint8_t *message, std::size_t messageSize,
    const Signature &signature);

} // namespace korvane::updater

#pragma once

#include "ed25519keys.h"

#include <vector>

namespace korvane::updater {

// The signers whose setup programs this build accepts, fixed when it was
// configured.
std::vector<PublicKey> compiledTrustedKeys();

} // namespace korvane::updater

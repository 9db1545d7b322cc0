#pragma once

#include "curlhttpclient.h"

namespace korvane::updater {

// The bounds of the program's update requests. An object file of its own
// holds them, so that a test build of the program can link shorter ones;
// nothing a player sets changes them.
HttpLimits programHttpLimits();

} // namespace korvane::updater

#pragma once

namespace korvane {

// Empties the shared browser profile's HTTP cache, keeping every cookie, and
// tells the player it is done. The page shown is left as it is.
void ClearBrowserCache();

// How many times the cache was cleared in this run.
int cacheClearings();

} // namespace korvane

#pragma once

#include "blockmap.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace korvane::updater {

struct ChunkDigestHash
{
    std::size_t operator()(const ChunkDigest &digest) const;
};

// Where each chunk of the installed setup lies in it, by digest.
using SeedChunks = std::unordered_map<ChunkDigest, std::uint64_t, ChunkDigestHash>;

// One step of putting a new setup together, in the order of its bytes.
struct PlanStep
{
    enum class Source { InstalledSetup, Server };
    Source source;
    // Where the step's bytes go in the new setup, and how many.
    std::uint64_t offset;
    std::uint64_t size;
    // InstalledSetup: where they lie in it.
    std::uint64_t seedOffset = 0;
};

// The steps that make map's file from `from` on (a chunk boundary) out of the
// installed setup's chunks and the server's: neighbouring chunks of one
// source that lie one after the other there too make one step, so that the
// server is asked once for each run of missing chunks.
std::vector<PlanStep> planDownload(const BlockMap &map, const SeedChunks &seed, std::uint64_t from);

// The end of the last whole chunk of map within the first `size` bytes.
std::uint64_t wholeChunksWithin(const BlockMap &map, std::uint64_t size);

} // namespace korvane::updater

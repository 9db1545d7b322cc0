/*
 * Turns a block map and an index of the installed setup's chunks into ordered copy and download
 * steps, and finds where the last whole chunk of a partial file ends. That end can be given to
 * planDownload as its start, so that the steps go on where the kept bytes stop. Both functions
 * walk map.chunks once and rely on its offset order.
 */
#include "downloadplan.h"

#include <cstring>

namespace korvane::updater {

std::size_t ChunkDigestHash::operator()(const ChunkDigest &digest) const
{
    // The digest is already uniform: its first bytes make a good hash.
    std::size_t hash;
    std::memcpy(&hash, digest.data(), sizeof hash);
    return hash;
}

std::vector<PlanStep> planDownload(const BlockMap &map, const SeedChunks &seed, std::uint64_t from)
{
    std::vector<PlanStep> steps;
    for (const Chunk &chunk : map.chunks) {
        if (chunk.offset < from)
            continue;
        const auto inSeed = seed.find(chunk.digest);
        const PlanStep::Source source
            = inSeed == seed.end() ? PlanStep::Source::Server : PlanStep::Source::InstalledSetup;
        const std::uint64_t seedOffset = inSeed == seed.end() ? 0 : inSeed->second;
        if (!steps.empty()) {
            PlanStep &last = steps.back();
            // Server chunks join whatever their seedOffset, which is 0 for them. Installed ones
            // must touch: a step of 50 bytes at 100 takes in a chunk at 150, not one at 160.
            const bool follows = last.source == source
                && (source == PlanStep::Source::Server
                    || last.seedOffset + last.size == seedOffset);
            if (follows) {
                last.size += chunk.size;
                continue;
            }
        }
        steps.push_back({source, chunk.offset, chunk.size, seedOffset});
    }
    return steps;
}

std::uint64_t wholeChunksWithin(const BlockMap &map, std::uint64_t size)
{
    std::uint64_t end = 0;
    for (const Chunk &chunk : map.chunks) {
        if (chunk.offset + chunk.size > size)
            break;
        end = chunk.offset + chunk.size;
    }
    return end;
}

} // namespace korvane::updater

// The input is a block map as a server may publish it, or anything else.

#include "updater/core/blockmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace korvane::updater;

void require(bool condition)
{
    // abort() makes libFuzzer keep the input as a finding.
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::optional<BlockMap> map = decodeBlockMap(bytes);
    if (!map)
        return 0;

    // One map has one form: what is accepted is what its encoding gives.
    require(encodeBlockMap(*map) == bytes);

    // Its chunks tile a file no setup exceeds, each within the chunk sizes,
    // so that no range asked for from them reaches outside the file.
    require(map->fileSize <= LargestSetupSize);
    std::uint64_t offset = 0;
    for (const Chunk &chunk : map->chunks) {
        require(chunk.offset == offset);
        require(chunk.size >= 1 && chunk.size <= ChunkMaximum);
        offset += chunk.size;
        require(offset <= map->fileSize);
    }
    require(offset == map->fileSize);
    return 0;
}

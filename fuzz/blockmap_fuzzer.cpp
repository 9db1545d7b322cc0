// The input is a block map as a server may publish it, or anything else; it
// is also read with its header mended to agree with its entries.

#include "updater/core/blockmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace korvane::updater;

void require(bool condition)
{
    // abort() makes libFuzzer keep the input as a finding.
    if (!condition)
        std::abort();
}

void check(std::string_view bytes)
{
    const std::optional<BlockMap> map = decodeBlockMap(bytes);
    if (!map)
        return;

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
}

void putLittleEndian(std::string &bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t takeLittleEndian(std::string_view bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The input with its header made to agree with its entries: their count, and
// with fileSizeToo the sum of their sizes. A mutation of the entries then
// reaches the rules for each chunk instead of stopping at the header's.
std::string agreeingHeader(std::string_view bytes, bool fileSizeToo)
{
    const std::size_t count = (bytes.size() - BlockMapHeaderSize) / BlockMapEntrySize;
    std::string agreeing(bytes.substr(0, BlockMapHeaderSize + count * BlockMapEntrySize));
    putLittleEndian(agreeing, sizeof BlockMapTag + 8, count, 4);
    if (fileSizeToo) {
        std::uint64_t sum = 0;
        for (std::size_t entry = 0; entry < count; ++entry)
            sum += takeLittleEndian(agreeing, BlockMapHeaderSize + entry * BlockMapEntrySize, 4);
        putLittleEndian(agreeing, sizeof BlockMapTag, sum, 8);
    }
    return agreeing;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    check(bytes);
    if (bytes.size() >= BlockMapHeaderSize) {
        check(agreeingHeader(bytes, false));
        check(agreeingHeader(bytes, true));
    }
    return 0;
}

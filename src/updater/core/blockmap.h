#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::updater {

// A block map lists a setup program's bytes as content-defined chunks, each
// with its SHA-256. It is published beside the setup; a launcher cuts the
// setup it was installed from by the same rule and downloads only the chunks
// it lacks. Chunk boundaries follow the content, not offsets, so bytes that
// moved still match. Sizes of at least ChunkMinimum (but for a file's last
// chunk) and at most ChunkMaximum; about ChunkMinimum + 32 KiB on average.
inline constexpr std::size_t ChunkMinimum = 16 * 1024;
inline constexpr std::size_t ChunkMaximum = 256 * 1024;

// No setup program comes near this; a map or an answer announcing more is a
// lie or a mistake.
inline constexpr std::uint64_t LargestSetupSize = std::uint64_t(512) * 1024 * 1024;

using ChunkDigest = std::array<std::uint8_t, 32>;

struct Chunk
{
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    ChunkDigest digest {};
};

// The SHA-256 a chunk of these bytes is named by.
ChunkDigest chunkDigest(std::string_view bytes);

// Cuts bytes given in any pieces into chunks, calling back for each one
// as soon as it is whole, in order.
class Chunker
{
public:
    explicit Chunker(std::function<void(const Chunk &)> onChunk);
    ~Chunker();
    Chunker(const Chunker &) = delete;
    Chunker &operator=(const Chunker &) = delete;

    void add(const void *data, std::size_t size);
    // After the last piece: the last chunk, if any bytes are left.
    void finish();

private:
    void cut();

    std::function<void(const Chunk &)> m_onChunk;
    struct Digest;
    std::unique_ptr<Digest> m_digest;
    std::uint64_t m_offset = 0;
    std::uint32_t m_size = 0;
    std::uint64_t m_hash = 0;
};

struct BlockMap
{
    std::uint64_t fileSize = 0;
    std::vector<Chunk> chunks;
};

// The chunks of a whole file's bytes.
BlockMap blockMapOf(std::string_view bytes);

// The published form: a tag, the file's size, the chunk count, then each
// chunk's size and digest (little-endian integers).
inline constexpr char BlockMapTag[] = {'K', 'R', 'V', 'N', 'M', 'A', 'P', '1'};
inline constexpr std::size_t BlockMapHeaderSize = sizeof BlockMapTag + 8 + 4;
inline constexpr std::size_t BlockMapEntrySize = 4 + std::tuple_size_v<ChunkDigest>;
// A map of the largest setup cut into the smallest chunks, rounded up.
inline constexpr std::size_t LargestBlockMapSize
    = BlockMapHeaderSize + (LargestSetupSize / ChunkMinimum + 1) * BlockMapEntrySize;

std::string encodeBlockMap(const BlockMap &map);
// Nothing for bytes that are not a map whose chunks add up to its file:
// a wrong tag or length, a chunk of no size or above the largest, sizes
// that do not sum to the file's, or a file larger than any setup.
std::optional<BlockMap> decodeBlockMap(std::string_view bytes);

} // namespace korvane::updater

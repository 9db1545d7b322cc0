#include "updater/core/blockmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace korvane::updater;

namespace {

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::set<ChunkDigest> digestsOf(const BlockMap &map)
{
    std::set<ChunkDigest> digests;
    for (const Chunk &chunk : map.chunks)
        digests.insert(chunk.digest);
    return digests;
}

// The bytes of map's chunks that other has too.
std::uint64_t sharedBytes(const BlockMap &map, const BlockMap &other)
{
    const std::set<ChunkDigest> known = digestsOf(other);
    std::uint64_t shared = 0;
    for (const Chunk &chunk : map.chunks)
        shared += known.count(chunk.digest) ? chunk.size : 0;
    return shared;
}

TEST(Chunking, ChunksTileTheFileWithinTheirBoundsWhateverThePiecesItCameIn)
{
    const std::string bytes = randomBytes(3 * 1024 * 1024 + 17, 1);
    const BlockMap whole = blockMapOf(bytes);

    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < whole.chunks.size(); ++i) {
        const Chunk &chunk = whole.chunks[i];
        EXPECT_EQ(chunk.offset, offset);
        EXPECT_LE(chunk.size, ChunkMaximum);
        if (i + 1 < whole.chunks.size()) {
            EXPECT_GE(chunk.size, ChunkMinimum);
        }
        offset += chunk.size;
    }
    EXPECT_EQ(offset, bytes.size());
    EXPECT_GT(whole.chunks.size(), 20u) << "random bytes must not all be cut at the largest size";

    for (const std::size_t piece : {std::size_t(1), std::size_t(4093), std::size_t(65536)}) {
        BlockMap inPieces;
        Chunker chunker([&inPieces](const Chunk &chunk) { inPieces.chunks.push_back(chunk); });
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            chunker.add(bytes.data() + at, std::min(piece, bytes.size() - at));
        chunker.finish();
        ASSERT_EQ(inPieces.chunks.size(), whole.chunks.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < whole.chunks.size(); ++i) {
            EXPECT_EQ(inPieces.chunks[i].size, whole.chunks[i].size);
            EXPECT_EQ(inPieces.chunks[i].digest, whole.chunks[i].digest);
        }
    }
}

TEST(Chunking, BytesThatMoveOrChangeCostOnlyTheChunksAroundTheChange)
{
    const std::string old = randomBytes(4 * 1024 * 1024, 2);
    struct Case
    {
        const char *change;
        std::string changed;
    };
    std::string replaced = old;
    replaced.replace(2 * 1024 * 1024, 100, randomBytes(100, 3));
    const Case cases[] = {
        {"bytes inserted at the start", randomBytes(1000, 4) + old},
        {"bytes inserted in the middle",
            old.substr(0, 1024 * 1024) + randomBytes(5000, 5) + old.substr(1024 * 1024)},
        {"bytes removed", old.substr(0, 1024 * 1024) + old.substr(1024 * 1024 + 777)},
        {"bytes replaced", replaced},
    };
    const BlockMap oldMap = blockMapOf(old);
    for (const Case &c : cases) {
        const BlockMap map = blockMapOf(c.changed);
        const std::uint64_t missing = map.fileSize - sharedBytes(map, oldMap);
        // The change's own bytes, and at most the chunk before it and the
        // one or two it falls into.
        EXPECT_LE(missing, 3 * ChunkMaximum) << c.change;
        EXPECT_GT(missing, 0u) << c.change;
    }
}

std::string littleEndian(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

std::string entry(std::uint32_t size, char digestByte = 'd')
{
    return littleEndian(size, 4) + std::string(32, digestByte);
}

std::string header(std::uint64_t fileSize, std::uint32_t count)
{
    return std::string(BlockMapTag, sizeof BlockMapTag) + littleEndian(fileSize, 8)
        + littleEndian(count, 4);
}

TEST(BlockMapFile, AMapReadsBackAsWritten)
{
    const BlockMap map = blockMapOf(randomBytes(1024 * 1024, 6));
    const std::optional<BlockMap> read = decodeBlockMap(encodeBlockMap(map));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fileSize, map.fileSize);
    ASSERT_EQ(read->chunks.size(), map.chunks.size());
    for (std::size_t i = 0; i < map.chunks.size(); ++i) {
        EXPECT_EQ(read->chunks[i].offset, map.chunks[i].offset);
        EXPECT_EQ(read->chunks[i].size, map.chunks[i].size);
        EXPECT_EQ(read->chunks[i].digest, map.chunks[i].digest);
    }
}

TEST(BlockMapFile, AMapThatDoesNotAddUpIsRefused)
{
    const std::string good = header(30000, 2) + entry(20000) + entry(10000);
    ASSERT_TRUE(decodeBlockMap(good));
    std::string otherTag = good;
    otherTag[7] = '2';
    const struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a header cut short", good.substr(0, BlockMapHeaderSize - 1)},
        {"another tag", otherTag},
        {"an entry cut short", good.substr(0, good.size() - 1)},
        {"a byte more", good + "x"},
        {"more entries than counted", header(30000, 1) + entry(20000) + entry(10000)},
        {"sizes short of the file", header(30001, 2) + entry(20000) + entry(10000)},
        {"sizes beyond the file", header(29999, 2) + entry(20000) + entry(10000)},
        {"a chunk of no bytes", header(30000, 3) + entry(20000) + entry(0) + entry(10000)},
        {"a chunk above the largest",
            header(ChunkMaximum + 1, 1) + entry(static_cast<std::uint32_t>(ChunkMaximum + 1))},
        {"a file larger than any setup", header(LargestSetupSize + 1, 0)},
        {"a count that overflows the length", header(30000, 0xffffffffu) + entry(30000)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(decodeBlockMap(c.bytes)) << c.what;
}

} // namespace

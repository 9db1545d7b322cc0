/*
 * Cuts bytes into content-defined chunks, names them by SHA-256, and turns the list of chunks into
 * its published bytes and back. Chunker takes its input in pieces: add() extends the open chunk,
 * cut() closes it and hands it to the callback, and finish() must follow the last piece or the
 * tail is lost. The published form leaves out chunk offsets, so decodeBlockMap rebuilds them by
 * adding up the sizes, checking them against the file size as it goes.
 */
#include "blockmap.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace korvane::updater {

namespace {

// Gear hashing: each byte shifts the hash and adds its random word, so the
// top bits depend on the last 64 bytes only and a boundary follows the
// content around it. The words are fixed forever: a map and the seed it is
// matched against must be cut alike.
constexpr std::array<std::uint64_t, 256> gearTable()
{
    std::array<std::uint64_t, 256> table {};
    std::uint64_t state = 0x4b6f7276616e6521; // splitmix64
    for (std::uint64_t &word : table) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        word = z ^ (z >> 31);
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> Gear = gearTable();

// A boundary where the hash's top 15 bits are all zero: one byte in 32 Ki.
constexpr int BoundaryBits = 15;
// The hash sees the last 64 bytes; it is not needed before that many bytes
// ahead of the smallest chunk's end.
constexpr std::size_t HashWarmUp = 64;

// Writes the lowest byte first: 0x1234 in 2 bytes becomes 0x34, 0x12. Bits above the given width
// are dropped without an error.
void putLittleEndian(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t takeLittleEndian(const char *at, int bytes)
{
    std::uint64_t value = 0;
    // Starts at the last, most significant byte. The cast to unsigned keeps a byte of 0x80 or more
    // from being sign-extended over the bytes already gathered.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(at[i]);
    return value;
}

} // namespace

ChunkDigest chunkDigest(std::string_view bytes)
{
    ChunkDigest digest {};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1
        || size != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

// One SHA-256 context reused for a chunker's whole life: finish() restarts it, so it is ready for
// the next chunk's first byte.
struct Chunker::Digest
{
    Digest()
    {
        if (!context)
            throw std::runtime_error("SHA-256 is not available");
        restart();
    }
    ~Digest() { EVP_MD_CTX_free(context); }

    void restart()
    {
        if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void add(const std::uint8_t *data, std::size_t size)
    {
        // An empty run is normal here: it occurs when a piece ends exactly on a cut.
        if (size > 0 && EVP_DigestUpdate(context, data, size) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    ChunkDigest finish()
    {
        ChunkDigest digest;
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1 || size != digest.size())
            throw std::runtime_error("SHA-256 failed");
        restart();
        return digest;
    }

    EVP_MD_CTX *context = EVP_MD_CTX_new();
};

Chunker::Chunker(std::function<void(const Chunk &)> onChunk)
    : m_onChunk(std::move(onChunk))
    , m_digest(std::make_unique<Digest>())
{ }

Chunker::~Chunker() = default;

// The open chunk's size, hash and digest outlive the call, so the cuts do not depend on how the
// input is split into pieces. Bytes are hashed in runs starting at segment, not one at a time.
void Chunker::add(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const std::uint8_t *segment = bytes;
    for (const std::uint8_t *at = bytes, *end = bytes + size; at != end; ++at) {
        ++m_size;
        // With a minimum of 16384 the hash starts at the chunk's byte 16321, so exactly 64 bytes
        // are in it when the first boundary is allowed.
        if (m_size + HashWarmUp > ChunkMinimum)
            m_hash = (m_hash << 1) + Gear[*at];
        const bool boundary = m_size >= ChunkMinimum && (m_hash >> (64 - BoundaryBits)) == 0;
        // Content without a boundary is cut at the maximum, which also bounds m_size.
        if (boundary || m_size == ChunkMaximum) {
            m_digest->add(segment, static_cast<std::size_t>(at + 1 - segment));
            segment = at + 1;
            cut();
        }
    }
    // The rest of the piece belongs to the open chunk and is hashed now, because no pointer to the
    // caller's data is kept.
    m_digest->add(segment, static_cast<std::size_t>(bytes + size - segment));
}

void Chunker::finish()
{
    if (m_size > 0)
        cut();
}

// The state moves on to the next chunk before the callback runs. The offset keeps growing, so a
// second file needs its own Chunker.
void Chunker::cut()
{
    const Chunk chunk {m_offset, m_size, m_digest->finish()};
    m_offset += m_size;
    m_size = 0;
    m_hash = 0;
    m_onChunk(chunk);
}

BlockMap blockMapOf(std::string_view bytes)
{
    BlockMap map;
    map.fileSize = bytes.size();
    Chunker chunker([&map](const Chunk &chunk) { map.chunks.push_back(chunk); });
    chunker.add(bytes.data(), bytes.size());
    chunker.finish();
    return map;
}

// Takes 20 bytes of header and 36 per chunk: a map of two chunks is 92 bytes long.
std::string encodeBlockMap(const BlockMap &map)
{
    std::string out(BlockMapTag, sizeof BlockMapTag);
    putLittleEndian(out, map.fileSize, 8);
    putLittleEndian(out, map.chunks.size(), 4);
    for (const Chunk &chunk : map.chunks) {
        putLittleEndian(out, chunk.size, 4);
        out.append(reinterpret_cast<const char *>(chunk.digest.data()), chunk.digest.size());
    }
    return out;
}

std::optional<BlockMap> decodeBlockMap(std::string_view bytes)
{
    if (bytes.size() < BlockMapHeaderSize || bytes.size() > LargestBlockMapSize
        || std::memcmp(bytes.data(), BlockMapTag, sizeof BlockMapTag) != 0)
        return std::nullopt;
    BlockMap map;
    map.fileSize = takeLittleEndian(bytes.data() + sizeof BlockMapTag, 8);
    const std::uint64_t count = takeLittleEndian(bytes.data() + sizeof BlockMapTag + 8, 4);
    // The count has 32 bits, so the product cannot overflow. Equality keeps the reserve below
    // within what the input really holds and makes the loop land exactly on its end.
    if (map.fileSize > LargestSetupSize
        || bytes.size() - BlockMapHeaderSize != count * BlockMapEntrySize)
        return std::nullopt;
    map.chunks.reserve(count);
    std::uint64_t offset = 0;
    for (const char *at = bytes.data() + BlockMapHeaderSize; at != bytes.data() + bytes.size();
         at += BlockMapEntrySize) {
        Chunk chunk;
        chunk.offset = offset;
        chunk.size = static_cast<std::uint32_t>(takeLittleEndian(at, 4));
        std::memcpy(chunk.digest.data(), at + 4, chunk.digest.size());
        // The offset cannot pass the file size, so the subtraction does not wrap: at offset 60 of
        // 100, a size of 50 is refused because only 40 remain.
        if (chunk.size == 0 || chunk.size > ChunkMaximum || chunk.size > map.fileSize - offset)
            return std::nullopt;
        offset += chunk.size;
        map.chunks.push_back(chunk);
    }
    if (offset != map.fileSize)
        return std::nullopt;
    return map;
}

} // namespace korvane::updater

/*
 * Downloads a setup into a SetupDownload, either whole or put together from the installed setup
 * and server parts under a block map, and takes up what an earlier run left. Server bytes pass
 * through Counted into a sink that keeps the record right or checks chunks, so the download's
 * record and size tell where to go on, after a broken connection as after a new start. Requests
 * share one deadline, one retry budget and one byte count. blockMap gives nullopt when there is no
 * usable map; byMap throws CannotPatch when answers and map disagree.
 */
#include "setupfetch.h"

#include "downloadplan.h"
#include "ed25519keys.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace korvane::updater {

namespace {

// A record says what a download's bytes are the start of: the whole file at
// an address as the server's validator named it, or the file a block map
// describes. Bytes under another record are not taken up.
std::string wholeRecord(const std::string &address, const std::string &validator)
{
    return "whole\n" + address + "\n" + validator;
}

std::string mapRecord(const std::string &address, const BlockMap &map)
{
    // The map's digest is part of the record, so bytes put together under another map for the same
    // address are not taken up.
    const ChunkDigest digest = chunkDigest(encodeBlockMap(map));
    return "map\n" + address + "\n" + toHex(digest.data(), digest.size());
}

// The validator a whole record names, when it is one for address.
std::string validatorIn(const std::string &record, const std::string &address)
{
    // The empty validator leaves a prefix that ends in a newline, so an address does not match a
    // longer one that begins with it.
    const std::string start = wholeRecord(address, {});
    return record.rfind(start, 0) == 0 ? record.substr(start.size()) : std::string();
}

// Counts what the server sends on its way to the next sink.
class Counted : public BodySink
{
public:
    Counted(BodySink &next, std::uint64_t &count)
        : m_next(next)
        , m_count(count)
    { }
    void write(const char *data, std::size_t size) override
    {
        // Passed on first: bytes at which the next sink throws are not counted.
        m_next.write(data, size);
        m_count += size;
    }

private:
    BodySink &m_next;
    std::uint64_t &m_count;
};

// Writes the record naming the answer's validator before its first byte.
class RecordedWhole : public BodySink
{
public:
    RecordedWhole(SetupDownload &download, const std::string &address, const AnswerHead &head)
        : m_download(download)
        , m_address(address)
        , m_head(head)
    { }
    void write(const char *data, std::size_t size) override
    {
        // Without a validator nothing tells the bytes' file from another:
        // they are not taken up.
        const std::string record
            = m_head.validator.empty() ? std::string() : wholeRecord(m_address, m_head.validator);
        // After the first write the record agrees and this does nothing more. The current size is
        // passed, so that a resumed part adds to the bytes already here.
        if (m_download.record() != record)
            m_download.restart(m_download.size(), record);
        m_download.write(data, size);
    }

private:
    SetupDownload &m_download;
    const std::string &m_address;
    const AnswerHead &m_head;
};

// Passes a part on chunk by chunk, each only once its digest is the map's, so
// that the download only ever holds whole, checked chunks.
class CheckedChunks : public BodySink
{
public:
    CheckedChunks(SetupDownload &download, std::vector<Chunk> chunks)
        : m_download(download)
        , m_chunks(std::move(chunks))
    { }

    // Writes need not match chunk borders. With 60 bytes of a 100-byte chunk held, a write of 90
    // completes it with 40, checks and passes it on, and starts the next with the other 50. What
    // is held when a transfer breaks off goes with this sink and is asked for again.
    void write(const char *data, std::size_t size) override
    {
        while (size > 0) {
            if (m_next == m_chunks.size())
                throw CannotPatch("a part is longer than the block map says");
            const Chunk &chunk = m_chunks[m_next];
            const std::size_t take = std::min<std::size_t>(size, chunk.size - m_held.size());
            m_held.append(data, take);
            data += take;
            size -= take;
            if (m_held.size() == chunk.size) {
                if (chunkDigest(m_held) != chunk.digest)
                    throw CannotPatch("a part does not match the block map");
                m_download.write(m_held.data(), m_held.size());
                m_held.clear();
                ++m_next;
            }
        }
    }

private:
    SetupDownload &m_download;
    std::vector<Chunk> m_chunks;
    std::size_t m_next = 0;
    std::string m_held;
};

// Takes a block map whole, up to the largest any setup has.
class MapBody : public BodySink
{
public:
    void write(const char *data, std::size_t size) override
    {
        // The subtraction cannot wrap, as bytes never grows past the limit, while a sum with size
        // could. AnswerRefused makes withRetries give up at once.
        if (LargestBlockMapSize - bytes.size() < size)
            throw AnswerRefused("the block map is larger than any setup's");
        bytes.append(data, size);
    }
    std::string bytes;
};

// Indexes the installed setup's chunks by digest.
class SeedIndexer : public BodySink
{
public:
    // For a digest that occurs twice emplace keeps the first offset; either copy would serve. The
    // lambda holds this, so an indexer must not be copied or moved.
    SeedIndexer()
        : m_chunker([this](const Chunk &chunk) { chunks.emplace(chunk.digest, chunk.offset); })
    { }
    void write(const char *data, std::size_t size) override { m_chunker.add(data, size); }
    void finish() { m_chunker.finish(); }

    SeedChunks chunks;

private:
    Chunker m_chunker;
};

QString seconds(std::chrono::milliseconds wait)
{
    return QString::number(wait.count() / 1000.0);
}

} // namespace

// The deadline is fixed here, so the time before the first request counts too, and the block map,
// the parts and the waits all draw on it.
SetupFetch::SetupFetch(
    const UpdateServices &services, SetupDownload &download, std::function<bool()> stopRequested)
    : m_services(services)
    , m_download(download)
    , m_stopRequested(std::move(stopRequested))
    , m_deadline(services.clock.now() + services.wholeDownload)
{ }

std::int64_t SetupFetch::timeLeft() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_deadline - m_services.clock.now());
    // Zero must throw as well, because a timeLimit of 0 means no limit. The cast drops fractions,
    // so less than a millisecond left also ends here.
    if (left.count() <= 0)
        throw DownloadDeadline("the download took all the time it may");
    return left.count();
}

// Called from withRetries' catch handler, outside its try block, so what is thrown here leaves the
// retry loop.
void SetupFetch::waitBeforeRetry(std::chrono::milliseconds wait)
{
    // In small steps, so that the launcher's end is not held up by the wait.
    constexpr std::chrono::milliseconds Step(100);
    const Clock::TimePoint until = m_services.clock.now() + wait;
    while (m_services.clock.now() < until) {
        if (m_stopRequested())
            throw HttpError("the launcher ends");
        // Gives up before a step that would end past the deadline: with 60 ms left it throws
        // instead of sleeping 100.
        if (m_services.clock.now() + Step > m_deadline)
            throw DownloadDeadline("the download took all the time it may");
        m_services.clock.sleepFor(Step);
    }
}

// Runs attempt until it succeeds or may not be repeated. An attempt must work out anew where to
// start, since an earlier one may have added to the download. m_retries is a member and is not
// reset here, so retries spent on the block map are missing for the setup.
template<typename Attempt> void SetupFetch::withRetries(const std::string &what, Attempt attempt)
{
    for (;;) {
        try {
            attempt();
            return;
        } catch (const AnswerRefused &) {
            // This handler has to stand before the one for HttpError, the base class, which would
            // otherwise ask again for an answer that will not change.
            throw;
        } catch (const HttpError &error) {
            // A status of 404 ends here at once; 503, or no status at all, may be asked again.
            const bool retry = error.mayPassAgain() && m_retries < Retries && !m_stopRequested()
                && m_services.clock.now() < m_deadline;
            if (!retry)
                throw;
            // The shift uses the count before its increment: from a first wait of 1 s the factors
            // 1, 4 and 16 give 1 s, 4 s and 16 s.
            const std::chrono::milliseconds wait
                = m_services.firstRetryWait * (1 << (2 * m_retries++));
            m_services.log.event(QStringLiteral(
                "update: %1 broke off after %2 bytes in all (%3); asking again in %4 s")
                                     .arg(QString::fromStdString(what))
                                     .arg(m_moved)
                                     .arg(QString::fromLocal8Bit(error.what()), seconds(wait)));
            waitBeforeRetry(wait);
        }
    }
}

std::optional<BlockMap> SetupFetch::blockMap(const std::string &address)
{
    MapBody body;
    try {
        withRetries("the block map", [&] {
            // Each attempt asks from byte 0, so what a broken one left must go first.
            body.bytes.clear();
            AnswerHead head;
            PartRequest request {address};
            request.timeLimit = timeLeft();
            Counted counted(body, m_moved);
            m_services.http.GetPart(request, counted, head);
        });
    } catch (const HttpError &error) {
        // A stop also arrives as an HttpError; it must not turn into a download of the whole
        // setup.
        if (m_stopRequested())
            throw;
        m_services.log.event(
            QStringLiteral("update: no block map (%1); downloading the whole setup")
                .arg(QString::fromLocal8Bit(error.what())));
        return std::nullopt;
    }
    std::optional<BlockMap> map = decodeBlockMap(body.bytes);
    if (!map) {
        m_services.log.event(
            QStringLiteral("update: the block map does not add up; downloading the whole setup"));
    }
    return map;
}

void SetupFetch::whole(const std::string &address)
{
    // The first attempt drops the bytes it cannot take up.
    const bool takingUp
        = m_download.size() > 0 && !validatorIn(m_download.record(), address).empty();
    const std::uint64_t taken = takingUp ? m_download.size() : 0;
    if (takingUp) {
        m_services.log.event(
            QStringLiteral("update: taking up the %1 bytes an earlier download left").arg(taken));
    }
    // m_moved already holds the block map's bytes; they are kept out of this download's progress
    // and log figures.
    const std::uint64_t movedBefore = m_moved;
    withRetries("the download", [&] {
        PartRequest request {address};
        request.timeLimit = timeLeft();
        request.workBefore = static_cast<std::int64_t>(m_moved - movedBefore);
        // Read again on each attempt: RecordedWhole may have stored a validator during the last
        // one, so even a download begun at 0 resumes after a break.
        const std::string validator = validatorIn(m_download.record(), address);
        if (m_download.size() > 0 && !validator.empty()) {
            request.first = static_cast<std::int64_t>(m_download.size());
            request.ifRange = validator;
        } else {
            m_download.restart(0, {});
        }
        AnswerHead head;
        RecordedWhole recorded(m_download, address, head);
        Counted counted(recorded, m_moved);
        try {
            m_services.http.GetPart(request, counted, head);
        } catch (const AnswerRefused &) {
            // The file changed since, or the server ignores ranges: the bytes
            // here are of no use; it is asked for whole at once.
            if (request.first == 0)
                throw;
            m_services.log.event(QStringLiteral(
                "update: the server sent the setup whole; the bytes here are dropped"));
            // Must come before the second request: RecordedWhole keeps the current size, and the
            // new file would land behind the old bytes.
            m_download.restart(0, {});
            request.first = 0;
            request.ifRange.clear();
            // The refused request used up some of the time.
            request.timeLimit = timeLeft();
            m_services.http.GetPart(request, counted, head);
        }
    });
    m_services.log.event(
        QStringLiteral("update: downloaded the setup: %1 bytes received, %2 taken up")
            .arg(m_moved - movedBefore)
            .arg(taken));
}

void SetupFetch::byMap(const std::string &address, const BlockMap &map, const InstalledSetup &seed)
{
    const std::string record = mapRecord(address, map);
    // Copies from the installed setup do not go through CheckedChunks and may have stopped inside
    // a chunk, so even matching bytes are cut back to a whole one.
    const std::uint64_t taken
        = m_download.record() == record ? wholeChunksWithin(map, m_download.size()) : 0;
    m_download.restart(taken, record);

    SeedIndexer index;
    seed.read(0, seed.size(), index);
    index.finish();
    // Planning starts at the size the download was just cut to, so each step's offset is where the
    // next byte goes.
    const std::vector<PlanStep> steps = planDownload(map, index.chunks, taken);
    std::uint64_t fromServer = 0;
    std::size_t parts = 0;
    for (const PlanStep &step : steps) {
        if (step.source == PlanStep::Source::Server) {
            fromServer += step.size;
            ++parts;
        }
    }
    // What is neither from the server nor taken up comes from the installed setup: of 1000 bytes
    // with 300 and 200, that is 500.
    m_services.log.event(
        QStringLiteral("update: differential: %1 bytes from the installed setup, %2 bytes in %3 "
                       "parts from the server, %4 bytes taken up from an earlier download")
            .arg(map.fileSize - fromServer - taken)
            .arg(fromServer)
            .arg(parts)
            .arg(taken));

    const std::uint64_t movedBefore = m_moved;
    for (const PlanStep &step : steps) {
        if (m_stopRequested())
            throw HttpError("the launcher ends");
        if (step.source == PlanStep::Source::InstalledSetup) {
            // No digest check follows: the index took these chunks' digests from the same setup
            // just above.
            seed.read(step.seedOffset, step.size, m_download);
            continue;
        }
        const std::uint64_t end = step.offset + step.size;
        withRetries("a part of the setup", [&] {
            // The download ends on a whole chunk: a cut part goes on there.
            std::vector<Chunk> chunks;
            // For a step from 100 to 400 in chunks of 100, cut after the first, the size is 200:
            // the next attempt expects the last two chunks and asks for bytes 200 to 399.
            for (const Chunk &chunk : map.chunks) {
                if (chunk.offset >= m_download.size() && chunk.offset < end)
                    chunks.push_back(chunk);
            }
            PartRequest request {address};
            // No ifRange is set; the chunk digests decide whether the bytes are the right ones.
            request.first = static_cast<std::int64_t>(m_download.size());
            request.last = static_cast<std::int64_t>(end - 1);
            request.timeLimit = timeLeft();
            request.workBefore = static_cast<std::int64_t>(m_moved - movedBefore);
            // The same total goes with each part, so progress runs once over all of them and not
            // once for each.
            request.workTotal = static_cast<std::int64_t>(fromServer);
            CheckedChunks checked(m_download, std::move(chunks));
            Counted counted(checked, m_moved);
            AnswerHead head;
            try {
                m_services.http.GetPart(request, counted, head);
            } catch (const AnswerRefused &error) {
                // Tells the caller that this way of downloading failed, not just one request.
                throw CannotPatch(error.what());
            }
            // A size of -1 was not said and is let pass. The chunks already written have matched
            // their digests by now.
            if (head.fileSize >= 0 && static_cast<std::uint64_t>(head.fileSize) != map.fileSize)
                throw CannotPatch("the setup is not the size the block map says");
        });
    }
    // Digests cover only chunks that were completed; this catches a file that ends short of the
    // map.
    if (m_download.size() != map.fileSize)
        throw CannotPatch("the parts do not make the file the block map says");
    m_services.log.event(QStringLiteral("update: differential download done: %1 bytes received")
                             .arg(m_moved - movedBefore));
}

} // namespace korvane::updater

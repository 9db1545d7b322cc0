#pragma once

#include "blockmap.h"
#include "httpclient.h"
#include "updateservices.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvane::updater {

// A new setup that cannot be put together from parts: the server does not
// answer ranges as asked, or a part is not what the block map says. The
// whole setup is downloaded instead.
class CannotPatch : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The download has taken all the time it may; what came is kept.
class DownloadDeadline : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A download is asked again at most this many times in one run after a
// transfer broke off, each time after four times the wait before.
inline constexpr int Retries = 3;

// Fetches one setup program into a download within services.wholeDownload,
// taking up where an earlier attempt or run stopped. A transfer that breaks
// off is asked again from the bytes already there, after a growing wait.
class SetupFetch
{
public:
    SetupFetch(const UpdateServices &services, SetupDownload &download,
        std::function<bool()> stopRequested);

    // The block map published beside the setup at address; nothing when
    // there is none, or none that adds up.
    std::optional<BlockMap> blockMap(const std::string &address);
    // The whole file at address. Bytes an earlier run left are taken up when
    // the server still names the same file by its validator.
    void whole(const std::string &address);
    // The file that map describes, from the installed setup's chunks and the
    // server's parts, each part checked against the map as it arrives.
    void byMap(const std::string &address, const BlockMap &map, const InstalledSetup &seed);

    // Bytes the server sent for this download so far.
    std::uint64_t moved() const { return m_moved; }
    bool pastDeadline() const { return m_services.clock.now() >= m_deadline; }

private:
    template<typename Attempt> void withRetries(const std::string &what, Attempt attempt);
    // The time a request may still take; throws DownloadDeadline at none.
    std::int64_t timeLeft() const;
    void waitBeforeRetry(std::chrono::milliseconds wait);

    const UpdateServices &m_services;
    SetupDownload &m_download;
    std::function<bool()> m_stopRequested;
    Clock::TimePoint m_deadline;
    std::uint64_t m_moved = 0;
    std::size_t m_retries = 0;
};

} // namespace korvane::updater

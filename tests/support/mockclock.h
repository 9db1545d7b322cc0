#pragma once

#include "base/clock.h"

#include <atomic>
#include <cstdint>

// A clock whose time passes only when the code under test sleeps on it: a
// wait of minutes runs through at once, and the test reads how long it was.
class MockClock : public korvane::Clock
{
public:
    TimePoint now() const override { return TimePoint(elapsed()); }
    void sleepFor(std::chrono::milliseconds duration) const override
    {
        m_elapsedMs += duration.count();
    }

    std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(m_elapsedMs); }

private:
    mutable std::atomic<std::int64_t> m_elapsedMs {0};
};

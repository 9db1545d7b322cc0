#pragma once

#include <chrono>

namespace korvane {

// The time that the launcher's own waits are measured in: the program's is the
// system's steady clock; a test gives one it moves itself, so that a wait of
// minutes is seen to end at its bound without a test waiting for it.
class Clock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Lets the time pass: the system's clock sleeps.
    virtual void sleepFor(std::chrono::milliseconds duration) const = 0;
};

// Safe from any thread, and never destroyed.
const Clock &systemClock();

} // namespace korvane

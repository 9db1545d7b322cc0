#include "clock.h"

#include <thread>

namespace korvane {

namespace {

class SystemClock : public Clock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) const override
    {
        std::this_thread::sleep_for(duration);
    }
};

} // namespace

const Clock &systemClock()
{
    static const SystemClock *const clock = new SystemClock;
    return *clock;
}

} // namespace korvane

#pragma once

#include "thread.h"

#include <functional>

namespace korvane::updater {
// Asked now and then by the work; true once the worker is told to stop.
using StopRequested = std::function<bool()>;
} // namespace korvane::updater

// The once-per-run update worker: its work on a thread of its own. What the
// work is, and the services it runs over, are made by makeUpdateWorker
// (updater/updatewiring.h).
class MyThread final : public korvane::Thread
{
public:
    using Work = std::function<void(const korvane::updater::StopRequested &)>;

    explicit MyThread(Work work);
    ~MyThread() override;

protected:
    void Execute() override;

private:
    const Work m_work;
};

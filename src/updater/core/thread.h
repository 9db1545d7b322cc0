#pragma once

#include <atomic>
#include <thread>

namespace korvane {

// A worker thread in the launcher's style: created suspended, started once,
// told to stop through a flag that Execute looks at, and waited for. A class
// that overrides Execute must WaitFor in its own destructor, while its
// Execute can still run.
class Thread
{
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Runs Execute on a new thread; call once.
    void Start();
    // Sets the stop request; Execute decides when to look at it.
    void Terminate();
    // Blocks until Execute has returned; returns at once when never started.
    void WaitFor();

    bool Terminated() const;

protected:
    // Whatever it throws goes into the support log and no further: it must
    // not end the program.
    virtual void Execute() = 0;

private:
    std::thread m_thread;
    std::atomic<bool> m_terminated {false};
};

} // namespace korvane

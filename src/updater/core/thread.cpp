#include "thread.h"

namespace korvane {

Thread::~Thread()
{
    WaitFor();
}

void Thread::Start()
{
    m_thread = std::thread([this] {
        try {
            Execute();
        } catch (...) { }
    });
}

void Thread::Terminate()
{
    m_terminated = true;
}

void Thread::WaitFor()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool Thread::Terminated() const
{
    return m_terminated;
}

} // namespace korvane

#include "thread.h"

#include "base/error.h"
#include "base/supportlog.h"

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
        } catch (...) {
            // It must not end the program, but support must see it.
            logEvent(QStringLiteral("worker thread: an exception escaped: %1")
                         .arg(exceptionText(std::current_exception())));
        }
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

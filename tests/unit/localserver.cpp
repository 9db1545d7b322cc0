#include "localserver.h"

#include <chrono>
#include <csignal>
#include <stdexcept>

LocalServer::LocalServer()
{
    // A route writing to a connection the client has closed must fail, not
    // end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Kept-alive connections would hold up the server's end.
    m_server.set_keep_alive_timeout(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

LocalServer::~LocalServer()
{
    release();
    if (!m_listener.joinable())
        return;
    // stop() does nothing before the accept loop has begun.
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_server.stop();
    m_listener.join();
}

void LocalServer::start()
{
    m_listener = std::thread([this] { m_server.listen_after_bind(); });
}

std::string LocalServer::url(const std::string &target) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

void LocalServer::holdUntilReleased()
{
    std::unique_lock lock(m_mutex);
    ++m_holding;
    m_released.wait(lock, [this] { return m_isReleased; });
    --m_holding;
}

int LocalServer::holders() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void LocalServer::release()
{
    std::lock_guard lock(m_mutex);
    m_isReleased = true;
    m_released.notify_all();
}

#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// An HTTP server on 127.0.0.1 and a free port, in this process. Routes are
// added before start(); a route may hold its answer until the test releases
// it, which the server's end also does.
class LocalServer
{
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;

    httplib::Server &routes() { return m_server; }
    void start();

    int port() const { return m_port; }
    std::string url(const std::string &target) const;

    // Called from a route: blocks until release() or the server's end.
    void holdUntilReleased();
    // How many routes are in holdUntilReleased now.
    int holders() const;
    void release();

private:
    httplib::Server m_server;
    int m_port = -1;
    std::thread m_listener;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    int m_holding = 0;
};

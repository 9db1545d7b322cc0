#pragma once

#include "updater/core/curlhttpclient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// One Get on a thread of its own, so that a test can act while it blocks and
// a request that never ends fails the test instead of hanging it.
class BackgroundGet
{
public:
    BackgroundGet(korvane::updater::CurlHttpClient &client, std::string url);
    // A request still running then is disconnected first.
    ~BackgroundGet();
    BackgroundGet(const BackgroundGet &) = delete;
    BackgroundGet &operator=(const BackgroundGet &) = delete;

    // Whether Get returned or threw within the time.
    bool waitForEnd(std::chrono::milliseconds limit);
    // After the end: empty when Get returned, else what it threw.
    std::string error() const;
    std::string body() const;

private:
    korvane::updater::CurlHttpClient &m_client;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_isEnded = false;
    std::string m_error;
    std::string m_body;
    std::thread m_thread;
};

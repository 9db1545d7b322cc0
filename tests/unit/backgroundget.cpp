#include "backgroundget.h"

namespace {

class Collected : public korvane::updater::BodySink
{
public:
    void write(const char *data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

} // namespace

BackgroundGet::BackgroundGet(korvane::updater::CurlHttpClient &client, std::string url)
    : m_client(client)
{
    m_thread = std::thread([this, url = std::move(url)] {
        Collected body;
        std::string error;
        try {
            m_client.Get(url, body);
        } catch (const std::exception &e) {
            error = e.what();
            if (error.empty())
                error = "(failed without a message)";
        }
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_body = body.bytes;
        m_isEnded = true;
        m_ended.notify_all();
    });
}

BackgroundGet::~BackgroundGet()
{
    if (!waitForEnd(std::chrono::milliseconds(0)))
        m_client.Disconnect();
    m_thread.join();
}

bool BackgroundGet::waitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, limit, [this] { return m_isEnded; });
}

std::string BackgroundGet::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::string BackgroundGet::body() const
{
    std::lock_guard lock(m_mutex);
    return m_body;
}

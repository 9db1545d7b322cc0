#pragma once

#include "blockmap.h"
#include "httpclient.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace korvane::updater {

enum class WorkMode { Read, Write };

// The bounds of every transfer. The program takes these; tests shorten them.
struct HttpLimits
{
    // Seconds to reach the server.
    long connect = 15;
    // A transfer slower than lowestRate bytes a second for this many seconds
    // ends as a failure: the server has gone quiet or drips. A slow line
    // still completes a large download; there is no limit on the whole.
    long slow = 60;
    long lowestRate = 4 * 1024;
    // The largest body or file taken, whether announced or counted as it
    // arrives: no setup program comes near it, and a server must not fill the
    // disk.
    std::int64_t largestBody = LargestSetupSize;
    // Seconds a setup program's download may take, all its requests and waits
    // together; past them the launcher comes back and keeps what arrived for
    // its next start. A slow line gets the update over a few starts, and no
    // server that drips just above the lowest rate holds the player for days.
    long wholeDownload = 30 * 60;
    // Milliseconds before a broken-off download is asked again the first
    // time; each later wait is four times the one before.
    long firstRetryWait = 1000;
};

// GET over HTTP/1.1 with libcurl, the way the update server expects to be
// asked: fixed Accept and User-Agent headers, cookies kept for the life of
// the client, no proxy, no redirect followed, only 2xx a success, and
// certificates checked. Requests run on one thread at a time; Disconnect may
// come from any thread.
class CurlHttpClient : public HttpClient
{
public:
    static inline const char *const Accept
        = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    static inline const char *const UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

    // The count is the announced body length (0 when none was announced), or
    // the download's total that a part request names, for OnWorkBegin, and
    // the running total received (after the bytes moved before a part) for
    // OnWork. Both are called
    // on the thread making the request; set them before the first one.
    using WorkEvent = std::function<void(CurlHttpClient &sender, WorkMode mode, std::int64_t)>;
    WorkEvent OnWorkBegin;
    WorkEvent OnWork;

    explicit CurlHttpClient(HttpLimits limits = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient &) = delete;
    CurlHttpClient &operator=(const CurlHttpClient &) = delete;

    void Get(const std::string &url, BodySink &sink) override;
    void GetPart(const PartRequest &request, BodySink &sink, AnswerHead &head) override;

    // Closes the client for good: a request under way fails at once, whether
    // it is connecting, waiting or receiving, and so does every later one.
    // Safe from any thread.
    void Disconnect();

private:
    struct Transfer;
    static std::size_t onHeader(char *data, std::size_t, std::size_t size, void *transfer);
    static std::size_t onBody(char *data, std::size_t, std::size_t size, void *transfer);
    // At the end of a successful answer's head: what it says of its body is
    // checked against the request and told to head and the begin event.
    void beginBody(Transfer &transfer);

    // GetPart, with failures that may not yet name the address.
    void request(const PartRequest &request, BodySink &sink, AnswerHead &head);
    // Runs the transfer set up on the easy handle to its end.
    CURLcode perform();

    const std::int64_t m_largestBody;
    CURL *m_easy = nullptr;
    CURLM *m_multi = nullptr;
    struct curl_slist *m_headers = nullptr;
    std::atomic<bool> m_disconnected {false};
    char m_errorText[CURL_ERROR_SIZE] = {};
};

} // namespace korvane::updater

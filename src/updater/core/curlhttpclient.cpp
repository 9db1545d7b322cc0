#include "curlhttpclient.h"

#include "certificateauthorities.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <mutex>

namespace korvane::updater {

namespace {

// How long a waiting request sleeps at most between looks at its transfer;
// Disconnect wakes it earlier.
constexpr int PollMilliseconds = 1000;
constexpr long ReceiveBufferBytes = 512 * 1024;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

} // namespace

struct CurlHttpClient::Transfer
{
    Transfer(CurlHttpClient &owner, BodySink &bodySink)
        : client(owner)
        , sink(bodySink)
    { }

    CurlHttpClient &client;
    BodySink &sink;
    long status = 0;
    std::int64_t received = 0;
    // What a callback threw: it ends the transfer and is rethrown from Get.
    std::exception_ptr error;
};

CurlHttpClient::CurlHttpClient(HttpLimits limits)
    : m_largestBody(limits.largestBody)
{
    initialiseCurlOnce();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    // Replaces curl's own Accept; curl adds nothing else but Host and cookies.
    m_headers = curl_slist_append(nullptr, (std::string("Accept: ") + Accept).c_str());
    if (!m_easy || !m_multi || !m_headers) {
        curl_slist_free_all(m_headers);
        curl_multi_cleanup(m_multi);
        curl_easy_cleanup(m_easy);
        throw HttpError("cannot set up the HTTP client");
    }
    // The easy handle lives as long as the client and keeps its cookie store
    // in memory; an empty cookie file name starts the store without a file.
    curl_easy_setopt(m_easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The address is the operator's, as written: "/./" and "/../" are sent.
    curl_easy_setopt(m_easy, CURLOPT_PATH_AS_IS, 1L);
    // No proxy, also none named by the environment.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string authorities
        = certificateAuthoritiesFile(curl_version_info(CURLVERSION_NOW)->cainfo,
            [](const std::string &file) { return access(file.c_str(), R_OK) == 0; });
    if (!authorities.empty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, authorities.c_str());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, limits.connect);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowestRate);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, limits.slow);
    // Refuses an announced length above the largest before any of the body;
    // onBody counts what comes without an announcement or beyond it.
    curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_largestBody));
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlHttpClient::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlHttpClient::onBody);
    // Hundreds of megabytes of setup in large pieces: fewer hand-offs to the
    // digest and the file than with the default of 16 KiB.
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
}

CurlHttpClient::~CurlHttpClient()
{
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
}

void CurlHttpClient::Disconnect()
{
    m_disconnected = true;
    // Wakes the request's wait now, or makes its next wait return at once.
    curl_multi_wakeup(m_multi);
}

void CurlHttpClient::Get(const std::string &url, BodySink &sink)
{
    try {
        request(url, sink);
    } catch (const HttpError &error) {
        if (!error.address().empty())
            throw;
        throw HttpError(url, error.what());
    }
}

void CurlHttpClient::request(const std::string &url, BodySink &sink)
{
    Transfer transfer(*this, sink);
    curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &transfer);
    m_errorText[0] = '\0';

    const CURLcode result = perform();
    if (transfer.error)
        std::rethrow_exception(transfer.error);
    if (transfer.status != 0 && !isSuccess(transfer.status))
        throw HttpError(url, "the server answered " + std::to_string(transfer.status));
    if (result != CURLE_OK)
        throw HttpError(url, m_errorText[0] ? m_errorText : curl_easy_strerror(result));
}

CURLcode CurlHttpClient::perform()
{
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        throw HttpError("cannot start the request");
    // Removing an unfinished transfer closes its connection.
    struct Removal
    {
        CURLM *multi;
        CURL *easy;
        ~Removal() { curl_multi_remove_handle(multi, easy); }
    } removal {m_multi, m_easy};

    for (;;) {
        if (m_disconnected)
            throw HttpError("the connection was closed");
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK)
            throw HttpError("the request failed");
        if (running == 0)
            break;
        if (curl_multi_poll(m_multi, nullptr, 0, PollMilliseconds, nullptr) != CURLM_OK)
            throw HttpError("the request failed");
    }
    int queued = 0;
    for (CURLMsg *message = curl_multi_info_read(m_multi, &queued); message;
         message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    }
    throw HttpError("the request ended without a result");
}

std::size_t CurlHttpClient::onHeader(char *data, std::size_t, std::size_t size, void *userData)
{
    Transfer &transfer = *static_cast<Transfer *>(userData);
    const bool endOfHeaders
        = (size == 2 && std::memcmp(data, "\r\n", 2) == 0) || (size == 1 && data[0] == '\n');
    // Only the answer's own headers begin the body; a chunked body's
    // trailer lines come later.
    if (!endOfHeaders || transfer.status != 0)
        return size;
    long status = 0;
    curl_easy_getinfo(transfer.client.m_easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue) is followed by the real one.
    if (status >= 100 && status <= 199)
        return size;
    transfer.status = status;
    if (!isSuccess(status))
        return 0;
    try {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.client.m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (transfer.client.OnWorkBegin)
            transfer.client.OnWorkBegin(
                transfer.client, WorkMode::Read, announced < 0 ? 0 : announced);
    } catch (...) {
        transfer.error = std::current_exception();
        return 0;
    }
    return size;
}

std::size_t CurlHttpClient::onBody(char *data, std::size_t, std::size_t size, void *userData)
{
    Transfer &transfer = *static_cast<Transfer *>(userData);
    try {
        if (static_cast<std::uint64_t>(transfer.client.m_largestBody - transfer.received) < size)
            throw HttpError("the answer is larger than the largest setup program");
        transfer.sink.write(data, size);
        transfer.received += static_cast<std::int64_t>(size);
        if (transfer.client.OnWork)
            transfer.client.OnWork(transfer.client, WorkMode::Read, transfer.received);
    } catch (...) {
        transfer.error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return size;
}

} // namespace korvane::updater

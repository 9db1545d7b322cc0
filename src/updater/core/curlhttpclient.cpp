/*
 * Fetches a file or a byte range of it over HTTP with libcurl, streaming the body into a BodySink.
 * GetPart runs request(), which sets the options on the one reused easy handle and lets perform()
 * drive it; meanwhile curl calls onHeader, which passes a successful answer to beginBody for
 * checking before onBody delivers any data. The callbacks share a Transfer on request()'s stack
 * and leave exceptions in it to be rethrown after curl returns. Since handle and headers are
 * shared, a client carries one request at a time, while Disconnect() interrupts it from another
 * thread.
 */
#include "curlhttpclient.h"

#include "certificateauthorities.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

namespace korvane::updater {

namespace {

// How long a waiting request sleeps at most between looks at its transfer;
// Disconnect wakes it earlier.
constexpr int PollMilliseconds = 1000;
constexpr long ReceiveBufferBytes = 512 * 1024;

// libcurl's global set-up has to come before any handle is made; clients created at the same
// moment on several threads wait here for the first.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

// A negative last means "to the end of the file", so first 0 with last 0 still asks for a range,
// of one byte.
bool isRanged(const PartRequest &request)
{
    return request.first > 0 || request.last >= 0;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The value of a header line of the given name (lower case), if it is one.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name)
{
    // The length test comes first, so the colon is looked up inside the line. "ETag: x" matches
    // "etag" with its colon at index 4; a header with nothing after the colon gives an empty
    // value, not nullopt.
    if (line.size() <= name.size() || line[name.size()] != ':')
        return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return std::nullopt;
    }
    return trimmed(line.substr(name.size() + 1));
}

std::optional<std::int64_t> number(std::string_view text)
{
    // Eighteen digits always fit into 64 signed bits, so the sum below cannot overflow. Signs and
    // blanks are refused too.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Both ends are inclusive: "bytes 0-99/500" describes 100 bytes.
struct ContentRange
{
    std::int64_t first;
    std::int64_t last;
    std::int64_t total;
};

// "bytes FIRST-LAST/TOTAL", the only form a part of a known file comes in.
std::optional<ContentRange> parseContentRange(std::string_view value)
{
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit)
        return std::nullopt;
    value.remove_prefix(unit.size());
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    // A slash before the dash would make the length of the middle number wrap around. An unknown
    // total, written as "*", fails later in number().
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = number(value.substr(0, dash));
    const auto last = number(value.substr(dash + 1, slash - dash - 1));
    const auto total = number(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total)
        return std::nullopt;
    return ContentRange {*first, *last, *total};
}

} // namespace

// The state of one request, passed to the callbacks as their user data. It holds references only,
// so the request, sink and head must outlive the transfer.
struct CurlHttpClient::Transfer
{
    Transfer(CurlHttpClient &owner, const PartRequest &partRequest, BodySink &bodySink,
        AnswerHead &answerHead)
        : client(owner)
        , request(partRequest)
        , sink(bodySink)
        , head(answerHead)
    { }

    CurlHttpClient &client;
    const PartRequest &request;
    BodySink &sink;
    AnswerHead &head;
    // Stays 0 until the final answer's headers have ended; onHeader and request() both use that to
    // tell whether an answer has come.
    long status = 0;
    std::int64_t received = 0;
    // The current answer's headers that say what its body is.
    std::string etag;
    std::string lastModified;
    std::string contentRange;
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
    // The destructor does not run for a constructor that throws, so whatever was created is
    // released here; the clean-up calls accept null.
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
    // A redirect is therefore an answer like any other, and its 3xx status makes the request fail.
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The address is the operator's, as written: "/./" and "/../" are sent.
    curl_easy_setopt(m_easy, CURLOPT_PATH_AS_IS, 1L);
    // No proxy, also none named by the environment.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    // The first option checks the certificate's chain, the second that it was issued for the host
    // being asked.
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string authorities
        = certificateAuthoritiesFile(curl_version_info(CURLVERSION_NOW)->cainfo,
            [](const std::string &file) { return access(file.c_str(), R_OK) == 0; });
    if (!authorities.empty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, authorities.c_str());
    // Requests may run on a thread other than the main one, where curl's use of signals for
    // timeouts would disturb the whole process.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, limits.connect);
    // Gives up on a transfer that stays below the lowest rate for the given number of seconds, so
    // a stalled server cannot hold a request forever.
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
    // The easy handle goes first because it still points to the header list and the error buffer.
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
}

void CurlHttpClient::Disconnect()
{
    // Set before the wake-up, so that the woken loop in perform() finds the flag and throws.
    m_disconnected = true;
    // Wakes the request's wait now, or makes its next wait return at once.
    curl_multi_wakeup(m_multi);
}

void CurlHttpClient::Get(const std::string &url, BodySink &sink)
{
    AnswerHead head;
    GetPart(PartRequest {url}, sink, head);
}

// Errors raised deeper down, in perform() or the callbacks, carry no address; it is added here.
// AnswerRefused has its own handler so that it reaches the caller as that type. Other exceptions,
// such as a sink's own, pass through unchanged.
void CurlHttpClient::GetPart(const PartRequest &part, BodySink &sink, AnswerHead &head)
{
    try {
        request(part, sink, head);
    } catch (const AnswerRefused &error) {
        if (!error.address().empty())
            throw;
        throw AnswerRefused(part.url, error.what(), error.status());
    } catch (const HttpError &error) {
        if (!error.address().empty())
            throw;
        throw HttpError(part.url, error.what(), error.status());
    }
}

void CurlHttpClient::request(const PartRequest &part, BodySink &sink, AnswerHead &head)
{
    // Cleared first, so a failed request does not leave the previous answer's values with the
    // caller.
    head = AnswerHead {};
    Transfer transfer(*this, part, sink, head);
    curl_easy_setopt(m_easy, CURLOPT_URL, part.url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(part.timeLimit));
    // First 100 with last 199 gives "100-199"; with a negative last it gives "100-", the rest of
    // the file.
    const std::string range = isRanged(part)
        ? std::to_string(part.first) + "-" + (part.last >= 0 ? std::to_string(part.last) : "")
        : std::string();
    // The null matters: the handle keeps its options, and an earlier request's range would
    // otherwise apply to this one.
    curl_easy_setopt(m_easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
    // If-Range goes with this request alone.
    struct curl_slist *headers = nullptr;
    if (isRanged(part) && !part.ifRange.empty()) {
        // This list replaces the shared one for the request, so Accept has to be repeated in it.
        headers = curl_slist_append(nullptr, (std::string("Accept: ") + Accept).c_str());
        struct curl_slist *both
            = headers ? curl_slist_append(headers, ("If-Range: " + part.ifRange).c_str()) : nullptr;
        // A failed append leaves the old list allocated, so it is freed here.
        if (!both) {
            curl_slist_free_all(headers);
            throw HttpError("cannot set up the request");
        }
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
    }
    // Puts the shared headers back however the function is left. curl keeps the pointer to a list
    // and does not copy it, so the list must be detached before it is freed.
    struct HeadersOfThisRequest
    {
        CURL *easy;
        struct curl_slist *own;
        struct curl_slist *shared;
        ~HeadersOfThisRequest()
        {
            if (own) {
                curl_easy_setopt(easy, CURLOPT_HTTPHEADER, shared);
                curl_slist_free_all(own);
            }
        }
    } restore {m_easy, headers, m_headers};
    // Otherwise an earlier request's text could be reported for this one.
    m_errorText[0] = '\0';

    const CURLcode result = perform();
    // The order of these checks picks the most telling cause. A callback that stops the transfer
    // makes curl report a mere write error, so the stored exception comes first, then the server's
    // status, and curl's own result last.
    if (transfer.error)
        std::rethrow_exception(transfer.error);
    if (transfer.status != 0 && !isSuccess(transfer.status)) {
        throw HttpError(
            part.url, "the server answered " + std::to_string(transfer.status), transfer.status);
    }
    if (result == CURLE_FILESIZE_EXCEEDED)
        throw AnswerRefused(part.url, "the answer is larger than the largest setup program");
    if (result != CURLE_OK)
        throw HttpError(part.url, m_errorText[0] ? m_errorText : curl_easy_strerror(result));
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
        // Looked at before every step, so a request started after Disconnect() fails before it
        // sends anything.
        if (m_disconnected)
            throw HttpError("the connection was closed");
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK)
            throw HttpError("the request failed");
        if (running == 0)
            break;
        // Returns on socket activity, on a wake-up or after the time limit, whichever is first.
        if (curl_multi_poll(m_multi, nullptr, 0, PollMilliseconds, nullptr) != CURLM_OK)
            throw HttpError("the request failed");
    }
    int queued = 0;
    for (CURLMsg *message = curl_multi_info_read(m_multi, &queued); message;
         message = curl_multi_info_read(m_multi, &queued)) {
        // The result is copied out before Removal runs; taking the handle off would discard the
        // message.
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    }
    throw HttpError("the request ended without a result");
}

// Called by curl for each header line. Returning anything but size ends the transfer, which is how
// a bad status or a refused answer stops before its body.
std::size_t CurlHttpClient::onHeader(char *data, std::size_t, std::size_t size, void *userData)
{
    Transfer &transfer = *static_cast<Transfer *>(userData);
    const std::string_view line(data, size);
    const bool endOfHeaders = line == "\r\n" || line == "\n";
    // Only the answer's own headers begin the body; a chunked body's
    // trailer lines come later.
    if (transfer.status != 0)
        return size;
    if (!endOfHeaders) {
        // An interim answer's headers (100 Continue) say nothing of the body.
        if (line.substr(0, 5) == "HTTP/") {
            transfer.etag.clear();
            transfer.lastModified.clear();
            transfer.contentRange.clear();
        } else if (const auto etag = headerValue(line, "etag")) {
            transfer.etag = *etag;
        } else if (const auto modified = headerValue(line, "last-modified")) {
            transfer.lastModified = *modified;
        } else if (const auto range = headerValue(line, "content-range")) {
            transfer.contentRange = *range;
        }
        return size;
    }
    long status = 0;
    curl_easy_getinfo(transfer.client.m_easy, CURLINFO_RESPONSE_CODE, &status);
    // The real answer follows an interim one, so the status stays 0 and its headers are still
    // read.
    if (status >= 100 && status <= 199)
        return size;
    transfer.status = status;
    // An error page's body thus does not reach the sink.
    if (!isSuccess(status))
        return 0;
    try {
        transfer.client.beginBody(transfer);
    } catch (...) {
        // Exceptions must not travel through curl's C code; request() rethrows this one.
        transfer.error = std::current_exception();
        return 0;
    }
    return size;
}

void CurlHttpClient::beginBody(Transfer &transfer)
{
    const PartRequest &request = transfer.request;
    AnswerHead &head = transfer.head;
    // A weak ETag may not be named in If-Range.
    const bool strongEtag = !transfer.etag.empty() && transfer.etag.rfind("W/", 0) != 0;
    // Empty when the server sent neither; request() then leaves out If-Range.
    head.validator = strongEtag ? transfer.etag : transfer.lastModified;
    // Remains negative when the server announces no length.
    curl_off_t announced = -1;
    curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (isRanged(request)) {
        // A 200 here carries the file from its start, and its bytes would land where only the part
        // belongs.
        if (transfer.status != 206)
            throw AnswerRefused("the server sent the whole file, not the part asked");
        const std::optional<ContentRange> range = parseContentRange(transfer.contentRange);
        // Asking from 100 to the end of a 500-byte file needs "bytes 100-499/500" and, if a length
        // is announced, 400. A part cut short because the request reached past the file's end is
        // refused as well.
        const bool asked = range && range->first == request.first
            && range->last == (request.last >= 0 ? request.last : range->total - 1)
            && (announced < 0 || announced == range->last - range->first + 1);
        if (!asked)
            throw AnswerRefused("the server sent another part than the one asked");
        head.fileSize = range->total;
    } else {
        // A 206 to a request without a range gives only a part's length, so the file's size is
        // unknown.
        head.fileSize = transfer.status == 206 ? -1 : announced;
    }
    if (head.fileSize > m_largestBody)
        throw AnswerRefused("the file is larger than the largest setup program");
    // A download made of several requests reports its beginning once, from the one with no work
    // before it. A count of 0 means the total is unknown.
    if (OnWorkBegin && request.workBefore == 0)
        OnWorkBegin(*this, WorkMode::Read,
            request.workTotal > 0 ? request.workTotal
                : announced < 0   ? 0
                                  : announced);
}

std::size_t CurlHttpClient::onBody(char *data, std::size_t, std::size_t size, void *userData)
{
    Transfer &transfer = *static_cast<Transfer *>(userData);
    try {
        // What was received does not exceed the limit, so the difference is not negative: with a
        // limit of 100 and 90 received, a piece of 20 is refused before the sink sees it.
        if (static_cast<std::uint64_t>(transfer.client.m_largestBody - transfer.received) < size)
            throw AnswerRefused("the answer is larger than the largest setup program");
        transfer.sink.write(data, size);
        // Counted after the write, so progress covers only what the sink accepted. With 300 bytes
        // of work before and 50 received, OnWork gets 350.
        transfer.received += static_cast<std::int64_t>(size);
        if (transfer.client.OnWork)
            transfer.client.OnWork(
                transfer.client, WorkMode::Read, transfer.request.workBefore + transfer.received);
    } catch (...) {
        transfer.error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return size;
}

} // namespace korvane::updater

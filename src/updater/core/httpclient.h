#pragma once

#include "bodysink.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane::updater {

// A request that did not deliver a whole 2xx body. The address asked travels
// beside the reason, never inside it: its query may carry a token, and only
// the caller knows how much of it may be shown (supportlog::loggableAddress).
class HttpError : public std::runtime_error
{
public:
    // what() is the reason alone.
    explicit HttpError(const std::string &reason)
        : std::runtime_error(reason)
    { }
    HttpError(std::string address, const std::string &reason, long status = 0)
        : std::runtime_error(reason)
        , m_address(std::move(address))
        , m_status(status)
    { }

    // Empty when the failure came before there was a request.
    const std::string &address() const { return m_address; }
    // The server's status when it answered with a failure, else 0.
    long status() const { return m_status; }
    // Whether asking again may succeed: the connection failed, went quiet or
    // was cut, or the server said it is busy or broken for now.
    bool mayPassAgain() const { return m_status == 0 || m_status >= 500; }

private:
    std::string m_address;
    long m_status = 0;
};

// The server answered, but not with what was asked (the whole file where a
// part was, another part, or more than any setup program); asking again the
// same way gets the same.
class AnswerRefused : public HttpError
{
public:
    using HttpError::HttpError;
};

// A GET of a file from a byte on, to its end or to a last byte.
struct PartRequest
{
    explicit PartRequest(std::string address)
        : url(std::move(address))
    { }

    std::string url;
    // From byte 0 to the end, no Range is sent and the whole file is the answer.
    std::int64_t first = 0;
    // Inclusive; -1 for the end of the file.
    std::int64_t last = -1;
    // With a range: the validator the file must still have (If-Range).
    std::string ifRange;
    // Milliseconds the whole request may take; 0 for no limit beyond the
    // client's own.
    std::int64_t timeLimit = 0;
    // What the request adds to the transfer events: the bytes moved before it
    // and the whole download's; the begin event comes with the first request.
    std::int64_t workBefore = 0;
    std::int64_t workTotal = 0;
};

// What the answer's head said; filled in as it arrives, so that it is known
// also when the body then fails.
struct AnswerHead
{
    // A strong ETag, else Last-Modified, else empty: what If-Range may name.
    std::string validator;
    // The whole file's size (a part's Content-Range total, or the whole
    // answer's length); -1 when not said.
    std::int64_t fileSize = -1;
};

// The update check's view of the HTTP client: one blocking GET at a time.
class HttpClient
{
public:
    virtual ~HttpClient() = default;

    // Blocks until the whole body has gone into sink; throws HttpError
    // naming url (or what sink threw) when anything else happens.
    virtual void Get(const std::string &url, BodySink &sink) = 0;

    // Blocks until the bytes asked have gone into sink. Throws AnswerRefused
    // when the answer is not exactly them (a 200 to a range among them: the
    // server ignores ranges or the validator changed), HttpError otherwise,
    // before any of such an answer's body reaches sink.
    virtual void GetPart(const PartRequest &request, BodySink &sink, AnswerHead &head) = 0;
};

} // namespace korvane::updater

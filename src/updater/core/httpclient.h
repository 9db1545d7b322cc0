#pragma once

#include "bodysink.h"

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
    HttpError(std::string address, const std::string &reason)
        : std::runtime_error(reason)
        , m_address(std::move(address))
    { }

    // Empty when the failure came before there was a request.
    const std::string &address() const { return m_address; }

private:
    std::string m_address;
};

// The update check's view of the HTTP client: one blocking GET at a time.
class HttpClient
{
public:
    virtual ~HttpClient() = default;

    // Blocks until the whole body has gone into sink; throws HttpError
    // naming url (or what sink threw) when anything else happens.
    virtual void Get(const std::string &url, BodySink &sink) = 0;
};

} // namespace korvane::updater

#pragma once

#include "bodysink.h"

#include <stdexcept>
#include <string>

namespace korvane::updater {

// A request that did not deliver a whole 2xx body.
class HttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The update check's view of the HTTP client: one blocking GET at a time.
class HttpClient
{
public:
    virtual ~HttpClient() = default;

    // Blocks until the whole body has gone into sink; throws HttpError (or
    // what sink threw) when anything else happens.
    virtual void Get(const std::string &url, BodySink &sink) = 0;
};

} // namespace korvane::updater

#pragma once

#include <cstddef>

namespace korvane::updater {

// Where a response body goes, piece by piece, as it arrives. A sink that
// cannot take a piece throws, which fails the transfer.
class BodySink
{
public:
    virtual ~BodySink() = default;
    virtual void write(const char *data, std::size_t size) = 0;
};

} // namespace korvane::updater

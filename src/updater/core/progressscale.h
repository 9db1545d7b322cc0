#pragma once

#include <cstdint>

namespace korvane::updater {

// A progress bar counts in 32-bit signed steps. Bodies of 2^31 bytes or more
// are shown in units of 2^n bytes, the smallest that fits, so the bar still
// fills from empty to full.
class ProgressScale
{
public:
    explicit ProgressScale(std::int64_t length = 0);

    int maximum() const;
    // A count beyond the range is capped at the bar's largest value.
    int position(std::int64_t count) const;

private:
    std::int64_t m_length;
    int m_shift = 0;
};

} // namespace korvane::updater

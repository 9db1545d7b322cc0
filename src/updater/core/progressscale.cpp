/*
 * Fits 64-bit byte counts into int by a right shift fixed at construction, so that maximum and
 * position share one unit.
 */
#include "progressscale.h"

#include <algorithm>
#include <limits>

namespace korvane::updater {

namespace {
constexpr std::int64_t Largest = std::numeric_limits<int>::max();
} // namespace

ProgressScale::ProgressScale(std::int64_t length)
    : m_length(std::max<std::int64_t>(length, 0))
{
    // A length of 2^31 needs one shift, which makes the maximum 2^30.
    while ((m_length >> m_shift) > Largest)
        ++m_shift;
}

int ProgressScale::maximum() const
{
    return static_cast<int>(m_length >> m_shift);
}

int ProgressScale::position(std::int64_t count) const
{
    return static_cast<int>(std::clamp<std::int64_t>(count >> m_shift, 0, Largest));
}

} // namespace korvane::updater

/*
 * Supplies the HTTP limits, all at HttpLimits' own default values.
 */
#include "programlimits.h"

namespace korvane::updater {

HttpLimits programHttpLimits()
{
    return {};
}

} // namespace korvane::updater

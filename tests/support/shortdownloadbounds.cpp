// The program's update requests with bounds a test can wait for: a server
// slower than the lowest rate for 3 seconds, not a minute, is given up, a
// download ends after 6 seconds, not half an hour, a broken-off one is asked
// again after 0.1, 0.4 and 1.6 seconds, and no body above 1 MiB is taken.
#include "updater/core/programlimits.h"

namespace korvane::updater {

HttpLimits programHttpLimits()
{
    HttpLimits limits;
    limits.slow = 3;
    limits.wholeDownload = 6;
    limits.firstRetryWait = 100;
    limits.largestBody = 1024 * 1024;
    return limits;
}

} // namespace korvane::updater

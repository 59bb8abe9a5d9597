/*
 * Stateless arithmetic and formatting for playback times, with negative or unknown inputs turned
 * into zero.
 */
#include "status_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace softrkv::play
{

std::string clock_text(double seconds, bool estimate)
{
    // Rounding before the split carries over: 59.6 gives 1:00, not 0:60.
    const long s = std::lround(std::max(0.0, seconds));
    char text[40];
    const char *mark = estimate ? "~" : "";
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%s%ld:%02ld:%02ld", mark, s / 3600,
                      s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%s%ld:%02ld", mark, s / 60, s % 60);
    return text;
}

double estimated_length(double size, double bytes, double seconds)
{
    if (size <= 0 || bytes <= 0 || seconds <= 0)
        return 0;
    // 1000 bytes, with 200 carrying 2 seconds, gives 10.
    return size * seconds / bytes;
}

} // namespace softrkv::play

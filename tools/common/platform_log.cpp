#include "platform_log.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "log_route.h"
#include "softrkv.h"

namespace
{

// Lowest priority shown.
int g_min_priority = SOFTRKV_LOG_ERROR;

int min_priority(softrkv::tools::LogLevel level)
{
    using softrkv::tools::LogLevel;
    switch (level) {
    case LogLevel::none:
        return INT_MAX;
    case LogLevel::error:
        return SOFTRKV_LOG_ERROR;
    case LogLevel::info:
        return SOFTRKV_LOG_INFO;
    case LogLevel::verbose:
        return SOFTRKV_LOG_VERBOSE;
    }
    return SOFTRKV_LOG_ERROR;
}

} // namespace

// The platform log entry point, defined in the program so that every
// message of the library reaches its stderr, filtered by -v / --log-level.
// In the file of route_library_log, which every command calls, so that a
// program of the tools always links it.
extern "C" __attribute__((visibility("default"))) int
__android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    if (prio < g_min_priority)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    log_route_print_stderr(prio, tag, text);
    return 1;
}

namespace softrkv::tools
{

void route_library_log(LogLevel level)
{
    g_min_priority = min_priority(level);
    log_route_set_minimum(g_min_priority);
}

} // namespace softrkv::tools

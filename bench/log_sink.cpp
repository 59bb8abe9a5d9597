// The benchmark's host log. The library reports through
// __android_log_print; this binary defines it, as a host framework would
// see it with a production log level: VERBOSE lines are dropped at once on
// their priority (what a release log filter costs), INFO and above are
// formatted into a line buffer, counted, and then dropped (no I/O in the
// timed loop). The first ERROR line is kept for the end-of-run summary.
#include <cstdarg>
#include <cstdio>

#include "log_sink.h"

namespace
{

constexpr int kInfo = 4;
constexpr int kError = 6;

long formatted_lines = 0;
long calls = 0;
char first_error[1100] = "";

} // namespace

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...)
{
    ++calls;
    if (prio < kInfo)
        return 0;
    char line[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    ++formatted_lines;
    if (prio >= kError && first_error[0] == '\0')
        std::snprintf(first_error, sizeof first_error, "%.32s: %s",
                      tag ? tag : "", line);
    return n;
}

namespace softrkv::bench
{

long log_lines_formatted()
{
    return formatted_lines;
}

long log_calls()
{
    return calls;
}

const char *first_error_line()
{
    return first_error;
}

} // namespace softrkv::bench

/*
 * Collects the library's log messages in one process-wide vector, which the helpers read, count
 * and clear; entries pile up until clear_log runs.
 */
#include "log_capture.h"

#include <cstdarg>
#include <cstdio>

namespace softrkv::test
{

std::vector<LogEntry> &captured_log()
{
    static std::vector<LogEntry> entries;
    return entries;
}

void clear_log()
{
    captured_log().clear();
}

std::vector<std::string> captured_formats()
{
    std::vector<std::string> formats;
    for (const auto &e : captured_log())
        formats.push_back(e.format);
    return formats;
}

int count_format(const std::string &format)
{
    int n = 0;
    for (const auto &e : captured_log())
        n += e.format == format ? 1 : 0;
    return n;
}

} // namespace softrkv::test

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...)
{
    // Text beyond 4095 characters is cut off here; the format is stored whole.
    char text[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // std::string can't be built from a null pointer, so a null tag becomes an empty one.
    softrkv::test::captured_log().push_back(
        {prio, tag ? tag : "", fmt ? fmt : "", text});
    return 1;
}

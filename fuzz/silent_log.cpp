// Log sink for the fuzz targets and their replay driver: each message is
// formatted (so a format that does not match its arguments still shows up
// under the sanitizers) and then thrown away.
#include <cstdarg>
#include <cstdio>

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...)
{
    (void)prio;
    (void)tag;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return n;
}

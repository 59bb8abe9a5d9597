/* Stand-in for the platform log library where none is installed: one line
 * per message on stderr, in the format every softrkv host writes
 * ("E/SoftRKV: text"). Built as its own small shared library so that a host
 * defining __android_log_print still takes every message. */
#include <stdarg.h>
#include <stdio.h>

#include "log_route.h"

__attribute__((visibility("default"))) int
__android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    log_route_print_stderr(prio, tag, text);
    return 1;
}

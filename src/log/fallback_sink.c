/* Stand-in for the platform log library where none is installed: one line
 * per message on stderr, "priority tag message". Built as its own small
 * shared library so that a host defining __android_log_print still takes
 * every message. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

__attribute__((visibility("default"))) int
__android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    return fprintf(stderr, "%d %s %s\n", prio, tag ? tag : "", text);
}

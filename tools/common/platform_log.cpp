#include "platform_log.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "softrkv.h"

#ifdef SOFTRKV_LIBLOG_SONAME
#include <dlfcn.h>
#endif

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

char priority_letter(int prio)
{
    static const char letters[] = "??VDIWEF";
    return prio >= 0 && prio < 8 ? letters[prio] : '?';
}

} // namespace

// The platform log entry point, defined in the program so that every
// message of the library reaches its stderr, filtered by -v / --log-level.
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
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '\n')
        text[--n] = '\0';
    return std::fprintf(stderr, "%c/%s: %s\n", priority_letter(prio),
                        tag ? tag : "", text);
}

namespace softrkv::tools
{

void route_library_log(LogLevel level)
{
    g_min_priority = min_priority(level);
    set_platform_log_minimum(g_min_priority);
}

bool set_platform_log_minimum(int priority)
{
#ifdef SOFTRKV_LIBLOG_SONAME
    // liblog's "silent": above every priority a message has.
    constexpr int kSilent = 8;
    // Loaded already, with the library: only looked at, never loaded here
    // (the handle stays open for the process).
    void *liblog = ::dlopen(SOFTRKV_LIBLOG_SONAME, RTLD_NOW | RTLD_NOLOAD);
    void *address = liblog
                        ? ::dlsym(liblog, "__android_log_set_minimum_priority")
                        : nullptr;
    if (!address)
        return false;
    int (*set_minimum)(int) = nullptr;
    static_assert(sizeof set_minimum == sizeof address);
    std::memcpy(&set_minimum, &address, sizeof address);
    set_minimum(priority > kSilent ? kSilent : priority);
    return true;
#else
    (void)priority;
    return false;
#endif
}

} // namespace softrkv::tools

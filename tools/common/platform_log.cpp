#include "platform_log.h"

#include <cstring>

#ifdef SOFTRKV_LIBLOG_SONAME
#include <dlfcn.h>
#endif

namespace softrkv::tools
{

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

// The one channel through which the library reports: the platform's
// __android_log_print, always with the tag "SoftRKV".
#ifndef SOFTRKV_SRC_LOG_LOG_H
#define SOFTRKV_SRC_LOG_LOG_H

#include "softrkv.h"

// Our own declaration of the platform call (liblog, or the fallback sink).
extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...);

namespace softrkv::log
{

inline constexpr const char *kTag = "SoftRKV";

enum class Priority : int {
    verbose = SOFTRKV_LOG_VERBOSE,
    info = SOFTRKV_LOG_INFO,
    error = SOFTRKV_LOG_ERROR,
};

// Forwards the format and its arguments untouched, so a host's own sink sees
// the documented text. The call's result is ignored.
template <typename... Args>
inline void print(Priority priority, const char *fmt, Args... args)
{
    __android_log_print(static_cast<int>(priority), kTag, fmt, args...);
}

template <typename... Args> inline void verbose(const char *fmt, Args... args)
{
    print(Priority::verbose, fmt, args...);
}

template <typename... Args> inline void info(const char *fmt, Args... args)
{
    print(Priority::info, fmt, args...);
}

template <typename... Args> inline void error(const char *fmt, Args... args)
{
    print(Priority::error, fmt, args...);
}

} // namespace softrkv::log

#endif

// Where the library's messages go in the tools: to stderr, "<letter>/<tag>:
// <text>", at or above the level the command line asks for (-v,
// --log-level). The library's messages leave through __android_log_print,
// which the program defines here so that it takes every one of them. Where
// liblog is loaded as well (any other caller in the process), liblog formats
// every line at or above its minimum priority before deciding where it goes;
// its minimum is set to what is shown, so that a line nobody will see is not
// formatted.
#ifndef SOFTRKV_TOOLS_PLATFORM_LOG_H
#define SOFTRKV_TOOLS_PLATFORM_LOG_H

#include "log_level.h"

namespace softrkv::tools
{

// The library's messages at `level` and above reach stderr from now on
// (error before this is called).
void route_library_log(LogLevel level);

// Sets liblog's minimum priority to `priority` (SOFTRKV_LOG_*; above
// SOFTRKV_LOG_ERROR: nothing), where the library has loaded a liblog that
// takes one; otherwise does nothing. Returns whether it was set.
bool set_platform_log_minimum(int priority);

} // namespace softrkv::tools

#endif

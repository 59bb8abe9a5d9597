// Where the library's messages go in the tools: to stderr, in the one
// format of the log route (src/log_route/), at or above the level the
// command line asks for (-v, --log-level). The library writes through
// __android_log_print, which the program defines (platform_log.cpp) so that
// it takes every one of the library's lines; where the library's liblog is
// loaded, its minimum priority follows, so that a line nobody will see is
// not formatted.
#ifndef SOFTRKV_TOOLS_PLATFORM_LOG_H
#define SOFTRKV_TOOLS_PLATFORM_LOG_H

#include "log_level.h"

namespace softrkv::tools
{

// The library's messages at `level` and above reach stderr from now on
// (error before this is called).
void route_library_log(LogLevel level);

} // namespace softrkv::tools

#endif

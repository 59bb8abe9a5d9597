// The platform log's own filter. The library's messages leave through
// __android_log_print; where that is liblog's (the tool's own sink not
// taking them, or any other caller in the process), liblog formats every
// line at or above its minimum priority before deciding where it goes. The
// tools set that priority to what they show, so a line nobody will see is
// not formatted.
#ifndef SOFTRKV_TOOLS_PLATFORM_LOG_H
#define SOFTRKV_TOOLS_PLATFORM_LOG_H

namespace softrkv::tools
{

// Sets liblog's minimum priority to `priority` (SOFTRKV_LOG_*; above
// SOFTRKV_LOG_ERROR: nothing), where the library has loaded a liblog that
// takes one; otherwise does nothing. Returns whether it was set.
bool set_platform_log_minimum(int priority);

} // namespace softrkv::tools

#endif

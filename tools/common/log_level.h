// Which of the library's messages a command shows (-v, --log-level).
#ifndef SOFTRKV_TOOLS_LOG_LEVEL_H
#define SOFTRKV_TOOLS_LOG_LEVEL_H

#include <string>
#include <string_view>

namespace softrkv::tools
{

// Which library messages reach stderr: at or above this priority.
enum class LogLevel { none, error, info, verbose };

// --log-level's value into `level`; an error text when it is none of them.
std::string parse_log_level(std::string_view text, LogLevel &level);
// One more -v: error (or none) to info, else verbose.
LogLevel raised_log_level(LogLevel level);

} // namespace softrkv::tools

#endif

// softrkv play [options] INPUT: an AC-3 / E-AC-3 stream through libsoftrkv
// to an S/PDIF or HDMI output, live, through alsa-lib.
#ifndef SOFTRKV_TOOLS_PLAY_COMMAND_H
#define SOFTRKV_TOOLS_PLAY_COMMAND_H

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "option_table.h"
#include "options.h"

namespace softrkv::play
{

inline constexpr unsigned kDefaultLeadInMs = 200;
inline constexpr unsigned kMaxLeadInMs = 10000;

struct PlayOptions {
    std::optional<std::string> input; // none or "-": standard input
    std::string device = "iec958";
    bool channel_status = true; // append AES0..AES3 to the device string
    unsigned lead_in_ms = kDefaultLeadInMs;
    std::optional<int> track;
    tools::LogLevel log_level = tools::LogLevel::error;
    bool quiet = false;
    bool list_devices = false;
    bool help = false;
};

struct ParsedPlayOptions {
    PlayOptions options;
    std::string error; // empty when the command line was good
};

ParsedPlayOptions parse_play_options(std::span<const char *const> args);

std::string play_usage_text();

// The table the options are parsed from, for the manual page too.
std::span<const tools::OptionSpec> play_options();

// `args` are the arguments after "play"; `set_log_level` makes the
// library's messages of that level and above reach stderr. The exit status.
int run_play(std::span<const char *const> args,
             const std::function<void(tools::LogLevel)> &set_log_level);

} // namespace softrkv::play

#endif

// The command line of softrkv play: its options in one table, from which
// it is parsed, --help is printed and the manual page is made. Nothing here
// needs alsa-lib, so the manual page and --help are the same in every build.
#ifndef SOFTRKV_TOOLS_PLAY_PLAY_OPTIONS_H
#define SOFTRKV_TOOLS_PLAY_PLAY_OPTIONS_H

#include <optional>
#include <span>
#include <string>

#include "option_table.h"

namespace softrkv::play
{

inline constexpr unsigned kDefaultLeadInMs = 200;
inline constexpr unsigned kMaxLeadInMs = 10000;

struct PlayOptions {
    std::optional<std::string> input; // none or "-": standard input
    std::string device = "iec958";
    bool channel_status = true; // append AES0..AES3 to the device string
    unsigned lead_in_ms = kDefaultLeadInMs;
    tools::TrackChoice track;
    codec_set codecs = CODEC_SET_AC3_EAC3;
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
std::span<const tools::Option<PlayOptions>> play_options();

} // namespace softrkv::play

#endif

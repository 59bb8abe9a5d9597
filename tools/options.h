// Command line of the softrkv converter.
#ifndef SOFTRKV_TOOLS_OPTIONS_H
#define SOFTRKV_TOOLS_OPTIONS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "output_file.h"

namespace softrkv::tools
{

// Which library messages reach stderr: at or above this priority.
enum class LogLevel { none, error, info, verbose };

struct Options {
    std::optional<std::string> input;  // none or "-": standard input
    std::optional<std::string> output; // none: summary only
    std::optional<std::string> pcm;    // also write the PCM silence here
    OutputFormat format = OutputFormat::wav;
    WordOrder byte_order = WordOrder::little_endian;
    std::int32_t mode = 2; // digital_raw
    LogLevel log_level = LogLevel::error;
    bool quiet = false;       // errors only: no summary, warnings or progress
    bool overwrite = false;   // replace an existing output file
    std::optional<int> track; // of a container's AC-3 / E-AC-3 tracks
    bool list_tracks = false;
    bool progress = true; // progress bar where stderr is a terminal
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was good
};

// `args` are the arguments after the program name.
ParsedOptions parse_options(std::span<const char *const> args);

std::string usage_text();

} // namespace softrkv::tools

#endif

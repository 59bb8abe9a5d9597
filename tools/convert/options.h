// Command line of the softrkv converter.
#ifndef SOFTRKV_TOOLS_OPTIONS_H
#define SOFTRKV_TOOLS_OPTIONS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "option_table.h"
#include "output_file.h"
#include "period_rule.h"
#include "softrkv.h"

namespace softrkv::tools
{

struct Options {
    std::vector<std::string> inputs;  // as given; several with output_dir
    std::optional<std::string> input; // the one converted; none or "-":
                                      // standard input
    std::optional<std::string> output_dir;
    std::optional<unsigned> jobs;      // conversions of output_dir at once
    std::optional<std::string> output; // none: summary only
    std::optional<std::string> pcm;    // also write the PCM silence here
    OutputFormat format = OutputFormat::wav;
    bool format_given = false; // else from the output's extension
    WordOrder byte_order = WordOrder::little_endian;
    std::int32_t mode = SOFTRKV_MODE_AC3_EAC3; // digital_raw
    codec_set codecs = CODEC_SET_AC3_EAC3;
    LogLevel log_level = LogLevel::error;
    bool quiet = false;     // errors only: no summary, warnings or progress
    bool overwrite = false; // replace an existing output file
    TrackChoice track;      // of a container's AC-3 / E-AC-3 tracks
    bool list_tracks = false;
    bool progress = true; // progress bar where stderr is a terminal
    bool help = false;
    bool version = false;
    // Set for each input of --output-dir: the summary in one line.
    bool one_line_summary = false;
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was good
};

// `args` are the arguments after the program name.
ParsedOptions parse_options(std::span<const char *const> args);

std::string usage_text();

// The option table, for the manual page's check.
std::span<const Option<Options>> converter_options();

// The format a file name asks for by its extension (.wav; .spdif,
// .iec61937, .raw), case aside; none for any other.
std::optional<OutputFormat> format_of_extension(std::string_view path);
// What follows the last dot of the file name; empty for none.
std::string_view extension_of(std::string_view path);

} // namespace softrkv::tools

#endif

// softrkv inspect [options] FILE|- and softrkv inspect -D DEVICE: the
// command line of the reader.
#ifndef SOFTRKV_TOOLS_INSPECT_COMMAND_H
#define SOFTRKV_TOOLS_INSPECT_COMMAND_H

#include <optional>
#include <span>
#include <string>

#include "../option_table.h"
#include "capture.h"
#include "reader.h"

namespace softrkv::inspect
{

inline constexpr int kExitWellFormed = 0;
inline constexpr int kExitAnomaly = 1; // also: no burst, unreadable input
inline constexpr int kExitUsage = 2;

struct InspectOptions {
    std::string input;                  // "-": standard input
    std::optional<std::string> extract; // "-": standard output
    OrderChoice order = OrderChoice::automatic;
    bool json = false;
    bool summary = false;   // totals and verdict only
    bool overwrite = false; // replace an existing extract file
    bool help = false;
    std::optional<std::string> device; // -D: a live capture
    unsigned rate = 48000;              // of the capture
    std::optional<std::uint64_t> frames; // --duration, in frames
};

struct ParsedInspectOptions {
    InspectOptions options;
    std::string error; // empty when the command line was good
};

// `args` are the arguments after "inspect".
ParsedInspectOptions parse_inspect_options(std::span<const char *const> args);

std::string inspect_usage();

// The option table, for the manual page's check.
std::span<const tools::OptionSpec> inspect_options();

// Runs the subcommand; returns the exit status. `open_capture` opens a
// device for -D; none where the build has no alsa-lib.
int run_inspect(std::span<const char *const> args,
                OpenCapture open_capture = nullptr);

} // namespace softrkv::inspect

#endif

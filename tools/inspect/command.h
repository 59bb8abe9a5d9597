// softrkv inspect [options] FILE|- and softrkv inspect -D DEVICE: the
// command line of the reader.
#ifndef SOFTRKV_TOOLS_INSPECT_COMMAND_H
#define SOFTRKV_TOOLS_INSPECT_COMMAND_H

#include <optional>
#include <span>
#include <string>

#include "capture.h"
#include "diagnostics.h"
#include "option_table.h"
#include "reader.h"

namespace softrkv::inspect
{

inline constexpr int kExitWellFormed = tools::kExitOk;
// Also: no burst, an unreadable input.
inline constexpr int kExitAnomaly = tools::kExitFailure;
using tools::kExitUsage;

struct InspectOptions {
    std::string input;                  // "-": standard input
    std::optional<std::string> extract; // "-": standard output
    reader::OrderChoice order = reader::OrderChoice::automatic;
    bool json = false;
    bool summary = false;   // totals and verdict only
    bool overwrite = false; // replace an existing extract file
    bool help = false;
    std::optional<std::string> device; // -D: a live capture
    unsigned rate = 48000;             // of the capture
    bool rate_given = false;
    std::optional<std::string> duration; // --duration as given
    std::optional<std::uint64_t> frames; // and in frames at the rate
};

struct ParsedInspectOptions {
    InspectOptions options;
    std::string error; // empty when the command line was good
};

// `args` are the arguments after "inspect".
ParsedInspectOptions parse_inspect_options(std::span<const char *const> args);

std::string inspect_usage();

// The option table, for the manual page's check.
std::span<const tools::Option<InspectOptions>> inspect_options();

// Runs the subcommand; returns the exit status.
int run_inspect(std::span<const char *const> args);

} // namespace softrkv::inspect

#endif

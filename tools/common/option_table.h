// The tools' command lines: each option described once, in a table from
// which glibc's getopt_long parses, --help is printed and the manual page's
// OPTIONS sections are made (a test holds softrkv.1 to them).
#ifndef SOFTRKV_TOOLS_OPTION_TABLE_H
#define SOFTRKV_TOOLS_OPTION_TABLE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace softrkv::tools
{

struct OptionSpec {
    std::string_view long_name;
    char short_name;            // '\0': none
    std::string_view value;     // what the value is ("FILE", "wav|spdif");
                                // empty: the option takes none
    std::string_view help;      // for --help; '\n' starts an indented line
    std::string_view more = {}; // the manual page adds this paragraph
};

struct CommandLine {
    std::vector<std::string> operands; // the arguments that are no option
    std::string error;                 // empty when the line was good
};

// Called for each option in command-line order with its table index and
// value (empty for an option without one); returns an error text, or empty.
using OptionHandler =
    std::function<std::string(std::size_t index, std::string_view value)>;

// `args` are the arguments after the program (or subcommand) name. Options
// and operands may come in any order; "--" ends the options.
CommandLine parse_command_line(std::span<const OptionSpec> table,
                               std::span<const char *const> args,
                               const OptionHandler &handle);

// The refusal of a second input where a command reads one; empty for one
// input or none.
std::string more_than_one_input(std::span<const std::string> operands);

// For a command that reads one input: parse_command_line, then at most one
// operand, set in `input` (left as it is where none is given). The error
// text, or empty.
std::string parse_one_input_line(std::span<const OptionSpec> table,
                                 std::span<const char *const> args,
                                 const OptionHandler &handle,
                                 std::optional<std::string> &input);

// A decimal number of digits only (no sign, no spaces) up to `max`; false
// leaves `out` as it was.
bool parse_decimal(std::string_view text, unsigned max, unsigned &out);

// The refusal of a --track value, or empty with `track` set: the converter
// and softrkv play take the same numbers.
std::string parse_track(std::string_view text, std::optional<int> &track);

// An option without a value that sets one bool field of the options to
// `Value`: an OptionHandler's step, taken as a function pointer.
template <auto Field, bool Value = true, typename Options>
std::string set_flag(Options &o, std::string_view)
{
    o.*Field = Value;
    return {};
}

// The option lines of --help.
std::string options_help(std::span<const OptionSpec> table);

// The options as man(7) paragraphs (.TP), for the OPTIONS section.
std::string options_man(std::span<const OptionSpec> table);

} // namespace softrkv::tools

#endif

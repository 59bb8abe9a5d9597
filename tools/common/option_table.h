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

#include "log_level.h"
#include "period_rule.h"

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

// What an option sets in a command's options; an error text when its value
// is not one it takes, else empty.
template <typename Options>
using OptionSetter = std::string (*)(Options &, std::string_view value);

// One row of a command's table: the option and what it sets, together, so
// that rows may be reordered or shared without rebinding anything.
template <typename Options> struct Option {
    OptionSpec description;
    OptionSetter<Options> set;
};

// The descriptions of a table's rows, in its order.
template <typename Options, std::size_t Extent>
std::vector<OptionSpec>
option_specs(std::span<const Option<Options>, Extent> table)
{
    std::vector<OptionSpec> specs;
    specs.reserve(table.size());
    for (const Option<Options> &row : table)
        specs.push_back(row.description);
    return specs;
}

// Called for each option in command-line order with the index of its
// description and its value (empty for an option without one); returns an
// error text, or empty.
using OptionHandler =
    std::function<std::string(std::size_t index, std::string_view value)>;

// `args` are the arguments after the program (or subcommand) name. Options
// and operands may come in any order; "--" ends the options.
CommandLine parse_option_specs(std::span<const OptionSpec> specs,
                               std::span<const char *const> args,
                               const OptionHandler &handle);

// Each option given sets `options` through its own row.
template <typename Options, std::size_t Extent>
CommandLine parse_command_line(std::span<const Option<Options>, Extent> table,
                               std::span<const char *const> args,
                               Options &options)
{
    return parse_option_specs(option_specs(table), args,
                              [&](std::size_t index, std::string_view value) {
                                  return table[index].set(options, value);
                              });
}

// The refusal of a second input where a command reads one; empty for one
// input or none.
std::string more_than_one_input(std::span<const std::string> operands);

// For a command that reads one input: parse_command_line, then at most one
// operand, set in `input` (left as it is where none is given). The error
// text, or empty.
template <typename Options, std::size_t Extent>
std::string parse_one_input_line(std::span<const Option<Options>, Extent> table,
                                 std::span<const char *const> args,
                                 Options &options,
                                 std::optional<std::string> &input)
{
    const CommandLine line = parse_command_line(table, args, options);
    if (!line.error.empty())
        return line.error;
    if (std::string more = more_than_one_input(line.operands); !more.empty())
        return more;
    if (!line.operands.empty())
        input = line.operands[0];
    return {};
}

// A decimal number of digits only (no sign, no spaces) up to `max`; false
// leaves `out` as it was.
bool parse_decimal(std::string_view text, unsigned max, unsigned &out);

// --track: a number among the input's AC-3 / E-AC-3 tracks, or a language
// (the first such track in it, as the container states it: "ger", "eng");
// neither given: the first track.
struct TrackChoice {
    std::optional<int> number;
    std::string language;

    bool operator==(const TrackChoice &) const = default;
};

// The refusal of a --track value, or empty with `track` set: digits are a
// number, a word of letters (and '-', as in "pt-BR") a language.
std::string parse_track(std::string_view text, TrackChoice &track);

// --codecs's value (the codecs the link takes, as mpv's --audio-spdif:
// "ac3,eac3" or "ac3") into `codecs`; an error text for any other.
std::string parse_codecs(std::string_view text, codec_set &codecs);

// An option without a value that sets one bool field of the options to
// `Value`.
template <auto Field, bool Value = true, typename Options>
std::string set_flag(Options &o, std::string_view)
{
    o.*Field = Value;
    return {};
}

// The rows every command that has them shares, each written here once: the
// option, its letter and what it sets (the fields `log_level`, `track`,
// `quiet`, `help`, and `codecs` where the link's codecs matter). Where a
// command words the help its own way it passes it.
template <typename Options>
constexpr Option<Options> verbose_option(
    std::string_view help = "show the library's messages: -v INFO, -vv "
                            "VERBOSE")
{
    return {{"verbose", 'v', "", help}, [](Options &o, std::string_view) {
                o.log_level = raised_log_level(o.log_level);
                return std::string();
            }};
}

template <typename Options>
constexpr Option<Options> log_level_option(
    std::string_view help = "lowest priority of library messages shown\n"
                            "(default error)")
{
    return {{"log-level", '\0', "none|error|info|verbose", help},
            [](Options &o, std::string_view v) {
                return parse_log_level(v, o.log_level);
            }};
}

template <typename Options>
constexpr Option<Options> track_option(std::string_view help)
{
    return {
        {"track", '\0', "N|LANG", help},
        [](Options &o, std::string_view v) { return parse_track(v, o.track); }};
}

template <typename Options>
constexpr Option<Options> codecs_option(std::string_view help,
                                        std::string_view more)
{
    return {{"codecs", '\0', "ac3,eac3|ac3", help, more},
            [](Options &o, std::string_view v) {
                return parse_codecs(v, o.codecs);
            }};
}

template <typename Options>
constexpr Option<Options> quiet_option(std::string_view help)
{
    return {{"quiet", 'q', "", help}, set_flag<&Options::quiet>};
}

template <typename Options> constexpr Option<Options> help_option()
{
    return {{"help", 'h', "", "print this help"}, set_flag<&Options::help>};
}

// The option lines of --help.
std::string options_help(std::span<const OptionSpec> specs);
template <typename Options, std::size_t Extent>
std::string options_help(std::span<const Option<Options>, Extent> table)
{
    return options_help(option_specs(table));
}

// The options as man(7) paragraphs (.TP), for the OPTIONS section.
std::string options_man(std::span<const OptionSpec> specs);
template <typename Options, std::size_t Extent>
std::string options_man(std::span<const Option<Options>, Extent> table)
{
    return options_man(option_specs(table));
}

} // namespace softrkv::tools

#endif

/*
 * Turns the converter's arguments into an Options and builds the help text, both from the kOptions
 * table. Each row pairs an option's names with a setter; parse_options() finds the row, works out
 * where its value lies and calls the setter, which returns an error text or an empty string.
 * Parsing stops at the first error. Rules that involve two options are checked after the last
 * argument, so the order of those options does not matter.
 */
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace softrkv::tools
{
namespace
{

// Takes a whole decimal number that fits 32 bits and leaves `out` alone otherwise. strtoll skips
// leading blanks and accepts a sign, so ' 5' and '+5' pass, while '1.5' fails for the text left
// over.
bool parse_int32(std::string_view text, std::int32_t &out)
{
    if (text.empty())
        return false;
    const std::string copy(text);
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would be
    // taken for a failure.
    errno = 0;
    const long long v = std::strtoll(copy.c_str(), &end, 10);
    // Text without digits leaves `end` at the start, so 'abc' fails the same test as '12x'. The
    // range is checked before the cast: 2147483648 fits a long long but not the result.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// What an option sets; an error text when its value is not one it takes.
using Setter = std::string (*)(Options &, std::string_view value);

// An empty `value` marks a flag: the parser refuses '--name=x' for it and hands its setter an
// empty view. Other setters are given a non-empty value.
struct OptionEntry {
    std::string_view long_name;
    char short_name;        // '\0': none
    std::string_view value; // what the value is, for --help; empty: no value
    Setter set;
    std::string_view help; // lines after the first are indented under it
};

std::string set_output(Options &o, std::string_view v)
{
    o.output = std::string(v);
    return {};
}

std::string set_pcm(Options &o, std::string_view v)
{
    o.pcm = std::string(v);
    return {};
}

std::string set_format(Options &o, std::string_view v)
{
    if (v == "wav")
        o.format = OutputFormat::wav;
    else if (v == "spdif")
        o.format = OutputFormat::spdif;
    else
        return "unknown format '" + std::string(v) + "' (wav or spdif)";
    return {};
}

std::string set_mode(Options &o, std::string_view v)
{
    if (!parse_int32(v, o.mode))
        return "--mode needs a whole number, not '" + std::string(v) + "'";
    return {};
}

std::string set_byte_order(Options &o, std::string_view v)
{
    if (v == "le")
        o.byte_order = WordOrder::little_endian;
    else if (v == "be")
        o.byte_order = WordOrder::big_endian;
    else
        return "unknown byte order '" + std::string(v) + "' (le or be)";
    return {};
}

std::string set_log_level(Options &o, std::string_view v)
{
    if (v == "none")
        o.log_level = LogLevel::none;
    else if (v == "error")
        o.log_level = LogLevel::error;
    else if (v == "info")
        o.log_level = LogLevel::info;
    else if (v == "verbose")
        o.log_level = LogLevel::verbose;
    else
        return "unknown log level '" + std::string(v) +
               "' (none, error, info or verbose)";
    return {};
}

// Steps up from the level set so far, so the order of options counts: from the default, -v gives
// info and -vv verbose. '-v --log-level error' ends at error, the reverse order at info.
std::string raise_log_level(Options &o, std::string_view)
{
    if (o.log_level == LogLevel::none || o.log_level == LogLevel::error)
        o.log_level = LogLevel::info;
    else
        o.log_level = LogLevel::verbose;
    return {};
}

// Options without a value that set one field.
template <bool Options::*Field, bool Value = true>
std::string set_flag(Options &o, std::string_view)
{
    // Field and value are template arguments, so each flag gets a plain function that fits Setter;
    // --no-progress clears a field that starts true.
    o.*Field = Value;
    return {};
}

std::string set_track(Options &o, std::string_view v)
{
    std::int32_t n = 0;
    if (!parse_int32(v, n) || n < 0)
        return "--track needs a track number from 0, not '" + std::string(v) +
               "'";
    o.track = n;
    return {};
}

// The help lists the rows in this order. Names must be unique, as the lookups return the first
// match. Help texts carry no indent of their own; option_help() adds it after each newline.
constexpr OptionEntry kOptions[] = {
    {"output", 'o', "FILE", set_output,
     "write the output to FILE ('-': standard output, not a\n"
     "terminal). Without -o nothing is written: the stream\n"
     "is run through the library and the summary printed."},
    {"overwrite", 'y', "", set_flag<&Options::overwrite>,
     "replace an existing output file (else refused)"},
    {"track", '\0', "N", set_track,
     "of a container (Matroska, MP4, MPEG-TS, ...), convert\n"
     "its AC-3 / E-AC-3 track N, counted from 0 in file\n"
     "order (default: the first)"},
    {"list-tracks", '\0', "", set_flag<&Options::list_tracks>,
     "print the input's audio tracks (codec, rate, channels,\n"
     "language) and exit"},
    {"format", '\0', "wav|spdif", set_format,
     "wav (default): WAVE, 2 channels, 16 bits, at the\n"
     "IEC 60958 rate the bursts need: the stream's rate\n"
     "for AC-3, four times it for E-AC-3; RF64 over 4 GiB.\n"
     "spdif: the bare burst stream, no header"},
    {"mode", '\0', "N", set_mode,
     "pass-through mode (digital_raw) of the library:\n"
     "2 AC-3 and E-AC-3 bursts (default); 1 AC-3 bursts,\n"
     "E-AC-3 periods as zeros; 0 PCM silence only, no\n"
     "bursts; any other: AC-3 bursts, nothing for E-AC-3"},
    {"pcm", '\0', "FILE", set_pcm,
     "also write the PCM silence the library returns (a WAV\n"
     "at the stream's rate with --format wav, bare 16-bit\n"
     "samples with --format spdif); not where -o writes"},
    {"byte-order", '\0', "le|be", set_byte_order,
     "16-bit words of the output little-endian, as the\n"
     "library returns them (default), or big-endian (only\n"
     "with --format spdif: a WAV is little-endian)"},
    {"verbose", 'v', "", raise_log_level,
     "show the library's messages: -v INFO, -vv VERBOSE"},
    {"log-level", '\0', "L", set_log_level,
     "none, error (default), info or verbose"},
    {"quiet", 'q', "", set_flag<&Options::quiet>,
     "errors only: no summary, warnings or progress bar"},
    {"no-progress", '\0', "", set_flag<&Options::progress, false>,
     "no progress bar (shown only when stderr is a terminal\n"
     "and the input is long)"},
    {"help", 'h', "", set_flag<&Options::help>, "this text"},
    {"version", 'V', "", set_flag<&Options::version>,
     "the version, then the library's build information"},
};

// Combinations that cannot give a right output.
std::string check_combination(const Options &o)
{
    if (o.byte_order == WordOrder::big_endian && o.format == OutputFormat::wav)
        return "--byte-order be needs --format spdif (a WAV holds "
               "little-endian words)";
    if (o.output && o.pcm && *o.output == *o.pcm)
        return "-o and --pcm both write to '" + *o.output +
               "'; give them different destinations";
    return {};
}

// Only the full name matches: '--out' is unknown, not short for '--output'. Null when there is no
// such option.
const OptionEntry *find_long(std::string_view name)
{
    for (const auto &entry : kOptions)
        if (entry.long_name == name)
            return &entry;
    return nullptr;
}

const OptionEntry *find_short(char c)
{
    for (const auto &entry : kOptions)
        if (entry.short_name != '\0' && entry.short_name == c)
            return &entry;
    return nullptr;
}

// Help lines start at this column.
constexpr std::size_t kHelpColumn = 22;

// '  -o, --output FILE' is 19 characters long and gets 3 spaces before its help; '      --format
// wav|spdif' is 24, so its help starts on the next line.
std::string option_help(const OptionEntry &entry)
{
    std::string line = "  ";
    line += entry.short_name ? std::string{'-', entry.short_name, ','} + " "
                             : std::string("    ");
    line += "--" + std::string(entry.long_name);
    if (!entry.value.empty())
        line += " " + std::string(entry.value);
    // The 2 keeps at least two spaces before the help, and keeps the subtraction below from
    // wrapping, as the line has at most 20 characters there.
    if (line.size() + 2 > kHelpColumn)
        line += "\n" + std::string(kHelpColumn, ' ');
    else
        line += std::string(kHelpColumn - line.size(), ' ');
    for (const char c : entry.help) {
        line += c;
        if (c == '\n')
            line += std::string(kHelpColumn, ' ');
    }
    return line + "\n";
}

} // namespace

// Reads the arguments once, left to right. An error returns at once with the options set so far,
// so look at `error` before using them. A repeated option sets its field again: the last -o wins.
ParsedOptions parse_options(std::span<const char *const> args)
{
    ParsedOptions r;
    Options &o = r.options;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone '-' and an empty argument both count as an input; testing empty() first keeps
        // arg[0] in range. After '--' even '-x' is an input.
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            if (o.input) {
                r.error = "more than one input given ('" + *o.input +
                          "' and '" + std::string(arg) + "')";
                return r;
            }
            o.input = std::string(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }

        const OptionEntry *entry = nullptr;
        std::optional<std::string_view> value;
        if (arg.starts_with("--")) {
            std::string_view name = arg.substr(2);
            // Only the first '=' splits, so '--output=a=b' names the file 'a=b'.
            if (const auto eq = name.find('='); eq != name.npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            entry = find_long(name);
            if (!entry) {
                r.error = "unknown option '" + std::string(arg) + "'";
                return r;
            }
            if (entry->value.empty() && value) {
                r.error = "--" + std::string(name) + " takes no value";
                return r;
            }
        } else {
            // Short options without a value may be grouped (-qv); one that
            // takes a value ends the group, with its value behind it or next.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                entry = find_short(arg[k]);
                if (!entry) {
                    r.error =
                        "unknown option '-" + std::string(1, arg[k]) + "'";
                    return r;
                }
                // In '-qofile' q is set first, then o takes 'file'. In '-qo file' the value stays
                // unset here and comes from the next argument below.
                if (!entry->value.empty()) {
                    if (k + 1 < arg.size())
                        value = arg.substr(k + 1);
                    break;
                }
                entry->set(o, {});
                // Cleared so that a group made of flags alone ends with null and its last flag is
                // not set a second time below.
                entry = nullptr;
            }
            if (!entry)
                continue;
        }
        if (entry->value.empty()) {
            entry->set(o, {});
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                r.error = "option '" + std::string(arg) + "' needs a value";
                return r;
            }
            // The next argument is taken whatever it looks like: '-o -' names standard output, '-o
            // -q' a file called '-q'. Advancing i keeps it from being read again as an argument.
            value = args[++i];
        }
        // Catches '--output=' as well as an empty next argument, so the setters need not deal with
        // empty values.
        if (value->empty()) {
            r.error = "option '" + std::string(arg) + "' needs a value";
            return r;
        }
        r.error = entry->set(o, *value);
        if (!r.error.empty())
            return r;
    }
    // Done last, so that '--byte-order be' passes whether '--format spdif' stands before or after
    // it.
    r.error = check_combination(o);
    return r;
}

// Puts the table's rows between two fixed texts. Option help is changed in the table; the rules in
// the closing text must be kept in step by hand.
std::string usage_text()
{
    std::string text = R"(Usage: softrkv [options] [INPUT]
       softrkv inspect ...   read IEC 61937 streams back (inspect --help)

Passes an AC-3 or E-AC-3 elementary stream through libsoftrkv, one frame per
call as a media framework does, and writes the IEC 61937 data bursts it
returns, ready for an S/PDIF or HDMI output.

INPUT is an AC-3 / E-AC-3 elementary stream in bitstream or word-swapped byte
order, or a container (Matroska, MP4, MPEG-TS and others libavformat reads)
holding AC-3 / E-AC-3 tracks, or '-' for standard input. Without INPUT
standard input is read, unless it is a terminal. The input is only read,
never changed.

Options:
)";
    for (const auto &entry : kOptions)
        text += option_help(entry);
    text += R"(
The output holds, in order, what the library delivers for each period of
1536 samples; at the end of the input the library is handed one more frame
header so that the last period leaves too. A warning says so when the mode
gives no bursts and the output holds nothing but a header.

A change of codec or sample rate in the input starts a new stream in a new
library instance: a WAV ends before it (exit 1, with the byte offset and
time), --format spdif goes on and the summary reports it. A WAV that cannot
be rewound (a pipe) states no sizes. SIGINT or SIGTERM finish the output
with what was converted (exit 130 or 143). A failed write removes the
incomplete file.

Exit status: 0 done; 1 input or output error, no AC-3 / E-AC-3 frame found,
or a WAV cut at a stream change; 2 bad command line; 130 / 143 interrupted.
)";
    return text;
}

} // namespace softrkv::tools

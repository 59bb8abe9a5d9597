/*
 * Turns a table of option descriptions into a getopt_long scan, the --help lines and roff
 * paragraphs for a manual page. The scan encodes a row's position in the value getopt_long
 * returns, turns that value or a short letter back into an index, and passes index and value to
 * the caller's handler. The value parsers report through a text, empty on success, and assign
 * their result only then. A scan works through getopt's process-wide variables, so two must not
 * run at once.
 */
#include "option_table.h"

#include <algorithm>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <getopt.h>

namespace softrkv::tools
{
namespace
{

// getopt_long's value for table entry i; above every char.
constexpr int kLongBase = 1000;

// Takes either a returned value or `optopt`, which use the same coding: 1002 gives "--" and the
// long name of row 2, 'v' gives "-v".
std::string option_name(std::span<const OptionSpec> table, int code)
{
    if (code >= kLongBase &&
        static_cast<std::size_t>(code - kLongBase) < table.size())
        return "--" + std::string(table[code - kLongBase].long_name);
    return std::string{'-', static_cast<char>(code)};
}

int short_index(std::span<const OptionSpec> table, int c)
{
    // Rows without a letter hold '\0' and are skipped, so that a `c` of 0 matches none of them.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].short_name != '\0' && table[i].short_name == c)
            return static_cast<int>(i);
    return -1;
}

// Text for roff: backslashes and hyphens escaped, no line taken as a
// request.
std::string roff(std::string_view text)
{
    std::string out;
    bool line_start = true;
    for (const char c : text) {
        // "\&" prints nothing but takes the first place on the line, so the dot or quote behind it
        // is plain text.
        if (line_start && (c == '.' || c == '\''))
            out += "\\&";
        line_start = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// "FILE" in italics; "wav|spdif" as words in bold.
std::string roff_value(std::string_view value)
{
    // One character other than an upper-case letter, '|' included, selects the bold form.
    bool placeholder = true;
    for (const char c : value)
        placeholder =
            placeholder && (std::isupper(static_cast<unsigned char>(c)) != 0);
    if (placeholder)
        return "\\fI" + roff(value) + "\\fR";
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = value.find('|', start);
        // For the last word `bar` is npos; the huge count left by the subtraction is cut by substr
        // to the rest of the text.
        out += "\\fB" + roff(value.substr(start, bar - start)) + "\\fR";
        if (bar == std::string_view::npos)
            return out;
        out += '|';
        start = bar + 1;
    }
}

// One paragraph: the table's line breaks are for a terminal only.
std::string joined(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c == '\n')
            c = ' ';
    return out;
}

// Help lines start at this column.
constexpr std::size_t kHelpColumn = 22;

} // namespace

CommandLine parse_option_specs(std::span<const OptionSpec> table,
                               std::span<const char *const> args,
                               const OptionHandler &handle)
{
    CommandLine r;
    std::vector<std::string> names; // getopt_long keeps pointers to them
    // Reserved in full, because growing the vector would move the strings, and the pointers
    // already put in `longs` would dangle.
    names.reserve(table.size());
    std::vector<option> longs;
    std::string shorts = ":"; // ':' for a missing value, '?' for the rest
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionSpec &o = table[i];
        names.emplace_back(o.long_name);
        const int has_arg = o.value.empty() ? no_argument : required_argument;
        longs.push_back({names.back().c_str(), has_arg, nullptr,
                         kLongBase + static_cast<int>(i)});
        if (o.short_name != '\0') {
            shorts += o.short_name;
            // A letter with a value is followed by ':': rows 'v' without a value and 'o' with one
            // give ":vo:".
            if (has_arg == required_argument)
                shorts += ':';
        }
    }
    // getopt_long finds the end of the array by this zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt_long reorders the pointers, never the strings.
    std::vector<char *> argv;
    // The scan starts behind argv[0], so a program name has to stand there.
    argv.push_back(const_cast<char *>("softrkv"));
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);

    // In glibc 0, unlike 1, also resets the position inside a group of letters such as "-vq" left
    // by a scan that ended early.
    optind = 0; // a fresh scan, also when called again
    opterr = 0; // the errors are ours to word
    for (;;) {
        const int c = getopt_long(argc, argv.data(), shorts.c_str(),
                                  longs.data(), nullptr);
        if (c == -1)
            break;
        if (c == ':') {
            r.error =
                "option '" + option_name(table, optopt) + "' needs a value";
            return r;
        }
        if (c == '?') {
            // `optopt` tells the cases apart: a long option's own value when it was given "=value"
            // but takes none, the letter when that is unknown, 0 when a long name matches no row.
            if (optopt >= kLongBase)
                r.error = option_name(table, optopt) + " takes no value";
            else if (optopt != 0)
                r.error = "unknown option '" + option_name(table, optopt) + "'";
            else {
                // An unknown long option: as given, less any "=value".
                const std::string_view arg =
                    argv[static_cast<std::size_t>(optind) - 1];
                r.error = "unknown option '" +
                          std::string(arg.substr(0, arg.find('='))) + "'";
            }
            return r;
        }
        const int index =
            c >= kLongBase ? c - kLongBase : short_index(table, c);
        if (index < 0) {
            r.error = "unknown option '" + option_name(table, c) + "'";
            return r;
        }
        const OptionSpec &o = table[static_cast<std::size_t>(index)];
        const std::string_view value = optarg && !o.value.empty()
                                           ? std::string_view(optarg)
                                           : std::string_view();
        // getopt_long accepts "--name=" and an empty next argument as values; both are refused
        // here like a missing one.
        if (!o.value.empty() && value.empty()) {
            r.error = "option '" + option_name(table, c) + "' needs a value";
            return r;
        }
        // The first error ends the scan: options handled before it stay set, and `operands` stays
        // empty.
        r.error = handle(static_cast<std::size_t>(index), value);
        if (!r.error.empty())
            return r;
    }
    // By now getopt_long has moved the operands behind the options, in their own order: "a -v b"
    // leaves "a" and "b" from `optind` on.
    for (int i = optind; i < argc; ++i)
        r.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    return r;
}

bool parse_decimal(std::string_view text, unsigned max, unsigned &out)
{
    // strtoull alone would skip leading spaces and take a sign, turning "-1" into a huge number.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    const std::string copy(text);
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(copy.c_str(), &end, 10);
    // Catches, in turn, a number too large for strtoull, trailing text as in "12a", and a value
    // over `max`, before the cast could cut it.
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    out = static_cast<unsigned>(v);
    return true;
}

std::string parse_log_level(std::string_view text, LogLevel &level)
{
    if (text == "none")
        level = LogLevel::none;
    else if (text == "error")
        level = LogLevel::error;
    else if (text == "info")
        level = LogLevel::info;
    else if (text == "verbose")
        level = LogLevel::verbose;
    else
        return "unknown log level '" + std::string(text) +
               "' (none, error, info or verbose)";
    return {};
}

// Options apply in command-line order: "--log-level none -v" ends at info, "-v --log-level none"
// at none.
LogLevel raised_log_level(LogLevel level)
{
    return level == LogLevel::none || level == LogLevel::error
               ? LogLevel::info
               : LogLevel::verbose;
}

// Whole strings are compared, so "eac3" alone is refused.
std::string parse_codecs(std::string_view text, codec_set &codecs)
{
    // A set, in either order; a link that takes E-AC-3 takes AC-3 too.
    if (text == "ac3,eac3" || text == "eac3,ac3")
        codecs = CODEC_SET_AC3_EAC3;
    else if (text == "ac3")
        codecs = CODEC_SET_AC3;
    else
        return "--codecs takes ac3,eac3 (HDMI) or ac3 (optical S/PDIF), not '" +
               std::string(text) + "'";
    return {};
}

std::string parse_track(std::string_view text, TrackChoice &track)
{
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (!text.empty() && letter(text.front()) &&
        std::all_of(text.begin(), text.end(),
                    [&](char c) { return letter(c) || c == '-'; })) {
        // Both fields are assigned, here and for a number, so a later --track fully replaces an
        // earlier one.
        track = {std::nullopt, std::string(text)};
        return {};
    }
    unsigned n = 0;
    // INT_MAX as the limit makes the cast to int below exact. Mixed text such as "ger2" or "-ger"
    // also ends up here and is refused.
    if (!parse_decimal(text, INT_MAX, n))
        return "--track needs a track number from 0, not '" +
               std::string(text) + "'";
    track = {static_cast<int>(n), {}};
    return {};
}

std::string more_than_one_input(std::span<const std::string> operands)
{
    if (operands.size() < 2)
        return {};
    return "more than one input given ('" + operands[0] + "' and '" +
           operands[1] + "')";
}

std::string options_help(std::span<const OptionSpec> table)
{
    std::string text;
    for (const OptionSpec &o : table) {
        std::string line = "  ";
        // Four spaces stand in for "-v, ", so that the long names line up.
        line += o.short_name ? std::string{'-', o.short_name, ','} + " "
                             : std::string("    ");
        line += "--" + std::string(o.long_name);
        if (!o.value.empty())
            line += " " + std::string(o.value);
        // At least two spaces must part option and help. "  -v, --verbose" has 15 characters and
        // gets 7 more; past 20 characters the help starts on the next line.
        if (line.size() + 2 > kHelpColumn)
            line += "\n" + std::string(kHelpColumn, ' ');
        else
            line += std::string(kHelpColumn - line.size(), ' ');
        for (const char c : o.help) {
            line += c;
            if (c == '\n')
                line += std::string(kHelpColumn, ' ');
        }
        text += line + "\n";
    }
    return text;
}

std::string options_man(std::span<const OptionSpec> table)
{
    std::string text;
    for (const OptionSpec &o : table) {
        text += ".TP\n";
        const std::string long_name = "\\-\\-" + roff(o.long_name);
        // .BR sets its arguments alternately bold and roman and joins them without spaces, so the
        // space before the value lies inside the quotes.
        const std::string value =
            o.value.empty() ? "" : " \" " + roff_value(o.value) + "\"";
        // .TP takes the next line as the paragraph's tag, so the names must come directly after
        // it, on one line, and the help below them.
        if (o.short_name)
            text += ".BR \\-" + std::string(1, o.short_name) + " \", \" " +
                    long_name + value + "\n";
        else if (!o.value.empty())
            text += ".BR " + long_name + value + "\n";
        else
            text += ".B " + long_name + "\n";
        std::string help = joined(o.help);
        if (!help.empty())
            help[0] = static_cast<char>(
                std::toupper(static_cast<unsigned char>(help[0])));
        // "print this help" becomes "Print this help."; a full stop already there is not doubled.
        text += roff(help) + (help.ends_with('.') ? "" : ".") + "\n";
        if (!o.more.empty())
            text += roff(o.more) + "\n";
    }
    return text;
}

} // namespace softrkv::tools

#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace softrkv::tools
{
namespace
{

bool parse_int32(std::string_view text, std::int32_t &out)
{
    if (text.empty())
        return false;
    const std::string copy(text);
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

std::string apply(Options &o, std::string_view name, std::string_view value)
{
    if (name == "output") {
        o.output = std::string(value);
    } else if (name == "pcm") {
        o.pcm = std::string(value);
    } else if (name == "format") {
        if (value == "wav")
            o.format = OutputFormat::wav;
        else if (value == "spdif")
            o.format = OutputFormat::spdif;
        else
            return "unknown format '" + std::string(value) + "' (wav or spdif)";
    } else if (name == "mode") {
        if (!parse_int32(value, o.mode))
            return "--mode needs a whole number, not '" + std::string(value) +
                   "'";
    } else if (name == "byte-order") {
        if (value == "le")
            o.byte_order = WordOrder::little_endian;
        else if (value == "be")
            o.byte_order = WordOrder::big_endian;
        else
            return "unknown byte order '" + std::string(value) + "' (le or be)";
    } else if (name == "log-level") {
        if (value == "none")
            o.log_level = LogLevel::none;
        else if (value == "error")
            o.log_level = LogLevel::error;
        else if (value == "info")
            o.log_level = LogLevel::info;
        else if (value == "verbose")
            o.log_level = LogLevel::verbose;
        else
            return "unknown log level '" + std::string(value) +
                   "' (none, error, info or verbose)";
    }
    return {};
}

bool takes_value(std::string_view name)
{
    return name == "output" || name == "pcm" || name == "format" ||
           name == "mode" || name == "byte-order" || name == "log-level";
}

void raise_log_level(Options &o)
{
    if (o.log_level == LogLevel::none || o.log_level == LogLevel::error)
        o.log_level = LogLevel::info;
    else
        o.log_level = LogLevel::verbose;
}

} // namespace

ParsedOptions parse_options(std::span<const char *const> args)
{
    ParsedOptions r;
    Options &o = r.options;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view name;
        std::optional<std::string_view> value;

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
        if (arg.starts_with("--")) {
            name = arg.substr(2);
            if (const auto eq = name.find('='); eq != name.npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            if (name == "help" || name == "version" || name == "quiet" ||
                name == "no-progress" || name == "verbose") {
                if (value) {
                    r.error = "--" + std::string(name) + " takes no value";
                    return r;
                }
                if (name == "help")
                    o.help = true;
                else if (name == "version")
                    o.version = true;
                else if (name == "quiet")
                    o.quiet = true;
                else if (name == "no-progress")
                    o.progress = false;
                else
                    raise_log_level(o);
                continue;
            }
            if (!takes_value(name)) {
                r.error = "unknown option '" + std::string(arg) + "'";
                return r;
            }
        } else {
            // Short options: -h, -q and -v may be grouped; -o takes a value.
            std::size_t k = 1;
            for (; k < arg.size(); ++k) {
                const char c = arg[k];
                if (c == 'h')
                    o.help = true;
                else if (c == 'q')
                    o.quiet = true;
                else if (c == 'v')
                    raise_log_level(o);
                else if (c == 'o')
                    break;
                else {
                    r.error = "unknown option '-" + std::string(1, c) + "'";
                    return r;
                }
            }
            if (k == arg.size())
                continue;
            name = "output";
            if (k + 1 < arg.size())
                value = arg.substr(k + 1);
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                r.error = "option '" + std::string(arg) + "' needs a value";
                return r;
            }
            value = args[++i];
        }
        if (value->empty()) {
            r.error = "option '" + std::string(arg) + "' needs a value";
            return r;
        }
        r.error = apply(o, name, *value);
        if (!r.error.empty())
            return r;
    }
    return r;
}

std::string usage_text()
{
    return R"(Usage: softrkv [options] [INPUT]
       softrkv inspect ...   read IEC 61937 streams back (inspect --help)

Passes an AC-3 or E-AC-3 elementary stream through libsoftrkv, one frame per
call, and writes the IEC 61937 data bursts it returns.

INPUT is an AC-3 / E-AC-3 file in bitstream or word-swapped byte order, or
'-' for standard input. Without INPUT the bundled sample (a few seconds of
E-AC-3 5.1) is converted. The input is only read, never changed.

Options:
  -o, --output FILE   write the output to FILE ('-': standard output).
                      Without -o nothing is written: the stream is run
                      through the library and only the summary is printed.
      --format wav    RIFF WAVE, 2 channels, 16 bits, at the IEC 60958 rate
                      the bursts need: the stream's rate for AC-3, four
                      times it for E-AC-3 (default)
      --format spdif  the bare burst stream, no header
      --mode N        pass-through mode (digital_raw) of the library:
                      0 PCM silence only, 1 AC-3 bursts only, 2 AC-3 and
                      E-AC-3 bursts (default 2); other values are passed on
      --pcm FILE      also write the PCM silence the library returns (a WAV
                      at the stream's rate with --format wav, bare 16-bit
                      samples with --format spdif)
      --byte-order le|be
                      16-bit words of the output little-endian, as the
                      library returns them (default), or big-endian
  -v, --verbose       show the library's messages: -v INFO, -vv VERBOSE
      --log-level L   none, error (default), info or verbose
  -q, --quiet         no summary
      --no-progress   no progress bar (shown only when stderr is a terminal
                      and the input is long)
  -h, --help          this text
      --version       the library's build information

Output holds exactly the raw areas the library delivers, one per period, in
order. A period without raw output (mode 0, or E-AC-3 with a mode other than
1 and 2) adds nothing; mode 1 gives E-AC-3 periods of 6144 zero bytes. The
library emits a period when the next frame arrives, so the stream's last
period is never output. A WAV over 4 GiB states the largest size a RIFF
header can hold.

Exit status: 0 done, 1 input or output error or no AC-3 / E-AC-3 frame
found, 2 bad command line.
)";
}

} // namespace softrkv::tools

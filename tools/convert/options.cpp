/*
 * Turns the converter's argument words into filled-in options or one message saying what is wrong.
 * A table ties each option's spelling and help to a setter, and parse_command_line is given that
 * table together with the options to fill. The rules between options are checked only after the
 * whole line is read, so they do not depend on the order in which options were typed. Setters and
 * the final check share one convention: an empty string means success, anything else is the error
 * text. The same table supplies the option list of the help text.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <sys/stat.h>

namespace softrkv::tools
{
namespace
{

// Takes a decimal number that fills the whole text and fits 32 bits. A sign is accepted, so "-1"
// passes and "5x" does not. `out` is written only on success, so a refused value leaves the
// caller's default in place.
bool parse_int32(std::string_view text, std::int32_t &out)
{
    // strtoll would convert nothing and leave `end` on the terminator, so an empty text would pass
    // the test below as 0.
    if (text.empty())
        return false;
    // A string_view need not end in a NUL, which strtoll relies on to stop.
    const std::string copy(text);
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success; a value left from an
    // earlier call would refuse a good number.
    errno = 0;
    const long long v = std::strtoll(copy.c_str(), &end, 10);
    // errno catches what overflows long long, the two bounds what only overflows 32 bits:
    // 3000000000 converts without error but lies above 2147483647.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// The name is stored unexamined; check_combination judges it once --format and --pcm are known
// too.
std::string set_output(Options &o, std::string_view v)
{
    o.output = std::string(v);
    return {};
}

std::string set_output_dir(Options &o, std::string_view v)
{
    o.output_dir = std::string(v);
    return {};
}

std::string set_jobs(Options &o, std::string_view v)
{
    unsigned n = 0;
    // Zero is within the upper limit handed to parse_decimal, so it needs a test of its own.
    // `jobs` stays unset on refusal.
    if (!parse_decimal(v, 4096, n) || n == 0)
        return "--jobs needs a number of conversions from 1 to 4096, not '" +
               std::string(v) + "'";
    o.jobs = n;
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
    // Reached only for a known name. It keeps check_combination from replacing the choice:
    // --format spdif with -o x.wav writes the bare burst stream into x.wav.
    o.format_given = true;
    return {};
}

std::string set_mode(Options &o, std::string_view v)
{
    // No range is imposed beyond 32 bits, because the help gives a meaning to every other number
    // as well. Parsing straight into the option is fine since a failure leaves it untouched.
    if (!parse_int32(v, o.mode))
        return "--mode needs a whole number, not '" + std::string(v) + "'";
    return {};
}

// Whether big-endian suits the format cannot be told here, as --format or -o may still follow on
// the line.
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

// Each option once, with what it sets: getopt_long, --help and the manual
// page read this.
constexpr Option<Options> kOptions[] = {
    {{"output", 'o', "FILE",
      "write the output to FILE ('-': standard output, not a\n"
      "terminal). Without -o nothing is written: the stream\n"
      "is run through the library and the summary printed",
      "Its format follows the extension when --format is not given: .wav is "
      "a WAV; .spdif, .iec61937 and .raw are the bare burst stream; any "
      "other extension is refused (a name without one, such as /dev/null, "
      "is a WAV)."},
     set_output},
    {{"output-dir", '\0', "DIR",
      "convert each INPUT (several may be given) to\n"
      "DIR/<its name without extension>.wav, or .spdif with\n"
      "--format spdif; one summary line per input",
      "DIR and its missing parents are made when absent. Not with -o or "
      "--pcm, nor standard input; two inputs that would give one output name "
      "are refused. The exit status is the worst of the inputs'."},
     set_output_dir},
    {{"jobs", 'j', "N",
      "with --output-dir, convert N inputs at once (default:\n"
      "the online CPUs, at most one per input)",
      "Each conversion runs in a process of its own and writes what a run on "
      "its input alone writes; each input's lines are printed whole and in "
      "the order of the inputs, whatever finishes first. SIGINT or SIGTERM "
      "stop every conversion, each finishing its output; inputs not started "
      "are left. -j 1 converts one input after the other."},
     set_jobs},
    {{"overwrite", 'y', "", "replace an existing output file (else refused)",
      "Without it an existing regular file is refused; devices such as "
      "/dev/null are written to."},
     set_flag<&Options::overwrite>},
    track_option<Options>(
        "of a container (Matroska, MP4, MPEG-TS, ...), convert\n"
        "its AC-3 / E-AC-3 track N, counted from 0 in file\n"
        "order, or the first in language LANG (ger, eng, as\n"
        "the container states it; default: the first)"),
    {{"list-tracks", '\0', "",
      "print the input's audio tracks (codec, rate, channels,\n"
      "language, default flag, title) and exit"},
     set_flag<&Options::list_tracks>},
    codecs_option<Options>(
        "the codecs the receiver's link takes: ac3,eac3\n"
        "(default; HDMI) or ac3 (optical S/PDIF): an E-AC-3\n"
        "stream then passes as its AC-3 core alone",
        "With ac3 the E-AC-3 frames beside an AC-3 core are dropped before "
        "the library and the core leaves in AC-3 bursts at the stream's rate; "
        "an E-AC-3 stream without a core is refused, naming the input's AC-3 "
        "tracks."),
    {{"format", '\0', "wav|spdif",
      "how the output is written. wav (default): WAVE, 2\n"
      "channels, 16 bits, at the IEC 60958 rate the bursts\n"
      "need: the stream's rate for AC-3, four times it for\n"
      "E-AC-3; RF64 over 4 GiB. spdif: the bare burst\n"
      "stream, no header. Without --format, from the\n"
      "extension of -o (.wav; .spdif, .iec61937, .raw;\n"
      "another is refused), else wav",
      "A WAV header holds a 28-byte JUNK chunk, so data start at byte 80; "
      "past 4 GiB the header is rewritten as RF64 with a ds64 chunk in that "
      "room. Where the output cannot be rewound (a pipe) both sizes are "
      "FFFFFFFF, which readers take as \"to the end\"; the header leaves "
      "with the first period, so that it states the rate that period "
      "settled."},
     set_format},
    {{"mode", '\0', "N",
      "pass-through mode (digital_raw) of the library:\n"
      "2 AC-3 and E-AC-3 bursts (default); 1 AC-3 bursts,\n"
      "E-AC-3 periods as zeros; 0 PCM silence only, no\n"
      "bursts; any other: AC-3 bursts, nothing for E-AC-3",
      "A warning says so when the output holds nothing but a header."},
     set_mode},
    {{"pcm", '\0', "FILE",
      "also write the PCM silence the library returns (a WAV\n"
      "at the stream's rate with --format wav, bare 16-bit\n"
      "samples with --format spdif); not where -o writes"},
     set_pcm},
    {{"byte-order", '\0', "le|be",
      "16-bit words of the output little-endian, as the\n"
      "library returns them (default), or big-endian (only\n"
      "with --format spdif: a WAV is little-endian)"},
     set_byte_order},
    verbose_option<Options>(),
    log_level_option<Options>(),
    quiet_option<Options>("errors only: no summary, warnings or progress bar"),
    {{"no-progress", '\0', "",
      "no progress bar (shown only when stderr is a terminal\n"
      "and the input is long)",
      "Long: a file of at least 16 MiB."},
     set_flag<&Options::progress, false>},
    help_option<Options>(),
    {{"version", 'V', "", "the version, then the library's build information"},
     set_flag<&Options::version>},
};

// A pipe or device already there takes what it is given, whatever its name.
bool is_device(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a device counts as one. A path where nothing
    // exists yet gives false, and its extension is then judged.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

// Combinations that cannot give a right output.
std::string check_combination(Options &o)
{
    if (!o.output_dir)
        if (std::string more = more_than_one_input(o.inputs); !more.empty()) {
            // `softrkv in.ac3 out.wav`, as sox takes it.
            struct stat st;
            // The -o hint is given only when the second name does not exist, as it then looks like
            // a meant output. If both files exist they are taken for two inputs and --output-dir
            // is suggested. errno is read right after the failed stat, before another call can
            // change it.
            if (o.inputs.size() == 2 && !o.output &&
                ::stat(o.inputs[1].c_str(), &st) != 0 && errno == ENOENT)
                return more + "; to write " + o.inputs[1] + ", use -o " +
                       o.inputs[1];
            return more + "; --output-dir DIR converts several";
        }
    if (o.jobs && !o.output_dir)
        return "--jobs converts the inputs of --output-dir at once; not "
               "without it";
    if (o.output_dir) {
        // Output names are derived from the inputs here, so a single fixed destination would have
        // to serve several conversions.
        if (o.output || o.pcm)
            return std::string("--output-dir names the outputs itself; not "
                               "with ") +
                   (o.output ? "-o" : "--pcm");
        if (o.inputs.empty())
            return "--output-dir needs at least one INPUT";
        // "-" has no file name from which an output name could be made.
        for (const auto &in : o.inputs)
            if (in == "-")
                return "--output-dir needs named inputs, not standard input";
    }
    // Without operands `input` stays unset, which convert() takes as standard input. Several
    // operands get this far only with --output-dir and stay in `inputs`.
    if (o.inputs.size() == 1)
        o.input = o.inputs[0];
    if (!o.format_given && o.output) {
        // x.spdif selects the burst stream and x.mp3 is refused, unless a device or pipe of that
        // name exists. A name without an extension keeps the default, WAV.
        if (const auto f = format_of_extension(*o.output))
            o.format = *f;
        else if (const auto ext = extension_of(*o.output);
                 !ext.empty() && !is_device(*o.output))
            return "-o " + *o.output + ": softrkv writes no ." +
                   std::string(ext) +
                   " files, only .wav (a WAV) and .spdif, .iec61937 or .raw "
                   "(the bare burst stream); --format wav|spdif writes either "
                   "under any name";
    }
    // Has to come after the extension has settled the format: --byte-order be with -o x.spdif
    // passes, but without -o or --format the format is still WAV and is refused.
    if (o.byte_order == WordOrder::big_endian && o.format == OutputFormat::wav)
        return "--byte-order be needs --format spdif (a WAV holds "
               "little-endian words)";
    // Compares the spelling alone, so a.wav and ./a.wav pass; check_outputs compares where the
    // names lead when the run starts.
    if (o.output && o.pcm && *o.output == *o.pcm)
        return "-o and --pcm both write to '" + *o.output +
               "'; give them different destinations";
    return {};
}

} // namespace

// Callers must look at `error` first: after a refusal the options may be only partly filled.
ParsedOptions parse_options(std::span<const char *const> args)
{
    ParsedOptions r;
    const CommandLine line =
        parse_command_line(std::span(kOptions), args, r.options);
    r.error = line.error;
    // Checking combinations on a half-read line could report a second, misleading error in place
    // of the first.
    if (!r.error.empty())
        return r;
    // check_combination reads the operands from the options, so they are stored before it runs.
    r.options.inputs = line.operands;
    r.error = check_combination(r.options);
    return r;
}

std::span<const Option<Options>> converter_options()
{
    // The table has static storage, so the span stays valid for the whole run.
    return kOptions;
}

// The result is a view into `path` and lives no longer than the text behind it.
std::string_view extension_of(std::string_view path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: in out.d/name the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string_view::npos ||
        (slash != std::string_view::npos && dot < slash))
        return {};
    // a.tar.wav gives "wav"; a name ending in a dot gives an empty view, the same as no dot.
    return path.substr(dot + 1);
}

std::optional<OutputFormat> format_of_extension(std::string_view path)
{
    std::string ext(extension_of(path));
    if (ext.empty())
        return std::nullopt;
    // Lowers a copy, so OUT.WAV matches too. The cast matters because tolower is undefined for
    // negative values, which a plain char above 127 can have.
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "wav")
        return OutputFormat::wav;
    if (ext == "spdif" || ext == "iec61937" || ext == "raw")
        return OutputFormat::spdif;
    return std::nullopt;
}

std::string usage_text()
{
    std::string text = R"(Usage: softrkv [options] [INPUT]
       softrkv --output-dir DIR [options] INPUT...
       softrkv inspect ...   read IEC 61937 streams back (inspect --help)
       softrkv play ...      play to an S/PDIF or HDMI output (play --help)

Passes an AC-3 or E-AC-3 elementary stream through libsoftrkv, one frame per
call as a media framework does, and writes the IEC 61937 data bursts it
returns, ready for an S/PDIF or HDMI output.

INPUT is an AC-3 / E-AC-3 elementary stream in bitstream or word-swapped byte
order, or a container (Matroska, MP4, MPEG-TS and others libavformat reads)
holding AC-3 / E-AC-3 tracks, or '-' for standard input. Without INPUT
standard input is read, unless it is a terminal. The input is only read,
never changed. An input that is already IEC 61937 (a burst stream, or a WAV
of bursts) is refused: softrkv inspect reads it.

Options:
)";
    // Taken from the table, so a new entry there appears in the help without an edit here.
    text += options_help(std::span(kOptions));
    // The exit codes below are plain text, to be kept in step by hand with what the converter
    // returns.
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
With --output-dir, the worst of the inputs'.
)";
    return text;
}

} // namespace softrkv::tools

/*
 * Turns the command line into one InspectOptions, then reads either a file, standard input or a
 * live capture and returns the exit status. Rules that span several options are checked once the
 * whole line is parsed, so options may come in any order. Both kinds of run open the extract
 * output before the stream is read, let read_stream push its findings into a CommandSink, derive a
 * status from the summary and leave the last word to finish_outputs, which can only worsen it. The
 * report and the extracted frames never share standard output: when the extract takes it, the
 * report moves to stderr.
 */
#include "command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "container_probe.h"
#include "diagnostics.h"
#include "frames.h"
#include "input_fd.h"
#include "live_report.h"
#include "option_table.h"
#include "output_file.h"
#include "report.h"

namespace softrkv::inspect
{

// What the stream reader found (../common/reader.h).
using reader::Anomaly;
using reader::BurstReport;
using reader::ContainerInfo;
using reader::HeaderResult;
using reader::Input;
using reader::OrderChoice;
using reader::read_frame_header;
using reader::read_stream;
using reader::ReadOptions;
using reader::Sink;
using reader::Summary;
namespace
{

// A descriptor as the reader's input that can be probed first: head() takes bytes off the
// descriptor and keeps them, and read() hands them out again before it reads on. This works
// without seeking, so a pipe on standard input can be probed too. The descriptor is not owned;
// run_inspect closes it.
class FdInput : public Input
{
  public:
    explicit FdInput(int fd) : fd_(fd)
    {
    }
    long read(std::span<std::uint8_t> buf) override
    {
        // Kept bytes come first. One call serves either the kept head or the descriptor, never
        // both, so a read that crosses the boundary comes back short. With 100 kept bytes and a
        // 64-byte buffer the calls return 64, then 36, and the next one reads the descriptor.
        if (head_used_ < head_.size()) {
            const std::size_t n =
                std::min(buf.size(), head_.size() - head_used_);
            std::memcpy(buf.data(), head_.data() + head_used_, n);
            head_used_ += n;
            return static_cast<long>(n);
        }
        return tools::read_fd(fd_, buf, error_);
    }
    // The first `n` bytes (fewer where the input is shorter), read again
    // by read().
    std::span<const std::uint8_t> head(std::size_t n)
    {
        // Call this before the first read(): it refills head_ from the start but leaves head_used_
        // alone, so a call after some replay would skip bytes.
        head_.resize(n);
        std::size_t have = 0;
        // A pipe may deliver less than asked, so reading goes on until the head is full or the
        // input ends.
        while (have < n) {
            const long got = tools::read_fd(
                fd_, std::span(head_.data() + have, n - have), error_);
            // An error ends the probe just as the end of input does. The bytes already gathered
            // stay valid, and read() goes back to the descriptor once they are used up.
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        // Cut to what arrived, or read() would replay the zero padding of the resize as input.
        head_.resize(have);
        return head_;
    }
    // The value is passed to strerror, so it is an errno kept apart from the global one, which a
    // later close could change.
    int error() const
    {
        return error_;
    }

  private:
    int fd_;
    int error_ = 0;
    std::vector<std::uint8_t> head_;
    // Bytes of head_ already replayed; it never exceeds head_.size().
    std::size_t head_used_ = 0;
};

// What an input that is no IEC 61937 stream at all is ("a Matroska file",
// "an AC-3 elementary stream"); empty for anything the reader reads.
std::string not_iec61937(std::span<const std::uint8_t> head)
{
    // WAV is let through because it is a container the reader can unwrap; any other recognised
    // container is named and refused.
    const tools::Container c = tools::detect_container(head);
    if (c != tools::Container::none && c != tools::Container::wav)
        return tools::container_text(c);
    // A frame at the very start, in either byte order: the stream before
    // conversion (a burst stream starts with a preamble or silence).
    if (head.size() < 2)
        return {};
    // Work on a copy: the span points into the input's own head_, which must be replayed
    // unswapped.
    std::vector<std::uint8_t> frame(head.begin(), head.end());
    // The sync word 0B 77 seen as 77 0B means 16-bit words in the other byte order. Swapping each
    // pair lets the one header parser handle both; an odd last byte stays as it is.
    if (frame[0] == 0x77 && frame[1] == 0x0B)
        for (std::size_t i = 0; i + 1 < frame.size(); i += 2)
            std::swap(frame[i], frame[i + 1]);
    // The whole header must parse, not just the sync word, before the input is refused. A damaged
    // header therefore passes on to the stream reader.
    const HeaderResult r = read_frame_header(frame);
    if (!r.header)
        return {};
    return r.header->eac3 ? "an E-AC-3 elementary stream"
                          : "an AC-3 elementary stream";
}

// The report, with the carried frames written to the extract file beside
// it.
class CommandSink : public Sink
{
  public:
    // Takes ownership of the report, but `extract` stays the caller's, must outlive the sink, and
    // is null when no extraction was asked for.
    CommandSink(std::unique_ptr<Sink> report, tools::OutputFile *extract)
        : report_(std::move(report)), extract_(extract)
    {
    }
    void container(const ContainerInfo &c) override
    {
        report_->container(c);
    }
    void burst(const BurstReport &b) override
    {
        report_->burst(b);
    }
    void anomaly(const Anomaly &a) override
    {
        report_->anomaly(a);
    }
    void preamble(std::uint64_t offset, int data_type) override
    {
        report_->preamble(offset, data_type);
    }
    void scanned(std::uint64_t from,
                 std::span<const std::uint8_t> bytes) override
    {
        report_->scanned(from, bytes);
    }
    // After a failed write nothing more is tried; close() reports it.
    void frame(std::span<const std::uint8_t> bytes) override
    {
        // The message is dropped here on purpose of the rule above; only the flag matters, and it
        // stops later frames from being appended after a gap.
        std::string error;
        if (extract_ && !extract_failed_)
            extract_failed_ = !extract_->write(bytes, error);
    }
    void finish(const Summary &s) override
    {
        report_->finish(s);
    }

  private:
    std::unique_ptr<Sink> report_;
    tools::OutputFile *extract_;
    bool extract_failed_ = false;
};

void fail(const std::string &message)
{
    tools::kInspectDiagnostics.fail(message);
}

// The verdict's status once the outputs are done: extracted frames that
// could not be closed or a report that could not be written make it an
// anomaly.
int finish_outputs(const InspectOptions &o, tools::OutputFile &extract,
                   std::FILE *report_out, int status)
{
    // Called after read_stream has returned, so that no frame or report line can follow. The
    // status passed in is only ever replaced by kExitAnomaly, and both outputs are checked even if
    // the first one fails.
    std::string error;
    if (o.extract && !extract.close(error)) {
        fail(error);
        status = kExitAnomaly;
    }
    // Report text may still sit in the stdio buffer, so a full disk can show up only at the flush.
    // ferror catches a write that failed earlier even where this flush succeeds.
    if (std::fflush(report_out) != 0 || std::ferror(report_out)) {
        fail("the report could not be written");
        status = kExitAnomaly;
    }
    return status;
}

// --extract: the carried frames as the bytes they are, written as the
// converter writes its outputs (never the input, whatever link leads there;
// never a terminal; an existing file only with -y; a cut file removed).
// `input`: the input's status, where it has one. false: refused, reported.
bool open_extract(const InspectOptions &o, const struct stat *input,
                  tools::OutputFile &extract)
{
    // Without --extract the OutputFile stays unopened, which is why finish_outputs tests o.extract
    // before it closes it.
    if (!o.extract)
        return true;
    tools::OutputRules rules;
    // Device and inode identify the input under any path or link. Only a regular file is listed,
    // since a pipe or terminal has no contents that opening the output could destroy.
    if (input && S_ISREG(input->st_mode))
        rules.inputs.push_back(
            {input->st_dev, input->st_ino, tools::input_name(o.input)});
    rules.overwrite = o.overwrite;
    rules.file_option = "--extract FILE";
    std::string error;
    if (extract.open(*o.extract, tools::OutputFormat::spdif,
                     tools::WordOrder::little_endian, 0, rules, error))
        return true;
    fail(error);
    return false;
}

} // namespace

namespace
{

// Besides limiting --rate, this keeps the products in parse_duration far inside 64 bits.
constexpr unsigned kMaxRate = 768000;

// SECONDS as decimal digits with an optional fraction, to whole frames at
// `rate` (rounded down), without the error of a binary fraction.
std::string parse_duration(std::string_view v, unsigned rate,
                           std::uint64_t &frames)
{
    const std::string bad = "--duration takes seconds, such as 10 or 2.5, "
                            "not '" +
                            std::string(v) + "'";
    // Without a dot, find gives npos and substr(0, npos) is the whole text, so "10" has an empty
    // fraction. Either side of the dot may be empty, as in "5." or ".5", but not both.
    const std::size_t dot = v.find('.');
    const std::string_view whole = v.substr(0, dot);
    const std::string_view frac =
        dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
    // The limits bound the arithmetic below: at most 10000000 whole seconds and nine fraction
    // digits, so f stays below 10^9 and f * rate below 7.7 * 10^14.
    unsigned w = 0;
    if ((whole.empty() && frac.empty()) || frac.size() > 9 ||
        (!whole.empty() && !tools::parse_decimal(whole, 10000000, w)))
        return bad;
    // The fraction is held as f / scale: "25" gives 25 / 100 and "250" gives 250 / 1000, the same
    // value.
    std::uint64_t f = 0, scale = 1;
    for (const char c : frac) {
        if (c < '0' || c > '9')
            return bad;
        f = f * 10 + static_cast<std::uint64_t>(c - '0');
        scale *= 10;
    }
    // Multiply before dividing, or the fraction would be lost. "2.5" at 48000 Hz gives 2 * 48000 +
    // 5 * 48000 / 10 = 120000 frames.
    frames = static_cast<std::uint64_t>(w) * rate + f * rate / scale;
    // A duration can round down to nothing: 0.00001 s at 48000 Hz is 48000 / 100000 = 0 frames.
    // That is refused because a limit of zero frames would end the capture before it read
    // anything.
    if (frames == 0)
        return "--duration " + std::string(v) + " is not one frame at " +
               std::to_string(rate) + " Hz";
    return {};
}

// The set_ functions below are the table's setters: each stores one value and returns an error
// text, empty when the value was accepted.
std::string set_device(InspectOptions &o, std::string_view v)
{
    if (v.empty())
        return "-D takes a device name";
    o.device = std::string(v);
    return {};
}

std::string set_rate(InspectOptions &o, std::string_view v)
{
    // Recorded separately because o.rate has a default: an explicit --rate 48000 could not
    // otherwise be told from none, and it must be refused without -D.
    o.rate_given = true;
    // Zero is tested on its own, since it lies within the upper limit that parse_decimal is given.
    if (!tools::parse_decimal(v, kMaxRate, o.rate) || o.rate == 0)
        return "--rate takes a rate in Hz up to " + std::to_string(kMaxRate) +
               ", not '" + std::string(v) + "'";
    return {};
}

std::string set_duration(InspectOptions &o, std::string_view v)
{
    // Kept as text because the rate may still change: with --duration 2 --rate 192000 the frame
    // count is known only after both are read. parse_inspect_options converts it.
    o.duration = std::string(v);
    return {};
}
std::string set_order(InspectOptions &o, std::string_view v)
{
    if (v == "auto")
        o.order = OrderChoice::automatic;
    else if (v == "le")
        o.order = OrderChoice::little_endian;
    else if (v == "be")
        o.order = OrderChoice::big_endian;
    else
        return "unknown byte order '" + std::string(v) + "' (auto, le or be)";
    return {};
}

std::string set_extract(InspectOptions &o, std::string_view v)
{
    o.extract = std::string(v);
    return {};
}

using tools::set_flag;

// Each option once, with what it sets: getopt_long, --help and the manual
// page read this.
constexpr tools::Option<InspectOptions> kOptions[] = {
    {{"json", '\0', "", "the report as one JSON document (valid UTF-8)",
      "It opens with \"schema\", the version of its layout; the README "
      "lists every field."},
     set_flag<&InspectOptions::json>},
    {{"summary", '\0', "",
      "only the container, the totals, the anomalies and the\n"
      "verdict: no line per burst (with --json too)"},
     set_flag<&InspectOptions::summary>},
    {{"extract", '\0', "FILE",
      "write the carried frames to FILE as an elementary\n"
      "stream ('-': standard output, not a terminal; the\n"
      "report then goes to stderr)",
      "An existing regular file is refused without -y; a failed write "
      "removes the incomplete file."},
     set_extract},
    {{"overwrite", 'y', "", "replace an existing --extract file"},
     set_flag<&InspectOptions::overwrite>},
    {{"byte-order", '\0', "auto|le|be",
      "word order of the bursts: auto (default: settled\n"
      "by the first burst), le or be"},
     set_order},
    {{"device", 'D', "DEVICE",
      "read the ALSA capture device DEVICE live, in\n"
      "place of a file",
      "S16_LE, 2 channels at --rate, never resampled. An event line shows "
      "each change as it happens, a status line on a terminal the totals; "
      "SIGINT or SIGTERM end the capture with the report and the verdict's "
      "exit status."},
     set_device},
    {{"rate", '\0', "HZ",
      "the capture's rate, the link's (default 48000;\n"
      "E-AC-3 needs 192000)"},
     set_rate},
    {{"duration", '\0', "SECONDS",
      "stop the capture after this much audio, in whole\n"
      "frames (default: until SIGINT or SIGTERM)"},
     set_duration},
    tools::help_option<InspectOptions>(),
};

} // namespace

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const tools::Option<InspectOptions>> inspect_options()
{
    return kOptions;
}

// Parses the line first, then checks how the options combine. The first problem found is the one
// reported, and the options are to be used only when `error` is empty.
ParsedInspectOptions parse_inspect_options(std::span<const char *const> args)
{
    ParsedInspectOptions r;
    InspectOptions &o = r.options;
    std::optional<std::string> input;
    r.error = tools::parse_one_input_line(std::span(kOptions), args, o, input);
    if (!r.error.empty())
        return r;
    if (o.device) {
        // frames.emplace() creates the count that parse_duration fills. Without --duration it
        // stays empty, which means a capture without a frame limit.
        if (input)
            r.error = "-D reads a capture device; give no input file with it";
        else if (o.duration)
            r.error = parse_duration(*o.duration, o.rate, o.frames.emplace());
        return r;
    }
    // From here on the input is a file or standard input, where a capture's rate or length has no
    // meaning. When both were given, --rate is the one named.
    if (o.rate_given || o.duration) {
        r.error = std::string(o.rate_given ? "--rate" : "--duration") +
                  " is for a capture (-D DEVICE)";
        return r;
    }
    if (!input) {
        // --help alone is a good command line, so a missing input is no error then.
        if (!o.help)
            r.error = "no input given (a file, - for standard input, or -D "
                      "DEVICE)";
        return r;
    }
    o.input = *input;
    return r;
}

// The options part comes from kOptions, so a new table entry appears here by itself; the synopsis
// and the exit statuses are plain text to be kept in step by hand.
std::string inspect_usage()
{
    return "Usage: softrkv inspect [options] FILE|-\n"
           "       softrkv inspect [options] -D DEVICE [--rate HZ] "
           "[--duration SECONDS]\n"
           "\n"
           "Reads an IEC 61937 stream (WAV, RF64 or bare bursts), or an ALSA "
           "capture live,\n"
           "reports every burst and the frames it carries, and lists every "
           "anomaly with\n"
           "its offset and time.\n"
           "\n"
           "Options:\n" +
           tools::options_help(std::span(kOptions)) +
           "\n"
           "Exit status: 0 well-formed, 1 anomaly, no burst or unreadable "
           "input, 2 bad\n"
           "command line.\n";
}

namespace
{

// -D opens a device through alsa-lib, where the build has it.
#ifdef SOFTRKV_HAVE_ALSA
constexpr OpenCapture kOpenCapture = open_alsa_capture;
#else
// Null stands for a build without capture support; run_capture tests for it and explains it to the
// user.
constexpr OpenCapture kOpenCapture = nullptr;
#endif

// Follows the same course as the file path in run_inspect, with a device in place of a descriptor.
// There is no container probe, since a device delivers bare samples at the requested rate.
int run_capture(const InspectOptions &o, OpenCapture open_capture)
{
    if (!open_capture) {
        fail("this softrkv was built without alsa-lib, so it cannot read a "
             "capture device; install alsa-lib's development files (Debian: "
             "libasound2-dev) and build it again, or read a recording with "
             "softrkv inspect FILE");
        return kExitAnomaly;
    }
    tools::OutputFile extract;
    // Done before the device is opened, so a refused output file ends the run without starting a
    // capture. There is no input file to protect, hence the null status.
    if (!open_extract(o, nullptr, extract))
        return kExitAnomaly;
    const bool extract_stdout = o.extract && *o.extract == "-";
    std::string error;
    CaptureRequest request;
    request.device = *o.device;
    request.rate = o.rate;
    request.frames = o.frames;
    auto capture = open_capture(request, error);
    if (!capture) {
        fail(error);
        // The extract is already open by now and would otherwise be left behind without any
        // frames.
        extract.discard();
        return kExitAnomaly;
    }
    std::FILE *report_out = extract_stdout ? stderr : stdout;
    // Events as they happen in the text report; --summary and --json give
    // the document alone.
    const bool events = !o.json && !o.summary;
    LiveView view;
    view.rate = o.rate;
    view.events = events ? report_out : nullptr;
    // The status line goes only to a terminal, so a redirected stderr does not collect it.
    view.status = ::isatty(STDERR_FILENO) ? stderr : nullptr;
    // The text report is always built in its summary form here; what happens during the capture is
    // shown through the live view's events instead.
    CommandSink sink(
        make_live_report(
            o.json ? make_json_report(report_out, *o.device, o.summary,
                                      o.extract.has_value(), o.rate)
                   : make_text_report(report_out, *o.device, true, o.rate),
            view),
        o.extract ? &extract : nullptr);
    ReadOptions read_options;
    read_options.order = o.order;
    read_options.capture_rate = o.rate;
    read_options.open_end = true;
    const Summary summary = read_stream(*capture, read_options, sink);
    int status = well_formed(summary) ? kExitWellFormed : kExitAnomaly;
    if (summary.read_error) {
        // The message belongs to the capture object, so it must be fetched before the reset below.
        fail(capture->error());
        status = kExitAnomaly;
    }
    // Ends the capture and releases the device before the outputs are finished, so a slow close or
    // flush does not hold it.
    capture.reset();
    return finish_outputs(o, extract, report_out, status);
}

} // namespace

int run_inspect(std::span<const char *const> args)
{
    const auto parsed = parse_inspect_options(args);
    if (!parsed.error.empty()) {
        tools::kInspectDiagnostics.usage_error(parsed.error);
        return kExitUsage;
    }
    const InspectOptions &o = parsed.options;
    if (o.help) {
        std::fputs(inspect_usage().c_str(), stdout);
        return kExitWellFormed;
    }
    if (o.device)
        return run_capture(o, kOpenCapture);

    const bool from_stdin = o.input == "-";
    const std::string name = tools::input_name(o.input);
    // Replaced by open_input when the input is a named file.
    int fd = STDIN_FILENO;
    struct stat in_stat {
    };
    bool have_stat = false;
    std::string error;
    if (!tools::open_input(o.input, fd, in_stat, have_stat, error)) {
        fail(error);
        return kExitAnomaly;
    }
    // Standard input was not opened here, so it is left open. Each return after the input has been
    // opened goes through this.
    auto close_input = [&] {
        if (!from_stdin)
            ::close(fd);
    };

    tools::OutputFile extract;
    // The input is opened first so that its identity is known when the output is checked; opening
    // the output first could overwrite the file about to be read.
    if (!open_extract(o, have_stat ? &in_stat : nullptr, extract)) {
        close_input();
        return kExitAnomaly;
    }
    const bool extract_stdout = o.extract && *o.extract == "-";

    FdInput input(fd);
    // The probe has to come before read_stream: the bytes it takes are replayed to the reader,
    // which therefore still sees the stream from offset 0.
    const std::string what = not_iec61937(input.head(tools::kProbeBytes));
    if (!what.empty()) {
        fail(name + ": " + what + ", not an IEC 61937 stream; convert it " +
             "with softrkv first (softrkv -o out.wav " +
             (from_stdin ? std::string("-") : o.input) + ")");
        extract.discard();
        close_input();
        return kExitAnomaly;
    }
    std::FILE *report_out = extract_stdout ? stderr : stdout;
    CommandSink sink(o.json ? make_json_report(report_out, name, o.summary,
                                               o.extract.has_value())
                            : make_text_report(report_out, name, o.summary),
                     o.extract ? &extract : nullptr);
    const Summary summary = read_stream(input, o.order, sink);
    close_input();

    // A read error overrides even a good verdict, because the findings then cover only the part
    // that could be read.
    int status = well_formed(summary) ? kExitWellFormed : kExitAnomaly;
    if (summary.read_error) {
        fail(name + ": read error: " + std::strerror(input.error()));
        status = kExitAnomaly;
    }
    return finish_outputs(o, extract, report_out, status);
}

} // namespace softrkv::inspect

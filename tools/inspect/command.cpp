#include "command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"
#include "input_fd.h"
#include "option_table.h"
#include "output_file.h"
#include "report.h"

namespace softrkv::inspect
{
namespace
{

class FdInput : public Input
{
  public:
    explicit FdInput(int fd) : fd_(fd)
    {
    }
    long read(std::span<std::uint8_t> buf) override
    {
        return tools::read_fd(fd_, buf, error_);
    }
    int error() const
    {
        return error_;
    }

  private:
    int fd_;
    int error_ = 0;
};

// The report, with the carried frames written to the extract file beside
// it.
class CommandSink : public Sink
{
  public:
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
    // After a failed write nothing more is tried; close() reports it.
    void frame(std::span<const std::uint8_t> bytes) override
    {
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

} // namespace

namespace
{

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
    tools::help_option<InspectOptions>(),
};

} // namespace

std::span<const tools::Option<InspectOptions>> inspect_options()
{
    return kOptions;
}

ParsedInspectOptions parse_inspect_options(std::span<const char *const> args)
{
    ParsedInspectOptions r;
    InspectOptions &o = r.options;
    std::optional<std::string> input;
    r.error = tools::parse_one_input_line(std::span(kOptions), args, o, input);
    if (!r.error.empty())
        return r;
    if (!input) {
        if (!o.help)
            r.error = "no input given (a file, or - for standard input)";
        return r;
    }
    o.input = *input;
    return r;
}

std::string inspect_usage()
{
    return "Usage: softrkv inspect [options] FILE|-\n"
           "\n"
           "Reads an IEC 61937 stream (WAV, RF64 or bare bursts), reports "
           "every burst and\n"
           "the frames it carries, and lists every anomaly with its "
           "offset.\n"
           "\n"
           "Options:\n" +
           tools::options_help(std::span(kOptions)) +
           "\n"
           "Exit status: 0 well-formed, 1 anomaly, no burst or unreadable "
           "input, 2 bad\n"
           "command line.\n";
}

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

    const bool from_stdin = o.input == "-";
    const std::string name = tools::input_name(o.input);
    int fd = STDIN_FILENO;
    struct stat in_stat {
    };
    bool have_stat = false;
    std::string error;
    if (!tools::open_input(o.input, fd, in_stat, have_stat, error)) {
        fail(error);
        return kExitAnomaly;
    }
    auto close_input = [&] {
        if (!from_stdin)
            ::close(fd);
    };

    // The frames as the bytes they are, through the converter's rules for
    // an output.
    tools::OutputFile extract;
    const bool extract_stdout = o.extract && *o.extract == "-";
    if (o.extract) {
        tools::OutputRules rules;
        if (have_stat && S_ISREG(in_stat.st_mode))
            rules.inputs.push_back({in_stat.st_dev, in_stat.st_ino, name});
        rules.overwrite = o.overwrite;
        rules.file_option = "--extract FILE";
        if (!extract.open(*o.extract, tools::OutputFormat::spdif,
                          tools::WordOrder::little_endian, 0, rules, error)) {
            fail(error);
            close_input();
            return kExitAnomaly;
        }
    }

    std::FILE *report_out = extract_stdout ? stderr : stdout;
    CommandSink sink(o.json ? make_json_report(report_out, name, o.summary)
                            : make_text_report(report_out, name, o.summary),
                     o.extract ? &extract : nullptr);
    FdInput input(fd);
    const Summary summary = read_stream(input, o.order, sink);
    close_input();

    int status = well_formed(summary) ? kExitWellFormed : kExitAnomaly;
    if (summary.read_error) {
        fail(name + ": read error: " + std::strerror(input.error()));
        status = kExitAnomaly;
    }
    if (o.extract && !extract.close(error)) {
        fail(error);
        status = kExitAnomaly;
    }
    if (std::fflush(report_out) != 0 || std::ferror(report_out)) {
        fail("the report could not be written");
        status = kExitAnomaly;
    }
    return status;
}

} // namespace softrkv::inspect

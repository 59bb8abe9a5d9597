#include "command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "../input_fd.h"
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
    CommandSink(std::unique_ptr<Sink> report, std::FILE *extract)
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
    void frame(std::span<const std::uint8_t> bytes) override
    {
        if (extract_ && !extract_failed_ &&
            std::fwrite(bytes.data(), 1, bytes.size(), extract_) !=
                bytes.size())
            extract_failed_ = true;
    }
    void finish(const Summary &s) override
    {
        report_->finish(s);
    }
    bool extract_failed() const
    {
        return extract_failed_;
    }

  private:
    std::unique_ptr<Sink> report_;
    std::FILE *extract_;
    bool extract_failed_ = false;
};

void fail(const std::string &message)
{
    std::fprintf(stderr, "softrkv inspect: %s\n", message.c_str());
}

} // namespace

ParsedInspectOptions parse_inspect_options(std::span<const char *const> args)
{
    ParsedInspectOptions r;
    InspectOptions &o = r.options;
    bool have_input = false;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            if (have_input) {
                r.error = "more than one input given ('" + o.input + "' and '" +
                          std::string(arg) + "')";
                return r;
            }
            o.input = std::string(arg);
            have_input = true;
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (arg.starts_with("--")) {
            if (const auto eq = name.find('='); eq != name.npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        if (name == "-h" || name == "--help" || name == "--json") {
            if (value) {
                r.error = std::string(name) + " takes no value";
                return r;
            }
            if (name == "--json")
                o.json = true;
            else
                o.help = true;
            continue;
        }
        if (name != "--extract" && name != "--byte-order") {
            r.error = "unknown option '" + std::string(arg) + "'";
            return r;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                r.error = std::string(name) + " needs a value";
                return r;
            }
            value = args[++i];
        }
        if (name == "--extract") {
            if (value->empty()) {
                r.error = "--extract needs a file name";
                return r;
            }
            o.extract = std::string(*value);
        } else if (*value == "auto") {
            o.order = OrderChoice::automatic;
        } else if (*value == "le") {
            o.order = OrderChoice::little_endian;
        } else if (*value == "be") {
            o.order = OrderChoice::big_endian;
        } else {
            r.error = "unknown byte order '" + std::string(*value) +
                      "' (auto, le or be)";
            return r;
        }
    }
    if (!o.help && !have_input)
        r.error = "no input given (a file, or - for standard input)";
    return r;
}

std::string inspect_usage()
{
    return "usage: softrkv inspect [--json] [--extract OUT] "
           "[--byte-order auto|le|be] FILE|-\n"
           "Reads an IEC 61937 stream (WAV, RF64 or bare bursts), reports "
           "every burst and\n"
           "the frames it carries, and lists every anomaly with its offset.\n"
           "  --json              the report as JSON\n"
           "  --extract OUT       write the carried frames to OUT as an "
           "elementary stream\n"
           "                      (- for standard output; the report then "
           "goes to stderr)\n"
           "  --byte-order ORDER  word order of the bursts: auto (default), "
           "le or be\n"
           "Exit status: 0 well-formed, 1 anomaly, no burst or unreadable "
           "input, 2 bad command line.\n";
}

int run_inspect(std::span<const char *const> args)
{
    const auto parsed = parse_inspect_options(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr,
                     "softrkv inspect: %s (see softrkv inspect --help)\n",
                     parsed.error.c_str());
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

    std::FILE *extract = nullptr;
    const bool extract_stdout = o.extract && *o.extract == "-";
    if (o.extract && !extract_stdout) {
        // The input is only ever read: never write the frames over it.
        if (have_stat && S_ISREG(in_stat.st_mode) &&
            tools::same_file(in_stat, *o.extract)) {
            fail(*o.extract + ": is the input file; choose another output");
            close_input();
            return kExitAnomaly;
        }
        extract = std::fopen(o.extract->c_str(), "wb");
        if (!extract) {
            fail(*o.extract + ": cannot create: " + std::strerror(errno));
            close_input();
            return kExitAnomaly;
        }
    } else if (extract_stdout) {
        extract = stdout;
    }

    std::FILE *report_out = extract_stdout ? stderr : stdout;
    CommandSink sink(o.json ? make_json_report(report_out, name)
                            : make_text_report(report_out, name),
                     extract);
    FdInput input(fd);
    const Summary summary = read_stream(input, o.order, sink);
    close_input();

    int status =
        summary.anomalies == 0 && summary.bursts > 0 && !summary.read_error
            ? kExitWellFormed
            : kExitAnomaly;
    if (summary.read_error) {
        fail(name + ": read error: " + std::strerror(input.error()));
        status = kExitAnomaly;
    }
    if (extract) {
        bool ok = !sink.extract_failed();
        ok = std::fflush(extract) == 0 && ok;
        if (!extract_stdout)
            ok = std::fclose(extract) == 0 && ok;
        if (!ok) {
            fail(*o.extract + ": write failed");
            status = kExitAnomaly;
        }
    }
    if (std::fflush(report_out) != 0 || std::ferror(report_out)) {
        fail("the report could not be written");
        status = kExitAnomaly;
    }
    return status;
}

} // namespace softrkv::inspect

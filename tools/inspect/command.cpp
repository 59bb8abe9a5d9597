#include "command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "../diagnostics.h"
#include "../input_fd.h"
#include "../option_table.h"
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
        if (extract_ && extract_error_ == 0 &&
            std::fwrite(bytes.data(), 1, bytes.size(), extract_) !=
                bytes.size())
            extract_error_ = errno != 0 ? errno : EIO;
    }
    void finish(const Summary &s) override
    {
        report_->finish(s);
    }
    // errno of the first failed write of the extract file; 0: none.
    int extract_error() const
    {
        return extract_error_;
    }

  private:
    std::unique_ptr<Sink> report_;
    std::FILE *extract_;
    int extract_error_ = 0;
};

void fail(const std::string &message)
{
    tools::kInspectDiagnostics.fail(message);
}

// The converter's rules for an output: never the input, an existing
// regular file only with `overwrite`, devices and pipes written to but
// never created or emptied. `created` says whether a failed write may
// remove the file.
bool open_extract(const std::string &path, bool overwrite,
                  const struct stat &in_stat, bool have_in_stat,
                  std::FILE *&out, bool &created, std::string &error)
{
    struct stat st {
    };
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && have_in_stat && S_ISREG(in_stat.st_mode) &&
        st.st_dev == in_stat.st_dev && st.st_ino == in_stat.st_ino) {
        error = path + ": is the input file; choose another output";
        return false;
    }
    if (exists && S_ISREG(st.st_mode) && !overwrite) {
        error = path + ": already exists (-y replaces it)";
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (!exists)
        flags |= O_EXCL;
    else if (S_ISREG(st.st_mode))
        flags |= O_TRUNC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = path + ": " +
                (errno == EEXIST
                     ? std::string("already exists (-y replaces it)")
                     : std::string("cannot create: ") + std::strerror(errno));
        return false;
    }
    out = ::fdopen(fd, "wb");
    if (!out) {
        error = path + ": cannot create: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    struct stat now {
    };
    created = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
    return true;
}

} // namespace

namespace
{

// Each option once: getopt_long, --help and the manual page read this.
constexpr tools::OptionSpec kOptions[] = {
    {"json", '\0', "", "the report as one JSON document (valid UTF-8)",
     "It opens with \"schema\", the version of its layout; the README "
     "lists every field."},
    {"summary", '\0', "",
     "only the container, the totals, the anomalies and the\n"
     "verdict: no line per burst (with --json too)"},
    {"extract", '\0', "FILE",
     "write the carried frames to FILE as an elementary\n"
     "stream ('-': standard output, not a terminal; the\n"
     "report then goes to stderr)",
     "An existing regular file is refused without -y; a failed write "
     "removes the incomplete file."},
    {"overwrite", 'y', "", "replace an existing --extract file"},
    {"byte-order", '\0', "auto|le|be",
     "word order of the bursts: auto (default: settled\n"
     "by the first burst), le or be"},
    {"help", 'h', "", "print this help"},
};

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

} // namespace

std::span<const tools::OptionSpec> inspect_options()
{
    return kOptions;
}

ParsedInspectOptions parse_inspect_options(std::span<const char *const> args)
{
    ParsedInspectOptions r;
    InspectOptions &o = r.options;
    std::optional<std::string> input;
    r.error = tools::parse_one_input_line(
        kOptions, args,
        [&o](std::size_t index, std::string_view value) {
            switch (index) {
            case 0:
                o.json = true;
                break;
            case 1:
                o.summary = true;
                break;
            case 2:
                o.extract = std::string(value);
                break;
            case 3:
                o.overwrite = true;
                break;
            case 4:
                return set_order(o, value);
            default:
                o.help = true;
                break;
            }
            return std::string();
        },
        input);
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
           tools::options_help(kOptions) +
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

    std::FILE *extract = nullptr;
    bool remove_extract = false; // a regular file this run created or emptied
    const bool extract_stdout = o.extract && *o.extract == "-";
    if (extract_stdout) {
        if (::isatty(STDOUT_FILENO)) {
            fail("standard output is a terminal; refusing to write binary "
                 "data there (redirect it or use --extract FILE)");
            close_input();
            return kExitAnomaly;
        }
        extract = stdout;
    } else if (o.extract) {
        if (!open_extract(*o.extract, o.overwrite, in_stat, have_stat, extract,
                          remove_extract, error)) {
            fail(error);
            close_input();
            return kExitAnomaly;
        }
    }

    std::FILE *report_out = extract_stdout ? stderr : stdout;
    CommandSink sink(o.json ? make_json_report(report_out, name, o.summary,
                                              o.extract.has_value())
                            : make_text_report(report_out, name, o.summary),
                     extract);
    FdInput input(fd);
    const Summary summary = read_stream(input, o.order, sink);
    close_input();

    int status = well_formed(summary) ? kExitWellFormed : kExitAnomaly;
    if (summary.read_error) {
        fail(name + ": read error: " + std::strerror(input.error()));
        status = kExitAnomaly;
    }
    if (extract) {
        int err = sink.extract_error();
        if (std::fflush(extract) != 0 && err == 0)
            err = errno;
        if (!extract_stdout && std::fclose(extract) != 0 && err == 0)
            err = errno;
        if (err != 0) {
            std::string text = tools::input_name(*o.extract) +
                               ": write failed: " + std::strerror(err);
            if (remove_extract && ::unlink(o.extract->c_str()) == 0)
                text += "; the incomplete file was removed";
            fail(text);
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

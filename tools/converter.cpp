#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "frame_splitter.h"
#include "output_file.h"
#include "softrkv.h"
#include "summary.h"

#ifndef SOFTRKV_SAMPLE_SOURCE_DIR
#define SOFTRKV_SAMPLE_SOURCE_DIR ""
#endif
#ifndef SOFTRKV_SAMPLE_INSTALL_DIR
#define SOFTRKV_SAMPLE_INSTALL_DIR ""
#endif
#ifndef SOFTRKV_SAMPLE_RELATIVE_DIR
#define SOFTRKV_SAMPLE_RELATIVE_DIR "../share/softrkv"
#endif

namespace softrkv::tools
{
namespace
{

// Below this the run is too short for a progress bar to help.
constexpr long long kProgressMinBytes = 16ll * 1024 * 1024;
constexpr int kProgressWidth = 40;

// Prints the one line of a refusal or failure; false so callers can
// `return failed(...)`.
bool failed(const std::string &message)
{
    std::fprintf(stderr, "softrkv: %s\n", message.c_str());
    return false;
}

// The input: a file opened here and closed with this object, or standard
// input, which stays open.
class InputFile
{
  public:
    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile()
    {
        if (owns_fd_)
            ::close(fd_);
    }

    bool open(const std::string &path)
    {
        from_stdin_ = path == "-";
        name_ = from_stdin_ ? "standard input" : path;
        if (!from_stdin_) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                return failed(name_ + ": " +
                              (errno == ENOENT ? std::string("no such file")
                                               : std::string("cannot open: ") +
                                                     std::strerror(errno)));
            owns_fd_ = true;
        }
        have_stat_ = ::fstat(fd_, &stat_) == 0;
        if (have_stat_ && S_ISDIR(stat_.st_mode))
            return failed(name_ + ": is a directory");
        return true;
    }

    int fd() const
    {
        return fd_;
    }
    const std::string &name() const
    {
        return name_;
    }
    bool is_regular() const
    {
        return have_stat_ && S_ISREG(stat_.st_mode);
    }
    // Bytes to expect: known for a regular file only.
    long long size() const
    {
        return is_regular() ? static_cast<long long>(stat_.st_size) : 0;
    }
    // Whether `path` names this very file.
    bool is(const std::string &path) const
    {
        struct stat other;
        return is_regular() && path != "-" &&
               ::stat(path.c_str(), &other) == 0 &&
               stat_.st_dev == other.st_dev && stat_.st_ino == other.st_ino;
    }

  private:
    int fd_ = STDIN_FILENO;
    bool owns_fd_ = false;
    bool from_stdin_ = false;
    std::string name_;
    struct stat stat_ {
    };
    bool have_stat_ = false;
};

class FdSource : public ByteSource
{
  public:
    explicit FdSource(int fd) : fd_(fd)
    {
    }
    long read(std::span<std::uint8_t> buf) override
    {
        for (;;) {
            const ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n >= 0)
                return static_cast<long>(n);
            if (errno != EINTR) {
                error_ = errno;
                return -1;
            }
        }
    }
    int error() const
    {
        return error_;
    }

  private:
    int fd_;
    int error_ = 0;
};

class Progress
{
  public:
    Progress(bool enabled, long long total) : enabled_(enabled), total_(total)
    {
    }
    void update(std::uint64_t done)
    {
        if (!enabled_)
            return;
        const int pct =
            static_cast<int>(100 * static_cast<long long>(done) / total_);
        if (pct == shown_)
            return;
        shown_ = pct;
        const int filled = pct * kProgressWidth / 100;
        std::fprintf(stderr, "\rsoftrkv: [%.*s%*s] %3d%%", filled,
                     "########################################",
                     kProgressWidth - filled, "", pct);
        std::fflush(stderr);
    }
    void finish()
    {
        if (enabled_ && shown_ >= 0)
            std::fprintf(stderr, "\r%*s\r", kProgressWidth + 20, "");
    }

  private:
    bool enabled_;
    long long total_;
    int shown_ = -1;
};

bool file_exists(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

std::string executable_dir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class Decoder
{
  public:
    Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        if (handle_) {
            ddp_decoder_cleanup(handle_);
            std::free(handle_);
        }
    }
    bool init(std::int32_t mode)
    {
        return ddp_decoder_init(nullptr, mode, &handle_) == 0;
    }
    rkv_handle_t *handle() const
    {
        return handle_;
    }

  private:
    rkv_handle_t *handle_ = nullptr;
};

// One run: frames from the splitter through one library instance, each
// delivered period to the outputs.
class Conversion
{
  public:
    Conversion(const Options &options, const InputFile &input)
        : options_(options), input_(input)
    {
        summary_.input_name = input.name();
        if (options.output) {
            summary_.output_name =
                *options.output == "-" ? "standard output" : *options.output;
            summary_.output_format =
                options.format == OutputFormat::wav ? "wav" : "spdif";
        }
    }

    int run();

  private:
    bool outputs_are_not_the_input() const;
    bool start(const FrameInfo &first);
    bool deliver(std::span<const std::uint8_t> frame);
    int finish(bool ok, FrameSplitter::Result last);

    const Options &options_;
    const InputFile &input_;
    FdSource source_{input_.fd()};
    FrameSplitter splitter_{source_};
    Summary summary_;
    Decoder decoder_;
    OutputFile output_;
    OutputFile pcm_output_;
    std::uint8_t ddp_flag_ = 0;
    bool rate_from_burst_ = false;
    std::vector<std::uint8_t> pcm_ =
        std::vector<std::uint8_t>(SOFTRKV_PCM_PERIOD_SIZE);
    std::vector<std::uint8_t> raw_ =
        std::vector<std::uint8_t>(SOFTRKV_MAX_RAW_SIZE);
};

// The input is only ever read; refuse to write over it.
bool Conversion::outputs_are_not_the_input() const
{
    for (const auto &out : {options_.output, options_.pcm})
        if (out && input_.is(*out))
            return failed(*out + ": is the input file; choose another output");
    return true;
}

// As a framework would from its container: the stream's kind from its first
// frame, then the instance and the outputs.
bool Conversion::start(const FrameInfo &first)
{
    ddp_flag_ = first.codec == Codec::eac3 ? 1 : 0;
    const std::uint32_t link_rate =
        static_cast<std::uint32_t>(first.sample_rate) * (ddp_flag_ ? 4u : 1u);
    summary_.output_rate = link_rate;
    if (!decoder_.init(options_.mode))
        return failed("the library could not create a decoder instance");
    std::string error;
    if (options_.output && !output_.open(*options_.output, options_.format,
                                         options_.byte_order, link_rate, error))
        return failed(error);
    if (options_.pcm &&
        !pcm_output_.open(*options_.pcm, options_.format, options_.byte_order,
                          static_cast<std::uint32_t>(first.sample_rate), error))
        return failed(error);
    return true;
}

// One frame through the library; a delivered period goes to the outputs.
bool Conversion::deliver(std::span<const std::uint8_t> frame)
{
    std::string error;
    // Bursts go straight into the output's pending bytes.
    std::uint8_t *raw_out = raw_.data();
    if (output_.is_open()) {
        raw_out = output_.reserve(SOFTRKV_MAX_RAW_SIZE, error);
        if (!raw_out)
            return failed(error);
    }
    std::int32_t used = 0; // per call: a long stream would overflow a total
    std::int32_t pcm_size = 0;
    std::int32_t raw_size = -1; // written only with raw output
    pcm_out_info out_info{};
    const int result = ddp_decoder_process(
        frame.data(), static_cast<std::int32_t>(frame.size()), &used, ddp_flag_,
        pcm_.data(), &pcm_size, &out_info, raw_out, &raw_size,
        decoder_.handle());
    const bool have_raw = result == SOFTRKV_STATUS_OK && raw_size >= 0;
    const auto raw_bytes = std::span<const std::uint8_t>(
        raw_out, have_raw ? static_cast<std::size_t>(raw_size) : 0);
    summary_.count_result(result, have_raw, raw_bytes);
    if (result != SOFTRKV_STATUS_OK)
        return true;

    summary_.period_rate = out_info.sample_rate;
    if (have_raw && !rate_from_burst_) {
        // The first burst's period settles the link rate: an AC-3 core with
        // E-AC-3 dependent frames leaves in E-AC-3 bursts.
        rate_from_burst_ = true;
        summary_.output_rate =
            out_info.sample_rate *
            (raw_size == SOFTRKV_EAC3_BURST_PERIOD ? 4u : 1u);
        output_.set_sample_rate(summary_.output_rate);
    }
    if (output_.is_open() && have_raw &&
        !output_.commit(raw_bytes.size(), error))
        return failed(error);
    if (pcm_output_.is_open() && pcm_size > 0 &&
        !pcm_output_.write(std::span<const std::uint8_t>(
                               pcm_.data(), static_cast<std::size_t>(pcm_size)),
                           error))
        return failed(error);
    return true;
}

// Closes the outputs and prints the summary; the exit status.
int Conversion::finish(bool ok, FrameSplitter::Result last)
{
    if (ok && last == FrameSplitter::Result::error)
        ok = failed(input_.name() +
                    ": read error: " + std::strerror(source_.error()));
    if (ok && !summary_.have_first)
        ok = failed(input_.name() + ": no AC-3 or E-AC-3 frame found");
    summary_.output_bytes = output_.data_bytes();
    summary_.output_clamped = output_.size_clamped();
    std::string error;
    for (OutputFile *f : {&output_, &pcm_output_})
        if (!f->close(error) && ok)
            ok = failed(error);
    const auto &stats = splitter_.stats();
    summary_.input_bytes = stats.bytes_read;
    summary_.skipped_bytes = stats.skipped_bytes;
    summary_.skipped_runs = stats.skipped_runs;
    if (ok && !options_.quiet)
        std::fputs(summary_.render().c_str(), stderr);
    return ok ? kExitOk : kExitFailure;
}

int Conversion::run()
{
    if (!outputs_are_not_the_input())
        return kExitFailure;
    Progress progress(options_.progress && ::isatty(STDERR_FILENO) &&
                          options_.log_level < LogLevel::info &&
                          input_.size() >= kProgressMinBytes,
                      input_.size());
    bool ok = true;
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    FrameSplitter::Result r = FrameSplitter::Result::end;
    while (ok &&
           (r = splitter_.next(info, frame)) == FrameSplitter::Result::frame) {
        if (!summary_.have_first && !start(info)) {
            ok = false;
            break;
        }
        summary_.count_frame(info);
        ok = deliver(frame);
        progress.update(splitter_.stats().bytes_read);
    }
    progress.finish();
    return finish(ok, r);
}

} // namespace

std::optional<std::string> find_bundled_sample()
{
    const std::string name = kBundledSampleName;
    std::vector<std::string> candidates;
    if (const auto dir = executable_dir(); !dir.empty())
        candidates.push_back(dir + "/" SOFTRKV_SAMPLE_RELATIVE_DIR "/" + name);
    candidates.push_back(std::string(SOFTRKV_SAMPLE_SOURCE_DIR "/") + name);
    candidates.push_back(std::string(SOFTRKV_SAMPLE_INSTALL_DIR "/") + name);
    for (const auto &c : candidates)
        if (file_exists(c))
            return c;
    return std::nullopt;
}

int convert(const Options &options)
{
    std::string input_path;
    if (options.input) {
        input_path = *options.input;
    } else if (const auto sample = find_bundled_sample()) {
        input_path = *sample;
    } else {
        failed(std::string("bundled sample ") + kBundledSampleName +
               " not found; give an INPUT file");
        return kExitFailure;
    }
    InputFile input;
    if (!input.open(input_path))
        return kExitFailure;
    Conversion conversion(options, input);
    return conversion.run();
}

} // namespace softrkv::tools

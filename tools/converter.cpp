#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

void fail(const std::string &message)
{
    std::fprintf(stderr, "softrkv: %s\n", message.c_str());
}

bool same_file(const struct stat &a, const std::string &path)
{
    struct stat b;
    return path != "-" && ::stat(path.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Decoder
{
  public:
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
        fail(std::string("bundled sample ") + kBundledSampleName +
             " not found; give an INPUT file");
        return kExitFailure;
    }
    const bool from_stdin = input_path == "-";
    const std::string input_name = from_stdin ? "standard input" : input_path;

    int fd = STDIN_FILENO;
    if (!from_stdin) {
        fd = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            fail(input_name + ": " +
                 (errno == ENOENT
                      ? std::string("no such file")
                      : std::string("cannot open: ") + std::strerror(errno)));
            return kExitFailure;
        }
    }
    struct stat in_stat {
    };
    const bool have_stat = ::fstat(fd, &in_stat) == 0;
    if (have_stat && S_ISDIR(in_stat.st_mode)) {
        fail(input_name + ": is a directory");
        ::close(fd);
        return kExitFailure;
    }
    // The input is only ever read; refuse to write over it.
    for (const auto &out : {options.output, options.pcm}) {
        if (out && have_stat && S_ISREG(in_stat.st_mode) &&
            same_file(in_stat, *out)) {
            fail(*out + ": is the input file; choose another output");
            if (!from_stdin)
                ::close(fd);
            return kExitFailure;
        }
    }

    FdSource source(fd);
    FrameSplitter splitter(source);
    Summary summary;
    summary.input_name = input_name;
    if (options.output) {
        summary.output_name =
            *options.output == "-" ? "standard output" : *options.output;
        summary.output_format =
            options.format == OutputFormat::wav ? "wav" : "spdif";
    }
    const long long total =
        have_stat && S_ISREG(in_stat.st_mode) ? in_stat.st_size : 0;
    Progress progress(options.progress && ::isatty(STDERR_FILENO) &&
                          options.log_level < LogLevel::info &&
                          total >= kProgressMinBytes,
                      total);

    Decoder decoder;
    OutputFile output;
    OutputFile pcm_output;
    std::uint8_t ddp_flag = 0;
    bool rate_from_burst = false;
    std::int32_t used = 0;
    std::vector<std::uint8_t> pcm(SOFTRKV_PCM_PERIOD_SIZE);
    std::vector<std::uint8_t> raw(SOFTRKV_MAX_RAW_SIZE);
    std::string error;
    int status = kExitOk;

    FrameInfo info;
    std::span<const std::uint8_t> frame;
    FrameSplitter::Result r;
    while ((r = splitter.next(info, frame)) == FrameSplitter::Result::frame) {
        if (!summary.have_first) {
            // As a framework would from its container: the stream's kind
            // from its first frame.
            ddp_flag = info.codec == Codec::eac3 ? 1 : 0;
            const std::uint32_t link_rate =
                static_cast<std::uint32_t>(info.sample_rate) *
                (ddp_flag ? 4u : 1u);
            summary.output_rate = link_rate;
            if (!decoder.init(options.mode)) {
                fail("the library could not create a decoder instance");
                status = kExitFailure;
                break;
            }
            if (options.output &&
                !output.open(*options.output, options.format,
                             options.byte_order, link_rate, error)) {
                fail(error);
                status = kExitFailure;
                break;
            }
            if (options.pcm &&
                !pcm_output.open(
                    *options.pcm, options.format, options.byte_order,
                    static_cast<std::uint32_t>(info.sample_rate), error)) {
                fail(error);
                status = kExitFailure;
                break;
            }
        }
        summary.count_frame(info);

        // Bursts go straight into the output's pending bytes.
        std::uint8_t *raw_out = raw.data();
        if (output.is_open()) {
            raw_out = output.reserve(SOFTRKV_MAX_RAW_SIZE, error);
            if (!raw_out) {
                fail(error);
                status = kExitFailure;
                break;
            }
        }
        used = 0; // per call: a long stream would overflow a running count
        std::int32_t pcm_size = 0;
        std::int32_t raw_size = -1; // written only with raw output
        pcm_out_info out_info{};
        const int result = ddp_decoder_process(
            frame.data(), static_cast<std::int32_t>(frame.size()), &used,
            ddp_flag, pcm.data(), &pcm_size, &out_info, raw_out, &raw_size,
            decoder.handle());
        const bool have_raw = result == SOFTRKV_STATUS_OK && raw_size >= 0;
        const auto raw_bytes = std::span<const std::uint8_t>(
            raw_out, have_raw ? static_cast<std::size_t>(raw_size) : 0);
        summary.count_result(result, have_raw, raw_bytes);
        if (result == SOFTRKV_STATUS_OK) {
            summary.period_rate = out_info.sample_rate;
            if (have_raw && !rate_from_burst) {
                // The first burst's period settles the link rate: an AC-3
                // core with E-AC-3 dependent frames leaves in E-AC-3 bursts.
                rate_from_burst = true;
                summary.output_rate =
                    out_info.sample_rate *
                    (raw_size == SOFTRKV_EAC3_BURST_PERIOD ? 4u : 1u);
                output.set_sample_rate(summary.output_rate);
            }
            if (output.is_open() && have_raw &&
                !output.commit(raw_bytes.size(), error)) {
                fail(error);
                status = kExitFailure;
                break;
            }
            if (pcm_output.is_open() && pcm_size > 0 &&
                !pcm_output.write(
                    std::span<const std::uint8_t>(
                        pcm.data(), static_cast<std::size_t>(pcm_size)),
                    error)) {
                fail(error);
                status = kExitFailure;
                break;
            }
        }
        progress.update(splitter.stats().bytes_read);
    }
    progress.finish();
    if (!from_stdin)
        ::close(fd);

    if (status == kExitOk && r == FrameSplitter::Result::error) {
        fail(input_name + ": read error: " + std::strerror(source.error()));
        status = kExitFailure;
    }
    if (status == kExitOk && !summary.have_first) {
        fail(input_name + ": no AC-3 or E-AC-3 frame found");
        status = kExitFailure;
    }
    summary.output_bytes = output.data_bytes();
    summary.output_clamped = output.size_clamped();
    for (OutputFile *f : {&output, &pcm_output}) {
        if (!f->close(error) && status == kExitOk) {
            fail(error);
            status = kExitFailure;
        }
    }
    const auto &stats = splitter.stats();
    summary.input_bytes = stats.bytes_read;
    summary.skipped_bytes = stats.skipped_bytes;
    summary.skipped_runs = stats.skipped_runs;
    if (status == kExitOk && !options.quiet)
        std::fputs(summary.render().c_str(), stderr);
    return status;
}

} // namespace softrkv::tools

#include "converter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "container_probe.h"
#include "frame_splitter.h"
#include "input_file.h"
#include "output_file.h"
#include "softrkv.h"
#include "summary.h"

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
#include "container_source.h"
#endif

namespace softrkv::tools
{
namespace
{

// Below this the run is too short for a progress bar to help.
constexpr long long kProgressMinBytes = 16ll * 1024 * 1024;
constexpr int kProgressWidth = 40;

// The signal that asked the run to stop; 0 while none has.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int sig)
{
    g_stop_signal = sig;
}

// Without SA_RESTART, so that a read waiting on a pipe returns at once. A
// signal ignored from the start (a background job's SIGINT) stays ignored.
void catch_stop_signals()
{
    struct sigaction sa {
    };
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {
        };
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

// Prints the one line of a refusal or failure; false so callers can
// `return failed(...)`.
bool failed(const std::string &message)
{
    std::fprintf(stderr, "softrkv: %s\n", message.c_str());
    return false;
}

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
        // A container is read with seeks: never past the end of the bar.
        const int pct = static_cast<int>(
            std::min(100ll, 100 * static_cast<long long>(done) / total_));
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

class Decoder
{
  public:
    Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        reset();
    }
    bool init(std::int32_t mode)
    {
        return ddp_decoder_init(nullptr, mode, &handle_) == 0;
    }
    rkv_handle_t *handle() const
    {
        return handle_;
    }
    // Drops the instance, as a framework does at the end of a stream.
    void reset()
    {
        if (handle_) {
            ddp_decoder_cleanup(handle_);
            std::free(handle_);
            handle_ = nullptr;
        }
    }

  private:
    rkv_handle_t *handle_ = nullptr;
};

const char *codec_name(Codec codec)
{
    return codec == Codec::ac3 ? "AC-3" : "E-AC-3";
}

// Frames that open a period and so fix the stream's kind: AC-3, or E-AC-3
// other than a dependent substream.
bool is_independent(const FrameInfo &f)
{
    return f.codec == Codec::ac3 || f.strmtyp != 1;
}

// Where a destination leads, so that two names for one file compare equal.
std::string destination_id(const std::string &path)
{
    struct stat st;
    const bool found = path == "-" ? ::fstat(STDOUT_FILENO, &st) == 0
                                   : ::stat(path.c_str(), &st) == 0;
    if (found)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const auto slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (!::realpath(dir.c_str(), resolved))
        return path;
    return std::string(resolved) + "/" +
           (slash == std::string::npos ? path : path.substr(slash + 1));
}

// One run: frames from the splitter through one library instance per
// stream, each delivered period to the outputs.
class Conversion
{
  public:
    // `frames` gives the stream's bytes: the input itself, or the chosen
    // track of a container read through `reader`, named by `track`.
    Conversion(const Options &options, const InputFile &input,
               InputReader &reader, ByteSource &frames,
               std::function<std::string()> read_error,
               const std::string &track = {})
        : options_(options), input_(input), reader_(reader), frames_(frames),
          read_error_(std::move(read_error)), in_track_(!track.empty())
    {
        summary_.input_name =
            input.name() + (track.empty() ? std::string() : " " + track);
        summary_.mode = options.mode;
        if (options.output) {
            summary_.output_name =
                *options.output == "-" ? "standard output" : *options.output;
            summary_.output_format =
                options.format == OutputFormat::wav ? "wav" : "spdif";
        }
    }

    int run();

  private:
    int check_outputs() const;
    bool start(const FrameInfo &first);
    bool open_stream(const FrameInfo &first);
    bool next_stream(const FrameInfo &info);
    bool deliver(std::span<const std::uint8_t> frame);
    bool close_stream();
    int finish(bool ok, FrameSplitter::Result last);
    bool writes_wav() const
    {
        return options_.format == OutputFormat::wav &&
               (options_.output || options_.pcm);
    }

    const Options &options_;
    const InputFile &input_;
    InputReader &reader_;
    ByteSource &frames_;
    std::function<std::string()> read_error_;
    bool in_track_; // offsets count the track's bytes, not the file's
    FrameSplitter splitter_{frames_};
    Summary summary_;
    Decoder decoder_;
    OutputFile output_;
    OutputFile pcm_output_;
    std::uint8_t ddp_flag_ = 0;
    bool rate_from_burst_ = false;
    // The stream's first frame that opens a period: what a change is
    // measured against, and the header that brings out the last period.
    std::vector<std::uint8_t> opening_frame_;
    std::optional<FrameInfo> opening_info_;
    bool cut_at_change_ = false;
    std::uint64_t cut_offset_ = 0;
    std::vector<std::uint8_t> pcm_ =
        std::vector<std::uint8_t>(SOFTRKV_PCM_PERIOD_SIZE);
    std::vector<std::uint8_t> raw_ =
        std::vector<std::uint8_t>(SOFTRKV_MAX_RAW_SIZE);
};

// Refusals before anything is read or written; the exit status.
int Conversion::check_outputs() const
{
    // Two streams into one file would interleave.
    if (options_.output && options_.pcm &&
        destination_id(*options_.output) == destination_id(*options_.pcm)) {
        failed("-o " + *options_.output + " and --pcm " + *options_.pcm +
               " are one destination; give them different ones");
        return kExitUsage;
    }
    for (const auto &out : {options_.output, options_.pcm}) {
        if (!out)
            continue;
        // The input is only ever read; refuse to write over it.
        if (input_.is(*out)) {
            failed(*out + ": is the input file; choose another output");
            return kExitFailure;
        }
        if (*out == "-" && ::isatty(STDOUT_FILENO)) {
            failed("standard output is a terminal; refusing to write binary "
                   "data there (redirect it or use -o FILE)");
            return kExitFailure;
        }
        struct stat st;
        if (*out != "-" && !options_.overwrite &&
            ::stat(out->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            failed(*out + ": already exists (-y replaces it)");
            return kExitFailure;
        }
    }
    return kExitOk;
}

// The outputs, at the first frame: a WAV's rate depends on the stream.
bool Conversion::start(const FrameInfo &first)
{
    const std::uint32_t link_rate =
        static_cast<std::uint32_t>(first.sample_rate) *
        (first.codec == Codec::eac3 ? 4u : 1u);
    summary_.output_rate = link_rate;
    std::string error;
    output_.stop_on(&g_stop_signal);
    pcm_output_.stop_on(&g_stop_signal);
    // Reported here, once: a discarded output has nothing left to say at
    // close.
    if (options_.output &&
        !output_.open(*options_.output, options_.format, options_.byte_order,
                      link_rate, options_.overwrite, error)) {
        output_.discard();
        return failed(error);
    }
    if (options_.pcm &&
        !pcm_output_.open(*options_.pcm, options_.format, options_.byte_order,
                          static_cast<std::uint32_t>(first.sample_rate),
                          options_.overwrite, error)) {
        // Nothing was converted: leave no header-only file behind.
        output_.discard();
        pcm_output_.discard();
        return failed(error);
    }
    if (!open_stream(first)) {
        output_.discard();
        pcm_output_.discard();
        return false;
    }
    return true;
}

// As a framework would from its container: the stream's kind from its first
// frame, and a new instance for it.
bool Conversion::open_stream(const FrameInfo &first)
{
    ddp_flag_ = first.codec == Codec::eac3 ? 1 : 0;
    opening_frame_.clear();
    opening_info_.reset();
    if (!decoder_.init(options_.mode))
        return failed("the library could not create a decoder instance");
    return true;
}

// At a change of codec or rate: the old stream is closed. A WAV states one
// rate, so it ends here; a bare stream goes on in a new instance.
bool Conversion::next_stream(const FrameInfo &info)
{
    const StreamChange change{splitter_.frame_offset(), summary_.input_seconds,
                              info.codec, info.sample_rate};
    if (!close_stream())
        return false;
    if (writes_wav()) {
        cut_at_change_ = true;
        cut_offset_ = change.offset;
        char where[160];
        std::snprintf(where, sizeof where,
                      "the stream changes at byte %llu%s (%.3f s) from %s at "
                      "%d Hz to %s at %d Hz",
                      (unsigned long long)change.offset,
                      in_track_ ? " of the track" : "", change.seconds,
                      codec_name(opening_info_->codec),
                      opening_info_->sample_rate, codec_name(info.codec),
                      info.sample_rate);
        const std::string out =
            options_.output ? output_.name() : pcm_output_.name();
        return failed(input_.name() + ": " + where + "; " + out +
                      " ends there (--format spdif goes on)");
    }
    summary_.changes.push_back(change);
    return open_stream(info);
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
            return false; // reported when the output is closed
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

    if (out_info.sample_rate > 0)
        summary_.period_seconds +=
            static_cast<double>(SOFTRKV_PERIOD_SAMPLES) / out_info.sample_rate;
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
        return false;
    if (pcm_output_.is_open() && pcm_size > 0 &&
        !pcm_output_.write(std::span<const std::uint8_t>(
                               pcm_.data(), static_cast<std::size_t>(pcm_size)),
                           error))
        return false;
    return true;
}

// The library emits a period when the frame that opens the next one
// arrives. At the end of a stream it is handed one more such frame, a copy
// of the stream's opening frame, so the last period leaves too; the
// instance, holding only that copy, is then dropped.
bool Conversion::close_stream()
{
    bool ok = true;
    if (decoder_.handle() && !opening_frame_.empty())
        ok = deliver(opening_frame_);
    decoder_.reset();
    return ok;
}

// Closes the outputs and prints the summary; the exit status.
int Conversion::finish(bool ok, FrameSplitter::Result last)
{
    const int stop_signal = g_stop_signal;
    if (ok && last == FrameSplitter::Result::error)
        ok = failed(input_.name() + ": read error: " + read_error_());
    if (ok && !summary_.have_first && !stop_signal)
        ok = failed(input_.name() + ": no AC-3 or E-AC-3 frame found");
    summary_.output_bytes = output_.data_bytes();
    if (output_.is_open() && options_.format == OutputFormat::wav)
        summary_.output_header_bytes =
            kWavHeaderBytes + (output_.data_bytes() & 1); // and a pad byte
    summary_.output_rf64 = output_.is_rf64();
    const bool header_only = output_.is_open() && output_.data_bytes() == 0;
    bool closed = true;
    std::string error;
    for (OutputFile *f : {&output_, &pcm_output_})
        if (!f->close(error))
            closed = failed(error);
    const auto &stats = splitter_.stats();
    // A WAV cut at a change holds the input up to there.
    summary_.input_bytes = cut_at_change_ && !in_track_ ? cut_offset_
                           : in_track_                  ? reader_.position()
                                                        : stats.bytes_read;
    summary_.skipped_bytes = stats.skipped_bytes;
    summary_.skipped_runs = stats.skipped_runs;
    summary_.incomplete_bytes = stats.incomplete_bytes;
    summary_.incomplete_frame_size = stats.incomplete_frame_size;
    if (!closed)
        return kExitFailure;
    if ((ok || cut_at_change_) && !options_.quiet) {
        std::fputs(options_.one_line_summary ? summary_.render_line().c_str()
                                             : summary_.render().c_str(),
                   stderr);
        if (header_only)
            std::fprintf(stderr,
                         "softrkv: warning: %s holds %s: no period came with "
                         "a burst (mode %d: %s)\n",
                         output_.name().c_str(),
                         options_.format == OutputFormat::wav
                             ? "only a WAV header"
                             : "nothing",
                         options_.mode, mode_text(options_.mode));
    }
    if (stop_signal) {
        std::fprintf(stderr,
                     "softrkv: stopped by %s; the output holds what was "
                     "converted until then\n",
                     stop_signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + stop_signal;
    }
    return ok ? kExitOk : kExitFailure;
}

int Conversion::run()
{
    if (const int refused = check_outputs(); refused != kExitOk)
        return refused;
    Progress progress(options_.progress && !options_.quiet &&
                          ::isatty(STDERR_FILENO) &&
                          options_.log_level < LogLevel::info &&
                          input_.size() >= kProgressMinBytes,
                      static_cast<long long>(input_.size()));
    bool ok = true;
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    FrameSplitter::Result r = FrameSplitter::Result::end;
    while (ok && !g_stop_signal &&
           (r = splitter_.next(info, frame)) == FrameSplitter::Result::frame) {
        if (!summary_.have_first) {
            ok = start(info);
        } else if (opening_info_ && is_independent(info) &&
                   (info.codec != opening_info_->codec ||
                    info.sample_rate != opening_info_->sample_rate)) {
            ok = next_stream(info);
        }
        if (!ok)
            break;
        if (!opening_info_ && is_independent(info)) {
            opening_info_ = info;
            opening_frame_.assign(frame.begin(), frame.end());
        }
        summary_.count_frame(info);
        ok = deliver(frame);
        progress.update(reader_.position());
    }
    progress.finish();
    // At the end of the input, or stopped by a signal: the last period
    // still leaves. After a failed write nothing more is written.
    if (ok)
        ok = close_stream();
    return finish(ok, r);
}

} // namespace

std::string containers_text();

int print_version()
{
    // From the public header where it states the version, else from the
    // build, which passes the project version.
#if defined(SOFTRKV_VERSION_MAJOR) && defined(SOFTRKV_VERSION_MINOR) &&        \
    defined(SOFTRKV_VERSION_PATCH)
    const std::string version = std::to_string(SOFTRKV_VERSION_MAJOR) + "." +
                                std::to_string(SOFTRKV_VERSION_MINOR) + "." +
                                std::to_string(SOFTRKV_VERSION_PATCH);
#else
    const std::string version = SOFTRKV_PROJECT_VERSION;
#endif
    const std::string_view git = code_get_git_version_info();
    std::printf("softrkv %s (git %.*s)\n", version.c_str(),
                static_cast<int>(std::min<std::size_t>(git.size(), 7)),
                git.data());
    std::printf("library %s, commit %s, %s, built%s by %s; %s\n",
                code_get_version_info(), code_get_git_version_info(),
                code_get_last_chaned_time_info(), code_get_build_time_info(),
                code_get_build_name_info(), containers_text().c_str());
    return kExitOk;
}

namespace
{

// --list-tracks of an elementary stream: its one track, from the first
// frame.
int list_elementary(const InputFile &input, InputReader &reader)
{
    FrameSplitter splitter(reader);
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    if (splitter.next(info, frame) != FrameSplitter::Result::frame) {
        failed(input.name() + ": no AC-3 or E-AC-3 frame found");
        return kExitFailure;
    }
    std::printf("%s: an elementary stream\n  track 0  %-6s %d Hz  %s\n",
                input.name().c_str(), info.codec == Codec::ac3 ? "ac3" : "eac3",
                info.sample_rate,
                count_of(static_cast<std::uint64_t>(info.channels), "channel",
                         "channels")
                    .c_str());
    return kExitOk;
}

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
// --list-tracks of a container: every audio track, those that can be
// converted with their --track number.
int list_container(const InputFile &input, const ContainerSource &container)
{
    const auto tracks = container.audio_tracks();
    std::printf("%s: %s, %s\n", input.name().c_str(),
                container.format_name().c_str(),
                count_of(tracks.size(), "audio track", "audio tracks").c_str());
    for (const auto &t : tracks) {
        const std::string number =
            t.track ? "track " + std::to_string(*t.track) : "-";
        std::printf("  %-9s stream %-3d %-8s %6d Hz  %s  %s\n", number.c_str(),
                    t.stream, t.codec.c_str(), t.sample_rate,
                    count_of(static_cast<std::uint64_t>(t.channels), "channel",
                             "channels")
                        .c_str(),
                    t.language.empty() ? "-" : t.language.c_str());
    }
    return kExitOk;
}
#endif

} // namespace

std::string containers_text()
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    return "containers through " + libavformat_version();
#else
    return "no containers (built without libavformat)";
#endif
}

namespace
{

std::string format_at(std::size_t offset)
{
    return ", the first at byte " + std::to_string(offset);
}

// DIR/<name without its extension>.wav (or .spdif) for each input.
std::string output_in_dir(const std::string &dir, const std::string &input,
                          OutputFormat format)
{
    std::string name = input.substr(input.rfind('/') + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string path = dir;
    if (!path.ends_with('/'))
        path += '/';
    return path + name + (format == OutputFormat::wav ? ".wav" : ".spdif");
}

// --output-dir: each input in turn; the worst exit status.
int convert_all(const Options &options)
{
    const std::string &dir = *options.output_dir;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        failed(dir + ": " +
               (errno == ENOENT ? std::string("no such directory")
                                : std::string(std::strerror(errno))));
        return kExitFailure;
    }
    if (!S_ISDIR(st.st_mode)) {
        failed(dir + ": is not a directory");
        return kExitFailure;
    }
    // Two inputs of one name would write one file twice.
    std::vector<std::pair<std::string, std::string>> runs;
    for (const auto &in : options.inputs) {
        const std::string out = output_in_dir(dir, in, options.format);
        for (const auto &[other_in, other_out] : runs)
            if (other_out == out) {
                failed(other_in + " and " + in + " would both be written to " +
                       out + "; convert them in separate runs");
                return kExitUsage;
            }
        runs.emplace_back(in, out);
    }
    int worst = kExitOk;
    for (const auto &[in, out] : runs) {
        Options one = options;
        one.inputs = {in};
        one.input = in;
        one.output = out;
        one.output_dir.reset();
        one.one_line_summary = true;
        worst = std::max(worst, convert(one));
        if (g_stop_signal)
            break;
    }
    return worst;
}

} // namespace

int convert(const Options &options)
{
    if (options.output_dir)
        return convert_all(options);
    if (!options.input && ::isatty(STDIN_FILENO)) {
        std::fputs("softrkv: no INPUT given and standard input is a "
                   "terminal\n",
                   stderr);
        std::fputs(usage_text().c_str(), stderr);
        return kExitUsage;
    }
    InputFile input;
    std::string error;
    if (!input.open(options.input.value_or("-"), error)) {
        failed(error);
        return kExitFailure;
    }
    catch_stop_signals();
    InputReader reader(input, &g_stop_signal);
    if (!reader.peek(std::max(kProbeBytes, kBurstProbeBytes))) {
        failed(input.name() + ": read error: " + std::strerror(reader.error()));
        return kExitFailure;
    }
    if (const auto burst = find_iec61937(reader.head())) {
        const bool wav = detect_container(reader.head()) == Container::wav;
        failed(input.name() + ": already an IEC 61937 stream (" +
               (burst->eac3 ? "E-AC-3" : "AC-3") + " bursts" +
               (wav ? " in a WAV" : "") + format_at(burst->offset) +
               "); read it with softrkv inspect (--extract gives its frames)");
        return kExitFailure;
    }
    const Container container = detect_container(reader.head());
    if (container == Container::none) {
        if (options.track.value_or(0) != 0) {
            failed(input.name() + ": an elementary stream has one track, " +
                   "track 0");
            return kExitFailure;
        }
        if (options.list_tracks)
            return list_elementary(input, reader);
        Conversion conversion(options, input, reader, reader, [&reader] {
            return std::string(std::strerror(reader.error()));
        });
        return conversion.run();
    }
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    ContainerSource track(reader);
    if (!track.open(input.name(), error)) {
        failed(error);
        return kExitFailure;
    }
    if (options.list_tracks)
        return list_container(input, track);
    if (!track.select(options.track.value_or(0), error)) {
        failed(input.name() + ": " + error);
        return kExitFailure;
    }
    Conversion conversion(
        options, input, reader, track,
        [&track, &reader] {
            return track.error().empty()
                       ? std::string(std::strerror(reader.error()))
                       : track.error();
        },
        track.track_text());
    const int status = conversion.run();
    // A container cut short gives every whole frame before the cut; say
    // what the demuxer found wrong.
    if (!options.quiet)
        for (const auto &complaint : track.complaints())
            std::fprintf(stderr, "softrkv: warning: %s: %s\n",
                         input.name().c_str(), complaint.c_str());
    return status;
#else
    failed(input.name() + ": " + container_text(container) +
           ", and this softrkv was built without libavformat, so it reads "
           "only AC-3 / E-AC-3 elementary streams; extract the track with " +
           extraction_hint(input.path()));
    return kExitFailure;
#endif
}

} // namespace softrkv::tools

#include "player.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "alsa_output.h"
#include "channel_status.h"
#include "container_probe.h"
#include "frame_splitter.h"
#include "input_file.h"
#include "pause_burst.h"
#include "softrkv.h"
#include "summary.h"

#ifdef SOFTRKV_HAVE_LIBAVFORMAT
#include "container_source.h"
#endif

namespace softrkv::play
{
namespace
{

using tools::ByteSource;
using tools::Codec;
using tools::FrameInfo;
using tools::FrameSplitter;
using tools::InputFile;
using tools::InputReader;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The signal that asked the run to stop; 0 while none has.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_play_stop_signal(int sig)
{
    g_stop_signal = sig;
    abort_device_wait();
}

// Without SA_RESTART, so that a read on a pipe or a write waiting for the
// device returns at once. A signal ignored from the start stays ignored.
void catch_stop_signals()
{
    struct sigaction sa {
    };
    sa.sa_handler = on_play_stop_signal;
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

bool failed(const std::string &message)
{
    std::fprintf(stderr, "softrkv play: %s\n", message.c_str());
    return false;
}

bool is_independent(const FrameInfo &f)
{
    return f.codec == Codec::ac3 || f.strmtyp != 1;
}

// "4:05", "1:02:03".
std::string clock_text(double seconds)
{
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600,
                      s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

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
    bool init()
    {
        return ddp_decoder_init(nullptr, SOFTRKV_MODE_AC3_EAC3, &handle_) == 0;
    }
    rkv_handle_t *handle() const
    {
        return handle_;
    }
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

// On a terminal: what plays, for how long so far and in all.
class StatusLine
{
  public:
    explicit StatusLine(bool enabled) : enabled_(enabled)
    {
    }
    void update(const std::string &what, double elapsed, double total)
    {
        if (!enabled_)
            return;
        const long second = std::lround(std::floor(elapsed));
        if (second == shown_)
            return;
        shown_ = second;
        std::string line = "softrkv play: " + what + "  " + clock_text(elapsed);
        if (total > 0)
            line += " / " + clock_text(std::max(total, elapsed));
        std::fprintf(stderr, "\r%-78s", line.c_str());
        std::fflush(stderr);
    }
    void clear()
    {
        if (enabled_ && shown_ >= 0) {
            std::fprintf(stderr, "\r%78s\r", "");
            std::fflush(stderr);
        }
        shown_ = -1;
    }

  private:
    bool enabled_;
    long shown_ = -1;
};

class Player
{
  public:
    Player(const PlayOptions &options, const InputFile &input,
           InputReader &reader, ByteSource &frames,
           std::function<std::string()> read_error,
           const std::string &track = {})
        : options_(options), input_(input), reader_(reader), frames_(frames),
          read_error_(std::move(read_error)),
          status_(!options.quiet && ::isatty(STDERR_FILENO) &&
                  options.log_level < tools::LogLevel::info)
    {
        summary_.input_name =
            input.name() + (track.empty() ? std::string() : " " + track);
        summary_.mode = SOFTRKV_MODE_AC3_EAC3;
        summary_.output_format = "S16_LE, 2 channels";
    }

    int run();

  private:
    bool open_stream(const FrameInfo &first);
    bool next_stream(const FrameInfo &info);
    bool deliver(std::span<const std::uint8_t> frame);
    bool close_stream();
    bool to_device(std::span<const std::uint8_t> burst, unsigned stream_rate);
    bool write(std::span<const std::uint8_t> bytes);
    void show_status();
    int finish(bool ok, FrameSplitter::Result last);

    const PlayOptions &options_;
    const InputFile &input_;
    InputReader &reader_;
    ByteSource &frames_;
    std::function<std::string()> read_error_;
    FrameSplitter splitter_{frames_};
    tools::Summary summary_;
    Decoder decoder_;
    AlsaOutput output_;
    StatusLine status_;
    std::uint8_t ddp_flag_ = 0;
    std::vector<std::uint8_t> opening_frame_;
    std::optional<FrameInfo> opening_info_;
    unsigned openings_ = 0;
    std::string what_; // "E-AC-3 48000 Hz (link 192000 Hz)"
    std::vector<std::uint8_t> pcm_ =
        std::vector<std::uint8_t>(SOFTRKV_PCM_PERIOD_SIZE);
    std::vector<std::uint8_t> raw_ =
        std::vector<std::uint8_t>(SOFTRKV_MAX_RAW_SIZE);
};

bool Player::open_stream(const FrameInfo &first)
{
    ddp_flag_ = first.codec == Codec::eac3 ? 1 : 0;
    opening_frame_.clear();
    opening_info_.reset();
    if (!decoder_.init())
        return failed("the library could not create a decoder instance");
    return true;
}

// A change of codec or rate: the old stream's last period leaves, then a
// new instance takes over; its first burst opens the device at its rate.
bool Player::next_stream(const FrameInfo &info)
{
    const tools::StreamChange change{splitter_.frame_offset(),
                                     summary_.input_seconds, info.codec,
                                     info.sample_rate};
    if (!close_stream())
        return false;
    summary_.changes.push_back(change);
    return open_stream(info);
}

bool Player::deliver(std::span<const std::uint8_t> frame)
{
    std::int32_t used = 0;
    std::int32_t pcm_size = 0;
    std::int32_t raw_size = -1;
    pcm_out_info out_info{};
    const int result = ddp_decoder_process(
        frame.data(), static_cast<std::int32_t>(frame.size()), &used, ddp_flag_,
        pcm_.data(), &pcm_size, &out_info, raw_.data(), &raw_size,
        decoder_.handle());
    const bool have_raw = result == SOFTRKV_STATUS_OK && raw_size >= 0;
    const auto burst = std::span<const std::uint8_t>(
        raw_.data(), have_raw ? static_cast<std::size_t>(raw_size) : 0);
    summary_.count_result(result, have_raw, burst);
    if (result != SOFTRKV_STATUS_OK)
        return true;
    if (out_info.sample_rate > 0)
        summary_.period_seconds +=
            static_cast<double>(SOFTRKV_PERIOD_SAMPLES) / out_info.sample_rate;
    if (!have_raw || burst.empty())
        return true;
    return to_device(burst, out_info.sample_rate);
}

// The library emits a period when the frame that opens the next one
// arrives; at the end of a stream it is handed a copy of the stream's
// opening frame so the last period leaves too.
bool Player::close_stream()
{
    bool ok = true;
    if (decoder_.handle() && !opening_frame_.empty() && !g_stop_signal)
        ok = deliver(opening_frame_);
    decoder_.reset();
    return ok;
}

// The burst's size tells its kind: an AC-3 core with E-AC-3 dependent
// frames leaves in E-AC-3 bursts, at four times the stream's rate.
bool Player::to_device(std::span<const std::uint8_t> burst,
                       unsigned stream_rate)
{
    const bool eac3 = burst.size() == SOFTRKV_EAC3_BURST_PERIOD;
    const unsigned link_rate = stream_rate * (eac3 ? 4u : 1u);
    if (!output_.is_open() || output_.rate() != link_rate) {
        std::string error;
        if (output_.is_open()) {
            // The old stream's last burst is heard before the rate changes.
            if (!output_.drain(g_stop_signal, error))
                return failed(error);
            output_.close();
        }
        const std::string device =
            options_.channel_status
                ? with_channel_status(options_.device, link_rate)
                : options_.device;
        if (!output_.open(device, link_rate, error)) {
            status_.clear();
            return failed(error);
        }
        if (openings_++ == 0) {
            summary_.output_name = device;
            summary_.output_rate = link_rate;
        }
        what_ = std::string(eac3 ? "E-AC-3" : "AC-3") + " " +
                std::to_string(stream_rate) + " Hz (link " +
                std::to_string(link_rate) + " Hz)";
        const auto lead_in =
            pause_bursts({options_.lead_in_ms, link_rate, stream_rate,
                          eac3 ? kEac3PauseFrames : kAc3PauseFrames});
        if (!write(lead_in))
            return false;
    }
    if (!write(burst))
        return false;
    summary_.output_bytes += burst.size();
    show_status();
    return true;
}

bool Player::write(std::span<const std::uint8_t> bytes)
{
    std::string error;
    switch (output_.write(bytes, g_stop_signal, error)) {
    case AlsaOutput::Written::all:
        return true;
    case AlsaOutput::Written::stopped:
        return false;
    case AlsaOutput::Written::failed:
        break;
    }
    status_.clear();
    return failed(error);
}

void Player::show_status()
{
    // The whole from the share of the input read so far.
    double total = 0;
    if (input_.is_regular() && reader_.position() > 0)
        total = summary_.input_seconds * static_cast<double>(input_.size()) /
                static_cast<double>(reader_.position());
    status_.update(what_, summary_.period_seconds, total);
}

int Player::finish(bool ok, FrameSplitter::Result last)
{
    status_.clear();
    const int stop_signal = g_stop_signal;
    if (ok && last == FrameSplitter::Result::error)
        ok = failed(input_.name() + ": read error: " + read_error_());
    if (ok && !summary_.have_first && !stop_signal)
        ok = failed(input_.name() + ": no AC-3 or E-AC-3 frame found");
    std::string error;
    if (stop_signal)
        output_.drop();
    else if (ok && output_.is_open() && !output_.drain(g_stop_signal, error))
        ok = failed(error);
    output_.close();
    const auto &stats = splitter_.stats();
    summary_.input_bytes = stats.bytes_read;
    summary_.skipped_bytes = stats.skipped_bytes;
    summary_.skipped_runs = stats.skipped_runs;
    summary_.incomplete_bytes = stats.incomplete_bytes;
    summary_.incomplete_frame_size = stats.incomplete_frame_size;
    if ((ok || stop_signal) && !options_.quiet) {
        if (summary_.output_name.empty())
            summary_.output_name = options_.device + " (not opened)";
        std::string s = summary_.render();
        s += "  lead-in      " + std::to_string(options_.lead_in_ms) +
             " ms of pause bursts, " +
             tools::count_of(openings_, "opening", "openings") +
             " of the device\n";
        s += "  underruns    " + std::to_string(output_.underruns()) + "\n";
        std::fputs(s.c_str(), stderr);
    }
    if (stop_signal) {
        std::fprintf(stderr, "softrkv play: stopped by %s\n",
                     stop_signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + stop_signal;
    }
    return ok ? kExitOk : kExitFailure;
}

int Player::run()
{
    bool ok = true;
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    FrameSplitter::Result r = FrameSplitter::Result::end;
    while (ok && !g_stop_signal &&
           (r = splitter_.next(info, frame)) == FrameSplitter::Result::frame) {
        if (!summary_.have_first)
            ok = open_stream(info);
        else if (opening_info_ && is_independent(info) &&
                 (info.codec != opening_info_->codec ||
                  info.sample_rate != opening_info_->sample_rate))
            ok = next_stream(info);
        if (!ok)
            break;
        if (!opening_info_ && is_independent(info)) {
            opening_info_ = info;
            opening_frame_.assign(frame.begin(), frame.end());
        }
        summary_.count_frame(info);
        ok = deliver(frame);
    }
    if (ok && !g_stop_signal)
        ok = close_stream();
    return finish(ok, r);
}

} // namespace

int play(const PlayOptions &options)
{
    if (!options.input && ::isatty(STDIN_FILENO)) {
        std::fputs("softrkv play: no INPUT given and standard input is a "
                   "terminal (see softrkv play --help)\n",
                   stderr);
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
    if (!reader.peek(tools::kProbeBytes)) {
        failed(input.name() + ": read error: " + std::strerror(reader.error()));
        return kExitFailure;
    }
    const tools::Container container = tools::detect_container(reader.head());
    if (container == tools::Container::none) {
        if (options.track.value_or(0) != 0) {
            failed(input.name() + ": an elementary stream has one track, " +
                   "track 0");
            return kExitFailure;
        }
        Player player(options, input, reader, reader, [&reader] {
            return std::string(std::strerror(reader.error()));
        });
        return player.run();
    }
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    tools::ContainerSource track(reader);
    if (!track.open(input.name(), error)) {
        failed(error);
        return kExitFailure;
    }
    if (!track.select(options.track.value_or(0), error)) {
        failed(input.name() + ": " + error);
        return kExitFailure;
    }
    Player player(
        options, input, reader, track,
        [&track, &reader] {
            return track.error().empty()
                       ? std::string(std::strerror(reader.error()))
                       : track.error();
        },
        track.track_text());
    const int status = player.run();
    if (!options.quiet)
        for (const auto &complaint : track.complaints())
            std::fprintf(stderr, "softrkv play: warning: %s: %s\n",
                         input.name().c_str(), complaint.c_str());
    return status;
#else
    failed(input.name() + ": " + tools::container_text(container) +
           ", and this softrkv was built without libavformat, so it plays "
           "only AC-3 / E-AC-3 elementary streams; extract the track with " +
           tools::extraction_hint(input.path()));
    return kExitFailure;
#endif
}

} // namespace softrkv::play

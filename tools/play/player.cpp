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
#include "alsa_pcm.h"
#include "channel_status.h"
#include "container_probe.h"
#include "conversion.h"
#include "diagnostics.h"
#include "frame_splitter.h"
#include "input_file.h"
#include "input_track.h"
#include "pause_burst.h"
#include "reader.h"
#include "softrkv.h"
#include "status_time.h"
#include "stop_signal.h"
#include "summary.h"

namespace softrkv::play
{
namespace
{

using tools::ByteSource;
using tools::FrameInfo;
using tools::InputFile;
using tools::InputReader;

using tools::kExitFailure;
using tools::kExitOk;
using tools::kExitUsage;

const tools::Diagnostics &diag = tools::kPlayDiagnostics;

// In a stall the device is given pause bursts once it holds less than the
// margin, a device period's worth at a time.
constexpr unsigned kStallMarginMs = 80;
constexpr unsigned kStallPauseMs = 40;

bool failed(const std::string &message)
{
    return diag.fail(message);
}

// On a terminal: what plays, for how long so far and in all.
class StatusLine
{
  public:
    explicit StatusLine(bool enabled) : enabled_(enabled)
    {
    }
    void update(const std::string &what, double elapsed, double total,
                bool estimate)
    {
        if (!enabled_)
            return;
        const long second = std::lround(std::floor(elapsed));
        if (second == shown_)
            return;
        shown_ = second;
        std::string line = "softrkv play: " + what + "  " + clock_text(elapsed);
        if (total > 0)
            line += " / " + clock_text(std::max(total, elapsed), estimate);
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

// One input played: the device opened at each stream's link rate, the
// lead-in, the status line and the summary. The frames move through the
// shared Conversion.
class Player : public tools::SummaryHost, public tools::ReadWait
{
  public:
    Player(const PlayOptions &options, const InputFile &input,
           InputReader &reader, ByteSource &frames,
           std::function<std::string()> read_error, const std::string &track,
           std::function<std::string()> ac3_tracks)
        : options_(options), input_(input), reader_(reader),
          status_(!options.quiet && ::isatty(STDERR_FILENO) &&
                  options.log_level < tools::LogLevel::info),
          ac3_tracks_(std::move(ac3_tracks)),
          conversion_({frames, input.name(), std::move(read_error)},
                      SOFTRKV_MODE_AC3_EAC3, *this, diag, tools::g_stop_signal,
                      false)
    {
        conversion_.take_codecs(options.codecs, ac3_tracks_);
        summary_.input_name =
            input.name() + (track.empty() ? std::string() : " " + track);
        summary_.mode = SOFTRKV_MODE_AC3_EAC3;
        summary_.output_format = "S16_LE, 2 channels";
        reader_.wait_with(this);
    }
    ~Player() override
    {
        reader_.wait_with(nullptr);
    }

    int run();
    // The whole length as the container states it (0: not stated).
    void set_length(double seconds)
    {
        length_ = seconds;
    }
    // The input is IEC 61937 already: its bursts go to the device as they
    // are.
    int run_bursts();
    // What holds the bursts, as the reader found it.
    void bursts_in(reader::ContainerInfo::Kind kind)
    {
        bursts_from_ = kind == reader::ContainerInfo::Kind::riff
                           ? "IEC 61937 bursts in a WAV"
                       : kind == reader::ContainerInfo::Kind::rf64
                           ? "IEC 61937 bursts in an RF64 WAV"
                           : "IEC 61937 bursts";
    }
    // One burst of such an input, with its period; false stops the run.
    bool play_burst(const reader::BurstReport &burst,
                    std::span<std::uint8_t> bytes);

  private:
    bool begin(const FrameInfo &) override
    {
        return true;
    }
    // The device opens anew at the next stream's first burst.
    bool change(const tools::StreamChange &change, const FrameInfo &) override
    {
        summary_.changes.push_back(change);
        return true;
    }
    void frame_read(const FrameInfo &info, bool passed) override
    {
        SummaryHost::frame_read(info, passed);
        // The bit rate of the first second of frames sizes the whole.
        if (rate_seconds_ < kRateSeconds) {
            rate_bytes_ += static_cast<double>(info.size);
            rate_seconds_ = summary_.input_seconds;
        }
    }
    void input_end(const tools::FrameSplitter::Stats &input) override
    {
        status_.clear();
        SummaryHost::input_end(input);
    }
    bool period(const tools::Period &period) override;
    int wait_ms() override;
    void waited() override;
    bool write(std::span<const std::uint8_t> bytes);
    std::string rate_hint() const;
    std::string bursts_summary() const;
    void show_status();
    int finish(bool ok);

    const PlayOptions &options_;
    const InputFile &input_;
    InputReader &reader_;
    AlsaOutput output_;
    StatusLine status_;
    unsigned openings_ = 0;
    bool warned_status_ = false;
    LeadIn pauses_{}; // the open device's pause bursts
    std::uint64_t stall_pauses_ = 0;
    std::string stall_error_; // a write of pause bursts that failed
    std::string what_;        // "E-AC-3 48000 Hz (link 192000 Hz)"
    double length_ = 0;       // as the container states it
    static constexpr double kRateSeconds = 1.0;
    double rate_bytes_ = 0; // of the frames of the first kRateSeconds
    double rate_seconds_ = 0;
    std::function<std::string()> ac3_tracks_;
    // Of an input of bursts: what it is, and the stream its last data
    // burst carried.
    std::string bursts_from_;
    const iec61937_kind *burst_kind_ = nullptr;
    unsigned burst_stream_rate_ = 0;
    tools::Conversion conversion_;
};

// Feeds an input of IEC 61937 bursts through the shared stream reader
// (reader.h), keeping the bytes it reads until the reader has told where
// each burst and its period lie.
class BurstFeed : public reader::Input, public reader::Sink
{
  public:
    BurstFeed(Player &player, InputReader &reader)
        : player_(player), reader_(reader)
    {
    }
    void container(const reader::ContainerInfo &info) override
    {
        player_.bursts_in(info.kind);
    }
    long read(std::span<std::uint8_t> buf) override
    {
        if (stopped_ || tools::g_stop_signal)
            return 0;
        const long n = reader_.read(buf);
        if (n > 0)
            held_.insert(held_.end(), buf.begin(), buf.begin() + n);
        return n;
    }
    void burst(const reader::BurstReport &b) override
    {
        if (stopped_ || b.offset < base_)
            return;
        // What lies before the burst (a header, a capture's lead-in) stays
        // behind.
        const auto skip = static_cast<std::size_t>(
            std::min<std::uint64_t>(b.offset - base_, held_.size()));
        held_.erase(held_.begin(), held_.begin() + static_cast<long>(skip));
        base_ += skip;
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(b.period, held_.size()));
        stopped_ = !player_.play_burst(b, std::span(held_.data(), n));
        held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
        base_ += n;
    }
    bool stopped() const
    {
        return stopped_;
    }

  private:
    Player &player_;
    InputReader &reader_;
    std::vector<std::uint8_t> held_;
    std::uint64_t base_ = 0; // input offset of held_[0]
    bool stopped_ = false;
};

// The burst's size tells its kind: an AC-3 core with E-AC-3 dependent
// frames leaves in E-AC-3 bursts, at four times the stream's rate.
bool Player::period(const tools::Period &period)
{
    const auto burst = period.burst;
    if (burst.empty())
        return true;
    if (!period.kind)
        return true;
    const unsigned stream_rate = period.sample_rate;
    const bool eac3 = period.kind == &iec61937_eac3;
    const unsigned link_rate = period.link_rate;
    if (!output_.is_open() || output_.rate() != link_rate) {
        std::string error;
        if (output_.is_open()) {
            // The old stream's last burst is heard before the rate changes.
            if (!output_.drain(tools::g_stop_signal, error))
                return failed(error);
            output_.close();
        }
        std::string device =
            options_.channel_status
                ? with_channel_status(options_.device, link_rate)
                : options_.device;
        bool opened = output_.open(device, link_rate, error);
        if (!opened && device != options_.device &&
            output_.refused_arguments()) {
            // A device that takes no AES parameters (a hw: name, a PCM of
            // the user's own, a sound server's) plays as it is named; the
            // receiver may then take the bursts for PCM.
            std::string bare_error;
            if ((opened =
                     output_.open(options_.device, link_rate, bare_error))) {
                device = options_.device;
                status_.clear();
                if (!warned_status_ && !options_.quiet)
                    diag.warn(device +
                              " takes no AES parameters, so the channel "
                              "status (non-audio, the link rate) could not "
                              "be set; playing on it as it is "
                              "(--no-channel-status says that is meant)");
                warned_status_ = true;
            } else if (!output_.refused_arguments()) {
                error = bare_error;
            }
        }
        if (!opened) {
            status_.clear();
            if (eac3 && output_.refused_rate())
                error += rate_hint();
            return failed(error);
        }
        if (openings_++ == 0) {
            summary_.output_name = device;
            summary_.output_rate = link_rate;
        }
        what_ = std::string(period.kind->name) + " " +
                std::to_string(stream_rate) + " Hz (link " +
                std::to_string(link_rate) + " Hz)";
        pauses_ = {options_.lead_in_ms, stream_rate, period.kind};
        if (!write(pause_bursts(pauses_)))
            return false;
    }
    if (!stall_error_.empty()) {
        status_.clear();
        return failed(stall_error_);
    }
    if (!write(burst))
        return false;
    summary_.output_bytes += burst.size();
    show_status();
    return true;
}

// Where the device cannot take the link E-AC-3 needs: what a link of AC-3
// alone plays.
std::string Player::rate_hint() const
{
    std::string hint = "; E-AC-3 needs four times the stream's rate: ";
    const std::string tracks = ac3_tracks_ ? ac3_tracks_() : "";
    if (summary_.have_first && summary_.first.codec == tools::Codec::ac3)
        hint += "--codecs ac3 plays its AC-3 core at the stream's rate";
    else
        hint += "--codecs ac3 plays AC-3 only, and this stream has no AC-3 "
                "core";
    if (!tracks.empty())
        hint += "; its AC-3 tracks: " + tracks;
    return hint;
}

bool Player::write(std::span<const std::uint8_t> bytes)
{
    std::string error;
    switch (output_.write(bytes, tools::g_stop_signal, error)) {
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

// The input has nothing ready: wait for it until the device is about to
// run dry, so that the receiver keeps its lock.
int Player::wait_ms()
{
    if (!output_.is_open() || !stall_error_.empty())
        return -1;
    const unsigned queued = output_.queued_ms();
    return queued > kStallMarginMs ? static_cast<int>(queued - kStallMarginMs)
                                   : 0;
}

// Pause bursts, as the lead-in's, until data come.
void Player::waited()
{
    LeadIn chunk = pauses_;
    chunk.milliseconds = kStallPauseMs;
    const auto bursts = pause_bursts(chunk);
    std::string error;
    if (output_.write(bursts, tools::g_stop_signal, error) ==
        AlsaOutput::Written::failed)
        stall_error_ = error;
    else
        stall_pauses_ += bursts.size() / iec61937_pause_bytes(chunk.kind);
}

void Player::show_status()
{
    // The whole: as the container states it, else from the size of a file
    // and the bit rate of its first frames (or of its bursts' link).
    double total = length_;
    bool estimate = false;
    if (total <= 0 && input_.is_regular()) {
        const auto size = static_cast<double>(input_.size());
        total =
            !bursts_from_.empty() && output_.rate()
                ? size / (double{IEC61937_LINK_FRAME_BYTES} * output_.rate())
                : estimated_length(size, rate_bytes_, rate_seconds_);
        estimate = total > 0;
    }
    status_.update(what_, summary_.period_seconds, total, estimate);
}

int Player::finish(bool ok)
{
    status_.clear();
    const int stop_signal = tools::g_stop_signal;
    std::string error;
    if (stop_signal)
        output_.drop();
    else if (ok && output_.is_open() &&
             !output_.drain(tools::g_stop_signal, error))
        ok = failed(error);
    output_.close();
    if ((ok || stop_signal) && !options_.quiet) {
        if (summary_.output_name.empty())
            summary_.output_name = options_.device + " (not opened)";
        std::string s =
            bursts_from_.empty() ? summary_.render() : bursts_summary();
        s += "  lead-in      " + std::to_string(options_.lead_in_ms) +
             " ms of pause bursts, " +
             tools::count_of(openings_, "opening", "openings") +
             " of the device\n";
        s += "  stalls       " +
             tools::count_of(stall_pauses_, "pause burst", "pause bursts") +
             " while the input had nothing ready\n";
        s += "  underruns    " + std::to_string(output_.underruns()) + "\n";
        s += "  suspends     " + std::to_string(output_.suspends()) + "\n";
        std::fputs(s.c_str(), stderr);
    }
    if (stop_signal) {
        diag.note(std::string("stopped by ") +
                  tools::stop_signal_name(stop_signal));
        return tools::exit_status_of_signal(stop_signal);
    }
    return ok ? kExitOk : kExitFailure;
}

// The summary of an input of bursts: what was played, as it was.
std::string Player::bursts_summary() const
{
    char line[160];
    std::snprintf(line, sizeof line, " (%s, %u Hz)\n",
                  summary_.output_format.c_str(), summary_.output_rate);
    std::string s =
        "softrkv: " + summary_.input_name + " -> " + summary_.output_name;
    s += summary_.output_rate ? std::string(line) : "\n";
    s += "  input        " +
         tools::count_of(summary_.input_bytes, "byte", "bytes") + ", " +
         bursts_from_ + ", played as they are\n";
    s += "  bursts       ";
    bool first = true;
    for (const auto &[type, n] : summary_.bursts_by_type) {
        const std::string name = reader::data_type_name(type);
        s += (first ? "" : ", ") + (name.empty() ? "unknown" : name) +
             " (type " + std::to_string(type) + ") " + std::to_string(n);
        first = false;
    }
    return s + "\n  played       " +
           tools::duration_text(summary_.period_seconds) + "\n";
}

int Player::run()
{
    return finish(conversion_.run());
}

bool Player::play_burst(const reader::BurstReport &b,
                        std::span<std::uint8_t> bytes)
{
    // A data burst settles the stream; pause, null and other bursts play
    // within it, and before the first data burst (no link rate known yet)
    // are left out: the lead-in stands in for them.
    if (const iec61937_kind *kind =
            iec61937_kind_of(static_cast<unsigned>(b.data_type))) {
        if (!b.frames.empty() && b.frames.front().header.sample_rate > 0) {
            burst_kind_ = kind;
            burst_stream_rate_ =
                static_cast<unsigned>(b.frames.front().header.sample_rate);
        }
        if (burst_kind_ == &iec61937_eac3 && options_.codecs == CODEC_SET_AC3)
            return failed(input_.name() + ": E-AC-3 bursts" +
                          (openings_ ? " at byte " + std::to_string(b.offset)
                                     : std::string()) +
                          ", and --codecs ac3 passes AC-3 only (a link that "
                          "takes E-AC-3, HDMI, plays them with --codecs "
                          "ac3,eac3)");
        if (burst_stream_rate_ > 0)
            summary_.period_seconds +=
                static_cast<double>(SOFTRKV_PERIOD_SAMPLES) /
                burst_stream_rate_;
    }
    if (!burst_kind_)
        return true;
    ++summary_.bursts_by_type[b.data_type];
    // The device takes little-endian words.
    if (b.order == reader::WordOrder::big_endian)
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    tools::Period p{bytes, true, {}, burst_stream_rate_};
    p.kind = burst_kind_;
    p.link_rate = iec61937_link_rate(burst_kind_, burst_stream_rate_);
    return period(p);
}

int Player::run_bursts()
{
    bursts_in(reader::ContainerInfo::Kind::bare);
    BurstFeed feed(*this, reader_);
    const auto read =
        reader::read_stream(feed, reader::OrderChoice::automatic, feed);
    summary_.input_bytes = reader_.position();
    bool ok = !feed.stopped();
    if (ok && read.read_error && !tools::g_stop_signal)
        ok = failed(input_.name() +
                    ": read error: " + std::strerror(reader_.error()));
    if (ok && !burst_kind_ && !tools::g_stop_signal)
        ok = failed(input_.name() + ": no AC-3 or E-AC-3 burst with a frame "
                                    "found");
    return finish(ok);
}

} // namespace

int play(const PlayOptions &options)
{
    if (!options.input && ::isatty(STDIN_FILENO)) {
        diag.usage_error("no INPUT given and standard input is a terminal");
        return kExitUsage;
    }
    InputFile input;
    std::string error;
    if (!input.open(options.input.value_or("-"), error)) {
        failed(error);
        return kExitFailure;
    }
    tools::catch_stop_signals(tools::abort_pcm_wait);
    InputReader reader(input, &tools::g_stop_signal);
    if (!reader.peek(std::max(tools::kProbeBytes, tools::kBurstProbeBytes))) {
        failed(input.name() + ": read error: " + std::strerror(reader.error()));
        return kExitFailure;
    }
    if (const auto burst = tools::find_iec61937(reader.head())) {
        // What the converter wrote: played as it is.
        if (options.track.number.value_or(0) != 0 ||
            !options.track.language.empty()) {
            failed(input.name() + ": an IEC 61937 stream has one track, "
                                  "track 0");
            return kExitFailure;
        }
        Player player(options, input, reader, reader, {}, {}, {});
        return player.run_bursts();
    }
    tools::InputTrack source(input, reader, options.track, diag, "plays");
    if (!source.open() || !source.select())
        return kExitFailure;
    Player player(options, input, reader, source.frames(), source.read_error(),
                  source.track_text(), source.ac3_tracks());
    player.set_length(source.duration_seconds());
    const int status = player.run();
    if (!options.quiet)
        source.warn_complaints();
    return status;
}

} // namespace softrkv::play

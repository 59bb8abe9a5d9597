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
#include "softrkv.h"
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

bool failed(const std::string &message)
{
    return diag.fail(message);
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

// One input played: the device opened at each stream's link rate, the
// lead-in, the status line and the summary. The frames move through the
// shared Conversion.
class Player : public tools::ConversionHost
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
                      SOFTRKV_MODE_AC3_EAC3, summary_, *this, diag,
                      tools::g_stop_signal, false)
    {
        conversion_.take_codecs(options.codecs, ac3_tracks_);
        summary_.input_name =
            input.name() + (track.empty() ? std::string() : " " + track);
        summary_.mode = SOFTRKV_MODE_AC3_EAC3;
        summary_.output_format = "S16_LE, 2 channels";
    }

    int run();

  private:
    bool begin(const FrameInfo &) override
    {
        return true;
    }
    // The device opens anew at the next stream's first burst.
    bool change(const tools::StreamChange &, const FrameInfo &) override
    {
        return true;
    }
    bool period(const tools::Period &period) override;
    bool write(std::span<const std::uint8_t> bytes);
    std::string rate_hint() const;
    void show_status();
    int finish(bool ok);

    const PlayOptions &options_;
    const InputFile &input_;
    InputReader &reader_;
    tools::Summary summary_;
    AlsaOutput output_;
    StatusLine status_;
    unsigned openings_ = 0;
    std::string what_; // "E-AC-3 48000 Hz (link 192000 Hz)"
    std::function<std::string()> ac3_tracks_;
    tools::Conversion conversion_;
};

// The burst's size tells its kind: an AC-3 core with E-AC-3 dependent
// frames leaves in E-AC-3 bursts, at four times the stream's rate.
bool Player::period(const tools::Period &period)
{
    const auto burst = period.burst;
    if (burst.empty())
        return true;
    const unsigned stream_rate = period.sample_rate;
    const bool eac3 = burst.size() == SOFTRKV_EAC3_BURST_PERIOD;
    const unsigned link_rate = stream_rate * (eac3 ? 4u : 1u);
    if (!output_.is_open() || output_.rate() != link_rate) {
        std::string error;
        if (output_.is_open()) {
            // The old stream's last burst is heard before the rate changes.
            if (!output_.drain(tools::g_stop_signal, error))
                return failed(error);
            output_.close();
        }
        const std::string device =
            options_.channel_status
                ? with_channel_status(options_.device, link_rate)
                : options_.device;
        if (!output_.open(device, link_rate, error)) {
            status_.clear();
            if (eac3 && output_.refused_rate())
                error += rate_hint();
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

void Player::show_status()
{
    // The whole from the share of the input read so far.
    double total = 0;
    if (input_.is_regular() && reader_.position() > 0)
        total = summary_.input_seconds * static_cast<double>(input_.size()) /
                static_cast<double>(reader_.position());
    status_.update(what_, summary_.period_seconds, total);
}

int Player::finish(bool ok)
{
    status_.clear();
    const int stop_signal = tools::g_stop_signal;
    ok = conversion_.check_input(ok);
    std::string error;
    if (stop_signal)
        output_.drop();
    else if (ok && output_.is_open() &&
             !output_.drain(tools::g_stop_signal, error))
        ok = failed(error);
    output_.close();
    conversion_.count_input();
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
        diag.note(std::string("stopped by ") +
                  tools::stop_signal_name(stop_signal));
        return 128 + stop_signal;
    }
    return ok ? kExitOk : kExitFailure;
}

int Player::run()
{
    return finish(conversion_.run());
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
    if (!reader.peek(tools::kProbeBytes)) {
        failed(input.name() + ": read error: " + std::strerror(reader.error()));
        return kExitFailure;
    }
    tools::InputTrack source(input, reader, options.track, diag, "plays");
    if (!source.open() || !source.select())
        return kExitFailure;
    Player player(options, input, reader, source.frames(), source.read_error(),
                  source.track_text(), source.ac3_tracks());
    const int status = player.run();
    if (!options.quiet)
        source.warn_complaints();
    return status;
}

} // namespace softrkv::play

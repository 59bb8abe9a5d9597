/*
 * Wraps another report sink and prints stream events and a status line while a capture runs.
 * Callbacks pass their data on to the wrapped sink first, except that the end of the run wipes the
 * status line before the final report. Burst starts and scanned bytes move a shared input position
 * and the end of the last audio period; from these two the code decides when the stream has
 * stopped and where plain PCM begins. Event times are byte offsets divided by the link's byte
 * rate; a clock only paces the status line.
 */
#include "live_report.h"

#include <algorithm>
#include <string>
#include <time.h>

#include "iec61937.h"

namespace softrkv::inspect
{

// What the stream reader found (../common/reader.h).
using reader::Anomaly;
using reader::anomaly_name;
using reader::AnomalyKind;
using reader::BurstReport;
using reader::ContainerInfo;
using reader::data_type_name;
using reader::FrameHeader;
using reader::link_bytes_per_second;
using reader::Sink;
using reader::Summary;
namespace
{

// No burst for this long after the last period: the stream has stopped
// (a shorter silence is a gap, reported with its length).
constexpr double kStopSeconds = 0.5;
// The status line is redrawn at most this often.
constexpr double kStatusSeconds = 0.25;

// The monotonic clock does not jump when the wall clock is set, so the redraw interval holds.
double now_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Null for a data type without an entry; the callers use that as their test for audio bursts.
const iec61937_kind *audio_kind(int data_type)
{
    return iec61937_kind_of(static_cast<unsigned>(data_type));
}

std::string rate_text(int rate)
{
    return std::to_string(rate) + " Hz";
}

class LiveReport : public Sink
{
  public:
    LiveReport(std::unique_ptr<Sink> report, const LiveView &view)
        : report_(std::move(report)), view_(view),
          bytes_per_second_(link_bytes_per_second(view.rate))
    {
    }

    void container(const ContainerInfo &c) override
    {
        report_->container(c);
    }

    // Comes at a burst's start, ahead of burst() with its content, so the count and the period end
    // are kept up to date here.
    void preamble(std::uint64_t offset, int data_type) override
    {
        report_->preamble(offset, data_type);
        ++bursts_;
        pos_ = std::max(pos_, offset);
        if (data_type == IEC61937_TYPE_PAUSE) {
            // Only the first of a run of pause bursts gives an event; a preamble of another type
            // ends the run.
            if (!in_pause_)
                event(offset, "pause bursts");
            in_pause_ = true;
        } else {
            in_pause_ = false;
        }
        if (const iec61937_kind *kind = audio_kind(data_type)) {
            // Silence is measured from this end, and bytes before it are not taken for PCM.
            // Clearing pcm_ lets a later PCM section be named again.
            audio_end_ = offset + kind->period_bytes;
            pcm_ = false;
        }
        status();
    }

    void burst(const BurstReport &b) override
    {
        report_->burst(b);
        // The last burst before a stop is read only when the next comes (or
        // the capture ends): it belongs to the stream that stopped.
        if (audio_kind(b.data_type) && !b.frames.empty() &&
            b.offset >= stopped_at_) {
            const FrameHeader &h = b.frames.front().header;
            // A change takes the place of a start even when streaming_ is false, so one burst
            // never gives both lines.
            if (b.change)
                event(b.offset,
                      "stream change: " + data_type_name(b.change->from_type) +
                          " at " + rate_text(b.change->from_rate) + " to " +
                          data_type_name(b.change->to_type) + " at " +
                          rate_text(b.change->to_rate) + ", link " +
                          rate_text(static_cast<int>(b.change->link_rate)));
            else if (!streaming_)
                event(b.offset,
                      "stream starts: " + data_type_name(b.data_type) + ", " +
                          rate_text(h.sample_rate) + ", link " +
                          rate_text(static_cast<int>(iec61937_link_rate(
                              audio_kind(b.data_type),
                              static_cast<std::uint32_t>(h.sample_rate)))));
            streaming_ = true;
        }
        // Outside the check above, so anomalies in the last burst of a stopped stream are still
        // shown and counted.
        for (const Anomaly &a : b.anomalies)
            anomaly_event(a);
    }

    void anomaly(const Anomaly &a) override
    {
        report_->anomaly(a);
        anomaly_event(a);
    }

    void frame(std::span<const std::uint8_t> bytes) override
    {
        report_->frame(bytes);
    }

    void scanned(std::uint64_t from,
                 std::span<const std::uint8_t> bytes) override
    {
        report_->scanned(from, bytes);
        pos_ = std::max(pos_, from + bytes.size());
        // The min keeps the unsigned difference at 0 while audio_end_ lies ahead of pos_. At
        // 192000 bytes per second, the stream counts as stopped once pos_ is more than 96000 bytes
        // past audio_end_.
        if (streaming_ &&
            static_cast<double>(pos_ - std::min(pos_, audio_end_)) >
                kStopSeconds * bytes_per_second_) {
            // The event is dated to the end of the last period, not to the later offset where the
            // silence grew long enough.
            event(audio_end_, "stream stops");
            streaming_ = false;
            stopped_at_ = audio_end_;
        }
        // Audio where no stream runs: PCM.
        if (!streaming_ && !pcm_ && !in_pause_) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // Zeros are silence, and bytes before audio_end_ belong to the last burst. The
                // first byte that is neither dates the event.
                if (bytes[i] != 0 && from + i >= audio_end_) {
                    event(from + i, "PCM section: audio with no bursts");
                    pcm_ = true;
                    break;
                }
            }
        }
        status();
    }

    void finish(const Summary &s) override
    {
        // Wiped first, so that the final report does not continue on the status line.
        clear_status();
        report_->finish(s);
        if (view_.events)
            std::fflush(view_.events);
    }

  private:
    // At 192000 bytes per second, offset 288000 gives 1.5 s.
    double seconds(std::uint64_t offset) const
    {
        return static_cast<double>(offset) / bytes_per_second_;
    }

    void anomaly_event(const Anomaly &a)
    {
        if (a.kind == AnomalyKind::crc)
            ++crc_failures_;
        event(a.offset,
              std::string("anomaly [") + anomaly_name(a.kind) + "]: " + a.text);
    }

    void event(std::uint64_t offset, const std::string &text)
    {
        char at[32];
        std::snprintf(at, sizeof at, "%.3f s", seconds(offset));
        // The status line gets the text up to its first colon, or all of it without one. This is
        // kept even when event lines are not shown.
        last_event_ = text.substr(0, text.find(':')) + " at " + at;
        if (!view_.events)
            return;
        clear_status();
        std::fprintf(view_.events, "%10.3f s  %s\n", seconds(offset),
                     text.c_str());
        std::fflush(view_.events);
    }

    void status()
    {
        if (!view_.status)
            return;
        const double now = now_seconds();
        if (shown_ && now - last_status_ < kStatusSeconds)
            return;
        last_status_ = now;
        shown_ = true;
        // The carriage return and the erase sequence replace the old text in place, including the
        // tail of a longer one. No newline is written, hence the flush.
        std::fprintf(
            view_.status, "\r%.1f s, bursts %llu, CRC failures %llu%s%s\033[K",
            seconds(pos_), static_cast<unsigned long long>(bursts_),
            static_cast<unsigned long long>(crc_failures_),
            last_event_.empty() ? "" : ", last: ", last_event_.c_str());
        std::fflush(view_.status);
    }

    // Resetting shown_ lets the next status() draw at once instead of waiting out the interval.
    void clear_status()
    {
        if (!view_.status || !shown_)
            return;
        std::fputs("\r\033[K", view_.status);
        std::fflush(view_.status);
        shown_ = false;
        last_status_ = 0;
    }

    std::unique_ptr<Sink> report_;
    LiveView view_;
    double bytes_per_second_;
    std::uint64_t pos_ = 0;        // input offset reached
    std::uint64_t audio_end_ = 0;  // end of the last AC-3 / E-AC-3 period
    std::uint64_t stopped_at_ = 0; // where the stream last stopped
    std::uint64_t bursts_ = 0;
    std::uint64_t crc_failures_ = 0;
    bool streaming_ = false;
    bool in_pause_ = false;
    bool pcm_ = false; // a PCM section was named since the last burst
    std::string last_event_;
    bool shown_ = false;
    double last_status_ = 0;
};

} // namespace

std::unique_ptr<Sink> make_live_report(std::unique_ptr<Sink> report,
                                       const LiveView &view)
{
    return std::make_unique<LiveReport>(std::move(report), view);
}

} // namespace softrkv::inspect

// The conversion the converter and softrkv play share, and all it does:
// frames in, through one library instance per stream, each period out. A
// ConversionHost decides what becomes of the periods (files, a device) and
// what a stream change means for them, and is told what happened (frames,
// the library's answers, changes, the input's end) for a report of its own;
// the command-line policy (refusals, progress, signals, the report) stays
// with each command.
#ifndef SOFTRKV_TOOLS_CONVERSION_H
#define SOFTRKV_TOOLS_CONVERSION_H

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "frame_splitter.h"
#include "iec61937.h"
#include "period_rule.h"
#include "softrkv.h"

namespace softrkv::tools
{

// Where the input changed codec or rate and a new instance took over.
struct StreamChange {
    std::uint64_t offset = 0; // byte in the input
    double seconds = 0;       // of input before it
    Codec codec = Codec::ac3;
    int sample_rate = 0;
};

// What one call of the library delivered with a period.
struct Period {
    // The raw area; `has_burst` also when the library wrote one of 0 bytes.
    std::span<const std::uint8_t> burst;
    bool has_burst = false;
    std::span<const std::uint8_t> pcm;
    std::uint32_t sample_rate = 0; // of the stream, as the library states it
    // The burst's kind, told by its size (an AC-3 core with E-AC-3
    // dependent frames leaves in E-AC-3 bursts), and the link rate it is
    // played at; null and the stream's rate for an empty raw area.
    const iec61937_kind *kind = nullptr;
    std::uint32_t link_rate = 0;
};

class ConversionHost
{
  public:
    virtual ~ConversionHost() = default;
    // At the input's first frame, once its instance is made. false stops
    // the run (reported by the host).
    virtual bool begin(const FrameInfo &first) = 0;
    // At a change of codec or rate, once the old stream's last period has
    // left. true: a new instance takes the stream on; false stops the run.
    virtual bool change(const StreamChange &change, const FrameInfo &from) = 0;
    // Where the next burst is written: `where` holds the conversion's own
    // SOFTRKV_MAX_RAW_SIZE bytes, which a host may replace with as many of
    // its own. false stops the run (reported by the host).
    virtual bool burst_space(std::uint8_t *&where)
    {
        (void)where;
        return true;
    }
    // A delivered period; false stops the run (reported by the host).
    virtual bool period(const Period &period) = 0;
    // After each frame, delivered or not.
    virtual void frame_done()
    {
    }

    // What happened, for the host's report; nothing to decide.
    // Each frame read: `passed` false for one the link's codecs drop before
    // the library (an E-AC-3 frame beside an AC-3 core).
    virtual void frame_read(const FrameInfo &info, bool passed)
    {
        (void)info;
        (void)passed;
    }
    // The library's answer to each frame it was handed: its status and,
    // with a period (SOFTRKV_STATUS_OK), what it delivered; else empty.
    virtual void library_answer(int status, const Period &period)
    {
        (void)status;
        (void)period;
    }
    // Where the input ended (or the run stopped or failed), before the
    // conversion reports what the input lacked: what it held beside frames.
    virtual void input_end(const FrameSplitter::Stats &input)
    {
        (void)input;
    }
};

// The input as the conversion reads it.
struct ConversionInput {
    ByteSource &frames;
    std::string name; // in messages: the file, or "standard input"
    std::function<std::string()> read_error;
};

class Conversion
{
  public:
    // `stop` is read between frames; with `last_period_after_stop` a stop
    // still lets the last period out (a file gets all it was given), else
    // the run ends at once (a device stops sounding).
    Conversion(ConversionInput input, std::int32_t mode, ConversionHost &host,
               const Diagnostics &diagnostics,
               const volatile std::sig_atomic_t &stop,
               bool last_period_after_stop);
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;
    ~Conversion();

    // The codecs the link takes (before run; default AC-3 and E-AC-3):
    // with AC-3 alone an E-AC-3 stream passes as its AC-3 core, and one
    // without a core is refused, naming `ac3_tracks` (a container's AC-3
    // tracks in words, "--track 1 (stream 2, ...)"; empty: none).
    void take_codecs(codec_set codecs,
                     std::function<std::string()> ac3_tracks = {})
    {
        codecs_ = codecs;
        ac3_tracks_ = std::move(ac3_tracks);
    }

    // Every frame of the input through the library, a new instance at each
    // stream change, then the last period. false: a failure, reported: also
    // a read error that ended the input, an input without a frame, or one of
    // frames the library passes none of (each unless stopped).
    bool run();
    // Whether the library was given a frame that opens a period: none, and
    // it passes nothing of the input.
    bool any_opened() const
    {
        return any_opened_;
    }

  private:
    bool passes(const FrameInfo &info, bool &ok);
    bool open_stream(const FrameInfo &first);
    bool next_stream(const FrameInfo &info);
    bool deliver(std::span<const std::uint8_t> frame);
    bool close_stream();
    void drop_instance();
    void note_uncounted(const FrameInfo &info);
    bool check_input();

    ConversionInput input_;
    std::int32_t mode_;
    ConversionHost &host_;
    const Diagnostics &diagnostics_;
    const volatile std::sig_atomic_t &stop_;
    bool last_period_after_stop_;
    codec_set codecs_ = CODEC_SET_AC3_EAC3;
    std::function<std::string()> ac3_tracks_;
    FrameSplitter splitter_;
    FrameSplitter::Result end_ = FrameSplitter::Result::end;
    rkv_handle_t *handle_ = nullptr;
    std::uint8_t ddp_flag_ = 0;
    // The stream's first frame that opens a period: what a change is
    // measured against, and the header that brings out the last period.
    std::vector<std::uint8_t> opening_frame_;
    std::optional<FrameInfo> opening_info_;
    bool started_ = false; // the first frame passed: an instance made
    bool any_opened_ = false;
    bool dropped_ = false; // a frame the link does not take
    double seconds_ = 0;   // of the input so far, by the library's periods
    period_rule_uncounted uncounted_{}; // "E-AC-3 dependent frames", ...
    std::vector<std::uint8_t> pcm_ =
        std::vector<std::uint8_t>(SOFTRKV_PCM_PERIOD_SIZE);
    std::vector<std::uint8_t> raw_ =
        std::vector<std::uint8_t>(SOFTRKV_MAX_RAW_SIZE);
};

} // namespace softrkv::tools

#endif

// The report of a conversion, as the converter and softrkv play print it:
// each command keeps its own, counted from what its conversion tells it
// (conversion.h) and from its outputs, and printed at the end.
#ifndef SOFTRKV_TOOLS_SUMMARY_H
#define SOFTRKV_TOOLS_SUMMARY_H

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "conversion.h"
#include "frame_splitter.h"
#include "softrkv.h"

namespace softrkv::tools
{

// What each pass-through mode gives, in words.
const char *mode_text(std::int32_t mode);

// "3.008 s"; past a minute also as h:mm:ss.mmm, "7183.123 s (1:59:43.123)".
std::string duration_text(double seconds);

// "1 byte", "2 bytes".
std::string count_of(std::uint64_t n, const char *one, const char *many);

struct Summary {
    std::string input_name;
    std::string output_name; // empty: nothing written
    std::string output_format;
    std::uint32_t output_rate = 0;

    std::uint64_t input_bytes = 0;
    std::uint64_t skipped_bytes = 0;
    std::uint64_t skipped_runs = 0;
    std::uint64_t incomplete_bytes = 0; // of a cut-short last frame
    std::size_t incomplete_frame_size = 0;
    std::int32_t mode = SOFTRKV_MODE_AC3_EAC3;
    std::vector<StreamChange> changes;

    std::uint64_t frames = 0;
    std::uint64_t ac3_frames = 0;
    std::uint64_t eac3_frames_by_strmtyp[4] = {};
    std::uint64_t word_swapped_frames = 0;
    // E-AC-3 frames beside an AC-3 core, dropped for a link of AC-3 only.
    std::uint64_t frames_not_passed = 0;
    bool have_first = false;
    FrameInfo first; // the stream's first frame
    double input_seconds = 0;

    std::map<int, std::uint64_t> status_counts; // by ddp_decoder_process result
    std::uint64_t periods = 0;
    double period_seconds = 0;                   // each period at its own rate
    std::map<int, std::uint64_t> bursts_by_type; // by Pc data type
    std::uint64_t zero_raw_areas = 0;            // raw area without preamble
    std::uint64_t periods_without_raw = 0;
    std::uint64_t output_bytes = 0; // data, without a WAV header
    std::uint64_t output_header_bytes = 0;
    bool output_rf64 = false;

    void count_frame(const FrameInfo &info);
    // A frame the link's codecs dropped before the library.
    void count_dropped(const FrameInfo &info);
    // One call's result and, when a raw area was delivered, its bytes.
    void count_result(int status, bool have_raw,
                      std::span<const std::uint8_t> raw);
    // The same, from what the conversion tells: with the period's time.
    void count_answer(int status, const Period &period);
    // What the input held beside frames; input_bytes as read.
    void count_input(const FrameSplitter::Stats &input);

    std::string render() const;
    // The same in one line, for one of several inputs.
    std::string render_line() const;
};

// A conversion's host that keeps its command's Summary from what the
// conversion tells; a host adding to a report calls these first.
class SummaryHost : public ConversionHost
{
  protected:
    void frame_read(const FrameInfo &info, bool passed) override;
    void library_answer(int status, const Period &period) override;
    void input_end(const FrameSplitter::Stats &input) override;

    Summary summary_;
};

} // namespace softrkv::tools

#endif

/*
 * Counts what a conversion reports while it runs and turns the counts into the text printed at its
 * end. Calls arrive through SummaryHost, which passes frames, library results and the input's
 * totals on to its Summary; the owner of the Summary fills in names, output sizes and stream
 * changes directly. Counting prints nothing: render() builds the full report and render_line() a
 * single line, both from the fields as they stand, so they belong after the input's end and after
 * the output sizes are set.
 */
#include "summary.h"

#include <cstdio>

#include "iec61937.h"
#include "period_rule.h"
#include "softrkv.h"

namespace softrkv::tools
{
namespace
{

// Arguments go through C varargs, so strings must be passed as const char *, not std::string.
// Callers join file names with + instead, because this buffer would cut long ones.
std::string format(const char *fmt, auto... args)
{
    // snprintf cuts a longer text to 255 characters and still ends it with a zero.
    char text[256];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

const char *burst_name(int data_type)
{
    // The lookup gives null for a data type it has no entry for; such bursts are still counted
    // under their number and shown as "other".
    const iec61937_kind *kind =
        iec61937_kind_of(static_cast<unsigned>(data_type));
    return kind ? kind->name : "other";
}

const char *codec_name(Codec codec)
{
    return codec == Codec::ac3 ? "AC-3" : "E-AC-3";
}

} // namespace

const char *mode_text(std::int32_t mode)
{
    switch (mode) {
    case SOFTRKV_MODE_PCM_ONLY:
        return "PCM silence only, no bursts";
    case SOFTRKV_MODE_AC3_ONLY:
        return "AC-3 bursts; E-AC-3 periods come out as zeros";
    case SOFTRKV_MODE_AC3_EAC3:
        return "AC-3 and E-AC-3 bursts";
    default:
        return "AC-3 bursts; nothing for E-AC-3 periods";
    }
}

// The test for the clock form uses the unrounded seconds, so 59.9996 prints as "60.000 s" alone.
std::string duration_text(double seconds)
{
    std::string text = format("%.3f s", seconds);
    if (seconds < 60)
        return text;
    // Rounding once to whole milliseconds lets carries reach the minutes: 119.9996 s becomes
    // 120000 ms and prints 0:02:00.000, not 0:01:60.000. For 7183.123 s, 7183123 ms gives 1 hour,
    // 119 % 60 = 59 minutes, 7183 % 60 = 43 seconds and 123 ms.
    const auto ms = static_cast<long long>(seconds * 1000 + 0.5);
    return text + format(" (%lld:%02lld:%02lld.%03lld)", ms / 3600000,
                         ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string count_of(std::uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void Summary::count_frame(const FrameInfo &info)
{
    // Kept from the first counted frame only; render() names this codec and rate even if the
    // stream changes later.
    if (!have_first) {
        first = info;
        have_first = true;
    }
    ++frames;
    if (info.order == ByteOrder::word_swapped)
        ++word_swapped_frames;
    // The mask keeps the index inside the four counters, whose order matches strmtyp_name in
    // render().
    if (info.codec == Codec::ac3)
        ++ac3_frames;
    else
        ++eac3_frames_by_strmtyp[info.strmtyp & 3];
    // The input's time is what the library makes periods of: the frames
    // that take no part share the time of those that do.
    const int samples = period_rule_samples(&info.header);
    // A frame the rule gives no samples, or one without a rate, adds no time, which also avoids a
    // division by zero. 1536 samples at 48000 Hz add 0.032 s.
    if (samples > 0 && info.sample_rate > 0)
        input_seconds += static_cast<double>(samples) / info.sample_rate;
}

// Once a first frame is known, a dropped frame is in `frames` and in frames_not_passed, so the two
// must not be added up. Before that it raises frames_not_passed alone.
void Summary::count_dropped(const FrameInfo &info)
{
    // The stream's first frame is one that goes on.
    if (have_first)
        count_frame(info);
    ++frames_not_passed;
}

// Burst and status counting is left to count_result(); only the time is added here. Adding it
// period by period keeps the sum right when the sample rate changes midway.
void Summary::count_answer(int status, const Period &period)
{
    count_result(status, period.has_burst, period.burst);
    if (status == SOFTRKV_STATUS_OK && period.sample_rate > 0)
        period_seconds +=
            static_cast<double>(SOFTRKV_PERIOD_SAMPLES) / period.sample_rate;
}

// These are totals and are assigned, not added: a second call replaces the first.
void Summary::count_input(const FrameSplitter::Stats &input)
{
    input_bytes = input.bytes_read;
    skipped_bytes = input.skipped_bytes;
    skipped_runs = input.skipped_runs;
    incomplete_bytes = input.incomplete_bytes;
    incomplete_frame_size = input.incomplete_frame_size;
}

// Each successful period raises `periods` and just one of periods_without_raw, bursts_by_type or
// zero_raw_areas, so those three together sum to `periods`. Any other status is counted in
// status_counts alone.
void Summary::count_result(int status, bool have_raw,
                           std::span<const std::uint8_t> raw)
{
    ++status_counts[status];
    if (status != SOFTRKV_STATUS_OK)
        return;
    ++periods;
    if (!have_raw) {
        ++periods_without_raw;
        return;
    }
    // The size is tested first, so that a raw area shorter than a preamble is never read past its
    // end; it counts as zero-filled.
    if (raw.size() >= IEC61937_PREAMBLE_BYTES && iec61937_is_sync(raw.data())) {
        const iec61937_preamble pre = iec61937_read_preamble(raw.data());
        ++bursts_by_type[static_cast<int>(iec61937_data_type(&pre))];
    } else {
        ++zero_raw_areas;
    }
}

// Lines for rare events, such as skipped bytes or refused frames, appear only when their count is
// not zero. The input, frames, mode, periods and bursts lines are always there.
std::string Summary::render() const
{
    std::string s;
    s += "softrkv: " + input_name + " -> " +
         (output_name.empty() ? std::string("(no output file)")
                              : output_name + " (" + output_format +
                                    format(", %u Hz)", output_rate)) +
         "\n";

    s += "  input        " + count_of(input_bytes, "byte", "bytes");
    if (have_first)
        s +=
            format(", %s at %d Hz", codec_name(first.codec), first.sample_rate);
    s += ", " + duration_text(input_seconds) + "\n";

    // The casts make the argument match %llu whatever type std::uint64_t is on the platform.
    s += format("  frames in    %llu", (unsigned long long)frames);
    std::string kinds;
    if (ac3_frames)
        kinds += format("AC-3 %llu", (unsigned long long)ac3_frames);
    static const char *strmtyp_name[4] = {"independent", "dependent",
                                          "AC-3 wrapped", "reserved type"};
    for (int t = 0; t < 4; ++t) {
        if (!eac3_frames_by_strmtyp[t])
            continue;
        if (!kinds.empty())
            kinds += ", ";
        kinds += format("E-AC-3 %s %llu", strmtyp_name[t],
                        (unsigned long long)eac3_frames_by_strmtyp[t]);
    }
    if (!kinds.empty())
        s += " (" + kinds + ")";
    if (word_swapped_frames)
        s += format(", %llu word-swapped",
                    (unsigned long long)word_swapped_frames);
    s += "\n";
    if (frames_not_passed)
        s += "  not passed   " +
             count_of(frames_not_passed, "E-AC-3 frame", "E-AC-3 frames") +
             " beside the AC-3 core (--codecs ac3)\n";
    if (skipped_bytes)
        s += "  skipped      " + count_of(skipped_bytes, "byte", "bytes") +
             " of garbage in " + count_of(skipped_runs, "place", "places") +
             "\n";
    if (incomplete_bytes)
        s +=
            format("  incomplete   last frame: %llu of its %zu bytes, "
                   "dropped\n",
                   (unsigned long long)incomplete_bytes, incomplete_frame_size);
    for (const auto &c : changes)
        s += format("  new stream   at byte %llu (%.3f s): %s at %d Hz, "
                    "through a new instance\n",
                    (unsigned long long)c.offset, c.seconds,
                    codec_name(c.codec), c.sample_rate);

    s += format("  mode         %d: %s\n", mode, mode_text(mode));
    s += format("  periods out  %llu", (unsigned long long)periods);
    if (period_seconds > 0)
        s += ", " + duration_text(period_seconds);
    s += "\n";

    s += "  bursts       ";
    // Set once an entry is on the line: it decides on the comma before the next one, and on "none"
    // if nothing was counted.
    bool any = false;
    for (const auto &[type, n] : bursts_by_type) {
        s += format("%s%s (type %d) %llu", any ? ", " : "", burst_name(type),
                    type, (unsigned long long)n);
        any = true;
    }
    if (zero_raw_areas) {
        s += format("%szero-filled periods %llu", any ? ", " : "",
                    (unsigned long long)zero_raw_areas);
        any = true;
    }
    if (periods_without_raw) {
        s += format("%speriods without a burst %llu", any ? ", " : "",
                    (unsigned long long)periods_without_raw);
        any = true;
    }
    s += any ? "\n" : "none\n";

    // What the library could not do; gathering frames into the next period
    // is its normal work and not shown.
    for (const auto &[status, n] : status_counts) {
        if (status == SOFTRKV_STATUS_OK || status == SOFTRKV_STATUS_NOT_READY)
            continue;
        if (status == SOFTRKV_STATUS_NO_FRAME)
            s += "  refused      " + count_of(n, "frame", "frames") +
                 ": the library found no usable frame in it\n";
        else if (status == SOFTRKV_STATUS_WRITER_FAILED)
            s += "  lost         " + count_of(n, "period", "periods") +
                 ": the library could not write the burst\n";
        else
            s += "  failed       " + count_of(n, "call", "calls") +
                 format(" of the library (status %d)\n", status);
    }

    // The size shown is header plus data. The bracket with the two parts appears only when header
    // bytes were set.
    if (!output_name.empty()) {
        s += "  output       " +
             count_of(output_header_bytes + output_bytes, "byte", "bytes");
        if (output_header_bytes)
            s += format(" (%llu-byte %s header, %llu of data)",
                        (unsigned long long)output_header_bytes,
                        output_rf64 ? "RF64" : "WAV",
                        (unsigned long long)output_bytes);
        s += "\n";
    }
    return s;
}

// The time here is that of the periods given out, not of the input as on the input line of
// render(). Refused frames, lost periods and the mode are left out.
std::string Summary::render_line() const
{
    std::string s =
        "softrkv: " + input_name + " -> " +
        (output_name.empty() ? std::string("(no output file)") : output_name);
    s += ": " + count_of(periods, "period", "periods");
    if (have_first)
        s += format(" of %s at %d Hz", codec_name(first.codec),
                    first.sample_rate);
    s += ", " + duration_text(period_seconds);
    if (!output_name.empty())
        s += ", " +
             count_of(output_header_bytes + output_bytes, "byte", "bytes");
    if (skipped_bytes)
        s += ", " + count_of(skipped_bytes, "byte", "bytes") + " skipped";
    if (!changes.empty())
        s += ", " + count_of(changes.size(), "stream change", "stream changes");
    return s + "\n";
}

void SummaryHost::frame_read(const FrameInfo &info, bool passed)
{
    // A frame that was not passed must go to count_dropped(), which alone knows whether the stream
    // has begun.
    passed ? summary_.count_frame(info) : summary_.count_dropped(info);
}

void SummaryHost::library_answer(int status, const Period &period)
{
    summary_.count_answer(status, period);
}

void SummaryHost::input_end(const FrameSplitter::Stats &input)
{
    summary_.count_input(input);
}

} // namespace softrkv::tools

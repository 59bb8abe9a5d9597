#include "conversion.h"

#include <cstdlib>
#include <utility>

#include "period_rule.h"

namespace softrkv::tools
{
namespace
{

// Frames that open a period and so fix the stream's kind: those the
// library counts toward one.
bool opens_period(const FrameInfo &f)
{
    return period_rule_counts(&f.header) != 0;
}

} // namespace

Conversion::Conversion(ConversionInput input, std::int32_t mode,
                       ConversionHost &host, const Diagnostics &diagnostics,
                       const volatile std::sig_atomic_t &stop,
                       bool last_period_after_stop)
    : input_(std::move(input)), mode_(mode), host_(host),
      diagnostics_(diagnostics), stop_(stop),
      last_period_after_stop_(last_period_after_stop), splitter_(input_.frames)
{
}

Conversion::~Conversion()
{
    drop_instance();
}

// Drops the instance, as a framework does at the end of a stream.
void Conversion::drop_instance()
{
    if (handle_) {
        ddp_decoder_cleanup(handle_);
        std::free(handle_);
        handle_ = nullptr;
    }
}

// As a framework would from its container: the stream's kind from its first
// frame, and a new instance for it.
bool Conversion::open_stream(const FrameInfo &first)
{
    ddp_flag_ = first.codec == Codec::eac3 ? 1 : 0;
    opening_frame_.clear();
    opening_info_.reset();
    if (ddp_decoder_init(nullptr, mode_, &handle_) != 0)
        return diagnostics_.fail(
            "the library could not create a decoder instance");
    return true;
}

// At a change of codec or rate the old stream is closed; the host says
// whether a new instance goes on.
bool Conversion::next_stream(const FrameInfo &info)
{
    const StreamChange change{splitter_.frame_offset(), seconds_, info.codec,
                              info.sample_rate};
    if (!close_stream() || !host_.change(change, *opening_info_))
        return false;
    return open_stream(info);
}

// One frame through the library; a delivered period goes to the host.
bool Conversion::deliver(std::span<const std::uint8_t> frame)
{
    std::uint8_t *raw_out = raw_.data();
    if (!host_.burst_space(raw_out))
        return false;
    std::int32_t used = 0; // per call: a long stream would overflow a total
    std::int32_t pcm_size = 0;
    std::int32_t raw_size = -1; // written only with raw output
    pcm_out_info out_info{};
    const int result = ddp_decoder_process(
        frame.data(), static_cast<std::int32_t>(frame.size()), &used, ddp_flag_,
        pcm_.data(), &pcm_size, &out_info, raw_out, &raw_size, handle_);
    const bool have_raw = result == SOFTRKV_STATUS_OK && raw_size >= 0;
    const auto raw_bytes = std::span<const std::uint8_t>(
        raw_out, have_raw ? static_cast<std::size_t>(raw_size) : 0);
    if (result != SOFTRKV_STATUS_OK) {
        host_.library_answer(result, {});
        return true;
    }
    Period period{
        raw_bytes, have_raw,
        std::span<const std::uint8_t>(
            pcm_.data(), pcm_size > 0 ? static_cast<std::size_t>(pcm_size) : 0),
        out_info.sample_rate};
    // An empty raw area carries nothing faster than the stream.
    period.kind = iec61937_kind_of_period(raw_bytes.size());
    period.link_rate = period.kind
                           ? iec61937_link_rate(period.kind, period.sample_rate)
                           : period.sample_rate;
    host_.library_answer(result, period);
    return host_.period(period);
}

// The library emits a period when the frame that opens the next one
// arrives. At the end of a stream it is handed one more such frame, a copy
// of the stream's opening frame, so the last period leaves too; the
// instance, holding only that copy, is then dropped.
bool Conversion::close_stream()
{
    bool ok = true;
    if (handle_ && !opening_frame_.empty() &&
        (last_period_after_stop_ || !stop_))
        ok = deliver(opening_frame_);
    drop_instance();
    return ok;
}

// Whether the frame goes on to the library under the link's codecs. A
// frame the link does not take is counted and dropped; one that would open
// a period is an E-AC-3 stream without an AC-3 core, which the link cannot
// carry at all: `ok` false, reported.
bool Conversion::passes(const FrameInfo &info, bool &ok)
{
    if (codecs_ == CODEC_SET_AC3_EAC3)
        return true;
    if (codec_set_passes(codecs_, &info.header))
        return true;
    if (!period_rule_counts(&info.header)) {
        host_.frame_read(info, false);
        dropped_ = true;
        if (!any_opened_)
            note_uncounted(info);
        return false;
    }
    const std::string tracks = ac3_tracks_ ? ac3_tracks_() : "";
    std::string where;
    if (splitter_.frame_offset() > 0)
        where = " at byte " + std::to_string(splitter_.frame_offset());
    ok = diagnostics_.fail(
        input_.name + ": E-AC-3 without an AC-3 core" + where +
        ", and --codecs ac3 passes AC-3 only (a link that takes E-AC-3, "
        "HDMI, plays it with --codecs ac3,eac3)" +
        (tracks.empty() ? std::string() : "; its AC-3 tracks: " + tracks));
    return false;
}

bool Conversion::run()
{
    bool ok = true;
    FrameInfo info;
    std::span<const std::uint8_t> frame;
    while (ok && !stop_ &&
           (end_ = splitter_.next(info, frame)) ==
               FrameSplitter::Result::frame) {
        if (!passes(info, ok)) {
            if (ok)
                host_.frame_done();
            continue;
        }
        if (!started_) {
            started_ = true;
            ok = open_stream(info) && host_.begin(info);
        } else if (opening_info_ && opens_period(info) &&
                   (info.codec != opening_info_->codec ||
                    info.sample_rate != opening_info_->sample_rate)) {
            ok = next_stream(info);
        }
        if (!ok)
            break;
        if (!opening_info_ && opens_period(info)) {
            opening_info_ = info;
            opening_frame_.assign(frame.begin(), frame.end());
            any_opened_ = true;
        } else if (!any_opened_) {
            note_uncounted(info);
        }
        host_.frame_read(info, true);
        if (const int samples = period_rule_samples(&info.header);
            samples > 0 && info.sample_rate > 0)
            seconds_ += static_cast<double>(samples) / info.sample_rate;
        ok = deliver(frame);
        host_.frame_done();
    }
    // At the end of the input, or stopped: the last period still leaves
    // where the host wants it. After a failure nothing more is delivered.
    if (ok)
        ok = close_stream();
    else
        drop_instance();
    host_.input_end(splitter_.stats());
    return ok && check_input();
}

// What the frames are that open no period, as long as none has opened one.
void Conversion::note_uncounted(const FrameInfo &info)
{
    period_rule_note_uncounted(&uncounted_, &info.header);
}

// What the frames left unsaid; reported.
bool Conversion::check_input()
{
    bool ok = true;
    if (end_ == FrameSplitter::Result::error)
        ok = diagnostics_.fail(input_.name +
                               ": read error: " + input_.read_error());
    if (ok && !started_ && !dropped_ && !stop_)
        ok = diagnostics_.fail(input_.name + ": no AC-3 or E-AC-3 frame found");
    // Frames dropped for the link count here too: were they given to the
    // library, it would pass none of them either.
    if (ok && (started_ || dropped_) && !any_opened_ && !stop_) {
        char why[PERIOD_RULE_NONE_PASSED_BYTES];
        period_rule_describe_none_passed(&uncounted_, why, sizeof why);
        ok = diagnostics_.fail(input_.name + ": " + why);
    }
    return ok;
}

} // namespace softrkv::tools

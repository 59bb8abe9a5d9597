// Silence and burst writer: one output period into the staging buffer.
#include "passthrough/writer.h"

#include <cstring>

#include "byte_order.h"
#include "iec61937.h"
#include "log/log.h"
#include "passthrough/burst_layout.h"
#include "softrkv.h"

namespace softrkv::passthrough
{
namespace
{

constexpr const char *kFunction = "processframesoutput";

// What a period's raw area carries, chosen once from the mode and the
// stream: nothing, a period of zeros, or a burst of one kind.
struct RawArea {
    enum class Carries { nothing, zeros, burst } carries;
    const burst::Traced *kind; // for a burst
};

RawArea choose_raw_area(int32_t digital_raw, std::uint8_t is_ddp)
{
    using Carries = RawArea::Carries;
    if (digital_raw == SOFTRKV_MODE_PCM_ONLY)
        return {Carries::nothing, nullptr};
    if (is_ddp == 0)
        return {Carries::burst, &burst::kAc3};
    if (is_ddp == 1 && digital_raw == SOFTRKV_MODE_AC3_EAC3)
        return {Carries::burst, &burst::kEac3};
    if (is_ddp == 1 && digital_raw == SOFTRKV_MODE_AC3_ONLY)
        return {Carries::zeros, nullptr};
    return {Carries::nothing, nullptr};
}

template <typename Stage> void put_raw_count(Stage &stage, std::size_t bytes)
{
    le_put32(stage.data() + burst::kRawCountOffset,
             static_cast<std::uint32_t>(bytes));
    stage.wrote(burst::kRawCountOffset, burst::kCountWordBytes);
}

// Writes Pa/Pb/Pc/Pd, the payload and the zero stuffing of one burst period
// at `raw_offset`, and empties the store. A store holding more than the
// period's payload room leaves with what fits; the rest is dropped and
// reported.
template <typename Stage>
void write_burst(const burst::Traced &traced, Stage &stage, int32_t bsmod,
                 int32_t *out_count, frame_set_t *store)
{
    const iec61937_kind *kind = traced.kind;
    const std::size_t held = static_cast<std::size_t>(store->pb_len);
    const std::size_t room = iec61937_payload_room(kind);
    const std::size_t carried = held > room ? room : held;
    if (held > room)
        log::error("%s::%d-frame store holds %d bytes, burst room is %d: "
                   "%d bytes dropped\n",
                   kFunction, __LINE__, store->pb_len, static_cast<int>(room),
                   static_cast<int>(held - room));

    std::uint8_t *raw = stage.data() + burst::kRawOffset;
    put_raw_count(stage, kind->period_bytes);
    iec61937_write_preamble(raw, kind, bsmod, carried);
    std::memcpy(raw + IEC61937_PREAMBLE_BYTES, store->buffer, carried);
    log::verbose(traced.burst_trace, kFunction, __LINE__, store->pb_len);

    const std::size_t used = IEC61937_PREAMBLE_BYTES + carried;
    stage.wrote(burst::kRawOffset, used);
    stage.zero(burst::kRawOffset + used, kind->period_bytes - used);
    stage.wrote_raw_period(used, kind->period_bytes);
    store->pb_len = 0;
    *out_count =
        static_cast<int32_t>(burst::kCountWordBytes + kind->period_bytes);
}

// A period of zeros, as long as an AC-3 one, where the sink expects
// E-AC-3; the store is kept.
template <typename Stage> void write_zero_area(Stage &stage, int32_t *out_count)
{
    const std::size_t period = iec61937_ac3.period_bytes;
    stage.zero(burst::kRawOffset, period);
    put_raw_count(stage, period);
    stage.wrote_raw_period(0, period);
    *out_count = static_cast<int32_t>(burst::kCountWordBytes + period);
}

} // namespace

template <typename Stage>
int32_t write_period(rkv_handle_t *handle, Stage &stage, int32_t bsmod,
                     int32_t *out_count, frame_set_t *frame_store)
{
    // Nothing to write into or from: report failure instead of crashing.
    if (!handle || !stage.data() || !out_count || !frame_store)
        return 1;

    std::size_t pcm = 0;
    if (handle->pcm_header) {
        pcm = burst::kPcmOffset;
        le_put32(stage.data() + burst::kPcmCountOffset, burst::kPcmBytes);
        stage.wrote(burst::kPcmCountOffset, burst::kCountWordBytes);
    }
    stage.zero(pcm, burst::kPcmBytes);
    log::verbose("===pcmbytes:%d\n", static_cast<int>(burst::kPcmBytes));
    if (!handle->pcm_header)
        return 0;

    const RawArea area = choose_raw_area(handle->digital_raw, handle->is_ddp);
    switch (area.carries) {
    case RawArea::Carries::burst:
        if (frame_store->pb_len <= 0) {
            log::verbose(area.kind->empty_trace, frame_store->pb_len);
            break;
        }
        write_burst(*area.kind, stage, bsmod, out_count, frame_store);
        return 0;
    case RawArea::Carries::zeros:
        write_zero_area(stage, out_count);
        return 0;
    case RawArea::Carries::nothing:
        break;
    }

    if (*out_count == 0) {
        put_raw_count(stage, 0);
        *out_count = static_cast<int32_t>(burst::kCountWordBytes);
    }
    return 0;
}

template int32_t write_period(rkv_handle_t *, staging::ChunkStage &, int32_t,
                              int32_t *, frame_set_t *);
template int32_t write_period(rkv_handle_t *, staging::DirectStage &, int32_t,
                              int32_t *, frame_set_t *);

} // namespace softrkv::passthrough

extern "C" SOFTRKV_API int32_t processframesoutput(rkv_handle_t *handle,
                                                   uint8_t *staging,
                                                   int32_t bsmod,
                                                   int32_t *out_count,
                                                   frame_set_t *frame_store)
{
    softrkv::staging::DirectStage stage(staging);
    const int32_t result = softrkv::passthrough::write_period(
        handle, stage, bsmod, out_count, frame_store);
    stage.finish();
    return result;
}

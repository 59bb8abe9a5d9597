// Silence and burst writer: one output period into the staging buffer.
#include "passthrough/writer.h"

#include <cstring>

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
    const burst::BurstKind *kind; // for a burst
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

// Before a direct call writes a period into the instance's own staging
// buffer: a period shorter than what is there leaves an older tail that the
// staging words will no longer describe.
void note_direct_write(rkv_handle_t *handle, const std::uint8_t *staging,
                       const staging::ChunkStaging *chunk,
                       std::size_t period_bytes)
{
    if (chunk || staging != handle->pOutputBuffer)
        return;
    const std::size_t before = staging::raw_extent(staging);
    if (before == staging::kUnknownExtent || before > period_bytes)
        staging::set_needs_full_clear(handle, true);
}

// Writes Pa/Pb/Pc/Pd, the payload and the zero stuffing of one burst period
// at `raw`, and empties the store. A store holding more than the period's
// payload room leaves with what fits; the rest is dropped and reported.
// For the chunk path only stuffing over the previous burst is zeroed.
void write_burst(const burst::BurstKind &kind, std::uint8_t *raw_count,
                 std::uint8_t *raw, int32_t bsmod, int32_t *out_count,
                 frame_set_t *store, staging::ChunkStaging *chunk)
{
    const std::size_t held = static_cast<std::size_t>(store->pb_len);
    const std::size_t room = burst::payload_room(kind);
    const std::size_t carried = held > room ? room : held;
    if (held > room)
        log::error("%s::%d-frame store holds %d bytes, burst room is %d: "
                   "%d bytes dropped\n",
                   kFunction, __LINE__, store->pb_len, static_cast<int>(room),
                   static_cast<int>(held - room));

    burst::put_le32(raw_count, static_cast<std::uint32_t>(kind.period_bytes));
    burst::put_le16(raw + burst::kPaOffset, burst::kPa);
    burst::put_le16(raw + burst::kPbOffset, burst::kPb);
    burst::put_le16(raw + burst::kPcOffset, burst::pc_word(kind, bsmod));
    burst::put_le16(
        raw + burst::kPdOffset,
        static_cast<std::uint16_t>(carried * kind.pd_units_per_byte));
    std::memcpy(raw + burst::kPreambleBytes, store->buffer, carried);
    log::verbose(kind.burst_trace, kFunction, __LINE__, store->pb_len);

    const std::size_t used = burst::kPreambleBytes + carried;
    if (!chunk) {
        std::memset(raw + used, 0, kind.period_bytes - used);
    } else {
        if (chunk->stale > used)
            std::memset(raw + used, 0, chunk->stale - used);
        chunk->stale = 0;
        chunk->written = used;
    }
    store->pb_len = 0;
    *out_count =
        static_cast<int32_t>(burst::kCountWordBytes + kind.period_bytes);
}

// A period of zeros where the sink expects E-AC-3; the store is kept. The
// chunk path's raw area is zero already; a direct call may find anything.
void write_zero_area(std::uint8_t *raw_count, std::uint8_t *raw,
                     int32_t *out_count, const staging::ChunkStaging *chunk)
{
    if (!chunk)
        std::memset(raw, 0, SOFTRKV_AC3_BURST_PERIOD);
    burst::put_le32(raw_count, SOFTRKV_AC3_BURST_PERIOD);
    *out_count =
        static_cast<int32_t>(burst::kCountWordBytes + SOFTRKV_AC3_BURST_PERIOD);
}

} // namespace

int32_t write_period(rkv_handle_t *handle, std::uint8_t *staging, int32_t bsmod,
                     int32_t *out_count, frame_set_t *frame_store,
                     staging::ChunkStaging *chunk)
{
    // Nothing to write into or from: report failure instead of crashing.
    if (!handle || !staging || !out_count || !frame_store)
        return 1;

    std::uint8_t *pcm = staging;
    if (handle->pcm_header) {
        pcm = staging + burst::kPcmOffset;
        burst::put_le32(staging + burst::kPcmCountOffset, burst::kPcmBytes);
    }
    if (!chunk) // the chunk path's PCM area is zero already
        std::memset(pcm, 0, burst::kPcmBytes);
    log::verbose("===pcmbytes:%d\n", static_cast<int>(burst::kPcmBytes));
    if (!handle->pcm_header)
        return 0;

    std::uint8_t *raw_count = pcm + burst::kPcmBytes;
    std::uint8_t *raw = raw_count + burst::kCountWordBytes;
    const RawArea area = choose_raw_area(handle->digital_raw, handle->is_ddp);
    switch (area.carries) {
    case RawArea::Carries::burst:
        if (frame_store->pb_len <= 0) {
            log::verbose(area.kind->empty_trace, frame_store->pb_len);
            break;
        }
        note_direct_write(handle, staging, chunk, area.kind->period_bytes);
        write_burst(*area.kind, raw_count, raw, bsmod, out_count, frame_store,
                    chunk);
        return 0;
    case RawArea::Carries::zeros:
        note_direct_write(handle, staging, chunk, SOFTRKV_AC3_BURST_PERIOD);
        write_zero_area(raw_count, raw, out_count, chunk);
        return 0;
    case RawArea::Carries::nothing:
        break;
    }

    if (*out_count == 0) {
        burst::put_le32(raw_count, 0);
        *out_count = static_cast<int32_t>(burst::kCountWordBytes);
    }
    return 0;
}

} // namespace softrkv::passthrough

extern "C" SOFTRKV_API int32_t processframesoutput(rkv_handle_t *handle,
                                                   uint8_t *staging,
                                                   int32_t bsmod,
                                                   int32_t *out_count,
                                                   frame_set_t *frame_store)
{
    return softrkv::passthrough::write_period(handle, staging, bsmod, out_count,
                                              frame_store, nullptr);
}

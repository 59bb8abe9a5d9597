// Silence and burst writer: one output period into the staging buffer.
#include <cstring>
#include <initializer_list>

#include "log/log.h"
#include "passthrough/burst_layout.h"
#include "passthrough/chunk_staging.h"
#include "softrkv.h"

namespace log = softrkv::log;
namespace burst = softrkv::burst;
namespace staging = softrkv::staging;

namespace
{

constexpr const char *kFunction = "processframesoutput";

// Writes Pa/Pb/Pc/Pd, the payload and the zero stuffing of one burst period
// at `raw`, and empties the store. A store holding more than the period's
// payload room leaves with what fits; the rest is dropped and reported.
// For the chunk path only stuffing over the previous burst is zeroed.
void write_burst(const burst::BurstKind &kind, uint8_t *raw_count, uint8_t *raw,
                 int32_t bsmod, int32_t *out_count, frame_set_t *store,
                 staging::ChunkStaging *chunk)
{
    const std::size_t held = static_cast<std::size_t>(store->pb_len);
    const std::size_t room = burst::payload_room(kind);
    const std::size_t carried = held > room ? room : held;
    if (held > room)
        log::error("%s::%d-frame store holds %d bytes, burst room is %d: "
                   "%d bytes dropped\n",
                   kFunction, __LINE__, store->pb_len, static_cast<int>(room),
                   static_cast<int>(held - room));

    burst::put_le32(raw_count, static_cast<uint32_t>(kind.period_bytes));
    burst::put_le16(raw + burst::kPaOffset, burst::kPa);
    burst::put_le16(raw + burst::kPbOffset, burst::kPb);
    burst::put_le16(raw + burst::kPcOffset, burst::pc_word(kind, bsmod));
    burst::put_le16(raw + burst::kPdOffset,
                    static_cast<uint16_t>(carried * kind.pd_units_per_byte));
    std::memcpy(raw + burst::kPreambleBytes, store->buffer, carried);

    if (kind.data_type == SOFTRKV_IEC61937_TYPE_AC3)
        log::verbose(
            "[-----]--[%s::%d]--[dd iec61937]--[pFrameSet->pb_len:%d]\n",
            kFunction, __LINE__, store->pb_len);
    else
        log::verbose(
            "[-----]--[%s::%d]--[ddp iec61937]--[pFrameSet->pb_len:%d]\n",
            kFunction, __LINE__, store->pb_len);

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

// Before a direct call writes a burst into the instance's own staging
// buffer: a period shorter than what is there leaves an older tail that the
// staging words will no longer describe.
void note_direct_write(rkv_handle_t *handle, const uint8_t *staging,
                       const staging::ChunkStaging *chunk,
                       std::size_t period_bytes)
{
    if (chunk || staging != handle->pOutputBuffer)
        return;
    const std::size_t before = staging::raw_extent(staging);
    if (before == staging::kUnknownExtent || before > period_bytes)
        staging::set_needs_full_clear(handle, true);
}

} // namespace

namespace softrkv::staging
{

std::size_t raw_extent(const std::uint8_t *staging_buf)
{
    const std::uint8_t *raw = staging_buf + burst::kRawOffset;
    const std::uint16_t pa = burst::get_le16(raw + burst::kPaOffset);
    const std::uint16_t pb = burst::get_le16(raw + burst::kPbOffset);
    const std::uint16_t pc = burst::get_le16(raw + burst::kPcOffset);
    const std::uint16_t pd = burst::get_le16(raw + burst::kPdOffset);
    if ((pa | pb | pc | pd) == 0)
        return 0;
    constexpr std::uint16_t kPcBits =
        (burst::kBsmodMask << burst::kBsmodShift) | 0x1F;
    if (pa != burst::kPa || pb != burst::kPb || (pc & ~kPcBits) != 0)
        return kUnknownExtent;
    for (const burst::BurstKind *kind : {&burst::kAc3, &burst::kEac3}) {
        if ((pc & 0x1F) != kind->data_type || pd % kind->pd_units_per_byte)
            continue;
        const std::size_t payload = pd / kind->pd_units_per_byte;
        if (payload > burst::payload_room(*kind))
            return kUnknownExtent;
        return burst::kPreambleBytes + payload;
    }
    return kUnknownExtent;
}

} // namespace softrkv::staging

int32_t softrkv::passthrough::write_period(rkv_handle_t *handle,
                                           uint8_t *staging, int32_t bsmod,
                                           int32_t *out_count,
                                           frame_set_t *frame_store,
                                           staging::ChunkStaging *chunk)
{
    // Nothing to write into or from: report failure instead of crashing.
    if (!handle || !staging || !out_count || !frame_store)
        return 1;

    uint8_t *pcm = staging;
    if (handle->pcm_header) {
        pcm = staging + burst::kPcmOffset;
        burst::put_le32(staging + burst::kPcmCountOffset, burst::kPcmBytes);
    }
    if (!chunk) // the chunk path's PCM area is zero already
        std::memset(pcm, 0, burst::kPcmBytes);
    log::verbose("===pcmbytes:%d\n", static_cast<int>(burst::kPcmBytes));
    if (!handle->pcm_header)
        return 0;

    uint8_t *raw_count = pcm + burst::kPcmBytes;
    uint8_t *raw = raw_count + burst::kCountWordBytes;

    if (handle->digital_raw != SOFTRKV_MODE_PCM_ONLY) {
        if (handle->is_ddp == 0) {
            if (frame_store->pb_len <= 0)
                log::verbose("dd pass through: pFrameSet->pb_len = %d\n",
                             frame_store->pb_len);
            else {
                note_direct_write(handle, staging, chunk,
                                  burst::kAc3.period_bytes);
                write_burst(burst::kAc3, raw_count, raw, bsmod, out_count,
                            frame_store, chunk);
                return 0;
            }
        } else if (handle->digital_raw == SOFTRKV_MODE_AC3_EAC3 &&
                   handle->is_ddp == 1) {
            if (frame_store->pb_len <= 0)
                log::verbose("ddp pass through: pFrameSet->pb_len = %d\n",
                             frame_store->pb_len);
            else {
                note_direct_write(handle, staging, chunk,
                                  burst::kEac3.period_bytes);
                write_burst(burst::kEac3, raw_count, raw, bsmod, out_count,
                            frame_store, chunk);
                return 0;
            }
        } else if (handle->digital_raw == SOFTRKV_MODE_AC3_ONLY &&
                   handle->is_ddp == 1) {
            // A period of zeros where the sink expects E-AC-3; the store is
            // kept. The chunk path's raw area is zero already; a direct call
            // may find anything there.
            if (!chunk) {
                note_direct_write(handle, staging, chunk,
                                  SOFTRKV_AC3_BURST_PERIOD);
                std::memset(raw, 0, SOFTRKV_AC3_BURST_PERIOD);
            }
            burst::put_le32(raw_count, SOFTRKV_AC3_BURST_PERIOD);
            *out_count = static_cast<int32_t>(burst::kCountWordBytes +
                                              SOFTRKV_AC3_BURST_PERIOD);
            return 0;
        }
    }

    if (*out_count == 0) {
        burst::put_le32(raw_count, 0);
        *out_count = static_cast<int32_t>(burst::kCountWordBytes);
    }
    return 0;
}

extern "C" SOFTRKV_API int32_t processframesoutput(rkv_handle_t *handle,
                                                   uint8_t *staging,
                                                   int32_t bsmod,
                                                   int32_t *out_count,
                                                   frame_set_t *frame_store)
{
    return softrkv::passthrough::write_period(handle, staging, bsmod, out_count,
                                              frame_store, nullptr);
}

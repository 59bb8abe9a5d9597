#include "passthrough/stage.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "passthrough/burst_layout.h"

namespace softrkv::staging
{

std::size_t raw_extent(const std::uint8_t *staging)
{
    const std::uint8_t *raw = staging + burst::kRawOffset;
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

Stage Stage::begin(rkv_handle_t *handle)
{
    Stage stage(handle->pOutputBuffer, true);
    const std::size_t extent = raw_extent(stage.buf_);
    if (extent == kUnknownExtent) {
        std::memset(stage.buf_, 0, SOFTRKV_STAGING_BUFFER_SIZE);
        return stage;
    }
    std::memset(stage.buf_ + burst::kPcmCountOffset, 0, burst::kCountWordBytes);
    std::memset(stage.buf_ + burst::kRawCountOffset, 0, burst::kCountWordBytes);
    stage.dirty_lo_ = burst::kRawOffset;
    stage.dirty_hi_ = burst::kRawOffset + extent;
    return stage;
}

Stage Stage::direct(std::uint8_t *staging)
{
    Stage stage(staging, false);
    stage.dirty_hi_ = SOFTRKV_STAGING_BUFFER_SIZE;
    if (staging)
        stage.extent_before_ = raw_extent(staging);
    return stage;
}

void Stage::zero(std::size_t offset, std::size_t n)
{
    const std::size_t lo = std::max(offset, dirty_lo_);
    const std::size_t hi = std::min(offset + n, dirty_hi_);
    if (lo < hi)
        std::memset(buf_ + lo, 0, hi - lo);
    wrote(offset, n);
}

void Stage::wrote(std::size_t offset, std::size_t n)
{
    // Only a write that starts at or before the dirty range's start moves
    // it; the writer writes from the buffer's start on.
    if (offset <= dirty_lo_ && offset + n > dirty_lo_)
        dirty_lo_ = std::min(offset + n, dirty_hi_);
}

void Stage::wrote_raw_period(std::size_t burst_bytes, std::size_t period_bytes)
{
    raw_burst_ = burst_bytes;
    raw_period_ = period_bytes;
}

void Stage::finish()
{
    if (chunk_) {
        if (dirty_lo_ < dirty_hi_)
            std::memset(buf_ + dirty_lo_, 0, dirty_hi_ - dirty_lo_);
        dirty_lo_ = dirty_hi_;
        return;
    }
    // A direct call: its raw period replaced the preamble. What the old one
    // described past the new period, or everything past it when the old
    // one described nothing to trust, is zeroed, so that the new preamble
    // describes all the buffer holds. The extent stays inside the buffer:
    // raw_extent() never exceeds the E-AC-3 period.
    if (raw_period_ == 0)
        return;
    constexpr std::size_t kRawRoom =
        SOFTRKV_STAGING_BUFFER_SIZE - burst::kRawOffset;
    const std::size_t old_end =
        extent_before_ == kUnknownExtent ? kRawRoom : extent_before_;
    if (old_end > raw_period_)
        std::memset(buf_ + burst::kRawOffset + raw_period_, 0,
                    old_end - raw_period_);
}

} // namespace softrkv::staging

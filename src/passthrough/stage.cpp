#include "passthrough/stage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "iec61937.h"
#include "passthrough/burst_layout.h"

namespace softrkv::staging
{
namespace
{

// The staging buffers a direct call left holding bytes their preamble does
// not describe, each until its next chunk call clears it in full. This is
// the one thing the library keeps beside an instance, process-wide: the
// record, the frame store and the buffers are the caller's to read and
// build, with sizes hosts rely on, so no byte of theirs may carry it. The
// slots are atomic because instances on different threads note and take
// their own at once; an instance is used by one thread at a time, so no
// two threads ever race for one buffer's slot. With every slot taken,
// every chunk call clears in full from then on: slower, never wrong.
constexpr std::size_t kNoteSlots = 16;
std::atomic<const std::uint8_t *> written_directly[kNoteSlots];
// Slots in use, plus kSlotsRanOut once a note found none free. Zero for a
// host that never calls the engine directly: its chunk calls read this
// one word and go by the staging words alone.
constexpr unsigned kSlotsRanOut = 1u << 30;
std::atomic<unsigned> notes_held{0};

void note_written_directly(const std::uint8_t *staging)
{
    for (auto &slot : written_directly)
        if (slot.load(std::memory_order_relaxed) == staging)
            return;
    for (auto &slot : written_directly) {
        const std::uint8_t *expected = nullptr;
        if (slot.compare_exchange_strong(expected, staging,
                                         std::memory_order_relaxed)) {
            notes_held.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    notes_held.fetch_or(kSlotsRanOut, std::memory_order_relaxed);
}

// Takes the note on `staging`, if any: true when it must be cleared in full.
bool take_note(const std::uint8_t *staging)
{
    const unsigned held = notes_held.load(std::memory_order_relaxed);
    if (held == 0)
        return false;
    bool noted = (held & kSlotsRanOut) != 0;
    for (auto &slot : written_directly) {
        if (slot.load(std::memory_order_relaxed) == staging) {
            slot.store(nullptr, std::memory_order_relaxed);
            notes_held.fetch_sub(1, std::memory_order_relaxed);
            noted = true;
            break;
        }
    }
    return noted;
}

} // namespace

std::size_t raw_extent(const std::uint8_t *staging)
{
    // Zero, as after every chunk call that delivered no burst: one load.
    std::uint64_t words;
    std::memcpy(&words, staging + burst::kRawOffset, sizeof words);
    if (words == 0)
        return 0;
    const iec61937_preamble pre =
        iec61937_read_preamble(staging + burst::kRawOffset);
    constexpr unsigned kPcBits =
        (IEC61937_PC_BSMOD_MASK << IEC61937_PC_BSMOD_SHIFT) |
        IEC61937_PC_TYPE_MASK;
    if (pre.pa != IEC61937_PA || pre.pb != IEC61937_PB || (pre.pc & ~kPcBits))
        return kUnknownExtent;
    const iec61937_kind *kind = iec61937_kind_of(iec61937_data_type(&pre));
    if (!kind)
        return kUnknownExtent;
    const std::size_t payload = iec61937_payload_bytes(kind, pre.pd);
    if (payload > iec61937_payload_room(kind)) // (size_t)-1 included
        return kUnknownExtent;
    return IEC61937_PREAMBLE_BYTES + payload;
}

void forget(const std::uint8_t *staging)
{
    if (staging)
        take_note(staging);
}

// ---- ChunkStage
// --------------------------------------------------------------

ChunkStage::ChunkStage(rkv_handle_t *handle) : buf_(handle->pOutputBuffer)
{
    // The note first: taken even when the preamble asks for a full clear.
    if (take_note(buf_)) {
        std::memset(buf_, 0, SOFTRKV_STAGING_BUFFER_SIZE);
        return;
    }
    const std::size_t extent = raw_extent(buf_);
    if (extent == kUnknownExtent) {
        std::memset(buf_, 0, SOFTRKV_STAGING_BUFFER_SIZE);
        return;
    }
    std::memset(buf_ + burst::kPcmCountOffset, 0, burst::kCountWordBytes);
    std::memset(buf_ + burst::kRawCountOffset, 0, burst::kCountWordBytes);
    dirty_lo_ = burst::kRawOffset;
    dirty_hi_ = burst::kRawOffset + extent;
}

void ChunkStage::zero(std::size_t offset, std::size_t n)
{
    const std::size_t lo = std::max(offset, dirty_lo_);
    const std::size_t hi = std::min(offset + n, dirty_hi_);
    if (lo < hi)
        std::memset(buf_ + lo, 0, hi - lo);
    wrote(offset, n);
}

void ChunkStage::wrote(std::size_t offset, std::size_t n)
{
    // Only a write that starts at or before the dirty range's start moves
    // it; the writer writes from the buffer's start on.
    if (offset <= dirty_lo_ && offset + n > dirty_lo_)
        dirty_lo_ = std::min(offset + n, dirty_hi_);
}

void ChunkStage::wrote_raw_period(std::size_t burst_bytes, std::size_t)
{
    raw_burst_ = burst_bytes;
}

void ChunkStage::finish()
{
    if (dirty_lo_ < dirty_hi_)
        std::memset(buf_ + dirty_lo_, 0, dirty_hi_ - dirty_lo_);
    dirty_lo_ = dirty_hi_;
}

// ---- DirectStage
// -------------------------------------------------------------

DirectStage::DirectStage(std::uint8_t *staging) : buf_(staging)
{
    if (staging)
        extent_before_ = raw_extent(staging);
}

void DirectStage::zero(std::size_t offset, std::size_t n)
{
    std::memset(buf_ + offset, 0, n);
}

void DirectStage::wrote_raw_period(std::size_t, std::size_t period_bytes)
{
    raw_period_ = period_bytes;
}

void DirectStage::finish()
{
    // Without a raw period the preamble and what it describes stand as
    // they were. A raw period replaced the preamble: the bytes the old one
    // described past the new period, or all past it when the old one
    // described nothing to trust, are left as they were and no longer
    // described.
    if (!buf_ || raw_period_ == 0)
        return;
    if (extent_before_ == kUnknownExtent || extent_before_ > raw_period_)
        note_written_directly(buf_);
}

} // namespace softrkv::staging

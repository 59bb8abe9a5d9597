// Frame locator: finds the first sync word of a chunk and leaves the chunk
// from there on in word-swapped order.
#ifndef SOFTRKV_SRC_ANALYSIS_LOCATOR_H
#define SOFTRKV_SRC_ANALYSIS_LOCATOR_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/bitstream.h"

namespace softrkv::analysis
{

enum class SyncOrder { none, bitstream, swapped };

// Sync test on the pair at the start of `bytes` (needs two bytes).
inline SyncOrder sync_order_at(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2)
        return SyncOrder::none;
    if (bytes[0] == bitstream::kSyncHigh && bytes[1] == bitstream::kSyncLow)
        return SyncOrder::bitstream;
    if (bytes[0] == bitstream::kSyncLow && bytes[1] == bitstream::kSyncHigh)
        return SyncOrder::swapped;
    return SyncOrder::none;
}

// The locator's rule: the pair at `at` opens a frame when it is the sync word
// in either order with room for the header behind it. Returns its order, or
// none.
inline SyncOrder frame_sync_at(std::span<const std::uint8_t> chunk,
                               std::size_t at)
{
    if (at >= chunk.size() || chunk.size() - at < bitstream::kHeaderBytes)
        return SyncOrder::none;
    return sync_order_at(chunk.subspan(at, 2));
}

// Copies `n` bytes exchanging the two bytes of every whole 16-bit word; an
// odd last byte is copied as it is. `dst` may equal `src` (in place).
void copy_words_swapped(std::uint8_t *dst, const std::uint8_t *src,
                        std::size_t n);

// Copies a chunk into `dst` (the input buffer). A chunk that opens with a
// frame in bitstream order is one that locate_frame() would swap whole: it
// is swapped while copied, and the locator then finds it already swapped.
// Either way the bytes end as the locator leaves them.
void copy_chunk_in(std::uint8_t *dst, const std::uint8_t *src, std::size_t n);

// Logs that a chunk holds no sync word.
void report_no_sync();

// First-match search; on success the bytes from the returned offset to the
// end are in word-swapped order (an odd last byte stays where it is).
// Inline, so that the result reaches the caller in registers.
inline std::optional<std::uint32_t> locate_frame(std::span<std::uint8_t> chunk)
{
    // The first sync pair wins; one without room for the header is no frame,
    // and neither is any later pair, which lies even nearer the end.
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const SyncOrder order = frame_sync_at(chunk, i);
        if (order == SyncOrder::none)
            continue;
        if (order == SyncOrder::bitstream)
            copy_words_swapped(chunk.data() + i, chunk.data() + i,
                               chunk.size() - i);
        return static_cast<std::uint32_t>(i);
    }
    report_no_sync();
    return std::nullopt;
}

} // namespace softrkv::analysis

#endif

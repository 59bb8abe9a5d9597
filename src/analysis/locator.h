// Frame locator: finds the first sync word of a chunk and leaves the chunk
// from there on in word-swapped order.
#ifndef SOFTRKV_SRC_ANALYSIS_LOCATOR_H
#define SOFTRKV_SRC_ANALYSIS_LOCATOR_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "frame_header.h"

namespace softrkv::analysis
{

// The locator's rule: the pair at `at` opens a frame when it is the sync word
// in either order with room for the header behind it. Returns its order, or
// none.
inline frame_header_order frame_sync_at(std::span<const std::uint8_t> chunk,
                                        std::size_t at)
{
    if (at >= chunk.size() || chunk.size() - at < FRAME_HEADER_BYTES)
        return FRAME_HEADER_ORDER_NONE;
    return frame_header_sync_order(chunk.data() + at);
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
        const frame_header_order order = frame_sync_at(chunk, i);
        if (order == FRAME_HEADER_ORDER_NONE)
            continue;
        if (order == FRAME_HEADER_ORDER_BITSTREAM)
            copy_words_swapped(chunk.data() + i, chunk.data() + i,
                               chunk.size() - i);
        return static_cast<std::uint32_t>(i);
    }
    report_no_sync();
    return std::nullopt;
}

} // namespace softrkv::analysis

#endif

// Frame locator: finds the first sync word of a chunk and leaves the chunk
// from there on in word-swapped order.
#ifndef SOFTRKV_SRC_ANALYSIS_LOCATOR_H
#define SOFTRKV_SRC_ANALYSIS_LOCATOR_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace softrkv::analysis
{

enum class SyncOrder { none, bitstream, swapped };

// Sync test on the pair at the start of `bytes` (needs two bytes).
SyncOrder sync_order_at(std::span<const std::uint8_t> bytes);

// Copies `n` bytes exchanging the two bytes of every whole 16-bit word; an
// odd last byte is copied as it is. `dst` may equal `src` (in place).
void copy_words_swapped(std::uint8_t *dst, const std::uint8_t *src,
                        std::size_t n);

// First-match search; on success the bytes from the returned offset to the
// end are in word-swapped order (an odd last byte stays where it is).
std::optional<std::uint32_t> locate_frame(std::span<std::uint8_t> chunk);

} // namespace softrkv::analysis

#endif

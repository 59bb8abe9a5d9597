// The chunk path's view of the staging buffer. After every chunk call the
// buffer must read as if it had been cleared in full and then written by
// the writer. The library itself only ever leaves non-zero bytes in the two
// count words and in one burst's preamble and payload, and that burst's own
// Pc and Pd say how long it is; so the chunk path clears just those bytes.
// The one thing the words cannot tell is a direct processframesoutput()
// call that wrote a shorter period over a longer burst: it leaves the older
// tail behind, and marks the instance so that the next chunk call clears the
// buffer in full. The mark is a bit in the handle record's padding (between
// stream_started and avail), zero from ddp_decoder_init, so it needs no
// storage outside the record and no process-wide state.
#ifndef SOFTRKV_SRC_PASSTHROUGH_CHUNK_STAGING_H
#define SOFTRKV_SRC_PASSTHROUGH_CHUNK_STAGING_H

#include <cstddef>
#include <cstdint>

#include "softrkv.h"

namespace softrkv::staging
{

// Returned when the staging words describe no burst the writer can leave.
inline constexpr std::size_t kUnknownExtent = static_cast<std::size_t>(-1);

// Bytes from the raw area's start that may be non-zero, read from the
// preamble at staging offset 6152: 0 when its eight bytes are zero, the
// preamble and payload of a burst the writer wrote, else kUnknownExtent.
std::size_t raw_extent(const std::uint8_t *staging);

// The instance's "clear in full next time" mark.
inline constexpr std::size_t kMarkOffset =
    offsetof(rkv_handle_t, stream_started) + 1;
static_assert(kMarkOffset < offsetof(rkv_handle_t, avail),
              "rkv_handle_t has padding after stream_started");

inline bool needs_full_clear(const rkv_handle_t *handle)
{
    return reinterpret_cast<const unsigned char *>(handle)[kMarkOffset] != 0;
}

inline void set_needs_full_clear(rkv_handle_t *handle, bool on)
{
    reinterpret_cast<unsigned char *>(handle)[kMarkOffset] = on ? 1 : 0;
}

// One chunk call's staging buffer while the sequencer runs: the count words
// and the PCM area are zero, and the raw area is zero but for its first
// `stale` bytes, left by an earlier burst. The writer may write over them
// and must otherwise leave them for the chunk path to clear.
struct ChunkStaging {
    std::size_t stale = 0;   // raw-area bytes still to clear
    std::size_t written = 0; // raw-area bytes of this call's burst
};

} // namespace softrkv::staging

#endif

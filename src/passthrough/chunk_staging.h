// The chunk path's view of the staging buffer. After every chunk call the
// buffer must read as if it had been cleared in full and then written by
// the writer. The library itself only ever leaves non-zero bytes in the two
// count words and in one burst's preamble and payload, so it keeps, per
// instance, how far into the raw area it may have left non-zero bytes, and
// the chunk path clears just those. That mark lives in a private trailer
// behind the 73728 bytes of the instance's own staging allocation; callers
// never see it.
#ifndef SOFTRKV_SRC_PASSTHROUGH_CHUNK_STAGING_H
#define SOFTRKV_SRC_PASSTHROUGH_CHUNK_STAGING_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "softrkv.h"

namespace softrkv::staging
{

inline constexpr std::size_t kTrailerBytes = sizeof(std::uint32_t);
inline constexpr std::size_t kAllocationBytes =
    SOFTRKV_STAGING_BUFFER_SIZE + kTrailerBytes;

// Raw-area bytes (from staging offset 6152) that may be non-zero.
inline std::size_t dirty_raw_bytes(const std::uint8_t *staging)
{
    std::uint32_t n;
    std::memcpy(&n, staging + SOFTRKV_STAGING_BUFFER_SIZE, sizeof n);
    return n;
}

inline void set_dirty_raw_bytes(std::uint8_t *staging, std::size_t n)
{
    const auto v = static_cast<std::uint32_t>(n);
    std::memcpy(staging + SOFTRKV_STAGING_BUFFER_SIZE, &v, sizeof v);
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

namespace softrkv::passthrough
{

// processframesoutput; with `chunk` the staging buffer is as ChunkStaging
// describes, otherwise it may hold anything and is written in full.
int32_t write_period(rkv_handle_t *handle, std::uint8_t *staging, int32_t bsmod,
                     int32_t *out_count, frame_set_t *store,
                     staging::ChunkStaging *chunk);

// rkv_process; `chunk` is passed on to the writer.
int32_t run_sequencer(rkv_handle_t *handle, int32_t *out_count,
                      frame_set_t *store, staging::ChunkStaging *chunk);

} // namespace softrkv::passthrough

#endif

// The chunk path's view of the staging buffer. After any call the buffer
// must read as if it had been cleared in full and then written by the
// writer. Non-zero bytes can then only be the two count words and one
// burst's preamble and payload, and the burst's own Pc and Pd say how long
// that is. So the chunk path clears just those bytes, and the writer, when
// it works for the chunk path, skips zeroing what is known to be zero.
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

// Set, for good, when a writer call outside the chunk path left bytes that
// the staging words do not describe (an AC-3 period written over a longer
// burst, or a burst over bytes of unknown origin); the chunk path then
// clears the staging buffer in full. Process-wide, so no instance can miss
// it; only unusual direct use of processframesoutput sets it.
bool extent_untracked();
void mark_extent_untracked();
#ifdef SOFTRKV_FAULT_INJECTION
void reset_extent_untracked(); // test build only
#endif

// Whether the chunk path clears only what the library itself left in the
// staging buffer (lean) or all of it on every call. Lean assumes the caller
// writes into the staging buffer only through processframesoutput and
// rkv_process: a caller that writes its bytes there directly may find some
// of them still there after the next call (filling whole areas is caught).
// Built in with -DSOFTRKV_LEAN_STAGING=1; off by default.
#ifndef SOFTRKV_LEAN_STAGING
#define SOFTRKV_LEAN_STAGING 0
#endif
#ifdef SOFTRKV_FAULT_INJECTION
bool lean_staging();
void set_lean_staging(bool on); // test build only
#else
constexpr bool lean_staging()
{
    return SOFTRKV_LEAN_STAGING != 0;
}
#endif

// One chunk call's staging buffer while the sequencer runs. The count words
// are already zero and everything else is zero except `stale` bytes at the
// raw area's start, the previous call's burst, which the writer may
// overwrite and must otherwise leave for the chunk path to clear.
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

// The staging buffer's rule, in one place: after every chunk call the
// buffer reads as if cleared in full and then written by the writer, that
// is zero except for its two count words and the preamble and payload of
// the burst at staging offset 6152, whose own Pc and Pd say how long it is
// (raw_extent). A chunk call goes by those words and clears just what they
// say is there, where the writer does not write over it (ChunkStage).
//
// A direct processframesoutput() or rkv_process() call writes exactly its
// period and nothing past it (DirectStage). When that leaves bytes the new
// preamble does not describe (the tail of a longer older burst, or what
// lay behind a preamble that was not one of the library's bursts), the
// words alone no longer tell the truth, and the buffer is noted as written
// directly: its next chunk call clears it in full. The note is kept beside
// the instance, not in its record, frame store or buffers (stage.cpp).
//
// The writer says what it writes and which bytes must read zero; each
// stage zeroes what its rule asks.
#ifndef SOFTRKV_SRC_PASSTHROUGH_STAGE_H
#define SOFTRKV_SRC_PASSTHROUGH_STAGE_H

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

// A staging buffer is released: forget any note that it was written
// directly.
void forget(const std::uint8_t *staging);

// The chunk call's stage on the instance's staging buffer.
class ChunkStage
{
  public:
    // The count words are cleared now (everything, when the words cannot
    // say what is there), what an earlier burst left is cleared by finish()
    // unless the writer writes over it.
    explicit ChunkStage(rkv_handle_t *handle);

    std::uint8_t *data() const
    {
        return buf_;
    }

    // [offset, offset + n) must read zero: zeroes what may not be.
    void zero(std::size_t offset, std::size_t n);

    // The writer has written [offset, offset + n).
    void wrote(std::size_t offset, std::size_t n);

    // The writer has filled the raw area with a period of `period_bytes`,
    // of which the first `burst_bytes` are a burst and the rest zero.
    void wrote_raw_period(std::size_t burst_bytes, std::size_t period_bytes);

    // The call's end: zeroes what an earlier burst left and this call did
    // not write over.
    void finish();

    // Raw-area bytes of this call's burst, zero when it wrote none; the
    // rest of its raw period reads zero.
    std::size_t raw_burst_bytes() const
    {
        return raw_burst_;
    }

  private:
    std::uint8_t *buf_;
    // [dirty_lo_, dirty_hi_) may be non-zero; the rest of the buffer is
    // zero.
    std::size_t dirty_lo_ = 0;
    std::size_t dirty_hi_ = 0;
    std::size_t raw_burst_ = 0;
};

// A direct engine call's stage on `staging` (null: nothing to write into),
// which may hold anything. Every byte the writer names is written, nothing
// else.
class DirectStage
{
  public:
    explicit DirectStage(std::uint8_t *staging);

    std::uint8_t *data() const
    {
        return buf_;
    }

    void zero(std::size_t offset, std::size_t n);

    void wrote(std::size_t, std::size_t)
    {
    }

    void wrote_raw_period(std::size_t burst_bytes, std::size_t period_bytes);

    // The call's end: notes the buffer as written directly when its new
    // preamble does not describe all it may hold.
    void finish();

  private:
    std::uint8_t *buf_;
    std::size_t extent_before_ = 0; // raw_extent() when the call began
    std::size_t raw_period_ = 0;    // raw period written by this call
};

} // namespace softrkv::staging

#endif

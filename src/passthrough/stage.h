// The staging buffer's rule, in one place: after every library call the
// buffer is zero except for its two count words and the preamble and
// payload of the burst at staging offset 6152, whose own Pc and Pd say how
// long it is (raw_extent). A chunk call clears just those bytes where it
// does not write over them. A direct processframesoutput() or rkv_process()
// call writes a period over a buffer that may hold anything; when the
// period is shorter than what the preamble said was there, or the preamble
// said nothing to trust, it zeroes the older bytes past its period itself,
// so the next chunk call can go by the words alone. Nothing is kept per
// instance: a record the caller made is handled like the library's own.
//
// The writer says what it writes and which bytes must read zero; a Stage
// zeroes only those that may not be zero already.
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

class Stage
{
  public:
    // The chunk call's start on the instance's staging buffer: the count
    // words are cleared now (everything, when the words cannot say what is
    // there), what an earlier burst left is cleared by finish() unless the
    // writer writes over it.
    static Stage begin(rkv_handle_t *handle);

    // A direct engine call writing into `staging` (null: nothing to write
    // into), which may hold anything: every byte the period covers is
    // written, and finish() zeroes what the period leaves of an older one.
    static Stage direct(std::uint8_t *staging);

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
    // not write over. A direct call that wrote no raw period leaves the
    // preamble, and what it describes, as they were.
    void finish();

    // Raw-area bytes of this call's burst, zero when it wrote none; the
    // rest of its raw period reads zero.
    std::size_t raw_burst_bytes() const
    {
        return raw_burst_;
    }

  private:
    Stage(std::uint8_t *buf, bool chunk) : buf_(buf), chunk_(chunk)
    {
    }

    std::uint8_t *buf_;
    bool chunk_;
    // [dirty_lo_, dirty_hi_) may be non-zero; the rest of the buffer is
    // zero (for a direct call: not known).
    std::size_t dirty_lo_ = 0;
    std::size_t dirty_hi_ = 0;
    std::size_t extent_before_ = 0; // raw_extent() when a direct call began
    std::size_t raw_period_ = 0;    // raw period written by this call
    std::size_t raw_burst_ = 0;
};

} // namespace softrkv::staging

#endif

// The staging buffer's rule, in one place: after every chunk call the
// buffer reads as if it had been cleared in full and then written by the
// writer. The library only ever leaves non-zero bytes in the two count
// words and in one burst's preamble and payload, and that burst's own Pc
// and Pd say how long it is; so a chunk call clears just those bytes. The
// one thing the words cannot tell is a direct processframesoutput() or
// rkv_process() call that wrote a shorter period over a longer burst (or a
// period over bytes the words do not describe): it leaves an older tail
// behind, and marks the instance so that the next chunk call clears the
// buffer in full. The mark lives in the instance's private state (see
// instance/record.h); a record the library did not make has none, and its
// staging buffer is cleared in full on every chunk call.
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
    // The chunk call's start on the instance's own staging buffer: the
    // count words are cleared now (everything, when the words cannot say
    // what is there), what an earlier burst left is cleared by finish()
    // unless the writer writes over it.
    static Stage begin(rkv_handle_t *handle);

    // A direct engine call writing into `staging`, which may hold anything:
    // every byte the period covers is written.
    static Stage direct(rkv_handle_t *handle, std::uint8_t *staging);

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

    // The call's end: a chunk call zeroes what an earlier burst left and
    // this call did not write over; a direct call marks the instance when
    // it left bytes the staging words do not describe.
    void finish();

    // Raw-area bytes of this call's burst, zero when it wrote none; the
    // rest of its raw period reads zero.
    std::size_t raw_burst_bytes() const
    {
        return raw_burst_;
    }

  private:
    Stage(rkv_handle_t *handle, std::uint8_t *buf, bool chunk)
        : handle_(handle), buf_(buf), chunk_(chunk)
    {
    }

    rkv_handle_t *handle_;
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

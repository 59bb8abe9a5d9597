// Where the reader's bytes come from, and a window over them that lets it
// look ahead by absolute offset without holding more than a few periods.
#ifndef SOFTRKV_TOOLS_COMMON_INPUT_H
#define SOFTRKV_TOOLS_COMMON_INPUT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace softrkv::reader
{

class Input
{
  public:
    virtual ~Input() = default;
    // Up to buf.size() bytes; 0 at the end; -1 on a read error.
    virtual long read(std::span<std::uint8_t> buf) = 0;
    // Where data were lost before input offset `before` (a capture's
    // overrun), one at a time, in order; false when none is left.
    virtual bool take_loss(std::uint64_t /*before*/, std::uint64_t & /*at*/)
    {
        return false;
    }
};

class Window
{
  public:
    explicit Window(Input &input) : input_(input)
    {
    }

    // Up to `n` bytes from offset `pos` on; fewer only where the input ends
    // (or fails). Bytes before `pos` may be dropped: later calls must not
    // ask for an offset below it.
    std::span<const std::uint8_t> get(std::uint64_t pos, std::size_t n);

    // Input bytes read so far.
    std::uint64_t bytes_read() const
    {
        return base_ + used_;
    }
    bool failed() const
    {
        return failed_;
    }
    Input &input()
    {
        return input_;
    }

  private:
    void read_more(std::size_t until);

    Input &input_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t base_ = 0; // input offset of buf_[0]
    std::size_t start_ = 0;  // first byte still kept
    std::size_t used_ = 0;   // bytes held in buf_
    bool eof_ = false;
    bool failed_ = false;
};

} // namespace softrkv::reader

#endif

/*
 * Serves stretches of a forward-only input by absolute offset. get() drops or reads past what lies
 * before the offset, then has read_more() fill the buffer behind it; base_ ties buffer positions
 * to input offsets.
 */
#include "input.h"

#include <algorithm>
#include <cstring>

namespace softrkv::reader
{
namespace
{

constexpr std::size_t kMinWindowBytes = 256 * 1024;

} // namespace

// A read error also sets eof_, so no further read is tried; failed_ tells the two apart. `until`
// must not exceed the buffer size.
void Window::read_more(std::size_t until)
{
    while (used_ < until && !eof_) {
        const long n =
            input_.read(std::span(buf_.data() + used_, buf_.size() - used_));
        if (n < 0)
            failed_ = true;
        if (n <= 0) {
            eof_ = true;
            return;
        }
        used_ += static_cast<std::size_t>(n);
    }
}

// The span returned holds until the next call, which may resize, move or overwrite the buffer.
std::span<const std::uint8_t> Window::get(std::uint64_t pos, std::size_t n)
{
    if (pos < base_ + start_)
        return {}; // dropped already: a caller fault, never served wrong
    if (buf_.size() < std::max(n, kMinWindowBytes))
        buf_.resize(std::max(n, kMinWindowBytes));

    // Skip what lies before `pos`, reading through it where it is not held.
    while (pos > base_ + used_ || (pos == base_ + used_ && used_ > 0)) {
        // With 262144 bytes held from offset 0 and `pos` 300000, base_ becomes 262144 and 37856
        // more bytes are needed.
        base_ += used_;
        start_ = used_ = 0;
        if (pos == base_ || eof_)
            break;
        read_more(static_cast<std::size_t>(
            std::min<std::uint64_t>(pos - base_, buf_.size())));
    }
    if (pos > base_ + used_)
        return {}; // the input ends before `pos`
    start_ = static_cast<std::size_t>(pos - base_);
    if (start_ + n > buf_.size()) {
        std::memmove(buf_.data(), buf_.data() + start_, used_ - start_);
        base_ += start_;
        used_ -= start_;
        start_ = 0;
    }
    read_more(start_ + n);
    return std::span<const std::uint8_t>(buf_.data() + start_,
                                         std::min(n, used_ - start_));
}

} // namespace softrkv::reader

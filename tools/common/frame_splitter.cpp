/*
 * Cuts a byte stream into AC-3 / E-AC-3 frames inside one fixed buffer. next() refills the window,
 * looks for a sync word at pos_, sizes the frame from its header and takes it once confirmed()
 * agrees; otherwise it skips a byte and tries again. The bytes from pos_ to end_ are read but not
 * yet taken, and offset() is derived from them. Skipped bytes count as garbage until
 * end_of_input() recounts those of a cut-short last frame.
 */
#include "frame_splitter.h"

#include <algorithm>
#include <cstring>

namespace softrkv::tools
{
namespace
{

std::optional<ByteOrder> sync_at(const std::uint8_t *p)
{
    switch (frame_header_sync_order(p)) {
    case FRAME_HEADER_ORDER_BITSTREAM:
        return ByteOrder::bitstream;
    case FRAME_HEADER_ORDER_SWAPPED:
        return ByteOrder::word_swapped;
    case FRAME_HEADER_ORDER_NONE:
        break;
    }
    return std::nullopt;
}

frame_header_order order_of(ByteOrder order)
{
    return order == ByteOrder::bitstream ? FRAME_HEADER_ORDER_BITSTREAM
                                         : FRAME_HEADER_ORDER_SWAPPED;
}

} // namespace

std::optional<FrameInfo> parse_header(std::span<const std::uint8_t> bytes)
{
    frame_header h;
    if (frame_header_read(bytes.data(), bytes.size(), &h) != FRAME_HEADER_OK)
        return std::nullopt;
    FrameInfo info;
    info.codec = h.eac3 ? Codec::eac3 : Codec::ac3;
    info.order = h.order == FRAME_HEADER_ORDER_BITSTREAM
                     ? ByteOrder::bitstream
                     : ByteOrder::word_swapped;
    info.size = h.size;
    info.bsid = h.bsid;
    info.fscod = h.fscod;
    info.frmsizecod = h.frmsizecod;
    info.frmsiz = h.frmsiz;
    info.strmtyp = h.strmtyp;
    info.substreamid = h.substreamid;
    info.blocks = h.blocks;
    info.sample_rate = h.sample_rate;
    info.channels = h.channels;
    info.header = h;
    return info;
}

std::uint16_t frame_crc(std::span<const std::uint8_t> frame, ByteOrder order)
{
    return frame_header_crc(frame.data(), frame.size(), order_of(order));
}

// The floor is 2 * (4096 + 2) = 8196 bytes. A fill() for more than the window holds would end up
// reading into an empty span, and the 0 from that would pass for the end of the input.
FrameSplitter::FrameSplitter(ByteSource &source, std::size_t window_bytes)
    : source_(source), window_(std::max(window_bytes, 2 * (kMaxFrameBytes + 2)))
{
}

bool FrameSplitter::fill(std::size_t need)
{
    if (available() >= need || eof_)
        return true;
    // Moving the unread bytes to the front makes room behind them, but spans and pointers into the
    // window taken earlier go stale.
    if (pos_ > 0) {
        std::memmove(window_.data(), window_.data() + pos_, available());
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < need && !eof_) {
        const long n = source_.read(
            std::span(window_.data() + end_, window_.size() - end_));
        if (n < 0)
            return false;
        if (n == 0)
            eof_ = true;
        end_ += static_cast<std::size_t>(n);
        stats_.bytes_read += static_cast<std::uint64_t>(n);
    }
    return true;
}

void FrameSplitter::skip(std::size_t n)
{
    if (n == 0)
        return;
    // Adjoining skips form one run: three skip(1) calls in a row add 3 bytes and one run.
    if (!in_garbage_) {
        in_garbage_ = true;
        ++stats_.skipped_runs;
    }
    stats_.skipped_bytes += n;
    pos_ += n;
}

// A header alone may be garbage that happens to hold a sync word: take the
// frame when the next one starts right behind it, when the input ends
// exactly there, or when its CRC holds (garbage may follow a real frame).
bool FrameSplitter::confirmed(const FrameInfo &info) const
{
    const std::span frame(window_.data() + pos_, info.size);
    if (available() == info.size && eof_)
        return true;
    if (available() >= info.size + 2 &&
        sync_at(window_.data() + pos_ + info.size))
        return true;
    return frame_crc(frame, info.order) == 0;
}

// The bytes from a cut-short frame's header to the end are that frame, not
// garbage.
void FrameSplitter::end_of_input()
{
    if (!cut_)
        return;
    // next() has already skipped these bytes as garbage, so they are taken back out. With 1000
    // bytes read and the cut header at 900, 100 bytes change over; the run goes too if that header
    // began it.
    const std::uint64_t bytes = stats_.bytes_read - cut_->offset;
    stats_.skipped_bytes -= bytes;
    if (cut_->starts_run)
        --stats_.skipped_runs;
    stats_.incomplete_bytes = bytes;
    stats_.incomplete_frame_size = cut_->size;
    cut_.reset();
}

FrameSplitter::Result FrameSplitter::next(FrameInfo &info,
                                          std::span<const std::uint8_t> &frame)
{
    for (;;) {
        // In swapped order header byte 6 sits at index 7, so seven header bytes take eight from
        // the window.
        if (!fill(kHeaderBytes + 1))
            return Result::error;
        if (available() < 2) {
            skip(available());
            end_of_input();
            return Result::end;
        }
        if (!sync_at(window_.data() + pos_) || available() < kHeaderBytes + 1) {
            skip(1);
            continue;
        }
        const auto header =
            parse_header(std::span(window_.data() + pos_, available()));
        if (!header) {
            skip(1);
            continue;
        }
        // The two extra bytes are the next frame's sync word, which confirmed() looks for. At the
        // end of the input fill() succeeds with fewer.
        if (!fill(header->size + 2))
            return Result::error;
        // Kept for the first such header, so a chance sync word inside the cut frame does not
        // replace it. Must come before skip(), which changes both offset() and in_garbage_.
        if (available() < header->size && !cut_)
            cut_ = CutFrame{offset(), header->size, !in_garbage_};
        // One byte, not the stated size: a real frame may start inside the stretch a false header
        // claims.
        if (available() < header->size || !confirmed(*header)) {
            skip(1);
            continue;
        }
        info = *header;
        frame_offset_ = offset();
        cut_.reset();
        frame = std::span(window_.data() + pos_, header->size);
        pos_ += header->size;
        in_garbage_ = false;
        ++stats_.frames;
        return Result::frame;
    }
}

} // namespace softrkv::tools

/*
 * Cuts a byte stream into AC-3 and E-AC-3 frames, in either byte order, and counts what lies
 * between them. FrameSplitter::next keeps a sliding window filled from the source, looks for a
 * sync word, has parse_header work out the frame size and accepts the frame only once confirmed
 * agrees. Every rejection moves on by a single byte, so a false sync cannot hide a real frame that
 * starts inside it. The position, the garbage-run flag and a remembered cut-short frame persist
 * between calls, and the statistics are settled when the input ends.
 */
#include "frame_splitter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "analysis/bitstream.h"

namespace softrkv::tools
{
namespace
{

using bitstream::kBsidMaxAc3;
using bitstream::kBsidMaxEac3;
using bitstream::kSyncHigh;
using bitstream::kSyncLow;
constexpr int kFscodReserved = 3; // AC-3; E-AC-3 reads fscod2 instead
constexpr int kFscod2Reserved = 3;
constexpr int kFrmsizecodCount = 38;

// AC-3 frame size in 16-bit words by frmsizecod 0..37 and fscod 0..2
// (48, 44.1, 32 kHz).
// Full-bandwidth channels of each audio coding mode (acmod 0 is two
// independent mono channels, 1+1).
constexpr int channels_of_acmod[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// The size depends on both indexes: frmsizecod 8 with fscod 1 gives 139 words, so a frame of 278
// bytes.
constexpr std::uint16_t frame_size_words[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},
    {80, 88, 120},      {96, 104, 144},     {96, 105, 144},
    {112, 121, 168},    {112, 122, 168},    {128, 139, 192},
    {128, 140, 192},    {160, 174, 240},    {160, 175, 240},
    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},
    {320, 348, 480},    {320, 349, 480},    {384, 417, 576},
    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},
    {512, 557, 768},    {512, 558, 768},    {640, 696, 960},
    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536},
    {1024, 1115, 1536}, {1152, 1253, 1728}, {1152, 1254, 1728},
    {1280, 1393, 1920}, {1280, 1394, 1920},
};

// CRC-16, polynomial 0x8005, most significant bit first.
constexpr std::array<std::uint16_t, 256> make_crc_table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Each entry is the remainder of one byte followed by eight zero bits. Bits shifted past
        // the sixteenth stay in crc until the cast drops them: entry 1 ends as 0x18005 and is
        // stored as 0x8005.
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}
constexpr auto crc_table = make_crc_table();

std::optional<ByteOrder> sync_at(const std::uint8_t *p)
{
    if (p[0] == kSyncHigh && p[1] == kSyncLow)
        return ByteOrder::bitstream;
    if (p[0] == kSyncLow && p[1] == kSyncHigh)
        return ByteOrder::word_swapped;
    return std::nullopt;
}

// Byte k of the frame in bitstream order.
std::uint8_t byte_at(std::span<const std::uint8_t> frame, ByteOrder order,
                     std::size_t k)
{
    // Flipping the lowest bit of the index swaps the two bytes of each word, so byte 5 is read
    // from position 4 and byte 4 from position 5.
    return frame[order == ByteOrder::bitstream ? k : k ^ 1u];
}

} // namespace

std::optional<FrameInfo> parse_header(std::span<const std::uint8_t> bytes)
{
    // The word-swapped form needs the whole word holding the last byte.
    if (bytes.size() < kHeaderBytes + 1)
        return std::nullopt;
    const auto order = sync_at(bytes.data());
    if (!order)
        return std::nullopt;
    auto b = [&](std::size_t k) { return byte_at(bytes, *order, k); };

    FrameInfo info;
    info.order = *order;
    // bsid is read first because it sits in the same place in both codecs and decides how the
    // other header bytes are laid out.
    info.bsid = b(5) >> 3;
    info.fscod = b(4) >> 6;
    if (info.bsid <= kBsidMaxAc3) {
        info.codec = Codec::ac3;
        info.frmsizecod = b(4) & 0x3F;
        // The six-bit frmsizecod can reach 63 and fscod can be 3, so both are checked before they
        // index the tables.
        if (info.fscod == kFscodReserved || info.frmsizecod >= kFrmsizecodCount)
            return std::nullopt;
        info.size = 2u * frame_size_words[info.frmsizecod][info.fscod];
        info.blocks = bitstream::kBlocksPerPeriod;
        info.sample_rate = bitstream::sample_rate_hz[info.fscod];
        // acmod, then the mix levels it brings, then lfeon (from bit 51).
        const int acmod = b(6) >> 5;
        // The optional two-bit fields push lfeon back. With acmod 7 both mix levels are present,
        // so it is bit 55, the lowest bit of byte 6; with acmod 1 it stays at bit 51.
        int bit = 51;
        if ((acmod & 1) && acmod != 1)
            bit += 2; // cmixlev
        if (acmod & 4)
            bit += 2; // surmixlev
        if (acmod == 2)
            bit += 2; // dsurmod
        const int lfeon =
            (b(static_cast<std::size_t>(bit / 8)) >> (7 - bit % 8)) & 1;
        info.channels = channels_of_acmod[acmod] + lfeon;
        return info;
    }
    if (info.bsid > kBsidMaxEac3)
        return std::nullopt;

    info.codec = Codec::eac3;
    info.strmtyp = b(2) >> 6;
    info.substreamid = (b(2) >> 3) & 0x7;
    info.frmsiz = (b(2) & 0x7) << 8 | b(3);
    // frmsiz holds the length in words minus one: 767 means 768 words, or 1536 bytes.
    info.size = 2u * static_cast<std::size_t>(info.frmsiz + 1);
    if (info.size < kHeaderBytes + 1)
        return std::nullopt;
    const int numblkscod = (b(4) >> 4) & 0x3;
    info.channels = channels_of_acmod[(b(4) >> 1) & 0x7] + (b(4) & 1);
    // At a reduced sample rate the two bits that otherwise give the block count select the rate
    // instead, and the block count is fixed.
    if (info.fscod == bitstream::kFscodReduced) {
        const int fscod2 = numblkscod;
        if (fscod2 == kFscod2Reserved)
            return std::nullopt;
        info.sample_rate = bitstream::reduced_sample_rate_hz[fscod2];
        info.blocks = bitstream::kBlocksPerPeriod;
    } else {
        info.sample_rate = bitstream::sample_rate_hz[info.fscod];
        info.blocks = bitstream::blocks_per_frame[numblkscod];
    }
    return info;
}

// The sync word is left out of the sum. The frame's own check value is included, so an intact
// frame leaves a remainder of zero.
std::uint16_t frame_crc(std::span<const std::uint8_t> frame, ByteOrder order)
{
    unsigned crc = 0;
    for (std::size_t k = 2; k < frame.size(); ++k)
        crc = (crc << 8 ^
               crc_table[(crc >> 8 ^ byte_at(frame, order, k)) & 0xFF]) &
              0xFFFF;
    return static_cast<std::uint16_t>(crc);
}

// A smaller window_bytes is raised, so that a frame of up to kMaxFrameBytes and the two bytes
// behind it fit in the window at once.
FrameSplitter::FrameSplitter(ByteSource &source, std::size_t window_bytes)
    : source_(source), window_(std::max(window_bytes, 2 * (kMaxFrameBytes + 2)))
{
}

// True does not promise need bytes: at the end of the input fewer may be available, and callers
// check again. False means only a read error.
bool FrameSplitter::fill(std::size_t need)
{
    if (available() >= need || eof_)
        return true;
    // Moving the unread bytes to the front makes room for the read, but it overwrites the span
    // handed out by the previous next, which is therefore valid only until the following call.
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
    // Adjacent skips count as one run until an accepted frame clears the flag.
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
    // The first test relies on next having asked for two bytes beyond the frame, which sets eof_
    // when the input stops at the frame's end.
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
    // No frame was accepted after the cut header, so everything from it to the end was counted as
    // skipped. With 1000 bytes read and the header at 900, 100 bytes move to incomplete_bytes. The
    // run is taken back only if it began at that header.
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
        if (!fill(kHeaderBytes + 1))
            return Result::error;
        // Fewer than two bytes cannot hold a sync word, and sync_at must not read past them.
        // Calling next again after the end skips nothing and returns end again.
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
        // Two extra bytes are requested so that confirmed can look for the next sync word.
        if (!fill(header->size + 2))
            return Result::error;
        // Only the first cut-short header is kept, since later sync words may be chance matches
        // within its data. in_garbage_ has to be read before skip sets it.
        if (available() < header->size && !cut_)
            cut_ = CutFrame{offset(), header->size, !in_garbage_};
        if (available() < header->size || !confirmed(*header)) {
            skip(1);
            continue;
        }
        info = *header;
        frame_offset_ = offset();
        // A complete frame found later shows that the remembered header was not the cut-off end of
        // the input, so its bytes remain counted as garbage.
        cut_.reset();
        frame = std::span(window_.data() + pos_, header->size);
        pos_ += header->size;
        in_garbage_ = false;
        ++stats_.frames;
        return Result::frame;
    }
}

} // namespace softrkv::tools

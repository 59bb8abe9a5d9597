// The byte format through which a fuzz input describes one stream: the
// pass-through mode, the caller's ddp_flag and a script of chunks. The
// decoder target reads it; the corpus generator writes it.
//
//   byte 0   mode selector (kModes)
//   byte 1   ddp_flag
//   then ops, each an op byte (low three bits: Op; bit 7: this call passes
//   the inverted ddp_flag) and its operands:
//     literal    u16 n, then up to n bytes: the chunk is the bytes present
//     sized      u16 n, u8 k, k bytes: a chunk of n bytes, the k bytes
//                repeated (zeros when k is 0); n may exceed the input buffer
//     frame      u8 shape, u8 f0, u8 f1, u8 size, u8 seed: a frame built
//                from header fields, optionally swapped, after junk bytes
//     null       u16 n: a null chunk pointer with length n
//     negative   u16 n: a valid pointer with length -n
//     repeat     u8 r: the previous chunk again, r % 32 + 1 times
//     used       u32 v: the caller's running *used total becomes v
//     release    ddp_decoder_cleanup(); later calls must be refused
// Operands cut short by the end of the input read as zero.
#ifndef SOFTRKV_FUZZ_CHUNK_SCRIPT_H
#define SOFTRKV_FUZZ_CHUNK_SCRIPT_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame_builder.h"

namespace softrkv::fuzz
{

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t kModes[8] = {0,  1,   2,         3,
                                           -1, 255, INT32_MIN, INT32_MAX};

enum Op : std::uint8_t {
    kLiteral = 0,
    kSized = 1,
    kFrame = 2,
    kNull = 3,
    kNegative = 4,
    kRepeat = 5,
    kUsed = 6,
    kRelease = 7,
};
inline constexpr std::uint8_t kOpMask = 0x07;
inline constexpr std::uint8_t kInvertFlag = 0x80;

// frame shape bits
inline constexpr std::uint8_t kShapeEac3 = 0x01;
inline constexpr std::uint8_t kShapeSwapped = 0x02;
inline constexpr std::uint8_t kShapeJunkShift = 2; // bits 2-3: junk bytes

class Reader
{
  public:
    Reader(const std::uint8_t *data, std::size_t size) : p_(data), n_(size)
    {
    }
    bool empty() const
    {
        return n_ == 0;
    }
    std::uint8_t u8()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    std::uint16_t u16()
    {
        const std::uint8_t lo = u8();
        return static_cast<std::uint16_t>(lo | u8() << 8);
    }
    Bytes take(std::size_t n)
    {
        if (n > n_)
            n = n_;
        Bytes b(p_, p_ + n);
        p_ += n;
        n_ -= n;
        return b;
    }

  private:
    const std::uint8_t *p_;
    std::size_t n_;
};

// `pattern` repeated over n bytes; zeros for an empty pattern.
inline void fill_with(std::uint8_t *p, std::size_t n, const Bytes &pattern)
{
    if (n == 0)
        return;
    if (pattern.empty()) {
        std::memset(p, 0, n);
        return;
    }
    std::size_t have = pattern.size() < n ? pattern.size() : n;
    std::memcpy(p, pattern.data(), have);
    while (have < n) {
        const std::size_t k = have < n - have ? have : n - have;
        std::memcpy(p + have, p, k);
        have += k;
    }
}

// A frame from the five frame operands.
inline Bytes built_frame(std::uint8_t shape, std::uint8_t f0, std::uint8_t f1,
                         std::uint8_t size, std::uint8_t seed)
{
    const std::size_t bytes = 8 + 2 * static_cast<std::size_t>(size);
    Bytes frame;
    if (shape & kShapeEac3) {
        test::Eac3Fields f;
        f.strmtyp = f0 >> 6;
        f.substreamid = (f0 >> 3) & 7;
        f.fscod = (f0 >> 1) & 3;
        f.numblkscod = f1 >> 6;
        f.acmod = (f1 >> 3) & 7;
        f.bsid = (f1 & 7) == 7 ? 17 + (f0 & 1) : 16 - (f1 & 7);
        frame = test::eac3_frame(f, bytes, seed);
    } else {
        test::Ac3Fields f;
        f.fscod = f0 >> 6;
        f.bsmod = f0 & 7;
        f.acmod = f1 >> 5;
        f.bsid = (f1 & 0x1F) > 16 ? 8 : f1 & 0x1F;
        frame = test::ac3_frame(f, bytes, seed);
    }
    if (shape & kShapeSwapped)
        frame = test::word_swapped(frame);
    const std::size_t junk = (shape >> kShapeJunkShift) & 3;
    Bytes out(junk, 0x00);
    for (std::size_t i = 0; i < junk; ++i)
        out[i] = static_cast<std::uint8_t>(0x10 + i);
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// Writes scripts for the corpus generator.
class Writer
{
  public:
    Writer(std::uint8_t mode, std::uint8_t ddp_flag) : b_{mode, ddp_flag}
    {
    }
    Writer &literal(const Bytes &chunk, bool invert = false)
    {
        op(kLiteral, invert);
        put16(static_cast<std::uint16_t>(chunk.size()));
        b_.insert(b_.end(), chunk.begin(), chunk.end());
        return *this;
    }
    Writer &sized(std::uint16_t n, const Bytes &pattern)
    {
        op(kSized, false);
        put16(n);
        b_.push_back(static_cast<std::uint8_t>(pattern.size()));
        b_.insert(b_.end(), pattern.begin(), pattern.end());
        return *this;
    }
    Writer &frame(std::uint8_t shape, std::uint8_t f0, std::uint8_t f1,
                  std::uint8_t size, std::uint8_t seed, bool invert = false)
    {
        op(kFrame, invert);
        b_.insert(b_.end(), {shape, f0, f1, size, seed});
        return *this;
    }
    Writer &null_chunk(std::uint16_t n)
    {
        op(kNull, false);
        put16(n);
        return *this;
    }
    Writer &negative(std::uint16_t n)
    {
        op(kNegative, false);
        put16(n);
        return *this;
    }
    Writer &repeat(std::uint8_t r)
    {
        op(kRepeat, false);
        b_.push_back(r);
        return *this;
    }
    Writer &used(std::uint32_t v)
    {
        op(kUsed, false);
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
        return *this;
    }
    Writer &release()
    {
        op(kRelease, false);
        return *this;
    }
    const Bytes &bytes() const
    {
        return b_;
    }

  private:
    void op(Op o, bool invert)
    {
        b_.push_back(static_cast<std::uint8_t>(o | (invert ? kInvertFlag : 0)));
    }
    void put16(std::uint16_t v)
    {
        b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    Bytes b_;
};

} // namespace softrkv::fuzz

#endif

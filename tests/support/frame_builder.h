// Builds AC-3 / E-AC-3 frames from named header fields, so a test says which
// field it is about. Frames come out in bitstream order; word_swapped()
// gives the 16-bit-swapped form.
#ifndef SOFTRKV_TESTS_SUPPORT_FRAME_BUILDER_H
#define SOFTRKV_TESTS_SUPPORT_FRAME_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace softrkv::test
{

using Bytes = std::vector<std::uint8_t>;

struct Ac3Fields {
    int fscod = 0;       // 48 kHz
    int frmsizecod = 36; // informative only; size is given separately
    int bsid = 8;
    int bsmod = 0;
    int acmod = 7; // 3/2
};

struct Eac3Fields {
    int strmtyp = 0;
    int substreamid = 0;
    int fscod = 0;
    int numblkscod = 3; // six blocks (fscod2 when fscod is 3)
    int acmod = 7;
    int bsid = 16;
};

// Payload bytes after the header follow a fixed pattern seeded by `seed`,
// without sync words, so each frame's bytes can be told apart.
inline void fill_payload(Bytes &frame, std::size_t from, unsigned seed)
{
    for (std::size_t i = from; i < frame.size(); ++i) {
        auto v = static_cast<std::uint8_t>((i * 7 + seed * 31 + 1) & 0xFF);
        if (v == 0x0B || v == 0x77)
            v = 0x5A;
        frame[i] = v;
    }
}

// `size` bytes (at least 8), bitstream order.
inline Bytes ac3_frame(const Ac3Fields &f, std::size_t size = 256,
                       unsigned seed = 0)
{
    Bytes b(size < 8 ? 8 : size);
    fill_payload(b, 7, seed);
    b[0] = 0x0B;
    b[1] = 0x77;
    b[2] = 0x12; // crc1
    b[3] = 0x34;
    b[4] =
        static_cast<std::uint8_t>((f.fscod & 3) << 6 | (f.frmsizecod & 0x3F));
    b[5] = static_cast<std::uint8_t>((f.bsid & 0x1F) << 3 | (f.bsmod & 7));
    b[6] = static_cast<std::uint8_t>((f.acmod & 7) << 5);
    return b;
}

// `size` bytes (even, at least 8), bitstream order; frmsiz follows size.
inline Bytes eac3_frame(const Eac3Fields &f, std::size_t size = 256,
                        unsigned seed = 0)
{
    Bytes b(size < 8 ? 8 : size);
    fill_payload(b, 7, seed);
    const unsigned frmsiz = static_cast<unsigned>(b.size() / 2 - 1) & 0x7FF;
    b[0] = 0x0B;
    b[1] = 0x77;
    b[2] = static_cast<std::uint8_t>((f.strmtyp & 3) << 6 |
                                     (f.substreamid & 7) << 3 | (frmsiz >> 8));
    b[3] = static_cast<std::uint8_t>(frmsiz & 0xFF);
    b[4] = static_cast<std::uint8_t>(
        (f.fscod & 3) << 6 | (f.numblkscod & 3) << 4 | (f.acmod & 7) << 1);
    b[5] = static_cast<std::uint8_t>((f.bsid & 0x1F) << 3);
    b[6] = 0x00;
    return b;
}

// Every whole 16-bit word exchanged; an odd last byte stays.
inline Bytes word_swapped(Bytes b)
{
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

// Every whole 16-bit word from `from` on exchanged; bytes before `from` and
// an odd last byte stay.
inline Bytes word_swapped_from(Bytes b, std::size_t from)
{
    for (std::size_t i = from; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace softrkv::test

#endif

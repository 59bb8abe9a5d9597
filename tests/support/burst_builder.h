// Writes IEC 61937 bursts, WAV headers and CRC-closed frames by hand, for
// the reader's tests and its fuzz seeds. Deliberately plain and separate
// from the library's writer: the reader is tested against this, and the
// writer against the reader.
#ifndef SOFTRKV_TESTS_SUPPORT_BURST_BUILDER_H
#define SOFTRKV_TESTS_SUPPORT_BURST_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_builder.h"

namespace softrkv::test
{

// CRC-16 with polynomial 0x8005, bit by bit (the reader uses a table).
inline std::uint16_t crc16_bitwise(const std::uint8_t *p, std::size_t n,
                                   std::uint16_t crc = 0)
{
    unsigned c = crc;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= static_cast<unsigned>(p[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1;
        c &= 0xFFFF;
    }
    return static_cast<std::uint16_t>(c);
}

// Sets an AC-3 frame's crc1 (bytes 2-3, leading the first 5/8 of the frame)
// and crc2 (the last word) so that both check out, as an encoder does.
inline Bytes close_ac3_crc(Bytes f)
{
    const std::size_t words = f.size() / 2;
    const std::size_t end1 = 2 * ((words >> 1) + (words >> 3));
    auto syndrome = [&](unsigned x) {
        f[2] = static_cast<std::uint8_t>(x >> 8);
        f[3] = static_cast<std::uint8_t>(x);
        return crc16_bitwise(f.data() + 2, end1 - 2);
    };
    // The syndrome is affine in crc1: find the value that zeroes it from
    // the effect of each of its bits.
    const unsigned base = syndrome(0);
    unsigned effect[16];
    for (int bit = 0; bit < 16; ++bit)
        effect[bit] = syndrome(1u << bit) ^ base;
    for (unsigned x = 0; x < 0x10000; ++x) {
        unsigned s = base;
        for (int bit = 0; bit < 16; ++bit)
            if (x >> bit & 1)
                s ^= effect[bit];
        if (s == 0) {
            syndrome(x);
            break;
        }
    }
    const std::size_t n = f.size();
    const auto crc2 = crc16_bitwise(f.data() + 2, n - 4);
    f[n - 2] = static_cast<std::uint8_t>(crc2 >> 8);
    f[n - 1] = static_cast<std::uint8_t>(crc2);
    return f;
}

// Sets an E-AC-3 frame's closing CRC word.
inline Bytes close_eac3_crc(Bytes f)
{
    const std::size_t n = f.size();
    const auto crc = crc16_bitwise(f.data() + 2, n - 4);
    f[n - 2] = static_cast<std::uint8_t>(crc >> 8);
    f[n - 1] = static_cast<std::uint8_t>(crc);
    return f;
}

// An AC-3 frame of frmsizecod 0 at 48 kHz (64 words) with both CRCs right.
inline Bytes small_ac3_frame(unsigned seed = 0, int bsmod = 0)
{
    Ac3Fields fields;
    fields.frmsizecod = 0;
    fields.bsmod = bsmod;
    return close_ac3_crc(ac3_frame(fields, 128, seed));
}

// An E-AC-3 frame of `size` bytes with its CRC right.
inline Bytes small_eac3_frame(const Eac3Fields &fields, std::size_t size,
                              unsigned seed = 0)
{
    return close_eac3_crc(eac3_frame(fields, size, seed));
}

struct BurstShape {
    int type = 1;                   // data type, Pc bits 0-6
    int bsmod = 0;                  // Pc bits 8-10
    bool error_flag = false;        // Pc bit 7
    long pd = -1;                   // -1: from the payload (bits for AC-3)
    std::size_t period = 6144;      // bytes, preamble included; 0: no stuffing
    bool big_endian = false;        // word order of the whole burst
    bool payload_unswapped = false; // little-endian preamble over a payload
                                    // left in bitstream order
};

// One burst carrying `payload` (bitstream order), stuffed with zeros to the
// period.
inline Bytes burst(const Bytes &payload, const BurstShape &s = {})
{
    const long pd =
        s.pd >= 0 ? s.pd
                  : static_cast<long>(payload.size() * (s.type == 1 ? 8 : 1));
    const std::uint16_t words[4] = {
        0xF872, 0x4E1F,
        static_cast<std::uint16_t>(s.type | (s.error_flag ? 0x80 : 0) |
                                   (s.bsmod & 7) << 8),
        static_cast<std::uint16_t>(pd)};
    Bytes out;
    for (const std::uint16_t w : words) {
        const std::uint8_t hi = static_cast<std::uint8_t>(w >> 8);
        const std::uint8_t lo = static_cast<std::uint8_t>(w);
        out.push_back(s.big_endian ? hi : lo);
        out.push_back(s.big_endian ? lo : hi);
    }
    Bytes body = payload;
    if (body.size() % 2)
        body.push_back(0);
    if (!s.big_endian && !s.payload_unswapped)
        body = word_swapped(body);
    out.insert(out.end(), body.begin(), body.end());
    if (out.size() < s.period)
        out.resize(s.period, 0);
    return out;
}

inline void put_le(Bytes &b, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void put_id(Bytes &b, const char *id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

struct WavShape {
    std::uint32_t rate = 48000;
    int channels = 2;
    int bits = 16;
    bool rf64 = false;                 // RF64 with a ds64 chunk
    bool open_size = false;            // RIFF and data sizes 0xFFFFFFFF
    std::uint64_t stated_data = ~0ull; // data size to state; ~0: the real one
};

// A WAV file around `data`.
inline Bytes wav(const Bytes &data, const WavShape &s = {})
{
    const std::uint64_t stated =
        s.stated_data == ~0ull ? data.size() : s.stated_data;
    Bytes h;
    put_id(h, s.rf64 ? "RF64" : "RIFF");
    put_le(h, s.rf64 || s.open_size ? 0xFFFFFFFFu : 36 + stated, 4);
    put_id(h, "WAVE");
    if (s.rf64) {
        put_id(h, "ds64");
        put_le(h, 28, 4);
        put_le(h, 36 + 36 + stated, 8);
        put_le(h, stated, 8);
        put_le(h, stated / 4, 8);
        put_le(h, 0, 4);
    }
    put_id(h, "fmt ");
    put_le(h, 16, 4);
    put_le(h, 1, 2);
    put_le(h, static_cast<std::uint64_t>(s.channels), 2);
    put_le(h, s.rate, 4);
    const int align = s.channels * s.bits / 8;
    put_le(h, s.rate * static_cast<std::uint64_t>(align), 4);
    put_le(h, static_cast<std::uint64_t>(align), 2);
    put_le(h, static_cast<std::uint64_t>(s.bits), 2);
    put_id(h, "data");
    put_le(h, s.rf64 || s.open_size ? 0xFFFFFFFFu : stated, 4);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

} // namespace softrkv::test

#endif

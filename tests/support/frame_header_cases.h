// Frames and the header fields they state: one table for the shared
// frame-header module, read directly and through the reader behind
// `softrkv inspect` (which reads headers with it). Frames are built field by
// field and given in bitstream order; sizes come from the bit rate, not from
// a copy of the module's table.
#ifndef SOFTRKV_TESTS_SUPPORT_FRAME_HEADER_CASES_H
#define SOFTRKV_TESTS_SUPPORT_FRAME_HEADER_CASES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_builder.h"

namespace softrkv::test
{

// Why a header is no frame's, in either parser's terms.
enum class HeaderRefusal {
    none,
    short_input, // too few bytes to read it
    no_sync,
    bsid,       // above 16
    fscod,      // AC-3 fscod 3, E-AC-3 fscod2 3
    frmsizecod, // AC-3, above 37
    frmsiz,     // E-AC-3, a frame shorter than its header
};

struct HeaderCase {
    std::string name;
    Bytes frame; // bitstream order
    HeaderRefusal refusal = HeaderRefusal::none;
    // The rest holds where refusal is none.
    bool eac3 = false;
    std::size_t size = 0; // bytes, sync word included
    int bsid = 0;
    int fscod = 0;
    int bsmod = 0;       // AC-3
    int acmod = 0;       // either codec
    int frmsizecod = 0;  // AC-3
    int strmtyp = 0;     // E-AC-3
    int substreamid = 0; // E-AC-3
    int frmsiz = 0;      // E-AC-3
    int fscod2 = 0;      // E-AC-3 with fscod 3
    int numblkscod = 0;  // E-AC-3
    int blocks = 6;
    int sample_rate = 0;
    int lfeon = 0;
    int channels = 0; // full-bandwidth channels of acmod, plus lfeon
};

// Full-bandwidth channels by acmod (acmod 0 is 1+1, two mono channels).
inline int channels_of_acmod(int acmod)
{
    static const int channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    return channels[acmod];
}

// The bit of an AC-3 frame holding lfeon: after acmod and the 2-bit fields
// acmod brings (cmixlev, surmixlev, dsurmod).
inline int ac3_lfeon_bit(int acmod)
{
    return 51 + ((acmod & 1) && acmod != 1 ? 2 : 0) + (acmod & 4 ? 2 : 0) +
           (acmod == 2 ? 2 : 0);
}

// AC-3 frame words from the bit rate: kbit/s x 1536 samples / 16 bits /
// sampling rate; at 44.1 kHz rounded down, one more word on odd codes.
inline std::size_t ac3_words_by_bit_rate(int frmsizecod, int fscod)
{
    static const int kbps[19] = {32,  40,  48,  56,  64,  80,  96,
                                 112, 128, 160, 192, 224, 256, 320,
                                 384, 448, 512, 576, 640};
    static const long rate_hz[3] = {48000, 44100, 32000};
    const long bits = kbps[frmsizecod / 2] * 1000L * 1536;
    long words = bits / 16 / rate_hz[fscod];
    if (fscod == 1)
        words += frmsizecod & 1;
    return static_cast<std::size_t>(words);
}

inline std::vector<HeaderCase> header_cases()
{
    static const int full_rate_hz[3] = {48000, 44100, 32000};
    static const int reduced_rate_hz[3] = {24000, 22050, 16000};
    std::vector<HeaderCase> cases;

    // AC-3: every frmsizecod x fscod; bsmod, acmod and bsid vary alongside.
    for (int fscod = 0; fscod < 3; ++fscod) {
        for (int code = 0; code < 38; ++code) {
            const Ac3Fields f{.fscod = fscod,
                              .frmsizecod = code,
                              .bsid = code % 3 == 0 ? 8 : code % 11,
                              .bsmod = code % 8,
                              .acmod = (code + fscod) % 8};
            HeaderCase c;
            c.name = "ac3 fscod " + std::to_string(fscod) + " frmsizecod " +
                     std::to_string(code);
            c.size = 2 * ac3_words_by_bit_rate(code, fscod);
            c.frame = ac3_frame(f, c.size, static_cast<unsigned>(code));
            c.bsid = f.bsid;
            c.fscod = fscod;
            c.bsmod = f.bsmod;
            c.acmod = f.acmod;
            c.frmsizecod = code;
            c.sample_rate = full_rate_hz[fscod];
            // lfeon set on odd codes, every bit before it on codes 1 mod 4.
            const int lfeon_bit = ac3_lfeon_bit(f.acmod);
            if (code % 4 == 1)
                for (int bit = 51; bit < lfeon_bit; ++bit)
                    c.frame[bit / 8] |=
                        static_cast<std::uint8_t>(0x80 >> bit % 8);
            if (code % 2 == 1)
                c.frame[lfeon_bit / 8] |=
                    static_cast<std::uint8_t>(0x80 >> lfeon_bit % 8);
            c.lfeon = code % 2;
            c.channels = channels_of_acmod(f.acmod) + c.lfeon;
            cases.push_back(c);
        }
    }

    // E-AC-3: every fscod x numblkscod, then the reduced rates; bsid 11..16,
    // stream types, substreams and sizes up to the largest frmsiz.
    struct Eac3Row {
        int fscod, code; // numblkscod, or fscod2 when fscod is 3
        std::size_t size;
        int strmtyp, substreamid, bsid;
    };
    const Eac3Row rows[] = {
        {0, 0, 64, 0, 0, 16},   {0, 1, 128, 1, 2, 11},  {0, 2, 200, 2, 7, 12},
        {0, 3, 4096, 0, 0, 16}, {1, 0, 8, 0, 1, 13},    {1, 1, 256, 1, 0, 14},
        {1, 2, 300, 1, 2, 15},  {1, 3, 1792, 0, 3, 16}, {2, 0, 96, 2, 0, 16},
        {2, 1, 512, 0, 5, 16},  {2, 2, 1000, 1, 6, 16}, {2, 3, 2048, 0, 0, 16},
        {3, 0, 100, 0, 0, 16},  {3, 1, 256, 1, 0, 16},  {3, 2, 768, 0, 4, 16},
    };
    for (const Eac3Row &r : rows) {
        const Eac3Fields f{.strmtyp = r.strmtyp,
                           .substreamid = r.substreamid,
                           .fscod = r.fscod,
                           .numblkscod = r.code,
                           .acmod = (r.code + r.substreamid) % 8,
                           .bsid = r.bsid};
        HeaderCase c;
        c.name = "eac3 fscod " + std::to_string(r.fscod) + " code " +
                 std::to_string(r.code) + " size " + std::to_string(r.size);
        c.frame = eac3_frame(f, r.size, static_cast<unsigned>(r.size));
        c.lfeon = r.substreamid % 2;
        c.frame[4] |= static_cast<std::uint8_t>(c.lfeon);
        c.channels = channels_of_acmod(f.acmod) + c.lfeon;
        c.eac3 = true;
        c.size = r.size;
        c.bsid = r.bsid;
        c.fscod = r.fscod;
        c.acmod = f.acmod;
        c.strmtyp = r.strmtyp;
        c.substreamid = r.substreamid;
        c.frmsiz = static_cast<int>(r.size / 2 - 1);
        if (r.fscod == 3) {
            c.fscod2 = r.code;
            c.numblkscod = 3;
            c.blocks = 6;
            c.sample_rate = reduced_rate_hz[r.code];
        } else {
            c.numblkscod = r.code;
            c.blocks = r.code == 3 ? 6 : r.code + 1;
            c.sample_rate = full_rate_hz[r.fscod];
        }
        cases.push_back(c);
    }

    // Refusals.
    auto refused = [&](std::string name, Bytes frame, HeaderRefusal why) {
        HeaderCase c;
        c.name = std::move(name);
        c.frame = std::move(frame);
        c.refusal = why;
        cases.push_back(c);
    };
    refused("four bytes", Bytes{0x0B, 0x77, 0x00, 0x00},
            HeaderRefusal::short_input);
    Bytes no_sync = ac3_frame({}, 64);
    no_sync[1] = 0x78;
    refused("no sync", no_sync, HeaderRefusal::no_sync);
    refused("bsid 17", ac3_frame({.bsid = 17}, 64), HeaderRefusal::bsid);
    refused("bsid 31", eac3_frame({.bsid = 31}, 64), HeaderRefusal::bsid);
    refused("ac3 fscod 3", ac3_frame({.fscod = 3}, 64), HeaderRefusal::fscod);
    refused("eac3 fscod2 3", eac3_frame({.fscod = 3, .numblkscod = 3}, 64),
            HeaderRefusal::fscod);
    refused("frmsizecod 38", ac3_frame({.frmsizecod = 38}, 64),
            HeaderRefusal::frmsizecod);
    refused("frmsizecod 63", ac3_frame({.fscod = 2, .frmsizecod = 63}, 64),
            HeaderRefusal::frmsizecod);
    Bytes tiny = eac3_frame({}, 8);
    tiny[2] &= 0xF8; // frmsiz 2: a frame of 6 bytes
    tiny[3] = 0x02;
    refused("frmsiz 2", tiny, HeaderRefusal::frmsiz);
    return cases;
}

} // namespace softrkv::test

#endif

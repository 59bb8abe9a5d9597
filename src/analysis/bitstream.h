// What the library knows of the AC-3 / E-AC-3 bitstream (ATSC A/52): the
// sync word, the header bytes it reads and the tables behind them.
#ifndef SOFTRKV_SRC_ANALYSIS_BITSTREAM_H
#define SOFTRKV_SRC_ANALYSIS_BITSTREAM_H

#include <cstddef>
#include <cstdint>

namespace softrkv::bitstream
{

inline constexpr std::uint8_t kSyncHigh = 0x0B; // sync word 0x0B77
inline constexpr std::uint8_t kSyncLow = 0x77;

// Header bytes read lie in B0..B7; a sync needs this many bytes behind it.
inline constexpr std::uint32_t kHeaderBytes = 8;

inline constexpr int kBsidMaxAc3 = 10;
inline constexpr int kBsidMaxEac3 = 16;
inline constexpr int kFscodReduced = 3; // E-AC-3: rate from fscod2
inline constexpr int kBlocksPerPeriod = 6;
inline constexpr int kSamplesPerBlock = 256;

// Sampling rate in Hz by fscod 0..2 (fscod 3 is reduced-rate or reserved).
inline constexpr std::int32_t sample_rate_hz[3] = {48000, 44100, 32000};

// E-AC-3 reduced sampling rate in Hz by fscod2 0..2 (3 is reserved).
inline constexpr std::int32_t reduced_sample_rate_hz[3] = {24000, 22050, 16000};

// E-AC-3 audio blocks per frame by numblkscod 0..3.
inline constexpr int blocks_per_frame[4] = {1, 2, 3, 6};

// Bitstream byte k of a frame held in word-swapped order from `frame`:
// B0, B1, B2, B3 lie in memory as B1, B0, B3, B2.
inline std::uint8_t byte_at(const std::uint8_t *frame, std::size_t k)
{
    return frame[k ^ 1u];
}

// Header fields, named as in the standard.
struct Header {
    int fscod;       // B4 bits 7-6
    int bsid;        // B5 bits 7-3
    int bsmod;       // B5 bits 2-0 (AC-3)
    int acmod;       // B6 bits 7-5 (AC-3)
    int strmtyp;     // B2 bits 7-6 (E-AC-3)
    int substreamid; // B2 bits 5-3 (E-AC-3)
    int numblkscod;  // B4 bits 5-4 (E-AC-3); fscod2 when fscod is 3
};

inline Header read_header(const std::uint8_t *frame)
{
    const std::uint8_t b2 = byte_at(frame, 2);
    const std::uint8_t b4 = byte_at(frame, 4);
    const std::uint8_t b5 = byte_at(frame, 5);
    const std::uint8_t b6 = byte_at(frame, 6);
    return Header{
        .fscod = b4 >> 6,
        .bsid = b5 >> 3,
        .bsmod = b5 & 0x7,
        .acmod = b6 >> 5,
        .strmtyp = b2 >> 6,
        .substreamid = (b2 >> 3) & 0x7,
        .numblkscod = (b4 >> 4) & 0x3,
    };
}

} // namespace softrkv::bitstream

#endif

// The staging buffer and IEC 61937 burst layout, named once for the writer
// and the chunk path.
#ifndef SOFTRKV_SRC_PASSTHROUGH_BURST_LAYOUT_H
#define SOFTRKV_SRC_PASSTHROUGH_BURST_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "softrkv.h"

namespace softrkv::burst
{

// Staging buffer, pcm_header non-zero: PCM count, PCM area, raw count, raw.
inline constexpr std::size_t kPcmCountOffset = SOFTRKV_STAGING_PCM_COUNT_OFFSET;
inline constexpr std::size_t kPcmOffset = SOFTRKV_STAGING_PCM_OFFSET;
inline constexpr std::size_t kPcmBytes = SOFTRKV_PCM_PERIOD_SIZE;
inline constexpr std::size_t kCountWordBytes = 4;
inline constexpr std::size_t kRawCountOffset = SOFTRKV_STAGING_RAW_COUNT_OFFSET;
inline constexpr std::size_t kRawOffset = SOFTRKV_STAGING_RAW_OFFSET;

// Burst preamble: Pa, Pb, Pc, Pd, each a 16-bit little-endian word.
inline constexpr std::size_t kPaOffset = 0;
inline constexpr std::size_t kPbOffset = 2;
inline constexpr std::size_t kPcOffset = 4;
inline constexpr std::size_t kPdOffset = 6;
inline constexpr std::size_t kPreambleBytes = 8;
inline constexpr std::uint16_t kPa = SOFTRKV_IEC61937_PA;
inline constexpr std::uint16_t kPb = SOFTRKV_IEC61937_PB;
inline constexpr int kBsmodShift = 8; // Pc bits 8-10
inline constexpr int kBsmodMask = 0x7;

// Per data type: Pc type, burst period, length-code unit, and the writer's
// trace texts for a burst and for an empty frame store.
struct BurstKind {
    std::uint16_t data_type;
    std::size_t period_bytes;
    std::uint32_t pd_units_per_byte; // 8: Pd counts bits; 1: bytes
    const char *burst_trace;         // function, line, pb_len
    const char *empty_trace;         // pb_len
};

inline constexpr BurstKind kAc3 = {
    .data_type = SOFTRKV_IEC61937_TYPE_AC3,
    .period_bytes = SOFTRKV_AC3_BURST_PERIOD,
    .pd_units_per_byte = 8,
    .burst_trace = "[-----]--[%s::%d]--[dd iec61937]--[pFrameSet->pb_len:%d]\n",
    .empty_trace = "dd pass through: pFrameSet->pb_len = %d\n",
};
inline constexpr BurstKind kEac3 = {
    .data_type = SOFTRKV_IEC61937_TYPE_EAC3,
    .period_bytes = SOFTRKV_EAC3_BURST_PERIOD,
    .pd_units_per_byte = 1,
    .burst_trace =
        "[-----]--[%s::%d]--[ddp iec61937]--[pFrameSet->pb_len:%d]\n",
    .empty_trace = "ddp pass through: pFrameSet->pb_len = %d\n",
};

inline constexpr std::size_t payload_room(const BurstKind &kind)
{
    return kind.period_bytes - kPreambleBytes;
}

inline constexpr std::uint16_t pc_word(const BurstKind &kind, int bsmod)
{
    return static_cast<std::uint16_t>(((bsmod & kBsmodMask) << kBsmodShift) |
                                      kind.data_type);
}

// Explicit byte order, never the host's.
inline void put_le16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_le32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t get_le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_le32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) |
           (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace softrkv::burst

#endif

// What the library adds to the IEC 61937 burst (iec61937.h): where the
// staging buffer holds its parts, and the writer's trace texts per kind.
#ifndef SOFTRKV_SRC_PASSTHROUGH_BURST_LAYOUT_H
#define SOFTRKV_SRC_PASSTHROUGH_BURST_LAYOUT_H

#include <cstddef>

#include "iec61937.h"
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

// A kind the writer writes, with its trace texts for a burst and for an
// empty frame store.
struct Traced {
    const iec61937_kind *kind;
    const char *burst_trace; // function, line, pb_len
    const char *empty_trace; // pb_len
};

inline constexpr Traced kAc3 = {
    .kind = &iec61937_ac3,
    .burst_trace = "[-----]--[%s::%d]--[dd iec61937]--[pFrameSet->pb_len:%d]\n",
    .empty_trace = "dd pass through: pFrameSet->pb_len = %d\n",
};
inline constexpr Traced kEac3 = {
    .kind = &iec61937_eac3,
    .burst_trace =
        "[-----]--[%s::%d]--[ddp iec61937]--[pFrameSet->pb_len:%d]\n",
    .empty_trace = "ddp pass through: pFrameSet->pb_len = %d\n",
};

} // namespace softrkv::burst

#endif

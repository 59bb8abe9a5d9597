#include "analysis/locator.h"

#include <cstring>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "log/log.h"
#include "softrkv.h"

namespace softrkv::analysis
{

namespace
{

constexpr std::size_t kLaneBytes = 8;
constexpr std::size_t kBlockBytes = 8 * kLaneBytes;

#if defined(__aarch64__)
// AArch64: rev16 on 128-bit vectors (NEON is baseline there), four per
// 64-byte block, all loaded before any is stored so that dst may be src.
void swap_block(std::uint8_t *dst, const std::uint8_t *src)
{
    const uint8x16_t v0 = vld1q_u8(src), v1 = vld1q_u8(src + 16),
                     v2 = vld1q_u8(src + 32), v3 = vld1q_u8(src + 48);
    vst1q_u8(dst, vrev16q_u8(v0));
    vst1q_u8(dst + 16, vrev16q_u8(v1));
    vst1q_u8(dst + 32, vrev16q_u8(v2));
    vst1q_u8(dst + 48, vrev16q_u8(v3));
}

void swap_lane(std::uint8_t *dst, const std::uint8_t *src)
{
    vst1_u8(dst, vrev16_u8(vld1_u8(src)));
}
#else
// Eight bytes as one unsigned lane, in the host's order; the swap below does
// not care which order that is.
std::uint64_t load_lane(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_lane(std::uint8_t *p, std::uint64_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// Exchanges the two bytes of each of the lane's four 16-bit words.
std::uint64_t swap_lane_words(std::uint64_t x)
{
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    return ((x >> 8) & kLowBytes) | ((x & kLowBytes) << 8);
}

// Elsewhere (x86-64's baseline SSE2 has no byte shuffle): one 64-byte
// block as eight named lanes, every lane loaded before any is stored, so
// dst may be src, and the compiler keeps them in vector registers at -O2
// (an array would go through the stack).
void swap_block(std::uint8_t *dst, const std::uint8_t *src)
{
    const std::uint64_t l0 = load_lane(src), l1 = load_lane(src + 8),
                        l2 = load_lane(src + 16), l3 = load_lane(src + 24),
                        l4 = load_lane(src + 32), l5 = load_lane(src + 40),
                        l6 = load_lane(src + 48), l7 = load_lane(src + 56);
    store_lane(dst, swap_lane_words(l0));
    store_lane(dst + 8, swap_lane_words(l1));
    store_lane(dst + 16, swap_lane_words(l2));
    store_lane(dst + 24, swap_lane_words(l3));
    store_lane(dst + 32, swap_lane_words(l4));
    store_lane(dst + 40, swap_lane_words(l5));
    store_lane(dst + 48, swap_lane_words(l6));
    store_lane(dst + 56, swap_lane_words(l7));
}

void swap_lane(std::uint8_t *dst, const std::uint8_t *src)
{
    store_lane(dst, swap_lane_words(load_lane(src)));
}
#endif

} // namespace

void copy_words_swapped(std::uint8_t *dst, const std::uint8_t *src,
                        std::size_t n)
{
    std::size_t i = 0;
    for (; n - i >= kBlockBytes; i += kBlockBytes)
        swap_block(dst + i, src + i);
    for (; n - i >= kLaneBytes; i += kLaneBytes)
        swap_lane(dst + i, src + i);
    for (; n - i >= 2; i += 2) {
        const std::uint8_t first = src[i];
        dst[i] = src[i + 1];
        dst[i + 1] = first;
    }
    if (i < n)
        dst[i] = src[i];
}

void copy_chunk_in(std::uint8_t *dst, const std::uint8_t *src, std::size_t n)
{
    if (frame_sync_at({src, n}, 0) == FRAME_HEADER_ORDER_BITSTREAM)
        copy_words_swapped(dst, src, n);
    else
        std::memcpy(dst, src, n);
}

void report_no_sync()
{
    log::info("locate frame header 0x0b77/0x770b failed\n");
}

} // namespace softrkv::analysis

extern "C" SOFTRKV_API int32_t check_ddp_header(const uint8_t *p, int32_t len)
{
    if (!p || len < 2)
        return 0;
    switch (frame_header_sync_order(p)) {
    case FRAME_HEADER_ORDER_BITSTREAM:
        return 1;
    case FRAME_HEADER_ORDER_SWAPPED:
        return 2;
    case FRAME_HEADER_ORDER_NONE:
        break;
    }
    return 0;
}

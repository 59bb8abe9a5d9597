#include "analysis/locator.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "analysis/bitstream.h"
#include "log/log.h"
#include "softrkv.h"

namespace softrkv::analysis
{

namespace
{

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// 32-byte blocks with one byte shuffle each, where the processor has AVX2;
// returns the bytes done.
__attribute__((target("avx2"))) std::size_t
swap_blocks_avx2(std::uint8_t *dst, const std::uint8_t *src, std::size_t n)
{
    const __m256i order =
        _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                         1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_shuffle_epi8(v, order));
    }
    return i;
}

std::size_t swap_blocks_fast(std::uint8_t *dst, const std::uint8_t *src,
                             std::size_t n)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? swap_blocks_avx2(dst, src, n) : 0;
}
#else
std::size_t swap_blocks_fast(std::uint8_t *, const std::uint8_t *, std::size_t)
{
    return 0;
}
#endif

} // namespace

void copy_words_swapped(std::uint8_t *dst, const std::uint8_t *src,
                        std::size_t n)
{
    // Whole blocks as 16-bit lanes rotated by 8, which compilers turn into
    // vector code; every block is loaded before it is stored, so dst may
    // be src.
    constexpr std::size_t kBlock = 32;
    std::size_t i = swap_blocks_fast(dst, src, n);
    for (; i + kBlock <= n; i += kBlock) {
        std::uint16_t w[kBlock / 2];
        std::memcpy(w, src + i, kBlock);
        for (auto &v : w)
            v = static_cast<std::uint16_t>((v << 8) | (v >> 8));
        std::memcpy(dst + i, w, kBlock);
    }
    for (; i + 1 < n; i += 2) {
        const std::uint8_t first = src[i];
        dst[i] = src[i + 1];
        dst[i + 1] = first;
    }
    if (i < n)
        dst[i] = src[i];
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
    switch (softrkv::analysis::sync_order_at({p, 2})) {
    case softrkv::analysis::SyncOrder::bitstream:
        return 1;
    case softrkv::analysis::SyncOrder::swapped:
        return 2;
    case softrkv::analysis::SyncOrder::none:
        break;
    }
    return 0;
}

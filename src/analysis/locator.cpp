#include "analysis/locator.h"

#include <cstring>

#include "analysis/bitstream.h"
#include "log/log.h"
#include "softrkv.h"

namespace softrkv::analysis
{

void copy_words_swapped(std::uint8_t *dst, const std::uint8_t *src,
                        std::size_t n)
{
    // Whole blocks as 16-bit lanes rotated by 8, which compilers turn into
    // vector code; every block is loaded before it is stored, so dst may
    // be src.
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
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

void copy_chunk_in(std::uint8_t *dst, const std::uint8_t *src, std::size_t n)
{
    if (frame_sync_at({src, n}, 0) == SyncOrder::bitstream)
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

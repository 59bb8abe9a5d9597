#include "analysis/locator.h"

#include <utility>

#include "analysis/bitstream.h"
#include "log/log.h"
#include "softrkv.h"

namespace softrkv::analysis
{

using bitstream::kSyncHigh;
using bitstream::kSyncLow;

SyncOrder sync_order_at(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2)
        return SyncOrder::none;
    if (bytes[0] == kSyncHigh && bytes[1] == kSyncLow)
        return SyncOrder::bitstream;
    if (bytes[0] == kSyncLow && bytes[1] == kSyncHigh)
        return SyncOrder::swapped;
    return SyncOrder::none;
}

namespace
{

void swap_words(std::span<std::uint8_t> bytes)
{
    const std::size_t words = bytes.size() / 2;
    for (std::size_t w = 0; w < words; ++w)
        std::swap(bytes[2 * w], bytes[2 * w + 1]);
}

} // namespace

std::optional<std::uint32_t> locate_frame(std::span<std::uint8_t> chunk)
{
    for (std::size_t i = 0; i + 1 < chunk.size(); ++i) {
        const SyncOrder order = sync_order_at(chunk.subspan(i, 2));
        if (order == SyncOrder::none)
            continue;
        // Later pairs lie even nearer the end, so a sync without room for
        // the header means the chunk holds no frame.
        if (chunk.size() - i < bitstream::kHeaderBytes)
            break;
        if (order == SyncOrder::bitstream)
            swap_words(chunk.subspan(i));
        return static_cast<std::uint32_t>(i);
    }
    log::info("locate frame header 0x0b77/0x770b failed\n");
    return std::nullopt;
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

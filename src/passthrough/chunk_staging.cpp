/*
 * Works out from the burst preamble in the staging buffer how much of the raw area may hold
 * non-zero bytes. It returns a length only when all four preamble words fit a known burst kind.
 */
#include "passthrough/chunk_staging.h"

#include <initializer_list>

#include "passthrough/burst_layout.h"

namespace softrkv::staging
{

std::size_t raw_extent(const std::uint8_t *staging)
{
    const std::uint8_t *raw = staging + burst::kRawOffset;
    const std::uint16_t pa = burst::get_le16(raw + burst::kPaOffset);
    const std::uint16_t pb = burst::get_le16(raw + burst::kPbOffset);
    const std::uint16_t pc = burst::get_le16(raw + burst::kPcOffset);
    const std::uint16_t pd = burst::get_le16(raw + burst::kPdOffset);
    if ((pa | pb | pc | pd) == 0)
        return 0;
    // Pc may carry only the bsmod bits and the five-bit data type; other set bits rule the burst
    // out.
    constexpr std::uint16_t kPcBits =
        (burst::kBsmodMask << burst::kBsmodShift) | 0x1F;
    if (pa != burst::kPa || pb != burst::kPb || (pc & ~kPcBits) != 0)
        return kUnknownExtent;
    for (const burst::BurstKind *kind : {&burst::kAc3, &burst::kEac3}) {
        if ((pc & 0x1F) != kind->data_type || pd % kind->pd_units_per_byte)
            continue;
        // Pd's unit depends on the kind: at 8 units per byte, a Pd of 12288 means 1536 payload
        // bytes.
        const std::size_t payload = pd / kind->pd_units_per_byte;
        if (payload > burst::payload_room(*kind))
            return kUnknownExtent;
        return burst::kPreambleBytes + payload;
    }
    return kUnknownExtent;
}

} // namespace softrkv::staging

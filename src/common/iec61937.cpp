/*
 * Builds and reads the framing around IEC 61937 bursts: the four preamble words and the pause
 * bursts. Two constant records hold what differs between AC-3 and E-AC-3, and the other functions
 * take such a record or look one up. Words pass through the little-endian helpers, so the bytes
 * are the same on any host.
 */
#include "iec61937.h"

#include <cstring>
#include <initializer_list>

#include "byte_order.h"

extern "C" {

const iec61937_kind iec61937_ac3 = {
    .data_type = IEC61937_TYPE_AC3,
    .name = "AC-3",
    .period_bytes = SOFTRKV_AC3_BURST_PERIOD,
    .pd_units_per_byte = IEC61937_PD_BITS_PER_BYTE,
    .link_rate_factor = 1,
    .pause_frames = 3,
};

// Pd has 16 bits, so the unit matters: a full payload of 24576 - 8 = 24568 bytes fits as a byte
// count, but not as 196544 bits.
const iec61937_kind iec61937_eac3 = {
    .data_type = IEC61937_TYPE_EAC3,
    .name = "E-AC-3",
    .period_bytes = SOFTRKV_EAC3_BURST_PERIOD,
    .pd_units_per_byte = 1,
    .link_rate_factor = 4,
    .pause_frames = 4,
};

// Expects the type already masked out of Pc; a raw Pc with bsmod bits set would match neither
// case.
const iec61937_kind *iec61937_kind_of(unsigned data_type)
{
    switch (data_type) {
    case IEC61937_TYPE_AC3:
        return &iec61937_ac3;
    case IEC61937_TYPE_EAC3:
        return &iec61937_eac3;
    default:
        return nullptr;
    }
}

const iec61937_kind *iec61937_kind_of_period(size_t period_bytes)
{
    for (const iec61937_kind *kind : {&iec61937_ac3, &iec61937_eac3})
        if (kind->period_bytes == period_bytes)
            return kind;
    return nullptr;
}

int iec61937_is_sync(const uint8_t *p)
{
    return le_get16(p + IEC61937_PA_OFFSET) == IEC61937_PA &&
           le_get16(p + IEC61937_PB_OFFSET) == IEC61937_PB;
}

iec61937_preamble iec61937_read_preamble(const uint8_t *p)
{
    return {le_get16(p + IEC61937_PA_OFFSET), le_get16(p + IEC61937_PB_OFFSET),
            le_get16(p + IEC61937_PC_OFFSET), le_get16(p + IEC61937_PD_OFFSET)};
}

size_t iec61937_payload_bytes(const iec61937_kind *kind, uint16_t pd)
{
    // For AC-3, Pd 12288 gives 1536 bytes and 12289 is refused. The result is not compared with
    // the payload room.
    if (pd % kind->pd_units_per_byte != 0)
        return static_cast<size_t>(-1);
    return pd / kind->pd_units_per_byte;
}

void iec61937_write_preamble(uint8_t *p, const iec61937_kind *kind, int bsmod,
                             size_t payload_bytes)
{
    le_put16(p + IEC61937_PA_OFFSET, IEC61937_PA);
    le_put16(p + IEC61937_PB_OFFSET, IEC61937_PB);
    le_put16(p + IEC61937_PC_OFFSET, iec61937_pc_word(kind, bsmod));
    le_put16(p + IEC61937_PD_OFFSET, iec61937_pd_word(kind, payload_bytes));
}

// The four payload bytes are the gap length and a zero word, which the memset supplies. The AC-3
// pause is 3 x 4 = 12 bytes and ends there; the E-AC-3 one is 16, so four more zeros follow.
void iec61937_write_pause(uint8_t *p, const iec61937_kind *kind,
                          uint16_t gap_samples)
{
    std::memset(p, 0, iec61937_pause_bytes(kind));
    le_put16(p + IEC61937_PA_OFFSET, IEC61937_PA);
    le_put16(p + IEC61937_PB_OFFSET, IEC61937_PB);
    le_put16(p + IEC61937_PC_OFFSET, IEC61937_TYPE_PAUSE);
    le_put16(p + IEC61937_PD_OFFSET, IEC61937_PAUSE_PD_BITS);
    le_put16(p + IEC61937_PREAMBLE_BYTES, gap_samples);
}

} // extern "C"

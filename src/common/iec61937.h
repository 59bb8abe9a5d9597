/* What an IEC 61937 data burst is, for the data types softrkv carries:
 * the preamble words Pa, Pb, Pc, Pd at the start of each burst period,
 * the data types, each type's period and length-code unit, the payload
 * room, and the link rate a period is played at. One home for the
 * library's writer, the tools' readers and writers and the element.
 * C-callable; internal, never exported. */
#ifndef SOFTRKV_COMMON_IEC61937_H
#define SOFTRKV_COMMON_IEC61937_H

#include <stddef.h>
#include <stdint.h>

#include "softrkv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Preamble: four 16-bit little-endian words. */
#define IEC61937_PA SOFTRKV_IEC61937_PA /* sync word 1 */
#define IEC61937_PB SOFTRKV_IEC61937_PB /* sync word 2 */
#define IEC61937_PA_OFFSET 0
#define IEC61937_PB_OFFSET 2
#define IEC61937_PC_OFFSET 4
#define IEC61937_PD_OFFSET 6
#define IEC61937_PREAMBLE_BYTES 8

/* Pc: data type in bits 0-4, bits 5-6 telling more of the type (0 for
 * AC-3 and E-AC-3), the error flag in bit 7, the AC-3 bsmod in bits 8-10,
 * the bitstream number in bits 13-15. */
#define IEC61937_PC_TYPE_MASK 0x1F
#define IEC61937_PC_TYPE_INFO_MASK 0x60
#define IEC61937_PC_ERROR_FLAG 0x80
#define IEC61937_PC_BSMOD_SHIFT 8
#define IEC61937_PC_BSMOD_MASK 0x7
#define IEC61937_PC_BITSTREAM_SHIFT 13

/* Pd counts bits for AC-3, null and pause bursts. */
#define IEC61937_PD_BITS_PER_BYTE 8

/* Data types (Pc bits 0-4) softrkv writes or reads. */
#define IEC61937_TYPE_NULL 0
#define IEC61937_TYPE_AC3 SOFTRKV_IEC61937_TYPE_AC3 /* 1 */
#define IEC61937_TYPE_PAUSE 3
#define IEC61937_TYPE_EAC3 SOFTRKV_IEC61937_TYPE_EAC3 /* 21 */

/* The link carries stereo 16-bit frames: four bytes each. */
#define IEC61937_LINK_FRAME_BYTES 4
/* Frames of one period of a 1536-sample (AC-3) access unit. */
#define IEC61937_AC3_PERIOD_FRAMES (SOFTRKV_AC3_BURST_PERIOD / 4)

/* One data type's burst: its period, its length-code unit and how much
 * faster than the stream the link runs to carry it. */
typedef struct {
    uint16_t data_type;
    const char *name;           /* "AC-3", "E-AC-3" */
    size_t period_bytes;        /* 6144, 24576 */
    uint32_t pd_units_per_byte; /* 8: Pd counts bits (AC-3); 1: bytes */
    uint32_t link_rate_factor;  /* link rate over stream rate: 1, 4 */
    uint32_t pause_frames;      /* period of a pause burst before these: 3, 4 */
} iec61937_kind;

extern const iec61937_kind iec61937_ac3;
extern const iec61937_kind iec61937_eac3;

/* The kind of a data type softrkv carries (AC-3, E-AC-3); null for any
 * other type, pause and null bursts included. */
const iec61937_kind *iec61937_kind_of(unsigned data_type);

/* The kind whose burst period is `period_bytes` (what the library returns
 * for a period of it, a burst or zeros); null for any other size. */
const iec61937_kind *iec61937_kind_of_period(size_t period_bytes);

/* The kind the library's bursts of a codec take: E-AC-3 when `eac3`. */
static inline const iec61937_kind *iec61937_kind_for(int eac3)
{
    return eac3 ? &iec61937_eac3 : &iec61937_ac3;
}

static inline size_t iec61937_payload_room(const iec61937_kind *kind)
{
    return kind->period_bytes - IEC61937_PREAMBLE_BYTES;
}

/* The link's frame rate for a stream of `stream_rate` Hz in this kind's
 * bursts: 4 x 48000 = 192000 for E-AC-3 at 48 kHz. */
static inline uint32_t iec61937_link_rate(const iec61937_kind *kind,
                                          uint32_t stream_rate)
{
    return stream_rate * kind->link_rate_factor;
}

static inline uint16_t iec61937_pc_word(const iec61937_kind *kind, int bsmod)
{
    return (uint16_t)(((bsmod & IEC61937_PC_BSMOD_MASK)
                       << IEC61937_PC_BSMOD_SHIFT) |
                      kind->data_type);
}

/* Pd for a payload of `payload_bytes` (at most the payload room). */
static inline uint16_t iec61937_pd_word(const iec61937_kind *kind,
                                        size_t payload_bytes)
{
    return (uint16_t)(payload_bytes * kind->pd_units_per_byte);
}

/* A preamble as read: the four words. */
typedef struct {
    uint16_t pa, pb, pc, pd;
} iec61937_preamble;

/* Pa and Pb at p (four bytes readable). */
int iec61937_is_sync(const uint8_t *p);

/* The four words at p (eight bytes readable). */
iec61937_preamble iec61937_read_preamble(const uint8_t *p);

static inline unsigned iec61937_data_type(const iec61937_preamble *pre)
{
    return pre->pc & IEC61937_PC_TYPE_MASK;
}

static inline int iec61937_error_flag(const iec61937_preamble *pre)
{
    return (pre->pc & IEC61937_PC_ERROR_FLAG) != 0;
}

static inline int iec61937_bitstream_number(const iec61937_preamble *pre)
{
    return pre->pc >> IEC61937_PC_BITSTREAM_SHIFT;
}

static inline int iec61937_bsmod(const iec61937_preamble *pre)
{
    return (pre->pc >> IEC61937_PC_BSMOD_SHIFT) & IEC61937_PC_BSMOD_MASK;
}

/* Payload bytes Pd states for a burst of this kind; (size_t)-1 when Pd is
 * not a whole number of bytes. */
size_t iec61937_payload_bytes(const iec61937_kind *kind, uint16_t pd);

/* Writes Pa, Pb, Pc and Pd at p (eight bytes) for a payload of
 * `payload_bytes`. */
void iec61937_write_preamble(uint8_t *p, const iec61937_kind *kind, int bsmod,
                             size_t payload_bytes);

/* Pause bursts (data type 3) keep a receiver locked where no data burst
 * comes: each fills `pause_frames` link frames of the kind it stands
 * before, its Pd states 32 bits of payload, the gap length (in samples at
 * the stream's rate) and a zero word. */
#define IEC61937_PAUSE_PD_BITS 32

static inline size_t iec61937_pause_bytes(const iec61937_kind *kind)
{
    return (size_t)kind->pause_frames * IEC61937_LINK_FRAME_BYTES;
}

/* Writes one pause burst before bursts of `kind` at p, its whole period
 * (iec61937_pause_bytes(kind) bytes). */
void iec61937_write_pause(uint8_t *p, const iec61937_kind *kind,
                          uint16_t gap_samples);

#ifdef __cplusplus
}
#endif

#endif

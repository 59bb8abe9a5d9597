/* What softrkv knows of an AC-3 / E-AC-3 frame header (ATSC A/52): the sync
 * word, the fields of bytes B0..B7 under their bitstream names, and what
 * they state (codec, sampling rate, frame size, audio blocks). One module
 * for the library, the converter's frame splitter and the GStreamer
 * element; C-callable, because the element is C. Internal: built with
 * hidden visibility, never part of an exported interface. */
#ifndef SOFTRKV_FRAME_HEADER_H
#define SOFTRKV_FRAME_HEADER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The sync word 0x0B77: B0, then B1. */
#define FRAME_HEADER_SYNC_B0 0x0B
#define FRAME_HEADER_SYNC_B1 0x77
/* Bytes B0..B7 are read: in word-swapped order B7 travels with B6. */
#define FRAME_HEADER_BYTES 8
#define FRAME_HEADER_BSID_MAX_AC3 10
#define FRAME_HEADER_BSID_MAX_EAC3 16
/* fscod 3: reserved in AC-3; in E-AC-3 the rate comes from fscod2. */
#define FRAME_HEADER_FSCOD_REDUCED 3
/* Audio blocks of an AC-3 frame, and the most an E-AC-3 frame holds. */
#define FRAME_HEADER_AC3_BLOCKS 6
#define FRAME_HEADER_SAMPLES_PER_BLOCK 256

/* How the bytes of a frame lie in memory. */
typedef enum {
    FRAME_HEADER_ORDER_NONE = 0,      /* no sync word */
    FRAME_HEADER_ORDER_BITSTREAM = 1, /* 0x0B 0x77 ... */
    FRAME_HEADER_ORDER_SWAPPED = 2    /* 0x77 0x0B ...: 16-bit words swapped */
} frame_header_order;

/* What frame_header_read() makes of a header. */
typedef enum {
    FRAME_HEADER_OK = 0,
    FRAME_HEADER_SHORT,      /* fewer than FRAME_HEADER_BYTES bytes */
    FRAME_HEADER_NO_SYNC,    /* no sync word at the start */
    FRAME_HEADER_BSID,       /* bsid above 16: neither AC-3 nor E-AC-3 */
    FRAME_HEADER_FSCOD,      /* AC-3 fscod 3, or E-AC-3 fscod2 3 */
    FRAME_HEADER_FRMSIZECOD, /* AC-3 frmsizecod above 37 */
    FRAME_HEADER_FRMSIZ      /* E-AC-3 frame shorter than its header */
} frame_header_verdict;

/* The header's fields, bit positions in bitstream order. A field of the
 * other codec reads 0. */
typedef struct {
    frame_header_order order;
    int eac3;        /* bsid 11..16 */
    int bsid;        /* B5 bits 7-3 */
    int fscod;       /* B4 bits 7-6 */
    int bsmod;       /* AC-3: B5 bits 2-0 */
    int acmod;       /* AC-3: B6 bits 7-5; E-AC-3: B4 bits 3-1 */
    int frmsizecod;  /* AC-3: B4 bits 5-0 */
    int strmtyp;     /* E-AC-3: B2 bits 7-6 */
    int substreamid; /* E-AC-3: B2 bits 5-3 */
    int frmsiz;      /* E-AC-3: B2 bits 2-0 and B3, frame words - 1 */
    int fscod2;      /* E-AC-3 with fscod 3: B4 bits 5-4 */
    int numblkscod;  /* E-AC-3: B4 bits 5-4; 3 (six blocks) with fscod 3 */
    int lfeon;       /* AC-3: bit 51, 53, 55 or 57 as acmod has it; E-AC-3:
                        B4 bit 0 */
    /* What the fields state; 0 where a code is reserved. */
    int blocks;      /* audio blocks of 256 samples */
    int sample_rate; /* Hz */
    int channels;    /* full-bandwidth channels of acmod, plus lfeon */
    size_t size;     /* frame bytes, sync word included */
} frame_header;

/* The sync word's order at p (two bytes readable there). */
static inline frame_header_order frame_header_sync_order(const uint8_t *p)
{
    if (p[0] == FRAME_HEADER_SYNC_B0 && p[1] == FRAME_HEADER_SYNC_B1)
        return FRAME_HEADER_ORDER_BITSTREAM;
    if (p[0] == FRAME_HEADER_SYNC_B1 && p[1] == FRAME_HEADER_SYNC_B0)
        return FRAME_HEADER_ORDER_SWAPPED;
    return FRAME_HEADER_ORDER_NONE;
}

/* Byte k of the frame in bitstream order. */
static inline uint8_t frame_header_byte(const uint8_t *frame,
                                        frame_header_order order, size_t k)
{
    return frame[order == FRAME_HEADER_ORDER_SWAPPED ? (k ^ 1u) : k];
}

/* Reads the header at `frame` (`n` bytes readable) in the order its sync
 * word shows. Unless the verdict is FRAME_HEADER_SHORT or _NO_SYNC (which
 * leave *h untouched), *h holds every field the bytes give, so a caller
 * may take what it needs of a header it would not split a stream on. A
 * bsid above 16 gives bsid, fscod and the rate of fscod 0..2 only. */
frame_header_verdict frame_header_read(const uint8_t *frame, size_t n,
                                       frame_header *h);

/* CRC-16 (x^16 + x^15 + x^2 + 1, the polynomial of crc1 and crc2) of the
 * `size` bytes of a frame after its sync word, read in bitstream order:
 * 0 for an intact frame, which crc2 closes. */
uint16_t frame_header_crc(const uint8_t *frame, size_t size,
                          frame_header_order order);

#ifdef __cplusplus
}
#endif

#endif

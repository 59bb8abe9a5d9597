/* Which frames make the library's output periods, stated once for the
 * library's analysis, the tools and the element. A period is 1536 samples:
 * an AC-3 frame makes one alone; E-AC-3 frames of stream type 0 in
 * substream 0 count their blocks toward one and the first of them past six
 * blocks opens the next. Every other E-AC-3 frame (dependent frames, stream
 * types 2 and 3, substreams 1-7) counts nothing: once a period is open it
 * travels in it, and a stream of such frames alone opens no period, so the
 * library passes none of it.
 *
 * And which frames a link that takes AC-3 only (an optical S/PDIF link) is
 * given: the AC-3 frames of the stream, the core of an E-AC-3 stream that
 * carries one; its E-AC-3 frames are dropped before the library. */
#ifndef SOFTRKV_COMMON_PERIOD_RULE_H
#define SOFTRKV_COMMON_PERIOD_RULE_H

#include <stddef.h>

#include "frame_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PERIOD_RULE_BLOCKS 6 /* audio blocks of one output period */
#define PERIOD_RULE_SAMPLES                                                    \
    (PERIOD_RULE_BLOCKS * FRAME_HEADER_SAMPLES_PER_BLOCK) /* 1536 */

/* 1 when the frame counts blocks toward a period and so can open one: an
 * AC-3 frame, or an E-AC-3 frame of stream type 0 in substream 0. */
int period_rule_counts(const frame_header *h);

/* Samples per channel the frame adds to its period: 1536 for AC-3, 256 per
 * block for a counting E-AC-3 frame, 0 for a frame that counts nothing. */
int period_rule_samples(const frame_header *h);

/* For a frame that counts nothing, what it is, as the start of a sentence
 * that ends ": the library passes none" ("E-AC-3 frames of stream type 2",
 * "E-AC-3 dependent frames", "E-AC-3 frames of substream 3"); writes at
 * most n bytes with the NUL. Returns the text's length, 0 for a frame that
 * counts. */
size_t period_rule_describe_uncounted(const frame_header *h, char *text,
                                      size_t n);

/* The kinds of frame a stream held while none of its frames counted: each
 * kind period_rule_describe_uncounted() names, once, in the order met.
 * Starts zeroed. Ten kinds at most: stream types 1-3 in substream 0, and
 * substreams 1-7. */
#define PERIOD_RULE_UNCOUNTED_KINDS 10
#define PERIOD_RULE_KIND_BYTES 32 /* "E-AC-3 frames of stream type 2", NUL */
/* Room for period_rule_describe_none_passed() with every kind noted. */
#define PERIOD_RULE_NONE_PASSED_BYTES 512

typedef struct {
    int kinds; /* noted so far */
    char kind[PERIOD_RULE_UNCOUNTED_KINDS][PERIOD_RULE_KIND_BYTES];
} period_rule_uncounted;

/* Notes the kind of a frame that counts nothing; a frame that counts, or
 * a kind already noted, changes nothing. */
void period_rule_note_uncounted(period_rule_uncounted *u,
                                const frame_header *h);

/* Why the library passes none of a stream of the noted frames, the kinds
 * joined by " and ": "E-AC-3 frames of stream type 2 and E-AC-3 frames of
 * substream 1 only: the library passes none". Writes at most n bytes with
 * the NUL. Returns the text's length, 0 when nothing was noted. */
size_t period_rule_describe_none_passed(const period_rule_uncounted *u,
                                        char *text, size_t n);

/* Which codecs the link takes. */
typedef enum {
    CODEC_SET_AC3_EAC3 = 0, /* AC-3 and E-AC-3 bursts: HDMI */
    CODEC_SET_AC3 = 1       /* AC-3 bursts only: optical S/PDIF */
} codec_set;

/* 1 when the frame goes to the library under `codecs`: every frame for
 * AC-3 and E-AC-3, the AC-3 frames alone (the core) for AC-3 only. */
int codec_set_passes(codec_set codecs, const frame_header *h);

#ifdef __cplusplus
}
#endif

#endif

/*
 * softrkv: AC-3 / E-AC-3 pass-through to IEC 61937 data bursts.
 *
 * The library stands in for an AC-3 / E-AC-3 decoder when compressed audio is
 * sent untouched to a digital output. It decodes nothing: per chunk it finds
 * the frame, reads a few header fields, gathers frames into periods of 1536
 * samples and returns, for each completed period, 6144 bytes of PCM silence
 * plus (by pass-through mode) one IEC 61937 data burst in 16-bit
 * little-endian words.
 *
 * Usage: ddp_decoder_init() once per stream, ddp_decoder_process() for each
 * chunk in stream order, ddp_decoder_cleanup() once. One thread at a time per
 * instance. All messages leave through __android_log_print() with the tag
 * "SoftRKV"; a host that defines that function itself receives them all.
 *
 * Decisions where the behaviour is ours to choose:
 *  - ddp_decoder_cleanup(NULL) returns 0 and touches nothing.
 *  - ddp_decoder_init() with a null `out` returns 1 before allocating.
 *  - After cleanup the handle record stays allocated with null pointers; the
 *    caller releases it with free().
 *  - ddp_decoder_process() with a null handle, or with one whose buffers
 *    ddp_decoder_cleanup() released, returns SOFTRKV_STATUS_NULL_HANDLE at
 *    once, writing only pcm_out_info->format. rkv_process() on a released
 *    handle returns SOFTRKV_STATUS_NULL_HANDLE with an ERROR line.
 *  - *used grows modulo 2^32: a running total past INT32_MAX wraps.
 *  - A chunk longer than SOFTRKV_INPUT_BUFFER_SIZE is refused as a chunk
 *    without a usable frame (SOFTRKV_STATUS_NO_FRAME, logged at ERROR with its
 *    length), and leaves what such a chunk leaves: avail and used_bytes give
 *    in_len, *used grows by in_len, the staging buffer is cleared and the
 *    frame store emptied. Nothing of it is copied.
 *  - rkv_process() reads only the input buffer: an avail below 0 or above
 *    SOFTRKV_INPUT_BUFFER_SIZE is refused as SOFTRKV_STATUS_NO_FRAME with an
 *    ERROR line and an emptied frame store; used_bytes grows by a positive
 *    avail only.
 *  - analysis_ddp_frame() stops sumblks at INT32_MAX instead of overflowing
 *    when a caller has set it near there; the next independent frame then
 *    reads the count as an overrun.
 *  - With digital_raw 1 and an E-AC-3 stream, processframesoutput() called
 *    directly writes the 6144 zero bytes of the raw area itself, whatever
 *    the staging buffer held.
 *  - analysis_ddp_frame() treats a sync word with fewer than 8 bytes after it
 *    in the chunk as no frame (-1): nothing past the chunk is read.
 *  - A frame store holding more than a period's payload room (6136 bytes for
 *    AC-3, 24568 for E-AC-3) leaves in one burst carrying the first
 *    payload-room bytes only, with Pd giving exactly what was carried; the
 *    rest is dropped, an ERROR line says so, and the store is emptied.
 *  - After every ddp_decoder_process() call that takes a chunk, the staging
 *    buffer reads as if cleared in full and then written by the writer. The
 *    library gets there by clearing only what it wrote itself (read back
 *    from the burst's own words, and marked in the padding byte after
 *    stream_started when a direct processframesoutput() call leaves more);
 *    bytes a caller stores into pOutputBuffer by hand are not tracked and
 *    may outlive the next call.
 *  - The version serial's low word is the value of the leading hexadecimal
 *    digits among the first 8 characters of the git version string, 0 when
 *    there are none.
 */
#ifndef SOFTRKV_H
#define SOFTRKV_H

#include <stddef.h>
#include <stdint.h>

#if defined(SOFTRKV_BUILDING_LIBRARY)
#define SOFTRKV_API __attribute__((visibility("default")))
#else
#define SOFTRKV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer and period sizes (bytes unless noted) ---------------------- */

#define SOFTRKV_INPUT_BUFFER_SIZE 16384   /* pInputBuffer */
#define SOFTRKV_STAGING_BUFFER_SIZE 73728 /* pOutputBuffer */
#define SOFTRKV_FRAME_STORE_SIZE 49152    /* frame_set_t.buffer, capacity */
#define SOFTRKV_PERIOD_SAMPLES 1536       /* samples per channel per period */
#define SOFTRKV_PCM_PERIOD_SIZE 6144      /* 1536 frames x 2 ch x 16 bit */
#define SOFTRKV_AC3_BURST_PERIOD 6144     /* IEC 61937 period, data type 1 */
#define SOFTRKV_EAC3_BURST_PERIOD 24576   /* IEC 61937 period, data type 21 */
#define SOFTRKV_MAX_RAW_SIZE SOFTRKV_EAC3_BURST_PERIOD /* room in raw_buf */

/* Staging buffer layout when pcm_header is non-zero (32-bit LE words). */
#define SOFTRKV_STAGING_PCM_COUNT_OFFSET 0
#define SOFTRKV_STAGING_PCM_OFFSET 4
#define SOFTRKV_STAGING_RAW_COUNT_OFFSET 6148
#define SOFTRKV_STAGING_RAW_OFFSET 6152

/* ---- IEC 61937 burst preamble ------------------------------------------ */

#define SOFTRKV_IEC61937_PA 0xF872 /* sync word 1 */
#define SOFTRKV_IEC61937_PB 0x4E1F /* sync word 2 */
#define SOFTRKV_IEC61937_TYPE_AC3 1
#define SOFTRKV_IEC61937_TYPE_EAC3 21

/* ---- Platform audio-format codes (pcm_out_info.format) ----------------- */

#define SOFTRKV_FORMAT_AC3 0x09000000u
#define SOFTRKV_FORMAT_EAC3 0x0A000000u

/* ---- Pass-through modes (digital_raw) ----------------------------------
 *  0: PCM silence only.
 *  1: AC-3 burst; E-AC-3 gives a 6144-byte all-zero raw area.
 *  2: AC-3 burst and E-AC-3 burst.
 *  any other non-zero value: AC-3 burst; no raw output for E-AC-3. */
#define SOFTRKV_MODE_PCM_ONLY 0
#define SOFTRKV_MODE_AC3_ONLY 1
#define SOFTRKV_MODE_AC3_EAC3 2

/* ---- Stream-type codes (current_strmtyp, last_strmtyp) ----------------- */

#define SOFTRKV_STRMTYP_NONE (-1)     /* no frame handled yet */
#define SOFTRKV_STRMTYP_INDEPENDENT 0 /* E-AC-3 strmtyp 0 */
#define SOFTRKV_STRMTYP_DEPENDENT 1   /* E-AC-3 strmtyp 1 */
#define SOFTRKV_STRMTYP_AC3 2         /* AC-3, or E-AC-3 strmtyp 2 */
#define SOFTRKV_STRMTYP_RESERVED 3    /* E-AC-3 strmtyp 3 */

/* ---- timeslice codes (analysis_ddp_frame -> rkv_process) ---------------- */

#define SOFTRKV_TIMESLICE_NONE 0      /* no period boundary at this frame */
#define SOFTRKV_TIMESLICE_BOUNDARY 1  /* gathered frames make a period */
#define SOFTRKV_TIMESLICE_OVERRUN 2   /* more than six blocks: drop them */
#define SOFTRKV_TIMESLICE_BAD_STATE 3 /* stream_started is neither 0 nor 1 */

/* ---- Status codes ------------------------------------------------------- */

#define SOFTRKV_STATUS_OK 0             /* a period was delivered */
#define SOFTRKV_STATUS_INIT_FAILED 1    /* ddp_decoder_init failed */
#define SOFTRKV_STATUS_WRITER_FAILED 10 /* processframesoutput failed */
#define SOFTRKV_STATUS_NULL_HANDLE 20   /* handle is null */
#define SOFTRKV_STATUS_NO_FRAME 30      /* no usable frame in the chunk */
#define SOFTRKV_STATUS_NOT_READY 40     /* frame taken, no period yet */

/* ---- Log priorities (first argument of __android_log_print) ------------ */

#define SOFTRKV_LOG_VERBOSE 2
#define SOFTRKV_LOG_INFO 4
#define SOFTRKV_LOG_ERROR 6

/* ---- Records ------------------------------------------------------------ */

/* Frame store: the frames gathered for the next burst, word-swapped. */
typedef struct frame_set_t {
    int32_t pb_len;   /* bytes held, from the start of buffer */
    int32_t capacity; /* size of buffer: SOFTRKV_FRAME_STORE_SIZE */
    uint8_t *buffer;
} frame_set_t;

/* One decoder instance. Field order and widths are part of the interface:
 * the lower-level functions read and write these fields directly. */
typedef struct rkv_handle_t {
    uint8_t *pInputBuffer;  /* SOFTRKV_INPUT_BUFFER_SIZE bytes */
    uint8_t *pOutputBuffer; /* staging, SOFTRKV_STAGING_BUFFER_SIZE bytes */
    uint8_t is_ddp;         /* 1: E-AC-3 stream, 0: AC-3 */
    uint8_t stream_started; /* 1 once a frame that can open a period is seen */
    int32_t avail;          /* input bytes of the current call */
    uint32_t used_bytes;    /* bytes consumed in the current call */
    int32_t frame_samples;  /* samples per channel of an emitted period */
    int32_t digital_raw;    /* pass-through mode */
    int32_t num_blocks;     /* audio blocks per period: 6 */
    int32_t sample_rate;    /* Hz */
    int32_t channels;       /* PCM channel count: 2 */
    int32_t sumblks;        /* blocks gathered toward the current period */
    int32_t pcm_header;     /* non-zero: staging starts with a PCM count */
    int32_t debug_info;     /* non-zero: log each delivered period */
    int32_t last_strmtyp;   /* stream-type code of the previous frame */
    frame_set_t *pFrameSet; /* the frame store */
} rkv_handle_t;

/* The caller's output description. */
typedef struct pcm_out_info {
    uint32_t sample_rate;      /* Hz */
    uint32_t channels;         /* 2 */
    uint32_t bytes_per_sample; /* receives frame_samples: 1536 */
    uint32_t format;           /* SOFTRKV_FORMAT_EAC3 or SOFTRKV_FORMAT_AC3 */
} pcm_out_info;

/* The layout above is part of the interface: on LP64 targets it is checked
 * at compile time for every translation unit that includes this header. */
#if defined(__LP64__) || defined(_LP64)
#if defined(__cplusplus) && __cplusplus >= 201103L
#define SOFTRKV_LAYOUT_CHECK(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SOFTRKV_LAYOUT_CHECK(cond, name) _Static_assert(cond, #name)
#else /* C99, C++98: an array of negative size fails the build */
#define SOFTRKV_LAYOUT_CHECK(cond, name)                                       \
    typedef char softrkv_layout_check_##name[(cond) ? 1 : -1]
#endif
SOFTRKV_LAYOUT_CHECK(sizeof(rkv_handle_t) == 72, handle_size);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, pInputBuffer) == 0, pInputBuffer);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, pOutputBuffer) == 8, pOutputBuffer);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, is_ddp) == 16, is_ddp);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, stream_started) == 17,
                     stream_started);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, avail) == 20, avail);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, used_bytes) == 24, used_bytes);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, frame_samples) == 28,
                     frame_samples);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, digital_raw) == 32, digital_raw);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, num_blocks) == 36, num_blocks);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, sample_rate) == 40, sample_rate);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, channels) == 44, channels);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, sumblks) == 48, sumblks);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, pcm_header) == 52, pcm_header);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, debug_info) == 56, debug_info);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, last_strmtyp) == 60, last_strmtyp);
SOFTRKV_LAYOUT_CHECK(offsetof(rkv_handle_t, pFrameSet) == 64, pFrameSet);
SOFTRKV_LAYOUT_CHECK(sizeof(frame_set_t) == 16, frame_set_size);
SOFTRKV_LAYOUT_CHECK(offsetof(frame_set_t, pb_len) == 0, pb_len);
SOFTRKV_LAYOUT_CHECK(offsetof(frame_set_t, capacity) == 4, capacity);
SOFTRKV_LAYOUT_CHECK(offsetof(frame_set_t, buffer) == 8, buffer);
SOFTRKV_LAYOUT_CHECK(sizeof(struct pcm_out_info) == 16, pcm_out_info_size);
SOFTRKV_LAYOUT_CHECK(offsetof(struct pcm_out_info, sample_rate) == 0,
                     info_sample_rate);
SOFTRKV_LAYOUT_CHECK(offsetof(struct pcm_out_info, channels) == 4,
                     info_channels);
SOFTRKV_LAYOUT_CHECK(offsetof(struct pcm_out_info, bytes_per_sample) == 8,
                     info_bytes_per_sample);
SOFTRKV_LAYOUT_CHECK(offsetof(struct pcm_out_info, format) == 12, info_format);
#undef SOFTRKV_LAYOUT_CHECK
#endif

/* Exported, zero-initialised, never read or written by the library. */
SOFTRKV_API extern frame_set_t *mFrameSet;
SOFTRKV_API extern rkv_handle_t mRkv;

/* ---- Instance ----------------------------------------------------------- */

/*
 * Create an instance: handle, frame store, input and staging buffers, and
 * log the build banner.
 *   opaque       in   never read
 *   digital_raw  in   pass-through mode, stored unchanged
 *   out          out  receives the handle; written only on success
 * Returns 0, or 1 on failure (nothing allocated survives; *out untouched).
 */
SOFTRKV_API int32_t ddp_decoder_init(void *opaque, int32_t digital_raw,
                                     rkv_handle_t **out);

/*
 * Release the frame store and both buffers, nulling their pointers. The
 * handle record itself stays allocated; the caller frees it with free().
 * Safe to call twice and with a null handle. Returns 0.
 */
SOFTRKV_API int32_t ddp_decoder_cleanup(rkv_handle_t *handle);

/*
 * Take one chunk (normally one frame, optionally after stray bytes, in
 * bitstream or 16-bit word-swapped order).
 *   in_buf, in_len  in      the chunk; null or in_len <= 0 returns 0 at once
 *   used            in/out  grows by in_len for every chunk taken
 *   ddp_flag        in      caller's declaration: non-zero E-AC-3, 0 AC-3
 *   pcm_buf         out     6144 bytes of silence when a period is delivered
 *   pcm_size        out     PCM bytes delivered
 *   pcm_out_info    out     format on every call; the rest with a period
 *   raw_buf         out     room for SOFTRKV_MAX_RAW_SIZE bytes
 *   raw_size        out     raw bytes delivered (written only with raw output)
 *   handle          in      the instance
 * Returns 0 (period delivered, or no input), 30 (no usable frame), 40 (no
 * period yet), 10 (writer failure) or 20 (null handle). On a non-zero
 * result every output but pcm_out_info->format and *used keeps its value.
 */
SOFTRKV_API int32_t ddp_decoder_process(const uint8_t *in_buf, int32_t in_len,
                                        int32_t *used, uint8_t ddp_flag,
                                        uint8_t *pcm_buf, int32_t *pcm_size,
                                        struct pcm_out_info *pcm_out_info,
                                        uint8_t *raw_buf, int32_t *raw_size,
                                        rkv_handle_t *handle);

/* ---- Engine ------------------------------------------------------------- */

/*
 * Run the sequencer on the chunk in handle->pInputBuffer (handle->avail
 * bytes): analyse it, store its frame, emit a period into the staging buffer
 * when one is complete.
 *   out_count    out     4 + raw byte count when a raw area was filled,
 *                        4 with PCM only, 0 when nothing was written
 *   frame_store  in/out  the instance's frame store (handle->pFrameSet)
 * Returns 0, 10, 20, 30 or 40 (see the status codes).
 */
SOFTRKV_API int32_t rkv_process(rkv_handle_t *handle, int32_t *out_count,
                                frame_set_t *frame_store);

/*
 * Locate the frame in data[0, length), rewrite it from the sync on into
 * word-swapped order, read its header and decide whether it opens a period.
 *   handle           in/out  sample_rate, is_ddp, channels, num_blocks,
 *                            sumblks, stream_started
 *   bytesconsumed    out     offset of the sync word
 *   timeslice        out     SOFTRKV_TIMESLICE_* (only where a path sets it)
 *   bsmod            out     AC-3 bsmod, 0 for E-AC-3
 *   current_strmtyp  out     SOFTRKV_STRMTYP_* code of this frame
 * Outputs that a path does not name keep the caller's value.
 * Returns 0, or -1 when no frame was found or its bsid is above 16.
 */
SOFTRKV_API int32_t analysis_ddp_frame(rkv_handle_t *handle, uint8_t *data,
                                       uint32_t length, int32_t *bytesconsumed,
                                       int32_t *timeslice, int32_t *bsmod,
                                       int32_t *current_strmtyp);

/*
 * Fill `staging` with one period: PCM silence and, by digital_raw and
 * is_ddp, one IEC 61937 burst made from the frame store.
 *   staging      out     SOFTRKV_STAGING_BUFFER_SIZE bytes
 *   bsmod        in      goes into Pc bits 8-10 (low three bits only)
 *   out_count    in/out  pass 0; receives 6148, 24580 or 4
 *   frame_store  in/out  pb_len set to 0 when its contents leave in a burst
 * Returns 0.
 */
SOFTRKV_API int32_t processframesoutput(rkv_handle_t *handle, uint8_t *staging,
                                        int32_t bsmod, int32_t *out_count,
                                        frame_set_t *frame_store);

/*
 * Two-byte sync test: 1 for 0x0B 0x77, 2 for 0x77 0x0B, 0 otherwise or when
 * len < 2. No search, no rewrite.
 */
SOFTRKV_API int32_t check_ddp_header(const uint8_t *p, int32_t len);

/* ---- Build information (texts live as long as the process) ------------- */

/* "Version:2.1.0.xxxxxxxx": the version and 8 characters of the git id. */
SOFTRKV_API const char *code_get_version_info(void);
/* 0x02010000xxxxxxxx: the version over the git id's first 32 bits. */
SOFTRKV_API uint64_t code_get_version_serail(void);
/* "<commit id>-with-<n>-dirty-files", at most 249 characters. */
SOFTRKV_API const char *code_get_git_version_info(void);
/* "Date:   " followed by the commit's date. */
SOFTRKV_API const char *code_get_last_chaned_time_info(void);
/* The build's date and time, with one leading space. */
SOFTRKV_API const char *code_get_build_time_info(void);
/* Who built the library. */
SOFTRKV_API const char *code_get_build_name_info(void);
/* Log the six-line build banner at INFO priority. */
SOFTRKV_API void print_version_info(void);

#ifdef __cplusplus
}
#endif

#endif /* SOFTRKV_H */

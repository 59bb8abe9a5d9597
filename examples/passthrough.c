/*
 * The smallest use of libsoftrkv: an E-AC-3 elementary stream in, the
 * IEC 61937 burst stream out, as `softrkv --format spdif` writes it.
 *
 *   passthrough IN.eac3 OUT.spdif
 *
 * One frame per call, in stream order, as a media framework hands them over.
 * E-AC-3 states its frame size in the header (frmsiz); AC-3 needs the
 * frmsizecod table, which the softrkv converter carries.
 *
 * Build against an installed library:
 *   cc passthrough.c $(pkg-config --cflags --libs softrkv) -o passthrough
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <softrkv.h>

/* The library logs through this function. Defining it here takes its
 * messages: this host keeps errors and drops the INFO banner and the
 * VERBOSE traces. */
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    va_list args;
    if (prio < SOFTRKV_LOG_ERROR)
        return 0;
    fprintf(stderr, "%s: ", tag);
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    return 0;
}

/* Bytes of the E-AC-3 frame at p (bitstream order), 0 when p holds none. */
static size_t eac3_frame_size(const uint8_t *p, size_t avail)
{
    if (avail < 8 || p[0] != 0x0B || p[1] != 0x77 || (p[5] >> 3) <= 10)
        return 0;
    return 2 * ((size_t)((p[2] & 0x07) << 8 | p[3]) + 1);
}

/* One frame through the library; a delivered burst goes to `out`. */
static int pass(rkv_handle_t *h, const uint8_t *frame, size_t size, FILE *out)
{
    static uint8_t pcm[SOFTRKV_PCM_PERIOD_SIZE];
    static uint8_t raw[SOFTRKV_MAX_RAW_SIZE];
    int32_t used = 0, pcm_size = 0, raw_size = -1;
    struct pcm_out_info info;
    int32_t rc = ddp_decoder_process(frame, (int32_t)size, &used, 1, pcm,
                                     &pcm_size, &info, raw, &raw_size, h);
    if (rc == SOFTRKV_STATUS_OK && raw_size > 0 &&
        fwrite(raw, 1, (size_t)raw_size, out) != (size_t)raw_size)
        return -1;
    return 0;
}

int main(int argc, char **argv)
{
    FILE *in, *out;
    uint8_t *data, *first = NULL;
    size_t size = 0, pos = 0, first_size = 0, n;
    long length;
    rkv_handle_t *h = NULL;
    int failed = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: passthrough IN.eac3 OUT.spdif\n");
        return 2;
    }
    in = fopen(argv[1], "rb");
    if (!in || fseek(in, 0, SEEK_END) != 0 || (length = ftell(in)) <= 0 ||
        fseek(in, 0, SEEK_SET) != 0) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    size = (size_t)length;
    data = malloc(size);
    if (!data || fread(data, 1, size, in) != size) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    fclose(in);
    out = fopen(argv[2], "wb");
    if (!out) {
        fprintf(stderr, "%s: cannot create\n", argv[2]);
        return 1;
    }

    if (ddp_decoder_init(NULL, SOFTRKV_MODE_AC3_EAC3, &h) != 0) {
        fprintf(stderr, "no decoder instance\n");
        return 1;
    }
    while (!failed && (n = eac3_frame_size(data + pos, size - pos)) > 0 &&
           n <= size - pos) {
        if (!first) {
            first = data + pos;
            first_size = n;
        }
        failed = pass(h, data + pos, n, out) != 0;
        pos += n;
    }
    /* A period leaves when the frame after it arrives: at the end of the
     * stream one more frame of the same kind brings out the last one. The
     * instance is dropped with that frame in it. */
    if (!failed && first)
        failed = pass(h, first, first_size, out) != 0;
    ddp_decoder_cleanup(h);
    free(h);
    free(data);
    if (fclose(out) != 0 || failed) {
        fprintf(stderr, "%s: write failed\n", argv[2]);
        return 1;
    }
    if (pos != size) {
        fprintf(stderr, "%s: no E-AC-3 frame at byte %zu\n", argv[1], pos);
        return 1;
    }
    return 0;
}

/* A host that happens to define functions with the library's exported names
 * (its own analysis_ddp_frame, print_version_info and build-information
 * getters, say from another decoder it links): the library's own chunk path
 * and creation banner must still run the library's code. A first AC-3 frame
 * gives 40 (taken, no period yet); the host's analysis_ddp_frame would make
 * it 30. Exits 0 when everything holds, 1 with one line per fault. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ac3_frame.h"
#include "softrkv.h"

enum { kFrameBytes = 256 };

static int host_calls;
static int banner_lines;
static int faults;

static void expect(int ok, const char *what)
{
    if (!ok) {
        printf("FAIL: %s\n", what);
        ++faults;
    }
}

/* The host's own functions of the same names. */
int32_t analysis_ddp_frame(rkv_handle_t *handle, uint8_t *data, uint32_t length,
                           int32_t *bytesconsumed, int32_t *timeslice,
                           int32_t *bsmod, int32_t *current_strmtyp)
{
    (void)handle, (void)data, (void)length, (void)bytesconsumed;
    (void)timeslice, (void)bsmod, (void)current_strmtyp;
    ++host_calls;
    return -1;
}

void print_version_info(void)
{
    ++host_calls;
}

const char *code_get_version_info(void)
{
    ++host_calls;
    return "host";
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...);
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    char text[512];
    va_list args;
    (void)prio;
    (void)tag;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (strncmp(text, "RKV ", 4) == 0)
        ++banner_lines;
    if (strncmp(fmt, "RKV version:%s", 14) == 0)
        expect(strncmp(text, "RKV version:Version:", 20) == 0,
               "the banner's version text is the library's");
    return 1;
}

int main(void)
{
    static uint8_t frame[kFrameBytes];
    static uint8_t pcm[SOFTRKV_PCM_PERIOD_SIZE];
    static uint8_t raw[SOFTRKV_MAX_RAW_SIZE];
    rkv_handle_t *h = NULL;
    struct pcm_out_info info;
    int32_t used = 0, pcm_size = 0, raw_size = 0, status;

    make_ac3_frame(frame, kFrameBytes);
    memset(&info, 0, sizeof info);
    if (ddp_decoder_init(NULL, SOFTRKV_MODE_AC3_EAC3, &h) != 0 || !h) {
        printf("FAIL: ddp_decoder_init\n");
        return 1;
    }
    expect(banner_lines == 6, "the library's six-line banner at creation");
    status = ddp_decoder_process(frame, kFrameBytes, &used, 0, pcm, &pcm_size,
                                 &info, raw, &raw_size, h);
    if (status != SOFTRKV_STATUS_NOT_READY)
        printf("status %d\n", (int)status);
    expect(status == SOFTRKV_STATUS_NOT_READY, "first AC-3 frame gives 40");
    status = ddp_decoder_process(frame, kFrameBytes, &used, 0, pcm, &pcm_size,
                                 &info, raw, &raw_size, h);
    expect(status == SOFTRKV_STATUS_OK, "second AC-3 frame gives a period");
    expect(host_calls == 0, "no call reached the host's functions");
    ddp_decoder_cleanup(h);
    free(h);
    return faults ? 1 : 0;
}

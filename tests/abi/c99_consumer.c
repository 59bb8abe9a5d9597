/* A plain C consumer of the shared library: includes only softrkv.h, links
 * -lsoftrkv, and uses the interface as an integrator would. Built as C99
 * and as C11 with every warning an error, so the header stays C-clean and
 * its layout checks compile in both dialects.
 * Exits 0 when everything holds, 1 with one line per fault otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ac3_frame.h"
#include "softrkv.h"

/* Takes the interface through one pass: getters and exported objects before an instance exists,
   then creation, an empty call, a first AC-3 frame and cleanup. Checks add to a shared fault count
   and let the run go on; only a failed ddp_decoder_init ends it early, because the later checks
   read through the handle. Both process calls share one set of output variables, so the order of
   the calls matters to the checks. */
enum { kFrameBytes = 256 };

static int faults;

static void expect(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "c consumer: %s\n", what);
        ++faults;
    }
}

static int starts_with(const char *text, const char *prefix)
{
    /* A null text counts as no match, so a getter returning null becomes a reported fault and
       strncmp never sees it. */
    return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

static void read_getters(void)
{
    const char *version = code_get_version_info();
    const char *git = code_get_git_version_info();
    const char *changed = code_get_last_chaned_time_info();
    const char *built = code_get_build_time_info();
    const char *name = code_get_build_name_info();
    uint64_t serial = code_get_version_serail();

    expect(starts_with(version, "Version:2.1.0."), "version string");
    /* The prefix is 14 characters (8 for "Version:", 6 for "2.1.0."), so the whole string is 22
       long and the git id starts at index 14. */
    expect(version && strlen(version) == strlen("Version:2.1.0.") + 8,
           "version string length");
    expect(git && strstr(git, "-dirty-files") != NULL, "git version string");
    expect(git && version && strncmp(version + 14, git, 8) == 0,
           "version string carries the git id");
    expect(starts_with(changed, "Date:   "), "last-change line");
    expect(built && built[0] == ' ' && built[1] != ' ', "build time");
    expect(name && name[0] != '\0', "builder name");
    /* Major and minor fill the top two bytes: 2 << 24 | 1 << 16 is 0x02010000. */
    expect((serial >> 32) == 0x02010000u, "serial high word");
    expect(code_get_version_info() == version, "version string pointer");
}

int main(void)
{
    static uint8_t frame[kFrameBytes];
    static uint8_t pcm[SOFTRKV_PCM_PERIOD_SIZE];
    static uint8_t raw[SOFTRKV_MAX_RAW_SIZE];
    rkv_handle_t *handle = NULL;
    struct pcm_out_info info = {0, 0, 0, 0};
    int32_t used = 0, pcm_size = -1, raw_size = -1;

    read_getters();
    expect(mFrameSet == NULL && mRkv.pInputBuffer == NULL &&
               mRkv.last_strmtyp == 0,
           "exported objects zero");

    if (ddp_decoder_init(NULL, SOFTRKV_MODE_AC3_EAC3, &handle) != 0 ||
        handle == NULL) {
        fprintf(stderr, "c consumer: ddp_decoder_init failed\n");
        return 1;
    }
    expect(handle->digital_raw == SOFTRKV_MODE_AC3_EAC3, "digital_raw");
    expect(handle->last_strmtyp == SOFTRKV_STRMTYP_NONE, "last_strmtyp");
    expect(handle->pFrameSet != NULL &&
               handle->pFrameSet->capacity == SOFTRKV_FRAME_STORE_SIZE,
           "frame store");

    /* With no data to inspect, the format can come only from the hint argument: 1 gives E-AC-3
       here, 0 gives AC-3 below. */
    expect(ddp_decoder_process(NULL, 0, &used, 1, pcm, &pcm_size, &info, raw,
                               &raw_size, handle) == SOFTRKV_STATUS_OK,
           "no input returns 0");
    expect(info.format == SOFTRKV_FORMAT_EAC3, "format from the hint");

    make_ac3_frame(frame, kFrameBytes);
    expect(ddp_decoder_process(frame, kFrameBytes, &used, 0, pcm, &pcm_size,
                               &info, raw, &raw_size,
                               handle) == SOFTRKV_STATUS_NOT_READY,
           "first frame returns 40");
    expect(used == kFrameBytes, "used");
    expect(info.format == SOFTRKV_FORMAT_AC3, "format from the hint");
    /* Still the -1 from the declaration, so neither the empty call nor the not-ready one wrote a
       size. */
    expect(pcm_size == -1 && raw_size == -1, "sizes untouched");

    expect(ddp_decoder_cleanup(handle) == 0, "cleanup");
    /* Cleanup leaves the handle itself allocated; these reads need it, so free comes last. */
    expect(handle->pInputBuffer == NULL && handle->pOutputBuffer == NULL &&
               handle->pFrameSet == NULL,
           "pointers null after cleanup");
    free(handle);

    if (faults) {
        fprintf(stderr, "c consumer: %d fault(s)\n", faults);
        return 1;
    }
    printf("c consumer: instance created, getters read, one chunk taken\n");
    return 0;
}

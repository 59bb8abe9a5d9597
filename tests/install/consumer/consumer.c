/* A program built against the installed tree only: header from the include
 * directory, library through pkg-config or find_package(softrkv). */
#include <softrkv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void)
{
    static const uint8_t sync[2] = {0x0B, 0x77};
    if (check_ddp_header(sync, 2) != 1) {
        fprintf(stderr, "consumer: sync word not recognised\n");
        return 1;
    }
    const char *version = code_get_version_info();
    /* The 14 characters compared are the whole of "Version:2.1.0.", so whatever follows the last
       dot may vary. The null test comes first because strncmp must not be given null. */
    if (!version || strncmp(version, "Version:2.1.0.", 14) != 0) {
        fprintf(stderr, "consumer: unexpected version %s\n",
                version ? version : "(null)");
        return 1;
    }
    rkv_handle_t *handle = NULL;
    if (ddp_decoder_init(NULL, SOFTRKV_MODE_AC3_EAC3, &handle) != 0 ||
        !handle || handle->digital_raw != SOFTRKV_MODE_AC3_EAC3) {
        fprintf(stderr, "consumer: ddp_decoder_init failed\n");
        return 1;
    }
    /* The handle is still read after the cleanup, which has to clear pInputBuffer yet leave the
       struct itself allocated; the free() below releases it. */
    if (ddp_decoder_cleanup(handle) != 0 || handle->pInputBuffer) {
        fprintf(stderr, "consumer: ddp_decoder_cleanup failed\n");
        return 1;
    }
    free(handle);
    printf("consumer: %s\n", version);
    return 0;
}

/* A 48 kHz AC-3 frame, bsid 8, 2/0, in bitstream order, for the C hosts. */
#ifndef SOFTRKV_TESTS_ABI_AC3_FRAME_H
#define SOFTRKV_TESTS_ABI_AC3_FRAME_H

#include <stddef.h>
#include <stdint.h>

static void make_ac3_frame(uint8_t *f, size_t n)
{
    size_t i;
    for (i = 0; i < n; ++i)
        f[i] = (uint8_t)(i % 5 + 1);
    f[0] = 0x0B;
    f[1] = 0x77;
    f[4] = 8; /* fscod 0, frmsizecod 8 */
    f[5] = 8 << 3;
    f[6] = 2 << 5;
}

#endif

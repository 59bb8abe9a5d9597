#include "period_rule.h"

#include <cstdio>

extern "C" {

int period_rule_counts(const frame_header *h)
{
    return !h->eac3 || (h->strmtyp == 0 && h->substreamid == 0);
}

int period_rule_samples(const frame_header *h)
{
    if (!period_rule_counts(h))
        return 0;
    const int blocks = h->eac3 ? h->blocks : FRAME_HEADER_AC3_BLOCKS;
    return blocks * FRAME_HEADER_SAMPLES_PER_BLOCK;
}

size_t period_rule_describe_uncounted(const frame_header *h, char *text,
                                      size_t n)
{
    if (period_rule_counts(h)) {
        if (n)
            text[0] = '\0';
        return 0;
    }
    int len;
    if (h->substreamid != 0)
        len = std::snprintf(text, n, "E-AC-3 frames of substream %d",
                            h->substreamid);
    else if (h->strmtyp == 1)
        len = std::snprintf(text, n, "E-AC-3 dependent frames");
    else
        len = std::snprintf(text, n, "E-AC-3 frames of stream type %d",
                            h->strmtyp);
    return len < 0 ? 0 : static_cast<size_t>(len);
}

int codec_set_passes(codec_set codecs, const frame_header *h)
{
    return codecs == CODEC_SET_AC3_EAC3 || !h->eac3;
}

} // extern "C"

/*
 * Decides from a parsed frame header whether a frame counts toward an output period and whether
 * the link takes its codec, and words the message for streams where nothing counts.
 * period_rule_counts() is the one test behind both the sample count and the texts. Noted kinds
 * gather in a caller-owned record, which the final message joins.
 */
#include "period_rule.h"

#include <cstdio>
#include <cstring>

extern "C" {

int period_rule_counts(const frame_header *h)
{
    // A header refused for its bsid leaves eac3 at 0 and would count as AC-3 here, so callers need
    // to check the verdict first.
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
    // The substream is tested first, so a dependent frame in substream 3 is named by its
    // substream. This keeps the possible texts to ten.
    if (h->substreamid != 0)
        len = std::snprintf(text, n, "E-AC-3 frames of substream %d",
                            h->substreamid);
    else if (h->strmtyp == 1)
        len = std::snprintf(text, n, "E-AC-3 dependent frames");
    else
        len = std::snprintf(text, n, "E-AC-3 frames of stream type %d",
                            h->strmtyp);
    // snprintf returns the full length even when it cuts the text, so a result of n or more means
    // truncation.
    return len < 0 ? 0 : static_cast<size_t>(len);
}

void period_rule_note_uncounted(period_rule_uncounted *u, const frame_header *h)
{
    char text[PERIOD_RULE_KIND_BYTES];
    if (period_rule_describe_uncounted(h, text, sizeof text) == 0)
        return;
    for (int k = 0; k < u->kinds; ++k)
        if (std::strcmp(u->kind[k], text) == 0)
            return;
    if (u->kinds < PERIOD_RULE_UNCOUNTED_KINDS)
        std::memcpy(u->kind[u->kinds++], text, sizeof text);
}

size_t period_rule_describe_none_passed(const period_rule_uncounted *u,
                                        char *text, size_t n)
{
    if (n)
        text[0] = '\0';
    if (u->kinds == 0)
        return 0;
    size_t len = 0;
    // Appends at `len` while room is left; `len` counts the whole text.
    const auto add = [&](const char *part) {
        // Once the text is full, `at` stays at n and the room is 0, so nothing more is written
        // while len keeps growing. With n = 10, a first part of 23 characters leaves len 23 and at
        // 10.
        const size_t at = len < n ? len : n;
        const int added = std::snprintf(text + at, n - at, "%s", part);
        if (added > 0)
            len += static_cast<size_t>(added);
    };
    for (int k = 0; k < u->kinds; ++k) {
        if (k > 0)
            add(" and ");
        add(u->kind[k]);
    }
    add(" only: the library passes none");
    return len;
}

int codec_set_passes(codec_set codecs, const frame_header *h)
{
    return codecs == CODEC_SET_AC3_EAC3 || !h->eac3;
}

} // extern "C"

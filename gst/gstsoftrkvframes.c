#include "gstsoftrkvframes.h"

#include "period_rule.h"

gboolean gst_softrkv_read_frame_facts(const guint8 *data, gsize size,
                                      GstSoftrkvFrameFacts *facts)
{
    for (gsize i = 0; i + 1 < size; i++) {
        if (frame_header_sync_order(data + i) == FRAME_HEADER_ORDER_NONE)
            continue;
        /* The library reads a frame only with 8 bytes behind its sync. */
        if (size - i < 10)
            return FALSE;
        frame_header h;
        if (frame_header_read(data + i, size - i, &h) == FRAME_HEADER_BSID)
            return FALSE;
        facts->sync = i;
        facts->order = h.order;
        /* A reserved AC-3 code states no size; an E-AC-3 frame's is taken
         * as stated. */
        facts->size = h.size;
        facts->can_close = period_rule_counts(&h);
        return TRUE;
    }
    return FALSE;
}

gsize gst_softrkv_first_of_several_frames(const guint8 *data, gsize size)
{
    GstSoftrkvFrameFacts facts;
    if (!gst_softrkv_read_frame_facts(data, size, &facts) || facts.size == 0)
        return 0;
    const gsize end = facts.sync + facts.size;
    if (end + 2 > size)
        return 0;
    return frame_header_sync_order(data + end) == facts.order ? end : 0;
}

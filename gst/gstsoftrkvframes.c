#include "gstsoftrkvframes.h"

/* A header alone may be garbage that holds a sync word: a frame counts
 * when the next one starts right behind it, when the bytes end with it
 * where a frame must end, or when its CRC holds (garbage may follow a real
 * frame). */
static gboolean confirmed(const guint8 *frame, gsize room,
                          GstSoftrkvDataEnd end, const frame_header *h)
{
    if (room == h->size && end != GST_SOFTRKV_END_OPEN)
        return TRUE;
    if (room >= h->size + 2 &&
        frame_header_sync_order(frame + h->size) != FRAME_HEADER_ORDER_NONE)
        return TRUE;
    return frame_header_crc(frame, h->size, h->order) == 0;
}

GstSoftrkvFraming gst_softrkv_find_frame(const guint8 *data, gsize size,
                                         GstSoftrkvDataEnd end, gsize *skip,
                                         gsize *length, frame_header *header)
{
    const gboolean at_end = end == GST_SOFTRKV_END_INPUT;
    gsize pos = 0;
    for (;; pos++) {
        const gsize room = size - pos;
        if (room < 2)
            break;
        if (frame_header_sync_order(data + pos) == FRAME_HEADER_ORDER_NONE)
            continue;
        if (room < FRAME_HEADER_BYTES) {
            if (at_end)
                continue;
            break;
        }
        frame_header h;
        if (frame_header_read(data + pos, room, &h) != FRAME_HEADER_OK)
            continue;
        if (room < h.size) {
            if (at_end)
                continue; /* a frame the input cuts short */
            break;
        }
        if (confirmed(data + pos, room, end, &h)) {
            *skip = pos;
            *length = h.size;
            *header = h;
            return GST_SOFTRKV_FRAME_FOUND;
        }
        /* Not confirmed yet: the next sync word may still come. */
        if (room < h.size + 2 && !at_end)
            break;
    }
    *skip = at_end ? size : pos;
    *length = 0;
    return GST_SOFTRKV_FRAME_NEED_MORE;
}

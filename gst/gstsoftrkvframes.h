/* The little the element reads of a frame, through the shared frame-header
 * module and period rule: whether it can close a period and how long it
 * is, in either byte order as the library reads it. */
#ifndef GST_SOFTRKV_FRAMES_H
#define GST_SOFTRKV_FRAMES_H

#include <glib.h>

#include "frame_header.h"

G_BEGIN_DECLS

typedef struct {
    gboolean can_close;       /* a frame that opens a period */
    gsize sync;               /* offset of the sync word in the chunk */
    gsize size;               /* frame bytes from the sync word; 0 unknown */
    frame_header_order order; /* bitstream or 16-bit words swapped */
} GstSoftrkvFrameFacts;

/* The first frame header of a chunk, as the library would take it. */
gboolean gst_softrkv_read_frame_facts(const guint8 *data, gsize size,
                                      GstSoftrkvFrameFacts *facts);

/* Bytes of the first frame of a buffer that holds several, stray bytes
 * before it included; 0 when the buffer is one frame (or cannot be told
 * apart: a declared size that does not end at another sync word). */
gsize gst_softrkv_first_of_several_frames(const guint8 *data, gsize size);

G_END_DECLS

#endif

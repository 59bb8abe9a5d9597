/* How the element frames the bytes it is given, through the shared
 * frame-header module, as the converter's splitter does: the sync word in
 * either byte order, the frame's length from its header, the whole frame,
 * and a frame whose CRC fails only once the next sync word follows it or
 * the input ends with it. */
#ifndef GST_SOFTRKV_FRAMES_H
#define GST_SOFTRKV_FRAMES_H

#include <glib.h>

#include "frame_header.h"

G_BEGIN_DECLS

/* Longest frame of either codec (E-AC-3 frmsiz 2047), and what a frame
 * whose CRC fails waits for behind it: the next sync word. */
#define GST_SOFTRKV_MAX_FRAME_BYTES 4096
#define GST_SOFTRKV_FRAME_LOOK_BYTES (GST_SOFTRKV_MAX_FRAME_BYTES + 2)

typedef enum {
    GST_SOFTRKV_FRAME_FOUND,    /* a frame at *skip, *length bytes */
    GST_SOFTRKV_FRAME_NEED_MORE /* none yet; the *skip bytes are no frame */
} GstSoftrkvFraming;

/* Where the bytes end. */
typedef enum {
    GST_SOFTRKV_END_OPEN,  /* more may follow */
    GST_SOFTRKV_END_FRAME, /* more may follow, but a frame ends here (the
                              upstream aligns its buffers to frames) */
    GST_SOFTRKV_END_INPUT  /* the input ends here */
} GstSoftrkvDataEnd;

/* The first frame in `data` (`size` bytes): the bytes before it to skip,
 * its length and its header. With END_INPUT every byte is decided: when no
 * frame is found, *skip is `size`. */
GstSoftrkvFraming gst_softrkv_find_frame(const guint8 *data, gsize size,
                                         GstSoftrkvDataEnd end, gsize *skip,
                                         gsize *length, frame_header *header);

G_END_DECLS

#endif

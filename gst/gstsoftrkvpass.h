/*
 * softrkvpass: AC-3 / E-AC-3 frames in, the library's IEC 61937 bursts out
 * as 16-bit stereo PCM words, ready for an S/PDIF or HDMI sink.
 *
 * One library instance per stream: created at the first frame, and anew
 * after a caps change (AC-3 <-> E-AC-3, rate), a flush, a new stream and a
 * gap. Before an instance is dropped at a caps change, a gap, a new stream
 * or end of stream, its pending period is delivered.
 */
#ifndef GST_SOFTRKV_PASS_H
#define GST_SOFTRKV_PASS_H

#include <gst/gst.h>

#include "softrkv.h"

G_BEGIN_DECLS

#define GST_TYPE_SOFTRKV_PASS (gst_softrkv_pass_get_type())
G_DECLARE_FINAL_TYPE(GstSoftrkvPass, gst_softrkv_pass, GST, SOFTRKV_PASS,
                     GstElement)

/* Header bytes kept of the last frame that can close a period: enough for
 * the library to read it (the sync word and 8 bytes behind it). */
#define GST_SOFTRKV_CLOSING_HEADER_BYTES 16

struct _GstSoftrkvPass {
    GstElement element;
    GstPad *sinkpad;
    GstPad *srcpad;

    /* Properties (object lock); read when an instance is created. */
    gint mode;
    gboolean pcm;

    /* Streaming state, touched by the streaming thread only. */
    rkv_handle_t *handle;
    gint instance_mode;
    gboolean instance_pcm;
    gboolean have_caps;
    gboolean eac3; /* from the sink caps */
    gint rate;     /* stream rate from the sink caps, 0 when not given */
    gint out_rate; /* rate of the caps pushed on the source pad, or 0 */
    GstClockTime period_pts; /* first frame of the pending period */
    GstClockTime next_pts;   /* where the last pushed buffer ended */
    gboolean discont;        /* on the next buffer pushed */
    gboolean period_discont; /* on the pending period when it leaves */
    guint8 closing_header[GST_SOFTRKV_CLOSING_HEADER_BYTES];
    gsize closing_len; /* 0: no frame yet that could close a period */
    guint8 *pcm_buf;   /* SOFTRKV_PCM_PERIOD_SIZE */
    guint8 *raw_buf;   /* SOFTRKV_MAX_RAW_SIZE */
};

/* Registers softrkvpass with `plugin` (the plugin's init, and tests that
 * register the plugin statically). */
gboolean gst_softrkv_pass_register(GstPlugin *plugin);

G_END_DECLS

#endif

/*
 * softrkvpass: AC-3 / E-AC-3 frames in, the library's IEC 61937 bursts out
 * as 16-bit stereo PCM words, ready for an S/PDIF or HDMI sink.
 */
#ifndef GST_SOFTRKV_PASS_H
#define GST_SOFTRKV_PASS_H

#include <gst/audio/gstaudiodecoder.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_SOFTRKV_PASS (gst_softrkv_pass_get_type())
G_DECLARE_FINAL_TYPE(GstSoftrkvPass, gst_softrkv_pass, GST, SOFTRKV_PASS,
                     GstAudioDecoder)

/* The `mode` property: what the library puts out per period. */
typedef enum {
    GST_SOFTRKV_PASS_MODE_PCM = 0,
    GST_SOFTRKV_PASS_MODE_AC3 = 1,
    GST_SOFTRKV_PASS_MODE_AC3_EAC3 = 2,
} GstSoftrkvPassMode;

#define GST_TYPE_SOFTRKV_PASS_MODE (gst_softrkv_pass_mode_get_type())
GType gst_softrkv_pass_mode_get_type(void);

/* The `codecs` property: what the link takes. */
typedef enum {
    GST_SOFTRKV_PASS_CODECS_AC3_EAC3 = 0,
    GST_SOFTRKV_PASS_CODECS_AC3 = 1,
} GstSoftrkvPassCodecs;

#define GST_TYPE_SOFTRKV_PASS_CODECS (gst_softrkv_pass_codecs_get_type())
GType gst_softrkv_pass_codecs_get_type(void);

GST_ELEMENT_REGISTER_DECLARE(softrkvpass)

G_END_DECLS

#endif

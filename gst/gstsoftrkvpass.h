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

/* How many frames may come, none of them counting toward a period, before
 * the element refuses the stream as one the library passes none of: two
 * program frames of the largest layout (eight independent substreams, eight
 * dependent ones to each). A stream joined in the middle of a program
 * frame, or with a frame lost, shows a frame that counts long before; a
 * live stream of frames the library passes none of is refused within
 * seconds instead of never. */
#define GST_SOFTRKV_PASS_UNCOUNTED_FRAMES_MAX (2 * 8 * 9)

GST_ELEMENT_REGISTER_DECLARE(softrkvpass)

G_END_DECLS

#endif

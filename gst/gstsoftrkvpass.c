/**
 * SECTION:element-softrkvpass
 * @title: softrkvpass
 *
 * Packs AC-3 and E-AC-3 into IEC 61937 data bursts through libsoftrkv,
 * carried as 16-bit stereo PCM words for an S/PDIF or HDMI output: one burst
 * per period of 1536 samples, at the stream's rate for AC-3 and four times
 * it for E-AC-3. The output is not audio to process: any element that
 * changes samples (volume, a format conversion, resampling, mixing) destroys
 * the bursts. An ALSA sink must be opened with the non-audio channel status.
 *
 * The element frames what it is given: a parser's frames, a demuxer's
 * packets (`framed` with or without `alignment`) or a plain byte stream in
 * blocks of any size, in either byte order. It finds the sync word, takes
 * the frame's length from its header and waits for the whole frame; a frame
 * whose CRC fails counts once the next sync word follows it or the stream
 * ends with it. Bytes that are no frame are skipped, with one warning per
 * run of them, counted against #GstAudioDecoder:max-errors.
 *
 * #GstSoftrkvPass:codecs says what the link takes: `ac3+eac3` (HDMI, the
 * default), or `ac3` (optical S/PDIF), where an E-AC-3 stream with an AC-3
 * core leaves as the core's AC-3 bursts at the stream's rate and one
 * without a core is an error naming why.
 *
 * A stream of frames that count toward no period (E-AC-3 stream types 2
 * and 3, substreams 1-7 or dependent frames alone) is one that the library
 * passes none of: one STREAM/FORMAT error naming why ("E-AC-3 frames of
 * stream type 2 only: the library passes none"), at the end of the stream,
 * or once 144 frames have come with none that counts, so that a live stream
 * does not wait forever. Nothing leaves for it.
 *
 * The element holds one period: the library completes a period when the
 * frame after it arrives. The held period leaves at the end of the stream,
 * before a new segment, a new stream, a caps change and a gap; a flush
 * drops it. Each burst is timed by its first frame.
 *
 * Its class is `Filter/Converter/Audio` and its rank none: it is no
 * decoder (nothing is decoded), no encoder of raw audio and no payloader
 * for a network, so Debian's codec scanner (dh_gstscancodecs) lists it as
 * neither a decoder nor an encoder, a codec installer never offers it for
 * AC-3, and decodebin and playbin never insert it on their own. Put it
 * into a pipeline by name, as below.
 *
 * Sinks: alsasink (gstreamer1.0-alsa) on an `iec958` device with the
 * non-audio channel status plays the bursts; pulsesink passes them on
 * where its sink offers IEC 61937 pass-through for the codec. A sink that
 * mixes or converts destroys them.
 *
 * ## Example launch lines
 * |[
 * gst-launch-1.0 filesrc location=film.ac3 ! softrkvpass ! \
 *     alsasink device="iec958:CARD=0,AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02"
 * gst-launch-1.0 filesrc location=in.eac3 ! softrkvpass ! \
 *     filesink location=out.spdif
 * gst-launch-1.0 filesrc location=film.mkv ! matroskademux name=d \
 *     d.audio_2 ! softrkvpass codecs=ac3 ! alsasink device=iec958:CARD=0
 * gst-launch-1.0 playbin uri=file:///films/film.mkv \
 *     audio-sink="softrkvpass ! alsasink device=iec958:CARD=0"
 * gst-launch-1.0 uridecodebin uri=file:///films/film.mkv \
 *     caps="audio/x-ac3;audio/x-eac3" ! softrkvpass ! \
 *     alsasink device=iec958:CARD=0
 * ]|
 */
#include "gstsoftrkvpass.h"

#include <gst/audio/audio.h>
#include <stdlib.h>
#include <string.h>

#include "gstsoftrkvframes.h"
#include "gstsoftrkvlog.h"
#include "iec61937.h"
#include "period_rule.h"
#include "softrkv.h"

GST_DEBUG_CATEGORY_STATIC(softrkvpass_debug);
#define GST_CAT_DEFAULT softrkvpass_debug

#define DEFAULT_MODE GST_SOFTRKV_PASS_MODE_AC3_EAC3
#define DEFAULT_PCM FALSE
#define DEFAULT_CODECS GST_SOFTRKV_PASS_CODECS_AC3_EAC3
/* Latency before the caps give a rate: one period at 32 kHz, the longest of
 * the full rates. */
#define FALLBACK_LATENCY_RATE 32000

/* What parse() looks at first: a window of this much covers the longest
 * frame and the sync word behind it many times over. */
#define PARSE_WINDOW_BYTES (4 * GST_SOFTRKV_FRAME_LOOK_BYTES)

enum { PROP_0, PROP_MODE, PROP_PCM, PROP_CODECS };

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/x-ac3; audio/x-eac3"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, "
                    "layout = (string) interleaved, channels = (int) 2, "
                    "rate = (int) [ 1, MAX ]"));

GType gst_softrkv_pass_mode_get_type(void)
{
    static gsize type = 0;
    static const GEnumValue values[] = {
        {GST_SOFTRKV_PASS_MODE_PCM, "PCM silence only", "pcm"},
        {GST_SOFTRKV_PASS_MODE_AC3,
         "AC-3 bursts; E-AC-3 periods as zeros at the stream rate", "ac3"},
        {GST_SOFTRKV_PASS_MODE_AC3_EAC3, "AC-3 and E-AC-3 bursts", "ac3-eac3"},
        {0, NULL, NULL},
    };
    if (g_once_init_enter(&type)) {
        const GType t = g_enum_register_static("GstSoftrkvPassMode", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

GType gst_softrkv_pass_codecs_get_type(void)
{
    static gsize type = 0;
    static const GEnumValue values[] = {
        {GST_SOFTRKV_PASS_CODECS_AC3_EAC3, "AC-3 and E-AC-3 (HDMI)",
         "ac3+eac3"},
        {GST_SOFTRKV_PASS_CODECS_AC3,
         "AC-3 only (optical S/PDIF): an E-AC-3 stream leaves as its AC-3 "
         "core",
         "ac3"},
        {0, NULL, NULL},
    };
    if (g_once_init_enter(&type)) {
        const GType t = g_enum_register_static("GstSoftrkvPassCodecs", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

static codec_set codec_set_of(GstSoftrkvPassCodecs codecs)
{
    return codecs == GST_SOFTRKV_PASS_CODECS_AC3 ? CODEC_SET_AC3
                                                 : CODEC_SET_AC3_EAC3;
}

/* Header bytes kept of the last frame that can close a period: enough for
 * the library to read it (the sync word and 8 bytes behind it). */
#define CLOSING_HEADER_BYTES 16

struct _GstSoftrkvPass {
    GstAudioDecoder decoder;

    /* Properties (object lock); read when an instance is created. */
    GstSoftrkvPassMode mode;
    gboolean pcm;
    GstSoftrkvPassCodecs codecs;

    /* Streaming state (stream lock). */
    rkv_handle_t *handle;
    gboolean instance_pcm;
    codec_set link_codecs; /* the codecs property, at start */
    gboolean eac3;       /* from the sink caps, else the stream's first frame */
    gint rate;           /* stream rate, 0 while not known */
    gboolean caps_kind;  /* the sink caps name the codec */
    gboolean aligned;    /* upstream buffers end where frames end */
    gboolean in_garbage; /* parse() is skipping bytes that are no frame */
    guint64 parsed;      /* input bytes parse() has passed over */
    gboolean refused;    /* the stream cannot pass: said once, on the bus */
    /* While no frame of the stream has counted toward a period: how many
     * have come, and of which kinds. */
    gboolean any_counted;
    guint uncounted_frames;
    period_rule_uncounted uncounted;
    gint out_rate;           /* rate negotiated on the source pad, or 0 */
    guint pending_frames;    /* input frames taken since the last period left */
    GstClockTime period_pts; /* first frame of the held period */
    GstClockTime next_pts;   /* where the last buffer pushed ended */
    gboolean discont;        /* on the next buffer pushed */
    gboolean pushed;         /* a buffer left since the last segment */
    guint8 closing_header[CLOSING_HEADER_BYTES];
    gsize closing_len;   /* 0: no frame yet that could close a period */
    GstBuffer *out_buf;  /* room for the next period, the library's output */
    guint8 *pcm_scratch; /* the output not wanted (PCM or raw) */
    guint8 *raw_scratch;
};

G_DEFINE_TYPE(GstSoftrkvPass, gst_softrkv_pass, GST_TYPE_AUDIO_DECODER)
GST_ELEMENT_REGISTER_DEFINE(softrkvpass, "softrkvpass", GST_RANK_NONE,
                            GST_TYPE_SOFTRKV_PASS)

/* ---- Instance ------------------------------------------------------------ */

static void drop_instance(GstSoftrkvPass *self)
{
    if (self->handle) {
        ddp_decoder_cleanup(self->handle);
        free(self->handle); /* the library leaves the record to its caller */
        self->handle = NULL;
        GST_DEBUG_OBJECT(self, "instance dropped");
    }
    self->closing_len = 0;
    self->pending_frames = 0;
    self->period_pts = GST_CLOCK_TIME_NONE;
    gst_clear_buffer(&self->out_buf);
}

static gboolean create_instance(GstSoftrkvPass *self)
{
    GST_OBJECT_LOCK(self);
    const gint mode = self->mode;
    self->instance_pcm = self->pcm;
    GST_OBJECT_UNLOCK(self);
    gst_softrkv_log_follow_threshold();
    gst_softrkv_log_set_caller(GST_OBJECT(self));
    const int32_t status = ddp_decoder_init(NULL, mode, &self->handle);
    gst_softrkv_log_set_caller(NULL);
    if (status != 0) {
        self->handle = NULL;
        return FALSE;
    }
    self->closing_len = 0;
    self->pending_frames = 0;
    self->period_pts = GST_CLOCK_TIME_NONE;
    self->discont = TRUE;
    GST_DEBUG_OBJECT(self, "new instance, mode %d%s", mode,
                     self->instance_pcm ? ", PCM output" : "");
    return TRUE;
}

static GstClockTime period_duration(gint rate)
{
    return gst_util_uint64_scale_int_round(SOFTRKV_PERIOD_SAMPLES, GST_SECOND,
                                           rate);
}

/* Bytes of one period on the source pad at out_rate for a stream at rate. */
static gsize period_bytes(gint out_rate, gint rate)
{
    return (gsize)gst_util_uint64_scale_int(SOFTRKV_PCM_PERIOD_SIZE, out_rate,
                                            rate);
}

/* The source rate for a stream of this kind at rate: four times the rate
 * for E-AC-3 bursts, the rate otherwise. */
static gint out_rate_for(GstSoftrkvPass *self, gboolean eac3, gint rate)
{
    GST_OBJECT_LOCK(self);
    /* With AC-3 only, an E-AC-3 stream leaves as its core's AC-3 bursts. */
    const gboolean bursts_eac3 =
        eac3 && !self->pcm && self->mode == GST_SOFTRKV_PASS_MODE_AC3_EAC3 &&
        self->codecs == GST_SOFTRKV_PASS_CODECS_AC3_EAC3;
    GST_OBJECT_UNLOCK(self);
    return (gint)iec61937_link_rate(iec61937_kind_for(bursts_eac3),
                                    (guint32)rate);
}

/* Source caps at out_rate, negotiated now so that they precede the segment;
 * a refusal is this element's error, naming what was needed. */
static gboolean ensure_output(GstSoftrkvPass *self, gint out_rate, gint rate)
{
    GstAudioDecoder *dec = GST_AUDIO_DECODER(self);
    if (out_rate == self->out_rate)
        return TRUE;
    GstAudioInfo info;
    gst_audio_info_init(&info);
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, out_rate, 2, NULL);
    GstCaps *caps = gst_audio_info_to_caps(&info);
    GstPad *src = GST_AUDIO_DECODER_SRC_PAD(dec);
    const gboolean refused =
        gst_pad_is_linked(src) && !gst_pad_peer_query_accept_caps(src, caps);
    gst_caps_unref(caps);
    if (refused || !gst_audio_decoder_set_output_format(dec, &info) ||
        !gst_audio_decoder_negotiate(dec)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("Downstream does not accept the IEC 61937 stream: "
                           "it needs 2 channels of S16LE at %d Hz.",
                           out_rate),
                          ("source caps for a stream at %d Hz refused", rate));
        return FALSE;
    }
    self->out_rate = out_rate;
    const GstClockTime latency = period_duration(rate);
    gst_audio_decoder_set_latency(dec, latency, latency);
    return TRUE;
}

/* ---- Output -------------------------------------------------------------- */

/* Room for the library's next period: from the base class's allocator once
 * the source caps are set. */
static gboolean ensure_out_buf(GstSoftrkvPass *self)
{
    if (self->out_buf)
        return TRUE;
    self->out_buf =
        self->out_rate > 0
            ? gst_audio_decoder_allocate_output_buffer(GST_AUDIO_DECODER(self),
                                                       SOFTRKV_MAX_RAW_SIZE)
            : gst_buffer_new_allocate(NULL, SOFTRKV_MAX_RAW_SIZE, NULL);
    return self->out_buf != NULL;
}

/* Whether the current segment would cut the period: a cut burst is no
 * burst, so such a period is dropped whole (a sink would drop the part
 * outside the segment anyway). */
static gboolean segment_cuts(GstSoftrkvPass *self, GstClockTime duration)
{
    const GstSegment *segment = &GST_AUDIO_DECODER(self)->output_segment;
    const GstClockTime pts = self->period_pts;
    if (segment->format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(pts))
        return FALSE;
    const GstClockTime end = pts + duration;
    return (pts < segment->start && end > segment->start) ||
           (GST_CLOCK_TIME_IS_VALID(segment->stop) && pts < segment->stop &&
            end > segment->stop);
}

/* One period the library delivered, covering `frames` input frames: its
 * burst, or its PCM silence when the element puts out PCM or the mode gives
 * no burst. A period whose frames were lost (the library found its frame
 * store emptied) leaves as zeros of the burst length, so the output keeps
 * its pace. */
static GstFlowReturn finish_period(GstSoftrkvPass *self, gint32 pcm_size,
                                   const struct pcm_out_info *info,
                                   gint32 raw_size, guint frames)
{
    GstAudioDecoder *dec = GST_AUDIO_DECODER(self);
    const gint rate =
        info->sample_rate > 0 ? (gint)info->sample_rate : self->rate;
    if (rate <= 0) {
        GST_ELEMENT_WARNING(self, STREAM, FORMAT, (NULL),
                            ("period without a sampling rate dropped"));
        return gst_audio_decoder_finish_frame(dec, NULL, frames);
    }
    gint out_rate;
    gsize size;
    gboolean zeros = FALSE;
    if (self->instance_pcm) {
        out_rate = rate;
        size = (gsize)pcm_size;
    } else if (raw_size > 0) {
        /* The burst's period tells its kind: an E-AC-3 one plays at four
         * times the stream rate. */
        const iec61937_kind *kind =
            iec61937_kind_for((gsize)raw_size == iec61937_eac3.period_bytes);
        out_rate = (gint)iec61937_link_rate(kind, (guint32)rate);
        size = (gsize)raw_size;
    } else {
        /* No raw area: the mode gives none for this kind, or the frames of
         * the period were lost. Zeros at the rate already in use. */
        out_rate = self->out_rate > 0 ? self->out_rate
                                      : out_rate_for(self, self->eac3, rate);
        size = period_bytes(out_rate, rate);
        zeros = TRUE;
    }
    if (!ensure_output(self, out_rate, rate))
        return GST_FLOW_NOT_NEGOTIATED;
    GstBuffer *out = g_steal_pointer(&self->out_buf);
    if (gst_buffer_get_size(out) < size) {
        gst_buffer_unref(out);
        out = gst_audio_decoder_allocate_output_buffer(dec, size);
        if (!out)
            return GST_FLOW_ERROR;
    }
    if (zeros)
        gst_buffer_memset(out, 0, 0, size);
    gst_buffer_set_size(out, (gssize)size);

    if (segment_cuts(self, period_duration(rate))) {
        GST_DEBUG_OBJECT(self,
                         "period at %" GST_TIME_FORMAT
                         " crosses the segment's edge: dropped",
                         GST_TIME_ARGS(self->period_pts));
        gst_buffer_unref(out);
        return gst_audio_decoder_finish_frame(dec, NULL, frames);
    }
    GST_LOG_OBJECT(self, "period of %" G_GSIZE_FORMAT " bytes at %d Hz", size,
                   out_rate);
    return gst_audio_decoder_finish_frame(dec, out, frames);
}

/* Hands one chunk to the library, which writes a period it completes
 * straight into the output buffer: the burst, or the PCM silence with pcm
 * set. */
static gint32 process_chunk(GstSoftrkvPass *self, const guint8 *data,
                            gsize size, gint32 *pcm_size,
                            struct pcm_out_info *info, gint32 *raw_size)
{
    *pcm_size = 0;
    *raw_size = 0;
    memset(info, 0, sizeof *info);
    GstMapInfo map;
    if (!ensure_out_buf(self) ||
        !gst_buffer_map(self->out_buf, &map, GST_MAP_WRITE))
        return SOFTRKV_STATUS_WRITER_FAILED;
    guint8 *pcm = self->instance_pcm ? map.data : self->pcm_scratch;
    guint8 *raw = self->instance_pcm ? self->raw_scratch : map.data;
    /* The consumed counter is per call, so a long stream cannot overflow
     * it. */
    gint32 used = 0;
    gst_softrkv_log_set_caller(GST_OBJECT(self));
    const gint32 status =
        ddp_decoder_process(data, (int32_t)size, &used,
                            self->eac3 && self->link_codecs != CODEC_SET_AC3,
                            pcm, pcm_size, info, raw, raw_size, self->handle);
    gst_softrkv_log_set_caller(NULL);
    gst_buffer_unmap(self->out_buf, &map);
    return status;
}

/* Delivers the held period and drops the instance. The library emits a
 * period only when a frame that closes it arrives, so it is handed the
 * header of the last frame that could close one, whose bsmod and rate the
 * period then carries. An E-AC-3 period short of six blocks has no end and
 * is not delivered. */
static GstFlowReturn drain(GstSoftrkvPass *self)
{
    GstFlowReturn flow = GST_FLOW_OK;
    if (self->handle && self->closing_len > 0 && self->pending_frames > 0) {
        gint32 pcm_size, raw_size;
        struct pcm_out_info info;
        const gint32 status =
            process_chunk(self, self->closing_header, self->closing_len,
                          &pcm_size, &info, &raw_size);
        if (status == SOFTRKV_STATUS_OK) {
            flow = finish_period(self, pcm_size, &info, raw_size,
                                 self->pending_frames);
            self->pending_frames = 0;
        } else {
            GST_DEBUG_OBJECT(self, "nothing to deliver (status %d)", status);
        }
    }
    if (self->pending_frames > 0) /* frames of a period without an end */
        gst_audio_decoder_finish_frame(GST_AUDIO_DECODER(self), NULL,
                                       self->pending_frames);
    drop_instance(self);
    return flow;
}

/* ---- Streaming ----------------------------------------------------------- */

/* One refusal, one message: the base class counts it against max-errors
 * and posts the error past them; below them the warning is ours. Takes
 * `debug`. */
static GstFlowReturn refuse(GstSoftrkvPass *self, const gchar *text,
                            gchar *debug)
{
    GstFlowReturn flow = GST_FLOW_OK;
    GST_AUDIO_DECODER_ERROR(self, 1, STREAM, DECODE, ("%s", text),
                            ("%s", debug), flow);
    if (flow == GST_FLOW_OK)
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", text), ("%s", debug));
    g_free(debug);
    return flow;
}

/* One frame to the library; `header` is what the framer read of it. */
static GstFlowReturn take_chunk(GstSoftrkvPass *self, const guint8 *data,
                                gsize size, const frame_header *header,
                                GstClockTime pts)
{
    if (!self->handle && !create_instance(self)) {
        GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                          ("Could not create a pass-through instance."),
                          ("ddp_decoder_init failed"));
        return GST_FLOW_ERROR;
    }
    gint32 pcm_size, raw_size;
    struct pcm_out_info info;
    const gint32 status =
        process_chunk(self, data, size, &pcm_size, &info, &raw_size);

    GstFlowReturn flow = GST_FLOW_OK;
    switch (status) {
    case SOFTRKV_STATUS_OK: {
        /* This frame opened the next period; the frames before it make the
         * one delivered. */
        const guint frames = self->pending_frames;
        flow = finish_period(self, pcm_size, &info, raw_size, MAX(frames, 1));
        self->pending_frames = frames > 0 ? 1 : 0;
        self->period_pts = pts;
        break;
    }
    case SOFTRKV_STATUS_NOT_READY:
        if (self->pending_frames++ == 0)
            self->period_pts = pts;
        break;
    case SOFTRKV_STATUS_NO_FRAME:
        /* The library emptied its frame store: the held period leaves as
         * zeros, marked, with this chunk counted in it; the base class
         * counts the refusal against max-errors and posts one message. */
        if (self->pending_frames++ == 0)
            self->period_pts = pts;
        self->discont = TRUE;
        return refuse(self, "The library found no usable frame.",
                      g_strdup_printf("a frame of %" G_GSIZE_FORMAT
                                      " bytes refused; dropped",
                                      size));
    default:
        GST_ELEMENT_ERROR(
            self, STREAM, DECODE, (NULL),
            ("the library failed on a chunk (status %d)", status));
        return GST_FLOW_ERROR;
    }
    if (period_rule_counts(header)) {
        self->closing_len = MIN(size, sizeof self->closing_header);
        memcpy(self->closing_header, data, self->closing_len);
    }
    return flow;
}

/* Frames any byte stream: a parser's frames, a demuxer's packets and a
 * file's blocks alike, at any size. The base class hands the adapter's
 * bytes; one frame is taken at a time, the bytes before it skipped with
 * one message per run of them. */
static GstFlowReturn gst_softrkv_pass_parse(GstAudioDecoder *dec,
                                            GstAdapter *adapter, gint *offset,
                                            gint *length)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    gboolean sync, eos;
    gst_audio_decoder_get_parse_state(dec, &sync, &eos);
    const gsize available = gst_adapter_available(adapter);
    gsize look = MIN(available, (gsize)PARSE_WINDOW_BYTES);
    gsize skip = 0, size = 0;
    frame_header h;
    GstSoftrkvFraming found = GST_SOFTRKV_FRAME_NEED_MORE;
    while (look > 0) {
        GstSoftrkvDataEnd end = GST_SOFTRKV_END_OPEN;
        if (look == available)
            end = eos             ? GST_SOFTRKV_END_INPUT
                  : self->aligned ? GST_SOFTRKV_END_FRAME
                                  : GST_SOFTRKV_END_OPEN;
        const guint8 *data = gst_adapter_map(adapter, look);
        found = gst_softrkv_find_frame(data, look, end, &skip, &size, &h);
        gst_adapter_unmap(adapter);
        /* Undecided within the window while more is there: a wider one. */
        if (found == GST_SOFTRKV_FRAME_FOUND || look == available)
            break;
        look = MIN(available, look * 2);
    }
    GstFlowReturn flow = GST_FLOW_OK;
    if (skip > 0 && !self->in_garbage) {
        self->in_garbage = TRUE;
        flow = refuse(self, "Skipping data that is not AC-3 or E-AC-3 frames.",
                      g_strdup_printf("from input byte %" G_GUINT64_FORMAT,
                                      self->parsed));
    }
    self->parsed += skip;
    *offset = (gint)skip;
    *length = 0;
    if (found != GST_SOFTRKV_FRAME_FOUND)
        return flow == GST_FLOW_OK ? GST_FLOW_EOS : flow;
    if (self->in_garbage)
        GST_DEBUG_OBJECT(self, "frames again at input byte %" G_GUINT64_FORMAT,
                         self->parsed);
    self->in_garbage = FALSE;
    self->parsed += size;
    *length = (gint)size;
    return flow;
}

static void forget_uncounted(GstSoftrkvPass *self)
{
    self->any_counted = FALSE;
    self->uncounted_frames = 0;
    memset(&self->uncounted, 0, sizeof self->uncounted);
}

/* A stream whose frames the library passes none of: one error naming why,
 * in the converter's words. STREAM/FORMAT, as for E-AC-3 without a core
 * under codecs=ac3: the frames are sound, the stream is of a form the
 * element cannot carry; and an error outright rather than one counted
 * against max-errors, as skipping frames would never make it pass. */
static GstFlowReturn refuse_uncounted(GstSoftrkvPass *self)
{
    char why[PERIOD_RULE_NONE_PASSED_BYTES];
    period_rule_describe_none_passed(&self->uncounted, why, sizeof why);
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("%s", why),
                      ("none of the %u frames so far counts toward a period",
                       self->uncounted_frames));
    self->refused = TRUE;
    return GST_FLOW_ERROR;
}

/* Notes whether the frame counts toward a period, as long as none has;
 * at GST_SOFTRKV_PASS_UNCOUNTED_FRAMES_MAX that do not, the stream is
 * refused. */
static GstFlowReturn note_frame(GstSoftrkvPass *self, const frame_header *h)
{
    if (self->any_counted)
        return GST_FLOW_OK;
    if (period_rule_counts(h)) {
        self->any_counted = TRUE;
        return GST_FLOW_OK;
    }
    period_rule_note_uncounted(&self->uncounted, h);
    if (++self->uncounted_frames < GST_SOFTRKV_PASS_UNCOUNTED_FRAMES_MAX)
        return GST_FLOW_OK;
    return refuse_uncounted(self);
}

/* A frame the link does not take: dropped before the library, riding with
 * the held period (the base class finishes frames in order). One that
 * would open a period is an E-AC-3 stream without an AC-3 core: it cannot
 * pass at all. */
static GstFlowReturn drop_frame(GstSoftrkvPass *self, const frame_header *h)
{
    if (period_rule_counts(h)) {
        if (!self->refused)
            GST_ELEMENT_ERROR(
                self, STREAM, FORMAT,
                ("The stream is E-AC-3 without an AC-3 core, and codecs=ac3 "
                 "passes AC-3 only (a link that takes E-AC-3, HDMI, carries "
                 "it with codecs=ac3+eac3)."),
                ("E-AC-3 frame of stream type %d in substream %d", h->strmtyp,
                 h->substreamid));
        self->refused = TRUE;
        return GST_FLOW_ERROR;
    }
    if (self->pending_frames > 0) {
        self->pending_frames++;
        return GST_FLOW_OK;
    }
    return gst_audio_decoder_finish_frame(GST_AUDIO_DECODER(self), NULL, 1);
}

static GstFlowReturn gst_softrkv_pass_handle_frame(GstAudioDecoder *dec,
                                                   GstBuffer *buf)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    if (!buf)
        return drain(self);

    /* Finishing frames (this one among them, when it is dropped or no
     * period is held) releases their buffers: this one stays mapped to the
     * end. */
    gst_buffer_ref(buf);
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ)) {
        gst_buffer_unref(buf);
        GST_ELEMENT_ERROR(self, RESOURCE, READ, (NULL),
                          ("cannot map an input buffer"));
        return GST_FLOW_ERROR;
    }
    GstFlowReturn flow = GST_FLOW_OK;
    frame_header h;
    /* parse() gave one whole frame. */
    if (frame_header_read(map.data, map.size, &h) != FRAME_HEADER_OK ||
        h.size != map.size) {
        GST_ELEMENT_ERROR(
            self, STREAM, DECODE, (NULL),
            ("a chunk of %" G_GSIZE_FORMAT " bytes is no frame", map.size));
        flow = GST_FLOW_ERROR;
    } else if (self->refused || (flow = note_frame(self, &h)) != GST_FLOW_OK) {
        flow = GST_FLOW_ERROR;
    } else if (!codec_set_passes(self->link_codecs, &h)) {
        flow = drop_frame(self, &h);
    } else {
        if (!self->caps_kind && period_rule_counts(&h)) {
            /* Without caps naming it, the stream is what its frames say;
             * another codec or rate is another stream, as a caps change. */
            if (h.eac3 != self->eac3 || h.sample_rate != self->rate) {
                flow = drain(self);
                self->eac3 = h.eac3;
                GST_OBJECT_LOCK(self); /* the latency query reads it */
                self->rate = h.sample_rate;
                GST_OBJECT_UNLOCK(self);
                self->out_rate = 0;
            }
        }
        if (flow == GST_FLOW_OK)
            flow =
                take_chunk(self, map.data, map.size, &h, GST_BUFFER_PTS(buf));
    }
    gst_buffer_unmap(buf, &map);
    gst_buffer_unref(buf);
    return flow;
}

static gboolean gst_softrkv_pass_set_format(GstAudioDecoder *dec, GstCaps *caps)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const gboolean eac3 = gst_structure_has_name(s, "audio/x-eac3");
    /* A parser's frames (alignment=frame) end where its buffers do; other
     * upstreams (a demuxer's packets, framed without alignment, or a byte
     * stream) are framed here from their bytes alone. */
    self->aligned =
        g_strcmp0(gst_structure_get_string(s, "alignment"), "frame") == 0;
    self->caps_kind = TRUE;
    gint rate = 0;
    if (!gst_structure_get_int(s, "rate", &rate) || rate < 0)
        rate = 0;
    GST_DEBUG_OBJECT(self, "sink caps %" GST_PTR_FORMAT, (void *)caps);
    if (eac3 != self->eac3 || rate != self->rate || self->out_rate == 0) {
        /* Another kind or rate: the old stream's last period, then a new
         * instance for the new one. */
        drain(self);
        self->eac3 = eac3;
        GST_OBJECT_LOCK(self); /* the latency query reads it */
        self->rate = rate;
        GST_OBJECT_UNLOCK(self);
        self->out_rate = 0;
    }
    /* Without a rate the source caps wait for the first period. */
    return rate == 0 ||
           ensure_output(self, out_rate_for(self, eac3, rate), rate);
}

/* Marks a discontinuity where there is one: a timestamp that misses the
 * last buffer's end by more than half a period (a frame lost upstream or
 * refused), the first buffer of an instance, a period a refused chunk
 * broke. */
static GstFlowReturn gst_softrkv_pass_pre_push(GstAudioDecoder *dec,
                                               GstBuffer **buffer)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    const GstClockTime pts = GST_BUFFER_PTS(*buffer);
    const GstClockTime duration = GST_BUFFER_DURATION(*buffer);
    const gboolean jumped =
        GST_CLOCK_TIME_IS_VALID(pts) &&
        GST_CLOCK_TIME_IS_VALID(self->next_pts) &&
        GST_CLOCK_TIME_IS_VALID(duration) &&
        (pts > self->next_pts ? pts - self->next_pts : self->next_pts - pts) >
            duration / 2;
    /* The flag is ours alone: the base class would set it on the period
     * that leaves after skipped input, which is the one before the gap. */
    const gboolean discont = self->discont || jumped;
    if (discont != GST_BUFFER_FLAG_IS_SET(*buffer, GST_BUFFER_FLAG_DISCONT)) {
        *buffer = gst_buffer_make_writable(*buffer);
        if (discont)
            GST_BUFFER_FLAG_SET(*buffer, GST_BUFFER_FLAG_DISCONT);
        else
            GST_BUFFER_FLAG_UNSET(*buffer, GST_BUFFER_FLAG_DISCONT);
    }
    self->discont = FALSE;
    self->next_pts =
        GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(duration)
            ? pts + duration
            : GST_CLOCK_TIME_NONE;
    self->pushed = TRUE;
    return GST_FLOW_OK;
}

/* Zero periods at the rate in use over the gap, so the sink's clock and the
 * receiver's lock hold; the held period goes first. Returns FALSE when the
 * gap is to be passed on as it is (no rate yet, no duration, or nothing
 * has left since the segment, which the base class then sends). */
static gboolean fill_gap(GstSoftrkvPass *self, GstEvent *event,
                         GstFlowReturn *flow)
{
    GstAudioDecoder *dec = GST_AUDIO_DECODER(self);
    GstClockTime ts, duration;
    gst_event_parse_gap(event, &ts, &duration);
    *flow = drain(self);
    if (*flow != GST_FLOW_OK)
        return TRUE;
    const gint rate = self->rate;
    const gint out_rate = self->out_rate;
    if (rate <= 0 || out_rate <= 0 || !self->pushed ||
        !GST_CLOCK_TIME_IS_VALID(ts) || !GST_CLOCK_TIME_IS_VALID(duration))
        return FALSE;
    const guint64 periods = gst_util_uint64_scale_round(
        duration, (guint64)rate, (guint64)SOFTRKV_PERIOD_SAMPLES * GST_SECOND);
    GST_DEBUG_OBJECT(
        self, "gap of %" GST_TIME_FORMAT ": %" G_GUINT64_FORMAT " zero periods",
        GST_TIME_ARGS(duration), periods);
    const gsize bytes = period_bytes(out_rate, rate);
    for (guint64 k = 0; k < periods && *flow == GST_FLOW_OK; k++) {
        GstBuffer *out = gst_audio_decoder_allocate_output_buffer(dec, bytes);
        if (!out) {
            *flow = GST_FLOW_ERROR;
            break;
        }
        gst_buffer_memset(out, 0, 0, bytes);
        GST_BUFFER_PTS(out) =
            ts + gst_util_uint64_scale_int(k * SOFTRKV_PERIOD_SAMPLES,
                                           GST_SECOND, rate);
        GST_BUFFER_DURATION(out) = period_duration(rate);
        gst_softrkv_pass_pre_push(dec, &out);
        *flow = gst_pad_push(GST_AUDIO_DECODER_SRC_PAD(dec), out);
    }
    return TRUE;
}

static gboolean gst_softrkv_pass_sink_event(GstAudioDecoder *dec,
                                            GstEvent *event)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEGMENT: {
        /* Frames straight from a source that counts bytes (multifilesrc,
         * one file per frame) carry no time: they play from 0, as they
         * would after a parser. */
        const GstSegment *segment;
        gst_event_parse_segment(event, &segment);
        if (segment->format == GST_FORMAT_BYTES) {
            GST_DEBUG_OBJECT(self, "byte segment taken as time from 0");
            GstSegment time;
            gst_segment_init(&time, GST_FORMAT_TIME);
            const guint32 seqnum = gst_event_get_seqnum(event);
            gst_event_unref(event);
            event = gst_event_new_segment(&time);
            gst_event_set_seqnum(event, seqnum);
        }
        /* The held period belongs to the old segment: it leaves first,
         * whether or not the new one came with a flush. */
        GST_AUDIO_DECODER_STREAM_LOCK(dec);
        drain(self);
        self->pushed = FALSE;
        GST_AUDIO_DECODER_STREAM_UNLOCK(dec);
        break;
    }
    case GST_EVENT_EOS: {
        /* Decided on the frames taken so far: what the base class may
         * still hold unframed at the end is at most one frame whose CRC
         * fails. */
        GST_AUDIO_DECODER_STREAM_LOCK(dec);
        if (!self->refused && !self->any_counted && self->uncounted_frames > 0)
            refuse_uncounted(self);
        const gboolean refused = self->refused;
        if (refused)
            drain(self);
        GST_AUDIO_DECODER_STREAM_UNLOCK(dec);
        if (!refused)
            break;
        /* The stream's error is said: it ends here, without the base
         * class's end of stream, which would post a second, vaguer one
         * ("No valid frames decoded") for a stream that gave no output. */
        gst_event_unref(event);
        return TRUE;
    }
    case GST_EVENT_STREAM_START:
        GST_AUDIO_DECODER_STREAM_LOCK(dec);
        drain(self);
        self->out_rate = 0; /* the new stream gets its caps again */
        self->in_garbage = FALSE;
        self->parsed = 0;
        self->refused = FALSE;
        forget_uncounted(self);
        GST_AUDIO_DECODER_STREAM_UNLOCK(dec);
        break;
    case GST_EVENT_FLUSH_STOP:
        /* The held frames are from before the flush, whether or not the
         * base class calls flush() (it does only once samples went out). */
        GST_AUDIO_DECODER_STREAM_LOCK(dec);
        drop_instance(self);
        self->next_pts = GST_CLOCK_TIME_NONE;
        self->in_garbage = FALSE;
        GST_AUDIO_DECODER_STREAM_UNLOCK(dec);
        break;
    case GST_EVENT_GAP: {
        GstFlowReturn flow = GST_FLOW_OK;
        GST_AUDIO_DECODER_STREAM_LOCK(dec);
        const gboolean filled = fill_gap(self, event, &flow);
        GST_AUDIO_DECODER_STREAM_UNLOCK(dec);
        if (!filled)
            break;
        gst_event_unref(event);
        return flow == GST_FLOW_OK || flow == GST_FLOW_FLUSHING;
    }
    default:
        break;
    }
    return GST_AUDIO_DECODER_CLASS(gst_softrkv_pass_parent_class)
        ->sink_event(dec, event);
}

static void gst_softrkv_pass_flush(GstAudioDecoder *dec, gboolean hard)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    (void)hard;
    drop_instance(self); /* flushed data is not delivered */
    self->next_pts = GST_CLOCK_TIME_NONE;
}

/* Position and duration in bytes or samples of the output, converted from
 * the time; conversions in the output's units. Nothing in these formats is
 * passed upstream, where they would count the compressed stream. */
static gboolean gst_softrkv_pass_src_query(GstAudioDecoder *dec,
                                           GstQuery *query)
{
    GstAudioInfo *info = gst_audio_decoder_get_audio_info(dec);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_POSITION:
    case GST_QUERY_DURATION: {
        GstFormat format;
        const gboolean position = GST_QUERY_TYPE(query) == GST_QUERY_POSITION;
        if (position)
            gst_query_parse_position(query, &format, NULL);
        else
            gst_query_parse_duration(query, &format, NULL);
        if (format != GST_FORMAT_BYTES && format != GST_FORMAT_DEFAULT)
            break;
        if (!GST_AUDIO_INFO_IS_VALID(info))
            return FALSE;
        GstQuery *in_time = position ? gst_query_new_position(GST_FORMAT_TIME)
                                     : gst_query_new_duration(GST_FORMAT_TIME);
        gint64 time = -1, value = -1;
        gboolean ok = GST_AUDIO_DECODER_CLASS(gst_softrkv_pass_parent_class)
                          ->src_query(dec, in_time);
        if (ok) {
            if (position)
                gst_query_parse_position(in_time, NULL, &time);
            else
                gst_query_parse_duration(in_time, NULL, &time);
            ok = time >= 0 && gst_audio_info_convert(info, GST_FORMAT_TIME,
                                                     time, format, &value);
        }
        gst_query_unref(in_time);
        if (!ok)
            return FALSE;
        if (position)
            gst_query_set_position(query, format, value);
        else
            gst_query_set_duration(query, format, value);
        return TRUE;
    }
    case GST_QUERY_CONVERT: {
        GstFormat src_format, dest_format;
        gint64 src_value, dest_value;
        gst_query_parse_convert(query, &src_format, &src_value, &dest_format,
                                NULL);
        if (!GST_AUDIO_INFO_IS_VALID(info) ||
            !gst_audio_info_convert(info, src_format, src_value, dest_format,
                                    &dest_value))
            return FALSE;
        gst_query_set_convert(query, src_format, src_value, dest_format,
                              dest_value);
        return TRUE;
    }
    default:
        break;
    }
    return GST_AUDIO_DECODER_CLASS(gst_softrkv_pass_parent_class)
        ->src_query(dec, query);
}

/* Sink caps that reflect what downstream takes: the stream rates whose
 * output (four times the rate for E-AC-3 bursts) downstream accepts. */
static GstCaps *gst_softrkv_pass_getcaps(GstAudioDecoder *dec, GstCaps *filter)
{
    static const gint ac3_rates[] = {32000, 44100, 48000};
    static const gint eac3_rates[] = {16000, 22050, 24000, 32000, 44100, 48000};
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    GstCaps *templ =
        gst_pad_get_pad_template_caps(GST_AUDIO_DECODER_SINK_PAD(dec));
    GstCaps *peer =
        gst_pad_peer_query_caps(GST_AUDIO_DECODER_SRC_PAD(dec), NULL);
    GstCaps *result;
    if (!peer || gst_caps_is_any(peer)) {
        result = gst_caps_ref(templ);
    } else {
        result = gst_caps_new_empty();
        for (gint kind = 0; kind < 2; kind++) {
            const gboolean eac3 = kind == 1;
            const gint *rates = eac3 ? eac3_rates : ac3_rates;
            const guint n =
                eac3 ? G_N_ELEMENTS(eac3_rates) : G_N_ELEMENTS(ac3_rates);
            GValue list = G_VALUE_INIT;
            g_value_init(&list, GST_TYPE_LIST);
            for (guint i = 0; i < n; i++) {
                GstCaps *need = gst_caps_new_simple(
                    "audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                    G_TYPE_STRING, "interleaved", "channels", G_TYPE_INT, 2,
                    "rate", G_TYPE_INT, out_rate_for(self, eac3, rates[i]),
                    NULL);
                if (gst_caps_can_intersect(need, peer)) {
                    GValue v = G_VALUE_INIT;
                    g_value_init(&v, G_TYPE_INT);
                    g_value_set_int(&v, rates[i]);
                    gst_value_list_append_and_take_value(&list, &v);
                }
                gst_caps_unref(need);
            }
            if (gst_value_list_get_size(&list) > 0) {
                GstStructure *s = gst_structure_copy(
                    gst_caps_get_structure(templ, (guint)kind));
                gst_structure_take_value(s, "rate", &list);
                gst_caps_append_structure(result, s);
            } else {
                g_value_unset(&list);
            }
        }
    }
    if (peer)
        gst_caps_unref(peer);
    gst_caps_unref(templ);
    if (filter) {
        GstCaps *filtered =
            gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = filtered;
    }
    GST_LOG_OBJECT(self, "sink caps %" GST_PTR_FORMAT, (void *)result);
    return result;
}

static void reset_stream(GstSoftrkvPass *self)
{
    drop_instance(self);
    self->eac3 = FALSE;
    self->caps_kind = FALSE;
    self->aligned = FALSE;
    self->in_garbage = FALSE;
    self->parsed = 0;
    self->refused = FALSE;
    forget_uncounted(self);
    GST_OBJECT_LOCK(self);
    self->rate = 0;
    GST_OBJECT_UNLOCK(self);
    self->out_rate = 0;
    self->next_pts = GST_CLOCK_TIME_NONE;
    self->discont = TRUE;
    self->pushed = FALSE;
}

static gboolean gst_softrkv_pass_start(GstAudioDecoder *dec)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(dec);
    reset_stream(self);
    GST_OBJECT_LOCK(self);
    self->link_codecs = codec_set_of(self->codecs);
    GST_OBJECT_UNLOCK(self);
    gst_softrkv_log_follow_threshold();
    /* Until the caps give the rate. */
    const GstClockTime latency = period_duration(FALLBACK_LATENCY_RATE);
    gst_audio_decoder_set_latency(dec, latency, latency);
    return TRUE;
}

static gboolean gst_softrkv_pass_stop(GstAudioDecoder *dec)
{
    reset_stream(GST_SOFTRKV_PASS(dec)); /* streaming has stopped: no drain */
    return TRUE;
}

/* ---- GObject ------------------------------------------------------------- */

static void gst_softrkv_pass_set_property(GObject *object, guint prop_id,
                                          const GValue *value,
                                          GParamSpec *pspec)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(object);
    GST_OBJECT_LOCK(self);
    if (GST_STATE(self) > GST_STATE_READY ||
        GST_STATE_PENDING(self) > GST_STATE_READY) {
        GST_OBJECT_UNLOCK(self);
        /* As GStreamer's own mutable-in-READY properties: no bus message. */
        GST_DEBUG_OBJECT(self,
                         "%s is changeable only in the NULL or READY state: "
                         "change refused",
                         pspec->name);
        return;
    }
    switch (prop_id) {
    case PROP_MODE:
        self->mode = g_value_get_enum(value);
        break;
    case PROP_PCM:
        self->pcm = g_value_get_boolean(value);
        break;
    case PROP_CODECS:
        self->codecs = g_value_get_enum(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_softrkv_pass_get_property(GObject *object, guint prop_id,
                                          GValue *value, GParamSpec *pspec)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(object);
    GST_OBJECT_LOCK(self);
    switch (prop_id) {
    case PROP_MODE:
        g_value_set_enum(value, self->mode);
        break;
    case PROP_PCM:
        g_value_set_boolean(value, self->pcm);
        break;
    case PROP_CODECS:
        g_value_set_enum(value, self->codecs);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_softrkv_pass_finalize(GObject *object)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(object);
    drop_instance(self);
    g_free(self->pcm_scratch);
    g_free(self->raw_scratch);
    G_OBJECT_CLASS(gst_softrkv_pass_parent_class)->finalize(object);
}

static void gst_softrkv_pass_class_init(GstSoftrkvPassClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstAudioDecoderClass *decoder_class = GST_AUDIO_DECODER_CLASS(klass);

    GST_DEBUG_CATEGORY_INIT(softrkvpass_debug, "softrkvpass", 0,
                            "AC-3 / E-AC-3 to IEC 61937 bursts");
    gst_softrkv_log_route(softrkvpass_debug);

    gobject_class->set_property = gst_softrkv_pass_set_property;
    gobject_class->get_property = gst_softrkv_pass_get_property;
    gobject_class->finalize = gst_softrkv_pass_finalize;

    g_object_class_install_property(
        gobject_class, PROP_MODE,
        g_param_spec_enum(
            "mode", "Mode",
            "What the library puts out per period (its digital_raw)",
            GST_TYPE_SOFTRKV_PASS_MODE, DEFAULT_MODE,
            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                GST_PARAM_MUTABLE_READY));
    g_object_class_install_property(
        gobject_class, PROP_PCM,
        g_param_spec_boolean(
            "pcm", "PCM",
            "Put out the library's PCM silence at the stream rate instead of "
            "the bursts, for a sink that must stay PCM",
            DEFAULT_PCM,
            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                GST_PARAM_MUTABLE_READY));

    g_object_class_install_property(
        gobject_class, PROP_CODECS,
        g_param_spec_enum(
            "codecs", "Codecs",
            "What the link takes: ac3+eac3 (HDMI), or ac3 (optical S/PDIF), "
            "where an E-AC-3 stream leaves as the AC-3 bursts of its core",
            GST_TYPE_SOFTRKV_PASS_CODECS, DEFAULT_CODECS,
            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                GST_PARAM_MUTABLE_READY));

    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "AC-3 / E-AC-3 to IEC 61937 bursts",
        /* Neither a decoder, an encoder nor a payloader: see the section
         * above for why. */
        "Filter/Converter/Audio",
        "Packs AC-3 and E-AC-3 frames into IEC 61937 data bursts, carried "
        "as 16-bit stereo PCM for S/PDIF and HDMI outputs; not audio to "
        "process",
        "softrkv maintainers <maintainers@users.noreply.c-seed-ba9d7b0b."
        "example>");
    gst_type_mark_as_plugin_api(GST_TYPE_SOFTRKV_PASS_MODE, 0);
    gst_type_mark_as_plugin_api(GST_TYPE_SOFTRKV_PASS_CODECS, 0);

    decoder_class->start = GST_DEBUG_FUNCPTR(gst_softrkv_pass_start);
    decoder_class->stop = GST_DEBUG_FUNCPTR(gst_softrkv_pass_stop);
    decoder_class->set_format = GST_DEBUG_FUNCPTR(gst_softrkv_pass_set_format);
    decoder_class->parse = GST_DEBUG_FUNCPTR(gst_softrkv_pass_parse);
    decoder_class->handle_frame =
        GST_DEBUG_FUNCPTR(gst_softrkv_pass_handle_frame);
    decoder_class->flush = GST_DEBUG_FUNCPTR(gst_softrkv_pass_flush);
    decoder_class->pre_push = GST_DEBUG_FUNCPTR(gst_softrkv_pass_pre_push);
    decoder_class->sink_event = GST_DEBUG_FUNCPTR(gst_softrkv_pass_sink_event);
    decoder_class->src_query = GST_DEBUG_FUNCPTR(gst_softrkv_pass_src_query);
    decoder_class->getcaps = GST_DEBUG_FUNCPTR(gst_softrkv_pass_getcaps);
}

static void gst_softrkv_pass_init(GstSoftrkvPass *self)
{
    GstAudioDecoder *dec = GST_AUDIO_DECODER(self);
    /* Any caps of the template are taken, so that a stream downstream
     * cannot carry meets this element's own error. */
    gst_audio_decoder_set_use_default_pad_acceptcaps(dec, TRUE);
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_DECODER_SINK_PAD(dec));
    self->mode = DEFAULT_MODE;
    self->pcm = DEFAULT_PCM;
    self->codecs = DEFAULT_CODECS;
    self->link_codecs = codec_set_of(DEFAULT_CODECS);
    self->pcm_scratch = g_malloc0(SOFTRKV_PCM_PERIOD_SIZE);
    self->raw_scratch = g_malloc0(SOFTRKV_MAX_RAW_SIZE);
    self->handle = NULL;
    self->out_buf = NULL;
    reset_stream(self);
}

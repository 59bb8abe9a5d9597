#include "gstsoftrkvpass.h"

#include <gst/audio/audio.h>
#include <stdlib.h>
#include <string.h>

GST_DEBUG_CATEGORY_STATIC(softrkv_debug);
#define GST_CAT_DEFAULT softrkv_debug

#define DEFAULT_MODE SOFTRKV_MODE_AC3_EAC3
#define DEFAULT_PCM FALSE
/* Latency answered before the caps give a rate: one period at 32 kHz, the
 * longest of the full rates. */
#define FALLBACK_LATENCY_RATE 32000

enum { PROP_0, PROP_MODE, PROP_PCM };

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-ac3, framed = (boolean) true, "
                    "alignment = (string) frame; "
                    "audio/x-eac3, framed = (boolean) true, "
                    "alignment = (string) frame"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, "
                    "layout = (string) interleaved, channels = (int) 2, "
                    "rate = (int) [ 1, MAX ]"));

G_DEFINE_TYPE(GstSoftrkvPass, gst_softrkv_pass, GST_TYPE_ELEMENT)

/* ---- Frame headers --------------------------------------------------------
 * Just enough of the header to know which frames can close a period and
 * which of them opened one, read in either byte order as the library does. */

typedef struct {
    gboolean eac3;
    gboolean can_close; /* AC-3, or independent E-AC-3 substream 0 */
    gint blocks;        /* audio blocks of 256 samples */
    gsize sync;         /* offset of the sync word in the chunk */
} FrameFacts;

/* Audio blocks per E-AC-3 frame by numblkscod. */
static const gint eac3_blocks_by_numblkscod[4] = {1, 2, 3, 6};

/* Byte k of the frame in bitstream order. */
static guint8 frame_byte(const guint8 *frame, gboolean swapped, gsize k)
{
    return frame[swapped ? (k ^ 1u) : k];
}

static gboolean read_frame_facts(const guint8 *data, gsize size,
                                 FrameFacts *facts)
{
    for (gsize i = 0; i + 1 < size; i++) {
        const gboolean bitstream = data[i] == 0x0B && data[i + 1] == 0x77;
        const gboolean swapped = data[i] == 0x77 && data[i + 1] == 0x0B;
        if (!bitstream && !swapped)
            continue;
        /* The library reads a frame only with 8 bytes behind its sync. */
        if (size - i < 10)
            return FALSE;
        const guint8 *frame = data + i;
        const guint bsid = frame_byte(frame, swapped, 5) >> 3;
        if (bsid > 16)
            return FALSE;
        facts->sync = i;
        facts->eac3 = bsid > 10;
        if (!facts->eac3) {
            facts->can_close = TRUE;
            facts->blocks = 6;
            return TRUE;
        }
        const guint8 b2 = frame_byte(frame, swapped, 2);
        const guint8 b4 = frame_byte(frame, swapped, 4);
        const guint strmtyp = b2 >> 6;
        const guint substreamid = (b2 >> 3) & 7u;
        const guint fscod = b4 >> 6;
        const guint numblkscod = (b4 >> 4) & 3u;
        facts->can_close = strmtyp == 0 && substreamid == 0;
        facts->blocks = fscod == 3 ? 6 : eac3_blocks_by_numblkscod[numblkscod];
        return TRUE;
    }
    return FALSE;
}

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
    self->period_pts = GST_CLOCK_TIME_NONE;
    self->period_discont = FALSE;
}

static gboolean create_instance(GstSoftrkvPass *self)
{
    GST_OBJECT_LOCK(self);
    self->instance_mode = self->mode;
    self->instance_pcm = self->pcm;
    GST_OBJECT_UNLOCK(self);
    if (ddp_decoder_init(NULL, self->instance_mode, &self->handle) != 0) {
        self->handle = NULL;
        return FALSE;
    }
    self->closing_len = 0;
    self->period_pts = GST_CLOCK_TIME_NONE;
    self->discont = TRUE;
    GST_DEBUG_OBJECT(self, "new instance, mode %d%s", self->instance_mode,
                     self->instance_pcm ? ", PCM output" : "");
    return TRUE;
}

/* Bytes of one period on the source pad at out_rate for a stream at rate. */
static gsize period_bytes(gint out_rate, gint rate)
{
    return (gsize)gst_util_uint64_scale_int(SOFTRKV_PCM_PERIOD_SIZE, out_rate,
                                            rate);
}

static GstClockTime period_duration(gint rate)
{
    return gst_util_uint64_scale_int_round(SOFTRKV_PERIOD_SAMPLES, GST_SECOND,
                                           rate);
}

/* The source rate the sink caps lead to before any period is seen: four
 * times the stream rate for E-AC-3 bursts, the stream rate otherwise. */
static gint expected_out_rate(GstSoftrkvPass *self)
{
    GST_OBJECT_LOCK(self);
    const gboolean bursts_eac3 =
        self->eac3 && !self->pcm && self->mode == SOFTRKV_MODE_AC3_EAC3;
    GST_OBJECT_UNLOCK(self);
    return bursts_eac3 ? self->rate * 4 : self->rate;
}

static gboolean set_out_rate(GstSoftrkvPass *self, gint out_rate)
{
    if (out_rate == self->out_rate)
        return TRUE;
    GstAudioInfo info;
    gst_audio_info_init(&info);
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, out_rate, 2, NULL);
    GstCaps *caps = gst_audio_info_to_caps(&info);
    GST_DEBUG_OBJECT(self, "source caps %" GST_PTR_FORMAT, (void *)caps);
    const gboolean ok =
        gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    if (ok)
        self->out_rate = out_rate;
    return ok;
}

/* ---- Output -------------------------------------------------------------- */

static GstFlowReturn push_bytes(GstSoftrkvPass *self, const guint8 *data,
                                gsize size, gint out_rate, gint rate,
                                GstClockTime pts)
{
    if (!set_out_rate(self, out_rate)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (NULL),
                          ("downstream refused 2 channels at %d Hz", out_rate));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstBuffer *out = gst_buffer_new_allocate(NULL, size, NULL);
    if (!out)
        return GST_FLOW_ERROR;
    if (data)
        gst_buffer_fill(out, 0, data, size);
    else
        gst_buffer_memset(out, 0, 0, size);

    if (!GST_CLOCK_TIME_IS_VALID(pts))
        pts = self->next_pts; /* no timestamp: follow on from the last */
    const GstClockTime duration = period_duration(rate);
    GST_BUFFER_PTS(out) = pts;
    GST_BUFFER_DURATION(out) = duration;
    /* A timestamp that does not follow on from the last buffer (a frame
     * lost upstream or refused) is a discontinuity too; half a period
     * absorbs the rounding of container timestamps. */
    const gboolean jumped =
        GST_CLOCK_TIME_IS_VALID(pts) &&
        GST_CLOCK_TIME_IS_VALID(self->next_pts) &&
        (pts > self->next_pts ? pts - self->next_pts : self->next_pts - pts) >
            duration / 2;
    if (self->discont || jumped) {
        GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
        self->discont = FALSE;
    }
    self->next_pts =
        GST_CLOCK_TIME_IS_VALID(pts) ? pts + duration : GST_CLOCK_TIME_NONE;
    GST_LOG_OBJECT(self,
                   "period of %" G_GSIZE_FORMAT
                   " bytes at %d Hz, pts %" GST_TIME_FORMAT,
                   size, out_rate, GST_TIME_ARGS(pts));
    return gst_pad_push(self->srcpad, out);
}

/* One period the library delivered: its burst, or its PCM silence when the
 * element outputs PCM or the mode gives no burst. A period whose frames were
 * lost (the library found its frame store emptied) leaves as zeros of the
 * burst length, so the output keeps its pace. */
static GstFlowReturn push_period(GstSoftrkvPass *self, gint32 pcm_size,
                                 const struct pcm_out_info *info,
                                 gint32 raw_size)
{
    const GstClockTime pts = self->period_pts;
    if (self->period_discont) {
        self->discont = TRUE;
        self->period_discont = FALSE;
    }
    const gint rate =
        info->sample_rate > 0 ? (gint)info->sample_rate : self->rate;
    if (rate <= 0) {
        GST_ELEMENT_WARNING(self, STREAM, FORMAT, (NULL),
                            ("period without a sampling rate dropped"));
        return GST_FLOW_OK;
    }
    if (self->instance_pcm)
        return push_bytes(self, self->pcm_buf, (gsize)pcm_size, rate, rate,
                          pts);
    if (raw_size > 0) {
        const gint out_rate = (gint)gst_util_uint64_scale_int(
            rate, raw_size, SOFTRKV_PCM_PERIOD_SIZE);
        return push_bytes(self, self->raw_buf, (gsize)raw_size, out_rate, rate,
                          pts);
    }
    /* No raw area: the mode gives none for this kind, or the frames of the
     * period were lost. Silence at the rate already in use. */
    const gint out_rate =
        self->out_rate > 0 ? self->out_rate : expected_out_rate(self);
    if (out_rate <= 0)
        return GST_FLOW_OK;
    return push_bytes(self, NULL, period_bytes(out_rate, rate), out_rate, rate,
                      pts);
}

/* Hands one chunk to the library. The consumed counter is per call, so a
 * long stream cannot overflow it. */
static gint32 process_chunk(GstSoftrkvPass *self, const guint8 *data,
                            gsize size, gint32 *pcm_size,
                            struct pcm_out_info *info, gint32 *raw_size)
{
    gint32 used = 0;
    *pcm_size = 0;
    *raw_size = 0;
    memset(info, 0, sizeof *info);
    return ddp_decoder_process(data, (int32_t)size, &used, self->eac3 ? 1 : 0,
                               self->pcm_buf, pcm_size, info, self->raw_buf,
                               raw_size, self->handle);
}

/* Delivers the pending period and drops the instance. The library emits a
 * period only when a frame that closes it arrives, so it is handed the
 * header of the last frame that could close one, whose bsmod and rate the
 * period then carries. An E-AC-3 period short of six blocks has no end and
 * is not delivered. */
static GstFlowReturn drain(GstSoftrkvPass *self)
{
    GstFlowReturn flow = GST_FLOW_OK;
    if (self->handle && self->closing_len > 0) {
        gint32 pcm_size, raw_size;
        struct pcm_out_info info;
        const gint32 status =
            process_chunk(self, self->closing_header, self->closing_len,
                          &pcm_size, &info, &raw_size);
        if (status == SOFTRKV_STATUS_OK)
            flow = push_period(self, pcm_size, &info, raw_size);
        else
            GST_DEBUG_OBJECT(self, "nothing pending (status %d)", status);
    }
    drop_instance(self);
    return flow;
}

/* ---- Streaming ----------------------------------------------------------- */

static GstFlowReturn take_chunk(GstSoftrkvPass *self, const guint8 *data,
                                gsize size, GstClockTime pts, gboolean discont)
{
    if (!self->handle && !create_instance(self)) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, (NULL),
                          ("the library could not create an instance"));
        return GST_FLOW_ERROR;
    }

    FrameFacts facts = {0};
    const gboolean have_facts = read_frame_facts(data, size, &facts);
    gint32 pcm_size, raw_size;
    struct pcm_out_info info;
    const gint32 status =
        process_chunk(self, data, size, &pcm_size, &info, &raw_size);

    GstFlowReturn flow = GST_FLOW_OK;
    switch (status) {
    case SOFTRKV_STATUS_OK:
        flow = push_period(self, pcm_size, &info, raw_size);
        break;
    case SOFTRKV_STATUS_NOT_READY:
        break;
    case SOFTRKV_STATUS_NO_FRAME:
        GST_ELEMENT_WARNING(self, STREAM, DECODE, (NULL),
                            ("the library found no usable frame in a chunk "
                             "of %" G_GSIZE_FORMAT " bytes; dropped",
                             size));
        self->discont = TRUE;
        return GST_FLOW_OK;
    default:
        GST_ELEMENT_ERROR(
            self, STREAM, FAILED, (NULL),
            ("the library failed on a chunk (status %d)", status));
        return GST_FLOW_ERROR;
    }

    /* Data was lost before this frame: the period it belongs to (the
     * pending one) is the discontinuity. */
    if (discont)
        self->period_discont = TRUE;
    if (have_facts && facts.can_close) {
        /* A frame whose blocks restart the count opened a period. */
        if (self->handle->sumblks == facts.blocks)
            self->period_pts = pts;
        self->closing_len = MIN(size - facts.sync, sizeof self->closing_header);
        memcpy(self->closing_header, data + facts.sync, self->closing_len);
    }
    return flow;
}

static GstFlowReturn gst_softrkv_pass_chain(GstPad *pad, GstObject *parent,
                                            GstBuffer *buf)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(parent);
    (void)pad;

    if (!self->have_caps) {
        gst_buffer_unref(buf);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (NULL),
                          ("data before caps"));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ)) {
        gst_buffer_unref(buf);
        GST_ELEMENT_ERROR(self, RESOURCE, READ, (NULL),
                          ("cannot map an input buffer"));
        return GST_FLOW_ERROR;
    }
    GstFlowReturn flow = GST_FLOW_OK;
    if (map.size > SOFTRKV_INPUT_BUFFER_SIZE) {
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, (NULL),
                          ("a chunk of %" G_GSIZE_FORMAT " bytes is over the "
                           "library's %d-byte input buffer",
                           map.size, SOFTRKV_INPUT_BUFFER_SIZE));
        flow = GST_FLOW_ERROR;
    } else if (map.size > 0) {
        flow = take_chunk(self, map.data, map.size, GST_BUFFER_PTS(buf),
                          GST_BUFFER_IS_DISCONT(buf));
    }
    gst_buffer_unmap(buf, &map);
    gst_buffer_unref(buf);
    return flow;
}

static gboolean handle_caps(GstSoftrkvPass *self, GstCaps *caps)
{
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const gboolean eac3 = gst_structure_has_name(s, "audio/x-eac3");
    gint rate = 0;
    if (!gst_structure_get_int(s, "rate", &rate) || rate < 0)
        rate = 0;
    GST_DEBUG_OBJECT(self, "sink caps %" GST_PTR_FORMAT, (void *)caps);

    const gboolean changed =
        !self->have_caps || eac3 != self->eac3 || rate != self->rate;
    if (changed) {
        /* Another kind or rate: the old stream's last period, then a new
         * instance for the new one. */
        drain(self);
        self->have_caps = TRUE;
        self->eac3 = eac3;
        GST_OBJECT_LOCK(self); /* the latency query reads it */
        self->rate = rate;
        GST_OBJECT_UNLOCK(self);
    }
    /* Source caps ahead of the segment: for new caps, and again for a new
     * stream. */
    if (rate > 0 && (changed || self->out_rate == 0) &&
        !set_out_rate(self, expected_out_rate(self)))
        return FALSE;
    return TRUE;
}

/* Zero periods at the rate in use over the gap, so the sink's clock and the
 * receiver's lock hold. The pending period goes first. */
static GstFlowReturn fill_gap(GstSoftrkvPass *self, GstEvent *event)
{
    GstClockTime ts, duration;
    gst_event_parse_gap(event, &ts, &duration);
    GstFlowReturn flow = drain(self);
    if (flow != GST_FLOW_OK)
        return flow;
    const gint rate = self->rate;
    const gint out_rate = self->out_rate;
    if (rate <= 0 || out_rate <= 0 || !GST_CLOCK_TIME_IS_VALID(ts) ||
        !GST_CLOCK_TIME_IS_VALID(duration))
        return gst_pad_push_event(self->srcpad, gst_event_ref(event))
                   ? GST_FLOW_OK
                   : GST_FLOW_ERROR;

    const guint64 periods = gst_util_uint64_scale_round(
        duration, (guint64)rate, (guint64)SOFTRKV_PERIOD_SAMPLES * GST_SECOND);
    GST_DEBUG_OBJECT(
        self, "gap of %" GST_TIME_FORMAT ": %" G_GUINT64_FORMAT " zero periods",
        GST_TIME_ARGS(duration), periods);
    const gsize bytes = period_bytes(out_rate, rate);
    for (guint64 k = 0; k < periods && flow == GST_FLOW_OK; k++) {
        const GstClockTime pts =
            ts + gst_util_uint64_scale_int(k * SOFTRKV_PERIOD_SAMPLES,
                                           GST_SECOND, rate);
        flow = push_bytes(self, NULL, bytes, out_rate, rate, pts);
    }
    return flow;
}

static gboolean gst_softrkv_pass_sink_event(GstPad *pad, GstObject *parent,
                                            GstEvent *event)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(parent);
    gboolean ok = TRUE;

    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
        GstCaps *caps;
        gst_event_parse_caps(event, &caps);
        ok = handle_caps(self, caps);
        gst_event_unref(event);
        return ok;
    }
    case GST_EVENT_STREAM_START:
        drain(self);
        self->out_rate = 0; /* the new stream gets its caps again */
        break;
    case GST_EVENT_EOS:
        drain(self);
        break;
    case GST_EVENT_FLUSH_STOP:
        drop_instance(self); /* flushed data is not delivered */
        self->next_pts = GST_CLOCK_TIME_NONE;
        break;
    case GST_EVENT_GAP: {
        const GstFlowReturn flow = fill_gap(self, event);
        gst_event_unref(event);
        return flow == GST_FLOW_OK || flow == GST_FLOW_FLUSHING;
    }
    default:
        break;
    }
    return gst_pad_event_default(pad, parent, event);
}

static gboolean gst_softrkv_pass_src_query(GstPad *pad, GstObject *parent,
                                           GstQuery *query)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(parent);

    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return gst_pad_query_default(pad, parent, query);
    if (!gst_pad_peer_query(self->sinkpad, query))
        return FALSE;
    /* The library holds each period until the frame after it arrives. */
    gboolean live;
    GstClockTime min, max;
    gst_query_parse_latency(query, &live, &min, &max);
    GST_OBJECT_LOCK(self);
    const gint rate = self->rate > 0 ? self->rate : FALLBACK_LATENCY_RATE;
    GST_OBJECT_UNLOCK(self);
    const GstClockTime ours = period_duration(rate);
    min += ours;
    if (GST_CLOCK_TIME_IS_VALID(max))
        max += ours;
    GST_DEBUG_OBJECT(
        self, "latency: ours %" GST_TIME_FORMAT ", total min %" GST_TIME_FORMAT,
        GST_TIME_ARGS(ours), GST_TIME_ARGS(min));
    gst_query_set_latency(query, live, min, max);
    return TRUE;
}

static void reset_stream(GstSoftrkvPass *self)
{
    drop_instance(self);
    self->have_caps = FALSE;
    self->eac3 = FALSE;
    GST_OBJECT_LOCK(self);
    self->rate = 0;
    GST_OBJECT_UNLOCK(self);
    self->out_rate = 0;
    self->next_pts = GST_CLOCK_TIME_NONE;
    self->discont = TRUE;
}

static GstStateChangeReturn
gst_softrkv_pass_change_state(GstElement *element, GstStateChange transition)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(element);

    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        reset_stream(self);
    const GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(gst_softrkv_pass_parent_class)
            ->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        reset_stream(self); /* streaming has stopped: no drain */
    return ret;
}

/* ---- GObject ------------------------------------------------------------- */

static void gst_softrkv_pass_set_property(GObject *object, guint prop_id,
                                          const GValue *value,
                                          GParamSpec *pspec)
{
    GstSoftrkvPass *self = GST_SOFTRKV_PASS(object);
    GST_OBJECT_LOCK(self);
    switch (prop_id) {
    case PROP_MODE:
        self->mode = g_value_get_int(value);
        break;
    case PROP_PCM:
        self->pcm = g_value_get_boolean(value);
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
        g_value_set_int(value, self->mode);
        break;
    case PROP_PCM:
        g_value_set_boolean(value, self->pcm);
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
    g_free(self->pcm_buf);
    g_free(self->raw_buf);
    G_OBJECT_CLASS(gst_softrkv_pass_parent_class)->finalize(object);
}

static void gst_softrkv_pass_class_init(GstSoftrkvPassClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);

    GST_DEBUG_CATEGORY_INIT(softrkv_debug, "softrkv", 0,
                            "AC-3 / E-AC-3 pass-through to IEC 61937");

    gobject_class->set_property = gst_softrkv_pass_set_property;
    gobject_class->get_property = gst_softrkv_pass_get_property;
    gobject_class->finalize = gst_softrkv_pass_finalize;

    g_object_class_install_property(
        gobject_class, PROP_MODE,
        g_param_spec_int(
            "mode", "Mode",
            "The library's pass-through mode (digital_raw): 0 PCM silence "
            "only, 1 AC-3 bursts (E-AC-3: zero periods), 2 AC-3 and E-AC-3 "
            "bursts, other values AC-3 bursts only. Taken when an instance "
            "is created",
            0, G_MAXINT32, DEFAULT_MODE,
            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                GST_PARAM_MUTABLE_READY));
    g_object_class_install_property(
        gobject_class, PROP_PCM,
        g_param_spec_boolean(
            "pcm", "PCM",
            "Output the library's PCM silence at the stream rate instead of "
            "the bursts, for a sink that must stay PCM. Taken when an "
            "instance is created",
            DEFAULT_PCM,
            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                GST_PARAM_MUTABLE_READY));

    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "softrkv pass-through", "Filter/Converter/Audio",
        "Packs AC-3 / E-AC-3 frames into IEC 61937 bursts carried as 16-bit "
        "stereo PCM, for S/PDIF and HDMI outputs",
        "softrkv");
    element_class->change_state = gst_softrkv_pass_change_state;
}

static void gst_softrkv_pass_init(GstSoftrkvPass *self)
{
    self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
    gst_pad_set_chain_function(self->sinkpad, gst_softrkv_pass_chain);
    gst_pad_set_event_function(self->sinkpad, gst_softrkv_pass_sink_event);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

    self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
    gst_pad_set_query_function(self->srcpad, gst_softrkv_pass_src_query);
    gst_pad_use_fixed_caps(self->srcpad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);

    self->mode = DEFAULT_MODE;
    self->pcm = DEFAULT_PCM;
    self->pcm_buf = g_malloc0(SOFTRKV_PCM_PERIOD_SIZE);
    self->raw_buf = g_malloc0(SOFTRKV_MAX_RAW_SIZE);
    self->handle = NULL;
    reset_stream(self);
}

gboolean gst_softrkv_pass_register(GstPlugin *plugin)
{
    return gst_element_register(plugin, "softrkvpass", GST_RANK_NONE,
                                GST_TYPE_SOFTRKV_PASS);
}

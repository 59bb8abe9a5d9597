/* softrkvpass in a GstHarness: which frames leave in which burst, with
 * which timestamps, caps and flags; instance changes at caps changes,
 * flushes and gaps; the end of stream; errors and properties. The element is
 * linked in and registered statically, so the test needs no plugin path and
 * runs as it is under the sanitizers. */
#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "gstsoftrkvpass.h"
#include "softrkv.h"
#if SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
#include <android/log.h>
#endif

/* Caps of framed AC-3 ("ac3") or E-AC-3 ("eac3") as a parser sets them. */
#define FRAMED_CAPS(kind, rate, channels)                                      \
    "audio/x-" #kind ", framed=(boolean)true, alignment=(string)frame, "       \
    "rate=(int)" #rate ", channels=(int)" #channels
#define AC3_CAPS_48K FRAMED_CAPS(ac3, 48000, 2)
#define AC3_CAPS_44K FRAMED_CAPS(ac3, 44100, 2)
#define EAC3_CAPS_48K FRAMED_CAPS(eac3, 48000, 6)
#define MS (GST_MSECOND)
#define PERIOD_48K (32 * MS)

#define AC3_FRAME_BYTES 256
#define EAC3_FRAME_BYTES 128

/* ---- Frames ---------------------------------------------------------------
 * Headers carry the fields the element and the library read; the rest is a
 * pattern of the frame's sequence number, so a burst shows which frames it
 * holds. */

static void swap_words(guint8 *p, gsize n)
{
    for (gsize i = 0; i + 1 < n; i += 2) {
        const guint8 t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

static void fill_payload(guint8 *p, gsize from, gsize n, guint seq)
{
    for (gsize i = from; i < n; i++)
        p[i] = (guint8)(seq * 31u + i);
}

static GstBuffer *frame_buffer(guint8 *bytes, gsize n, gboolean swapped,
                               GstClockTime pts)
{
    if (swapped)
        swap_words(bytes, n);
    GstBuffer *buf = gst_buffer_new_memdup(bytes, n);
    GST_BUFFER_PTS(buf) = pts;
    return buf;
}

/* An AC-3 frame: bsid 8, acmod 2 (stereo), frmsizecod 8 (64 kbit/s), as
 * long as its header says: 256 bytes at 48 kHz, 278 at 44.1, 384 at 32. */
static GstBuffer *ac3_frame(guint fscod, guint bsmod, guint seq,
                            gboolean swapped, GstClockTime pts)
{
    static const gsize bytes_of_fscod[3] = {AC3_FRAME_BYTES, 278, 384};
    guint8 f[384];
    const gsize n = bytes_of_fscod[fscod];
    fill_payload(f, 0, n, seq);
    f[0] = 0x0B;
    f[1] = 0x77;
    f[4] = (guint8)(fscod << 6 | 0x08);
    f[5] = (guint8)(8u << 3 | bsmod);
    f[6] = (guint8)(2u << 5);
    return frame_buffer(f, n, swapped, pts);
}

/* An E-AC-3 frame: bsid 16, 48 kHz. */
static GstBuffer *eac3_frame(guint strmtyp, guint substreamid, guint numblkscod,
                             guint seq, GstClockTime pts)
{
    guint8 f[EAC3_FRAME_BYTES];
    fill_payload(f, 0, sizeof f, seq);
    f[0] = 0x0B;
    f[1] = 0x77;
    f[2] = (guint8)(strmtyp << 6 | substreamid << 3);
    f[3] = EAC3_FRAME_BYTES / 2 - 1; /* frmsiz */
    f[4] = (guint8)(numblkscod << 4 | 7u << 1);
    f[5] = (guint8)(16u << 3);
    return frame_buffer(f, sizeof f, FALSE, pts);
}

/* ---- What leaves the element ----------------------------------------------
 * A probe writes one word per event or buffer on the source pad:
 * "caps:<rate>", "eos", and for buffers "<kind>@<pts in ms>" with "!" after
 * the kind when the buffer is a discontinuity. Kinds: "ac3" / "eac3" for a
 * burst of that data type, "zero" for a period of zeros; anything else is
 * "other". Buffers without a timestamp show "@none". */

typedef struct {
    GString *trace;
    gboolean segments; /* also "seg:<start in ms>" and "done" (SEGMENT_DONE) */
} Trace;

static const char *buffer_kind(GstBuffer *buf)
{
    GstMapInfo map;
    const char *kind = "other";
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return kind;
    gboolean zero = TRUE;
    for (gsize i = 0; i < map.size && zero; i++)
        zero = map.data[i] == 0;
    if (zero)
        kind = "zero";
    else if (map.size >= 8 && map.data[0] == 0x72 && map.data[1] == 0xF8 &&
             map.data[2] == 0x1F && map.data[3] == 0x4E)
        kind = map.data[4] == 1 && map.size == 6144     ? "ac3"
               : map.data[4] == 21 && map.size == 24576 ? "eac3"
                                                        : "other";
    gst_buffer_unmap(buf, &map);
    return kind;
}

static GstPadProbeReturn record(GstPad *pad, GstPadProbeInfo *info,
                                gpointer user_data)
{
    Trace *t = user_data;
    (void)pad;
    if (t->trace->len > 0)
        g_string_append_c(t->trace, ' ');
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buf = GST_PAD_PROBE_INFO_BUFFER(info);
        g_string_append(t->trace, buffer_kind(buf));
        if (GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DISCONT))
            g_string_append_c(t->trace, '!');
        if (GST_BUFFER_PTS_IS_VALID(buf))
            g_string_append_printf(
                t->trace, "@%" G_GUINT64_FORMAT,
                (guint64)(GST_BUFFER_PTS(buf) / GST_MSECOND));
        else
            g_string_append(t->trace, "@none");
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps *caps;
        gint rate = 0;
        gst_event_parse_caps(event, &caps);
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
        g_string_append_printf(t->trace, "caps:%d", rate);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        g_string_append(t->trace, "eos");
    } else if (t->segments && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment *segment;
        gst_event_parse_segment(event, &segment);
        g_string_append_printf(t->trace, "seg:%" G_GUINT64_FORMAT,
                               (guint64)(segment->start / GST_MSECOND));
    } else if (t->segments && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT_DONE) {
        g_string_append(t->trace, "done");
    } else {
        /* Other events are not part of the trace. */
        if (t->trace->len > 0)
            g_string_truncate(t->trace, t->trace->len - 1);
    }
    return GST_PAD_PROBE_OK;
}

/* The element with properties set before it plays (mode, pcm and codecs
 * are refused once it runs); NULL-terminated name, value pairs. */
static GstHarness *harness_new_set(const char *caps, Trace *t,
                                   const char *first, ...)
{
    GstElement *e = gst_element_factory_make("softrkvpass", NULL);
    va_list args;
    va_start(args, first);
    g_object_set_valist(G_OBJECT(e), first, args);
    va_end(args);
    GstHarness *h = gst_harness_new_with_element(e, "sink", "src");
    gst_object_unref(e);
    t->trace = g_string_new(NULL);
    t->segments = FALSE;
    GstPad *src = gst_element_get_static_pad(h->element, "src");
    gst_pad_add_probe(
        src, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        record, t, NULL);
    gst_object_unref(src);
    if (caps)
        gst_harness_set_src_caps_str(h, caps);
    return h;
}

static GstHarness *harness_new_with(const char *caps, Trace *t, gint mode,
                                    gboolean pcm)
{
    return harness_new_set(caps, t, "mode", mode, "pcm", pcm, NULL);
}

static GstHarness *harness_new(const char *caps, Trace *t)
{
    return harness_new_with(caps, t, 2, FALSE);
}

static void harness_free(GstHarness *h, Trace *t)
{
    gst_harness_teardown(h);
    g_string_free(t->trace, TRUE);
}

static void push_ok(GstHarness *h, GstBuffer *buf)
{
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
}

/* Caps alone, as a parser sends a change (no segment after them). */
static void push_caps(GstHarness *h, const char *str)
{
    GstCaps *caps = gst_caps_from_string(str);
    fail_unless(gst_harness_push_event(h, gst_event_new_caps(caps)));
    gst_caps_unref(caps);
}

static void push_eos(GstHarness *h)
{
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
}

/* EOS, then the whole trace; a macro, so that a failure names the test's
 * line. */
#define EXPECT_TRACE_AT_EOS(h, t, want)                                        \
    do {                                                                       \
        push_eos(h);                                                           \
        fail_unless_equals_string((t)->trace->str, (want));                    \
    } while (0)

/* Frames first .. first + n - 1, frame k stamped at period k: AC-3 at
 * 48 kHz, or six-block E-AC-3. */
static void push_periods(GstHarness *h, gboolean eac3, guint first, guint n)
{
    for (guint k = first; k < first + n; k++)
        push_ok(h, eac3 ? eac3_frame(0, 0, 3, k, k * PERIOD_48K)
                        : ac3_frame(0, 0, k, FALSE, k * PERIOD_48K));
}

/* A time segment from 0, as after a stream start or a flush. */
static void push_time_segment(GstHarness *h)
{
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    fail_unless(gst_harness_push_event(h, gst_event_new_segment(&segment)));
}

/* Expected payload of a burst: the frames, each word-swapped, one after
 * the other; zeros after them to the end of the period. */
static void check_burst_payload(GstBuffer *buf, guint data_type, guint bsmod,
                                guint pd, GstBuffer **frames, guint n)
{
    GstMapInfo map;
    fail_unless(gst_buffer_map(buf, &map, GST_MAP_READ));
    fail_unless_equals_int(map.data[4], data_type);
    fail_unless_equals_int(map.data[5], bsmod);
    fail_unless_equals_int(map.data[6] | map.data[7] << 8, pd);
    gsize at = 8;
    for (guint i = 0; i < n; i++) {
        GstMapInfo f;
        fail_unless(gst_buffer_map(frames[i], &f, GST_MAP_READ));
        guint8 *want = g_memdup2(f.data, f.size);
        swap_words(want, f.size);
        fail_unless(at + f.size <= map.size);
        fail_unless(memcmp(map.data + at, want, f.size) == 0,
                    "frame %u of the burst differs", i);
        at += f.size;
        g_free(want);
        gst_buffer_unmap(frames[i], &f);
    }
    for (; at < map.size; at++)
        fail_unless_equals_int(map.data[at], 0);
    gst_buffer_unmap(buf, &map);
}

static void unref_frames(GstBuffer **frames, guint n)
{
    for (guint i = 0; i < n; i++)
        gst_buffer_unref(frames[i]);
}

static void pull_burst(GstHarness *h, guint data_type, guint bsmod, guint pd,
                       GstBuffer **frames, guint n)
{
    GstBuffer *out = gst_harness_pull(h);
    check_burst_payload(out, data_type, bsmod, pd, frames, n);
    gst_buffer_unref(out);
}

static GstMessage *next_message(GstBus *bus, GstMessageType types)
{
    return gst_bus_pop_filtered(bus, types);
}

/* The element posted a message of `type` (dropped here); a macro, so that
 * a failure names the test's line. */
#define EXPECT_MESSAGE(bus, type, why)                                         \
    do {                                                                       \
        GstMessage *msg_ = next_message((bus), (type));                        \
        fail_unless(msg_ != NULL, why);                                        \
        gst_message_unref(msg_);                                               \
    } while (0)

/* A bus of the test's own on the element, for its messages. */
static GstBus *watch_bus(GstHarness *h)
{
    GstBus *bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    return bus;
}

static void unwatch_bus(GstHarness *h, GstBus *bus)
{
    gst_element_set_bus(h->element, NULL);
    gst_object_unref(bus);
}

/* 64 bytes with no frame in them: a chunk the library refuses. */
static GstBuffer *garbage_chunk(void)
{
    static const guint8 garbage[64] = {1, 2, 3};
    return gst_buffer_new_memdup(garbage, sizeof garbage);
}

/* ---- Periods and timestamps -----------------------------------------------
 */

/* Each AC-3 frame leaves as the burst of its own period when the next one
 * arrives, the last at EOS; timestamps and durations at each full rate. */
GST_START_TEST(ac3_frames_leave_one_period_late_and_the_last_at_eos)
{
    static const struct {
        guint fscod;
        gint rate;
        const char *caps;
        GstClockTime duration;
    } rates[] = {
        {0, 48000, AC3_CAPS_48K, 32000000},
        {1, 44100, AC3_CAPS_44K, 34829932},
        {2, 32000, FRAMED_CAPS(ac3, 32000, 2), 48000000},
    };
    for (guint r = 0; r < G_N_ELEMENTS(rates); r++) {
        Trace t;
        GstHarness *h = harness_new(rates[r].caps, &t);
        for (guint i = 0; i < 4; i++)
            push_ok(h, ac3_frame(rates[r].fscod, 0, i, FALSE,
                                 gst_util_uint64_scale(i * 1536, GST_SECOND,
                                                       rates[r].rate)));
        fail_unless_equals_int(gst_harness_buffers_in_queue(h), 3);
        push_eos(h);
        fail_unless_equals_int(gst_harness_buffers_in_queue(h), 4);
        for (guint i = 0; i < 4; i++) {
            GstBuffer *out = gst_harness_pull(h);
            fail_unless_equals_uint64(
                GST_BUFFER_PTS(out),
                gst_util_uint64_scale(i * 1536, GST_SECOND, rates[r].rate));
            fail_unless_equals_uint64(GST_BUFFER_DURATION(out),
                                      rates[r].duration);
            gst_buffer_unref(out);
        }
        gchar *want =
            g_strdup_printf("caps:%d ac3!@0 ac3@%u ac3@%u ac3@%u eos",
                            rates[r].rate, (guint)(rates[r].duration / MS),
                            (guint)(2 * rates[r].duration / MS),
                            (guint)(3 * rates[r].duration / MS));
        fail_unless_equals_string(t.trace->str, want);
        g_free(want);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* The burst holds exactly its period's frames, whichever byte order they
 * came in, with the frame's bsmod in Pc and the length in bits in Pd. */
GST_START_TEST(ac3_burst_holds_its_frame_in_either_byte_order)
{
    for (gboolean swapped = FALSE; swapped <= TRUE; swapped++) {
        Trace t;
        GstHarness *h = harness_new(AC3_CAPS_48K, &t);
        GstBuffer *first = ac3_frame(0, 5, 1, FALSE, 0);
        push_ok(h, ac3_frame(0, 5, 1, swapped, 0));
        push_ok(h, ac3_frame(0, 5, 2, swapped, PERIOD_48K));
        push_eos(h);
        pull_burst(h, 1, 5, AC3_FRAME_BYTES * 8, &first, 1);
        gst_buffer_unref(first);
        /* The last frame leaves at EOS, its own bsmod in Pc. */
        GstBuffer *last = ac3_frame(0, 5, 2, FALSE, 0);
        pull_burst(h, 1, 5, AC3_FRAME_BYTES * 8, &last, 1);
        gst_buffer_unref(last);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* One-block E-AC-3 frames: six to a burst at four times the rate, stamped
 * with the first frame of each six; a period short of six blocks at EOS has
 * no end and is not delivered. */
GST_START_TEST(eac3_one_block_frames_gather_six_to_a_burst)
{
    for (guint frames = 12; frames <= 13; frames++) {
        Trace t;
        GstHarness *h = harness_new(EAC3_CAPS_48K, &t);
        GstBuffer *sent[13];
        for (guint i = 0; i < frames; i++) {
            sent[i] = eac3_frame(0, 0, 0, i, i * PERIOD_48K / 6);
            push_ok(h, gst_buffer_ref(sent[i]));
        }
        EXPECT_TRACE_AT_EOS(h, &t, "caps:192000 eac3!@0 eac3@32 eos");
        for (guint p = 0; p < 2; p++) {
            GstBuffer *out = gst_harness_pull(h);
            fail_unless_equals_uint64(GST_BUFFER_DURATION(out), PERIOD_48K);
            check_burst_payload(out, 21, 0, 6 * EAC3_FRAME_BYTES, sent + 6 * p,
                                6);
            gst_buffer_unref(out);
        }
        unref_frames(sent, frames);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* Dependent frames and other substreams neither open nor close a period:
 * they leave inside the burst of the independent frame before them, and
 * the period keeps that frame's timestamp. */
GST_START_TEST(eac3_dependent_frames_ride_with_their_independent_frame)
{
    Trace t;
    GstHarness *h = harness_new(EAC3_CAPS_48K, &t);
    GstBuffer *sent[6];
    sent[0] = eac3_frame(0, 0, 3, 0, 0);
    sent[1] = eac3_frame(1, 0, 3, 1, 0);
    sent[2] = eac3_frame(0, 1, 3, 2, 0);
    sent[3] = eac3_frame(0, 0, 3, 3, PERIOD_48K);
    sent[4] = eac3_frame(1, 0, 3, 4, PERIOD_48K);
    sent[5] = eac3_frame(0, 0, 3, 5, 2 * PERIOD_48K);
    for (guint i = 0; i < 6; i++)
        push_ok(h, gst_buffer_ref(sent[i]));
    EXPECT_TRACE_AT_EOS(h, &t, "caps:192000 eac3!@0 eac3@32 eac3@64 eos");
    pull_burst(h, 21, 0, 3 * EAC3_FRAME_BYTES, sent, 3);
    pull_burst(h, 21, 0, 2 * EAC3_FRAME_BYTES, sent + 3, 2);
    unref_frames(sent, 6);
    harness_free(h, &t);
}
GST_END_TEST

/* Input timestamps that jump mark the period that follows the jump. */
GST_START_TEST(timestamp_jump_marks_a_discontinuity)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_ok(h, ac3_frame(0, 0, 0, FALSE, 0));
    push_ok(h, ac3_frame(0, 0, 1, FALSE, PERIOD_48K));
    push_ok(h, ac3_frame(0, 0, 2, FALSE, 5 * PERIOD_48K));
    push_ok(h, ac3_frame(0, 0, 3, FALSE, 6 * PERIOD_48K));
    /* Small rounding of container timestamps is no discontinuity. */
    push_ok(h, ac3_frame(0, 0, 4, FALSE, 7 * PERIOD_48K + MS));
    EXPECT_TRACE_AT_EOS(
        h, &t, "caps:48000 ac3!@0 ac3@32 ac3!@160 ac3@192 ac3@225 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* A frame marked as a discontinuity marks the period it belongs to, which
 * leaves one frame later. */
GST_START_TEST(discont_frame_marks_its_own_period)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    for (guint i = 0; i < 4; i++) {
        GstBuffer *buf = ac3_frame(0, 0, i, FALSE, i * PERIOD_48K);
        if (i == 2)
            GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        push_ok(h, buf);
    }
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3!@64 ac3@96 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* Frames without timestamps: periods timed on from the segment's start, one
 * period each. */
GST_START_TEST(untimed_frames_give_periods_timed_from_the_segment)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    for (guint i = 0; i < 3; i++)
        push_ok(h, ac3_frame(0, 0, i, FALSE, GST_CLOCK_TIME_NONE));
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3@64 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* ---- New instances ----------------------------------------------------------
 */

/* AC-3 then E-AC-3: the AC-3 stream's last period leaves before the new
 * caps, the E-AC-3 stream starts afresh at its own rate; a rate change does
 * the same. */
GST_START_TEST(caps_change_delivers_the_old_stream_and_starts_anew)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_periods(h, FALSE, 0, 3);
    gst_harness_set_src_caps_str(h, EAC3_CAPS_48K);
    push_periods(h, TRUE, 3, 2);
    gst_harness_set_src_caps_str(h, AC3_CAPS_44K);
    push_ok(h, ac3_frame(1, 0, 5, FALSE, 5 * PERIOD_48K));
    EXPECT_TRACE_AT_EOS(h, &t,
                        "caps:48000 ac3!@0 ac3@32 ac3@64 caps:192000 "
                        "eac3!@96 eac3@128 caps:44100 ac3!@160 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* Caps that change neither kind nor rate (here the channel count) keep the
 * stream going. */
GST_START_TEST(caps_with_the_same_kind_and_rate_keep_the_instance)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_ok(h, ac3_frame(0, 0, 0, FALSE, 0));
    push_caps(h, FRAMED_CAPS(ac3, 48000, 6));
    push_ok(h, ac3_frame(0, 0, 1, FALSE, PERIOD_48K));
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* A new stream (stream-start) delivers the old one's last period; its first
 * period is a discontinuity. */
GST_START_TEST(new_stream_delivers_the_old_stream)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_periods(h, FALSE, 0, 2);
    fail_unless(gst_harness_push_event(
        h, gst_event_new_stream_start("softrkv-test-second")));
    push_caps(h, AC3_CAPS_48K);
    push_time_segment(h);
    push_periods(h, FALSE, 2, 1);
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3!@64 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* A flush (seek) throws the pending period away: the first burst after it
 * holds the first frame after it, and is a discontinuity. */
GST_START_TEST(flush_discards_the_pending_period)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_periods(h, FALSE, 0, 2);
    gst_buffer_unref(gst_harness_pull(h)); /* frame 0, before the flush */
    fail_unless(gst_harness_push_event(h, gst_event_new_flush_start()));
    fail_unless(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
    push_time_segment(h);
    GstBuffer *after = ac3_frame(0, 0, 7, FALSE, 0);
    push_ok(h, ac3_frame(0, 0, 7, FALSE, 10 * PERIOD_48K));
    push_ok(h, ac3_frame(0, 0, 8, FALSE, 11 * PERIOD_48K));
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3!@320 ac3@352 eos");
    pull_burst(h, 1, 0, AC3_FRAME_BYTES * 8, &after, 1);
    gst_buffer_unref(after);
    harness_free(h, &t);
}
GST_END_TEST

/* A gap: the pending period first, then zero periods of the burst length
 * over the gap's duration; the frames after it start a new instance. */
GST_START_TEST(gap_delivers_the_pending_period_then_zero_periods)
{
    static const struct {
        const char *caps;
        gboolean eac3;
        const char *want;
        gsize zero_bytes;
    } cases[] = {
        {AC3_CAPS_48K, FALSE,
         "caps:48000 ac3!@0 ac3@32 zero@64 zero@96 zero@128 ac3!@160 eos",
         6144},
        {EAC3_CAPS_48K, TRUE,
         "caps:192000 eac3!@0 eac3@32 zero@64 zero@96 zero@128 eac3!@160 eos",
         24576},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h = harness_new(cases[c].caps, &t);
        push_periods(h, cases[c].eac3, 0, 2);
        fail_unless(gst_harness_push_event(
            h, gst_event_new_gap(2 * PERIOD_48K, 3 * PERIOD_48K)));
        push_periods(h, cases[c].eac3, 5, 1);
        EXPECT_TRACE_AT_EOS(h, &t, cases[c].want);
        for (guint i = 0; i < 2; i++)
            gst_buffer_unref(gst_harness_pull(h));
        GstBuffer *zero = gst_harness_pull(h);
        fail_unless_equals_uint64(gst_buffer_get_size(zero),
                                  cases[c].zero_bytes);
        fail_unless_equals_uint64(GST_BUFFER_DURATION(zero), PERIOD_48K);
        gst_buffer_unref(zero);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* ---- Errors ----------------------------------------------------------------
 */

/* A chunk the library refuses is dropped with a warning, and the stream
 * goes on; the period it broke leaves as zeros, marked. */
GST_START_TEST(refused_chunk_is_dropped_with_a_warning)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    GstBus *bus = watch_bus(h);
    push_periods(h, FALSE, 0, 2);
    GstBuffer *junk = garbage_chunk();
    GST_BUFFER_PTS(junk) = 2 * PERIOD_48K;
    push_ok(h, junk);
    EXPECT_MESSAGE(bus, GST_MESSAGE_WARNING, "no warning for a refused chunk");
    fail_unless(next_message(bus, GST_MESSAGE_ERROR) == NULL);
    push_periods(h, FALSE, 3, 2);
    /* The frames around it are whole: the burst after the gap it left is
     * marked. */
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3!@96 ac3@128 eos");
    fail_unless(next_message(bus, GST_MESSAGE_WARNING | GST_MESSAGE_ERROR) ==
                    NULL,
                "one message for one refusal");
    unwatch_bus(h, bus);
    harness_free(h, &t);
}
GST_END_TEST

/* A buffer over the library's input buffer is framed like any other: each
 * of its frames reaches the library alone. */
GST_START_TEST(buffer_over_the_input_buffer_is_framed)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    GstBus *bus = watch_bus(h);
    const guint n = SOFTRKV_INPUT_BUFFER_SIZE / AC3_FRAME_BYTES + 2;
    GstBuffer *big = gst_buffer_new();
    for (guint i = 0; i < n; i++)
        big = gst_buffer_append(big, ac3_frame(0, 0, i, FALSE, 0));
    fail_unless(gst_buffer_get_size(big) > SOFTRKV_INPUT_BUFFER_SIZE);
    GST_BUFFER_PTS(big) = 0;
    push_ok(h, big);
    push_eos(h);
    fail_unless_equals_int(gst_harness_buffers_in_queue(h), n);
    fail_unless(next_message(bus, GST_MESSAGE_WARNING | GST_MESSAGE_ERROR) ==
                NULL);
    unwatch_bus(h, bus);
    harness_free(h, &t);
}
GST_END_TEST

/* ---- Queries and properties ------------------------------------------------
 */

/* One period on top of what upstream reports. */
GST_START_TEST(latency_adds_one_period)
{
    static const struct {
        const char *caps;
        GstClockTime ours;
    } cases[] = {
        {AC3_CAPS_48K, 32000000},
        {AC3_CAPS_44K, 34829932},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h = harness_new(cases[c].caps, &t);
        gst_harness_set_upstream_latency(h, 10 * MS);
        fail_unless_equals_uint64(gst_harness_query_latency(h),
                                  10 * MS + cases[c].ours);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* pcm=true and the library's modes without an E-AC-3 burst: silence at the
 * stream rate, one period per period. */
GST_START_TEST(pcm_and_modes_choose_what_leaves)
{
    static const struct {
        const char *caps;
        gint mode;
        gboolean pcm;
        const char *want;
    } cases[] = {
        {EAC3_CAPS_48K, 2, TRUE, "caps:48000 zero!@0 zero@32 eos"},
        {AC3_CAPS_48K, 2, TRUE, "caps:48000 zero!@0 zero@32 eos"},
        {AC3_CAPS_48K, 0, FALSE, "caps:48000 zero!@0 zero@32 eos"},
        {EAC3_CAPS_48K, 0, FALSE, "caps:48000 zero!@0 zero@32 eos"},
        {EAC3_CAPS_48K, 1, FALSE, "caps:48000 zero!@0 zero@32 eos"},
        {AC3_CAPS_48K, 1, FALSE, "caps:48000 ac3!@0 ac3@32 eos"},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h =
            harness_new_with(cases[c].caps, &t, cases[c].mode, cases[c].pcm);
        const gboolean eac3 = strstr(cases[c].caps, "eac3") != NULL;
        push_periods(h, eac3, 0, 2);
        EXPECT_TRACE_AT_EOS(h, &t, cases[c].want);
        GstBuffer *out = gst_harness_pull(h);
        fail_unless_equals_uint64(gst_buffer_get_size(out), 6144);
        gst_buffer_unref(out);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* ---- Segments ---------------------------------------------------------------
 */

/* A time segment from `start` without a flush before it: a non-flushing
 * seek, a segment-seek loop, a seamless update. */
static void push_segment_at(GstHarness *h, GstClockTime start)
{
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = start;
    segment.time = start;
    segment.position = start;
    fail_unless(gst_harness_push_event(h, gst_event_new_segment(&segment)));
}

/* The held period belongs to the segment it came in: it leaves before a new
 * segment or SEGMENT_DONE is passed on, and the frames after them start a
 * new period. */
GST_START_TEST(held_period_leaves_before_a_new_segment_or_segment_done)
{
    static const struct {
        gboolean done;
        const char *want;
    } cases[] = {
        {FALSE, "caps:48000 seg:0 ac3!@0 ac3@32 seg:64 ac3!@64 ac3@96 eos"},
        {TRUE, "caps:48000 seg:0 ac3!@0 ac3@32 done seg:0 ac3!@0 ac3@32 eos"},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h = harness_new(NULL, &t);
        t.segments = TRUE;
        gst_harness_set_src_caps_str(h, AC3_CAPS_48K);
        push_periods(h, FALSE, 0, 2);
        if (cases[c].done) {
            /* A segment-seek loop: done, then the segment again. */
            fail_unless(gst_harness_push_event(
                h, gst_event_new_segment_done(GST_FORMAT_TIME, 64 * MS)));
            push_segment_at(h, 0);
            push_periods(h, FALSE, 0, 2);
        } else {
            push_segment_at(h, 2 * PERIOD_48K);
            push_periods(h, FALSE, 2, 2);
        }
        EXPECT_TRACE_AT_EOS(h, &t, cases[c].want);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* One-block E-AC-3: frames before a new segment never share a burst with
 * frames after it; the three before it make no whole period. */
GST_START_TEST(eac3_one_block_burst_does_not_span_a_segment)
{
    Trace t;
    GstHarness *h = harness_new(EAC3_CAPS_48K, &t);
    GstBuffer *sent[9];
    for (guint i = 0; i < 9; i++) {
        sent[i] = eac3_frame(0, 0, 0, i, i * PERIOD_48K / 6);
        if (i == 3)
            push_segment_at(h, 3 * PERIOD_48K / 6);
        push_ok(h, gst_buffer_ref(sent[i]));
    }
    EXPECT_TRACE_AT_EOS(h, &t, "caps:192000 eac3!@16 eos");
    GstBuffer *out = gst_harness_pull(h);
    check_burst_payload(out, 21, 0, 6 * EAC3_FRAME_BYTES, sent + 3, 6);
    gst_buffer_unref(out);
    unref_frames(sent, 9);
    harness_free(h, &t);
}
GST_END_TEST

/* A period the segment's start cuts leaves whole or not at all: a cut
 * burst is no burst. Periods before the segment are dropped. */
GST_START_TEST(period_cut_by_the_segment_start_is_dropped_whole)
{
    Trace t;
    GstHarness *h = harness_new(NULL, &t);
    gst_harness_set_src_caps_str(h, AC3_CAPS_48K);
    push_segment_at(h, 48 * MS);
    push_periods(h, FALSE, 0, 4);
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@64 ac3@96 eos");
    for (guint i = 0; i < 2; i++) {
        GstBuffer *out = gst_harness_pull(h);
        fail_unless_equals_uint64(gst_buffer_get_size(out), 6144);
        gst_buffer_unref(out);
    }
    harness_free(h, &t);
}
GST_END_TEST

/* Sink caps without a rate: the source caps, known only at the first
 * period, still go out before the segment. */
GST_START_TEST(caps_without_rate_still_precede_the_segment)
{
    Trace t;
    GstHarness *h = harness_new(NULL, &t);
    t.segments = TRUE;
    gst_harness_set_src_caps_str(
        h, "audio/x-ac3, framed=(boolean)true, alignment=(string)frame");
    push_periods(h, FALSE, 0, 2);
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 seg:0 ac3!@0 ac3@32 eos");
    harness_free(h, &t);
}
GST_END_TEST

/* A buffer of several frames is split into its frames: each leaves in its
 * own burst, timed on from the buffer's timestamp. */
GST_START_TEST(buffer_of_several_frames_is_split_into_frames)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    GstBuffer *frames[4];
    for (guint i = 0; i < 4; i++)
        frames[i] = ac3_frame(0, 0, i, FALSE, 0);
    GstBuffer *three = gst_buffer_append(
        gst_buffer_append(gst_buffer_ref(frames[0]), gst_buffer_ref(frames[1])),
        gst_buffer_ref(frames[2]));
    GST_BUFFER_PTS(three) = 0;
    push_ok(h, three);
    GstBuffer *last = gst_buffer_copy(frames[3]);
    GST_BUFFER_PTS(last) = 3 * PERIOD_48K;
    push_ok(h, last);
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3@64 ac3@96 eos");
    for (guint i = 0; i < 4; i++) {
        pull_burst(h, 1, 0, AC3_FRAME_BYTES * 8, frames + i, 1);
        gst_buffer_unref(frames[i]);
    }
    harness_free(h, &t);
}
GST_END_TEST

/* ---- Negotiation and queries --------------------------------------------- */

#define SINK_CAPS_48K                                                          \
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "          \
    "channels=(int)2, rate=(int)48000"

/* The sink pad offers what downstream takes: with a sink at 48000 Hz, AC-3
 * at 48 kHz, and no E-AC-3 (its bursts need 192000 Hz). Caps it cannot
 * carry are refused with this element's own error, naming what it needed. */
GST_START_TEST(caps_follow_downstream_and_refusal_is_our_error)
{
    Trace t;
    GstHarness *h = harness_new(NULL, &t);
    gst_harness_set_sink_caps_str(h, SINK_CAPS_48K);
    GstPad *sink = gst_element_get_static_pad(h->element, "sink");
    GstCaps *caps = gst_pad_query_caps(sink, NULL);
    gst_object_unref(sink);
    static const struct {
        const char *caps;
        gboolean offered;
    } offers[] = {
        {FRAMED_CAPS(ac3, 48000, 2), TRUE},
        {FRAMED_CAPS(ac3, 44100, 2), FALSE},
        {FRAMED_CAPS(eac3, 48000, 6), FALSE},
    };
    for (guint i = 0; i < G_N_ELEMENTS(offers); i++) {
        GstCaps *want = gst_caps_from_string(offers[i].caps);
        fail_unless(gst_caps_can_intersect(caps, want) == offers[i].offered,
                    "%s offered: %d", offers[i].caps, !offers[i].offered);
        gst_caps_unref(want);
    }
    gst_caps_unref(caps);

    GstBus *bus = watch_bus(h);
    GstCaps *eac3 = gst_caps_from_string(EAC3_CAPS_48K);
    gst_harness_push_event(h, gst_event_new_caps(eac3));
    gst_caps_unref(eac3);
    GstMessage *msg = next_message(bus, GST_MESSAGE_ERROR);
    fail_unless(msg != NULL, "no error of the element's own");
    fail_unless(GST_MESSAGE_SRC(msg) == GST_OBJECT(h->element));
    GError *err = NULL;
    gst_message_parse_error(msg, &err, NULL);
    fail_unless(strstr(err->message, "192000 Hz") != NULL &&
                    strstr(err->message, "2 channels") != NULL,
                "error says: %s", err->message);
    g_error_free(err);
    gst_message_unref(msg);
    unwatch_bus(h, bus);
    harness_free(h, &t);
}
GST_END_TEST

/* Upstream's answers, in the compressed stream's units: one second, or
 * 12345 bytes. */
static gboolean upstream_query(GstPad *pad, GstObject *parent, GstQuery *query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION) {
        GstFormat format;
        gst_query_parse_duration(query, &format, NULL);
        if (format == GST_FORMAT_TIME)
            gst_query_set_duration(query, format, GST_SECOND);
        else if (format == GST_FORMAT_BYTES)
            gst_query_set_duration(query, format, 12345);
        else
            return FALSE;
        return TRUE;
    }
    return gst_pad_query_default(pad, parent, query);
}

/* Bytes and samples on the source pad are the output's: the duration from
 * upstream's time, conversions at the output's rate and frame size. */
GST_START_TEST(byte_and_sample_queries_are_in_the_output_units)
{
    Trace t;
    GstHarness *h = harness_new(EAC3_CAPS_48K, &t);
    gst_pad_set_query_function(h->srcpad, upstream_query);
    gint64 value = -1;
    fail_unless(
        gst_element_query_duration(h->element, GST_FORMAT_BYTES, &value));
    fail_unless_equals_int64(value, 192000 * 4);
    fail_unless(
        gst_element_query_duration(h->element, GST_FORMAT_DEFAULT, &value));
    fail_unless_equals_int64(value, 192000);
    fail_unless(gst_element_query_convert(h->element, GST_FORMAT_BYTES, 24576,
                                          GST_FORMAT_TIME, &value));
    fail_unless_equals_int64(value, 32 * MS);
    fail_unless(gst_element_query_convert(h->element, GST_FORMAT_TIME, 32 * MS,
                                          GST_FORMAT_DEFAULT, &value));
    fail_unless_equals_int64(value, 6144);
    harness_free(h, &t);
}
GST_END_TEST

/* mode and pcm are refused once the element runs, with a debug line and no
 * bus message (as GStreamer's own properties mutable in READY); they keep
 * their value. */
GST_START_TEST(mode_and_pcm_are_refused_while_running)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    GstBus *bus = watch_bus(h);
    g_object_set(h->element, "mode", 0, "pcm", TRUE, NULL);
    gint mode = -1;
    gboolean pcm = TRUE;
    g_object_get(h->element, "mode", &mode, "pcm", &pcm, NULL);
    fail_unless_equals_int(mode, 2);
    fail_unless(!pcm);
    fail_unless(next_message(bus, GST_MESSAGE_ANY) == NULL,
                "a bus message for a refused change");
    push_periods(h, FALSE, 0, 2);
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 eos");
    unwatch_bus(h, bus);
    harness_free(h, &t);
}
GST_END_TEST

/* Messages on the bus, of each type. */
typedef struct {
    guint warnings, errors;
} Messages;

static Messages count_messages(GstBus *bus)
{
    Messages m = {0, 0};
    GstMessage *msg;
    while ((msg = next_message(bus, GST_MESSAGE_WARNING | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_WARNING)
            m.warnings++;
        else
            m.errors++;
        gst_message_unref(msg);
    }
    return m;
}

/* Refused data counts against the base class's max-errors, one event per
 * run of it, and each event posts one message: a warning below max-errors,
 * the error past them (never both). */
GST_START_TEST(refused_chunks_count_against_max_errors)
{
    static const struct {
        gint max_errors;
        guint runs; /* runs of garbage, frames between them */
        GstFlowReturn last_push;
        Messages want;
    } cases[] = {
        {0, 1, GST_FLOW_ERROR, {0, 1}},
        {-1, 1, GST_FLOW_OK, {1, 0}},
        {-1, 3, GST_FLOW_OK, {3, 0}},
        /* The base class counts errors in a row: a frame between resets. */
        {1, 2, GST_FLOW_OK, {2, 0}},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h = harness_new(AC3_CAPS_48K, &t);
        GstBus *bus = watch_bus(h);
        g_object_set(h->element, "max-errors", cases[c].max_errors, NULL);
        GstFlowReturn flow = GST_FLOW_OK;
        /* Frame, garbage, garbage (two buffers of one run: one event), as
         * long as the element takes them. */
        for (guint r = 0; r < cases[c].runs && flow == GST_FLOW_OK; r++) {
            push_periods(h, FALSE, 2 * r, 1);
            for (guint b = 0; b < 2 && flow == GST_FLOW_OK; b++)
                flow = gst_harness_push(h, garbage_chunk());
        }
        const Messages got = count_messages(bus);
        fail_unless(flow == cases[c].last_push &&
                        got.warnings == cases[c].want.warnings &&
                        got.errors == cases[c].want.errors,
                    "case %u: flow %d, %u warnings, %u errors", c, flow,
                    got.warnings, got.errors);
        unwatch_bus(h, bus);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* ---- Framing ----------------------------------------------------------------
 */

/* 3000 bytes without a sync word. */
static GstBuffer *garbage_block(GstClockTime pts, gboolean discont)
{
    guint8 junk[3000];
    memset(junk, 0x55, sizeof junk);
    GstBuffer *buf = gst_buffer_new_memdup(junk, sizeof junk);
    GST_BUFFER_PTS(buf) = pts;
    if (discont)
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
    return buf;
}

/* Whatever the sink caps say of framing (a parser's alignment, a demuxer's
 * framed without it, or nothing), and without caps at all, the element
 * frames the bytes itself; the bursts are the same. The test's frames fail
 * their CRC: without alignment each waits for the next sync word, the last
 * for the end. */
GST_START_TEST(any_sink_caps_give_the_same_bursts)
{
    static const char *const caps[] = {
        AC3_CAPS_48K,
        "audio/x-ac3, framed=(boolean)true, rate=(int)48000, channels=(int)2",
        "audio/x-ac3, alignment=(string)frame",
        "audio/x-ac3",
        "audio/x-ac3, framed=(boolean)false",
        NULL, /* none: the stream is what its frames say */
    };
    for (guint c = 0; c < G_N_ELEMENTS(caps); c++) {
        Trace t;
        GstHarness *h = harness_new(caps[c], &t);
        if (!caps[c]) {
            fail_unless(gst_harness_push_event(
                h, gst_event_new_stream_start("no-caps")));
            push_time_segment(h);
        }
        GstBuffer *sent[3];
        for (guint i = 0; i < 3; i++) {
            sent[i] = ac3_frame(0, 0, i, FALSE, i * PERIOD_48K);
            push_ok(h, gst_buffer_ref(sent[i]));
        }
        EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3@64 eos");
        for (guint i = 0; i < 3; i++)
            pull_burst(h, 1, 0, AC3_FRAME_BYTES * 8, sent + i, 1);
        unref_frames(sent, 3);
        harness_free(h, &t);
    }
    /* E-AC-3, one block per frame, in buffers that cut frames anywhere. */
    static const char *const eac3_caps[] = {EAC3_CAPS_48K, "audio/x-eac3"};
    for (guint c = 0; c < G_N_ELEMENTS(eac3_caps); c++) {
        Trace t;
        GstHarness *h = harness_new(eac3_caps[c], &t);
        GstBuffer *all = gst_buffer_new();
        GstBuffer *sent[12];
        for (guint i = 0; i < 12; i++) {
            sent[i] = eac3_frame(0, 0, 0, i, 0);
            all = gst_buffer_append(all, gst_buffer_ref(sent[i]));
        }
        const gsize total = gst_buffer_get_size(all);
        for (gsize at = 0; at < total; at += 100) {
            GstBuffer *part = gst_buffer_copy_region(
                all, GST_BUFFER_COPY_MEMORY, at, MIN(100, total - at));
            GST_BUFFER_PTS(part) = at == 0 ? 0 : GST_CLOCK_TIME_NONE;
            push_ok(h, part);
        }
        gst_buffer_unref(all);
        EXPECT_TRACE_AT_EOS(h, &t, "caps:192000 eac3!@0 eac3@32 eos");
        pull_burst(h, 21, 0, 6 * EAC3_FRAME_BYTES, sent, 6);
        pull_burst(h, 21, 0, 6 * EAC3_FRAME_BYTES, sent + 6, 6);
        unref_frames(sent, 12);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* A flushing seek before any output: the frame held from before it never
 * leaves, and the first burst after it is timed by the new segment. */
GST_START_TEST(flush_before_the_first_output_drops_the_held_frame)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_ok(h, ac3_frame(0, 0, 0, FALSE, 0));
    fail_unless_equals_int(gst_harness_buffers_in_queue(h), 0);
    fail_unless(gst_harness_push_event(h, gst_event_new_flush_start()));
    fail_unless(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = segment.time = segment.position = 10 * PERIOD_48K;
    fail_unless(gst_harness_push_event(h, gst_event_new_segment(&segment)));
    GstBuffer *after = ac3_frame(0, 0, 7, FALSE, 10 * PERIOD_48K);
    push_ok(h, gst_buffer_ref(after));
    push_ok(h, ac3_frame(0, 0, 8, FALSE, 11 * PERIOD_48K));
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@320 ac3@352 eos");
    pull_burst(h, 1, 0, AC3_FRAME_BYTES * 8, &after, 1);
    gst_buffer_unref(after);
    harness_free(h, &t);
}
GST_END_TEST

/* Refused bytes between frames change no burst's time: each keeps that of
 * its first frame, whether the refused buffer is flagged DISCONT, carries
 * a timestamp or neither. One warning for the run. */
GST_START_TEST(refused_buffer_keeps_the_bursts_times)
{
    static const struct {
        GstClockTime pts;
        gboolean discont;
    } cases[] = {
        {GST_CLOCK_TIME_NONE, TRUE},
        {10 * PERIOD_48K, TRUE},
        {GST_CLOCK_TIME_NONE, FALSE},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h = harness_new(AC3_CAPS_48K, &t);
        GstBus *bus = watch_bus(h);
        push_periods(h, FALSE, 0, 10);
        push_ok(h, garbage_block(cases[c].pts, cases[c].discont));
        push_periods(h, FALSE, 10, 10);
        push_eos(h);
        fail_unless_equals_int(gst_harness_buffers_in_queue(h), 20);
        for (guint k = 0; k < 20; k++) {
            GstBuffer *out = gst_harness_pull(h);
            fail_unless_equals_uint64(GST_BUFFER_PTS(out), k * PERIOD_48K);
            gst_buffer_unref(out);
        }
        const Messages got = count_messages(bus);
        fail_unless_equals_int(got.warnings, 1);
        fail_unless_equals_int(got.errors, 0);
        unwatch_bus(h, bus);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* codecs=ac3 (an optical link): an E-AC-3 stream with an AC-3 core leaves
 * as the core's AC-3 bursts at the stream's rate, the dependent frames
 * dropped; one without a core is one error on the bus, naming why. */
GST_START_TEST(codecs_ac3_passes_the_core_or_refuses_the_stream)
{
    Trace t;
    GstHarness *h = harness_new_set(EAC3_CAPS_48K, &t, "codecs", 1, NULL);
    GstBuffer *core[3];
    for (guint i = 0; i < 3; i++) {
        core[i] = ac3_frame(0, 0, i, FALSE, i * PERIOD_48K);
        push_ok(h, gst_buffer_ref(core[i]));
        push_ok(h, eac3_frame(1, 0, 3, i, GST_CLOCK_TIME_NONE));
    }
    EXPECT_TRACE_AT_EOS(h, &t, "caps:48000 ac3!@0 ac3@32 ac3@64 eos");
    for (guint i = 0; i < 3; i++)
        pull_burst(h, 1, 0, AC3_FRAME_BYTES * 8, core + i, 1);
    unref_frames(core, 3);
    harness_free(h, &t);

    h = harness_new_set(EAC3_CAPS_48K, &t, "codecs", 1, NULL);
    GstBus *bus = watch_bus(h);
    fail_unless_equals_int(gst_harness_push(h, eac3_frame(0, 0, 3, 0, 0)),
                           GST_FLOW_ERROR);
    fail_unless_equals_int(
        gst_harness_push(h, eac3_frame(0, 0, 3, 1, PERIOD_48K)),
        GST_FLOW_ERROR);
    GstMessage *msg = next_message(bus, GST_MESSAGE_ERROR);
    fail_unless(msg != NULL, "no error for E-AC-3 without a core");
    GError *error = NULL;
    gst_message_parse_error(msg, &error, NULL);
    fail_unless(strstr(error->message, "without an AC-3 core") != NULL, "%s",
                error->message);
    g_error_free(error);
    gst_message_unref(msg);
    const Messages more = count_messages(bus);
    fail_unless_equals_int(more.warnings + more.errors, 0);
    unwatch_bus(h, bus);
    harness_free(h, &t);
}
GST_END_TEST

/* A stream of frames the library passes none of is one error on the bus,
 * STREAM/FORMAT, naming why in the converter's words, and no buffer: at the
 * end of the stream, or, live, at the frame that makes
 * GST_SOFTRKV_PASS_UNCOUNTED_FRAMES_MAX with none counting. Nothing more is
 * said of it after. A stream with a frame that counts, even late, is no
 * error. */
GST_START_TEST(stream_the_library_passes_none_of_is_one_error)
{
    enum { MAX_KINDS = 3 };
    static const struct {
        const char *name;
        /* E-AC-3 frames (strmtyp, substreamid), the pattern repeated */
        guint frames[MAX_KINDS][2];
        guint kinds;
        gint codecs;
        gboolean live;     /* pushed until refused, else 12 frames and EOS */
        const char *error; /* NULL: none */
    } cases[] = {
        {"type 2",
         {{2, 0}},
         1,
         0,
         FALSE,
         "E-AC-3 frames of stream type 2 only: the library passes none"},
        {"type 2, live",
         {{2, 0}},
         1,
         0,
         TRUE,
         "E-AC-3 frames of stream type 2 only: the library passes none"},
        {"type 3",
         {{3, 0}},
         1,
         0,
         FALSE,
         "E-AC-3 frames of stream type 3 only: the library passes none"},
        {"substream 1",
         {{0, 1}, {1, 1}},
         2,
         0,
         FALSE,
         "E-AC-3 frames of substream 1 only: the library passes none"},
        {"substream 1, live",
         {{0, 1}},
         1,
         0,
         TRUE,
         "E-AC-3 frames of substream 1 only: the library passes none"},
        {"types 2 and 3",
         {{2, 0}, {3, 0}},
         2,
         0,
         FALSE,
         "E-AC-3 frames of stream type 2 and E-AC-3 frames of stream type 3 "
         "only: the library passes none"},
        /* Dropped for the link, they would pass no better. */
        {"type 2, codecs=ac3",
         {{2, 0}},
         1,
         1,
         FALSE,
         "E-AC-3 frames of stream type 2 only: the library passes none"},
        {"normal", {{0, 0}}, 1, 0, FALSE, NULL},
        {"normal, live", {{0, 0}}, 1, 0, TRUE, NULL},
        /* Joined in the middle of a program frame. */
        {"counting frame late", {{1, 0}, {0, 1}, {0, 0}}, 3, 0, FALSE, NULL},
    };
    for (guint c = 0; c < G_N_ELEMENTS(cases); c++) {
        Trace t;
        GstHarness *h =
            harness_new_set(EAC3_CAPS_48K, &t, "codecs", cases[c].codecs, NULL);
        GstBus *bus = watch_bus(h);
        const guint n = cases[c].live ? GST_SOFTRKV_PASS_UNCOUNTED_FRAMES_MAX
                                      : 4 * cases[c].kinds;
        GstFlowReturn flow = GST_FLOW_OK;
        for (guint k = 0; k < n && flow == GST_FLOW_OK; k++) {
            const guint *f = cases[c].frames[k % cases[c].kinds];
            flow = gst_harness_push(
                h, eac3_frame(f[0], f[1], 3, k, GST_CLOCK_TIME_NONE));
            fail_unless(flow == GST_FLOW_OK || k == n - 1,
                        "%s: frame %u refused", cases[c].name, k);
        }
        if (cases[c].live && cases[c].error) {
            fail_unless_equals_int(flow, GST_FLOW_ERROR);
            /* Refused from then on, silently. */
            fail_unless_equals_int(
                gst_harness_push(h,
                                 eac3_frame(0, 0, 3, n, GST_CLOCK_TIME_NONE)),
                GST_FLOW_ERROR);
        } else {
            fail_unless_equals_int(flow, GST_FLOW_OK);
        }
        gst_harness_push_event(h, gst_event_new_eos());

        GstMessage *msg = next_message(bus, GST_MESSAGE_ERROR);
        if (cases[c].error) {
            fail_unless(msg != NULL, "%s: no error", cases[c].name);
            GError *error = NULL;
            gst_message_parse_error(msg, &error, NULL);
            fail_unless(g_error_matches(error, GST_STREAM_ERROR,
                                        GST_STREAM_ERROR_FORMAT),
                        "%s: %s", cases[c].name, error->message);
            fail_unless_equals_string(error->message, cases[c].error);
            g_error_free(error);
            gst_message_unref(msg);
            fail_unless_equals_int(gst_harness_buffers_in_queue(h), 0);
        } else {
            fail_unless(msg == NULL, "%s: an error", cases[c].name);
            fail_unless(gst_harness_buffers_in_queue(h) > 0, "%s: no output",
                        cases[c].name);
        }
        const Messages more = count_messages(bus);
        fail_unless(more.warnings + more.errors == 0,
                    "%s: %u warnings, %u errors more", cases[c].name,
                    more.warnings, more.errors);
        unwatch_bus(h, bus);
        harness_free(h, &t);
    }
}
GST_END_TEST

/* ---- The library's log ----------------------------------------------------
 */

#if SOFTRKV_LIBLOG_HAS_SET_LOGGER
static void collect_library_lines(GstDebugCategory *category,
                                  GstDebugLevel level, const gchar *file,
                                  const gchar *function, gint line,
                                  GObject *object, GstDebugMessage *message,
                                  gpointer user_data)
{
    (void)level;
    (void)file;
    (void)line;
    if (strcmp(gst_debug_category_get_name(category), "softrkvpass") == 0 &&
        strcmp(function, "library_logger") == 0 && object != NULL)
        g_string_append_printf(user_data, "%s\n",
                               gst_debug_message_get(message));
}

/* The library's lines reach the element's debug category, attributed to
 * the element; with the category silent the platform log formats none of
 * them. */
GST_START_TEST(library_messages_land_in_the_debug_category)
{
    GString *lines = g_string_new(NULL);
    gst_debug_set_active(TRUE);
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(collect_library_lines, lines, NULL);
    gst_debug_set_threshold_for_name("softrkvpass", GST_LEVEL_INFO);
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t);
    push_periods(h, FALSE, 0, 2);
#if SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
    fail_unless_equals_int(__android_log_get_minimum_priority(),
                           ANDROID_LOG_INFO);
#endif
    harness_free(h, &t);
    fail_unless(strstr(lines->str, "ddp_decoder_init") != NULL,
                "the library's lines: %s", lines->str);

    gst_debug_set_threshold_for_name("softrkvpass", GST_LEVEL_NONE);
    g_string_truncate(lines, 0);
    h = harness_new(AC3_CAPS_48K, &t);
    push_periods(h, FALSE, 0, 2);
#if SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
    fail_unless_equals_int(__android_log_get_minimum_priority(),
                           ANDROID_LOG_SILENT);
#endif
    harness_free(h, &t);
    fail_unless_equals_string(lines->str, "");
    gst_debug_remove_log_function(collect_library_lines);
    gst_debug_add_log_function(gst_debug_log_default, NULL, NULL);
    g_string_free(lines, TRUE);
}
GST_END_TEST

/* Lines of other tags leave on stderr in the format every softrkv host
 * writes ("W/tag: text"), whichever host routes the platform log. */
GST_START_TEST(other_lines_keep_the_hosts_stderr_format)
{
    Trace t;
    GstHarness *h = harness_new(AC3_CAPS_48K, &t); /* the route is set */
    FILE *capture = tmpfile();
    fail_unless(capture != NULL);
    fflush(stderr);
    const int saved = dup(fileno(stderr));
    dup2(fileno(capture), fileno(stderr));
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_print(ANDROID_LOG_WARN, "other", "a line %d\n", 7);
    fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    char text[128] = "";
    rewind(capture);
    const size_t n = fread(text, 1, sizeof text - 1, capture);
    text[n] = '\0';
    fclose(capture);
    fail_unless_equals_string(text, "W/other: a line 7\n");
    harness_free(h, &t);
}
GST_END_TEST
#endif

/* ---- Suite -----------------------------------------------------------------
 */

static gboolean register_elements(GstPlugin *plugin)
{
    return GST_ELEMENT_REGISTER(softrkvpass, plugin);
}

static Suite *softrkvpass_suite(void)
{
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "softrkv",
                               "softrkv (linked in)", register_elements, "0",
                               "Apache 2.0", "softrkv", "softrkv", "softrkv");
    Suite *s = suite_create("softrkvpass");
    TCase *tc = tcase_create("element");
    suite_add_tcase(s, tc);
    tcase_add_test(tc, ac3_frames_leave_one_period_late_and_the_last_at_eos);
    tcase_add_test(tc, ac3_burst_holds_its_frame_in_either_byte_order);
    tcase_add_test(tc, eac3_one_block_frames_gather_six_to_a_burst);
    tcase_add_test(tc, eac3_dependent_frames_ride_with_their_independent_frame);
    tcase_add_test(tc, timestamp_jump_marks_a_discontinuity);
    tcase_add_test(tc, discont_frame_marks_its_own_period);
    tcase_add_test(tc, untimed_frames_give_periods_timed_from_the_segment);
    tcase_add_test(tc, caps_change_delivers_the_old_stream_and_starts_anew);
    tcase_add_test(tc, caps_with_the_same_kind_and_rate_keep_the_instance);
    tcase_add_test(tc, new_stream_delivers_the_old_stream);
    tcase_add_test(tc, flush_discards_the_pending_period);
    tcase_add_test(tc, gap_delivers_the_pending_period_then_zero_periods);
    tcase_add_test(tc, refused_chunk_is_dropped_with_a_warning);
    tcase_add_test(tc, buffer_over_the_input_buffer_is_framed);
    tcase_add_test(tc, latency_adds_one_period);
    tcase_add_test(tc, pcm_and_modes_choose_what_leaves);
    tcase_add_test(tc, held_period_leaves_before_a_new_segment_or_segment_done);
    tcase_add_test(tc, eac3_one_block_burst_does_not_span_a_segment);
    tcase_add_test(tc, period_cut_by_the_segment_start_is_dropped_whole);
    tcase_add_test(tc, caps_without_rate_still_precede_the_segment);
    tcase_add_test(tc, buffer_of_several_frames_is_split_into_frames);
    tcase_add_test(tc, caps_follow_downstream_and_refusal_is_our_error);
    tcase_add_test(tc, byte_and_sample_queries_are_in_the_output_units);
    tcase_add_test(tc, mode_and_pcm_are_refused_while_running);
    tcase_add_test(tc, refused_chunks_count_against_max_errors);
    tcase_add_test(tc, any_sink_caps_give_the_same_bursts);
    tcase_add_test(tc, flush_before_the_first_output_drops_the_held_frame);
    tcase_add_test(tc, refused_buffer_keeps_the_bursts_times);
    tcase_add_test(tc, codecs_ac3_passes_the_core_or_refuses_the_stream);
    tcase_add_test(tc, stream_the_library_passes_none_of_is_one_error);
#if SOFTRKV_LIBLOG_HAS_SET_LOGGER
    tcase_add_test(tc, library_messages_land_in_the_debug_category);
    tcase_add_test(tc, other_lines_keep_the_hosts_stderr_format);
#endif
    return s;
}

GST_CHECK_MAIN(softrkvpass)

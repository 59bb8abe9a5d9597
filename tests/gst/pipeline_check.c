/* softrkvpass in real pipelines, read back through an appsink.
 *
 *   pipeline_check timestamps DESCRIPTION
 *       runs "DESCRIPTION ! appsink" to the end: every buffer timed, each
 *       starting where the one before it ended (to the nanosecond that
 *       timestamp rounding leaves), durations of one period, a discontinuity
 *       on the first buffer only; the library's messages reach this
 *       program's own __android_log_print.
 *   pipeline_check seek FILE.mka REFERENCE PERIOD_BYTES SECONDS
 *       plays FILE.mka through matroskademux ! ac3parse ! softrkvpass,
 *       seeks to SECONDS once prerolled, and requires what the element
 *       puts out after the flush to be REFERENCE's periods from the one at the
 * seek position to the last, in order, none missing or repeated, the first
 * marked as a discontinuity, timed as above.
 *
 * Exit status: 0 pass, 1 fail, 77 when a needed element is missing. */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SKIP_CODE 77

/* The library logs through __android_log_print; a host that defines it
 * receives the messages, even from a library that arrives with a plugin
 * loaded later. This program is such a host (the function is exported from
 * the executable) and counts what it receives. */
static gint library_messages;

__attribute__((visibility("default"))) int
__android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    (void)prio;
    (void)tag;
    (void)fmt;
    g_atomic_int_inc(&library_messages);
    return 0;
}

static int fail(const char *what)
{
    fprintf(stderr, "pipeline_check: %s\n", what);
    return 1;
}

static gboolean have_elements(const char *const *names)
{
    gboolean all = TRUE;
    for (; *names; names++) {
        GstElementFactory *f = gst_element_factory_find(*names);
        if (!f) {
            printf("SKIP: GStreamer element %s not found (Debian packages: "
                   "scripts/packages/gstreamer.txt; or the softrkv plugin "
                   "not on GST_PLUGIN_PATH)\n",
                   *names);
            all = FALSE;
        } else {
            gst_object_unref(f);
        }
    }
    return all;
}

/* What the timeline checks keep of the buffers seen so far. */
typedef struct {
    guint count;
    GstClockTime next; /* where the last buffer ended */
    GstClockTime duration;
    gchar *error;
} Timeline;

/* Rounded period durations leave up to 1 ns between container-free
 * timestamps and period ends. */
#define TIMESTAMP_SLACK 1

static gboolean follow(Timeline *t, GstBuffer *buf, gboolean first_discont)
{
    const GstClockTime pts = GST_BUFFER_PTS(buf);
    const GstClockTime dur = GST_BUFFER_DURATION(buf);
    const gboolean discont =
        GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DISCONT);
    if (!GST_CLOCK_TIME_IS_VALID(pts) || !GST_CLOCK_TIME_IS_VALID(dur)) {
        t->error = g_strdup_printf("buffer %u without timestamp or duration",
                                   t->count);
        return FALSE;
    }
    if (t->count == 0) {
        t->duration = dur;
        if (first_discont && !discont) {
            t->error = g_strdup("first buffer not marked as a discontinuity");
            return FALSE;
        }
    } else {
        const GstClockTime gap = pts > t->next ? pts - t->next : t->next - pts;
        if (gap > TIMESTAMP_SLACK) {
            t->error = g_strdup_printf(
                "buffer %u at %" GST_TIME_FORMAT ", previous ended at "
                "%" GST_TIME_FORMAT,
                t->count, GST_TIME_ARGS(pts), GST_TIME_ARGS(t->next));
            return FALSE;
        }
        if (discont) {
            t->error = g_strdup_printf("buffer %u marked as a discontinuity",
                                       t->count);
            return FALSE;
        }
        if (dur != t->duration) {
            t->error = g_strdup_printf("buffer %u lasts %" GST_TIME_FORMAT,
                                       t->count, GST_TIME_ARGS(dur));
            return FALSE;
        }
    }
    t->next = pts + dur;
    t->count++;
    return TRUE;
}

static GstElement *launch(const char *description, GstAppSink **sink)
{
    gchar *full = g_strdup_printf(
        "%s ! appsink name=out sync=false max-buffers=0", description);
    GError *error = NULL;
    GstElement *pipeline = gst_parse_launch(full, &error);
    g_free(full);
    if (!pipeline || error) {
        fprintf(stderr, "pipeline_check: %s\n",
                error ? error->message : "no pipeline");
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return NULL;
    }
    *sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "out"));
    return pipeline;
}

/* An error on the bus, if any, as text. */
static gchar *bus_error(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gchar *text = NULL;
    if (msg) {
        GError *err = NULL;
        gchar *debug = NULL;
        gst_message_parse_error(msg, &err, &debug);
        text = g_strdup_printf("%s (%s)", err->message, debug ? debug : "");
        g_clear_error(&err);
        g_free(debug);
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
    return text;
}

static void stop(GstElement *pipeline, GstAppSink *sink)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

static int check_timestamps(const char *description)
{
    static const char *const needed[] = {"softrkvpass", "appsink", NULL};
    if (!have_elements(needed))
        return SKIP_CODE;
    GstAppSink *sink;
    GstElement *pipeline = launch(description, &sink);
    if (!pipeline)
        return 1;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    Timeline t = {0};
    GstSample *sample;
    while (!t.error && (sample = gst_app_sink_pull_sample(sink))) {
        follow(&t, gst_sample_get_buffer(sample), TRUE);
        gst_sample_unref(sample);
    }
    gchar *error = bus_error(pipeline);
    stop(pipeline, sink);
    int rc = 0;
    if (error)
        rc = fail(error);
    else if (t.error)
        rc = fail(t.error);
    else if (t.count == 0)
        rc = fail("no buffer came out");
    else if (g_atomic_int_get(&library_messages) == 0)
        rc = fail("the library's messages did not reach the host's "
                  "__android_log_print");
    else
        printf("timestamps: %u buffers of %" GST_TIME_FORMAT
               ", continuous; %d library messages taken by the host\n",
               t.count, GST_TIME_ARGS(t.duration),
               g_atomic_int_get(&library_messages));
    g_free(error);
    g_free(t.error);
    return rc;
}

static gboolean read_file(const char *path, gchar **data, gsize *size)
{
    GError *error = NULL;
    if (!g_file_get_contents(path, data, size, &error)) {
        fprintf(stderr, "pipeline_check: %s\n", error->message);
        g_clear_error(&error);
        return FALSE;
    }
    return TRUE;
}

/* Buffers leaving the element after the last flush: what the sink sees is
 * clipped to the new segment and would hide a stale period. */
typedef struct {
    GMutex lock;
    gboolean flushed;
    GQueue buffers;
} AfterFlush;

static GstPadProbeReturn keep_after_flush(GstPad *pad, GstPadProbeInfo *info,
                                          gpointer user_data)
{
    AfterFlush *a = user_data;
    (void)pad;
    g_mutex_lock(&a->lock);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (a->flushed)
            g_queue_push_tail(&a->buffers,
                              gst_buffer_ref(GST_PAD_PROBE_INFO_BUFFER(info)));
    } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) ==
               GST_EVENT_FLUSH_STOP) {
        a->flushed = TRUE;
        g_queue_clear_full(&a->buffers, (GDestroyNotify)gst_buffer_unref);
    }
    g_mutex_unlock(&a->lock);
    return GST_PAD_PROBE_OK;
}

static int check_seek(const char *mka, const char *reference,
                      gsize period_bytes, double seconds)
{
    static const char *const needed[] = {
        "filesrc", "matroskademux", "ac3parse", "softrkvpass", "appsink", NULL};
    if (!have_elements(needed))
        return SKIP_CODE;
    gchar *ref;
    gsize ref_size;
    if (!read_file(reference, &ref, &ref_size))
        return 1;
    if (period_bytes == 0 || ref_size % period_bytes != 0) {
        g_free(ref);
        return fail("reference is not a whole number of periods");
    }
    const gsize ref_periods = ref_size / period_bytes;

    gchar *description =
        g_strdup_printf("filesrc location=\"%s\" ! matroskademux ! ac3parse ! "
                        "softrkvpass name=pass",
                        mka);
    GstAppSink *sink;
    GstElement *pipeline = launch(description, &sink);
    g_free(description);
    if (!pipeline) {
        g_free(ref);
        return 1;
    }
    int rc = 0;
    gchar *error = NULL;
    Timeline t = {0};
    gsize first = 0;
    gsize expected = 0;
    AfterFlush after = {0};
    g_mutex_init(&after.lock);
    g_queue_init(&after.buffers);
    GstElement *pass = gst_bin_get_by_name(GST_BIN(pipeline), "pass");
    GstPad *pass_src = gst_element_get_static_pad(pass, "src");
    gst_pad_add_probe(
        pass_src, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH,
        keep_after_flush, &after, NULL);
    gst_object_unref(pass_src);
    gst_object_unref(pass);

    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) ==
            GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND) !=
            GST_STATE_CHANGE_SUCCESS) {
        error = g_strdup("the pipeline did not preroll");
        goto done;
    }
    const GstClockTime target = (GstClockTime)(seconds * GST_SECOND);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                 GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT,
                                 target)) {
        error = g_strdup("seek refused");
        goto done;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    GstSample *sample;
    while ((sample = gst_app_sink_pull_sample(sink)))
        gst_sample_unref(sample); /* to the end of the stream */
    error = bus_error(pipeline);

    GstBuffer *buf;
    while (!error && (buf = g_queue_pop_head(&after.buffers))) {
        GstMapInfo map = GST_MAP_INFO_INIT;
        if (!gst_buffer_map(buf, &map, GST_MAP_READ)) {
            error = g_strdup("cannot map an output buffer");
        } else if (map.size != period_bytes) {
            error = g_strdup_printf("buffer of %" G_GSIZE_FORMAT " bytes",
                                    map.size);
        } else if (t.count == 0) {
            /* The first period after the seek: which one of the stream? */
            for (first = 0; first < ref_periods; first++)
                if (memcmp(ref + first * period_bytes, map.data,
                           period_bytes) == 0)
                    break;
            if (first == ref_periods)
                error = g_strdup("first period after the seek is none of "
                                 "the stream's");
            expected = first;
        } else if (expected >= ref_periods ||
                   memcmp(ref + expected * period_bytes, map.data,
                          period_bytes) != 0) {
            error = g_strdup_printf("period %u after the seek is not the "
                                    "stream's period %" G_GSIZE_FORMAT,
                                    t.count, expected);
        }
        if (!error && t.count == 0) {
            /* Key-unit seeks land at or before the target, within a period
             * of a frame boundary. */
            const GstClockTime pts = GST_BUFFER_PTS(buf);
            const GstClockTime at = first * GST_BUFFER_DURATION(buf);
            if (!GST_CLOCK_TIME_IS_VALID(pts) || pts > target ||
                target - pts > GST_SECOND ||
                (pts > at ? pts - at : at - pts) > GST_MSECOND)
                error = g_strdup_printf(
                    "first period after a seek to %" GST_TIME_FORMAT
                    " is period %" G_GSIZE_FORMAT " at %" GST_TIME_FORMAT,
                    GST_TIME_ARGS(target), first, GST_TIME_ARGS(pts));
        }
        if (map.data)
            gst_buffer_unmap(buf, &map);
        if (!error && !follow(&t, buf, TRUE))
            error = g_strdup(t.error);
        expected++;
        gst_buffer_unref(buf);
    }
    if (!error && t.count == 0)
        error = g_strdup("nothing came out after the seek");
    if (!error && expected != ref_periods)
        error = g_strdup_printf("output ended at period %" G_GSIZE_FORMAT
                                " of %" G_GSIZE_FORMAT,
                                expected, ref_periods);
done:
    stop(pipeline, sink);
    g_queue_clear_full(&after.buffers, (GDestroyNotify)gst_buffer_unref);
    g_mutex_clear(&after.lock);
    if (error) {
        rc = fail(error);
    } else {
        printf("seek to %.2f s: periods %" G_GSIZE_FORMAT " to %" G_GSIZE_FORMAT
               " of the stream, continuous, the first a discontinuity\n",
               seconds, first, ref_periods - 1);
    }
    g_free(error);
    g_free(t.error);
    g_free(ref);
    return rc;
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    int rc;
    if (argc == 3 && strcmp(argv[1], "timestamps") == 0)
        rc = check_timestamps(argv[2]);
    else if (argc == 6 && strcmp(argv[1], "seek") == 0)
        rc = check_seek(argv[2], argv[3],
                        (gsize)g_ascii_strtoull(argv[4], NULL, 10),
                        g_ascii_strtod(argv[5], NULL));
    else
        rc = fail("usage: pipeline_check timestamps DESCRIPTION | seek "
                  "FILE.mka REFERENCE PERIOD_BYTES SECONDS");
    gst_deinit();
    return rc;
}

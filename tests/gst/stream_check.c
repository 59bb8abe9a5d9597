/* softrkvpass in a GstHarness on real streams, handed over as a byte
 * stream in blocks of any size: every block size gives the reference's
 * bytes (the converter's, or ffmpeg's).
 *   stream_check IN REF CAPS [PROPERTY=VALUE]
 * CAPS are the sink caps ("-": none, the stream is what its frames say).
 * The element is linked in and registered statically, as in the element's
 * tests. */
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <stdio.h>
#include <string.h>

#include "frame_header.h"
#include "gstsoftrkvpass.h"

static gboolean register_elements(GstPlugin *plugin)
{
    return GST_ELEMENT_REGISTER(softrkvpass, plugin);
}

/* Block sizes: 0 stands for two and a half frames of the stream's first. */
static const gsize block_sizes[] = {1, 7, 3000, 100000, 0};

/* The element's whole output for IN cut into blocks of `block` bytes. */
/* Every buffer the element has put out so far, appended to `out`. */
static void append_pulled(GstHarness *h, GByteArray *out)
{
    GstBuffer *b;
    while ((b = gst_harness_try_pull(h))) {
        GstMapInfo map;
        gst_buffer_map(b, &map, GST_MAP_READ);
        g_byte_array_append(out, map.data, (guint)map.size);
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
    }
}

static GByteArray *run(const guint8 *in, gsize n, gsize block, const char *caps,
                       const char *property)
{
    GstElement *e = gst_element_factory_make("softrkvpass", NULL);
    if (property) {
        gchar **kv = g_strsplit(property, "=", 2);
        gst_util_set_object_arg(G_OBJECT(e), kv[0], kv[1]);
        g_strfreev(kv);
    }
    GstHarness *h = gst_harness_new_with_element(e, "sink", "src");
    gst_object_unref(e);
    if (strcmp(caps, "-") != 0) {
        gst_harness_set_src_caps_str(h, caps);
    } else {
        gst_harness_push_event(h, gst_event_new_stream_start("bytes"));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_harness_push_event(h, gst_event_new_segment(&segment));
    }
    GByteArray *out = g_byte_array_new();
    for (gsize at = 0; at < n; at += block) {
        const gsize size = MIN(block, n - at);
        GstBuffer *buf = gst_buffer_new_memdup(in + at, size);
        GST_BUFFER_PTS(buf) = at == 0 ? 0 : GST_CLOCK_TIME_NONE;
        if (gst_harness_push(h, buf) != GST_FLOW_OK)
            break;
        append_pulled(h, out);
    }
    gst_harness_push_event(h, gst_event_new_eos());
    append_pulled(h, out);
    gst_harness_teardown(h);
    return out;
}

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: stream_check IN REF CAPS [PROPERTY=VALUE]\n");
        return 2;
    }
    gst_init(NULL, NULL);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "softrkv",
                               "softrkv (linked in)", register_elements, "0",
                               "Apache 2.0", "softrkv", "softrkv", "softrkv");
    gchar *in = NULL, *ref = NULL;
    gsize n = 0, ref_n = 0;
    if (!g_file_get_contents(argv[1], &in, &n, NULL) ||
        !g_file_get_contents(argv[2], &ref, &ref_n, NULL)) {
        fprintf(stderr, "stream_check: cannot read %s or %s\n", argv[1],
                argv[2]);
        return 1;
    }
    frame_header first;
    if (frame_header_read((const guint8 *)in, n, &first) != FRAME_HEADER_OK) {
        fprintf(stderr, "stream_check: %s does not start with a frame\n",
                argv[1]);
        return 1;
    }
    int failures = 0;
    for (guint i = 0; i < G_N_ELEMENTS(block_sizes); i++) {
        const gsize block =
            block_sizes[i] ? block_sizes[i] : first.size * 5 / 2;
        GByteArray *out = run((const guint8 *)in, n, block, argv[3],
                              argc > 4 ? argv[4] : NULL);
        gsize differ = 0;
        while (differ < MIN(out->len, ref_n) &&
               out->data[differ] == (guint8)ref[differ])
            differ++;
        if (out->len != ref_n || differ < ref_n) {
            fprintf(stderr,
                    "stream_check: %s in blocks of %" G_GSIZE_FORMAT
                    " (caps %s): %u bytes, the reference %" G_GSIZE_FORMAT
                    ", first difference at %" G_GSIZE_FORMAT "\n",
                    argv[1], block, argv[3], out->len, ref_n, differ);
            failures++;
        } else {
            printf("stream_check: %s in blocks of %" G_GSIZE_FORMAT
                   " (caps %s): the reference's %" G_GSIZE_FORMAT " bytes\n",
                   argv[1], block, argv[3], ref_n);
        }
        g_byte_array_unref(out);
    }
    g_free(in);
    g_free(ref);
    return failures ? 1 : 0;
}

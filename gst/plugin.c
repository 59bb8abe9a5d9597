/* The softrkv GStreamer plugin: one element, softrkvpass. */
#include <gst/gst.h>

#include "gstsoftrkvpass.h"

/* GStreamer calls this on loading the plugin; a failed registration returns FALSE, which fails the
   load. */
static gboolean plugin_init(GstPlugin *plugin)
{
    return GST_ELEMENT_REGISTER(softrkvpass, plugin);
}

/* The unquoted name must match the module's file name (libgstsoftrkv), from which GStreamer
   derives the entry symbol. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, softrkv,
                  "AC-3 / E-AC-3 pass-through to IEC 61937 bursts", plugin_init,
                  SOFTRKV_GST_VERSION, "Apache 2.0", SOFTRKV_GST_PACKAGE,
                  SOFTRKV_GST_ORIGIN)

/*
 * Carries the library's log lines into a GStreamer debug category. Registration stores the
 * category that both the logger and the threshold mapping read, so it must come first. Each line
 * is then attributed to the element in a per-thread slot.
 */
#include "gstsoftrkvlog.h"

#include "log_route.h"

static GstDebugCategory *library_category;
/* No destroy notify: the slot borrows the element and holds no reference. */
static GPrivate current_element = G_PRIVATE_INIT(NULL);

static GstDebugLevel level_of_priority(int priority)
{
    switch (priority) {
    case LOG_ROUTE_PRIORITY_VERBOSE:
        return GST_LEVEL_LOG;
    case LOG_ROUTE_PRIORITY_DEBUG:
        return GST_LEVEL_DEBUG;
    case LOG_ROUTE_PRIORITY_WARN:
        return GST_LEVEL_WARNING;
    case LOG_ROUTE_PRIORITY_ERROR:
    case LOG_ROUTE_PRIORITY_FATAL:
        return GST_LEVEL_ERROR;
    default:
        return GST_LEVEL_INFO;
    }
}

static void library_logger(int priority, const char *text, size_t length)
{
    const GstDebugLevel level = level_of_priority(priority);
    /* Larger levels are more verbose: at a WARNING threshold (2), an INFO line (4) stops here. */
    if (level > gst_debug_category_get_threshold(library_category))
        return;
    GST_CAT_LEVEL_LOG(library_category, level, g_private_get(&current_element),
                      "%.*s", (int)length, text);
}

void gst_softrkv_log_route(GstDebugCategory *category)
{
    /* Stored before registering, because the logger reads it as soon as a line arrives. */
    library_category = category;
    if (!log_route_take_library_lines(library_logger))
        GST_CAT_INFO(category, "the platform log takes no logger: the "
                               "library's lines are not routed");
}

void gst_softrkv_log_follow_threshold(void)
{
    const GstDebugLevel level =
        gst_debug_category_get_threshold(library_category);
    int priority = LOG_ROUTE_PRIORITY_VERBOSE;
    if (level == GST_LEVEL_NONE)
        priority = LOG_ROUTE_PRIORITY_SILENT;
    else if (level == GST_LEVEL_ERROR)
        priority = LOG_ROUTE_PRIORITY_ERROR;
    else if (level == GST_LEVEL_WARNING)
        priority = LOG_ROUTE_PRIORITY_WARN;
    else if (level < GST_LEVEL_DEBUG)
        priority = LOG_ROUTE_PRIORITY_INFO;
    else if (level == GST_LEVEL_DEBUG)
        priority = LOG_ROUTE_PRIORITY_DEBUG;
    log_route_set_minimum(priority);
}

void gst_softrkv_log_set_caller(GstObject *element)
{
    g_private_set(&current_element, element);
}

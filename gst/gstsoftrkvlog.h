/* The library's log in a GStreamer process: where the platform log takes a
 * logger, the library's lines come into the element's debug category,
 * attributed to the element whose call wrote them; where it takes a
 * minimum priority, a line below the category's threshold is not even
 * formatted. The route itself is the hosts' shared one (log_route.h). */
#ifndef GST_SOFTRKV_LOG_H
#define GST_SOFTRKV_LOG_H

#include <gst/gst.h>

G_BEGIN_DECLS

/* Once per process, with the element's debug category. */
void gst_softrkv_log_route(GstDebugCategory *category);

/* The platform log's minimum priority from the category's threshold: at
 * each start and each new instance. */
void gst_softrkv_log_follow_threshold(void);

/* The element the library's calls of this thread are made for, NULL after
 * them. */
void gst_softrkv_log_set_caller(GstObject *element);

G_END_DECLS

#endif

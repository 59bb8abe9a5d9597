/* Where the library's log lines go in a host. The library writes through
 * the platform's __android_log_print with the tag "SoftRKV"; a host either
 * defines that call itself (the tools) or lets the platform log (liblog)
 * take it (the GStreamer element). This module is what both share: the one
 * stderr format of a log line, and the route into the liblog the library
 * has loaded (looked up there at run time, never loaded here), which can
 * take a logger for the library's lines and a minimum priority below which
 * no line is formatted. C-callable; internal, never exported. */
#ifndef SOFTRKV_LOG_ROUTE_H
#define SOFTRKV_LOG_ROUTE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's tag. */
#define LOG_ROUTE_LIBRARY_TAG "SoftRKV"

/* The platform log's priorities (the library writes VERBOSE, INFO and
 * ERROR: SOFTRKV_LOG_*); "silent" lies above every priority a line has. */
#define LOG_ROUTE_PRIORITY_VERBOSE 2
#define LOG_ROUTE_PRIORITY_DEBUG 3
#define LOG_ROUTE_PRIORITY_INFO 4
#define LOG_ROUTE_PRIORITY_WARN 5
#define LOG_ROUTE_PRIORITY_ERROR 6
#define LOG_ROUTE_PRIORITY_FATAL 7
#define LOG_ROUTE_PRIORITY_SILENT 8

/* Writes one line on stderr: the priority's letter, the tag and the text
 * without its trailing newlines ("E/SoftRKV: text"). The stderr format of
 * every log line a softrkv host or the stand-in sink writes. */
void log_route_print_stderr(int priority, const char *tag, const char *text);

/* Receives one of the library's lines: its priority and text (`length`
 * bytes, no trailing newline, not NUL-terminated there). */
typedef void (*log_route_sink)(int priority, const char *text, size_t length);

/* Where the library's liblog takes a logger: sends the library's lines to
 * `sink` and every other tag's to stderr as log_route_print_stderr() writes
 * them. Once per process. Returns 1 when the logger is in place, 0 where
 * the platform log cannot take one (no liblog, an older one, or the
 * stand-in sink). */
int log_route_take_library_lines(log_route_sink sink);

/* Sets the platform log's minimum priority to `priority` (anything above
 * LOG_ROUTE_PRIORITY_SILENT is silent), where the library's liblog takes
 * one; a line below it is not even formatted. Returns 1 when it was set. */
int log_route_set_minimum(int priority);

#ifdef __cplusplus
}
#endif

#endif

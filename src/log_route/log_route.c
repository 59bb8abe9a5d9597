/*
 * Formats log lines for stderr and, where the build's liblog supports it, hooks into the liblog
 * already loaded in the process. The hooks are looked up by name at run time, and both entry
 * points return 0 when the lookup fails or the build lacks the feature. Once the logger is
 * installed, each message is split by tag between the registered sink and stderr.
 */
#include "log_route.h"

#include <stdio.h>
#include <string.h>

#if SOFTRKV_LIBLOG_HAS_SET_LOGGER || SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
#include <android/log.h>
#include <dlfcn.h>
#endif

static size_t without_newlines(const char *text)
{
    size_t n = strlen(text);
    /* Text made up only of newlines, or empty text, ends at length 0. */
    while (n > 0 && text[n - 1] == '\n')
        n--;
    return n;
}

static char priority_letter(int priority)
{
    /* Indexed by priority: 4 gives 'I' and 6 gives 'E'. Values outside 0 to 7, including SILENT,
       print '?'. */
    static const char letters[] = "??VDIWEF";
    return priority >= 0 && priority < 8 ? letters[priority] : '?';
}

void log_route_print_stderr(int priority, const char *tag, const char *text)
{
    fprintf(stderr, "%c/%s: %.*s\n", priority_letter(priority), tag ? tag : "",
            (int)without_newlines(text), text);
}

#if SOFTRKV_LIBLOG_HAS_SET_LOGGER || SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
/* A call of the liblog the library has loaded: looked at, never loaded
 * here. The library keeps liblog loaded for as long as it is, so the call
 * outlives the handle. */
static void *liblog_call(const char *name)
{
    void *liblog = dlopen(SOFTRKV_LIBLOG_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (!liblog)
        return NULL;
    void *call = dlsym(liblog, name);
    dlclose(liblog);
    return call;
}
#endif

#if SOFTRKV_LIBLOG_HAS_SET_LOGGER
/* liblog's logger takes no user data: the one sink of the process. */
static log_route_sink library_sink;

static void route_logger(const struct __android_logger_data *data,
                         const char *message)
{
    /* A message without a tag cannot be the library's, so it goes to stderr. */
    if (data->tag && strcmp(data->tag, LOG_ROUTE_LIBRARY_TAG) == 0) {
        library_sink(data->priority, message, without_newlines(message));
        return;
    }
    log_route_print_stderr(data->priority, data->tag, message);
}
#endif

int log_route_take_library_lines(log_route_sink sink)
{
#if SOFTRKV_LIBLOG_HAS_SET_LOGGER
    void *call = liblog_call("__android_log_set_logger");
    if (!call || !sink)
        return 0;
    void (*set_logger)(__android_logger_function) = NULL;
    /* ISO C defines no conversion from an object pointer to a function pointer, so the bits are
       copied instead. */
    memcpy(&set_logger, &call, sizeof call);
    /* Set before the logger is installed, because route_logger calls the sink without a null check
       and a message may arrive at once. */
    library_sink = sink;
    set_logger(route_logger);
    return 1;
#else
    (void)sink;
    return 0;
#endif
}

int log_route_set_minimum(int priority)
{
#if SOFTRKV_LIBLOG_HAS_MIN_PRIORITY
    void *call = liblog_call("__android_log_set_minimum_priority");
    if (!call)
        return 0;
    int (*set_minimum)(int) = NULL;
    memcpy(&set_minimum, &call, sizeof call);
    set_minimum(priority > LOG_ROUTE_PRIORITY_SILENT ? LOG_ROUTE_PRIORITY_SILENT
                                                     : priority);
    return 1;
#else
    (void)priority;
    return 0;
#endif
}

/* A host that supplies __android_log_print itself: the shared library's
 * messages must all arrive here, without any change to the library. Counts
 * the messages tagged "SoftRKV" and checks the creation log and banner.
 * Exits 0 when everything holds, 1 with one line per fault otherwise. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "softrkv.h"

/* Defines the log sink in the host, records what arrives, and compares the records with lines
   rebuilt from the build-information getters. main does this twice: for a direct
   print_version_info call, then, with the tagged count reset, for instance creation, where the six
   banner lines sit one slot later, behind --in--. The sink and the checks share the records and
   counters, so the checks on one step must run before the next step logs. */
int __android_log_print(int prio, const char *tag, const char *fmt, ...);

enum { kMaxMessages = 64, kTextBytes = 512 };

static struct {
    int priority;
    /* Kept as a pointer, not copied, so the format string must outlive the call; the text is
       formatted at once because the arguments do not. */
    const char *format;
    char text[kTextBytes];
} messages[kMaxMessages];
static int tagged;   /* messages with the library's tag */
static int untagged; /* anything else */

int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    va_list args;
    if (!tag || strcmp(tag, "SoftRKV") != 0) {
        ++untagged;
        return 0;
    }
    /* Past 64 messages the count still rises but nothing is stored, so a reader must test an index
       against both tagged and kMaxMessages. */
    if (tagged < kMaxMessages) {
        messages[tagged].priority = prio;
        messages[tagged].format = fmt;
        va_start(args, fmt);
        vsnprintf(messages[tagged].text, kTextBytes, fmt, args);
        va_end(args);
    }
    ++tagged;
    return 1;
}

static int faults;

static void expect(int ok, const char *what, int index)
{
    if (!ok) {
        fprintf(stderr, "log interposer: message %d: %s\n", index, what);
        ++faults;
    }
}

static void expect_line(int i, const char *format, const char *prefix,
                        const char *value)
{
    char want[kTextBytes];
    /* As large as a stored text, so a line over 511 characters is cut alike on both sides. */
    snprintf(want, sizeof want, "%s%s\n", prefix, value);
    /* Resetting the count leaves old records in the array; without this test a missing line would
       be compared with a stale one. */
    if (i >= tagged || i >= kMaxMessages) {
        expect(0, "missing", i);
        return;
    }
    expect(messages[i].priority == SOFTRKV_LOG_INFO, "priority", i);
    expect(messages[i].format && strcmp(messages[i].format, format) == 0,
           format, i);
    expect(strcmp(messages[i].text, want) == 0, want, i);
}

/* The six banner lines from message `first` on. */
static void expect_banner(int first)
{
    char serial[32];
    snprintf(serial, sizeof serial, "%llx",
             (unsigned long long)code_get_version_serail());
    expect_line(first + 0, "RKV version:%s\n",
                "RKV version:", code_get_version_info());
    expect_line(first + 1, "RKV git version:%s\n",
                "RKV git version:", code_get_git_version_info());
    expect_line(first + 2, "RKV version serial:%llx\n",
                "RKV version serial:", serial);
    expect_line(first + 3, "RKV Last Changed:%s\n",
                "RKV Last Changed:", code_get_last_chaned_time_info());
    expect_line(first + 4, "RKV Last Build:%s\n",
                "RKV Last Build:", code_get_build_time_info());
    expect_line(first + 5, "RKV Builer Name:%s\n",
                "RKV Builer Name:", code_get_build_name_info());
}

int main(void)
{
    rkv_handle_t *handle = NULL;
    int i;

    print_version_info();
    expect(tagged == 6, "print_version_info logs six lines", tagged);
    expect_banner(0);

    tagged = 0;
    if (ddp_decoder_init(NULL, 2, &handle) != 0 || !handle) {
        fprintf(stderr, "log interposer: ddp_decoder_init failed\n");
        return 1;
    }
    /* --in--, the banner, the mode line, --out-- */
    expect(tagged == 9, "creation logs nine lines", tagged);
    expect(tagged > 0 && strcmp(messages[0].format, "%s::%d--in--\n") == 0,
           "--in-- first", 0);
    expect_banner(1);
    /* The first banner filled only slots 0 to 5, so slots 7 and 8 hold null formats if creation
       logs too little; testing the count first keeps strcmp off them. */
    expect(tagged > 8 &&
               strcmp(messages[7].format, "%s::%d-[digital_raw:%d]\n") == 0,
           "mode line", 7);
    expect(tagged > 8 && strcmp(messages[8].format, "%s::%d--out--\n") == 0,
           "--out-- last", 8);
    for (i = 0; i < tagged && i < kMaxMessages; ++i)
        expect(messages[i].priority == SOFTRKV_LOG_INFO, "INFO priority", i);

    /* Tagged messages from here on are not compared, but untagged is never reset and so covers the
       whole run. */
    ddp_decoder_cleanup(handle);
    free(handle);
    expect(untagged == 0, "messages without the library's tag", untagged);

    if (faults) {
        fprintf(stderr, "log interposer: %d fault(s)\n", faults);
        return 1;
    }
    printf("log interposer: every message arrived at the host's sink\n");
    return 0;
}

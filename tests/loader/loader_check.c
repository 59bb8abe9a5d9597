/* Loads libsoftrkv.so the way the audio framework does: dlopen() by path,
 * every interface name through dlsym(), then one AC-3 period through the
 * decoder calls. Usage: softrkv_loader_check /path/to/libsoftrkv.so
 * Exits 0 when everything holds, 1 with one line per fault otherwise. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "softrkv.h"

/* dlsym gives back a bare address, so the compiler cannot compare these signatures with the
   library's. A parameter that changes in the interface has to change here too, or the call passes
   the wrong arguments. */
typedef int32_t (*init_fn)(void *, int32_t, rkv_handle_t **);
typedef int32_t (*cleanup_fn)(rkv_handle_t *);
typedef int32_t (*process_fn)(const uint8_t *, int32_t, int32_t *, uint8_t,
                              uint8_t *, int32_t *, struct pcm_out_info *,
                              uint8_t *, int32_t *, rkv_handle_t *);
typedef const char *(*text_fn)(void);
typedef uint64_t (*serial_fn)(void);
typedef void (*banner_fn)(void);

/* Both values reappear in the expected burst: the frame size as a bit count in Pd, kBsmod as the
   high byte of Pc. A frame of 64 kbit/s lasting 32 ms is 256 bytes, so kFrameBytes must stay in
   step with the frmsizecod written by make_ac3_frame. */
enum { kFrameBytes = 256, kBsmod = 5 };

/* Shared by all the checks, which carry on after a fault so that one run can report several. main
   turns a nonzero count into exit status 1. */
static int faults;

/* Counts a fault unconditionally. Where there is no number to compare, callers pass 0 and 1 as
   mere markers for got and want. */
static void fault(const char *what, long got, long want)
{
    fprintf(stderr, "loader check: %s: got %ld, want %ld\n", what, got, want);
    ++faults;
}

static void expect(const char *what, long got, long want)
{
    if (got != want)
        fault(what, got, want);
}

/* Every name the interface exports; `size` is the object size for data,
 * 0 for functions. */
static const struct {
    const char *name;
    size_t size;
} kExports[] = {
    {"analysis_ddp_frame", 0},
    {"check_ddp_header", 0},
    {"code_get_build_name_info", 0},
    {"code_get_build_time_info", 0},
    {"code_get_git_version_info", 0},
    {"code_get_last_chaned_time_info", 0},
    {"code_get_version_info", 0},
    {"code_get_version_serail", 0},
    {"ddp_decoder_cleanup", 0},
    {"ddp_decoder_init", 0},
    {"ddp_decoder_process", 0},
    {"mFrameSet", sizeof(frame_set_t *)},
    {"mRkv", 72},
    {"print_version_info", 0},
    {"processframesoutput", 0},
    {"rkv_process", 0},
};

/* The record layout the lower-level functions share with their callers. */
static void check_layout(void)
{
    /* The literals assume 8-byte pointers. The measured side comes from softrkv.h as compiled into
       this program, so this checks the header and not the loaded library. */
    static const struct {
        const char *what;
        size_t got, want;
    } rows[] = {
        {"sizeof(rkv_handle_t)", sizeof(rkv_handle_t), 72},
        {"pInputBuffer", offsetof(rkv_handle_t, pInputBuffer), 0},
        {"pOutputBuffer", offsetof(rkv_handle_t, pOutputBuffer), 8},
        {"is_ddp", offsetof(rkv_handle_t, is_ddp), 16},
        {"stream_started", offsetof(rkv_handle_t, stream_started), 17},
        {"avail", offsetof(rkv_handle_t, avail), 20},
        {"used_bytes", offsetof(rkv_handle_t, used_bytes), 24},
        {"frame_samples", offsetof(rkv_handle_t, frame_samples), 28},
        {"digital_raw", offsetof(rkv_handle_t, digital_raw), 32},
        {"num_blocks", offsetof(rkv_handle_t, num_blocks), 36},
        {"sample_rate", offsetof(rkv_handle_t, sample_rate), 40},
        {"channels", offsetof(rkv_handle_t, channels), 44},
        {"sumblks", offsetof(rkv_handle_t, sumblks), 48},
        {"pcm_header", offsetof(rkv_handle_t, pcm_header), 52},
        {"debug_info", offsetof(rkv_handle_t, debug_info), 56},
        {"last_strmtyp", offsetof(rkv_handle_t, last_strmtyp), 60},
        {"pFrameSet", offsetof(rkv_handle_t, pFrameSet), 64},
        {"sizeof(frame_set_t)", sizeof(frame_set_t), 16},
        {"frame_set_t.buffer", offsetof(frame_set_t, buffer), 8},
        {"sizeof(pcm_out_info)", sizeof(struct pcm_out_info), 16},
        {"pcm_out_info.format", offsetof(struct pcm_out_info, format), 12},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        expect(rows[i].what, (long)rows[i].got, (long)rows[i].want);
}

/* 48 kHz, frmsizecod 8 (64 kbit/s, 256 bytes), bsid 8, 2/0, bitstream
 * order; the payload never forms a sync word. */
static void make_ac3_frame(uint8_t *f, unsigned seed)
{
    /* Replacing both sync bytes wherever they turn up rules out the sync word in either byte
       order. The seed makes the two frames differ, so a burst carrying the wrong one shows up:
       byte 7 is 135 for seed 1 and 176 for seed 2. */
    for (size_t i = 7; i < kFrameBytes; ++i) {
        uint8_t v = (uint8_t)(i * 13 + seed * 41 + 3);
        f[i] = (v == 0x0B || v == 0x77) ? 0x5A : v;
    }
    f[0] = 0x0B;
    f[1] = 0x77;
    f[2] = 0xA5; /* crc1, not checked */
    f[3] = 0x5A;
    /* The sample rate code 0 sits in the top two bits, frmsizecod in the low six. */
    f[4] = (0 << 6) | 8;
    /* bsid fills the top five bits and bsmod the low three: 8 * 8 + 5 gives 0x45. */
    f[5] = (8 << 3) | kBsmod;
    f[6] = 2 << 5;
}

static void *resolve(void *lib, const char *name)
{
    /* Clears any error left by an earlier call, which would otherwise be taken for a failure of
       this lookup. */
    dlerror();
    void *sym = dlsym(lib, name);
    const char *err = dlerror();
    if (err || !sym) {
        fprintf(stderr, "loader check: dlsym(%s): %s\n", name,
                err ? err : "null address");
        ++faults;
        return NULL;
    }
    return sym;
}

/* Function pointers are copied out of dlsym's object pointer, which ISO C
 * does not let us cast. */
#define RESOLVE_FN(lib, var, name)                                             \
    do {                                                                       \
        void *sym_ = resolve(lib, name);                                       \
        memcpy(&(var), &sym_, sizeof(var));                                    \
    } while (0)

/* Has to run before any library function is called, because it expects the data objects to be all
   zero, as they are right after loading. */
static void check_exports(void *lib)
{
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
        void *sym = resolve(lib, kExports[i].name);
        /* A missing name was already counted by resolve, and a function needs no more than to
           resolve. */
        if (!sym || kExports[i].size == 0)
            continue;
        Dl_info info;
        const ElfW(Sym) *entry = NULL;
        /* RTLD_DL_SYMENT yields the library's own ELF symbol entry, whose st_size is independent
           of the header this program was built with. */
        if (!dladdr1(sym, &info, (void **)&entry, RTLD_DL_SYMENT) || !entry) {
            fault(kExports[i].name, 0, 1);
            continue;
        }
        expect(kExports[i].name, (long)entry->st_size, (long)kExports[i].size);
        for (size_t b = 0; b < kExports[i].size; ++b)
            expect("exported object byte", ((const uint8_t *)sym)[b], 0);
    }
}

static void check_build_info(void *lib)
{
    static const char *const texts[] = {
        "code_get_version_info",          "code_get_git_version_info",
        "code_get_last_chaned_time_info", "code_get_build_time_info",
        "code_get_build_name_info",
    };
    /* The texts only have to be non-null; their content is not compared. */
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        text_fn get = NULL;
        RESOLVE_FN(lib, get, texts[i]);
        if (get && !get())
            fault(texts[i], 0, 1);
    }
    serial_fn serial = NULL;
    RESOLVE_FN(lib, serial, "code_get_version_serail");
    if (serial)
        expect("version serial high word", (long)(serial() >> 32),
               (long)0x02010000);
}

static void run_one_period(void *lib)
{
    init_fn init = NULL;
    cleanup_fn cleanup = NULL;
    process_fn process = NULL;
    RESOLVE_FN(lib, init, "ddp_decoder_init");
    RESOLVE_FN(lib, cleanup, "ddp_decoder_cleanup");
    RESOLVE_FN(lib, process, "ddp_decoder_process");
    /* resolve has already counted whatever is missing, so this only avoids a call through a null
       pointer. */
    if (!init || !cleanup || !process)
        return;

    rkv_handle_t *handle = NULL;
    if (init(NULL, SOFTRKV_MODE_AC3_ONLY, &handle) != 0 || !handle) {
        fault("ddp_decoder_init", 1, 0);
        return;
    }

    static uint8_t frames[2][kFrameBytes];
    static uint8_t pcm[SOFTRKV_PCM_PERIOD_SIZE];
    static uint8_t raw[SOFTRKV_MAX_RAW_SIZE];
    make_ac3_frame(frames[0], 1);
    make_ac3_frame(frames[1], 2);
    /* The nonzero fill makes the later checks for zero meaningful: silence and stuffing pass only
       if the library really wrote them. */
    memset(pcm, 0xEE, sizeof pcm);
    memset(raw, 0xEE, sizeof raw);

    /* A size of -1 lets the first call show that it left raw_size alone. */
    int32_t used = 0, pcm_size = -1, raw_size = -1;
    struct pcm_out_info info = {0, 0, 0, 0};
    int32_t rc = process(frames[0], kFrameBytes, &used, 0, pcm, &pcm_size,
                         &info, raw, &raw_size, handle);
    expect("first frame status", rc, SOFTRKV_STATUS_NOT_READY);
    expect("first frame raw_size untouched", raw_size, -1);

    /* One frame does not complete a period. This second call does, and the burst it delivers
       carries the first frame. */
    rc = process(frames[1], kFrameBytes, &used, 0, pcm, &pcm_size, &info, raw,
                 &raw_size, handle);
    expect("second frame status", rc, SOFTRKV_STATUS_OK);
    /* The count covers both frames, 512 bytes, although this call was handed only 256. */
    expect("used", used, 2 * kFrameBytes);
    expect("pcm_size", pcm_size, SOFTRKV_PCM_PERIOD_SIZE);
    expect("raw_size", raw_size, SOFTRKV_AC3_BURST_PERIOD);
    expect("sample_rate", (long)info.sample_rate, 48000);
    expect("channels", (long)info.channels, 2);
    /* Despite its name, this field is expected to hold the number of samples in a period. */
    expect("bytes_per_sample", (long)info.bytes_per_sample,
           SOFTRKV_PERIOD_SAMPLES);
    expect("format", (long)info.format, (long)SOFTRKV_FORMAT_AC3);
    /* Stops at the first wrong byte, so a bad buffer costs one line of output. */
    for (size_t i = 0; i < sizeof pcm; ++i)
        if (pcm[i] != 0) {
            fault("pcm byte", pcm[i], 0);
            break;
        }

    /* Pa, Pb, Pc (type 1, bsmod), Pd (bits), all little-endian words. */
    const uint8_t preamble[8] = {0x72,
                                 0xF8,
                                 0x1F,
                                 0x4E,
                                 SOFTRKV_IEC61937_TYPE_AC3,
                                 kBsmod,
                                 (kFrameBytes * 8) & 0xFF,
                                 (kFrameBytes * 8) >> 8};
    /* Pd is 256 * 8 = 2048 bits, or 0x0800, so the last two preamble bytes are 0x00 and 0x08. */
    for (size_t i = 0; i < sizeof preamble; ++i)
        expect("burst preamble byte", raw[i], preamble[i]);
    /* The first frame, word-swapped, then zero stuffing. */
    for (size_t i = 0; i < kFrameBytes; ++i)
        expect("burst payload byte", raw[8 + i], frames[0][i ^ 1]);
    /* Stuffing starts at byte 264, after the 8 preamble bytes and the 256 of payload. */
    for (size_t i = 8 + kFrameBytes; i < SOFTRKV_AC3_BURST_PERIOD; ++i)
        if (raw[i] != 0) {
            fault("burst stuffing byte", raw[i], 0);
            break;
        }

    expect("ddp_decoder_cleanup", cleanup(handle), 0);
    /* The record still belongs to the caller after cleanup, so it is freed here, and only once
       cleanup has finished with it. */
    free(handle);
}

int main(int argc, char **argv)
{
    /* Wrong usage exits with 2, which keeps it apart from a failed check. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s /path/to/libsoftrkv.so\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW binds every undefined function at once, so an unresolved one fails here and not at
       its first call. RTLD_LOCAL keeps the library's names out of the global scope, so lookups go
       through this handle. */
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "loader check: dlopen: %s\n", dlerror());
        return 1;
    }
    check_layout();
    check_exports(lib);
    check_build_info(lib);
    run_one_period(lib);

    banner_fn banner = NULL;
    RESOLVE_FN(lib, banner, "print_version_info");
    if (banner)
        banner();
    /* Comes after the last library call, since the resolved addresses may be unmapped from here
       on. */
    if (dlclose(lib) != 0)
        fault("dlclose", 1, 0);

    if (faults) {
        fprintf(stderr, "loader check: %d fault(s)\n", faults);
        return 1;
    }
    printf("loader check: %zu names resolved, one AC-3 period delivered\n",
           sizeof kExports / sizeof kExports[0]);
    return 0;
}

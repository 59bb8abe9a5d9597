// The bench's floor: the bytes that must move for a chunk, as plain loops
// and memcpy/memset, and, for floor+log, the log calls the library must make
// for it into the same host. For softrkv_bench (timed) and
// softrkv_chunk_calls (counted) alike.
#ifndef SOFTRKV_BENCH_BENCH_FLOOR_H
#define SOFTRKV_BENCH_BENCH_FLOOR_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "softrkv.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...);

namespace softrkv::bench
{

using std::size_t;
using std::uint64_t;
using std::uint8_t;

enum class Kind { ac3, eac3_six, eac3_few };

inline void put_le16(uint8_t *p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

#if defined(__aarch64__)
// The floor's word swap on AArch64: rev16 on 128-bit vectors, 64 bytes at
// a time, then 8-byte lanes, then byte pairs.
inline void copy_swapped(uint8_t *dst, const uint8_t *src, size_t n)
{
    size_t i = 0;
    for (; n - i >= 64; i += 64) {
        const uint8x16_t v0 = vld1q_u8(src + i), v1 = vld1q_u8(src + i + 16),
                         v2 = vld1q_u8(src + i + 32),
                         v3 = vld1q_u8(src + i + 48);
        vst1q_u8(dst + i, vrev16q_u8(v0));
        vst1q_u8(dst + i + 16, vrev16q_u8(v1));
        vst1q_u8(dst + i + 32, vrev16q_u8(v2));
        vst1q_u8(dst + i + 48, vrev16q_u8(v3));
    }
    for (; n - i >= 8; i += 8)
        vst1_u8(dst + i, vrev16_u8(vld1_u8(src + i)));
    for (; n - i >= 2; i += 2) {
        dst[i] = src[i + 1];
        dst[i + 1] = src[i];
    }
    if (i < n)
        dst[i] = src[i];
}
#else
inline uint64_t load_lane(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_lane(uint8_t *p, uint64_t v)
{
    std::memcpy(p, &v, sizeof v);
}

inline uint64_t swap_lane_words(uint64_t x)
{
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    return ((x >> 8) & kLowBytes) | ((x & kLowBytes) << 8);
}

// The floor's word swap: the cheapest plain C++ we know, 64-bit lanes with
// masks in 64-byte blocks of named lanes (the compiler keeps them in vector
// registers), then single lanes, then byte pairs.
inline void copy_swapped(uint8_t *dst, const uint8_t *src, size_t n)
{
    size_t i = 0;
    for (; n - i >= 64; i += 64) {
        const uint64_t l0 = load_lane(src + i), l1 = load_lane(src + i + 8),
                       l2 = load_lane(src + i + 16),
                       l3 = load_lane(src + i + 24),
                       l4 = load_lane(src + i + 32),
                       l5 = load_lane(src + i + 40),
                       l6 = load_lane(src + i + 48),
                       l7 = load_lane(src + i + 56);
        store_lane(dst + i, swap_lane_words(l0));
        store_lane(dst + i + 8, swap_lane_words(l1));
        store_lane(dst + i + 16, swap_lane_words(l2));
        store_lane(dst + i + 24, swap_lane_words(l3));
        store_lane(dst + i + 32, swap_lane_words(l4));
        store_lane(dst + i + 40, swap_lane_words(l5));
        store_lane(dst + i + 48, swap_lane_words(l6));
        store_lane(dst + i + 56, swap_lane_words(l7));
    }
    for (; n - i >= 8; i += 8)
        store_lane(dst + i, swap_lane_words(load_lane(src + i)));
    for (; n - i >= 2; i += 2) {
        dst[i] = src[i + 1];
        dst[i + 1] = src[i];
    }
    if (i < n)
        dst[i] = src[i];
}
#endif

inline void put_preamble(uint8_t *burst, unsigned pc, unsigned pd)
{
    put_le16(&burst[0], SOFTRKV_IEC61937_PA);
    put_le16(&burst[2], SOFTRKV_IEC61937_PB);
    put_le16(&burst[4], pc);
    put_le16(&burst[6], pd);
}

// The log calls the library must make for a chunk of this bench's streams,
// with its texts and as many arguments, at the points it makes them, into
// the same host: the calls are part of what a chunk call must produce.
// `first`: the stream's first chunk; `boundary`: a period is delivered.
inline void log_like_the_library(Kind kind, bool first, bool boundary,
                                 bool bursts, int held)
{
    constexpr int V = SOFTRKV_LOG_VERBOSE;
    const char *const tag = "SoftRKV";
    const char *const analysis = "analysis_ddp_frame";
    const char *const seq = "rkv_process";
    if (kind == Kind::ac3) {
        __android_log_print(
            V, tag, "[=====]--[%s::%d]--[*timeslice:%d]--[pRkv->sumblks:%d]\n",
            analysis, 25, 0, 6);
        __android_log_print(
            V, tag, "[+++++]--[%s::%d]--[*strmtyp:%d]--[bsid:%d]--[acmod:%d]\n",
            analysis, 33, 2, 8, 7);
    } else {
        __android_log_print(
            V, tag, "[=====]--[%s::%d]--[*timeslice:%d]--[pRkv->sumblks:%d]\n",
            analysis, 70, 0, 6);
        __android_log_print(V, tag,
                            "[+++++]--[%s::%d]--[substreamid:%d]--[*strmtyp:%"
                            "d]--[bsid:%d]\n",
                            analysis, 78, 0, 0, 16);
        __android_log_print(V, tag, "[+++++]--[%s::%d]--[blks_per_frm:%d]\n",
                            analysis, 81, 6);
    }
    __android_log_print(V, tag,
                        "[=====]--[%s::%d]--[avail:%d]--[bytesconsumed:%d]--["
                        "timeslice:%d]--[err:%d]--[pRkv->sumblks:%d]--[current_"
                        "strmtyp:%d]\n",
                        seq, 165, 2560, 0, boundary ? 1 : 0, 0, 6, 0);
    if (kind == Kind::ac3 && first) {
        __android_log_print(V, tag,
                            "[=====]--[%s::%d]--[last_strmtyp:%d]--[current_"
                            "strmtyp:%d]--[storage-->update]\n",
                            seq, 69, -1, 2);
        return;
    }
    if (!boundary) {
        __android_log_print(SOFTRKV_LOG_INFO, tag,
                            "rkv_process: incomplete frame");
        return;
    }
    __android_log_print(
        V, tag,
        kind == Kind::ac3
            ? "[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:%d]--["
              "iec61937-->storage-->update]\n"
            : "[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:%d]--["
              "error stream type! reset to storage-->update]\n",
        seq, 76, 0, 0);
    __android_log_print(V, tag, "===pcmbytes:%d\n", 6144);
    if (bursts)
        __android_log_print(
            V, tag,
            kind == Kind::ac3
                ? "[-----]--[%s::%d]--[dd iec61937]--[pFrameSet->pb_len:%d]\n"
                : "[-----]--[%s::%d]--[ddp iec61937]--[pFrameSet->pb_len:%d]\n",
            "processframesoutput", 69, held);
    if (kind != Kind::ac3)
        __android_log_print(V, tag, "rkv_process: one frame processed");
}

struct FloorBuffers {
    uint8_t *input, *store, *staging, *pcm, *raw;
};

// One stream's floor: chunk() moves what the library must move for one
// frame, at the same period boundaries (every frame after the first, or
// every `frames_per_period`-th one); `with_log`: and makes its log calls.
class Floor
{
  public:
    Floor(const FloorBuffers &b, Kind kind, int frames_per_period, int mode,
          bool with_log)
        : b_(b), kind_(kind), frames_per_period_(frames_per_period),
          bursts_(mode != 0), with_log_(with_log)
    {
    }

    void chunk(const uint8_t *frame, size_t size)
    {
        const bool is_ddp = kind_ != Kind::ac3;
        const size_t period =
            is_ddp ? SOFTRKV_EAC3_BURST_PERIOD : SOFTRKV_AC3_BURST_PERIOD;
        const size_t room = period - 8;
        const unsigned pc =
            is_ddp ? SOFTRKV_IEC61937_TYPE_EAC3 : SOFTRKV_IEC61937_TYPE_AC3;
        copy_swapped(b_.input, frame, size);
        const bool boundary =
            chunk_ > 0 && chunk_ % static_cast<size_t>(frames_per_period_) == 0;
        if (with_log_)
            log_like_the_library(kind_, chunk_ == 0, boundary, bursts_,
                                 static_cast<int>(held_));
        if (boundary) {
            std::memset(b_.pcm, 0, SOFTRKV_PCM_PERIOD_SIZE);
            if (bursts_ && held_ > 0) {
                // Staged (the stuffing there is zero already), then the
                // caller's raw period: the staged burst and its stuffing.
                const size_t payload = std::min(held_, room);
                put_preamble(
                    b_.staging, pc,
                    static_cast<unsigned>(is_ddp ? payload : payload * 8));
                std::memcpy(&b_.staging[8], b_.store, payload);
                std::memcpy(b_.raw, b_.staging, 8 + payload);
                std::memset(&b_.raw[8 + payload], 0, room - payload);
                held_ = 0;
            }
        }
        // Without bursts the store is never emptied: it fills and then
        // takes no more frames, as the library's does.
        if (size <= SOFTRKV_FRAME_STORE_SIZE - held_) {
            std::memcpy(b_.store + held_, b_.input, size);
            held_ += size;
        }
        ++chunk_;
    }

  private:
    FloorBuffers b_;
    Kind kind_;
    int frames_per_period_;
    bool bursts_, with_log_;
    size_t held_ = 0, chunk_ = 0;
};

} // namespace softrkv::bench

#endif

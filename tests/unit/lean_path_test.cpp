// The chunk call against a plain reading of it kept here: copy the chunk
// in, clear the whole staging buffer, run the exported sequencer, copy the
// results out of the staging buffer. Two instances take the same steps;
// after every step their results, handles, frame stores, input and staging
// buffers, the caller's outputs and the log lines must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expected_log.h"
#include "frame_builder.h"
#include "handle.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;

// Defined by the test binary's log capture.
extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...);

namespace
{

// The plain chunk call: full staging clear, everything through staging.
int32_t plain_process(const uint8_t *in_buf, int32_t in_len, int32_t *used,
                      uint8_t ddp_flag, uint8_t *pcm_buf, int32_t *pcm_size,
                      pcm_out_info *info, uint8_t *raw_buf, int32_t *raw_size,
                      rkv_handle_t *h)
{
    // Refusals before the staging buffer is touched are the library's own.
    if (!h || !in_buf || in_len <= 0 || in_len > SOFTRKV_INPUT_BUFFER_SIZE)
        return ddp_decoder_process(in_buf, in_len, used, ddp_flag, pcm_buf,
                                   pcm_size, info, raw_buf, raw_size, h);
    // The refusals above went to the library; from here on in_len lies between 1 and
    // SOFTRKV_INPUT_BUFFER_SIZE, which the copy into the input buffer relies on.
    h->is_ddp = ddp_flag;
    info->format = ddp_flag ? SOFTRKV_FORMAT_EAC3 : SOFTRKV_FORMAT_AC3;
    std::memcpy(h->pInputBuffer, in_buf, static_cast<size_t>(in_len));
    h->avail = in_len;
    // After the sequencer returns, used_bytes is added to the caller's running total, so it must
    // not carry over a count from the previous chunk.
    h->used_bytes = 0;
    // Must come before the sequencer, which writes its results into this buffer. The copies below
    // then read either its output or zeros, and nothing of an earlier chunk.
    std::memset(h->pOutputBuffer, 0, SOFTRKV_STAGING_BUFFER_SIZE);

    int32_t out_count = 0;
    const int32_t result = rkv_process(h, &out_count, h->pFrameSet);
    *used += static_cast<int32_t>(h->used_bytes);
    // On failure the consumed bytes have been added to *used and info->format is set, while the
    // sizes, the other info fields and both output buffers stay as the caller left them.
    if (result != 0)
        return result;
    // Two bytes for each sample of each channel: 2 channels and 1536 samples give 2 * 2 * 1536 =
    // 6144 bytes.
    const int32_t pcm_bytes = 2 * h->channels * h->frame_samples;
    *pcm_size = pcm_bytes;
    std::memcpy(pcm_buf, h->pOutputBuffer + 4, static_cast<size_t>(pcm_bytes));
    info->sample_rate = static_cast<uint32_t>(h->sample_rate);
    info->channels = static_cast<uint32_t>(h->channels);
    info->bytes_per_sample = static_cast<uint32_t>(h->frame_samples);
    if (h->debug_info)
        __android_log_print(SOFTRKV_LOG_INFO, kTag, kDebugInfo,
                            h->frame_samples, h->sample_rate, h->channels,
                            pcm_bytes, static_cast<int>(h->used_bytes), 0);
    // Staging holds 4 bytes, the PCM, a 4-byte raw length, then the raw bytes. With 6144 PCM bytes
    // the length lies at 6148 and the raw data at 6152. An out_count of 4 or less means no raw
    // part, and the caller's raw size and buffer stay untouched.
    if (out_count > 4) {
        const uint8_t *count = h->pOutputBuffer + 4 + pcm_bytes;
        int32_t raw_bytes;
        // Copied rather than read through a cast pointer: the position depends on the PCM size and
        // need not be aligned for an int32_t.
        std::memcpy(&raw_bytes, count, 4);
        *raw_size = raw_bytes;
        std::memcpy(raw_buf, count + 4, static_cast<size_t>(raw_bytes));
    }
    return 0;
}

// One instance with the caller's side of every call, poisoned at start.
// The instance comes from ddp_decoder_init, or is a record the caller
// built itself (here, not on the heap) with buffers of exactly the
// documented sizes, so the sanitizer build sees any access past them.
struct Side {
    std::unique_ptr<OwnedHandle> owned;
    rkv_handle_t record{};
    frame_set_t store{};
    std::vector<uint8_t> input, staging, store_bytes;
    rkv_handle_t *h = nullptr;

    // Not zero, because the chunk call adds to it: starting from 0x1234 tells adding from
    // overwriting.
    int32_t used = 0x1234;
    std::vector<uint8_t> pcm =
        std::vector<uint8_t>(SOFTRKV_PCM_PERIOD_SIZE, 0xA5);
    std::vector<uint8_t> raw = std::vector<uint8_t>(SOFTRKV_MAX_RAW_SIZE, 0xC3);
    // A negative start value cannot be mistaken for a size the call wrote, so an output that was
    // left alone can be recognised.
    int32_t pcm_size = -7;
    int32_t raw_size = -9;
    pcm_out_info info{111, 222, 333, 444};
    int32_t last_result = -1;
    // Set by the direct steps alone; a chunk step leaves the count of the last direct one in
    // place.
    int32_t last_count = -1;

    Side(int32_t mode, bool callers_record)
    {
        if (callers_record) {
            // As ddp_decoder_init leaves its own: every buffer zero.
            input.assign(SOFTRKV_INPUT_BUFFER_SIZE, 0);
            staging.assign(SOFTRKV_STAGING_BUFFER_SIZE, 0);
            store_bytes.assign(SOFTRKV_FRAME_STORE_SIZE, 0);
            store.capacity = SOFTRKV_FRAME_STORE_SIZE;
            store.buffer = store_bytes.data();
            record.pInputBuffer = input.data();
            record.pOutputBuffer = staging.data();
            record.pFrameSet = &store;
            record.digital_raw = mode;
            record.pcm_header = 1;
            record.last_strmtyp = SOFTRKV_STRMTYP_NONE;
            h = &record;
            return;
        }
        owned = std::make_unique<OwnedHandle>(mode);
        EXPECT_EQ(owned->init_result(), 0);
        h = owned->get();
        // Bytes never written since malloc would differ between the sides.
        std::memset(h->pInputBuffer, 0, SOFTRKV_INPUT_BUFFER_SIZE);
        std::memset(h->pFrameSet->buffer, 0, SOFTRKV_FRAME_STORE_SIZE);
    }
    // h may point at this object's own record, and store.buffer into its own vector, so a copied
    // Side would work on the original's memory.
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;
};

// What a step does to one side; `lean` picks the library's chunk call or
// the plain reading above.
using Action = std::function<void(Side &, bool lean)>;

struct Step {
    std::string what;
    Action act;
};

// The bytes are captured by value, so one step can run on both sides, and on both it feeds exactly
// the same input.
Step chunk(std::string what, Bytes bytes, uint8_t ddp_flag)
{
    return {std::move(what), [bytes, ddp_flag](Side &s, bool lean) {
                auto *call = lean ? &ddp_decoder_process : &plain_process;
                // An empty chunk is passed as a null pointer with length 0. plain_process hands
                // that on to the library, so both sides take the library's refusal.
                s.last_result =
                    call(bytes.empty() ? nullptr : bytes.data(),
                         static_cast<int32_t>(bytes.size()), &s.used, ddp_flag,
                         s.pcm.data(), &s.pcm_size, &s.info, s.raw.data(),
                         &s.raw_size, s.h);
            }};
}

// The caller drives the lower exported functions on the instance itself.
Step direct_writer(int32_t bsmod)
{
    // The lean flag goes unused: both sides make the same exported call, so a difference
    // afterwards comes from what earlier chunk calls left in the handle, the frame store or the
    // staging buffer.
    return {"processframesoutput " + std::to_string(bsmod),
            [bsmod](Side &s, bool) {
                int32_t count = 0;
                s.last_result = processframesoutput(
                    s.h, s.h->pOutputBuffer, bsmod, &count, s.h->pFrameSet);
                s.last_count = count;
            }};
}

Step direct_sequencer(Bytes bytes)
{
    // The step copies into the input buffer without a length check of its own, so an oversized
    // frame is reported when the step is built.
    EXPECT_LE(bytes.size(), size_t{SOFTRKV_INPUT_BUFFER_SIZE});
    return {"rkv_process", [bytes](Side &s, bool) {
                std::memcpy(s.h->pInputBuffer, bytes.data(), bytes.size());
                // The length must be in place before the sequencer runs. Unlike the plain chunk
                // call, this step resets neither used_bytes nor the staging buffer, so the state
                // left by earlier steps takes part.
                s.h->avail = static_cast<int32_t>(bytes.size());
                int32_t count = 0;
                s.last_result = rkv_process(s.h, &count, s.h->pFrameSet);
                s.last_count = count;
            }};
}

Step set_field(std::string what, std::function<void(rkv_handle_t *)> f)
{
    return {std::move(what), [f](Side &s, bool) { f(s.h); }};
}

// The buffer pointers are left out, since the two instances own different memory. What they point
// to is compared instead, over the full buffer sizes, so stale bytes past the valid part count
// too.
void expect_same(const Side &lean, const Side &plain, const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(lean.last_result, plain.last_result);
    EXPECT_EQ(lean.last_count, plain.last_count);
    EXPECT_EQ(lean.used, plain.used);
    EXPECT_EQ(lean.pcm_size, plain.pcm_size);
    EXPECT_EQ(lean.raw_size, plain.raw_size);
    EXPECT_EQ(0, std::memcmp(&lean.info, &plain.info, sizeof lean.info));
    // EXPECT_TRUE on the finished comparison keeps gtest from printing the contents of both
    // buffers on a mismatch.
    EXPECT_TRUE(lean.pcm == plain.pcm) << "caller's PCM buffer differs";
    EXPECT_TRUE(lean.raw == plain.raw) << "caller's raw buffer differs";

    const rkv_handle_t &a = *lean.h, &b = *plain.h;
    EXPECT_EQ(a.is_ddp, b.is_ddp);
    EXPECT_EQ(a.stream_started, b.stream_started);
    EXPECT_EQ(a.avail, b.avail);
    EXPECT_EQ(a.used_bytes, b.used_bytes);
    EXPECT_EQ(a.frame_samples, b.frame_samples);
    EXPECT_EQ(a.digital_raw, b.digital_raw);
    EXPECT_EQ(a.num_blocks, b.num_blocks);
    EXPECT_EQ(a.sample_rate, b.sample_rate);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.sumblks, b.sumblks);
    EXPECT_EQ(a.pcm_header, b.pcm_header);
    EXPECT_EQ(a.debug_info, b.debug_info);
    EXPECT_EQ(a.last_strmtyp, b.last_strmtyp);
    EXPECT_EQ(a.pFrameSet->pb_len, b.pFrameSet->pb_len);
    EXPECT_EQ(a.pFrameSet->capacity, b.pFrameSet->capacity);
    EXPECT_EQ(0, std::memcmp(a.pFrameSet->buffer, b.pFrameSet->buffer,
                             SOFTRKV_FRAME_STORE_SIZE))
        << "frame store differs";
    EXPECT_EQ(0, std::memcmp(a.pInputBuffer, b.pInputBuffer,
                             SOFTRKV_INPUT_BUFFER_SIZE))
        << "input buffer differs";
    if (std::memcmp(a.pOutputBuffer, b.pOutputBuffer,
                    SOFTRKV_STAGING_BUFFER_SIZE) != 0) {
        size_t first = 0;
        // Needs no bound, because memcmp has just found a differing byte.
        while (a.pOutputBuffer[first] == b.pOutputBuffer[first])
            ++first;
        ADD_FAILURE() << "staging differs from byte " << first << ": "
                      << int(a.pOutputBuffer[first]) << " vs "
                      << int(b.pOutputBuffer[first]);
    }
}

void expect_same_log(const std::vector<LogEntry> &a,
                     const std::vector<LogEntry> &b, const std::string &where)
{
    SCOPED_TRACE(where);
    // Ends this function only; run_side_by_side still compares the two sides and then stops on the
    // recorded failure.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].priority, b[i].priority) << "line " << i;
        EXPECT_EQ(a[i].tag, b[i].tag) << "line " << i;
        EXPECT_EQ(a[i].format, b[i].format) << "line " << i;
        EXPECT_EQ(a[i].text, b[i].text) << "line " << i;
    }
}

// Runs the steps on a lean and a plain instance side by side; stops at the
// first step after which they differ. The lean side's record may be one the
// caller built.
void run_side_by_side(int32_t mode, const std::vector<Step> &steps,
                      bool callers_record = false)
{
    // The plain side comes from ddp_decoder_init even when the lean one uses a caller's record, so
    // such a run also checks that the record's origin makes no difference.
    Side lean(mode, callers_record), plain(mode, false);
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string where = "mode " + std::to_string(mode) + ", step " +
                                  std::to_string(i) + ": " + steps[i].what;
        clear_log();
        steps[i].act(lean, true);
        // A copy, because the capture is cleared for the plain side before the two logs are
        // compared.
        const std::vector<LogEntry> lean_log = captured_log();
        clear_log();
        steps[i].act(plain, false);
        expect_same_log(lean_log, captured_log(), where);
        expect_same(lean, plain, where);
        // Once the sides differ, later steps start from different states and their differences say
        // little. HasFailure looks at the whole test so far, not just at this step.
        if (::testing::Test::HasFailure())
            break;
    }
}

// ---- Frames ---------------------------------------------------------------

Bytes ac3(size_t size, unsigned seed, int bsmod = 0, int fscod = 0)
{
    Ac3Fields f;
    f.bsmod = bsmod;
    f.fscod = fscod;
    return ac3_frame(f, size, seed);
}

Bytes eac3(size_t size, unsigned seed, int numblkscod = 3, int strmtyp = 0,
           int substreamid = 0, int fscod = 0)
{
    Eac3Fields f;
    f.numblkscod = numblkscod;
    f.strmtyp = strmtyp;
    f.substreamid = substreamid;
    f.fscod = fscod;
    return eac3_frame(f, size, seed);
}

std::vector<Step> repeat(int n, const std::function<Step(int)> &make)
{
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i)
        steps.push_back(make(i));
    return steps;
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- Named streams ----------------------------------------------------------

struct Stream {
    const char *name;
    std::function<std::vector<Step>()> steps;
};

const std::vector<Stream> &named_streams()
{
    static const std::vector<Stream> streams = {
        {"AC-3 5.1, shrinking and growing frames",
         [] {
             // Sizes fall from 1792 by 70 to 1372, then jump back to 1792 at i = 7, so frames
             // follow both longer and shorter ones, and bytes left from a longer one would show.
             return repeat(24, [](int i) {
                 return chunk("ac3", ac3(1792 - 70 * (i % 7), i, i % 8), 0);
             });
         }},
        {"E-AC-3 six blocks",
         [] {
             return repeat(20, [](int i) {
                 return chunk("eac3", eac3(768 + 64 * (i % 3), i), 1);
             });
         }},
        {"E-AC-3 one block",
         [] {
             // One block is 256 samples, so six of these frames make up the 1536 samples of an
             // AC-3 frame; 40 frames are six such groups and four left over.
             return repeat(40, [](int i) {
                 return chunk("eac3/1", eac3(128 + 2 * i, i, 0), 1);
             });
         }},
        {"E-AC-3 two and three blocks, reduced rate",
         [] {
             return repeat(30, [](int i) {
                 return chunk(
                     "eac3/2,3",
                     i < 15 ? eac3(400, i, 1) : eac3(500, i, 2, 0, 0, 3), 1);
             });
         }},
        {"AC-3 core with dependent E-AC-3 frames",
         [] {
             // Even steps send the AC-3 core, odd ones an E-AC-3 frame of strmtyp 1. The flag is 1
             // for both, so AC-3 also arrives under the E-AC-3 flag.
             return repeat(24, [](int i) {
                 return i % 2 ? chunk("dependent", eac3(300, i, 3, 1), 1)
                              : chunk("core", ac3(1536, i), 1);
             });
         }},
        {"AC-3 then E-AC-3 then AC-3",
         [] {
             // The 12000-byte E-AC-3 frames stand between AC-3 frames of 1536 and 640 bytes, so
             // small frames follow large ones across a change of format.
             return join(
                 {repeat(6,
                         [](int i) { return chunk("ac3", ac3(1536, i), 0); }),
                  repeat(
                      12,
                      [](int i) { return chunk("eac3", eac3(12000, i), 1); }),
                  repeat(6,
                         [](int i) { return chunk("ac3", ac3(640, i), 0); })});
         }},
        {"junk before the sync, swapped, odd and short chunks",
         [] {
             // Refused or unusable chunks stand between good frames: the good ones after them show
             // whether a failure left the two sides in different states. The empty chunk is a null
             // pointer, and the oversize one is a single byte too long.
             return std::vector<Step>{
                 chunk("ac3", ac3(1000, 1), 0),
                 chunk("junk+ac3", concat({Bytes{1, 2, 3}, ac3(999, 2)}), 0),
                 chunk("swapped", word_swapped(ac3(1000, 3)), 0),
                 chunk("odd", ac3(1001, 4), 0),
                 chunk("seven bytes", Bytes{0x0B, 0x77, 1, 2, 3, 4, 5}, 0),
                 chunk("one byte", Bytes{0x0B}, 0),
                 chunk("no sync", Bytes(300, 0x42), 0),
                 chunk("empty", Bytes{}, 0),
                 chunk("ac3", ac3(1000, 5), 0),
                 chunk("ac3", ac3(1000, 6), 0),
                 chunk("oversize", Bytes(SOFTRKV_INPUT_BUFFER_SIZE + 1, 0x0B),
                       0),
                 chunk("ac3", ac3(1000, 7), 0),
                 chunk("ac3", ac3(1000, 8), 0),
             };
         }},
        {"two frames per chunk overflow the AC-3 room",
         [] {
             // Two frames of 3500 bytes make 7000, more than the 6144 bytes of an AC-3 burst
             // period.
             return repeat(8, [](int i) {
                 return chunk("2 x ac3",
                              concat({ac3(3500, i), ac3(3500, i + 1)}), 0);
             });
         }},
        {"caller drives the writer and the sequencer in between",
         [] {
             // The direct steps change the handle and the staging buffer outside the chunk call.
             // The chunks that follow must give the plain call's results on contents that no chunk
             // call produced.
             return std::vector<Step>{
                 chunk("eac3", eac3(16000, 1), 1),
                 chunk("eac3", eac3(16000, 2), 1),
                 direct_writer(3),
                 chunk("eac3", eac3(16000, 3), 1),
                 direct_sequencer(word_swapped(eac3(16000, 4))),
                 chunk("eac3", eac3(9000, 5), 1),
                 // An AC-3 period written over a longer E-AC-3 one.
                 direct_sequencer(ac3(1200, 6)),
                 direct_sequencer(ac3(1200, 7)),
                 chunk("ac3", ac3(1200, 8), 0),
                 chunk("ac3", ac3(1200, 9), 0),
                 direct_writer(5),
                 chunk("ac3", ac3(1200, 10), 0),
             };
         }},
        {"the caller changes pcm_header, the mode and is_ddp",
         [] {
             // Fields change between chunks while output made under the earlier settings may still
             // lie in staging. debug_info stays 1 from its step on, so later successful chunks log
             // an extra line, which the log comparison covers.
             return std::vector<Step>{
                 chunk("ac3", ac3(1536, 1), 0),
                 chunk("ac3", ac3(1536, 2), 0),
                 set_field("pcm_header 0", [](auto *h) { h->pcm_header = 0; }),
                 chunk("ac3", ac3(1536, 3), 0),
                 direct_writer(1),
                 chunk("ac3", ac3(1536, 4), 0),
                 set_field("pcm_header 1", [](auto *h) { h->pcm_header = 1; }),
                 chunk("ac3", ac3(1536, 5), 0),
                 set_field("debug_info 1", [](auto *h) { h->debug_info = 1; }),
                 chunk("eac3", eac3(2000, 6), 1),
                 chunk("eac3", eac3(2000, 7), 1),
                 set_field("mode 1", [](auto *h) { h->digital_raw = 1; }),
                 chunk("eac3", eac3(2000, 8), 1),
                 direct_writer(0),
                 set_field("mode 3", [](auto *h) { h->digital_raw = 3; }),
                 chunk("eac3", eac3(2000, 9), 1),
                 set_field("mode 0", [](auto *h) { h->digital_raw = 0; }),
                 chunk("eac3", eac3(2000, 10), 1),
                 set_field("mode 2", [](auto *h) { h->digital_raw = 2; }),
                 chunk("eac3", eac3(2000, 11), 1),
                 set_field("is_ddp 0", [](auto *h) { h->is_ddp = 0; }),
                 // An AC-3 period over the 8000-byte E-AC-3 burst.
                 direct_writer(7),
                 chunk("eac3", eac3(2000, 12), 1),
             };
         }},
    };
    return streams;
}

using LeanPath = LogCaptureTest;

TEST_F(LeanPath, NamedStreamsMatchThePlainCallInEveryMode)
{
    for (const Stream &s : named_streams()) {
        for (int32_t mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(s.name + std::string(", mode ") +
                         std::to_string(mode));
            run_side_by_side(mode, s.steps());
            if (HasFailure())
                return;
        }
    }
}

// ---- Random streams ---------------------------------------------------------

Step random_step(std::mt19937 &rng)
{
    auto pick = [&rng](int n) {
        return static_cast<int>(rng() % static_cast<unsigned>(n));
    };
    const unsigned seed = rng();
    // Of twenty equally likely values, 0 to 8 give one special step each, 9 to 11 AC-3, 12 and 13
    // one-block E-AC-3, and the remaining six E-AC-3 of mixed kinds.
    switch (pick(20)) {
    case 0:
        return chunk("junk+eac3",
                     concat({Bytes(static_cast<size_t>(1 + pick(5)), 0x11),
                             eac3(600, seed)}),
                     1);
    case 1:
        return chunk(
            "swapped ac3",
            word_swapped(ac3(static_cast<size_t>(200 + pick(4000)), seed)), 0);
    case 2:
        // Lengths run from 0 to 8: 0 becomes the null-pointer chunk, and 1 to 7 bytes are too few
        // for a frame header.
        return chunk("short", Bytes(static_cast<size_t>(pick(9)), 0x0B), 0);
    case 3:
        return direct_writer(pick(16));
    case 4:
        return direct_sequencer(
            eac3(static_cast<size_t>(2 * (10 + pick(4000))), seed, pick(4)));
    case 5: {
        const int mode = pick(4);
        return set_field("mode " + std::to_string(mode),
                         [mode](auto *h) { h->digital_raw = mode; });
    }
    case 6: {
        const int on = pick(5) == 0 ? 0 : 1;
        return set_field("pcm_header " + std::to_string(on),
                         [on](auto *h) { h->pcm_header = on; });
    }
    case 7:
        return chunk("dependent", eac3(300, seed, 3, 1), 1);
    case 8:
        return chunk("2 x eac3",
                     concat({eac3(7000, seed), eac3(7000, seed + 1)}), 1);
    case 9:
    case 10:
    case 11:
        // Sizes run from 64 to 3863 bytes, odd ones included, and the flag is drawn apart from the
        // frame, so AC-3 comes under either flag.
        return chunk(
            "ac3",
            ac3(static_cast<size_t>(64 + pick(3800)), seed, pick(8), pick(3)),
            static_cast<uint8_t>(pick(2)));
    case 12:
    case 13:
        return chunk("eac3/1",
                     eac3(static_cast<size_t>(2 * (40 + pick(300))), seed, 0),
                     1);
    default:
        // Even sizes from 80 to 12078 bytes; on average one frame in eight has strmtyp 2 and one
        // in ten substream 1.
        return chunk("eac3",
                     eac3(static_cast<size_t>(2 * (40 + pick(6000))), seed,
                          pick(4), pick(8) == 0 ? 2 : 0, pick(10) == 0 ? 1 : 0),
                     1);
    }
}

TEST_F(LeanPath, RandomStreamsMatchThePlainCall)
{
    // Each seed gives one stream of 160 steps, and seed % 4 picks its mode, so the 48 seeds give
    // each of the modes 0 to 3 twelve streams.
    for (unsigned seed = 1; seed <= 48; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Step> steps;
        for (int i = 0; i < 160; ++i)
            steps.push_back(random_step(rng));
        SCOPED_TRACE("seed " + std::to_string(seed));
        run_side_by_side(static_cast<int32_t>(seed % 4), steps);
        if (HasFailure())
            return;
    }
}

TEST_F(LeanPath, ACallersOwnRecordMatchesThePlainCall)
{
    // Nothing is kept in an instance beyond its record and buffers, so a
    // record the caller built goes the same lean way, reading and writing
    // only its own record and buffers.
    for (const Stream &s : named_streams()) {
        SCOPED_TRACE(s.name);
        run_side_by_side(2, s.steps(), true);
        if (HasFailure())
            return;
    }
    // Seeds 101 to 112 do not repeat the 1 to 48 used above, and these twelve give each mode three
    // streams.
    for (unsigned seed = 101; seed <= 112; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Step> steps;
        for (int i = 0; i < 160; ++i)
            steps.push_back(random_step(rng));
        SCOPED_TRACE("seed " + std::to_string(seed));
        run_side_by_side(static_cast<int32_t>(seed % 4), steps, true);
        if (HasFailure())
            return;
    }
}

} // namespace

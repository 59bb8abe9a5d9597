// Pass-through sequencer: rkv_process driven chunk by chunk the way the
// chunk path drives it, checking result codes, the frame store, the bursts
// it emits and the log lines that mark each row of its dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bytes_le.h"
#include "expected_log.h"
#include "frame_builder.h"
#include "handle.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;

namespace
{

// Any nonzero value would do: the tests expect 0 on the paths that write no period, which a count
// left untouched could not pass.
constexpr int32_t kOutPoison = 0x7777;

// One instance, fed as ddp_decoder_process feeds the sequencer: the chunk
// copied into the input buffer, avail set, the staging buffer cleared.
struct Instance {
    OwnedHandle h;
    int32_t out_count = 0;

    explicit Instance(int32_t digital_raw) : h(digital_raw)
    {
        // A failed init is only reported here, not fatal, so the test body still runs. Clearing
        // the log afterwards keeps lines from init out of the first checks.
        EXPECT_EQ(h.init_result(), 0);
        clear_log();
    }

    // Returns the result code and leaves out_count, the staging buffer, the frame store and the
    // log for the caller to inspect until the next feed. The chunk must fit in the input buffer,
    // since the copy has no length check of its own.
    int32_t feed(const Bytes &chunk)
    {
        clear_log();
        std::memcpy(h->pInputBuffer, chunk.data(), chunk.size());
        h->avail = static_cast<int32_t>(chunk.size());
        h->used_bytes = 0;
        // rkv_process does not clear past the period it writes, so without this a shorter burst
        // would keep the tail of a longer one and the zero checks in expect_emitted would fail.
        std::memset(h->pOutputBuffer, 0, SOFTRKV_STAGING_BUFFER_SIZE);
        out_count = kOutPoison; // rkv_process clears it first
        const int32_t code = rkv_process(h.get(), &out_count, h->pFrameSet);
        // Holds for unusable chunks too: a chunk that comes back as 30 is still counted in full.
        // The counter was set to 0 above, so the total equals this one chunk.
        EXPECT_EQ(h->used_bytes, chunk.size());
        return code;
    }

    Bytes staging() const
    {
        return Bytes(h->pOutputBuffer,
                     h->pOutputBuffer + SOFTRKV_STAGING_BUFFER_SIZE);
    }

    // Gives the store's bytes as they lie there, in word-swapped order, so comparisons need
    // swapped_all on the expected side. The lower bound of 0 keeps a negative pb_len from
    // producing an end pointer before the start.
    Bytes stored() const
    {
        const frame_set_t *s = h->pFrameSet;
        return Bytes(s->buffer, s->buffer + std::max(s->pb_len, 0));
    }
};

// The row and incomplete-frame lines, in order, from the captured log.
std::vector<std::string> dispatch_marks()
{
    // Other lines, such as the chunk trace and the no-frame error, are left out. An empty result
    // therefore means that no dispatch row logged anything, not that the log is empty.
    std::vector<std::string> marks;
    for (const auto &e : captured_log()) {
        if (e.format == kStorage || e.format == kIecStorage ||
            e.format == kErrorType || e.format == kOneFrame ||
            e.format == kIncomplete)
            marks.push_back(e.format);
    }
    return marks;
}

// Returns the first match, or null when the format was not logged. The pointer refers into the
// captured log, so use it before the next feed, which clears that log.
const LogEntry *find_format(const char *fmt)
{
    for (const auto &e : captured_log())
        if (e.format == fmt)
            return &e;
    return nullptr;
}

// The function name is fixed to rkv_process, so this fits only lines logged from there. The
// arguments must follow the order of the format's placeholders.
template <typename... Args>
std::string traced(const LogEntry &e, const char *fmt, Args... args)
{
    return traced_text(e, fmt, "rkv_process", args...);
}

// In each written period out_count is the raw count plus 4, and the 6144 PCM bytes are not part of
// it: silence gives 0 + 4, an AC-3 burst 6144 + 4 = 6148, an E-AC-3 burst 24576 + 4 = 24580.
enum class Emit {
    nothing,   // no period written: out_count 0
    silence,   // PCM only: out_count 4, raw count 0
    zero_area, // 6144 zero raw bytes without a preamble
    ac3,       // AC-3 burst
    eac3,      // E-AC-3 burst
};

// Checks the staging buffer: PCM count at 0, silence from 4, raw count at
// 6148, the raw area from 6152 (Pa, Pb, Pc, Pd, payload from 6160). A
// burst's payload is given as the store holds it, word-swapped.
void expect_emitted(const Instance &in, Emit emit, int bsmod = 0,
                    const Bytes &payload = {})
{
    const Bytes st = in.staging();
    switch (emit) {
    case Emit::nothing:
        EXPECT_EQ(in.out_count, 0);
        // Works only because feed zeroed the buffer first: a nonzero byte here must have been
        // written by this call.
        EXPECT_TRUE(std::all_of(st.begin(), st.end(),
                                [](std::uint8_t b) { return b == 0; }));
        return;
    case Emit::silence:
        EXPECT_EQ(in.out_count, 4);
        EXPECT_EQ(le32(&st[0]), 6144u);
        EXPECT_EQ(le32(&st[6148]), 0u);
        EXPECT_TRUE(std::all_of(st.begin() + 4, st.end(),
                                [](std::uint8_t b) { return b == 0; }));
        return;
    case Emit::zero_area:
        EXPECT_EQ(in.out_count, 6148);
        EXPECT_EQ(le32(&st[0]), 6144u);
        EXPECT_EQ(le32(&st[6148]), 6144u);
        EXPECT_TRUE(std::all_of(st.begin() + 6152, st.end(),
                                [](std::uint8_t b) { return b == 0; }));
        return;
    case Emit::ac3:
    case Emit::eac3:
        break;
    }
    const bool ac3 = emit == Emit::ac3;
    const std::size_t period = ac3 ? 6144 : 24576;
    EXPECT_EQ(in.out_count, static_cast<int32_t>(4 + period));
    EXPECT_EQ(le32(&st[0]), 6144u);
    EXPECT_TRUE(std::all_of(st.begin() + 4, st.begin() + 6148,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(le32(&st[6148]), period);
    EXPECT_EQ(le16(&st[6152]), 0xF872u);
    EXPECT_EQ(le16(&st[6154]), 0x4E1Fu);
    // Pc holds the data type in its low bits, 1 for AC-3 and 21 for E-AC-3, and bsmod in bits 8 to
    // 10. With bsmod 5 an AC-3 burst has 0x0501 and an E-AC-3 burst 0x0515.
    EXPECT_EQ(le16(&st[6156]),
              static_cast<std::uint32_t>((bsmod & 7) << 8 | (ac3 ? 1 : 21)));
    // Pd counts bits for AC-3 but bytes for E-AC-3: a 768-byte payload gives 6144 in the first and
    // 768 in the second.
    EXPECT_EQ(le16(&st[6158]), payload.size() * (ac3 ? 8 : 1));
    const auto at = st.begin() + 6160;
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), at));
    // Runs to the end of the staging buffer, not just of the period, so it covers both the zero
    // stuffing after the payload and the unused room behind a 6144-byte AC-3 period.
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(payload.size()),
                            st.end(), [](std::uint8_t b) { return b == 0; }));
}

// Frames are swapped one by one and then joined, the way they reach the store chunk by chunk. With
// the even frame sizes used here this equals swapping the joined bytes.
Bytes swapped_all(const std::vector<Bytes> &frames)
{
    Bytes out;
    for (const auto &f : frames) {
        const Bytes s = word_swapped(f);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// One chunk of a stream, its frames named in bitstream order. A row leaves
// out what keeps its default: nothing emitted, an empty frame store,
// last_strmtyp 0.
struct Step {
    // The chunk, what the call returns and the row lines it logs.
    struct Call {
        // May be in either byte order and may start with junk. The frames listed under out and
        // kept stay in bitstream order without the junk, because run_steps swaps them before
        // comparing.
        Bytes chunk;
        int32_t code;
        std::vector<std::string> marks;
    } call;
    // The period it emits; a burst carries `frames`, with Pc's bsmod.
    struct Out {
        Emit emit = Emit::nothing;
        // This is the bsmod of the frame that closes the period, not of the frames carried in it.
        // In the plain AC-3 stream the burst with f1 (bsmod 1) has 2 here, taken from f2.
        int bsmod = 0;
        std::vector<Bytes> frames = {};
    } out = {};
    // The instance afterwards: the frames its store holds, last_strmtyp.
    struct Kept {
        std::vector<Bytes> stored = {};
        int32_t last_strmtyp = 0;
    } kept = {};
};

// Feeds the steps in order to one instance, so each row depends on the state left by the rows
// before it. Inserting or removing a row changes what the later ones must expect.
void run_steps(Instance &in, const std::vector<Step> &steps)
{
    // Read from the instance rather than assumed, because the first row line reports the value
    // from before the first chunk, which is -1 after init.
    int32_t last = in.h->last_strmtyp;
    bool emitted = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("chunk " + std::to_string(i + 1));
        const Step &s = steps[i];
        EXPECT_EQ(in.feed(s.call.chunk), s.call.code);
        EXPECT_EQ(dispatch_marks(), s.call.marks);
        expect_emitted(in, s.out.emit, s.out.bsmod, swapped_all(s.out.frames));
        EXPECT_EQ(in.stored(), swapped_all(s.kept.stored));
        EXPECT_EQ(in.h->last_strmtyp, s.kept.last_strmtyp);
        // frame_samples is 0 until the first period is delivered and then stays 1536, also through
        // later chunks that return 40. The flag is updated before the check because the delivering
        // call itself already sets the value.
        emitted = emitted || s.call.code == 0;
        EXPECT_EQ(in.h->frame_samples, emitted ? 1536 : 0);

        // Row lines carry the previous and the current stream type.
        for (const char *row : {kStorage, kIecStorage, kErrorType}) {
            // Only the row lines a step really logged are checked here. Whether the right ones
            // appeared is settled by the comparison of the marks above.
            if (const LogEntry *e = find_format(row)) {
                EXPECT_EQ(e->priority, SOFTRKV_LOG_VERBOSE);
                EXPECT_EQ(e->text, traced(*e, row, last, s.kept.last_strmtyp));
            }
        }
        if (const LogEntry *e = find_format(kIncomplete)) {
            EXPECT_EQ(e->priority, SOFTRKV_LOG_INFO);
        }
        if (const LogEntry *e = find_format(kOneFrame)) {
            EXPECT_EQ(e->priority, SOFTRKV_LOG_VERBOSE);
        }
        // Must come after the row checks, which need the type from before this chunk. It takes the
        // instance's value, so one wrong expectation does not spill over into the next step's
        // line.
        last = in.h->last_strmtyp;
    }
}

// ---- Frames -------------------------------------------------------------

Bytes ac3(int bsmod, std::size_t size, unsigned seed)
{
    Ac3Fields f;
    f.bsmod = bsmod;
    return ac3_frame(f, size, seed);
}

// numblkscod 3 means six blocks, a whole period in one frame; 0 means one block and 1 means two.
// strmtyp 0 is an independent frame and 1 a dependent one, and both show up unchanged in
// last_strmtyp, where 2 stands for an AC-3 frame.
Bytes eac3(int numblkscod, std::size_t size, unsigned seed, int strmtyp = 0)
{
    Eac3Fields f;
    f.numblkscod = numblkscod;
    f.strmtyp = strmtyp;
    return eac3_frame(f, size, seed);
}

// Row of an AC-3 frame that opens a stream: it is stored and the call returns 40.
const std::vector<std::string> kRowStorage = {kStorage};
// Row of a chunk that arrives while the last frame taken was AC-3: it closes that period and
// returns 0, whether the new frame is AC-3 or E-AC-3.
const std::vector<std::string> kRowIec = {kIecStorage};
// Despite the name in the log text, this pair marks an ordinary period boundary with code 0:
// E-AC-3 following a full period, or an AC-3 frame after E-AC-3.
const std::vector<std::string> kRowError = {kErrorType, kOneFrame};
// Row of an E-AC-3 frame that leaves the period open, and of a dependent frame: the call returns
// 40.
const std::vector<std::string> kRowIncomplete = {kIncomplete};

struct Stream {
    const char *name;
    std::vector<Step> steps;
};

// In each stream a period leaves only when the next one begins, so the burst in a step carries the
// frames stored by earlier steps, and the step's own frame is what the store holds afterwards.
std::vector<Stream> typical_streams()
{
    std::vector<Stream> all;
    {
        // AC-3, one frame late; chunks in both byte orders and after junk.
        const Bytes f1 = ac3(1, 768, 1), f2 = ac3(2, 768, 2),
                    f3 = ac3(3, 770, 3), f4 = ac3(4, 768, 4);
        // Three bytes put the sync word of f3 at an odd offset, so the frame must be found and
        // swapped from there. The junk must not show up in the store.
        const Bytes junk = {0x00, 0x11, 0x22};
        const std::vector<Step> steps = {
            {.call = {.chunk = f1, .code = 40, .marks = kRowStorage},
             .kept = {.stored = {f1}, .last_strmtyp = 2}},
            {.call = {.chunk = word_swapped(f2), .code = 0, .marks = kRowIec},
             .out = {.emit = Emit::ac3, .bsmod = 2, .frames = {f1}},
             .kept = {.stored = {f2}, .last_strmtyp = 2}},
            {.call = {.chunk = concat({junk, f3}), .code = 0, .marks = kRowIec},
             .out = {.emit = Emit::ac3, .bsmod = 3, .frames = {f2}},
             .kept = {.stored = {f3}, .last_strmtyp = 2}},
            {.call = {.chunk = f4, .code = 0, .marks = kRowIec},
             .out = {.emit = Emit::ac3, .bsmod = 4, .frames = {f3}},
             .kept = {.stored = {f4}, .last_strmtyp = 2}},
        };
        all.push_back({"AC-3", steps});
    }
    {
        // Each of these frames carries all six blocks, so each one after the first closes the
        // period of the frame before it.
        const Bytes f1 = eac3(3, 1024, 1), f2 = eac3(3, 1024, 2),
                    f3 = eac3(3, 2048, 3);
        const std::vector<Step> steps = {
            {.call = {.chunk = f1, .code = 40, .marks = kRowIncomplete},
             .kept = {.stored = {f1}}},
            {.call = {.chunk = f2, .code = 0, .marks = kRowError},
             .out = {.emit = Emit::eac3, .frames = {f1}},
             .kept = {.stored = {f2}}},
            {.call = {.chunk = word_swapped(f3), .code = 0, .marks = kRowError},
             .out = {.emit = Emit::eac3, .frames = {f2}},
             .kept = {.stored = {f3}}},
        };
        all.push_back({"E-AC-3, six blocks per frame", steps});
    }
    {
        std::vector<Bytes> frames;
        // Thirteen frames make two full periods of six and open a third. The sizes grow by 2
        // bytes, so a lost or repeated frame also changes Pd: frames 0 to 5 add up to 1566 bytes,
        // frames 6 to 11 to 1638.
        for (unsigned i = 0; i < 13; ++i)
            frames.push_back(eac3(0, 256 + 2 * i, i));
        std::vector<Step> steps;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Bytes chunk =
                i % 2 ? word_swapped(frames[i]) : frames[i]; // both orders
            // Index of the frame that opened the current period. For i = 8 it is 6, so the store
            // must hold frames 6, 7 and 8.
            const std::size_t opened = i < 6 ? 0 : i < 12 ? 6 : 12;
            const std::vector<Bytes> gathered(frames.begin() + opened,
                                              frames.begin() + i + 1);
            // The seventh and thirteenth frames find six blocks gathered. They send those six off
            // and stay behind alone, so for i = 6 the burst holds frames 0 to 5 and the store only
            // frame 6.
            if (i == 6 || i == 12) {
                const std::vector<Bytes> period(frames.begin() + i - 6,
                                                frames.begin() + i);
                steps.push_back(
                    {.call = {.chunk = chunk, .code = 0, .marks = kRowError},
                     .out = {.emit = Emit::eac3, .frames = period},
                     .kept = {.stored = gathered}});
                continue;
            }
            steps.push_back(
                {.call = {.chunk = chunk, .code = 40, .marks = kRowIncomplete},
                 .kept = {.stored = gathered}});
        }
        all.push_back({"E-AC-3, one block per frame", steps});
    }
    {
        // The closing core's bsmod goes into Pc of the E-AC-3 burst.
        const Bytes c1 = ac3(1, 512, 1), d1 = eac3(3, 256, 2, 1),
                    c2 = ac3(5, 512, 3), d2 = eac3(3, 300, 4, 1),
                    c3 = ac3(6, 514, 5);
        const std::vector<Step> steps = {
            {.call = {.chunk = c1, .code = 40, .marks = kRowStorage},
             .kept = {.stored = {c1}, .last_strmtyp = 2}},
            {.call = {.chunk = d1, .code = 40, .marks = kRowIncomplete},
             .kept = {.stored = {c1, d1}, .last_strmtyp = 1}},
            {.call = {.chunk = c2, .code = 0, .marks = kRowError},
             .out = {.emit = Emit::eac3, .bsmod = 5, .frames = {c1, d1}},
             .kept = {.stored = {c2}, .last_strmtyp = 2}},
            {.call = {.chunk = d2, .code = 40, .marks = kRowIncomplete},
             .kept = {.stored = {c2, d2}, .last_strmtyp = 1}},
            {.call = {.chunk = c3, .code = 0, .marks = kRowError},
             .out = {.emit = Emit::eac3, .bsmod = 6, .frames = {c2, d2}},
             .kept = {.stored = {c3}, .last_strmtyp = 2}},
        };
        all.push_back({"AC-3 core with a dependent E-AC-3 frame", steps});
    }
    {
        // The last period of the old kind leaves in a burst of the new kind.
        const Bytes e1 = eac3(3, 1024, 1), a1 = ac3(3, 768, 2),
                    a2 = ac3(4, 768, 3);
        // The closing frame decides the kind of burst: e1 leaves with Pc type 1 and its 1024 bytes
        // counted as 8192 bits, although it is an E-AC-3 frame.
        const std::vector<Step> steps = {
            {.call = {.chunk = e1, .code = 40, .marks = kRowIncomplete},
             .kept = {.stored = {e1}}},
            {.call = {.chunk = a1, .code = 0, .marks = kRowError},
             .out = {.emit = Emit::ac3, .bsmod = 3, .frames = {e1}},
             .kept = {.stored = {a1}, .last_strmtyp = 2}},
            {.call = {.chunk = a2, .code = 0, .marks = kRowIec},
             .out = {.emit = Emit::ac3, .bsmod = 4, .frames = {a1}},
             .kept = {.stored = {a2}, .last_strmtyp = 2}},
        };
        all.push_back({"E-AC-3 turning to AC-3", steps});
    }
    {
        const Bytes a1 = ac3(3, 768, 1), e1 = eac3(3, 1024, 2),
                    e2 = eac3(3, 1024, 3);
        // The reverse case: a1 leaves with Pc type 21 and Pd 768 in bytes. Its own bsmod 3 is
        // lost, as the closing E-AC-3 frame supplies 0.
        const std::vector<Step> steps = {
            {.call = {.chunk = a1, .code = 40, .marks = kRowStorage},
             .kept = {.stored = {a1}, .last_strmtyp = 2}},
            {.call = {.chunk = e1, .code = 0, .marks = kRowIec},
             .out = {.emit = Emit::eac3, .frames = {a1}},
             .kept = {.stored = {e1}}},
            {.call = {.chunk = e2, .code = 0, .marks = kRowError},
             .out = {.emit = Emit::eac3, .frames = {e1}},
             .kept = {.stored = {e2}}},
        };
        all.push_back({"AC-3 turning to E-AC-3", steps});
    }
    {
        // Two AC-3 frames in one chunk are stored whole, leave as one burst.
        const Bytes pair = concat({ac3(1, 1000, 1), ac3(1, 1000, 2)});
        const Bytes f3 = ac3(2, 600, 3);
        const std::vector<Step> steps = {
            {.call = {.chunk = pair, .code = 40, .marks = kRowStorage},
             .kept = {.stored = {pair}, .last_strmtyp = 2}},
            {.call = {.chunk = f3, .code = 0, .marks = kRowIec},
             .out = {.emit = Emit::ac3, .bsmod = 2, .frames = {pair}},
             .kept = {.stored = {f3}, .last_strmtyp = 2}},
        };
        all.push_back({"two AC-3 frames in one chunk", steps});
    }
    return all;
}

class Sequencer : public LogCaptureTest
{
};

TEST_F(Sequencer, TypicalStreams)
{
    for (const auto &stream : typical_streams()) {
        SCOPED_TRACE(stream.name);
        // A new instance per stream, since the store, last_strmtyp and frame_samples would
        // otherwise carry over into the next table.
        Instance in(SOFTRKV_MODE_AC3_EAC3);
        run_steps(in, stream.steps);
    }
}

TEST_F(Sequencer, CoreAndDependentLeaveAsEac3)
{
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    ASSERT_EQ(in.feed(ac3(1, 512, 1)), 40);
    ASSERT_EQ(in.feed(eac3(3, 256, 2, 1)), 40);
    // Same frame type as in a plain AC-3 stream, but the frame before it was dependent, so the
    // period is handled as E-AC-3. This is why out_count is 4 + 24576 below and not 4 + 6144.
    ASSERT_EQ(in.feed(ac3(1, 512, 3)), 0);
    // The closing core is AC-3, yet the period left as E-AC-3.
    EXPECT_EQ(in.h->is_ddp, 1);
    EXPECT_EQ(in.out_count, 24580);
}

TEST_F(Sequencer, ChunkTraceLine)
{
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    // Two blocks here and six in the next frame give the 8 in the trace line. The chunk of 2 junk
    // bytes and 512 frame bytes gives avail 514 and 2 bytes skipped before the sync word.
    ASSERT_EQ(in.feed(eac3(1, 512, 1)), 40);
    const Bytes junk = {0x01, 0x02};
    ASSERT_EQ(in.feed(concat({junk, eac3(3, 512, 2)})), 40);
    const LogEntry *e = find_format(kChunkTrace);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->priority, SOFTRKV_LOG_VERBOSE);
    EXPECT_EQ(e->tag, kTag);
    // avail, bytesconsumed, timeslice, err, sumblks (after), strmtyp
    EXPECT_EQ(e->text, traced(*e, kChunkTrace, 514, 2, 0, 0, 8, 0));
}

// ---- An unusable chunk in the middle of a stream -------------------------

TEST_F(Sequencer, UnusableChunkEmptiesTheStoreOnly)
{
    struct Case {
        const char *name;
        bool ac3;
        Bytes bad;
    };
    Eac3Fields bsid17;
    bsid17.bsid = 17;
    const std::vector<Case> cases = {
        {"AC-3, no sync", true, Bytes(300, 0x42)},
        {"E-AC-3, no sync", false, Bytes(300, 0x42)},
        {"E-AC-3, bsid 17", false, eac3_frame(bsid17, 300)},
        {"AC-3, sync too near the end", true, {0x00, 0x0B, 0x77, 0x01, 0x02}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Instance in(SOFTRKV_MODE_AC3_EAC3);
        auto frame = [&](unsigned seed) {
            return c.ac3 ? ac3(2, 700, seed) : eac3(3, 700, seed);
        };
        const Bytes f1 = frame(1), f2 = frame(2), f3 = frame(3), f4 = frame(4);
        ASSERT_EQ(in.feed(f1), 40);
        ASSERT_EQ(in.feed(f2), 0);
        // These three must survive the bad chunk unchanged, because they are what lets the next
        // good frame be recognised as a period boundary.
        const int32_t last = in.h->last_strmtyp;
        const int32_t sumblks = in.h->sumblks;
        const std::uint8_t started = in.h->stream_started;

        EXPECT_EQ(in.feed(c.bad), 30);
        EXPECT_EQ(in.out_count, 0);
        EXPECT_EQ(in.h->pFrameSet->pb_len, 0);
        EXPECT_EQ(in.h->last_strmtyp, last);
        EXPECT_EQ(in.h->sumblks, sumblks);
        EXPECT_EQ(in.h->stream_started, started);
        // The chunk is turned away before the dispatch, so no row may log.
        EXPECT_TRUE(dispatch_marks().empty());
        const LogEntry *e = find_format(kNoFrame);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->priority, SOFTRKV_LOG_ERROR);
        EXPECT_EQ(e->text, "analysis_ddp_frame returned -1\n");

        // The next boundary finds the store empty: silence, no raw output.
        EXPECT_EQ(in.feed(f3), 0);
        expect_emitted(in, Emit::silence);
        EXPECT_EQ(in.stored(), swapped_all({f3}));
        EXPECT_EQ(in.h->frame_samples, 1536);
        const char *pass = c.ac3 ? kDdEmpty : kDdpEmpty;
        const LogEntry *p = find_format(pass);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->text, c.ac3 ? "dd pass through: pFrameSet->pb_len = 0\n"
                                 : "ddp pass through: pFrameSet->pb_len = 0\n");

        // And the stream goes on.
        EXPECT_EQ(in.feed(f4), 0);
        EXPECT_EQ(in.out_count, c.ac3 ? 6148 : 24580);
        const Bytes st = in.staging();
        // 700 bytes, so 5600 bits for AC-3: the burst carries f3 alone and nothing of f2 or the
        // bad chunk.
        EXPECT_EQ(le16(&st[6158]), c.ac3 ? 700u * 8 : 700u); // Pd
    }
}

// ---- Overrun, bad state, dependent first --------------------------------

TEST_F(Sequencer, OverrunDropsTheGatheredFramesAndKeepsTheCurrent)
{
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    // Two blocks and then six make eight, which passes the six of a period without ever matching
    // it. f3 then starts a new count with its own six blocks, so f4 closes a normal period.
    const Bytes f1 = eac3(1, 400, 1), f2 = eac3(3, 600, 2),
                f3 = eac3(3, 800, 3), f4 = eac3(3, 600, 4);
    run_steps(in, {{.call = {.chunk = f1, .code = 40, .marks = kRowIncomplete},
                    .kept = {.stored = {f1}}},
                   {.call = {.chunk = f2, .code = 40, .marks = kRowIncomplete},
                    .kept = {.stored = {f1, f2}}},
                   // Eight blocks gathered: dropped, nothing logged, f3 kept.
                   {.call = {.chunk = f3, .code = 40, .marks = {}},
                    .kept = {.stored = {f3}}},
                   {.call = {.chunk = f4, .code = 0, .marks = kRowError},
                    .out = {.emit = Emit::eac3, .frames = {f3}},
                    .kept = {.stored = {f4}}}});
}

TEST_F(Sequencer, OverrunKeepsLastStrmtyp)
{
    // A dependent frame last, then the overrunning independent frame.
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    ASSERT_EQ(in.feed(eac3(1, 400, 1)), 40);
    ASSERT_EQ(in.feed(eac3(3, 400, 2)), 40);
    ASSERT_EQ(in.feed(eac3(3, 400, 3, 1)), 40);
    ASSERT_EQ(in.h->last_strmtyp, 1);
    ASSERT_EQ(in.feed(eac3(3, 400, 4)), 40); // sumblks 8: overrun
    // The frame just stored is independent (0), yet the value is still the dependent frame's: the
    // overrun path keeps the frame without updating last_strmtyp.
    EXPECT_EQ(in.h->last_strmtyp, 1);
    EXPECT_EQ(in.stored(), swapped_all({eac3(3, 400, 4)}));
}

TEST_F(Sequencer, StreamStartedOutOfRangeTakesNothing)
{
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    // Forced by hand to a value no dispatch row accepts. The frame itself is good, so the result
    // is 40 and not 30, but it is neither stored nor recorded: last_strmtyp keeps its initial -1.
    in.h->stream_started = 2;
    EXPECT_EQ(in.feed(eac3(3, 400, 1)), 40);
    EXPECT_EQ(in.h->pFrameSet->pb_len, 0);
    EXPECT_TRUE(dispatch_marks().empty());
    EXPECT_EQ(in.h->last_strmtyp, -1);
    EXPECT_EQ(in.out_count, 0);
}

TEST_F(Sequencer, DependentFrameFirstIsNotStored)
{
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    // The dependent frame sets last_strmtyp to 1 but has no independent frame to belong to. f1
    // must therefore open the period with 40 and leave without any bytes of dep.
    const Bytes dep = eac3(3, 400, 1, 1), f1 = eac3(3, 600, 2),
                f2 = eac3(3, 600, 3);
    run_steps(in, {{.call = {.chunk = dep, .code = 40, .marks = kRowIncomplete},
                    .kept = {.last_strmtyp = 1}},
                   {.call = {.chunk = f1, .code = 40, .marks = kRowIncomplete},
                    .kept = {.stored = {f1}}},
                   {.call = {.chunk = f2, .code = 0, .marks = kRowError},
                    .out = {.emit = Emit::eac3, .frames = {f1}},
                    .kept = {.stored = {f2}}}});
}

// ---- Modes that never empty the store -----------------------------------

TEST_F(Sequencer, StoreFillsTo49152AndThenRefusesFrames)
{
    struct Case {
        const char *name;
        int32_t digital_raw;
        bool ac3;
        Emit emit;
    };
    const std::vector<Case> cases = {
        {"mode 0, AC-3", 0, true, Emit::silence},
        {"mode 0, E-AC-3", 0, false, Emit::silence},
        {"mode 1, E-AC-3", 1, false, Emit::zero_area},
        {"mode 3, E-AC-3", 3, false, Emit::silence},
        {"mode -2, E-AC-3", -2, false, Emit::silence},
    };
    constexpr std::size_t kFrame = 4096; // twelve fill the store exactly
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Instance in(c.digital_raw);
        std::vector<Bytes> frames;
        // Twelve frames of 4096 bytes make 49152, the size of the store, so frames 13 and 14 find
        // no room.
        for (unsigned i = 0; i < 14; ++i)
            frames.push_back(c.ac3 ? ac3(0, kFrame, i) : eac3(3, kFrame, i));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const int32_t code = in.feed(frames[i]);
            // A full store does not show in the result: periods go on being delivered with 0.
            EXPECT_EQ(code, i == 0 ? 40 : 0);
            if (i > 0) {
                expect_emitted(in, c.emit);
                // The silence comes from the mode here and not from an empty store, so neither of
                // the empty-store lines may appear.
                EXPECT_EQ(find_format(kDdEmpty), nullptr);
                EXPECT_EQ(find_format(kDdpEmpty), nullptr);
            }
            const std::size_t held = std::min<std::size_t>(i + 1, 12);
            EXPECT_EQ(in.h->pFrameSet->pb_len,
                      static_cast<int32_t>(held * kFrame));
        }
        EXPECT_EQ(in.h->pFrameSet->pb_len, SOFTRKV_FRAME_STORE_SIZE);
        EXPECT_EQ(in.stored(), swapped_all(std::vector<Bytes>(
                                   frames.begin(), frames.begin() + 12)));
    }
}

// ---- More than a period's room ------------------------------------------

TEST_F(Sequencer, OverfullStoreLeavesWithWhatFits)
{
    struct Case {
        const char *name;
        int32_t digital_raw;
        std::vector<Bytes> gathered; // frames fed before the closing one
        Bytes closing;
        Emit emit;
        int bsmod = 0;
        // Payload bytes a burst can hold: the period less 8 bytes of preamble, so 6144 - 8 = 6136
        // for AC-3 and 24576 - 8 = 24568 for E-AC-3.
        std::size_t room;
    };
    std::vector<Bytes> six_eac3;
    for (unsigned i = 0; i < 6; ++i)
        six_eac3.push_back(eac3(0, 6000, i));
    // 12288 bytes gather because mode 1 delivers E-AC-3 periods as a zero area and leaves the
    // store alone. That would fit an E-AC-3 burst, but not the AC-3 burst the closing frame asks
    // for.
    std::vector<Bytes> three_eac3;
    for (unsigned i = 0; i < 3; ++i)
        three_eac3.push_back(eac3(3, 4096, i));
    const std::vector<Case> cases = {
        {.name = "AC-3 chunk of 7000 bytes",
         .digital_raw = 2,
         .gathered = {ac3(1, 7000, 1)},
         .closing = ac3(4, 100, 2),
         .emit = Emit::ac3,
         .bsmod = 4,
         .room = 6136},
        {.name = "E-AC-3 period of 36000 bytes",
         .digital_raw = 2,
         .gathered = six_eac3,
         .closing = eac3(0, 6000, 9),
         .emit = Emit::eac3,
         .room = 24568},
        // Mode 1 keeps E-AC-3 frames; the stream then turns to AC-3.
        {.name = "mode 1 store, then AC-3",
         .digital_raw = 1,
         .gathered = three_eac3,
         .closing = ac3(3, 200, 7),
         .emit = Emit::ac3,
         .bsmod = 3,
         .room = 6136},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Instance in(c.digital_raw);
        // The codes differ between the cases, 40 while gathering and 0 for mode 1 periods, so only
        // a refused chunk is ruled out.
        for (const auto &f : c.gathered)
            ASSERT_NE(in.feed(f), 30);
        const Bytes held = swapped_all(c.gathered);
        ASSERT_EQ(in.stored(), held);
        // Guards the table itself: if the frames fitted, the truncation below would not be tested.
        ASSERT_GT(held.size(), c.room);

        EXPECT_EQ(in.feed(c.closing), 0);
        expect_emitted(
            in, c.emit, c.bsmod,
            Bytes(held.begin(),
                  held.begin() + static_cast<std::ptrdiff_t>(c.room)));
        // The bytes that did not fit are dropped, not carried into the next period. The loss is
        // reported only by an error line, as the call returns 0.
        EXPECT_EQ(in.stored(), swapped_all({c.closing}));
        bool error_logged = false;
        for (const auto &e : captured_log())
            error_logged = error_logged || e.priority == SOFTRKV_LOG_ERROR;
        EXPECT_TRUE(error_logged);
    }
}

// ---- Failures -----------------------------------------------------------

TEST_F(Sequencer, NullHandle)
{
    int32_t out_count = kOutPoison;
    // The frame set is null as well, and out_count must be cleared even though there is no
    // instance to work on.
    EXPECT_EQ(rkv_process(nullptr, &out_count, nullptr), 20);
    EXPECT_EQ(out_count, 0);
    ASSERT_EQ(captured_log().size(), 1u);
    const LogEntry &e = captured_log()[0];
    EXPECT_EQ(e.priority, SOFTRKV_LOG_INFO);
    EXPECT_EQ(e.tag, kTag);
    EXPECT_EQ(e.text, kNullHandle);
}

TEST_F(Sequencer, AvailOutsideTheInputBufferIsRefused)
{
    // The input buffer holds a whole frame in bitstream order; a length
    // outside the buffer must not make the locator read or swap anything.
    struct Case {
        int32_t avail;
        // What used_bytes must grow by: nothing for a negative length, the full length for one
        // that is too large, even though no byte is read in either case.
        std::uint32_t counted;
    } cases[] = {
        {-1, 0},
        {INT32_MIN, 0},
        {SOFTRKV_INPUT_BUFFER_SIZE + 1, SOFTRKV_INPUT_BUFFER_SIZE + 1},
        {INT32_MAX, INT32_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.avail);
        Instance in(SOFTRKV_MODE_AC3_EAC3);
        // Puts a frame in the store, so that the later pb_len of 0 shows the refusal emptied it.
        ASSERT_EQ(in.feed(ac3(1, 512, 1)), 40);
        const Bytes f2 = ac3(1, 512, 2);
        std::memcpy(in.h->pInputBuffer, f2.data(), f2.size());
        in.h->avail = c.avail;
        in.h->used_bytes = 0;
        clear_log();
        int32_t out_count = kOutPoison;
        EXPECT_EQ(rkv_process(in.h.get(), &out_count, in.h->pFrameSet), 30);
        EXPECT_EQ(out_count, 0);
        EXPECT_EQ(in.h->pFrameSet->pb_len, 0);
        EXPECT_EQ(in.h->used_bytes, c.counted);
        // f2 is a usable frame in bitstream order, which the store would need swapped. Unchanged
        // bytes show that the refusal came before any work on the buffer.
        EXPECT_TRUE(std::equal(f2.begin(), f2.end(), in.h->pInputBuffer));
        ASSERT_EQ(captured_log().size(), 1u);
        const LogEntry &e = captured_log()[0];
        EXPECT_EQ(e.priority, SOFTRKV_LOG_ERROR);
        EXPECT_NE(e.text.find(std::to_string(c.avail)), std::string::npos)
            << e.text;
    }
}

TEST_F(Sequencer, ZeroAreaAfterAnAc3BurstOutsideTheChunkPath)
{
    // Mode 1 driven through rkv_process alone, the staging buffer never
    // cleared by the caller: the E-AC-3 period's raw area is 6144 zero
    // bytes, not the AC-3 burst staged before it.
    Instance in(SOFTRKV_MODE_AC3_ONLY);
    const Bytes a1 = ac3(1, 512, 1), a2 = ac3(1, 512, 2);
    const Bytes e1 = eac3(3, 512, 3);
    int32_t out_count = 0;
    // a1 is stored, a2 stages a burst with a1, and e1 stages the zero area over that burst. feed
    // is not used because it would clear the staging buffer and hide leftovers; out_count ends up
    // with the result of the last call.
    for (const Bytes *f : {&a1, &a2, &e1}) {
        std::memcpy(in.h->pInputBuffer, f->data(), f->size());
        in.h->avail = static_cast<int32_t>(f->size());
        rkv_process(in.h.get(), &out_count, in.h->pFrameSet);
    }
    ASSERT_EQ(out_count, 6148);
    const Bytes st = in.staging();
    EXPECT_EQ(le32(&st[6148]), 6144u);
    EXPECT_TRUE(std::all_of(st.begin() + 6152, st.begin() + 6152 + 6144,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Sequencer, WriterFailureIsTen)
{
    Instance in(SOFTRKV_MODE_AC3_EAC3);
    // The first frame only fills the store. A second one is needed to reach the writer.
    ASSERT_EQ(in.feed(ac3(1, 512, 1)), 40);
    // No staging buffer to write into: the writer refuses.
    const Bytes f2 = ac3(1, 512, 2);
    std::memcpy(in.h->pInputBuffer, f2.data(), f2.size());
    in.h->avail = static_cast<int32_t>(f2.size());
    std::uint8_t *staging = in.h->pOutputBuffer;
    in.h->pOutputBuffer = nullptr;
    clear_log();
    int32_t out_count = kOutPoison;
    const int32_t code = rkv_process(in.h.get(), &out_count, in.h->pFrameSet);
    // Put back before the checks, because a failing ASSERT leaves the test at once and the handle
    // would be released without its buffer. feed cannot be used for this call, as it clears the
    // staging buffer through the same pointer.
    in.h->pOutputBuffer = staging;
    EXPECT_EQ(code, 10);
    const LogEntry *e = find_format(kProcessOutputFailed);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->priority, SOFTRKV_LOG_ERROR);
}

} // namespace

// Header analysis and period accounting through analysis_ddp_frame: the
// fields it sets, the timeslice codes, its trace lines, and that it never
// reads outside the buffer it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "expected_log.h"
#include "frame_builder.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;

namespace
{

constexpr int32_t kPoison = 0x5EED5EED; // "left as the caller set it"
// Differs from 48000, 44100, 32000 and their halves, so a rate kept from before the call can't be
// mistaken for one taken from the header.
constexpr int32_t kRatePoison = 12345;

// The out-parameters of one call. Starting them at kPoison lets a test tell a value that was not
// written from one written as 0, which is a real timeslice code. That only works with a fresh
// Outputs for each call.
struct Outputs {
    int32_t bytesconsumed = kPoison;
    int32_t timeslice = kPoison;
    int32_t bsmod = kPoison;
    int32_t current_strmtyp = kPoison;
};

// A handle as init leaves it for the analysed fields, with every field that
// analysis must not touch set to a recognisable value.
struct Handle {
    std::uint8_t input = 0, output = 0;
    frame_set_t store{};
    rkv_handle_t h{};

    // The pointers lead to members of this same object, so a copied Handle would still point into
    // the one it came from. The tests copy only h, whose pointers then equal the original's, as
    // expect_handle_eq needs.
    Handle()
    {
        h.pInputBuffer = &input;
        h.pOutputBuffer = &output;
        h.avail = 4321;
        h.used_bytes = 8765;
        h.frame_samples = 111;
        h.digital_raw = 2;
        h.pcm_header = 1;
        h.debug_info = 7;
        h.last_strmtyp = -1;
        h.pFrameSet = &store;
    }
};

// Uses EXPECT throughout, so one run reports each field that differs. A handle field without a
// line here goes unchecked.
void expect_handle_eq(const rkv_handle_t &expected, const rkv_handle_t &actual)
{
    EXPECT_EQ(actual.pInputBuffer, expected.pInputBuffer);
    EXPECT_EQ(actual.pOutputBuffer, expected.pOutputBuffer);
    EXPECT_EQ(actual.is_ddp, expected.is_ddp);
    EXPECT_EQ(actual.stream_started, expected.stream_started);
    EXPECT_EQ(actual.avail, expected.avail);
    EXPECT_EQ(actual.used_bytes, expected.used_bytes);
    EXPECT_EQ(actual.frame_samples, expected.frame_samples);
    EXPECT_EQ(actual.digital_raw, expected.digital_raw);
    EXPECT_EQ(actual.num_blocks, expected.num_blocks);
    EXPECT_EQ(actual.sample_rate, expected.sample_rate);
    EXPECT_EQ(actual.channels, expected.channels);
    EXPECT_EQ(actual.sumblks, expected.sumblks);
    EXPECT_EQ(actual.pcm_header, expected.pcm_header);
    EXPECT_EQ(actual.debug_info, expected.debug_info);
    EXPECT_EQ(actual.last_strmtyp, expected.last_strmtyp);
    EXPECT_EQ(actual.pFrameSet, expected.pFrameSet);
}

// The caller's frame survives the in-place rewrite because only the copy is handed over. The
// rewritten bytes are dropped here; run_on_exact_buffer is the helper that checks them.
int32_t analyse(rkv_handle_t &h, const Bytes &frame, Outputs &o)
{
    Bytes chunk = frame; // exactly sized copy, rewritten in place
    return analysis_ddp_frame(
        &h, chunk.data(), static_cast<uint32_t>(chunk.size()), &o.bytesconsumed,
        &o.timeslice, &o.bsmod, &o.current_strmtyp);
}

// The text the library should have logged for `fmt`, taking the source line
// from the logged text itself.
template <typename... Args>
void expect_trace(const LogEntry &e, const char *fmt, Args... args)
{
    EXPECT_EQ(e.priority, SOFTRKV_LOG_VERBOSE);
    EXPECT_EQ(e.tag, kTag);
    EXPECT_EQ(e.format, fmt);
    // The source line is taken to follow the first "::", so adding 2 skips the colons and atoi
    // stops at the first character that is not a digit. A failed ASSERT leaves this helper only,
    // and the calling test goes on.
    const auto at = e.text.find("::");
    ASSERT_NE(at, std::string::npos) << e.text;
    const int line = std::atoi(e.text.c_str() + at + 2);
    EXPECT_GT(line, 0);
    char text[512];
    // Function name and line come first in each format, then the message's own arguments.
    // Rebuilding the whole text checks the values and not just the format.
    std::snprintf(text, sizeof text, fmt, "analysis_ddp_frame", line, args...);
    EXPECT_EQ(e.text, text);
}

// Independent of the library's tables.
int32_t expected_rate(int fscod, int fscod2, int32_t previous)
{
    switch (fscod) {
    case 0:
        return 48000;
    case 1:
        return 44100;
    case 2:
        return 32000;
    default:
        // With fscod 3 the second code picks the rate, at half its value: 0 gives 48000 / 2 =
        // 24000, 1 gives 22050, 2 gives 16000. If that code is 3 as well, no rate is named and the
        // earlier one stays. The inner call gets a code below 3, so it goes no deeper.
        return fscod2 == 3 ? previous : expected_rate(fscod2, 0, 0) / 2;
    }
}

int expected_blocks(int fscod, int numblkscod)
{
    // Codes 0, 1 and 2 mean 1, 2 and 3 blocks, and code 3 means 6. Under fscod 3 the count is 6
    // whatever numblkscod holds, because those bits then serve as the second rate code.
    return fscod == 3 || numblkscod == 3 ? 6 : numblkscod + 1;
}

// The code sets how far a frame moves the period: 0, 1, 2 and 3 add 1, 2, 3 and 6 blocks. strmtyp
// keeps the Eac3Fields default, which the sequences expect to read back as 0.
Bytes independent(int numblkscod, unsigned seed = 0)
{
    Eac3Fields f;
    f.numblkscod = numblkscod;
    return eac3_frame(f, 128, seed);
}

// The code can be varied to show that a dependent frame adds no blocks whatever it claims to hold.
Bytes dependent(int numblkscod = 3)
{
    Eac3Fields f;
    f.strmtyp = 1;
    f.numblkscod = numblkscod;
    return eac3_frame(f, 128);
}

Bytes eac3_of_type(int strmtyp)
{
    Eac3Fields f;
    f.strmtyp = strmtyp;
    return eac3_frame(f, 128);
}

Bytes ac3(int bsmod = 0)
{
    Ac3Fields f;
    f.bsmod = bsmod;
    return ac3_frame(f, 128);
}

// SetUp empties the log once per TEST_F, not once per case, so loops that check the messages of
// each case must call clear_log themselves.
class Analysis : public LogCaptureTest
{
};

// ---- bsid --------------------------------------------------------------

TEST_F(Analysis, BsidBoundaries)
{
    struct Case {
        int bsid;
        int fscod;
        std::uint8_t is_ddp_before;
        int32_t result;
        std::uint8_t is_ddp_after;
    };
    // The cases sit on both sides of two limits: 10 is the last bsid treated as AC-3 and 11 the
    // first as E-AC-3, 16 is the last accepted and 17 the first refused. Accepted cases start with
    // the opposite is_ddp, so a write shows. Refused ones start with 0 and with 1, so a kept value
    // can be told from a fixed one.
    const std::vector<Case> cases = {
        {0, 0, 1, 0, 0},   {8, 1, 1, 0, 0},   {10, 2, 1, 0, 0},
        {11, 0, 0, 0, 1},  {16, 1, 0, 0, 1},  {17, 0, 0, -1, 0},
        {17, 1, 1, -1, 1}, {17, 3, 0, -1, 0}, {31, 2, 1, -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("bsid " + std::to_string(c.bsid) + " fscod " +
                     std::to_string(c.fscod));
        clear_log();
        Handle hs;
        hs.h.is_ddp = c.is_ddp_before;
        hs.h.sample_rate = kRatePoison;
        rkv_handle_t expected = hs.h;

        // Two junk bytes first, so bytesconsumed is seen to be written.
        Bytes frame;
        if (c.bsid <= 10) {
            Ac3Fields f;
            f.bsid = c.bsid;
            f.fscod = c.fscod;
            frame = ac3_frame(f, 96);
        } else {
            Eac3Fields f;
            f.bsid = c.bsid;
            f.fscod = c.fscod;
            frame = eac3_frame(f, 96);
        }
        Outputs o;
        EXPECT_EQ(analyse(hs.h, concat({{0x00, 0x00}, frame}), o), c.result);
        // The offset of the sync is expected even when the bsid is then refused.
        EXPECT_EQ(o.bytesconsumed, 2);
        EXPECT_EQ(hs.h.is_ddp, c.is_ddp_after);
        // The rate is written before the bsid test.
        EXPECT_EQ(hs.h.sample_rate, expected_rate(c.fscod, 3, kRatePoison));

        if (c.result == -1) {
            // Silent, and nothing but the rate changes.
            EXPECT_TRUE(captured_log().empty());
            EXPECT_EQ(o.timeslice, kPoison);
            EXPECT_EQ(o.bsmod, kPoison);
            EXPECT_EQ(o.current_strmtyp, kPoison);
            expected.sample_rate = expected_rate(c.fscod, 3, kRatePoison);
            expect_handle_eq(expected, hs.h);
        } else {
            EXPECT_EQ(hs.h.num_blocks, 6);
            EXPECT_EQ(hs.h.channels, 2);
            EXPECT_EQ(o.current_strmtyp, c.bsid <= 10 ? 2 : 0);
        }
    }
}

// ---- AC-3 path -----------------------------------------------------------

TEST_F(Analysis, Ac3FrameOpensAPeriodOfItsOwn)
{
    struct Case {
        int bsid, bsmod, acmod, fscod;
        int32_t sumblks_before;
        std::uint8_t started_before;
    };
    // Starting counts from -4 to 9 and start flags 0, 1 and 2 must all end alike, since an AC-3
    // frame sets sumblks to 6 and stream_started to 1 instead of building on what was there. The
    // case with fscod 3 must keep the poisoned rate.
    const std::vector<Case> cases = {
        {8, 5, 7, 0, 0, 0},  {6, 0, 2, 1, 3, 1}, {10, 7, 0, 2, 9, 1},
        {0, 3, 1, 3, -4, 0}, {4, 1, 5, 0, 6, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("bsid " + std::to_string(c.bsid) + " bsmod " +
                     std::to_string(c.bsmod));
        clear_log();
        Handle hs;
        hs.h.sumblks = c.sumblks_before;
        hs.h.stream_started = c.started_before;
        hs.h.is_ddp = 1;
        hs.h.sample_rate = kRatePoison;
        rkv_handle_t expected = hs.h;

        Ac3Fields f;
        f.bsid = c.bsid;
        f.bsmod = c.bsmod;
        f.acmod = c.acmod;
        f.fscod = c.fscod;
        Outputs o;
        ASSERT_EQ(analyse(hs.h, ac3_frame(f, 200), o), 0);

        EXPECT_EQ(o.bytesconsumed, 0);
        EXPECT_EQ(o.timeslice, SOFTRKV_TIMESLICE_BOUNDARY);
        EXPECT_EQ(o.bsmod, c.bsmod);
        EXPECT_EQ(o.current_strmtyp, SOFTRKV_STRMTYP_AC3);
        expected.is_ddp = 0;
        expected.channels = 2;
        expected.sumblks = 6;
        expected.num_blocks = 6;
        expected.stream_started = 1;
        expected.sample_rate = expected_rate(c.fscod, 3, kRatePoison);
        expect_handle_eq(expected, hs.h);

        // AC-3 logs two lines where E-AC-3 logs three, as it has no blocks line. The first line
        // shows timeslice and sumblks as they were before the call changed them.
        ASSERT_EQ(captured_log().size(), 2u);
        expect_trace(captured_log()[0], kTimesliceLine, kPoison,
                     c.sumblks_before);
        expect_trace(captured_log()[1], kAc3Line, 2, c.bsid, c.acmod);
    }
}

TEST_F(Analysis, Ac3FscodThreeLeavesAFreshRate)
{
    Handle hs;
    Ac3Fields f;
    f.fscod = 3;
    Outputs o;
    ASSERT_EQ(analyse(hs.h, ac3_frame(f), o), 0);
    // fscod 3 names no rate in AC-3, so the zero of a new handle remains. A result of 0 therefore
    // doesn't promise a usable sample_rate.
    EXPECT_EQ(hs.h.sample_rate, 0);
}

// ---- E-AC-3 rates and blocks --------------------------------------------

TEST_F(Analysis, Eac3RateAndBlocksForEveryFscodAndNumblkscod)
{
    for (int fscod = 0; fscod < 4; ++fscod) {
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE("fscod " + std::to_string(fscod) + " numblkscod " +
                         std::to_string(code));
            clear_log();
            Handle hs;
            hs.h.sample_rate = kRatePoison;
            rkv_handle_t expected = hs.h;

            Eac3Fields f;
            f.fscod = fscod;
            f.numblkscod = code;
            f.bsid = 11 + fscod; // any E-AC-3 bsid
            Outputs o;
            ASSERT_EQ(analyse(hs.h, eac3_frame(f, 160), o), 0);

            const int blocks = expected_blocks(fscod, code);
            EXPECT_EQ(o.bytesconsumed, 0);
            EXPECT_EQ(o.timeslice, SOFTRKV_TIMESLICE_NONE);
            EXPECT_EQ(o.bsmod, 0);
            EXPECT_EQ(o.current_strmtyp, SOFTRKV_STRMTYP_INDEPENDENT);
            expected.is_ddp = 1;
            expected.sample_rate = expected_rate(fscod, code, kRatePoison);
            // num_blocks is 6 for each code; the frame's own count appears only in sumblks and the
            // blocks line. For fscod 1 and code 1 that is num_blocks 6 but sumblks 2.
            expected.num_blocks = 6;
            expected.channels = 2;
            expected.stream_started = 1;
            expected.sumblks = blocks; // fresh: 0 + blocks
            expect_handle_eq(expected, hs.h);

            ASSERT_EQ(captured_log().size(), 3u);
            expect_trace(captured_log()[0], kTimesliceLine, kPoison, 0);
            expect_trace(captured_log()[1], kSubstreamLine, 0, 0, f.bsid);
            expect_trace(captured_log()[2], kBlocksLine, blocks);
        }
    }
}

// ---- Period accounting ---------------------------------------------------

struct Step {
    Bytes frame;
    int32_t timeslice; // kPoison: left untouched
    // This and the start flag are the handle's values after the frame; the next step begins from
    // them.
    int32_t sumblks;
    std::uint8_t stream_started;
    int32_t current_strmtyp;
};

// Starts from a fresh handle unless sumblks or stream_started say otherwise.
struct Sequence {
    const char *name;
    int32_t sumblks = 0;
    std::uint8_t stream_started = 0;
    std::vector<Step> steps = {};
};

// In a started stream, an independent frame is judged by the count it finds. Below 6 it gets
// timeslice 0 and adds its blocks; at exactly 6 it gets 1, and above 6 it gets 2, and in both
// cases the count restarts at the frame's own blocks. The frame that starts a stream gets 0 and
// adds its blocks to whatever count is there.
std::vector<Sequence> sequences()
{
    std::vector<Sequence> all;

    Sequence one{.name = "one-block frames"};
    // A full period is reported by the frame after it, not by the one that fills it. Frame 6
    // brings the count to 6 but still gets 0; frame 7 gets 1 and sets the count back to 1.
    for (int period = 0; period < 3; ++period)
        for (int i = 1; i <= 6; ++i)
            one.steps.push_back(
                {independent(0, i), period > 0 && i == 1 ? 1 : 0, i, 1, 0});
    all.push_back(one);

    all.push_back({.name = "six-block frames",
                   .steps = {{independent(3), 0, 6, 1, 0},
                             {independent(3), 1, 6, 1, 0},
                             {independent(3), 1, 6, 1, 0},
                             {independent(3), 1, 6, 1, 0}}});
    // 2 + 6 = 8 jumps past six, yet the second frame still gets 0. The third finds 8, gets 2 and
    // restarts the count at its own 6, so the fourth is an ordinary boundary again.
    all.push_back({.name = "two, six, six: overrun",
                   .steps = {{independent(1), 0, 2, 1, 0},
                             {independent(3), 0, 8, 1, 0},
                             {independent(3), 2, 6, 1, 0},
                             {independent(3), 1, 6, 1, 0}}});
    all.push_back({.name = "three-block frames",
                   .steps = {{independent(2), 0, 3, 1, 0},
                             {independent(2), 0, 6, 1, 0},
                             {independent(2), 1, 3, 1, 0},
                             {independent(2), 0, 6, 1, 0},
                             {independent(2), 1, 3, 1, 0}}});
    // The count reaches 1 + 3 + 3 = 7. The next frame restarts it at 1, its own block; the surplus
    // block is not carried over, which would have made it 2.
    all.push_back({.name = "one, three, three, one: overrun",
                   .steps = {{independent(0), 0, 1, 1, 0},
                             {independent(2), 0, 4, 1, 0},
                             {independent(2), 0, 7, 1, 0},
                             {independent(0), 2, 1, 1, 0},
                             {independent(0), 0, 2, 1, 0}}});
    // Before the start a dependent frame leaves timeslice untouched, and after it writes 0; in
    // neither case does sumblks move. The second independent frame therefore still finds 6 and
    // gets 1.
    all.push_back({.name = "dependent frames around independent ones",
                   .steps = {{dependent(), kPoison, 0, 0, 1},
                             {dependent(0), kPoison, 0, 0, 1},
                             {independent(3), 0, 6, 1, 0},
                             {dependent(), 0, 6, 1, 1},
                             {dependent(1), 0, 6, 1, 1},
                             {independent(3), 1, 6, 1, 0},
                             {dependent(), 0, 6, 1, 1}}});
    // An AC-3 frame counts as a whole period and leaves sumblks at 6, so the one-block frame
    // behind it gets 1 straight away.
    all.push_back({.name = "AC-3 then E-AC-3 closes at once",
                   .steps = {{ac3(), 1, 6, 1, 2},
                             {independent(0), 1, 1, 1, 0},
                             {independent(0), 0, 2, 1, 0}}});
    // The AC-3 frame gets 1 with just one block counted before it: the unfinished period is
    // dropped, not completed.
    all.push_back({.name = "E-AC-3 then AC-3",
                   .steps = {{independent(0), 0, 1, 1, 0},
                             {ac3(), 1, 6, 1, 2},
                             {independent(0), 1, 1, 1, 0}}});
    all.push_back({.name = "AC-3 core with dependent frames",
                   .steps = {{ac3(), 1, 6, 1, 2},
                             {dependent(), 0, 6, 1, 1},
                             {ac3(), 1, 6, 1, 2},
                             {dependent(), 0, 6, 1, 1}}});
    // sumblks is compared as a signed count.
    all.push_back({.name = "negative sumblks counts as below six",
                   .sumblks = -1,
                   .stream_started = 1,
                   .steps = {{independent(3), 0, 5, 1, 0},
                             {independent(0), 0, 6, 1, 0},
                             {independent(0), 1, 1, 1, 0}}});
    // A caller-set count near the top stops there and reads as an overrun.
    all.push_back({.name = "sumblks near INT32_MAX before the start",
                   .sumblks = INT32_MAX - 2,
                   .steps = {{independent(3), 0, INT32_MAX, 1, 0},
                             {independent(0), 2, 1, 1, 0},
                             {independent(3), 0, 7, 1, 0}}});
    // With a start flag other than 0 or 1, an independent frame gets 3 and leaves the count of 4
    // alone, and a dependent one leaves timeslice untouched. An AC-3 frame ends this state by
    // setting the flag to 1.
    all.push_back({.name = "stream_started 2",
                   .sumblks = 4,
                   .stream_started = 2,
                   .steps = {{independent(0), 3, 4, 2, 0},
                             {dependent(), kPoison, 4, 2, 1},
                             {ac3(), 1, 6, 1, 2}}});
    // Even in a started stream these types leave timeslice untouched, where a dependent frame
    // would write 0. The count of 6 survives them, so the independent frame that follows gets 1.
    all.push_back({.name = "strmtyp 2 and 3 take no part",
                   .sumblks = 6,
                   .stream_started = 1,
                   .steps = {{eac3_of_type(2), kPoison, 6, 1, 2},
                             {eac3_of_type(3), kPoison, 6, 1, 3},
                             {independent(0), 1, 1, 1, 0}}});
    all.push_back({.name = "strmtyp 2 and 3 before the start",
                   .steps = {{eac3_of_type(2), kPoison, 0, 0, 2},
                             {eac3_of_type(3), kPoison, 0, 0, 3}}});
    return all;
}

TEST_F(Analysis, PeriodSequences)
{
    for (const auto &seq : sequences()) {
        SCOPED_TRACE(seq.name);
        // One handle serves the whole sequence because each step builds on the count left by the
        // last. Outputs is new for each frame, so an untouched timeslice reads as kPoison.
        Handle hs;
        hs.h.sumblks = seq.sumblks;
        hs.h.stream_started = seq.stream_started;
        for (std::size_t i = 0; i < seq.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const Step &s = seq.steps[i];
            Outputs o;
            ASSERT_EQ(analyse(hs.h, s.frame, o), 0);
            EXPECT_EQ(o.timeslice, s.timeslice);
            EXPECT_EQ(hs.h.sumblks, s.sumblks);
            EXPECT_EQ(hs.h.stream_started, s.stream_started);
            EXPECT_EQ(o.current_strmtyp, s.current_strmtyp);
        }
    }
}

TEST_F(Analysis, OtherSubstreamsTakeNoPartInPeriods)
{
    for (int substreamid = 1; substreamid <= 7; ++substreamid) {
        for (int strmtyp = 0; strmtyp <= 2; ++strmtyp) {
            for (std::uint8_t started = 0; started <= 1; ++started) {
                SCOPED_TRACE("substreamid " + std::to_string(substreamid) +
                             " strmtyp " + std::to_string(strmtyp) +
                             " started " + std::to_string(started));
                clear_log();
                Handle hs;
                hs.h.stream_started = started;
                // With the stream started and the count at 6, an independent frame of substream 0
                // would get 1 and restart the count. Finding 6 and kPoison afterwards shows that
                // the substreamid alone keeps the frame out.
                hs.h.sumblks = 6;
                hs.h.sample_rate = kRatePoison;
                rkv_handle_t expected = hs.h;

                Eac3Fields f;
                f.substreamid = substreamid;
                f.strmtyp = strmtyp;
                f.fscod = 1;
                f.numblkscod = 0;
                Outputs o;
                ASSERT_EQ(analyse(hs.h, eac3_frame(f, 64), o), 0);

                EXPECT_EQ(o.timeslice, kPoison);
                EXPECT_EQ(o.current_strmtyp, strmtyp);
                EXPECT_EQ(o.bsmod, 0);
                // The header fields are still written for such a frame; only the period state
                // stays as it was.
                expected.is_ddp = 1;
                expected.num_blocks = 6;
                expected.channels = 2;
                expected.sample_rate = 44100;
                expect_handle_eq(expected, hs.h);

                ASSERT_EQ(captured_log().size(), 3u);
                expect_trace(captured_log()[0], kTimesliceLine, kPoison, 6);
                expect_trace(captured_log()[1], kSubstreamLine, substreamid,
                             strmtyp, 16);
                expect_trace(captured_log()[2], kBlocksLine, 1);
            }
        }
    }
}

TEST_F(Analysis, TraceShowsTheCallersTimesliceAndSumblksBefore)
{
    Handle hs;
    hs.h.stream_started = 1;
    hs.h.sumblks = 4;
    Outputs o;
    // -9 is not a timeslice code, so seeing it in the first line proves that the line is logged
    // before timeslice is written. sumblks is likewise logged as 4 and only then becomes 4 + 2 =
    // 6.
    o.timeslice = -9;
    ASSERT_EQ(analyse(hs.h, independent(1), o), 0);
    ASSERT_EQ(captured_log().size(), 3u);
    expect_trace(captured_log()[0], kTimesliceLine, -9, 4);
    expect_trace(captured_log()[2], kBlocksLine, 2);
    EXPECT_EQ(hs.h.sumblks, 6);
}

// ---- Reading inside the buffer only ----------------------------------------

struct Expected {
    int32_t result;
    // Empty when no sync has eight bytes from its start to the end of the buffer; bytesconsumed
    // must then stay unwritten.
    std::optional<std::size_t> sync;
    Bytes after;
};

// What the locator and header test should make of `in`, computed apart
// from the library: first matching pair wins, at least 8 bytes from it.
Expected reference(const Bytes &in)
{
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty input.
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
        const bool stream = in[i] == 0x0B && in[i + 1] == 0x77;
        const bool swapped = in[i] == 0x77 && in[i + 1] == 0x0B;
        if (!stream && !swapped)
            continue;
        // There is no point in searching on: a later pair would have even fewer bytes behind it.
        if (in.size() - i < 8)
            return {-1, std::nullopt, in};
        // Only input in 0B 77 order is expected to be rewritten; input that has 77 0B stays as
        // given, byte for byte.
        Bytes after = stream ? word_swapped_from(in, i) : in;
        // The top five bits hold the bsid: 0x80 >> 3 is 16 and accepted, 0x88 >> 3 is 17 and
        // refused. A refusal still returns the sync and the rewritten bytes.
        const int bsid = after[i + 4] >> 3; // B5 lies at sync + 4
        return {bsid > 16 ? -1 : 0, i, after};
    }
    return {-1, std::nullopt, in};
}

void run_on_exact_buffer(rkv_handle_t &h, const Bytes &in)
{
    // A heap block of exactly in.size() bytes: any read past it is caught
    // by the sanitizer build.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[in.size()]);
    std::copy(in.begin(), in.end(), block.get());
    Outputs o;
    const int32_t result = analysis_ddp_frame(
        &h, block.get(), static_cast<uint32_t>(in.size()), &o.bytesconsumed,
        &o.timeslice, &o.bsmod, &o.current_strmtyp);

    const Expected e = reference(in);
    ASSERT_EQ(result, e.result) << ::testing::PrintToString(in);
    // Compares the whole buffer on failure too, since a refused bsid leaves the bytes swapped
    // while a sync too near the end leaves them alone.
    ASSERT_TRUE(std::equal(e.after.begin(), e.after.end(), block.get()))
        << ::testing::PrintToString(in);
    if (e.sync)
        ASSERT_EQ(o.bytesconsumed, static_cast<int32_t>(*e.sync));
    else
        ASSERT_EQ(o.bytesconsumed, kPoison);
}

TEST_F(Analysis, ArbitraryBytesAreReadInsideTheBufferOnly)
{
    // The standard fixes the output of mt19937 for a given seed, and plain % is used in place of a
    // distribution, so a failing input comes back on each run.
    std::mt19937 rng(20240611u);
    // Period state builds up in this handle from run to run. That is harmless to the checks, which
    // cover only the result, the offset and the bytes.
    Handle hs;
    // Bytes biased toward sync halves so that syncs turn up often.
    auto byte = [&rng]() -> std::uint8_t {
        const unsigned r = rng() % 8;
        if (r == 0)
            return 0x0B;
        if (r == 1)
            return 0x77;
        return static_cast<std::uint8_t>(rng());
    };
    for (int n = 0; n < 4000; ++n) {
        // Lengths run from 0 to 47, which takes in the empty buffer and those too short for a
        // header.
        Bytes in(rng() % 48);
        for (auto &b : in)
            b = byte();
        run_on_exact_buffer(hs.h, in);
    }

    // A sync, in either order, at every offset near the end; no other sync.
    for (std::size_t len = 2; len <= 24; ++len) {
        // back counts the bytes from the start of the sync to the end, so 2 to 10 covers both
        // sides of the limit of 8. For len 24 and back 7 the sync lies at 17 and must be ignored.
        for (std::size_t back = 2; back <= 10 && back <= len; ++back) {
            for (int order = 0; order < 2; ++order) {
                Bytes in(len);
                for (auto &b : in) {
                    b = static_cast<std::uint8_t>(rng());
                    // A stray half next to the planted pair could form an earlier sync: 77 in
                    // front of 0B 77 already matches one byte sooner. With both values cleared,
                    // the planted pair is the only one.
                    if (b == 0x0B || b == 0x77)
                        b = 0x00;
                }
                const std::size_t at = len - back;
                in[at] = order ? 0x77 : 0x0B;
                in[at + 1] = order ? 0x0B : 0x77;
                run_on_exact_buffer(hs.h, in);
                // Tests the reference itself against the eight-byte rule, so that it can't agree
                // with the library on a wrong limit.
                ASSERT_EQ(reference(in).sync.has_value(), back >= 8);
            }
        }
    }
}

} // namespace

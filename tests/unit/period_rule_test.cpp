// The shared period rule against the library itself: for every E-AC-3
// stream type and substream, and for AC-3, the rule says a frame counts
// toward a period exactly when a stream of such frames gets periods out of
// the library; the samples it states are the blocks the analysis counts.
// The tools and the element ask the same rule, so this pins them too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "frame_header.h"
#include "iec61937.h"
#include "period_rule.h"
#include "softrkv.h"

using namespace softrkv::test;

namespace
{

// Builds synthetic AC-3 and E-AC-3 frames and checks what is concluded from them along two
// separate paths. One path parses a frame into a frame_header and asks the rule functions; the
// other feeds the raw bytes to the decoder or the analysis, and the first test compares the two
// answers. The later tests run no decoder: they pin the exact wording for uncounted frames, which
// codecs a link passes, and the IEC 61937 preamble written and read back. Nothing is shared
// between tests, since each helper call makes its own handle and works on a copy of the frame.
struct RuleCase {
    std::string name;
    Bytes frame;
};

std::vector<RuleCase> rule_cases()
{
    std::vector<RuleCase> cases;
    cases.push_back({"ac3", ac3_frame({}, 256)});
    // Covers the whole grid of 4 stream types by 8 substreams, each with numblkscod 0 (one block)
    // and 3 (six blocks), so 64 E-AC-3 cases join the single AC-3 one.
    for (int strmtyp = 0; strmtyp < 4; ++strmtyp)
        for (int sub = 0; sub < 8; ++sub)
            for (int numblkscod : {0, 3})
                cases.push_back({"eac3_strmtyp" + std::to_string(strmtyp) +
                                     "_sub" + std::to_string(sub) +
                                     "_numblkscod" + std::to_string(numblkscod),
                                 eac3_frame({.strmtyp = strmtyp,
                                             .substreamid = sub,
                                             .numblkscod = numblkscod},
                                            256)});
    return cases;
}

frame_header header_of(const Bytes &frame)
{
    frame_header h{};
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void. After a failed read the caller still gets a header and carries on.
    EXPECT_EQ(frame_header_read(frame.data(), frame.size(), &h),
              FRAME_HEADER_OK);
    return h;
}

// Periods the library delivers for 20 copies of the frame, mode 2.
int periods_out(const Bytes &frame)
{
    // Counts the process calls that return 0. One frame may be too short to fill a period, as with
    // one-block frames, so the same frame is sent repeatedly and callers only test whether the
    // total is above zero.
    rkv_handle_t *handle = nullptr;
    EXPECT_EQ(ddp_decoder_init(nullptr, SOFTRKV_MODE_AC3_EAC3, &handle), 0);
    // The process call is given no capacity for either output, so both buffers must have their
    // full maximum size up front.
    std::vector<std::uint8_t> pcm(SOFTRKV_PCM_PERIOD_SIZE),
        raw(SOFTRKV_MAX_RAW_SIZE);
    int periods = 0;
    for (int i = 0; i < 20; ++i) {
        int32_t used = 0, pcm_size = 0, raw_size = 0;
        pcm_out_info info{};
        // A new copy for each call, because the library takes a writable pointer and the analysis
        // may swap the bytes in place; reusing the chunk could send an altered frame the next time
        // round.
        Bytes chunk = frame;
        if (ddp_decoder_process(chunk.data(),
                                static_cast<int32_t>(chunk.size()), &used, 1,
                                pcm.data(), &pcm_size, &info, raw.data(),
                                &raw_size, handle) == 0)
            ++periods;
    }
    // Cleanup needs the handle's memory, so it has to come before the free; the handle struct
    // itself is the caller's to release.
    ddp_decoder_cleanup(handle);
    std::free(handle);
    return periods;
}

// Blocks the analysis counts for one frame on a fresh handle.
int counted_blocks(const Bytes &frame)
{
    // The handle starts zeroed, so sumblks afterwards holds this frame's blocks alone and nothing
    // carried over from an earlier one.
    rkv_handle_t handle{};
    Bytes data = frame;
    int32_t consumed = 0, timeslice = 0, bsmod = 0, strmtyp = 0;
    EXPECT_EQ(analysis_ddp_frame(&handle, data.data(),
                                 static_cast<uint32_t>(data.size()), &consumed,
                                 &timeslice, &bsmod, &strmtyp),
              0);
    return handle.sumblks;
}

TEST(PeriodRule, CountsExactlyTheFramesTheLibraryMakesPeriodsOf)
{
    for (const RuleCase &c : rule_cases()) {
        SCOPED_TRACE(c.name);
        const frame_header h = header_of(c.frame);
        const bool counts = period_rule_counts(&h) != 0;
        EXPECT_EQ(counts, periods_out(c.frame) > 0);
        // A block is 256 samples, so a frame counted as six blocks must be stated as 1536 samples
        // and a one-block frame as 256.
        EXPECT_EQ(period_rule_samples(&h), counted_blocks(c.frame) * 256);

        char why[96];
        const std::size_t len =
            period_rule_describe_uncounted(&h, why, sizeof why);
        // The description must be empty exactly when the frame counts, so its length doubles as a
        // second answer to the same question; the text is printed on a mismatch.
        EXPECT_EQ(len == 0, counts) << why;
    }
}

TEST(PeriodRule, NamesWhatCountsNothing)
{
    // Each row sets one field and leaves the others at the builder's defaults, so the text can
    // only come from that field. Stream type 1 is worded as "dependent" instead of by number.
    const struct {
        Eac3Fields fields;
        const char *text;
    } cases[] = {
        {{.strmtyp = 2}, "E-AC-3 frames of stream type 2"},
        {{.strmtyp = 3}, "E-AC-3 frames of stream type 3"},
        {{.strmtyp = 1}, "E-AC-3 dependent frames"},
        {{.substreamid = 3}, "E-AC-3 frames of substream 3"},
    };
    for (const auto &c : cases) {
        const frame_header h = header_of(eac3_frame(c.fields));
        char why[96];
        period_rule_describe_uncounted(&h, why, sizeof why);
        EXPECT_STREQ(why, c.text);
    }
}

// The text the converter, play and the element give for a stream of frames
// the library passes none of: each kind once, in the order met.
TEST(PeriodRule, SaysWhyNoneOfAStreamPasses)
{
    // The fourth row shows both kinds of frame that add nothing: the second stream type 3 frame is
    // a repeat, and the stream type 0 frame counts toward a period. Two kinds therefore remain,
    // joined by "and" in the order they came.
    const struct {
        std::vector<Eac3Fields> frames;
        const char *text; // empty: nothing noted
    } cases[] = {
        {{}, ""},
        {{{.strmtyp = 0}}, ""},
        {{{.strmtyp = 2}, {.strmtyp = 2}},
         "E-AC-3 frames of stream type 2 only: the library passes none"},
        {{{.strmtyp = 3}, {.substreamid = 1}, {.strmtyp = 3}, {.strmtyp = 0}},
         "E-AC-3 frames of stream type 3 and E-AC-3 frames of substream 1 "
         "only: the library passes none"},
        {{{.strmtyp = 1},
          {.substreamid = 7},
          {.substreamid = 2},
          {.strmtyp = 2}},
         "E-AC-3 dependent frames and E-AC-3 frames of substream 7 and E-AC-3 "
         "frames of substream 2 and E-AC-3 frames of stream type 2 only: the "
         "library passes none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Must start zeroed, as the notes accumulate in it across the frames of one row.
        period_rule_uncounted u{};
        for (const Eac3Fields &f : c.frames) {
            const frame_header h = header_of(eac3_frame(f));
            period_rule_note_uncounted(&u, &h);
        }
        char why[PERIOD_RULE_NONE_PASSED_BYTES];
        EXPECT_EQ(period_rule_describe_none_passed(&u, why, sizeof why),
                  std::strlen(c.text));
        EXPECT_STREQ(why, c.text);
        // Cut short where the room ends, the length still the whole text's.
        char short_room[12];
        // As with snprintf, the return value is the untruncated length, so a caller can detect a
        // cut by comparing it with the room. Twelve bytes hold 11 characters and the terminator,
        // here "E-AC-3 fram"; an empty text stays empty.
        EXPECT_EQ(
            period_rule_describe_none_passed(&u, short_room, sizeof short_room),
            std::strlen(c.text));
        EXPECT_EQ(std::string(short_room), std::string(c.text).substr(0, 11));
    }

    // Every kind there is, each once, fits the room given for it.
    period_rule_uncounted all{};
    // The second pass offers only kinds already noted, so the count checked below would come out
    // too high if repeats were stored again.
    for (int pass = 0; pass < 2; ++pass)
        for (int strmtyp = 0; strmtyp < 4; ++strmtyp)
            for (int sub = 0; sub < 8; ++sub) {
                const frame_header h = header_of(
                    eac3_frame({.strmtyp = strmtyp, .substreamid = sub}));
                period_rule_note_uncounted(&all, &h);
            }
    EXPECT_EQ(all.kinds, PERIOD_RULE_UNCOUNTED_KINDS);
    char why[PERIOD_RULE_NONE_PASSED_BYTES];
    // Strictly less, because the returned length leaves out the terminator; a length equal to the
    // buffer size would already mean a lost character.
    EXPECT_LT(period_rule_describe_none_passed(&all, why, sizeof why),
              sizeof why);
}

// The filter goes by codec and not by whether a frame counts toward a period: the dependent E-AC-3
// frame passes the wider set although the period rule names it as uncounted.
TEST(CodecSet, AnAc3OnlyLinkTakesTheAc3FramesAlone)
{
    const frame_header ac3 = header_of(ac3_frame({}));
    const frame_header eac3 = header_of(eac3_frame({}));
    const frame_header dependent = header_of(eac3_frame({.strmtyp = 1}));
    EXPECT_TRUE(codec_set_passes(CODEC_SET_AC3_EAC3, &ac3));
    EXPECT_TRUE(codec_set_passes(CODEC_SET_AC3_EAC3, &eac3));
    EXPECT_TRUE(codec_set_passes(CODEC_SET_AC3_EAC3, &dependent));
    EXPECT_TRUE(codec_set_passes(CODEC_SET_AC3, &ac3));
    EXPECT_FALSE(codec_set_passes(CODEC_SET_AC3, &eac3));
    EXPECT_FALSE(codec_set_passes(CODEC_SET_AC3, &dependent));
}

TEST(Iec61937, PreambleWrittenAndReadBackPerKind)
{
    // The AC-3 row has bsmod 13 to show that only its low three bits reach Pc: 13 & 7 is 5, placed
    // in bits 8 to 10 above data type 1, which gives 0x0501. Pd is in bits for AC-3, so 100 bytes
    // become 800, but in bytes for E-AC-3, where it stays 100. The E-AC-3 link runs at four times
    // the sample rate, 192000 for 48000.
    const struct {
        const iec61937_kind *kind;
        int bsmod;
        std::size_t payload;
        std::uint16_t pc, pd;
        std::uint32_t link_at_48k;
    } cases[] = {
        {&iec61937_ac3, 13, 100, 0x0501, 800, 48000},
        {&iec61937_eac3, 0, 100, 0x0015, 100, 192000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind->name);
        std::uint8_t p[IEC61937_PREAMBLE_BYTES];
        iec61937_write_preamble(p, c.kind, c.bsmod, c.payload);
        // The sync words 0xF872 and 0x4E1F are stored low byte first, whatever the host's byte
        // order.
        EXPECT_EQ(p[0], 0x72);
        EXPECT_EQ(p[1], 0xF8);
        EXPECT_EQ(p[2], 0x1F);
        EXPECT_EQ(p[3], 0x4E);
        // Fatal, since reading the fields back means nothing without a sync.
        ASSERT_TRUE(iec61937_is_sync(p));
        const iec61937_preamble pre = iec61937_read_preamble(p);
        EXPECT_EQ(pre.pc, c.pc);
        EXPECT_EQ(pre.pd, c.pd);
        // Compares addresses, so the lookup has to return the shared kind object itself and not an
        // equal copy.
        EXPECT_EQ(iec61937_kind_of(iec61937_data_type(&pre)), c.kind);
        EXPECT_EQ(iec61937_payload_bytes(c.kind, pre.pd), c.payload);
        EXPECT_EQ(iec61937_link_rate(c.kind, 48000), c.link_at_48k);
    }
    // A pause burst is a valid data type but belongs to neither codec, so callers must expect a
    // null kind.
    EXPECT_EQ(iec61937_kind_of(IEC61937_TYPE_PAUSE), nullptr);
    // 801 bits is not a whole number of bytes, so the result is the all-ones size and not a
    // rounded 100; callers have to check for it before using the length.
    EXPECT_EQ(iec61937_payload_bytes(&iec61937_ac3, 801),
              static_cast<std::size_t>(-1));
}

} // namespace

// Silence and burst writer: processframesoutput fills one period of the
// staging buffer from the frame store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytes_le.h"
#include "expected_log.h"
#include "frame_builder.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;

namespace
{

// A nonzero fill, so a byte the writer sets to zero can be told from one it never touched.
constexpr std::uint8_t kStagingPoison = 0xA5;

// Checks the half-open range [from, to): an empty range passes, and nothing checks the bounds, so
// callers must keep `to` within b.size().
bool all_equal(const Bytes &b, std::size_t from, std::size_t to,
               std::uint8_t value)
{
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from),
                       b.begin() + static_cast<std::ptrdiff_t>(to),
                       [value](std::uint8_t x) { return x == value; });
}

// The values run from 1 to 251 and repeat only after 251 bytes (6, 19, 32, ...), so a payload
// copied from the wrong offset, or stuffing that starts too early, shows up in the comparison.
Bytes store_pattern()
{
    Bytes b(SOFTRKV_FRAME_STORE_SIZE);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>((i * 13 + 5) % 251 + 1); // never 0
    return b;
}

// One writer call on a fully poisoned staging buffer.
struct Writer {
    Bytes staging = Bytes(SOFTRKV_STAGING_BUFFER_SIZE, kStagingPoison);
    Bytes store_bytes = store_pattern();
    frame_set_t store{};
    rkv_handle_t h{};
    int32_t out_count = 0;

    // The store's buffer is filled with the pattern whatever pb_len says, so a row may pass an
    // empty, negative or oversized length without preparing data for it. The handle and the store
    // point into this object's own members, so a copied Writer would still refer to the original.
    Writer(int32_t digital_raw, std::uint8_t is_ddp, int32_t pb_len)
    {
        store.pb_len = pb_len;
        store.capacity = SOFTRKV_FRAME_STORE_SIZE;
        store.buffer = store_bytes.data();
        h.pOutputBuffer = staging.data();
        h.pFrameSet = &store;
        h.digital_raw = digital_raw;
        h.is_ddp = is_ddp;
        h.pcm_header = 1;
        h.last_strmtyp = -1;
    }

    // The buffer and the store go in both through the handle and as arguments, and both name the
    // same objects. out_count is a member, so a test can set it before the call and read it after.
    int32_t run(int32_t bsmod)
    {
        return processframesoutput(&h, staging.data(), bsmod, &out_count,
                                   &store);
    }
};

// Rebuilds the expected text of a burst line, whose format takes the writer's function name ahead
// of the caller's arguments.
template <typename... Args>
std::string traced(const LogEntry &e, const char *fmt, Args... args)
{
    return traced_text(e, fmt, "processframesoutput", args...);
}

enum class Raw {
    none,      // tail: raw count 0, nothing after it written
    burst,     // preamble, payload, stuffing
    zero_area, // raw count 6144 and 6144 zero bytes, whatever was there
};

// What a period of each kind leaves: out_count, the raw count word, what
// the raw area holds, and the line the writer logs for it, if any.
struct Period {
    // Counts the raw count word as well as the raw area: 4 for the word alone, 4 + 6144 = 6148 for
    // AC-3, 4 + 24576 = 24580 for E-AC-3.
    int32_t out_count;
    std::uint32_t raw_count = 0;
    Raw raw = Raw::none;
    // Null means that the writer logs no line of its own for this kind of period.
    const char *line = nullptr;
};

// The tail and the two empty-store periods leave the same bytes and the same count; the log line
// is what tells them apart.
const Period kTail = {.out_count = 4};
const Period kAc3Empty = {.out_count = 4, .line = kDdEmpty};
const Period kEac3Empty = {.out_count = 4, .line = kDdpEmpty};
const Period kAc3Burst = {
    .out_count = 6148, .raw_count = 6144, .raw = Raw::burst, .line = kDdBurst};
const Period kEac3Burst = {.out_count = 24580,
                           .raw_count = 24576,
                           .raw = Raw::burst,
                           .line = kDdpBurst};
const Period kZeroArea = {
    .out_count = 6148, .raw_count = 6144, .raw = Raw::zero_area};

// A row leaves out what keeps its default: an AC-3 store, bsmod 0, the
// store emptied, no ERROR line.
struct WriterCase {
    const char *name;
    // What the writer is given: mode, stream type, store length, bsmod.
    struct Given {
        // Has no default, like pb_len, so each row names both. Designated initializers must follow
        // the order of declaration, which a reordering of these fields would break.
        int32_t digital_raw;
        std::uint8_t is_ddp = 0;
        int32_t pb_len;
        int32_t bsmod = 0;
    } given;
    Period period;
    // A burst's Pc and Pd, and how many store bytes it carries.
    struct Burst {
        // The low byte is the data type, 0x01 for AC-3 and 0x15 for E-AC-3; the next one carries
        // the low three bits of bsmod. So bsmod 13 gives 5 (0x0501), and -1 gives 7 (0x0701).
        std::uint32_t pc = 0;
        // In bits for AC-3 but in bytes for E-AC-3: a 100-byte store gives 800 in the one and 100
        // in the other.
        std::uint32_t pd = 0;
        // At most the raw area less the 8-byte preamble: 6144 - 8 = 6136 for AC-3, 24576 - 8 =
        // 24568 for E-AC-3.
        std::size_t carried = 0;
    } burst = {};
    // A burst empties the store even when part of it was dropped. The other periods leave pb_len
    // as given, so a row for them has to repeat it here, including the -3 of the negative case.
    int32_t pb_len_after = 0;
    bool over_room = false; // an ERROR line about dropped bytes
};

const std::vector<WriterCase> &writer_cases()
{
    // AC-3 bursts in each nonzero mode listed, -1 included. E-AC-3 bursts in mode 2 only, gets a
    // zeroed raw area in mode 1 and a tail in mode 3. An is_ddp of 2 counts as neither and ends in
    // a tail.
    static const std::vector<WriterCase> cases = {
        {.name = "mode 0, AC-3",
         .given = {.digital_raw = 0, .pb_len = 100, .bsmod = 5},
         .period = kTail,
         .pb_len_after = 100},
        {.name = "mode 0, E-AC-3",
         .given = {.digital_raw = 0, .is_ddp = 1, .pb_len = 100},
         .period = kTail,
         .pb_len_after = 100},
        {.name = "AC-3, mode 2, bsmod 5",
         .given = {.digital_raw = 2, .pb_len = 100, .bsmod = 5},
         .period = kAc3Burst,
         .burst = {.pc = 0x0501, .pd = 800, .carried = 100}},
        {.name = "AC-3, mode 1, bsmod 0",
         .given = {.digital_raw = 1, .pb_len = 100},
         .period = kAc3Burst,
         .burst = {.pc = 0x0001, .pd = 800, .carried = 100}},
        {.name = "AC-3, mode 3, bsmod 7, one byte",
         .given = {.digital_raw = 3, .pb_len = 1, .bsmod = 7},
         .period = kAc3Burst,
         .burst = {.pc = 0x0701, .pd = 8, .carried = 1}},
        {.name = "AC-3, mode -1, bsmod 13, odd length",
         .given = {.digital_raw = -1, .pb_len = 101, .bsmod = 13},
         .period = kAc3Burst,
         .burst = {.pc = 0x0501, .pd = 808, .carried = 101}},
        {.name = "AC-3, bsmod -1",
         .given = {.digital_raw = 2, .pb_len = 64, .bsmod = -1},
         .period = kAc3Burst,
         .burst = {.pc = 0x0701, .pd = 512, .carried = 64}},
        {.name = "E-AC-3, mode 2",
         .given = {.digital_raw = 2, .is_ddp = 1, .pb_len = 100},
         .period = kEac3Burst,
         .burst = {.pc = 0x0015, .pd = 100, .carried = 100}},
        {.name = "E-AC-3, mode 2, bsmod 13, odd length",
         .given = {.digital_raw = 2, .is_ddp = 1, .pb_len = 3, .bsmod = 13},
         .period = kEac3Burst,
         .burst = {.pc = 0x0515, .pd = 3, .carried = 3}},
        {.name = "E-AC-3, mode 1",
         .given = {.digital_raw = 1, .is_ddp = 1, .pb_len = 100},
         .period = kZeroArea,
         .pb_len_after = 100},
        {.name = "E-AC-3, mode 1, empty store",
         .given = {.digital_raw = 1, .is_ddp = 1, .pb_len = 0},
         .period = kZeroArea},
        {.name = "E-AC-3, mode 3",
         .given = {.digital_raw = 3, .is_ddp = 1, .pb_len = 100},
         .period = kTail,
         .pb_len_after = 100},
        {.name = "is_ddp 2, mode 2",
         .given = {.digital_raw = 2, .is_ddp = 2, .pb_len = 100},
         .period = kTail,
         .pb_len_after = 100},
        {.name = "is_ddp 2, mode 1",
         .given = {.digital_raw = 1, .is_ddp = 2, .pb_len = 100},
         .period = kTail,
         .pb_len_after = 100},
        {.name = "AC-3, empty store",
         .given = {.digital_raw = 2, .pb_len = 0, .bsmod = 5},
         .period = kAc3Empty},
        {.name = "AC-3, negative pb_len",
         .given = {.digital_raw = 1, .pb_len = -3},
         .period = kAc3Empty,
         .pb_len_after = -3},
        {.name = "E-AC-3, empty store",
         .given = {.digital_raw = 2, .is_ddp = 1, .pb_len = 0},
         .period = kEac3Empty},
        {.name = "AC-3, store fills the room",
         .given = {.digital_raw = 2, .pb_len = 6136, .bsmod = 1},
         .period = kAc3Burst,
         .burst = {.pc = 0x0101, .pd = 49088, .carried = 6136}},
        {.name = "AC-3, one byte over the room",
         .given = {.digital_raw = 2, .pb_len = 6137, .bsmod = 1},
         .period = kAc3Burst,
         .burst = {.pc = 0x0101, .pd = 49088, .carried = 6136},
         .over_room = true},
        {.name = "AC-3, 7000 bytes",
         .given = {.digital_raw = 2, .pb_len = 7000, .bsmod = 2},
         .period = kAc3Burst,
         .burst = {.pc = 0x0201, .pd = 49088, .carried = 6136},
         .over_room = true},
        {.name = "E-AC-3, store fills the room",
         .given = {.digital_raw = 2, .is_ddp = 1, .pb_len = 24568},
         .period = kEac3Burst,
         .burst = {.pc = 0x0015, .pd = 24568, .carried = 24568}},
        {.name = "E-AC-3, 30000 bytes",
         .given = {.digital_raw = 2, .is_ddp = 1, .pb_len = 30000},
         .period = kEac3Burst,
         .burst = {.pc = 0x0015, .pd = 24568, .carried = 24568},
         .over_room = true},
    };
    return cases;
}

class BurstWriter : public LogCaptureTest
{
};

TEST_F(BurstWriter, FillsOnePeriodByModeAndStreamType)
{
    for (const auto &c : writer_cases()) {
        SCOPED_TRACE(c.name);
        clear_log();
        // A fresh Writer for each row, so poison, pb_len and out_count carry nothing over from the
        // row before.
        Writer w(c.given.digital_raw, c.given.is_ddp, c.given.pb_len);
        // A failed ASSERT leaves the whole test body, so the rows after this one are not run.
        ASSERT_EQ(w.run(c.given.bsmod), 0);
        const Bytes &s = w.staging;

        // PCM count and silence.
        EXPECT_EQ(le32(&s[0]), 6144u);
        EXPECT_TRUE(all_equal(s, 4, 6148, 0x00));
        // The raw count word follows the PCM count (4 bytes) and the silence (6144 bytes), at
        // 6148; the raw area starts 4 bytes later, at 6152.
        EXPECT_EQ(le32(&s[6148]), c.period.raw_count);
        EXPECT_EQ(w.out_count, c.period.out_count);
        EXPECT_EQ(w.store.pb_len, c.pb_len_after);
        EXPECT_EQ(w.store.capacity, SOFTRKV_FRAME_STORE_SIZE);

        // Raw area from 6152: Pa, Pb, Pc, Pd, the payload from 6160.
        std::size_t written_to = 6152; // first byte left alone
        if (c.period.raw == Raw::burst) {
            EXPECT_EQ(s[6152], 0x72); // Pa 0xF872
            EXPECT_EQ(s[6153], 0xF8);
            EXPECT_EQ(s[6154], 0x1F); // Pb 0x4E1F
            EXPECT_EQ(s[6155], 0x4E);
            EXPECT_EQ(le16(&s[6156]), c.burst.pc);
            EXPECT_EQ(le16(&s[6158]), c.burst.pd);
            // The payload is the front of the store: with 7000 bytes given, the first 6136 are
            // carried and the rest are dropped.
            EXPECT_TRUE(
                std::equal(w.store_bytes.begin(),
                           w.store_bytes.begin() +
                               static_cast<std::ptrdiff_t>(c.burst.carried),
                           s.begin() + 6160));
            // Stuffing runs from the end of the payload to the end of the raw area. For AC-3 with
            // 100 bytes that is 6260 to 12296; with 6136 bytes both ends are 12296 and the range
            // is empty.
            EXPECT_TRUE(all_equal(s, 6160 + c.burst.carried,
                                  6152 + c.period.raw_count, 0x00));
            written_to = 6152 + c.period.raw_count;
        }
        if (c.period.raw == Raw::zero_area) {
            // No preamble here: the area was all poison before the call, so zeros show that the
            // writer cleared it.
            EXPECT_TRUE(all_equal(s, 6152, 6152 + 6144, 0x00));
            written_to = 6152 + 6144;
        }
        // Nothing past the period (without one, past the raw count) is
        // written.
        EXPECT_TRUE(all_equal(s, written_to, s.size(), kStagingPoison));

        // Log: the PCM line, the over-room ERROR, then the mode's line.
        const auto &log = captured_log();
        // Walks the log in order, stepping past each line a row expects; the size check at the end
        // then catches any extra line.
        std::size_t next = 0;
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0].format, kPcmLine);
        EXPECT_EQ(log[0].text, "===pcmbytes:6144\n");
        EXPECT_EQ(log[0].priority, SOFTRKV_LOG_VERBOSE);
        ++next;
        if (c.over_room) {
            // An ASSERT rather than an EXPECT, because the lines below index the log at this
            // position.
            ASSERT_GT(log.size(), next);
            EXPECT_EQ(log[next].priority, SOFTRKV_LOG_ERROR);
            // Looks just for the length that was given (6137, not the 6136 carried), so the
            // wording of the message may change freely.
            EXPECT_NE(log[next].text.find(std::to_string(c.given.pb_len)),
                      std::string::npos)
                << log[next].text;
            ++next;
        }
        if (c.period.line) {
            ASSERT_GT(log.size(), next);
            const LogEntry &e = log[next];
            EXPECT_EQ(e.format, c.period.line);
            EXPECT_EQ(e.priority, SOFTRKV_LOG_VERBOSE);
            if (c.period.raw == Raw::burst) {
                // The line reports the store length from before the call, not the bytes carried,
                // and pb_len is already 0 by now, hence the row's own value.
                EXPECT_EQ(e.text, traced(e, c.period.line, c.given.pb_len));
            } else {
                char text[128];
                std::snprintf(text, sizeof text, c.period.line, c.given.pb_len);
                EXPECT_EQ(e.text, text);
            }
            ++next;
        }
        EXPECT_EQ(log.size(), next);
        for (const auto &e : log)
            EXPECT_EQ(e.tag, kTag);
    }
}

TEST_F(BurstWriter, WithoutPcmHeaderOnlyThePcmAreaIsWritten)
{
    // Modes 1 and 2 would make a burst from this AC-3 store if the header were on; without it they
    // must act like mode 0, leaving the store full and the count at 0.
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        clear_log();
        Writer w(mode, 0, 100);
        w.h.pcm_header = 0;
        ASSERT_EQ(w.run(5), 0);
        // With no count word in front, the silence starts at offset 0 and ends at 6144 instead of
        // 6148.
        EXPECT_TRUE(all_equal(w.staging, 0, 6144, 0x00));
        EXPECT_TRUE(
            all_equal(w.staging, 6144, w.staging.size(), kStagingPoison));
        EXPECT_EQ(w.out_count, 0);
        EXPECT_EQ(w.store.pb_len, 100);
        ASSERT_EQ(captured_log().size(), 1u);
        EXPECT_EQ(captured_log()[0].format, kPcmLine);
    }
}

TEST_F(BurstWriter, TailLeavesAnOutCountAlreadySet)
{
    Writer w(0, 0, 100);
    // The mode 0 rows of the table start from 0 and end at 4. Any other value will do here, as
    // long as it is neither 0 nor 4, so that an overwrite would show.
    w.out_count = 99;
    ASSERT_EQ(w.run(0), 0);
    EXPECT_EQ(w.out_count, 99);
    // The raw count word is not written either.
    EXPECT_TRUE(all_equal(w.staging, 6148, w.staging.size(), kStagingPoison));
}

TEST_F(BurstWriter, WritesNothingPastItsPeriod)
{
    // The staging buffer holds an earlier preamble (Pa, Pb, Pc, Pd) with
    // poison after it. The writer's period covers its own bytes; what the
    // old preamble described past it stays as it was.
    struct Case {
        const char *name;
        std::uint16_t old_pc, old_pd; // at 6156, 6158; 0, 0: no burst
        bool old_burst;
        std::uint8_t is_ddp; // the new period: AC-3 or E-AC-3
    } cases[] = {
        {"AC-3 period over a 20000-byte E-AC-3 burst", 0x0015, 20000, true, 0},
        {"AC-3 period over a 100-byte AC-3 burst", 0x0001, 800, true, 0},
        {"E-AC-3 period over a 6136-byte AC-3 burst", 0x0001, 49088, true, 1},
        {"AC-3 period over a zero preamble", 0, 0, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Writer w(2, c.is_ddp, 100);
        // The raw area, where the earlier period's preamble would lie.
        std::uint8_t *pre = w.staging.data() + 6152;
        const std::uint16_t words[4] = {
            static_cast<std::uint16_t>(c.old_burst ? 0xF872 : 0),
            static_cast<std::uint16_t>(c.old_burst ? 0x4E1F : 0), c.old_pc,
            c.old_pd};
        // Stores each word low byte first, the order the writer itself uses, whatever the byte
        // order of the host.
        for (int k = 0; k < 4; ++k) {
            pre[2 * k] = static_cast<std::uint8_t>(words[k] & 0xFF);
            pre[2 * k + 1] = static_cast<std::uint8_t>(words[k] >> 8);
        }
        ASSERT_EQ(w.run(0), 0);
        ASSERT_EQ(w.out_count, c.is_ddp ? 24580 : 6148);
        // The end is 12296 for AC-3 and 30728 for E-AC-3. The old 20000-byte burst would reach to
        // 26160, so an AC-3 writer that cleared by the old Pd would overwrite the poison checked
        // below.
        const std::size_t period_end = 6152 + (c.is_ddp ? 24576u : 6144u);
        // Starts after the 8-byte preamble and the 100 payload bytes.
        EXPECT_TRUE(all_equal(w.staging, 6160 + 100, period_end, 0x00));
        EXPECT_TRUE(
            all_equal(w.staging, period_end, w.staging.size(), kStagingPoison));
    }
}

TEST_F(BurstWriter, StoreBytesAreCopiedNotMoved)
{
    // The store keeps its bytes; only pb_len says it is empty.
    Writer w(2, 1, 500);
    // A full copy taken before the call, since the store's buffer points straight at store_bytes
    // and a write through it would change the vector.
    const Bytes before = w.store_bytes;
    ASSERT_EQ(w.run(0), 0);
    EXPECT_EQ(w.store_bytes, before);
    // The pointer must not have been advanced past the bytes consumed either.
    EXPECT_EQ(w.store.buffer, w.store_bytes.data());
}

} // namespace

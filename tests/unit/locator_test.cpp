// Frame locator, seen through analysis_ddp_frame, and check_ddp_header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/locator.h"
#include "expected_log.h"
#include "frame_builder.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;

namespace
{

constexpr int32_t kPoison = 0x5EED5EED;

struct LocateCase {
    const char *name;
    Bytes chunk;
    int32_t result;        // analysis_ddp_frame's return
    int32_t bytesconsumed; // kPoison: must stay untouched
    Bytes after;           // the chunk after the call
    bool logs_failure;
};

Bytes junk(std::initializer_list<std::uint8_t> bytes)
{
    return Bytes(bytes);
}

std::vector<LocateCase> locate_cases()
{
    const Bytes frame = ac3_frame({}, 64);
    const Bytes odd_frame = ac3_frame({}, 65);
    const Bytes swapped = word_swapped(frame);
    const Bytes j3 = junk({0x01, 0x02, 0x03});

    std::vector<LocateCase> cases;
    cases.push_back({"sync at 0", frame, 0, 0, swapped, false});
    cases.push_back({"three junk bytes first", concat({j3, frame}), 0, 3,
                     concat({j3, swapped}), false});
    // The stray swapped pair at 1 wins; from there on the chunk counts as
    // swapped already, so nothing moves, the real frame included.
    {
        const Bytes c = concat({junk({0x01, 0x77, 0x0B}), frame});
        cases.push_back({"stray 77 0B pair wins", c, 0, 1, c, false});
    }
    // A stray stream-order pair before a swapped frame: everything from it
    // is swapped, which undoes the frame's own order.
    {
        const Bytes c = concat({junk({0x01, 0x0B, 0x77, 0x00}), swapped});
        cases.push_back(
            {"stray 0B 77 pair wins", c, 0, 1, word_swapped_from(c, 1), false});
    }
    cases.push_back(
        {"already swapped, unchanged", swapped, 0, 0, swapped, false});
    cases.push_back({"already swapped after junk", concat({j3, swapped}), 0, 3,
                     concat({j3, swapped}), false});
    cases.push_back({"odd length from sync at 0", odd_frame, 0, 0,
                     word_swapped(odd_frame), false});
    {
        const Bytes c = concat({j3, odd_frame});
        cases.push_back({"odd length from sync at 3", c, 0, 3,
                         word_swapped_from(c, 3), false});
    }
    cases.push_back({"length 0", {}, -1, kPoison, {}, true});
    cases.push_back({"length 1, 0x0B", {0x0B}, -1, kPoison, {0x0B}, true});
    cases.push_back({"length 1, 0x77", {0x77}, -1, kPoison, {0x77}, true});
    cases.push_back({"two bytes, sync only",
                     {0x0B, 0x77},
                     -1,
                     kPoison,
                     {0x0B, 0x77},
                     true});
    {
        const Bytes none(64, 0x5A);
        cases.push_back({"no sync", none, -1, kPoison, none, true});
    }
    {
        // A sync in the last pair but one: 0x0B then 0x77 split by a byte.
        const Bytes c = {0x0B, 0x00, 0x77, 0x00, 0x0B, 0x00, 0x77, 0x00};
        cases.push_back(
            {"bytes of a sync not adjacent", c, -1, kPoison, c, true});
    }
    // Fewer than 8 bytes from the sync to the end: no frame, nothing moved.
    {
        const Bytes c = concat({j3, Bytes(frame.begin(), frame.begin() + 7)});
        cases.push_back(
            {"7 bytes from a stream-order sync", c, -1, kPoison, c, true});
    }
    {
        const Bytes c =
            concat({j3, Bytes(swapped.begin(), swapped.begin() + 7)});
        cases.push_back(
            {"7 bytes from a swapped sync", c, -1, kPoison, c, true});
    }
    {
        const Bytes c = concat({j3, Bytes(frame.begin(), frame.begin() + 8)});
        cases.push_back({"8 bytes from a stream-order sync", c, 0, 3,
                         word_swapped_from(c, 3), false});
    }
    {
        const Bytes c =
            concat({j3, Bytes(swapped.begin(), swapped.begin() + 8)});
        cases.push_back({"8 bytes from a swapped sync", c, 0, 3, c, false});
    }
    return cases;
}

class Locator : public LogCaptureTest
{
};

TEST_F(Locator, FindsFirstSyncAndNormalisesFromThere)
{
    for (const auto &c : locate_cases()) {
        SCOPED_TRACE(c.name);
        clear_log();
        rkv_handle_t handle{};
        // Exactly sized, so a sanitizer build sees any read past the end.
        Bytes chunk = c.chunk;
        int32_t bytesconsumed = kPoison, timeslice = kPoison, bsmod = kPoison,
                strmtyp = kPoison;
        const int32_t result =
            analysis_ddp_frame(&handle, chunk.empty() ? nullptr : chunk.data(),
                               static_cast<uint32_t>(chunk.size()),
                               &bytesconsumed, &timeslice, &bsmod, &strmtyp);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(bytesconsumed, c.bytesconsumed);
        EXPECT_EQ(chunk, c.after);
        EXPECT_EQ(count_format(kLocateFailed), c.logs_failure ? 1 : 0);
        if (c.result == -1) {
            EXPECT_EQ(timeslice, kPoison);
            EXPECT_EQ(bsmod, kPoison);
            EXPECT_EQ(strmtyp, kPoison);
        }
    }
}

TEST_F(Locator, FailureIsOneInfoLineUnderTheTag)
{
    rkv_handle_t handle{};
    Bytes chunk(32, 0x00);
    int32_t bc = kPoison, ts = kPoison, bsmod = kPoison, st = kPoison;
    ASSERT_EQ(
        analysis_ddp_frame(&handle, chunk.data(), 32, &bc, &ts, &bsmod, &st),
        -1);
    ASSERT_EQ(captured_log().size(), 1u);
    const LogEntry &e = captured_log()[0];
    EXPECT_EQ(e.priority, SOFTRKV_LOG_INFO);
    EXPECT_EQ(e.tag, kTag);
    EXPECT_EQ(e.format, kLocateFailed);
    EXPECT_EQ(e.text, kLocateFailed);
    // Nothing of the handle changes when there is no frame.
    rkv_handle_t zero{};
    EXPECT_EQ(handle.sample_rate, zero.sample_rate);
    EXPECT_EQ(handle.is_ddp, zero.is_ddp);
    EXPECT_EQ(handle.sumblks, zero.sumblks);
}

TEST(CheckDdpHeader, TwoByteTest)
{
    struct Case {
        Bytes bytes;
        int32_t len;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0},
        {{0x0B}, 1, 0},
        {{0x0B, 0x77}, 0, 0},
        {{0x0B, 0x77}, 1, 0},
        {{0x0B, 0x77}, -5, 0},
        {{0x0B, 0x77}, 2, 1},
        {{0x77, 0x0B}, 2, 2},
        {{0x0B, 0x00}, 2, 0},
        {{0x77, 0x00}, 2, 0},
        {{0x00, 0x0B}, 2, 0},
        {{0x77, 0x77}, 2, 0},
        // Only the first pair counts: no search.
        {{0x00, 0x0B, 0x77, 0x00}, 4, 0},
        {{0x0B, 0x77, 0x00, 0x00}, 4, 1},
        {{0x77, 0x0B, 0x0B, 0x77}, 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " len " +
                     std::to_string(c.len));
        Bytes copy = c.bytes;
        EXPECT_EQ(check_ddp_header(copy.empty() ? nullptr : copy.data(), c.len),
                  c.expected);
        EXPECT_EQ(copy, c.bytes); // never rewrites
    }
}

} // namespace

// The word swap behind the locator and the chunk copy, on every length
// through several 64-byte blocks, at every alignment of source and
// destination, into another buffer and in place: each whole 16-bit word
// exchanged, an odd last byte copied, nothing written outside.
TEST(WordSwap, EveryLengthAlignmentAndPlace)
{
    constexpr std::size_t kGuard = 32;
    for (std::size_t n = 0; n <= 200; ++n) {
        for (std::size_t src_at = 0; src_at < 4; ++src_at) {
            for (std::size_t dst_at = 0; dst_at < 4; ++dst_at) {
                SCOPED_TRACE(std::to_string(n) + " bytes, source at " +
                             std::to_string(src_at) + ", destination at " +
                             std::to_string(dst_at));
                Bytes src(n + 2 * kGuard), dst(n + 2 * kGuard, 0xEE);
                for (std::size_t i = 0; i < src.size(); ++i)
                    src[i] = static_cast<std::uint8_t>(i * 37 + 11);
                const Bytes in(src.begin() + kGuard + src_at,
                               src.begin() + kGuard + src_at + n);
                Bytes want = word_swapped(in);
                softrkv::analysis::copy_words_swapped(
                    dst.data() + kGuard + dst_at, in.data(), n);
                EXPECT_EQ(Bytes(dst.begin() + kGuard + dst_at,
                                dst.begin() + kGuard + dst_at + n),
                          want);
                for (std::size_t i = 0; i < dst.size(); ++i) {
                    if (i < kGuard + dst_at || i >= kGuard + dst_at + n) {
                        ASSERT_EQ(dst[i], 0xEE) << "byte " << i;
                    }
                }
                if (dst_at != 0)
                    continue;
                // In place.
                Bytes place = src;
                softrkv::analysis::copy_words_swapped(
                    place.data() + kGuard + src_at,
                    place.data() + kGuard + src_at, n);
                Bytes want_place = src;
                std::copy(want.begin(), want.end(),
                          want_place.begin() + kGuard + src_at);
                EXPECT_EQ(place, want_place);
            }
        }
    }
}

// Silence and burst writer: processframesoutput fills one period of the
// staging buffer from the frame store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "expected_log.h"
#include "frame_builder.h"
#include "log_capture.h"
#include "passthrough/burst_layout.h"
#include "softrkv.h"

using namespace softrkv::test;
namespace burst = softrkv::burst;

namespace
{

constexpr std::uint8_t kStagingPoison = 0xA5;
constexpr const char *kPcmLine = "===pcmbytes:%d\n";
constexpr const char *kDdEmpty = "dd pass through: pFrameSet->pb_len = %d\n";
constexpr const char *kDdpEmpty = "ddp pass through: pFrameSet->pb_len = %d\n";
constexpr const char *kDdBurst =
    "[-----]--[%s::%d]--[dd iec61937]--[pFrameSet->pb_len:%d]\n";
constexpr const char *kDdpBurst =
    "[-----]--[%s::%d]--[ddp iec61937]--[pFrameSet->pb_len:%d]\n";

// Read back in little-endian order by hand, whatever the host.
std::uint32_t le16(const Bytes &b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t le32(const Bytes &b, std::size_t at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

bool all_equal(const Bytes &b, std::size_t from, std::size_t to,
               std::uint8_t value)
{
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from),
                       b.begin() + static_cast<std::ptrdiff_t>(to),
                       [value](std::uint8_t x) { return x == value; });
}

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

    int32_t run(int32_t bsmod)
    {
        return processframesoutput(&h, staging.data(), bsmod, &out_count,
                                   &store);
    }
};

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

struct WriterCase {
    const char *name;
    int32_t digital_raw;
    std::uint8_t is_ddp;
    int32_t pb_len;
    int32_t bsmod;
    Raw raw;
    std::uint32_t raw_count;
    std::uint32_t pc;
    std::uint32_t pd;
    std::size_t carried;
    int32_t out_count;
    int32_t pb_len_after;
    const char *line; // the pass-through or burst line, if any
    bool over_room;   // an ERROR line about dropped bytes
};

const std::vector<WriterCase> &writer_cases()
{
    static const std::vector<WriterCase> cases = {
        {"mode 0, AC-3", 0, 0, 100, 5, Raw::none, 0, 0, 0, 0, 4, 100, nullptr,
         false},
        {"mode 0, E-AC-3", 0, 1, 100, 0, Raw::none, 0, 0, 0, 0, 4, 100, nullptr,
         false},
        {"AC-3, mode 2, bsmod 5", 2, 0, 100, 5, Raw::burst, 6144, 0x0501, 800,
         100, 6148, 0, kDdBurst, false},
        {"AC-3, mode 1, bsmod 0", 1, 0, 100, 0, Raw::burst, 6144, 0x0001, 800,
         100, 6148, 0, kDdBurst, false},
        {"AC-3, mode 3, bsmod 7, one byte", 3, 0, 1, 7, Raw::burst, 6144,
         0x0701, 8, 1, 6148, 0, kDdBurst, false},
        {"AC-3, mode -1, bsmod 13, odd length", -1, 0, 101, 13, Raw::burst,
         6144, 0x0501, 808, 101, 6148, 0, kDdBurst, false},
        {"AC-3, bsmod -1", 2, 0, 64, -1, Raw::burst, 6144, 0x0701, 512, 64,
         6148, 0, kDdBurst, false},
        {"E-AC-3, mode 2", 2, 1, 100, 0, Raw::burst, 24576, 0x0015, 100, 100,
         24580, 0, kDdpBurst, false},
        {"E-AC-3, mode 2, bsmod 13, odd length", 2, 1, 3, 13, Raw::burst, 24576,
         0x0515, 3, 3, 24580, 0, kDdpBurst, false},
        {"E-AC-3, mode 1", 1, 1, 100, 0, Raw::zero_area, 6144, 0, 0, 0, 6148,
         100, nullptr, false},
        {"E-AC-3, mode 1, empty store", 1, 1, 0, 0, Raw::zero_area, 6144, 0, 0,
         0, 6148, 0, nullptr, false},
        {"E-AC-3, mode 3", 3, 1, 100, 0, Raw::none, 0, 0, 0, 0, 4, 100, nullptr,
         false},
        {"is_ddp 2, mode 2", 2, 2, 100, 0, Raw::none, 0, 0, 0, 0, 4, 100,
         nullptr, false},
        {"is_ddp 2, mode 1", 1, 2, 100, 0, Raw::none, 0, 0, 0, 0, 4, 100,
         nullptr, false},
        {"AC-3, empty store", 2, 0, 0, 5, Raw::none, 0, 0, 0, 0, 4, 0, kDdEmpty,
         false},
        {"AC-3, negative pb_len", 1, 0, -3, 0, Raw::none, 0, 0, 0, 0, 4, -3,
         kDdEmpty, false},
        {"E-AC-3, empty store", 2, 1, 0, 0, Raw::none, 0, 0, 0, 0, 4, 0,
         kDdpEmpty, false},
        {"AC-3, store fills the room", 2, 0, 6136, 1, Raw::burst, 6144, 0x0101,
         49088, 6136, 6148, 0, kDdBurst, false},
        {"AC-3, one byte over the room", 2, 0, 6137, 1, Raw::burst, 6144,
         0x0101, 49088, 6136, 6148, 0, kDdBurst, true},
        {"AC-3, 7000 bytes", 2, 0, 7000, 2, Raw::burst, 6144, 0x0201, 49088,
         6136, 6148, 0, kDdBurst, true},
        {"E-AC-3, store fills the room", 2, 1, 24568, 0, Raw::burst, 24576,
         0x0015, 24568, 24568, 24580, 0, kDdpBurst, false},
        {"E-AC-3, 30000 bytes", 2, 1, 30000, 0, Raw::burst, 24576, 0x0015,
         24568, 24568, 24580, 0, kDdpBurst, true},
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
        Writer w(c.digital_raw, c.is_ddp, c.pb_len);
        ASSERT_EQ(w.run(c.bsmod), 0);
        const Bytes &s = w.staging;

        // PCM count and silence.
        EXPECT_EQ(le32(s, burst::kPcmCountOffset), 6144u);
        EXPECT_TRUE(all_equal(s, burst::kPcmOffset, 6148, 0x00));
        EXPECT_EQ(le32(s, burst::kRawCountOffset), c.raw_count);
        EXPECT_EQ(w.out_count, c.out_count);
        EXPECT_EQ(w.store.pb_len, c.pb_len_after);
        EXPECT_EQ(w.store.capacity, SOFTRKV_FRAME_STORE_SIZE);

        std::size_t written_to = burst::kRawOffset; // first byte left alone
        if (c.raw == Raw::burst) {
            const std::size_t raw = burst::kRawOffset;
            const std::size_t period = c.raw_count;
            EXPECT_EQ(s[raw + 0], 0x72); // Pa 0xF872
            EXPECT_EQ(s[raw + 1], 0xF8);
            EXPECT_EQ(s[raw + 2], 0x1F); // Pb 0x4E1F
            EXPECT_EQ(s[raw + 3], 0x4E);
            EXPECT_EQ(le16(s, raw + burst::kPcOffset), c.pc);
            EXPECT_EQ(le16(s, raw + burst::kPdOffset), c.pd);
            const std::size_t payload = raw + burst::kPreambleBytes;
            EXPECT_EQ(payload, 6160u);
            EXPECT_TRUE(std::equal(
                w.store_bytes.begin(),
                w.store_bytes.begin() + static_cast<std::ptrdiff_t>(c.carried),
                s.begin() + static_cast<std::ptrdiff_t>(payload)));
            EXPECT_TRUE(all_equal(s, payload + c.carried, raw + period, 0x00));
            written_to = raw + period;
        }
        if (c.raw == Raw::zero_area) {
            EXPECT_TRUE(all_equal(s, 6152, 6152 + 6144, 0x00));
            written_to = 6152 + 6144;
        }
        // Nothing past the period (or past the raw count) is written.
        EXPECT_TRUE(all_equal(s, written_to, s.size(), kStagingPoison));

        // Log: the PCM line, the over-room ERROR, then the mode's line.
        const auto &log = captured_log();
        std::size_t next = 0;
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0].format, kPcmLine);
        EXPECT_EQ(log[0].text, "===pcmbytes:6144\n");
        EXPECT_EQ(log[0].priority, SOFTRKV_LOG_VERBOSE);
        ++next;
        if (c.over_room) {
            ASSERT_GT(log.size(), next);
            EXPECT_EQ(log[next].priority, SOFTRKV_LOG_ERROR);
            EXPECT_NE(log[next].text.find(std::to_string(c.pb_len)),
                      std::string::npos)
                << log[next].text;
            ++next;
        }
        if (c.line) {
            ASSERT_GT(log.size(), next);
            const LogEntry &e = log[next];
            EXPECT_EQ(e.format, c.line);
            EXPECT_EQ(e.priority, SOFTRKV_LOG_VERBOSE);
            if (c.raw == Raw::burst) {
                EXPECT_EQ(e.text, traced(e, c.line, c.pb_len));
            } else {
                char text[128];
                std::snprintf(text, sizeof text, c.line, c.pb_len);
                EXPECT_EQ(e.text, text);
            }
            ++next;
        }
        EXPECT_EQ(log.size(), next);
        for (const auto &e : log)
            EXPECT_EQ(e.tag, "SoftRKV");
    }
}

TEST_F(BurstWriter, WithoutPcmHeaderOnlyThePcmAreaIsWritten)
{
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        clear_log();
        Writer w(mode, 0, 100);
        w.h.pcm_header = 0;
        ASSERT_EQ(w.run(5), 0);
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
    w.out_count = 99;
    ASSERT_EQ(w.run(0), 0);
    EXPECT_EQ(w.out_count, 99);
    // The raw count word is not written either.
    EXPECT_TRUE(all_equal(w.staging, burst::kRawCountOffset, w.staging.size(),
                          kStagingPoison));
}

TEST_F(BurstWriter, StoreBytesAreCopiedNotMoved)
{
    // The store keeps its bytes; only pb_len says it is empty.
    Writer w(2, 1, 500);
    const Bytes before = w.store_bytes;
    ASSERT_EQ(w.run(0), 0);
    EXPECT_EQ(w.store_bytes, before);
    EXPECT_EQ(w.store.buffer, w.store_bytes.data());
}

} // namespace

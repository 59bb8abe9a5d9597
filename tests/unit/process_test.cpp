// Chunk processing: ddp_decoder_process from the caller's side. What it
// returns, what it writes into the caller's buffers, and what it leaves in
// the instance's staging buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expected_log.h"
#include "frame_builder.h"
#include "handle.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;
using namespace softrkv::test::log_text;

namespace
{

constexpr std::uint8_t kPoison = 0xA5;
constexpr int32_t kPoisonInt = -777;
constexpr int32_t kUsedBefore = 1000;
constexpr std::size_t kGuard = 64; // bytes past each caller buffer
constexpr std::size_t kFrameBytes = 256;
constexpr int kBsmod = 5;
enum class Stream { ac3, eac3 };

Bytes frame(Stream s, unsigned seed, int fscod = 0)
{
    if (s == Stream::ac3) {
        Ac3Fields f;
        f.fscod = fscod;
        f.bsmod = kBsmod;
        return ac3_frame(f, kFrameBytes, seed);
    }
    Eac3Fields f;
    f.fscod = fscod;
    return eac3_frame(f, kFrameBytes, seed);
}

void put_le16(Bytes &b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void put_le32(Bytes &b, std::size_t at, std::uint32_t v)
{
    put_le16(b, at, v & 0xFFFF);
    put_le16(b, at + 2, v >> 16);
}

// One IEC 61937 burst period: Pa, Pb, Pc, Pd as little-endian words, the
// payload (frames in word-swapped order), zero stuffing.
Bytes burst(Stream s, const Bytes &frames_in_bitstream_order, int bsmod)
{
    const bool ac3 = s == Stream::ac3;
    Bytes b(ac3 ? 6144 : 24576, 0);
    put_le16(b, 0, 0xF872);
    put_le16(b, 2, 0x4E1F);
    put_le16(b, 4, ac3 ? static_cast<std::uint32_t>(1 | (bsmod & 7) << 8) : 21);
    const std::size_t n = frames_in_bitstream_order.size();
    put_le16(b, 6, static_cast<std::uint32_t>(ac3 ? n * 8 : n));
    const Bytes payload = word_swapped(frames_in_bitstream_order);
    std::copy(payload.begin(), payload.end(), b.begin() + 8);
    return b;
}

// The whole staging buffer after a delivered period, built from its
// documented layout: PCM count, silence, raw count, raw area, zeros.
Bytes staging_with(const Bytes &raw_area, std::uint32_t raw_count)
{
    Bytes b(SOFTRKV_STAGING_BUFFER_SIZE, 0);
    put_le32(b, 0, 6144);
    put_le32(b, 6148, raw_count);
    std::copy(raw_area.begin(), raw_area.end(), b.begin() + 6152);
    return b;
}

// Where the first differing byte is, for a readable failure.
::testing::AssertionResult same_bytes(const std::uint8_t *got,
                                      const Bytes &want)
{
    for (std::size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << ": got " << int(got[i]) << ", want "
                   << int(want[i]);
    return ::testing::AssertionSuccess();
}

// The caller's side of one call, every output poisoned.
struct Outputs {
    Bytes pcm = Bytes(SOFTRKV_PCM_PERIOD_SIZE + kGuard, kPoison);
    Bytes raw = Bytes(SOFTRKV_MAX_RAW_SIZE + kGuard, kPoison);
    int32_t pcm_size = kPoisonInt;
    int32_t raw_size = kPoisonInt;
    int32_t used = kUsedBefore;
    pcm_out_info info = {0xDEAD0001u, 0xDEAD0002u, 0xDEAD0003u, 0xDEAD0004u};
};

// Everything but pcm_out_info.format and *used as poisoned.
void expect_outputs_untouched(const Outputs &o)
{
    const Outputs fresh;
    EXPECT_EQ(o.pcm, fresh.pcm);
    EXPECT_EQ(o.raw, fresh.raw);
    EXPECT_EQ(o.pcm_size, kPoisonInt);
    EXPECT_EQ(o.raw_size, kPoisonInt);
    EXPECT_EQ(o.info.sample_rate, fresh.info.sample_rate);
    EXPECT_EQ(o.info.channels, fresh.info.channels);
    EXPECT_EQ(o.info.bytes_per_sample, fresh.info.bytes_per_sample);
}

std::uint32_t format_for(std::uint8_t ddp_flag)
{
    return ddp_flag ? SOFTRKV_FORMAT_EAC3 : SOFTRKV_FORMAT_AC3;
}

class Decoder
{
  public:
    explicit Decoder(int32_t digital_raw) : h(digital_raw)
    {
        EXPECT_EQ(h.init_result(), 0);
    }

    int32_t process(const Bytes &chunk, std::uint8_t ddp_flag, Outputs &o)
    {
        return process(chunk.data(), static_cast<int32_t>(chunk.size()),
                       ddp_flag, o);
    }

    int32_t process(const std::uint8_t *in, int32_t len, std::uint8_t ddp_flag,
                    Outputs &o)
    {
        return ddp_decoder_process(in, len, &o.used, ddp_flag, o.pcm.data(),
                                   &o.pcm_size, &o.info, o.raw.data(),
                                   &o.raw_size, h.get());
    }

    // Feeds a chunk whose result does not matter to the test.
    int32_t feed(const Bytes &chunk, std::uint8_t ddp_flag = 0)
    {
        Outputs o;
        return process(chunk, ddp_flag, o);
    }

    void poison_staging()
    {
        std::memset(h->pOutputBuffer, kPoison, SOFTRKV_STAGING_BUFFER_SIZE);
    }

    OwnedHandle h;
};

class ProcessTest : public LogCaptureTest
{
};

} // namespace

// ---- Refusals before the chunk is taken ------------------------------------

TEST_F(ProcessTest, NullHandleReturns20AndWritesOnlyTheFormat)
{
    const Bytes chunk = frame(Stream::ac3, 1);
    for (const std::uint8_t flag : {0, 1, 0x80}) {
        SCOPED_TRACE(int(flag));
        Outputs o;
        EXPECT_EQ(ddp_decoder_process(chunk.data(), kFrameBytes, &o.used, flag,
                                      o.pcm.data(), &o.pcm_size, &o.info,
                                      o.raw.data(), &o.raw_size, nullptr),
                  SOFTRKV_STATUS_NULL_HANDLE);
        EXPECT_EQ(o.info.format, format_for(flag));
        EXPECT_EQ(o.used, kUsedBefore);
        expect_outputs_untouched(o);
    }
}

TEST_F(ProcessTest, NoInputReturns0AndWritesOnlyFormatAndHint)
{
    const Bytes chunk = frame(Stream::ac3, 1);
    struct Case {
        const char *name;
        const std::uint8_t *in;
        int32_t len;
        std::uint8_t flag;
    } cases[] = {
        {"null buffer", nullptr, kFrameBytes, 1},
        {"null buffer, zero length", nullptr, 0, 0},
        {"zero length", chunk.data(), 0, 1},
        {"negative length", chunk.data(), -5, 0},
        {"most negative length", chunk.data(), INT32_MIN, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(2);
        d.poison_staging();
        std::memset(d.h->pInputBuffer, kPoison, SOFTRKV_INPUT_BUFFER_SIZE);
        d.h->is_ddp = static_cast<std::uint8_t>(c.flag ^ 0xFF);
        rkv_handle_t before = *d.h;
        const int32_t pb_len = d.h->pFrameSet->pb_len;

        Outputs o;
        EXPECT_EQ(d.process(c.in, c.len, c.flag, o), SOFTRKV_STATUS_OK);
        EXPECT_EQ(o.info.format, format_for(c.flag));
        EXPECT_EQ(o.used, kUsedBefore);
        expect_outputs_untouched(o);

        EXPECT_EQ(d.h->is_ddp, c.flag);
        before.is_ddp = c.flag;
        EXPECT_EQ(std::memcmp(d.h.get(), &before, sizeof before), 0);
        EXPECT_EQ(d.h->pFrameSet->pb_len, pb_len);
        EXPECT_TRUE(same_bytes(d.h->pOutputBuffer,
                               Bytes(SOFTRKV_STAGING_BUFFER_SIZE, kPoison)));
        EXPECT_TRUE(same_bytes(d.h->pInputBuffer,
                               Bytes(SOFTRKV_INPUT_BUFFER_SIZE, kPoison)));
    }
}

TEST_F(ProcessTest, OversizeChunkIsRefusedAs30WithoutBeingCopied)
{
    // Longer than the input buffer: refused before anything is read, so a
    // length beyond the real buffer is safe too (the sanitizer build checks).
    Bytes big(SOFTRKV_INPUT_BUFFER_SIZE + 1, 0);
    const Bytes tail = frame(Stream::ac3, 2);
    std::copy(tail.begin(), tail.end(), big.end() - kFrameBytes);
    const int32_t lengths[] = {SOFTRKV_INPUT_BUFFER_SIZE + 1, INT32_MAX};
    for (const int32_t len : lengths) {
        SCOPED_TRACE(len);
        Decoder d(2);
        ASSERT_EQ(d.feed(frame(Stream::ac3, 1)), SOFTRKV_STATUS_NOT_READY);
        ASSERT_EQ(d.feed(frame(Stream::ac3, 3)), SOFTRKV_STATUS_OK);
        ASSERT_EQ(d.h->pFrameSet->pb_len, static_cast<int32_t>(kFrameBytes));
        ASSERT_NE(d.h->pOutputBuffer[6152], 0) << "no burst staged";
        std::memset(d.h->pInputBuffer, kPoison, SOFTRKV_INPUT_BUFFER_SIZE);
        clear_log();

        Outputs o;
        o.used = 0;
        EXPECT_EQ(d.process(big.data(), len, 1, o), SOFTRKV_STATUS_NO_FRAME);
        EXPECT_EQ(o.used, len);
        EXPECT_EQ(o.info.format, SOFTRKV_FORMAT_EAC3);
        expect_outputs_untouched(o);
        EXPECT_EQ(d.h->pFrameSet->pb_len, 0) << "frame store not emptied";
        EXPECT_TRUE(same_bytes(d.h->pInputBuffer,
                               Bytes(SOFTRKV_INPUT_BUFFER_SIZE, kPoison)));
        // As a chunk without a sync leaves them: this call's length, and
        // the previous period gone from the staging buffer.
        EXPECT_EQ(d.h->avail, len);
        EXPECT_EQ(d.h->used_bytes, static_cast<std::uint32_t>(len));
        EXPECT_TRUE(same_bytes(d.h->pOutputBuffer,
                               Bytes(SOFTRKV_STAGING_BUFFER_SIZE, 0)));

        int errors = 0;
        for (const auto &e : captured_log()) {
            if (e.priority != SOFTRKV_LOG_ERROR)
                continue;
            ++errors;
            EXPECT_NE(e.text.find(std::to_string(len)), std::string::npos)
                << e.text;
        }
        EXPECT_EQ(errors, 1);
    }
}

TEST_F(ProcessTest, ChunkFillingTheWholeInputBufferIsTaken)
{
    // Stray bytes up to the buffer's last frame-sized stretch, then a frame.
    Bytes chunk(SOFTRKV_INPUT_BUFFER_SIZE, 0);
    const Bytes f = frame(Stream::ac3, 1);
    std::copy(f.begin(), f.end(), chunk.end() - kFrameBytes);
    Decoder d(2);
    Outputs o;
    EXPECT_EQ(d.process(chunk, 0, o), SOFTRKV_STATUS_NOT_READY);
    EXPECT_EQ(o.used, kUsedBefore + SOFTRKV_INPUT_BUFFER_SIZE);
    EXPECT_EQ(d.h->pFrameSet->pb_len, static_cast<int32_t>(kFrameBytes));
}

// ---- Chunks taken without a period -----------------------------------------

TEST_F(ProcessTest, ChunkWithoutUsableFrameReturns30AndCountsIt)
{
    Bytes no_sync(300);
    for (std::size_t i = 0; i < no_sync.size(); ++i)
        no_sync[i] = static_cast<std::uint8_t>(i % 11 + 1);
    Ac3Fields bad_bsid;
    bad_bsid.bsid = 17;
    const Bytes near_end = {0x00, 0x00, 0x0B, 0x77, 0x12, 0x34};
    struct Case {
        const char *name;
        Bytes chunk;
    } cases[] = {
        {"no sync word", no_sync},
        {"one byte", {0x0B}},
        {"sync too near the end", near_end},
        {"bsid above 16", ac3_frame(bad_bsid, kFrameBytes, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(2);
        ASSERT_EQ(d.feed(frame(Stream::ac3, 1)), SOFTRKV_STATUS_NOT_READY);
        Outputs o;
        EXPECT_EQ(d.process(c.chunk, 0, o), SOFTRKV_STATUS_NO_FRAME);
        EXPECT_EQ(o.used, kUsedBefore + static_cast<int32_t>(c.chunk.size()));
        EXPECT_EQ(o.info.format, SOFTRKV_FORMAT_AC3);
        expect_outputs_untouched(o);
        EXPECT_EQ(d.h->pFrameSet->pb_len, 0) << "frame store not emptied";
    }
}

TEST_F(ProcessTest, FirstFrameReturns40WithoutOutput)
{
    for (const Stream s : {Stream::ac3, Stream::eac3}) {
        for (const std::uint8_t flag : {0, 1}) {
            SCOPED_TRACE(std::string(s == Stream::ac3 ? "AC-3" : "E-AC-3") +
                         " flag " + std::to_string(flag));
            Decoder d(2);
            Outputs o;
            EXPECT_EQ(d.process(frame(s, 1), flag, o),
                      SOFTRKV_STATUS_NOT_READY);
            EXPECT_EQ(o.used, kUsedBefore + static_cast<int32_t>(kFrameBytes));
            EXPECT_EQ(o.info.format, format_for(flag));
            expect_outputs_untouched(o);
            EXPECT_EQ(count_format(kDebugInfo), 0);
        }
    }
}

// ---- Delivered periods -----------------------------------------------------

enum class RawOut {
    untouched, // raw_size and raw_buf not written
    burst,     // the stream's burst made from the first frame
    zeros,     // a 6144-byte area of zeros
};

struct PeriodCase {
    const char *name;
    Stream stream;
    int32_t digital_raw;
    std::uint8_t ddp_flag;
    int fscod;
    std::uint32_t sample_rate;
    RawOut raw;
    int32_t raw_size;
};

TEST_F(ProcessTest, DeliveredPeriodByStreamModeAndHint)
{
    const PeriodCase cases[] = {
        {"AC-3 mode 0", Stream::ac3, 0, 0, 0, 48000, RawOut::untouched, 0},
        {"AC-3 mode 1", Stream::ac3, 1, 0, 0, 48000, RawOut::burst, 6144},
        {"AC-3 mode 2", Stream::ac3, 2, 0, 0, 48000, RawOut::burst, 6144},
        {"AC-3 mode 2, E-AC-3 hint", Stream::ac3, 2, 1, 0, 48000, RawOut::burst,
         6144},
        {"AC-3 mode 3", Stream::ac3, 3, 0, 0, 48000, RawOut::burst, 6144},
        {"AC-3 mode -1", Stream::ac3, -1, 0, 0, 48000, RawOut::burst, 6144},
        {"AC-3 44.1 kHz", Stream::ac3, 2, 0, 1, 44100, RawOut::burst, 6144},
        {"AC-3 32 kHz", Stream::ac3, 2, 0, 2, 32000, RawOut::burst, 6144},
        {"E-AC-3 mode 0", Stream::eac3, 0, 1, 0, 48000, RawOut::untouched, 0},
        {"E-AC-3 mode 1", Stream::eac3, 1, 1, 0, 48000, RawOut::zeros, 6144},
        {"E-AC-3 mode 2", Stream::eac3, 2, 1, 0, 48000, RawOut::burst, 24576},
        {"E-AC-3 mode 2, AC-3 hint", Stream::eac3, 2, 0, 0, 48000,
         RawOut::burst, 24576},
        {"E-AC-3 mode 3", Stream::eac3, 3, 1, 0, 48000, RawOut::untouched, 0},
        {"E-AC-3 44.1 kHz", Stream::eac3, 2, 1, 1, 44100, RawOut::burst, 24576},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(c.digital_raw);
        const Bytes first = frame(c.stream, 1, c.fscod);
        const Bytes second = frame(c.stream, 2, c.fscod);
        ASSERT_EQ(d.feed(first, c.ddp_flag), SOFTRKV_STATUS_NOT_READY);

        Outputs o;
        ASSERT_EQ(d.process(second, c.ddp_flag, o), SOFTRKV_STATUS_OK);
        EXPECT_EQ(o.used, kUsedBefore + static_cast<int32_t>(kFrameBytes));

        EXPECT_EQ(o.pcm_size, SOFTRKV_PCM_PERIOD_SIZE);
        Bytes want_pcm(SOFTRKV_PCM_PERIOD_SIZE + kGuard, kPoison);
        std::fill_n(want_pcm.begin(), SOFTRKV_PCM_PERIOD_SIZE, 0);
        EXPECT_TRUE(same_bytes(o.pcm.data(), want_pcm));

        EXPECT_EQ(o.info.sample_rate, c.sample_rate);
        EXPECT_EQ(o.info.channels, 2u);
        EXPECT_EQ(o.info.bytes_per_sample, 1536u);
        EXPECT_EQ(o.info.format, format_for(c.ddp_flag));

        Bytes want_raw(SOFTRKV_MAX_RAW_SIZE + kGuard, kPoison);
        if (c.raw == RawOut::untouched) {
            EXPECT_EQ(o.raw_size, kPoisonInt);
        } else {
            EXPECT_EQ(o.raw_size, c.raw_size);
            const Bytes area = c.raw == RawOut::burst
                                   ? burst(c.stream, first, kBsmod)
                                   : Bytes(6144, 0);
            std::copy(area.begin(), area.end(), want_raw.begin());
        }
        EXPECT_TRUE(same_bytes(o.raw.data(), want_raw));
        if (c.raw == RawOut::burst) {
            const Bytes preamble = {0x72, 0xF8, 0x1F, 0x4E};
            EXPECT_TRUE(same_bytes(o.raw.data(), preamble));
        }
    }
}

TEST_F(ProcessTest, DebugInfoLogsTheOutputDescriptionPerPeriod)
{
    for (const int32_t debug_info : {0, 1, -3}) {
        SCOPED_TRACE(debug_info);
        Decoder d(2);
        d.h->debug_info = debug_info;
        ASSERT_EQ(d.feed(frame(Stream::ac3, 1)), SOFTRKV_STATUS_NOT_READY);
        clear_log();
        ASSERT_EQ(d.feed(frame(Stream::ac3, 2)), SOFTRKV_STATUS_OK);

        std::vector<LogEntry> lines;
        for (const auto &e : captured_log())
            if (e.format == kDebugInfo)
                lines.push_back(e);
        if (debug_info == 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].priority, SOFTRKV_LOG_INFO);
        EXPECT_EQ(lines[0].tag, kTag);
        EXPECT_EQ(lines[0].text,
                  " pcm_out_info->bytes_per_sample /1536 FS/48000 Nch/2 "
                  "*pcm_size/6144 UsedBytes/256 decoderErr/0");
    }
}

TEST_F(ProcessTest, UsedAddsEveryChunkWhateverTheResult)
{
    Decoder d(2);
    int32_t used = 0;
    int32_t want = 0;
    const Bytes chunks[] = {
        frame(Stream::ac3, 1),
        frame(Stream::ac3, 2),
        Bytes(40, 0x01),
        frame(Stream::ac3, 3),
        Bytes(),
        concat({Bytes(13, 0), frame(Stream::ac3, 4)}),
    };
    for (const auto &chunk : chunks) {
        Outputs o;
        o.used = used;
        d.process(chunk, 0, o);
        want += static_cast<int32_t>(chunk.size());
        EXPECT_EQ(o.used, want);
        used = o.used;
    }
}

TEST_F(ProcessTest, UsedGrowsModulo2To32)
{
    // A caller keeping a running total passes INT32_MAX after 2 GiB: the
    // count wraps instead of overflowing (the sanitizer build traps that).
    Bytes big(SOFTRKV_INPUT_BUFFER_SIZE + 1, 0);
    const Bytes f = frame(Stream::ac3, 1);
    struct Case {
        const char *name;
        const Bytes &chunk;
        int32_t result;
    } cases[] = {
        {"taken chunk", f, SOFTRKV_STATUS_NOT_READY},
        {"over-long chunk", big, SOFTRKV_STATUS_NO_FRAME},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(2);
        Outputs o;
        o.used = INT32_MAX - 10;
        EXPECT_EQ(d.process(c.chunk, 0, o), c.result);
        EXPECT_EQ(o.used, static_cast<int32_t>(
                              static_cast<std::uint32_t>(INT32_MIN) - 11u +
                              static_cast<std::uint32_t>(c.chunk.size())));
        o.used = -1;
        EXPECT_EQ(d.process(c.chunk, 0, o), c.result == 40 ? 0 : c.result);
        EXPECT_EQ(o.used, static_cast<int32_t>(c.chunk.size()) - 1);
    }
}

TEST_F(ProcessTest, ReleasedHandleIsRefusedLikeANullOne)
{
    // After cleanup the record is still there with null buffers: a chunk
    // call on it must not reach them.
    Decoder d(2);
    ASSERT_EQ(d.feed(frame(Stream::ac3, 1)), SOFTRKV_STATUS_NOT_READY);
    ddp_decoder_cleanup(d.h.get());
    const rkv_handle_t before = *d.h;
    for (const std::uint8_t flag : {0, 1}) {
        SCOPED_TRACE(int(flag));
        Outputs o;
        EXPECT_EQ(d.process(frame(Stream::ac3, 2), flag, o),
                  SOFTRKV_STATUS_NULL_HANDLE);
        EXPECT_EQ(o.info.format, format_for(flag));
        EXPECT_EQ(o.used, kUsedBefore);
        expect_outputs_untouched(o);
        EXPECT_EQ(std::memcmp(d.h.get(), &before, sizeof before), 0);
    }
    int32_t out_count = kPoisonInt;
    EXPECT_EQ(rkv_process(d.h.get(), &out_count, d.h->pFrameSet),
              SOFTRKV_STATUS_NULL_HANDLE);
    EXPECT_EQ(out_count, 0);
}

// ---- The staging buffer ----------------------------------------------------
// Every call that takes a chunk clears all of the staging buffer first, so a
// period never carries bytes of an earlier one, whatever the lower-level
// callers left there.

TEST_F(ProcessTest, StagingHoldsOnlyTheCurrentPeriodAfterALongerOne)
{
    // An E-AC-3 period of six one-block frames of 2048 bytes fills the
    // staging buffer well past 6152 + 6144; the AC-3 period after it must
    // leave zeros there again.
    Decoder d(2);
    std::vector<Bytes> blocks;
    Eac3Fields one_block;
    one_block.numblkscod = 0;
    for (unsigned i = 1; i <= 7; ++i)
        blocks.push_back(eac3_frame(one_block, 2048, i));
    const Bytes a1 = frame(Stream::ac3, 9);

    for (std::size_t i = 0; i < 6; ++i)
        ASSERT_EQ(d.feed(blocks[i], 1), SOFTRKV_STATUS_NOT_READY) << i;
    Outputs o;
    ASSERT_EQ(d.process(blocks[6], 1, o), SOFTRKV_STATUS_OK);
    ASSERT_EQ(o.raw_size, 24576);
    const Bytes six = concat(
        {blocks[0], blocks[1], blocks[2], blocks[3], blocks[4], blocks[5]});
    ASSERT_GT(six.size(), 6144u);
    EXPECT_TRUE(same_bytes(d.h->pOutputBuffer,
                           staging_with(burst(Stream::eac3, six, 0), 24576)));

    // The AC-3 frame closes the period of the stored E-AC-3 frame; it
    // leaves as an AC-3 burst.
    Outputs o2;
    ASSERT_EQ(d.process(a1, 0, o2), SOFTRKV_STATUS_OK);
    ASSERT_EQ(o2.raw_size, 6144);
    const Bytes want =
        staging_with(burst(Stream::ac3, blocks[6], kBsmod), 6144);
    EXPECT_TRUE(same_bytes(d.h->pOutputBuffer, want));
    for (std::size_t i = 6152 + 6144; i < SOFTRKV_STAGING_BUFFER_SIZE; ++i)
        ASSERT_EQ(d.h->pOutputBuffer[i], 0) << "stale staging byte " << i;
}

TEST_F(ProcessTest, ZeroRawAreaCarriesNoEarlierBurst)
{
    // Mode 1: an AC-3 period fills the raw area with a burst; the E-AC-3
    // period after it must deliver 6144 zero bytes in the same place.
    Decoder d(1);
    ASSERT_EQ(d.feed(frame(Stream::ac3, 1)), SOFTRKV_STATUS_NOT_READY);
    Outputs o;
    ASSERT_EQ(d.process(frame(Stream::ac3, 2), 0, o), SOFTRKV_STATUS_OK);
    ASSERT_EQ(o.raw_size, 6144);

    Outputs o2;
    ASSERT_EQ(d.process(frame(Stream::eac3, 3), 1, o2), SOFTRKV_STATUS_OK);
    EXPECT_EQ(o2.raw_size, 6144);
    Bytes want_raw(SOFTRKV_MAX_RAW_SIZE + kGuard, kPoison);
    std::fill_n(want_raw.begin(), 6144, 0);
    EXPECT_TRUE(same_bytes(o2.raw.data(), want_raw));
    EXPECT_TRUE(same_bytes(d.h->pOutputBuffer, staging_with(Bytes(), 6144)));
}

TEST_F(ProcessTest, StagingIsFullyClearedOnEveryTakenChunk)
{
    // Whatever an earlier call left in the staging buffer (a longer burst,
    // a zero raw area, a direct engine call over a poisoned buffer), a call
    // that takes its chunk leaves exactly what the documented layout gives;
    // a call that takes nothing leaves it alone.
    const Bytes e1 = frame(Stream::eac3, 1);
    const Bytes e2 = frame(Stream::eac3, 2);
    const Bytes a1 = frame(Stream::ac3, 3);
    const Bytes a2 = frame(Stream::ac3, 4);
    const Bytes cleared(SOFTRKV_STAGING_BUFFER_SIZE, 0);
    const Bytes last_period =
        staging_with(burst(Stream::ac3, a2, kBsmod), 6144);
    Bytes big(SOFTRKV_INPUT_BUFFER_SIZE + 1, 0);
    // Steps other than a chunk call: the caller poisons the staging buffer
    // and then runs one exported engine step on it directly.
    enum class Direct { none, writer, writer_mode1, sequencer };
    struct Step {
        const char *name;
        Bytes chunk;
        std::uint8_t flag;
        int32_t result;
        Bytes staging; // empty: not checked
        Direct direct;
    } steps[] = {
        {"first E-AC-3 frame", e1, 1, 40, cleared, Direct::none},
        {"E-AC-3 period", e2, 1, 0,
         staging_with(burst(Stream::eac3, e1, 0), 24576), Direct::none},
        {"AC-3 period", a1, 0, 0,
         staging_with(burst(Stream::ac3, e2, kBsmod), 6144), Direct::none},
        {"no sync", Bytes(100, 0x01), 0, 30, cleared, Direct::none},
        // The period closes on an empty store: silence, no raw output.
        {"AC-3 after an emptied store", a2, 0, 0, staging_with(Bytes(), 0),
         Direct::none},
        {"AC-3 period", a1, 0, 0, last_period, Direct::none},
        {"no input", Bytes(), 0, 0, last_period, Direct::none},
        {"oversize chunk", big, 0, 30, cleared, Direct::none},
        // The oversize chunk emptied the store: the earlier burst goes.
        {"E-AC-3 frame closing an empty period", e1, 1, 0,
         staging_with(Bytes(), 0), Direct::none},
        {"AC-3 frame", a1, 0, 0,
         staging_with(burst(Stream::ac3, e1, kBsmod), 6144), Direct::none},
        // The store holds a1: the writer stages its burst over the poison.
        {"poison, direct AC-3 writer call", a1, 0, 0, Bytes(), Direct::writer},
        {"AC-3 after the direct writer call", a2, 0, 0,
         staging_with(Bytes(), 0), Direct::none},
        {"poison, direct mode-1 E-AC-3 writer call", Bytes(), 1, 0, Bytes(),
         Direct::writer_mode1},
        {"AC-3 after the zero area", a1, 0, 0,
         staging_with(burst(Stream::ac3, a2, kBsmod), 6144), Direct::none},
        // The sequencer stages the AC-3 period of a1 over the poison.
        {"poison, direct rkv_process", a2, 0, 0, Bytes(), Direct::sequencer},
        {"AC-3 after the direct rkv_process", a1, 0, 0, last_period,
         Direct::none},
    };
    Decoder d(2);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.direct == Direct::none) {
            Outputs o;
            ASSERT_EQ(d.process(s.chunk, s.flag, o), s.result);
        } else {
            d.poison_staging();
            int32_t out_count = 0;
            rkv_handle_t *h = d.h.get();
            const Bytes store_before(h->pFrameSet->buffer,
                                     h->pFrameSet->buffer +
                                         h->pFrameSet->pb_len);
            if (s.direct == Direct::sequencer) {
                std::copy(s.chunk.begin(), s.chunk.end(), h->pInputBuffer);
                h->avail = static_cast<int32_t>(s.chunk.size());
                ASSERT_EQ(rkv_process(h, &out_count, h->pFrameSet), s.result);
            } else {
                h->is_ddp = s.flag;
                h->digital_raw = s.direct == Direct::writer_mode1 ? 1 : 2;
                ASSERT_EQ(processframesoutput(h, h->pOutputBuffer, kBsmod,
                                              &out_count, h->pFrameSet),
                          0);
                h->digital_raw = 2;
            }
            ASSERT_EQ(out_count, 4 + 6144);
            // Counts, silence and the 6144-byte raw area; past the period
            // the poison stays.
            Bytes want =
                s.direct == Direct::writer_mode1
                    ? staging_with(Bytes(), 6144)
                    : staging_with(burst(Stream::ac3,
                                         word_swapped(store_before), kBsmod),
                                   6144);
            std::fill(want.begin() + 6152 + 6144, want.end(), kPoison);
            EXPECT_TRUE(same_bytes(h->pOutputBuffer, want));
            continue;
        }
        EXPECT_TRUE(same_bytes(d.h->pOutputBuffer, s.staging));
    }
}

TEST_F(ProcessTest, StagingIsClearedAfterADirectShorterBurst)
{
    // A caller of the exported engine writes an AC-3 period over a longer
    // E-AC-3 burst and clears nothing itself; the next chunk call still
    // starts from a fully cleared staging buffer.
    Decoder d(2);
    Eac3Fields six_blocks;
    const Bytes e1 = eac3_frame(six_blocks, 8000, 1);
    const Bytes e2 = eac3_frame(six_blocks, 8000, 2);
    const Bytes a1 = frame(Stream::ac3, 3);
    const Bytes a2 = frame(Stream::ac3, 4);
    ASSERT_EQ(d.feed(e1, 1), SOFTRKV_STATUS_NOT_READY);
    ASSERT_EQ(d.feed(e2, 1), SOFTRKV_STATUS_OK);

    std::copy(a1.begin(), a1.end(), d.h->pInputBuffer);
    d.h->avail = static_cast<int32_t>(a1.size());
    d.h->used_bytes = 0;
    int32_t out_count = 0;
    ASSERT_EQ(rkv_process(d.h.get(), &out_count, d.h->pFrameSet),
              SOFTRKV_STATUS_OK);
    ASSERT_EQ(out_count, 4 + 6144);
    // The E-AC-3 burst ran past the AC-3 period (the one that carries e2's
    // first 6136 bytes): the direct call leaves its tail as it was.
    constexpr std::size_t kTail = 6152 + 6144 + 300;
    const Bytes e_burst = burst(Stream::eac3, e1, 0);
    ASSERT_NE(e_burst[kTail - 6152], 0);
    EXPECT_TRUE(std::equal(e_burst.begin() + 6144, e_burst.end(),
                           d.h->pOutputBuffer + 6152 + 6144));

    Outputs o;
    ASSERT_EQ(d.process(a2, 0, o), SOFTRKV_STATUS_OK);
    EXPECT_EQ(d.h->pOutputBuffer[kTail], 0);
    EXPECT_TRUE(same_bytes(d.h->pOutputBuffer,
                           staging_with(burst(Stream::ac3, a1, kBsmod), 6144)));
    EXPECT_EQ(o.raw_size, 6144);
    Bytes want_raw(SOFTRKV_MAX_RAW_SIZE + kGuard, kPoison);
    const Bytes a_burst = burst(Stream::ac3, a1, kBsmod);
    std::copy(a_burst.begin(), a_burst.end(), want_raw.begin());
    EXPECT_TRUE(same_bytes(o.raw.data(), want_raw));
}

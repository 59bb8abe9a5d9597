// The shared frame-header module, on the frames of the table both header
// parsers answer to, in both byte orders.
#include <gtest/gtest.h>

#include <cstring>

#include "frame_builder.h"
#include "frame_header.h"
#include "frame_header_cases.h"

using namespace softrkv::test;

namespace
{

HeaderRefusal refusal_of(frame_header_verdict v)
{
    switch (v) {
    case FRAME_HEADER_OK:
        return HeaderRefusal::none;
    case FRAME_HEADER_SHORT:
        return HeaderRefusal::short_input;
    case FRAME_HEADER_NO_SYNC:
        return HeaderRefusal::no_sync;
    case FRAME_HEADER_BSID:
        return HeaderRefusal::bsid;
    case FRAME_HEADER_FSCOD:
        return HeaderRefusal::fscod;
    case FRAME_HEADER_FRMSIZECOD:
        return HeaderRefusal::frmsizecod;
    case FRAME_HEADER_FRMSIZ:
        return HeaderRefusal::frmsiz;
    }
    return HeaderRefusal::none;
}

frame_header poisoned()
{
    frame_header h;
    std::memset(&h, 0xA5, sizeof h);
    return h;
}

} // namespace

TEST(FrameHeaderModule, EveryTableFrameInBothOrders)
{
    for (const HeaderCase &c : header_cases()) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(c.name + (swapped ? ", word-swapped" : ""));
            const Bytes frame = swapped ? word_swapped(c.frame) : c.frame;
            frame_header h = poisoned();
            const frame_header_verdict v =
                frame_header_read(frame.data(), frame.size(), &h);
            ASSERT_EQ(refusal_of(v), c.refusal);
            if (c.refusal == HeaderRefusal::short_input ||
                c.refusal == HeaderRefusal::no_sync) {
                const frame_header untouched = poisoned();
                EXPECT_EQ(std::memcmp(&h, &untouched, sizeof h), 0);
                continue;
            }
            EXPECT_EQ(h.order, swapped ? FRAME_HEADER_ORDER_SWAPPED
                                       : FRAME_HEADER_ORDER_BITSTREAM);
            if (c.refusal != HeaderRefusal::none)
                continue;
            EXPECT_EQ(h.eac3 != 0, c.eac3);
            EXPECT_EQ(h.size, c.size);
            EXPECT_EQ(h.bsid, c.bsid);
            EXPECT_EQ(h.fscod, c.fscod);
            EXPECT_EQ(h.bsmod, c.bsmod);
            EXPECT_EQ(h.acmod, c.acmod);
            EXPECT_EQ(h.frmsizecod, c.frmsizecod);
            EXPECT_EQ(h.strmtyp, c.strmtyp);
            EXPECT_EQ(h.substreamid, c.substreamid);
            EXPECT_EQ(h.frmsiz, c.frmsiz);
            EXPECT_EQ(h.fscod2, c.fscod2);
            EXPECT_EQ(h.numblkscod, c.numblkscod);
            EXPECT_EQ(h.blocks, c.blocks);
            EXPECT_EQ(h.sample_rate, c.sample_rate);
            EXPECT_EQ(h.lfeon, c.lfeon);
            EXPECT_EQ(h.channels, c.channels);
        }
    }
}

// A header the splitter refuses still gives what the library takes of it:
// the rate of fscod 0..2 whatever the bsid, six blocks at a reserved rate,
// and no size where the AC-3 codes state none.
TEST(FrameHeaderModule, RefusedHeadersKeepWhatTheirFieldsState)
{
    struct Case {
        const char *name;
        Bytes frame;
        frame_header_verdict verdict;
        int sample_rate, blocks;
        std::size_t size;
    };
    const Case cases[] = {
        {"bsid 17 at 32 kHz", ac3_frame({.fscod = 2, .bsid = 17}, 64),
         FRAME_HEADER_BSID, 32000, 0, 0},
        {"bsid 20 fscod 3", ac3_frame({.fscod = 3, .bsid = 20}, 64),
         FRAME_HEADER_BSID, 0, 0, 0},
        {"ac3 fscod 3", ac3_frame({.fscod = 3}, 64), FRAME_HEADER_FSCOD, 0, 6,
         0},
        {"ac3 frmsizecod 40", ac3_frame({.fscod = 1, .frmsizecod = 40}, 64),
         FRAME_HEADER_FRMSIZECOD, 44100, 6, 0},
        {"eac3 fscod2 3", eac3_frame({.fscod = 3, .numblkscod = 3}, 64),
         FRAME_HEADER_FSCOD, 0, 6, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame_header h;
        EXPECT_EQ(frame_header_read(c.frame.data(), c.frame.size(), &h),
                  c.verdict);
        EXPECT_EQ(h.sample_rate, c.sample_rate);
        EXPECT_EQ(h.blocks, c.blocks);
        EXPECT_EQ(h.size, c.size);
    }
}

// Eight bytes are read, B7 included: seven are too few in either order,
// and the read stays inside the eight.
TEST(FrameHeaderModule, ReadsEightBytesAndNoMore)
{
    const Bytes frame = ac3_frame({}, 64);
    for (const Bytes &b : {frame, word_swapped(frame)}) {
        frame_header h;
        EXPECT_EQ(frame_header_read(b.data(), 7, &h), FRAME_HEADER_SHORT);
        const Bytes eight(b.begin(), b.begin() + 8); // exact heap block
        EXPECT_EQ(frame_header_read(eight.data(), eight.size(), &h),
                  FRAME_HEADER_OK);
    }
    frame_header h;
    EXPECT_EQ(frame_header_read(nullptr, 0, &h), FRAME_HEADER_SHORT);
}

// The CRC of crc1 and crc2 (CRC-16, x^16 + x^15 + x^2 + 1, no reflection)
// over what follows the sync word, in bitstream order whichever order the
// bytes lie in: the check value of "123456789" is 0xFEE8, and a frame that
// carries its CRC at its end sums to 0.
TEST(FrameHeaderModule, CrcIsTheFramesCrcInEitherOrder)
{
    const std::uint8_t text[] = "\x0B\x77"
                                "123456789";
    const std::size_t n = sizeof text - 1; // odd: the last word is cut
    EXPECT_EQ(frame_header_crc(text, n, FRAME_HEADER_ORDER_BITSTREAM), 0xFEE8);

    std::uint8_t closed[12];
    std::memcpy(closed, text, 10); // sync and "12345678"
    const std::uint16_t crc =
        frame_header_crc(closed, 10, FRAME_HEADER_ORDER_BITSTREAM);
    closed[10] = static_cast<std::uint8_t>(crc >> 8);
    closed[11] = static_cast<std::uint8_t>(crc & 0xFF);
    EXPECT_EQ(frame_header_crc(closed, 12, FRAME_HEADER_ORDER_BITSTREAM), 0);

    std::uint8_t swapped[12];
    for (std::size_t k = 0; k < 12; k += 2) {
        swapped[k] = closed[k + 1];
        swapped[k + 1] = closed[k];
    }
    EXPECT_EQ(frame_header_crc(swapped, 12, FRAME_HEADER_ORDER_SWAPPED), 0);
    swapped[7] ^= 0x10;
    EXPECT_NE(frame_header_crc(swapped, 12, FRAME_HEADER_ORDER_SWAPPED), 0);
}

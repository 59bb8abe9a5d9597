// The IEC 61937 facts beyond a data burst's preamble: the fields of Pc,
// the kind a period's size tells, and the pause burst.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "iec61937.h"

namespace
{

TEST(Iec61937, PcFieldsOfAPreamble)
{
    const struct {
        std::uint16_t pc;
        unsigned type;
        int error, bsmod, bitstream;
    } cases[] = {
        {0x0001, 1, 0, 0, 0}, {0x0715, 21, 0, 7, 0}, {0x0081, 1, 1, 0, 0},
        {0xE501, 1, 0, 5, 7}, {0x2063, 3, 0, 0, 1}, // bits 5-6 tell more of the
                                                    // type, not which
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pc);
        const iec61937_preamble pre{IEC61937_PA, IEC61937_PB, c.pc, 0};
        EXPECT_EQ(iec61937_data_type(&pre), c.type);
        EXPECT_EQ(iec61937_error_flag(&pre), c.error);
        EXPECT_EQ(iec61937_bsmod(&pre), c.bsmod);
        EXPECT_EQ(iec61937_bitstream_number(&pre), c.bitstream);
    }
}

TEST(Iec61937, APeriodsSizeTellsItsKind)
{
    EXPECT_EQ(iec61937_kind_of_period(6144), &iec61937_ac3);
    EXPECT_EQ(iec61937_kind_of_period(24576), &iec61937_eac3);
    for (const std::size_t other : {0u, 8u, 6136u, 12288u, 24568u})
        EXPECT_EQ(iec61937_kind_of_period(other), nullptr) << other;
}

// Pa, Pb, Pc 3 (pause), Pd 32 bits, the gap length, then zeros to the end
// of its period: 3 link frames before AC-3 bursts, 4 before E-AC-3.
TEST(Iec61937, PauseBurstFillsItsPeriod)
{
    const struct {
        const iec61937_kind *kind;
        std::uint16_t gap;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {&iec61937_ac3,
         8820,
         {0x72, 0xF8, 0x1F, 0x4E, 0x03, 0x00, 0x20, 0x00, 0x74, 0x22, 0x00,
          0x00}},
        {&iec61937_eac3,
         0xFFFF,
         {0x72, 0xF8, 0x1F, 0x4E, 0x03, 0x00, 0x20, 0x00, 0xFF, 0xFF, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind->name);
        ASSERT_EQ(iec61937_pause_bytes(c.kind), c.bytes.size());
        // One byte more on either side stays as it was.
        std::vector<std::uint8_t> out(c.bytes.size() + 2, 0xAA);
        iec61937_write_pause(out.data() + 1, c.kind, c.gap);
        EXPECT_EQ(out.front(), 0xAA);
        EXPECT_EQ(out.back(), 0xAA);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.end() - 1),
                  c.bytes);
        EXPECT_TRUE(iec61937_is_sync(out.data() + 1));
        EXPECT_EQ(iec61937_kind_of(IEC61937_TYPE_PAUSE), nullptr);
    }
}

} // namespace

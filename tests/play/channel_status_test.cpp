// The device string softrkv play opens, and the lead-in it writes first.
#include <cstring>
#include <gtest/gtest.h>

#include "channel_status.h"
#include "pause_burst.h"

namespace
{

using softrkv::play::with_channel_status;

TEST(ChannelStatus, RateCodesOfEveryLinkRate)
{
    const struct {
        unsigned link_rate;
        std::uint8_t code;
    } cases[] = {
        {48000, 0x02},  {44100, 0x00},  {32000, 0x03},
        {192000, 0x0e}, {176400, 0x0c}, {128000, 0x01},
        {96000, 0x0a},  {88200, 0x08},  {64000, 0x01},
    };
    for (const auto &c : cases) {
        const auto aes = softrkv::play::channel_status(c.link_rate);
        EXPECT_EQ(aes[3], c.code) << c.link_rate;
        EXPECT_EQ(aes[0], 0x06) << "consumer, non-audio, no copyright";
        EXPECT_EQ(aes[1], 0x82);
        EXPECT_EQ(aes[2], 0x00);
    }
}

TEST(ChannelStatus, AppendedInEachFormOfDeviceString)
{
    const struct {
        const char *device;
        const char *opened;
    } cases[] = {
        {"iec958", "iec958:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02"},
        {"iec958:", "iec958:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02"},
        {"hdmi:CARD=PCH,DEV=1",
         "hdmi:CARD=PCH,DEV=1,AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02"},
        {"iec958:{CARD 0}",
         "iec958:{CARD 0 AES0 0x06 AES1 0x82 AES2 0x00 AES3 0x02}"},
        // The user's own channel status stands, in either form and case.
        {"iec958:AES0=0x02", "iec958:AES0=0x02"},
        {"hdmi:CARD=0,aes3=2", "hdmi:CARD=0,aes3=2"},
        {"iec958:{AES1 0x82}", "iec958:{AES1 0x82}"},
        // A card named like a key is not one.
        {"hdmi:CARD=MAES0", "hdmi:CARD=MAES0,AES0=0x06,AES1=0x82,AES2=0x00,"
                            "AES3=0x02"},
        // AES in the PCM's name is not an argument.
        {"AES0x", "AES0x:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(with_channel_status(c.device, 48000), c.opened) << c.device;
}

TEST(PauseBurst, LayoutLengthAndGap)
{
    using softrkv::play::LeadIn;
    // AC-3 at 44.1 kHz: 200 ms is 8820 frames, 2940 bursts of 3 frames.
    const auto ac3 =
        softrkv::play::pause_bursts(LeadIn{200, 44100, &iec61937_ac3});
    ASSERT_EQ(ac3.size(), 2940u * 12);
    const std::uint8_t first[12] = {0x72, 0xF8, 0x1F, 0x4E, 0x03, 0x00,
                                    0x20, 0x00, 0x74, 0x22, 0x00, 0x00};
    for (std::size_t at = 0; at < ac3.size(); at += 12)
        ASSERT_EQ(0, std::memcmp(&ac3[at], first, 12)) << "burst at " << at;
    // E-AC-3 at 48 kHz: 4 frames per burst at 192 kHz, the gap at 48 kHz;
    // a part of a burst is rounded up to a whole one.
    const auto eac3 =
        softrkv::play::pause_bursts(LeadIn{1, 48000, &iec61937_eac3});
    ASSERT_EQ(eac3.size(), 48u * 16);
    EXPECT_EQ(eac3[8] | eac3[9] << 8, 48);
    EXPECT_EQ(
        softrkv::play::pause_bursts(LeadIn{1, 44100, &iec61937_ac3}).size(),
        15u * 12);
    // The gap word holds at most 65535 samples.
    EXPECT_EQ(softrkv::play::gap_length(LeadIn{10000, 48000, &iec61937_ac3}),
              0xFFFF);
    EXPECT_TRUE(
        softrkv::play::pause_bursts(LeadIn{0, 48000, &iec61937_ac3}).empty());
}

} // namespace

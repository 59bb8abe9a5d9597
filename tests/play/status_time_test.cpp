// Times as softrkv play and the summaries show them.
#include <gtest/gtest.h>
#include <string>

#include "status_time.h"
#include "summary.h"

namespace
{

TEST(StatusTime, ClockToTheSecondWithAnEstimateMarked)
{
    // Rounding to the nearest second comes before the split into fields, so 59.6 carries into 1:00
    // while 3599.4 stays 59:59. Hours appear from 3600 s on and do not wrap at a day (108000 s is
    // 30:00:00); a negative time shows as 0:00.
    const struct {
        double seconds;
        bool estimate;
        const char *text;
    } cases[] = {
        {0, false, "0:00"},
        {2.4, false, "0:02"},
        {59.6, false, "1:00"},
        {245, false, "4:05"},
        {3599.4, false, "59:59"},
        {3600, false, "1:00:00"},
        {7183.2, true, "~1:59:43"},
        {-3, false, "0:00"},
        {36000 * 3, true, "~30:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(softrkv::play::clock_text(c.seconds, c.estimate), c.text)
            << c.seconds;
}

TEST(StatusTime, LengthFromSizeAndTheFirstFramesBitRate)
{
    // 448 kbit/s: 56000 bytes a second.
    EXPECT_DOUBLE_EQ(
        softrkv::play::estimated_length(56000.0 * 7183, 56000, 1.0), 7183);
    // With no bytes and no time measured there is no rate to divide by, and the length must come
    // out as 0.
    EXPECT_DOUBLE_EQ(softrkv::play::estimated_length(1e6, 0, 0), 0);
    EXPECT_DOUBLE_EQ(softrkv::play::estimated_length(0, 1000, 1), 0);
}

TEST(SummaryTime, PastAMinuteAlsoAsHoursMinutesSeconds)
{
    // The second form starts at 60 s itself, and both forms must round to the same millisecond:
    // 3600.0005 ends in .001 in each.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {3.008, "3.008 s"},
        {59.999, "59.999 s"},
        {60, "60.000 s (0:01:00.000)"},
        {7183.1234, "7183.123 s (1:59:43.123)"},
        {3600.0005, "3600.001 s (1:00:00.001)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(softrkv::tools::duration_text(c.seconds), c.text)
            << c.seconds;
}

} // namespace

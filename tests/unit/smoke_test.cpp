/*
 * Feeds one 1536-byte AC-3 frame twice through a single decoder handle and checks the return
 * codes, then the raw output after the second call.
 */
#include <gtest/gtest.h>

#include "frame_builder.h"
#include "log_capture.h"
#include "softrkv.h"

using namespace softrkv::test;

TEST(Smoke, Ac3StreamDeliversBursts)
{
    rkv_handle_t *h = nullptr;
    ASSERT_EQ(ddp_decoder_init(nullptr, 2, &h), 0);
    std::vector<uint8_t> pcm(6144), raw(24576);
    pcm_out_info info{};
    int32_t used = 0, pcm_size = 0, raw_size = 0;
    auto frame = ac3_frame({}, 1536);
    EXPECT_EQ(ddp_decoder_process(frame.data(), 1536, &used, 0, pcm.data(),
                                  &pcm_size, &info, raw.data(), &raw_size, h),
              40);
    EXPECT_EQ(ddp_decoder_process(frame.data(), 1536, &used, 0, pcm.data(),
                                  &pcm_size, &info, raw.data(), &raw_size, h),
              0);
    EXPECT_EQ(raw_size, 6144);
    EXPECT_EQ(raw[0], 0x72);
    // The total over both calls, 2 x 1536, since used is not reset in between.
    EXPECT_EQ(used, 3072);
    // Cleanup leaves the handle's own memory to the caller, so free comes last.
    ddp_decoder_cleanup(h);
    free(h);
}

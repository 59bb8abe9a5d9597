// Header analysis and period accounting: reads the fields the pass-through
// needs and decides whether this frame opens a new output period.
#include <cstdint>
#include <span>

#include "analysis/analysis.h"
#include "analysis/locator.h"
#include "frame_header.h"
#include "log/log.h"
#include "period_rule.h"
#include "softrkv.h"

namespace softrkv::analysis
{
namespace
{

constexpr const char *kFunction = "analysis_ddp_frame";

// A period is 1536 samples: the six blocks of an AC-3 frame.
constexpr int kBlocksPerPeriod = PERIOD_RULE_BLOCKS;

void analyse_ac3(rkv_handle_t *handle, const frame_header &h,
                 int32_t *timeslice, int32_t *bsmod, int32_t *current_strmtyp)
{
    log::verbose("[=====]--[%s::%d]--[*timeslice:%d]--[pRkv->sumblks:%d]\n",
                 kFunction, __LINE__, *timeslice, handle->sumblks);
    *bsmod = h.bsmod;
    *timeslice = SOFTRKV_TIMESLICE_BOUNDARY;
    handle->channels = 2;
    handle->sumblks = kBlocksPerPeriod;
    handle->num_blocks = kBlocksPerPeriod;
    *current_strmtyp = SOFTRKV_STRMTYP_AC3;
    handle->stream_started = 1;
    log::verbose("[+++++]--[%s::%d]--[*strmtyp:%d]--[bsid:%d]--[acmod:%d]\n",
                 kFunction, __LINE__, SOFTRKV_STRMTYP_AC3, h.bsid, h.acmod);
}

// sumblks is a public field a caller may set to anything: the count stops
// at INT32_MAX, which the next independent frame reads as an overrun.
int32_t add_blocks(int32_t sumblks, int blocks)
{
    return sumblks > INT32_MAX - blocks ? INT32_MAX : sumblks + blocks;
}

// A frame that counts blocks toward a period (period_rule.h).
void account_period(rkv_handle_t *handle, int blocks, int32_t *timeslice)
{
    switch (handle->stream_started) {
    case 0:
        *timeslice = SOFTRKV_TIMESLICE_NONE;
        handle->stream_started = 1;
        handle->sumblks = add_blocks(handle->sumblks, blocks);
        break;
    case 1:
        if (handle->sumblks == kBlocksPerPeriod) {
            *timeslice = SOFTRKV_TIMESLICE_BOUNDARY;
            handle->sumblks = blocks;
        } else if (handle->sumblks < kBlocksPerPeriod) {
            *timeslice = SOFTRKV_TIMESLICE_NONE;
            handle->sumblks = add_blocks(handle->sumblks, blocks);
        } else {
            *timeslice = SOFTRKV_TIMESLICE_OVERRUN;
            handle->sumblks = blocks;
        }
        break;
    default:
        *timeslice = SOFTRKV_TIMESLICE_BAD_STATE;
        break;
    }
}

void analyse_eac3(rkv_handle_t *handle, const frame_header &h,
                  int32_t *timeslice, int32_t *bsmod, int32_t *current_strmtyp)
{
    log::verbose("[=====]--[%s::%d]--[*timeslice:%d]--[pRkv->sumblks:%d]\n",
                 kFunction, __LINE__, *timeslice, handle->sumblks);
    *current_strmtyp = h.strmtyp;

    *bsmod = 0;
    handle->num_blocks = kBlocksPerPeriod;
    handle->channels = 2;
    log::verbose(
        "[+++++]--[%s::%d]--[substreamid:%d]--[*strmtyp:%d]--[bsid:%d]\n",
        kFunction, __LINE__, h.substreamid, h.strmtyp, h.bsid);
    log::verbose("[+++++]--[%s::%d]--[blks_per_frm:%d]\n", kFunction, __LINE__,
                 h.blocks);

    if (period_rule_counts(&h))
        account_period(handle, h.blocks, timeslice);
    else if (h.substreamid == 0 && h.strmtyp == SOFTRKV_STRMTYP_DEPENDENT &&
             handle->stream_started == 1)
        *timeslice = SOFTRKV_TIMESLICE_NONE; // rides in the open period
}

} // namespace

int32_t analyse_frame(rkv_handle_t *handle, uint8_t *data, uint32_t length,
                      int32_t *bytesconsumed, int32_t *timeslice,
                      int32_t *bsmod, int32_t *current_strmtyp)
{
    const auto sync = locate_frame({data, length});
    if (!sync)
        return -1;
    *bytesconsumed = static_cast<int32_t>(*sync);

    // The locator leaves the frame word-swapped with its header readable;
    // a reserved rate keeps the rate already known, and a reserved size
    // matters to no one here.
    frame_header h;
    const frame_header_verdict verdict =
        frame_header_read(data + *sync, length - *sync, &h);
    if (verdict == FRAME_HEADER_SHORT || verdict == FRAME_HEADER_NO_SYNC)
        return -1; // not after the locator; a header unread is no frame
    if (h.sample_rate != 0)
        handle->sample_rate = h.sample_rate;
    if (verdict == FRAME_HEADER_BSID)
        return -1;

    handle->is_ddp = h.eac3;
    if (!h.eac3)
        analyse_ac3(handle, h, timeslice, bsmod, current_strmtyp);
    else
        analyse_eac3(handle, h, timeslice, bsmod, current_strmtyp);
    return 0;
}

} // namespace softrkv::analysis

extern "C" SOFTRKV_API int32_t
analysis_ddp_frame(rkv_handle_t *handle, uint8_t *data, uint32_t length,
                   int32_t *bytesconsumed, int32_t *timeslice, int32_t *bsmod,
                   int32_t *current_strmtyp)
{
    return softrkv::analysis::analyse_frame(handle, data, length, bytesconsumed,
                                            timeslice, bsmod, current_strmtyp);
}

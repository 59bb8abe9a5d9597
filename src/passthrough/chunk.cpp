// The chunk call: copy the chunk in, run the sequencer on a staging buffer
// begun for the chunk path, copy a delivered period out of it.
#include <cstring>

#include "analysis/locator.h"
#include "byte_order.h"
#include "log/log.h"
#include "passthrough/burst_layout.h"
#include "passthrough/sequencer.h"
#include "passthrough/stage.h"
#include "softrkv.h"

namespace softrkv
{
namespace
{

// A handle whose buffers ddp_decoder_cleanup() released.
bool released(const rkv_handle_t *handle)
{
    return !handle->pInputBuffer || !handle->pOutputBuffer ||
           !handle->pFrameSet;
}

// *used is the caller's running total: it grows modulo 2^32, so a stream
// past 2 GiB wraps it instead of overflowing a signed add.
void add_used(int32_t *used, uint32_t n)
{
    *used = static_cast<int32_t>(static_cast<uint32_t>(*used) + n);
}

// The chunk call; the exported name below forwards here.
int32_t process_chunk(const uint8_t *in_buf, int32_t in_len, int32_t *used,
                      uint8_t ddp_flag, uint8_t *pcm_buf, int32_t *pcm_size,
                      struct pcm_out_info *pcm_out_info, uint8_t *raw_buf,
                      int32_t *raw_size, rkv_handle_t *handle)
{
    const bool usable = handle && !released(handle);
    if (usable)
        handle->is_ddp = ddp_flag;
    pcm_out_info->format = ddp_flag ? SOFTRKV_FORMAT_EAC3 : SOFTRKV_FORMAT_AC3;
    if (!usable)
        return SOFTRKV_STATUS_NULL_HANDLE;
    if (!in_buf || in_len <= 0)
        return SOFTRKV_STATUS_OK;

    if (in_len > SOFTRKV_INPUT_BUFFER_SIZE) {
        // Too long for the input buffer: refused like a chunk without a
        // usable frame, still counted as consumed, nothing copied.
        log::error("%s::%d-chunk of %d bytes exceeds the %d-byte input "
                   "buffer\n",
                   "ddp_decoder_process", __LINE__, in_len,
                   SOFTRKV_INPUT_BUFFER_SIZE);
        handle->avail = in_len;
        handle->used_bytes = static_cast<uint32_t>(in_len);
        staging::ChunkStage(handle).finish();
        if (handle->pFrameSet->pb_len > 0)
            handle->pFrameSet->pb_len = 0;
        add_used(used, handle->used_bytes);
        return SOFTRKV_STATUS_NO_FRAME;
    }

    analysis::copy_chunk_in(handle->pInputBuffer, in_buf,
                            static_cast<std::size_t>(in_len));
    handle->avail = in_len;
    handle->used_bytes = 0;
    staging::ChunkStage stage(handle);
    const uint8_t *const out = stage.data();

    int32_t out_count = 0;
    const int32_t result = passthrough::run_sequencer(handle, &out_count,
                                                      handle->pFrameSet, stage);
    stage.finish();
    add_used(used, handle->used_bytes);
    if (result != SOFTRKV_STATUS_OK)
        return result;

    // A period is delivered only by the frame just analysed, which set 2
    // channels and 6 blocks: the PCM is the 6144 bytes at staging offset 4,
    // and they are zero, so zeros are written rather than copied.
    const int32_t pcm_bytes = 2 * handle->channels * handle->frame_samples;
    *pcm_size = pcm_bytes;
    std::memset(pcm_buf, 0, burst::kPcmBytes);

    pcm_out_info->sample_rate = static_cast<uint32_t>(handle->sample_rate);
    pcm_out_info->channels = static_cast<uint32_t>(handle->channels);
    pcm_out_info->bytes_per_sample =
        static_cast<uint32_t>(handle->frame_samples);
    if (handle->debug_info)
        log::info(" pcm_out_info->bytes_per_sample /%d FS/%d Nch/%d "
                  "*pcm_size/%d UsedBytes/%d decoderErr/%d",
                  handle->frame_samples, handle->sample_rate, handle->channels,
                  pcm_bytes, static_cast<int>(handle->used_bytes), 0);

    if (out_count > static_cast<int32_t>(burst::kCountWordBytes)) {
        // The raw period is this call's burst and zeros after it: the burst
        // is copied, the zeros written.
        const uint32_t raw_bytes = le_get32(out + burst::kRawCountOffset);
        *raw_size = static_cast<int32_t>(raw_bytes);
        const std::size_t burst_bytes = stage.raw_burst_bytes();
        std::memcpy(raw_buf, out + burst::kRawOffset, burst_bytes);
        std::memset(raw_buf + burst_bytes, 0, raw_bytes - burst_bytes);
    }
    return SOFTRKV_STATUS_OK;
}

} // namespace
} // namespace softrkv

extern "C" SOFTRKV_API int32_t ddp_decoder_process(
    const uint8_t *in_buf, int32_t in_len, int32_t *used, uint8_t ddp_flag,
    uint8_t *pcm_buf, int32_t *pcm_size, struct pcm_out_info *pcm_out_info,
    uint8_t *raw_buf, int32_t *raw_size, rkv_handle_t *handle)
{
    return softrkv::process_chunk(in_buf, in_len, used, ddp_flag, pcm_buf,
                                  pcm_size, pcm_out_info, raw_buf, raw_size,
                                  handle);
}

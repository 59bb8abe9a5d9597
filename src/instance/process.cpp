// Chunk processing: copy the chunk in, run the sequencer, copy a delivered
// period out of the staging buffer.
#include <cstring>

#include "log/log.h"
#include "passthrough/burst_layout.h"
#include "softrkv.h"

namespace log = softrkv::log;
namespace burst = softrkv::burst;

// SOFTRKV_STATUS_OK covers two cases: empty input that was skipped, and a delivered period. Only
// the second writes *pcm_size, so a caller can tell them apart by presetting it.
extern "C" SOFTRKV_API int32_t ddp_decoder_process(
    const uint8_t *in_buf, int32_t in_len, int32_t *used, uint8_t ddp_flag,
    uint8_t *pcm_buf, int32_t *pcm_size, struct pcm_out_info *pcm_out_info,
    uint8_t *raw_buf, int32_t *raw_size, rkv_handle_t *handle)
{
    // Stored before the input is checked, so even an empty chunk updates the flag.
    if (handle)
        handle->is_ddp = ddp_flag;
    pcm_out_info->format = ddp_flag ? SOFTRKV_FORMAT_EAC3 : SOFTRKV_FORMAT_AC3;
    if (!handle)
        return SOFTRKV_STATUS_NULL_HANDLE;
    if (!in_buf || in_len <= 0)
        return SOFTRKV_STATUS_OK;

    if (in_len > SOFTRKV_INPUT_BUFFER_SIZE) {
        // Too long for the input buffer: refused like a chunk without a
        // usable frame, still counted as consumed.
        log::error("%s::%d-chunk of %d bytes exceeds the %d-byte input "
                   "buffer\n",
                   "ddp_decoder_process", __LINE__, in_len,
                   SOFTRKV_INPUT_BUFFER_SIZE);
        // The frames gathered so far go with the refused chunk, so no later burst joins frames
        // across the gap.
        if (handle->pFrameSet && handle->pFrameSet->pb_len > 0)
            handle->pFrameSet->pb_len = 0;
        *used += in_len;
        return SOFTRKV_STATUS_NO_FRAME;
    }

    // The checks above leave in_len between 1 and the buffer size, so the copy fits.
    std::memcpy(handle->pInputBuffer, in_buf, static_cast<size_t>(in_len));
    handle->avail = in_len;
    // The sequencer adds to used_bytes, so it starts at zero for each chunk; the sum then goes
    // into the caller's running total, also when no period comes out.
    handle->used_bytes = 0;
    // Without this clear, the tail of a longer earlier burst would remain behind a shorter one.
    std::memset(handle->pOutputBuffer, 0, SOFTRKV_STAGING_BUFFER_SIZE);

    int32_t out_count = 0;
    const int32_t result = rkv_process(handle, &out_count, handle->pFrameSet);
    *used += static_cast<int32_t>(handle->used_bytes);
    if (result != SOFTRKV_STATUS_OK)
        return result;

    // Two bytes per sample: 2 channels of 1536 samples give 2 * 2 * 1536 = 6144 bytes.
    const int32_t pcm_bytes = 2 * handle->channels * handle->frame_samples;
    *pcm_size = pcm_bytes;
    std::memcpy(pcm_buf, handle->pOutputBuffer + burst::kPcmOffset,
                static_cast<size_t>(pcm_bytes));

    pcm_out_info->sample_rate = static_cast<uint32_t>(handle->sample_rate);
    pcm_out_info->channels = static_cast<uint32_t>(handle->channels);
    // Despite the field's name, it receives the period's samples per channel.
    pcm_out_info->bytes_per_sample =
        static_cast<uint32_t>(handle->frame_samples);
    if (handle->debug_info)
        log::info(" pcm_out_info->bytes_per_sample /%d FS/%d Nch/%d "
                  "*pcm_size/%d UsedBytes/%d decoderErr/%d",
                  handle->frame_samples, handle->sample_rate, handle->channels,
                  pcm_bytes, static_cast<int>(handle->used_bytes), 0);

    // A count that covers no more than a count word means there is no raw data; *raw_size and
    // raw_buf then stay untouched.
    if (out_count > static_cast<int32_t>(burst::kCountWordBytes)) {
        // The raw count word directly follows the PCM: with 6144 PCM bytes from offset 4 it lies
        // at 6148, and the raw data starts at 6152.
        const uint8_t *raw_count =
            handle->pOutputBuffer + burst::kPcmOffset + pcm_bytes;
        const int32_t raw_bytes =
            static_cast<int32_t>(burst::get_le32(raw_count));
        *raw_size = raw_bytes;
        std::memcpy(raw_buf, raw_count + burst::kCountWordBytes,
                    static_cast<size_t>(raw_bytes));
    }
    return SOFTRKV_STATUS_OK;
}

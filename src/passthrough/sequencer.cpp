// Pass-through sequencer: per chunk, analyse, then decide from the period
// boundary and the previous stream type whether to emit a period and
// whether to keep the chunk's frame for the next burst.
#include "passthrough/sequencer.h"

#include <cstring>

#include "analysis/analysis.h"
#include "frame_header.h"
#include "log/log.h"
#include "passthrough/writer.h"
#include "softrkv.h"

namespace softrkv::passthrough
{
namespace
{

// Passed to the log texts by hand, so the traces show this name although the code runs in
// run_sequencer and its helpers.
constexpr const char *kFunction = "rkv_process";
constexpr int32_t kNoFrame = -1;

// What the analysis reports about one chunk. bytesconsumed is the offset of the frame's sync in
// the input buffer, which is where store_frame starts copying.
struct Analysis {
    int32_t bytesconsumed = 0;
    int32_t timeslice = 0;
    int32_t bsmod = 0;
    int32_t current_strmtyp = 0;
};

// Appends the chunk from its sync to its end, whole or not at all.
void store_frame(const rkv_handle_t *handle, const Analysis &a,
                 frame_set_t *store)
{
    // With 1800 bytes available and the sync at offset 8, n is 1792.
    const int32_t n = handle->avail - a.bytesconsumed;
    // The room is tested by subtraction so that pb_len + n cannot overflow, and n is compared with
    // the capacity first so the difference is not negative. A frame that does not fit is skipped
    // silently, and the store stays as it was.
    if (!store || !store->buffer || n <= 0 || store->pb_len < 0 ||
        n > store->capacity || store->pb_len > store->capacity - n)
        return;
    std::memcpy(store->buffer + store->pb_len,
                handle->pInputBuffer + a.bytesconsumed,
                static_cast<std::size_t>(n));
    store->pb_len += n;
}

// Only the length is reset; the old bytes stay until store_frame writes over them from the start
// of the buffer.
void empty_store(frame_set_t *store)
{
    if (store && store->pb_len > 0)
        store->pb_len = 0;
}

// Has the writer fill the staging buffer with the period of the stored
// frames; false (logged) when it refuses.
template <typename Stage>
bool emit_period(rkv_handle_t *handle, const Analysis &a, int32_t *out_count,
                 frame_set_t *store, Stage &stage)
{
    // The writer reports success as 0, which becomes true here.
    if (write_period(handle, stage, a.bsmod, out_count, store) == 0)
        return true;
    log::error("processframesoutput failed\n");
    return false;
}

// Reads last_strmtyp from the handle, so it must be called before the dispatch updates that field.
void log_dispatch(const char *fmt, const rkv_handle_t *handle,
                  const Analysis &a, int line)
{
    log::verbose(fmt, kFunction, line, handle->last_strmtyp, a.current_strmtyp);
}

// timeslice 1: the stored frames make a period; this frame opens the next.
template <typename Stage>
int32_t close_period(rkv_handle_t *handle, const Analysis &a,
                     int32_t *out_count, frame_set_t *store, Stage &stage)
{
    // Six blocks of 256 samples make 1536. It goes into frame_samples only once a period has been
    // emitted, and the chunk call sizes the PCM from that field.
    const int32_t period_samples =
        handle->num_blocks * FRAME_HEADER_SAMPLES_PER_BLOCK;
    switch (handle->last_strmtyp) {
    // No earlier frame type is known, so there is no period to emit; this frame only opens the
    // first one.
    case SOFTRKV_STRMTYP_NONE:
        log_dispatch("[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:"
                     "%d]--[storage-->update]\n",
                     handle, a, __LINE__);
        store_frame(handle, a, store);
        handle->last_strmtyp = a.current_strmtyp;
        return SOFTRKV_STATUS_NOT_READY;
    case SOFTRKV_STRMTYP_AC3:
        log_dispatch("[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:"
                     "%d]--[iec61937-->storage-->update]\n",
                     handle, a, __LINE__);
        // The period must be emitted before this frame is stored, since the frame belongs to the
        // next period and would otherwise end up in this burst. If the writer refuses, the early
        // return leaves the frame unstored and last_strmtyp unchanged.
        if (!emit_period(handle, a, out_count, store, stage))
            return SOFTRKV_STATUS_WRITER_FAILED;
        store_frame(handle, a, store);
        handle->last_strmtyp = a.current_strmtyp;
        handle->frame_samples = period_samples;
        return SOFTRKV_STATUS_OK;
    default:
        log_dispatch("[=====]--[%s::%d]--[last_strmtyp:%d]--[current_strmtyp:"
                     "%d]--[error stream type! reset to storage-->update]\n",
                     handle, a, __LINE__);
        // An AC-3 core closing a period of core + dependent E-AC-3 frames:
        // the gathered frames leave as one E-AC-3 burst.
        if (handle->last_strmtyp == SOFTRKV_STRMTYP_DEPENDENT &&
            a.current_strmtyp == SOFTRKV_STRMTYP_AC3)
            handle->is_ddp = 1;
        if (!emit_period(handle, a, out_count, store, stage))
            return SOFTRKV_STATUS_WRITER_FAILED;
        store_frame(handle, a, store);
        handle->frame_samples = period_samples;
        log::verbose("rkv_process: one frame processed");
        handle->last_strmtyp = a.current_strmtyp;
        return SOFTRKV_STATUS_OK;
    }
}

} // namespace

// Handles one chunk: check the handle and length, analyse the frame, then act on the timeslice.
// Only a boundary can emit a period and return SOFTRKV_STATUS_OK; the other outcomes store or drop
// frames and return a different status. The frame store may be null, in which case nothing is
// gathered.
template <typename Stage>
int32_t run_sequencer(rkv_handle_t *handle, int32_t *out_count,
                      frame_set_t *frame_store, Stage &stage)
{
    Analysis a;
    int32_t local_count = 0;
    if (!out_count)
        out_count = &local_count;
    *out_count = 0;
    if (!handle) {
        log::info("parameter handle is NULL, rkv process failed!");
        return SOFTRKV_STATUS_NULL_HANDLE;
    }
    if (!handle->pInputBuffer) {
        log::error("%s::%d-instance has no input buffer (released)\n",
                   kFunction, __LINE__);
        return SOFTRKV_STATUS_NULL_HANDLE;
    }
    if (handle->avail < 0 || handle->avail > SOFTRKV_INPUT_BUFFER_SIZE) {
        // Only the input buffer may be read: a length outside it is a
        // chunk without a usable frame, counted as the chunk call counts
        // an over-long one.
        log::error("%s::%d-avail %d outside the %d-byte input buffer\n",
                   kFunction, __LINE__, handle->avail,
                   SOFTRKV_INPUT_BUFFER_SIZE);
        // A negative length adds nothing, as the cast to unsigned would turn it into a huge count.
        if (handle->avail > 0)
            handle->used_bytes += static_cast<uint32_t>(handle->avail);
        empty_store(frame_store);
        return SOFTRKV_STATUS_NO_FRAME;
    }

    const int32_t err = analysis::analyse_frame(
        handle, handle->pInputBuffer, static_cast<uint32_t>(handle->avail),
        &a.bytesconsumed, &a.timeslice, &a.bsmod, &a.current_strmtyp);
    log::verbose("[=====]--[%s::%d]--[avail:%d]--[bytesconsumed:%d]--["
                 "timeslice:%d]--[err:%d]--[pRkv->sumblks:%d]--[current_"
                 "strmtyp:%d]\n",
                 kFunction, __LINE__, handle->avail, a.bytesconsumed,
                 a.timeslice, err, handle->sumblks, a.current_strmtyp);
    // The whole chunk counts as used, whatever the analysis found and wherever the sync lay, so a
    // caller must not expect leftover bytes to be looked at again.
    handle->used_bytes += static_cast<uint32_t>(handle->avail);

    // Only this code stops here; any other result is decided by the timeslice below.
    if (err == kNoFrame) {
        log::error("analysis_ddp_frame returned %d\n", kNoFrame);
        empty_store(frame_store);
        return SOFTRKV_STATUS_NO_FRAME;
    }

    switch (a.timeslice) {
    case SOFTRKV_TIMESLICE_BOUNDARY:
        return close_period(handle, a, out_count, frame_store, stage);
    // The gathered frames cannot form a period and are dropped. The current frame starts a new
    // collection, but only if the stream has started.
    case SOFTRKV_TIMESLICE_OVERRUN:
        empty_store(frame_store);
        if (handle->stream_started == 1)
            store_frame(handle, a, frame_store);
        return SOFTRKV_STATUS_NOT_READY;
    // Neither the store nor last_strmtyp changes here.
    case SOFTRKV_TIMESLICE_BAD_STATE:
        return SOFTRKV_STATUS_NOT_READY;
    // The period is still open: the frame joins the store, and its type is remembered so that
    // close_period can choose its case by the last frame gathered.
    default:
        if (handle->stream_started == 1)
            store_frame(handle, a, frame_store);
        log::info("rkv_process: incomplete frame");
        handle->last_strmtyp = a.current_strmtyp;
        return SOFTRKV_STATUS_NOT_READY;
    }
}

// The template's body is visible only in this source file, so each stage type needs its own
// instantiation here; a new type without one fails at link time.
template int32_t run_sequencer(rkv_handle_t *, int32_t *, frame_set_t *,
                               staging::ChunkStage &);
template int32_t run_sequencer(rkv_handle_t *, int32_t *, frame_set_t *,
                               staging::DirectStage &);

} // namespace softrkv::passthrough

extern "C" SOFTRKV_API int32_t rkv_process(rkv_handle_t *handle,
                                           int32_t *out_count,
                                           frame_set_t *frame_store)
{
    // A null handle gives a stage without a buffer, which DirectStage accepts; run_sequencer then
    // reports the null handle.
    softrkv::staging::DirectStage stage(handle ? handle->pOutputBuffer
                                               : nullptr);
    const int32_t result = softrkv::passthrough::run_sequencer(
        handle, out_count, frame_store, stage);
    // Runs whatever the result was. The stage compares the burst found before the call with the
    // period just written, and notes the buffer for a full clear if older bytes may remain past
    // it.
    stage.finish();
    return result;
}

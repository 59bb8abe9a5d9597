// Instance creation and release: five heap blocks, allocated in this order
// and released by cleanup all but the first: the handle record, the frame
// store record, the frame store's buffer, the input and staging buffers.
#include <cstring>

#include "buildinfo/buildinfo.h"
#include "instance/memory.h"
#include "log/log.h"
#include "passthrough/stage.h"
#include "softrkv.h"

extern "C" {
// Exported for callers that expect them; the library never touches them.
SOFTRKV_API frame_set_t *mFrameSet = nullptr;
SOFTRKV_API rkv_handle_t mRkv = {};
}

namespace softrkv
{
namespace
{

// Allocates the input and staging buffers; false when either fails, with
// neither left allocated.
bool set_ddp_decoder_init_params(rkv_handle_t *handle, int32_t digital_raw)
{
    log::info("%s::%d-[digital_raw:%d]\n", "set_ddp_decoder_init_params",
              __LINE__, digital_raw);

    handle->pInputBuffer =
        static_cast<uint8_t *>(memory::allocate(SOFTRKV_INPUT_BUFFER_SIZE));
    if (!handle->pInputBuffer) {
        log::error("%s::%d-pInputBuffer malloc error!\n",
                   "set_ddp_decoder_init_params", __LINE__);
    } else {
        handle->pOutputBuffer = static_cast<uint8_t *>(
            memory::allocate(SOFTRKV_STAGING_BUFFER_SIZE));
        if (!handle->pOutputBuffer)
            log::error("%s::%d-pOutputBuffer malloc error!\n",
                       "set_ddp_decoder_init_params", __LINE__);
    }

    if (!handle->pInputBuffer || !handle->pOutputBuffer) {
        memory::release(handle->pInputBuffer);
        memory::release(handle->pOutputBuffer);
        handle->pInputBuffer = nullptr;
        handle->pOutputBuffer = nullptr;
        return false;
    }
    // Starts clean: its zero preamble tells the chunk path that nothing
    // past the count words needs clearing.
    std::memset(handle->pOutputBuffer, 0, SOFTRKV_STAGING_BUFFER_SIZE);
    return true;
}

// Releases the frame store's buffer and the frame store record, nulling
// both pointers.
void release_frame_store(rkv_handle_t *handle)
{
    frame_set_t *store = handle->pFrameSet;
    if (!store)
        return;
    memory::release(store->buffer);
    store->buffer = nullptr;
    memory::release(store);
    handle->pFrameSet = nullptr;
}

int32_t create_instance(int32_t digital_raw, rkv_handle_t **out)
{
    if (!out) {
        log::error("%s::%d-out is NULL\n", "ddp_decoder_init", __LINE__);
        return SOFTRKV_STATUS_INIT_FAILED;
    }
    log::info("%s::%d--in--\n", "ddp_decoder_init", __LINE__);
    buildinfo::log_banner();

    auto *handle =
        static_cast<rkv_handle_t *>(memory::allocate(sizeof(rkv_handle_t)));
    if (!handle) {
        log::error("malloc rkv_handle_t failed\n");
        return SOFTRKV_STATUS_INIT_FAILED;
    }
    *handle = rkv_handle_t{};

    auto *store =
        static_cast<frame_set_t *>(memory::allocate(sizeof(frame_set_t)));
    if (store) {
        *store = frame_set_t{};
        handle->pFrameSet = store;
        store->buffer =
            static_cast<uint8_t *>(memory::allocate(SOFTRKV_FRAME_STORE_SIZE));
    }
    if (!store || !store->buffer) {
        log::error("malloc mFrameSet failed\n");
        release_frame_store(handle);
        memory::release(handle);
        return SOFTRKV_STATUS_INIT_FAILED;
    }
    store->capacity = SOFTRKV_FRAME_STORE_SIZE;
    store->pb_len = 0;
    handle->digital_raw = digital_raw;

    if (!set_ddp_decoder_init_params(handle, digital_raw)) {
        log::error("%s::%d-set_ddp_decoder_init_params fail!\n",
                   "ddp_decoder_init", __LINE__);
        release_frame_store(handle);
        memory::release(handle);
        return SOFTRKV_STATUS_INIT_FAILED;
    }

    handle->pcm_header = 1;
    handle->last_strmtyp = SOFTRKV_STRMTYP_NONE;
    handle->avail = 0;
    handle->used_bytes = 0;
    handle->debug_info = 0;
    *out = handle;
    log::info("%s::%d--out--\n", "ddp_decoder_init", __LINE__);
    return SOFTRKV_STATUS_OK;
}

int32_t release_instance(rkv_handle_t *handle)
{
    if (!handle)
        return 0;
    release_frame_store(handle);
    memory::release(handle->pInputBuffer);
    handle->pInputBuffer = nullptr;
    // A note that a direct call wrote into it would outlive the buffer.
    staging::forget(handle->pOutputBuffer);
    memory::release(handle->pOutputBuffer);
    handle->pOutputBuffer = nullptr;
    return 0;
}

} // namespace
} // namespace softrkv

extern "C" SOFTRKV_API int32_t ddp_decoder_init(void * /*opaque*/,
                                                int32_t digital_raw,
                                                rkv_handle_t **out)
{
    return softrkv::create_instance(digital_raw, out);
}

extern "C" SOFTRKV_API int32_t ddp_decoder_cleanup(rkv_handle_t *handle)
{
    return softrkv::release_instance(handle);
}

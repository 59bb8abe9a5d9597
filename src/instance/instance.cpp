// Instance creation and release: the handle, its frame store and its two
// I/O buffers.
#include <cstring>

#include "instance/memory.h"
#include "log/log.h"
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
    // Starts clean, so the chunk path knows every byte of it.
    std::memset(handle->pOutputBuffer, 0, SOFTRKV_STAGING_BUFFER_SIZE);
    return true;
}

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
    print_version_info();

    auto *handle =
        static_cast<rkv_handle_t *>(memory::allocate(sizeof(rkv_handle_t)));
    if (!handle) {
        log::error("malloc rkv_handle_t failed\n");
        return SOFTRKV_STATUS_INIT_FAILED;
    }

    auto *store =
        static_cast<frame_set_t *>(memory::allocate(sizeof(frame_set_t)));
    uint8_t *store_buffer =
        store
            ? static_cast<uint8_t *>(memory::allocate(SOFTRKV_FRAME_STORE_SIZE))
            : nullptr;
    if (!store || !store_buffer) {
        log::error("malloc mFrameSet failed\n");
        memory::release(store_buffer);
        memory::release(store);
        memory::release(handle);
        return SOFTRKV_STATUS_INIT_FAILED;
    }
    store->buffer = store_buffer;
    store->capacity = SOFTRKV_FRAME_STORE_SIZE;
    store->pb_len = 0;

    std::memset(handle, 0, sizeof *handle);
    handle->pFrameSet = store;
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

// Instance creation and release: the handle record with its private state
// and frame store record, the frame store's buffer and the two I/O buffers.
#include <cstring>
#include <new>

#include "buildinfo/buildinfo.h"
#include "instance/memory.h"
#include "instance/record.h"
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

// The frame store record of the library's own handle lives in the handle's
// block; one a caller put there is its own heap block.
void release_frame_store(rkv_handle_t *handle)
{
    frame_set_t *store = handle->pFrameSet;
    if (!store)
        return;
    const bool in_block = instance::private_state(handle) != nullptr;
    memory::release(store->buffer);
    store->buffer = nullptr;
    if (!in_block)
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

    void *block = memory::allocate(sizeof(instance::Block));
    if (!block) {
        log::error("malloc rkv_handle_t failed\n");
        return SOFTRKV_STATUS_INIT_FAILED;
    }
    auto *whole = new (block) instance::Block{};
    rkv_handle_t *handle = &whole->record;

    auto *store_buffer =
        static_cast<uint8_t *>(memory::allocate(SOFTRKV_FRAME_STORE_SIZE));
    if (!store_buffer) {
        log::error("malloc mFrameSet failed\n");
        memory::release(block);
        return SOFTRKV_STATUS_INIT_FAILED;
    }
    frame_set_t *store = &whole->store;
    store->buffer = store_buffer;
    store->capacity = SOFTRKV_FRAME_STORE_SIZE;
    store->pb_len = 0;

    handle->pFrameSet = store;
    handle->digital_raw = digital_raw;

    if (!set_ddp_decoder_init_params(handle, digital_raw)) {
        log::error("%s::%d-set_ddp_decoder_init_params fail!\n",
                   "ddp_decoder_init", __LINE__);
        release_frame_store(handle);
        memory::release(block);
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

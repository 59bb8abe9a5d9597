// The handle record as ddp_decoder_init() allocates it: the public record,
// the instance's private state, then the frame store record, in one block
// the caller releases with free(). A record is the library's own when its
// pFrameSet points at that frame store record; the test reads only the
// public record, so a caller's own record (on its stack, or mRkv) is never
// read or written past its end.
#ifndef SOFTRKV_SRC_INSTANCE_RECORD_H
#define SOFTRKV_SRC_INSTANCE_RECORD_H

#include <cstddef>
#include <cstdint>

#include "softrkv.h"

namespace softrkv::instance
{

// What the library keeps per instance and no caller sees.
struct Private {
    // The staging words no longer describe all the staging buffer holds:
    // the next chunk call clears it in full.
    bool staging_needs_full_clear;
};

struct Block {
    rkv_handle_t record;
    Private state;
    frame_set_t store;
};

// The private state of a record ddp_decoder_init() made, else null.
inline Private *private_state(rkv_handle_t *handle)
{
    const auto at = reinterpret_cast<std::uintptr_t>(handle);
    if (!handle || reinterpret_cast<std::uintptr_t>(handle->pFrameSet) !=
                       at + offsetof(Block, store))
        return nullptr;
    return &reinterpret_cast<Block *>(handle)->state;
}

} // namespace softrkv::instance

#endif

// Silence and burst writer: one output period into a staging buffer.
#ifndef SOFTRKV_SRC_PASSTHROUGH_WRITER_H
#define SOFTRKV_SRC_PASSTHROUGH_WRITER_H

#include <cstdint>

#include "passthrough/chunk_staging.h"
#include "softrkv.h"

namespace softrkv::passthrough
{

// processframesoutput; with `chunk` the staging buffer is as ChunkStaging
// describes, otherwise it may hold anything and is written in full.
int32_t write_period(rkv_handle_t *handle, std::uint8_t *staging, int32_t bsmod,
                     int32_t *out_count, frame_set_t *store,
                     staging::ChunkStaging *chunk);

} // namespace softrkv::passthrough

#endif

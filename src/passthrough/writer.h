// Silence and burst writer: one output period into a staging buffer.
#ifndef SOFTRKV_SRC_PASSTHROUGH_WRITER_H
#define SOFTRKV_SRC_PASSTHROUGH_WRITER_H

#include <cstdint>

#include "passthrough/stage.h"
#include "softrkv.h"

namespace softrkv::passthrough
{

// processframesoutput into `stage` (a staging::ChunkStage or DirectStage),
// which knows what must still be zeroed.
template <typename Stage>
int32_t write_period(rkv_handle_t *handle, Stage &stage, int32_t bsmod,
                     int32_t *out_count, frame_set_t *store);

} // namespace softrkv::passthrough

#endif

// Pass-through sequencer: analyse the chunk in the input buffer, store its
// frame, emit a period through the writer when one is complete.
#ifndef SOFTRKV_SRC_PASSTHROUGH_SEQUENCER_H
#define SOFTRKV_SRC_PASSTHROUGH_SEQUENCER_H

#include <cstdint>

#include "passthrough/stage.h"
#include "softrkv.h"

namespace softrkv::passthrough
{

// rkv_process; a period it emits is written into `stage` (a
// staging::ChunkStage or DirectStage).
template <typename Stage>
int32_t run_sequencer(rkv_handle_t *handle, int32_t *out_count,
                      frame_set_t *store, Stage &stage);

} // namespace softrkv::passthrough

#endif

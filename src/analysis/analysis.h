// Header analysis and period accounting, called by the sequencer.
#ifndef SOFTRKV_SRC_ANALYSIS_ANALYSIS_H
#define SOFTRKV_SRC_ANALYSIS_ANALYSIS_H

#include <cstdint>

#include "softrkv.h"

namespace softrkv::analysis
{

// analysis_ddp_frame.
int32_t analyse_frame(rkv_handle_t *handle, uint8_t *data, uint32_t length,
                      int32_t *bytesconsumed, int32_t *timeslice,
                      int32_t *bsmod, int32_t *current_strmtyp);

} // namespace softrkv::analysis

#endif

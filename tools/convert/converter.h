// One run of the converter: input to frames, frames through the library,
// the delivered periods to the output files, then the summary.
#ifndef SOFTRKV_TOOLS_CONVERTER_H
#define SOFTRKV_TOOLS_CONVERTER_H

#include "options.h"

namespace softrkv::tools
{

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Reads INPUT, or standard input when none is given and it is not a
// terminal; the exit status.
int convert(const Options &options);

// `softrkv --version`: the tool's version and git id, then the library's
// build information.
int print_version();

} // namespace softrkv::tools

#endif

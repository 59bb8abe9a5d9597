// One run of the converter: input to frames, frames through the library,
// the delivered periods to the output files, then the summary.
#ifndef SOFTRKV_TOOLS_CONVERTER_H
#define SOFTRKV_TOOLS_CONVERTER_H

#include <optional>
#include <string>

#include "options.h"

namespace softrkv::tools
{

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr const char *kBundledSampleName = "sample-eac3-5.1.eac3";

// The bundled sample: beside an installed binary (../share/softrkv), in the
// source tree the binary was built from, or in the configured install
// data directory.
std::optional<std::string> find_bundled_sample();

int convert(const Options &options);

} // namespace softrkv::tools

#endif

// One run of the converter: input to frames, frames through the library,
// the delivered periods to the output files, then the summary.
#ifndef SOFTRKV_TOOLS_CONVERTER_H
#define SOFTRKV_TOOLS_CONVERTER_H

#include <atomic>
#include <cstdint>
#include <span>

#include "options.h"
#include "output_file.h"

namespace softrkv::tools
{

// `softrkv [options] INPUT...`: `args` are the arguments after the program
// name. The exit status.
int run_convert(std::span<const char *const> args);

// Reads INPUT, or standard input when none is given and it is not a
// terminal; the exit status. With --output-dir, the batch (batch.h). One
// input of a batch tells `bytes_read` how far it has read, for the batch's
// progress bar, and shows none of its own.
// `run_inputs`: every input of the batch, which no output may be (none:
// the input converted).
int convert(const Options &options,
            std::atomic<std::uint64_t> *bytes_read = nullptr,
            std::span<const RunInput> run_inputs = {});

// `softrkv --version`: the tool's version and git id, then the library's
// build information.
int print_version();

} // namespace softrkv::tools

#endif

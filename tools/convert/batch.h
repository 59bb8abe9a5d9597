// --output-dir: several inputs, each converted to DIR/<name>.wav (or
// .spdif) by a process of its own, at most --jobs at once. Each output is
// what a run on that input alone writes; the report gives each input's
// lines whole and in input order, whatever finishes first.
#ifndef SOFTRKV_TOOLS_BATCH_H
#define SOFTRKV_TOOLS_BATCH_H

#include <string>

#include "options.h"

namespace softrkv::tools
{

// DIR/<the input's name without its extension>.wav, or .spdif.
std::string output_in_dir(const std::string &dir, const std::string &input,
                          OutputFormat format);

// How many conversions run at once: --jobs, else the online CPUs; never
// more than the inputs.
unsigned batch_jobs(const Options &options);

// The whole batch; the worst exit status of the inputs'.
int convert_batch(const Options &options);

} // namespace softrkv::tools

#endif

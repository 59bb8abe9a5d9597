// The reader's report: readable text, or JSON for scripts. Both are written
// as the bursts are read, so memory stays flat however long the stream.
#ifndef SOFTRKV_TOOLS_INSPECT_REPORT_H
#define SOFTRKV_TOOLS_INSPECT_REPORT_H

#include <cstdio>
#include <memory>
#include <string>

#include "reader.h"

namespace softrkv::inspect
{

// A sink that writes the report to `out`; `input_name` heads it. With
// `summary_only` the bursts and frames are left out: the container, the
// totals, the anomalies listed and the verdict remain. A `capture_rate`
// says the input is a live capture at that rate, `input_name` its device.
std::unique_ptr<reader::Sink> make_text_report(std::FILE *out,
                                               const std::string &input_name,
                                               bool summary_only = false,
                                               unsigned capture_rate = 0);
// `extract`: frames are being extracted, so the summary counts them.
std::unique_ptr<reader::Sink> make_json_report(std::FILE *out,
                                               const std::string &input_name,
                                               bool summary_only = false,
                                               bool extract = false,
                                               unsigned capture_rate = 0);

// The lead-in's parts; they add up to reader::Summary::lead_in_bytes.
struct LeadIn {
    std::uint64_t pause_bursts = 0;
    std::uint64_t pause_bytes = 0; // the pause bursts' periods
    std::uint64_t zero_bytes = 0;  // zeros outside them
    std::uint64_t other_bytes = 0;
};
LeadIn lead_in_of(const reader::Summary &s);

// The verdict: bursts found, no anomaly, the input read to its end.
bool well_formed(const reader::Summary &s);

} // namespace softrkv::inspect

#endif

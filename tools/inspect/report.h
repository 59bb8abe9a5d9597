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

// A sink that writes the report to `out`; `input_name` heads it.
std::unique_ptr<Sink> make_text_report(std::FILE *out,
                                       const std::string &input_name);
std::unique_ptr<Sink> make_json_report(std::FILE *out,
                                       const std::string &input_name);

// JSON string literal of `text`, quotes included.
std::string json_string(const std::string &text);

} // namespace softrkv::inspect

#endif

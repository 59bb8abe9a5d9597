// What a live capture shows as it runs: a line for each event with its time
// from the start (the stream starts, a gap, an anomaly, a PCM section,
// pause bursts, a stream change, the stream stops), and on a terminal a
// status line updated in place. The report proper (summary, JSON) goes to
// the sink it wraps.
#ifndef SOFTRKV_TOOLS_INSPECT_LIVE_REPORT_H
#define SOFTRKV_TOOLS_INSPECT_LIVE_REPORT_H

#include <cstdio>
#include <memory>

#include "reader.h"

namespace softrkv::inspect
{

struct LiveView {
    unsigned rate = 0;           // the capture's
    std::FILE *events = nullptr; // event lines; none: not shown
    std::FILE *status = nullptr; // the status line; none: not shown
};

std::unique_ptr<reader::Sink>
make_live_report(std::unique_ptr<reader::Sink> report, const LiveView &view);

} // namespace softrkv::inspect

#endif

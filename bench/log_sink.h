// What the benchmark's own __android_log_print saw.
#ifndef SOFTRKV_BENCH_LOG_SINK_H
#define SOFTRKV_BENCH_LOG_SINK_H

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt,
                                   ...);

namespace softrkv::bench
{

// INFO and ERROR lines formatted since start (VERBOSE is never formatted).
long log_lines_formatted();

// Calls of any priority since start.
long log_calls();

// The first ERROR line, empty when there was none.
const char *first_error_line();

} // namespace softrkv::bench

#endif

// SIGINT and SIGTERM ask a run to stop: the converter and softrkv play
// finish what they hold and exit with 128 + the signal.
#ifndef SOFTRKV_TOOLS_STOP_SIGNAL_H
#define SOFTRKV_TOOLS_STOP_SIGNAL_H

#include <csignal>

namespace softrkv::tools
{

// The signal that asked the run to stop; 0 while none has.
extern volatile std::sig_atomic_t g_stop_signal;

// Without SA_RESTART, so that a read waiting on a pipe (or a write waiting
// for a device) returns at once. A signal ignored from the start (a
// background job's SIGINT) stays ignored. `also`, when given, runs in the
// handler and must be async-signal-safe.
void catch_stop_signals(void (*also)() = nullptr);

// "SIGINT", "SIGTERM".
const char *stop_signal_name(int sig);

} // namespace softrkv::tools

#endif

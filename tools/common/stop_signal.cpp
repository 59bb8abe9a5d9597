/*
 * Records SIGINT or SIGTERM in a flag for other code to poll, and runs an optional hook inside the
 * handler, so that hook must be async-signal-safe.
 */
#include "stop_signal.h"

#include <initializer_list>

namespace softrkv::tools
{

volatile std::sig_atomic_t g_stop_signal = 0;

namespace
{

void (*volatile g_also)() = nullptr;

extern "C" void on_stop_signal(int sig)
{
    g_stop_signal = sig;
    if (void (*const also)() = g_also)
        also();
}

} // namespace

void catch_stop_signals(void (*also)())
{
    g_also = also;
    struct sigaction sa {
    };
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART a blocking read fails with EINTR, so its caller can check the flag.
    sa.sa_flags = 0;
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {
        };
        // A signal already ignored, as SIGINT is in a script's background job, stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

const char *stop_signal_name(int sig)
{
    return sig == SIGINT ? "SIGINT" : "SIGTERM";
}

} // namespace softrkv::tools

// softrkv: runs an AC-3 / E-AC-3 stream through libsoftrkv and writes the
// IEC 61937 bursts it returns.
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "command.h"
#include "converter.h"
#include "diagnostics.h"
#include "options.h"
#include "platform_log.h"
#include "play/command.h"
#include "softrkv.h"

namespace
{

// Lowest priority shown; the library's messages go through the sink below.
int g_min_priority = SOFTRKV_LOG_ERROR;

int min_priority(softrkv::tools::LogLevel level)
{
    using softrkv::tools::LogLevel;
    switch (level) {
    case LogLevel::none:
        return INT_MAX;
    case LogLevel::error:
        return SOFTRKV_LOG_ERROR;
    case LogLevel::info:
        return SOFTRKV_LOG_INFO;
    case LogLevel::verbose:
        return SOFTRKV_LOG_VERBOSE;
    }
    return SOFTRKV_LOG_ERROR;
}

char priority_letter(int prio)
{
    static const char letters[] = "??VDIWEF";
    return prio >= 0 && prio < 8 ? letters[prio] : '?';
}

} // namespace

// The platform log entry point, defined here so that every message of the
// library reaches this tool's stderr, filtered by -v / --log-level.
extern "C" __attribute__((visibility("default"))) int
__android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    if (prio < g_min_priority)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '\n')
        text[--n] = '\0';
    return std::fprintf(stderr, "%c/%s: %s\n", priority_letter(prio),
                        tag ? tag : "", text);
}

int main(int argc, char **argv)
{
    // Over a file-size limit a write then fails with EFBIG, reported like
    // any failed write (the incomplete file removed), instead of the
    // process being killed with a cut file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "inspect") == 0)
        return softrkv::inspect::run_inspect(
            std::span<const char *const>(argv + 2,
                                         static_cast<std::size_t>(argc - 2)),
#ifdef SOFTRKV_HAVE_ALSA
            softrkv::inspect::open_alsa_capture
#else
            nullptr
#endif
        );
    if (argc > 1 && std::strcmp(argv[1], "play") == 0)
        return softrkv::play::run_play(
            std::span<const char *const>(argv + 2,
                                         static_cast<std::size_t>(argc - 2)),
            [](softrkv::tools::LogLevel level) {
                g_min_priority = min_priority(level);
                softrkv::tools::set_platform_log_minimum(g_min_priority);
            });
    using namespace softrkv::tools;
    const auto parsed = parse_options(std::span<const char *const>(
        argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    if (!parsed.error.empty()) {
        kConverterDiagnostics.usage_error(parsed.error);
        return kExitUsage;
    }
    const Options &options = parsed.options;
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return kExitOk;
    }
    if (options.version)
        return print_version();
    g_min_priority = min_priority(options.log_level);
    set_platform_log_minimum(g_min_priority);
    return convert(options);
}

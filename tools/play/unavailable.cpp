// softrkv play where alsa-lib was not found at build time: its command line
// and --help as everywhere, and otherwise refused, with what to install.
#include <cstdio>

#include "command.h"
#include "diagnostics.h"

namespace softrkv::play
{

int run_play(std::span<const char *const> args)
{
    const auto parsed = parse_play_options(args);
    if (!parsed.error.empty()) {
        tools::kPlayDiagnostics.usage_error(parsed.error);
        return tools::kExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(play_usage_text().c_str(), stdout);
        return tools::kExitOk;
    }
    tools::kPlayDiagnostics.fail(
        "this softrkv was built without alsa-lib, so it cannot play to an "
        "output; install alsa-lib's development files (Debian: "
        "libasound2-dev) and build it again, or write the bursts to a file "
        "with softrkv -o");
    return tools::kExitFailure;
}

} // namespace softrkv::play

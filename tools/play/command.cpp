/*
 * Turns the arguments of the play command into an exit status: a usage error, the help text, a
 * device listing or playback, tried in that order. Options are read only once the parse error is
 * known to be empty.
 */
#include "command.h"

#include <cstdio>

#include "alsa_output.h"
#include "alsa_pcm.h"
#include "diagnostics.h"
#include "platform_log.h"
#include "player.h"

namespace softrkv::play
{
namespace
{

using tools::kExitOk;
using tools::kExitUsage;

int list_devices()
{
    const auto outputs = digital_outputs();
    if (outputs.empty()) {
        std::puts("no digital outputs (iec958, hdmi) named by ALSA; "
                  "aplay -L lists every PCM");
        return kExitOk;
    }
    for (const auto &d : outputs)
        std::printf("%s\n    %s\n", d.name.c_str(),
                    d.description.empty() ? "-" : d.description.c_str());
    return kExitOk;
}

} // namespace

int run_play(std::span<const char *const> args)
{
    const auto parsed = parse_play_options(args);
    if (!parsed.error.empty()) {
        tools::kPlayDiagnostics.usage_error(parsed.error);
        return kExitUsage;
    }
    const PlayOptions &options = parsed.options;
    if (options.help) {
        std::fputs(play_usage_text().c_str(), stdout);
        return kExitOk;
    }
    // Both calls come before the listing and playback, the two paths that use ALSA, so that the
    // chosen log level already applies to messages from either.
    tools::route_library_log(options.log_level);
    tools::show_alsa_messages(options.log_level == tools::LogLevel::verbose);
    if (options.list_devices)
        return list_devices();
    return play(options);
}

} // namespace softrkv::play

// softrkv play where alsa-lib was not found at build time: refused, with
// what to install.
#include <cstdio>

#include "command.h"

namespace softrkv::play
{

int run_play(std::span<const char *const>,
             const std::function<void(tools::LogLevel)> &)
{
    std::fputs("softrkv play: this softrkv was built without alsa-lib, so it "
               "cannot play to an output; install alsa-lib's development "
               "files (Debian: libasound2-dev) and build it again, or write "
               "the bursts to a file with softrkv -o\n",
               stderr);
    return 1;
}

} // namespace softrkv::play

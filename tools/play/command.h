// softrkv play [options] INPUT: an AC-3 / E-AC-3 stream through libsoftrkv
// to an S/PDIF or HDMI output, live, through alsa-lib.
#ifndef SOFTRKV_TOOLS_PLAY_COMMAND_H
#define SOFTRKV_TOOLS_PLAY_COMMAND_H

#include <span>

#include "play_options.h"

namespace softrkv::play
{

// `args` are the arguments after "play". The exit status.
int run_play(std::span<const char *const> args);

} // namespace softrkv::play

#endif

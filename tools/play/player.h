// One run of softrkv play: the input's frames through libsoftrkv, each
// period's burst to the ALSA device, paced by it.
#ifndef SOFTRKV_TOOLS_PLAY_PLAYER_H
#define SOFTRKV_TOOLS_PLAY_PLAYER_H

#include "command.h"

namespace softrkv::play
{

// The exit status.
int play(const PlayOptions &options);

} // namespace softrkv::play

#endif

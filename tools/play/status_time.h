// Times as softrkv play's status line shows them.
#ifndef SOFTRKV_TOOLS_PLAY_STATUS_TIME_H
#define SOFTRKV_TOOLS_PLAY_STATUS_TIME_H

#include <string>

namespace softrkv::play
{

// "4:05", "1:02:03", to the second; an estimate is marked "~1:59:43".
std::string clock_text(double seconds, bool estimate = false);

// The whole length of an elementary stream from its size and the bit rate
// of its first frames: `bytes` of frames carry `seconds` of audio. 0 where
// nothing is known yet.
double estimated_length(double size, double bytes, double seconds);

} // namespace softrkv::play

#endif

// The lead-in before the first burst: IEC 61937 pause bursts, which a
// receiver locks to without playing anything.
//
// One pause burst fills its repetition period of 16-bit words, two per
// IEC 60958 frame:
//   Pa 0xF872, Pb 0x4E1F, Pc 0x0003 (data type 3, pause),
//   Pd 0x0020 (32 bits of payload), then the gap length: the whole lead-in
//   in samples at the stream's rate (at most 65535), then zeros.
// The repetition period is 3 frames before AC-3 bursts and 4 frames before
// E-AC-3 bursts.
#ifndef SOFTRKV_TOOLS_PLAY_PAUSE_BURST_H
#define SOFTRKV_TOOLS_PLAY_PAUSE_BURST_H

#include <cstdint>
#include <vector>

namespace softrkv::play
{

inline constexpr unsigned kPauseDataType = 3;
inline constexpr unsigned kPausePayloadBits = 32;
inline constexpr unsigned kAc3PauseFrames = 3;
inline constexpr unsigned kEac3PauseFrames = 4;

struct LeadIn {
    unsigned milliseconds = 0;
    unsigned link_rate = 0;         // IEC 60958 frames per second
    unsigned stream_rate = 0;       // the stream's samples per second
    unsigned repetition_frames = 0; // of one pause burst
};

// The gap length each burst states.
std::uint16_t gap_length(const LeadIn &lead_in);

// `lead_in.milliseconds` of pause bursts as S16_LE stereo frames, rounded
// up to whole bursts; empty for 0 ms.
std::vector<std::uint8_t> pause_bursts(const LeadIn &lead_in);

} // namespace softrkv::play

#endif

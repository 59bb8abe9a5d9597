// The lead-in before the first burst: IEC 61937 pause bursts, which a
// receiver locks to without playing anything. Each burst and its period
// are the shared module's (iec61937_write_pause): before AC-3 bursts one
// fills 3 link frames, before E-AC-3 bursts 4; it states the whole lead-in
// as its gap length, in samples at the stream's rate (at most 65535).
#ifndef SOFTRKV_TOOLS_PLAY_PAUSE_BURST_H
#define SOFTRKV_TOOLS_PLAY_PAUSE_BURST_H

#include <cstdint>
#include <vector>

#include "iec61937.h"

namespace softrkv::play
{

struct LeadIn {
    unsigned milliseconds = 0;
    unsigned stream_rate = 0; // the stream's samples per second
    // The bursts that follow: the link's rate and each pause burst's period.
    const iec61937_kind *kind = &iec61937_ac3;
};

// The gap length each burst states.
std::uint16_t gap_length(const LeadIn &lead_in);

// `lead_in.milliseconds` of pause bursts as S16_LE stereo frames, rounded
// up to whole bursts; empty for 0 ms.
std::vector<std::uint8_t> pause_bursts(const LeadIn &lead_in);

} // namespace softrkv::play

#endif

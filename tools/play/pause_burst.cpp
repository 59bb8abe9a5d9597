/*
 * Computes how many pause bursts cover a stretch of time and fills a buffer with them, for the
 * lead-in and for stalls of the input alike.
 */
#include "pause_burst.h"

#include <algorithm>

namespace softrkv::play
{

std::uint16_t gap_length(const LeadIn &lead_in)
{
    const std::uint64_t samples =
        static_cast<std::uint64_t>(lead_in.milliseconds) * lead_in.stream_rate /
        1000;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(samples, 0xFFFF));
}

std::vector<std::uint8_t> pause_bursts(const LeadIn &lead_in)
{
    if (lead_in.milliseconds == 0)
        return {};
    const std::uint64_t link_rate =
        iec61937_link_rate(lead_in.kind, lead_in.stream_rate);
    const std::uint64_t frames =
        (static_cast<std::uint64_t>(lead_in.milliseconds) * link_rate + 999) /
        1000;
    // Rounds up twice, to whole frames and then to whole bursts: 40 ms before AC-3 at 32000 Hz is
    // 1280 frames, and at 3 frames a burst that makes 427 bursts.
    const std::uint64_t bursts =
        (frames + lead_in.kind->pause_frames - 1) / lead_in.kind->pause_frames;
    const std::size_t burst_bytes = iec61937_pause_bytes(lead_in.kind);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bursts) *
                                  burst_bytes);
    const std::uint16_t gap = gap_length(lead_in);
    for (std::size_t at = 0; at < out.size(); at += burst_bytes)
        iec61937_write_pause(&out[at], lead_in.kind, gap);
    return out;
}

} // namespace softrkv::play

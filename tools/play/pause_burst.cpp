#include "pause_burst.h"

#include <algorithm>

#include "softrkv.h"

namespace softrkv::play
{
namespace
{

void put_le16(std::uint8_t *p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}

} // namespace

std::uint16_t gap_length(const LeadIn &lead_in)
{
    const std::uint64_t samples =
        static_cast<std::uint64_t>(lead_in.milliseconds) * lead_in.stream_rate /
        1000;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(samples, 0xFFFF));
}

std::vector<std::uint8_t> pause_bursts(const LeadIn &lead_in)
{
    if (lead_in.milliseconds == 0 || lead_in.repetition_frames == 0)
        return {};
    const std::uint64_t frames =
        (static_cast<std::uint64_t>(lead_in.milliseconds) * lead_in.link_rate +
         999) /
        1000;
    const std::uint64_t bursts =
        (frames + lead_in.repetition_frames - 1) / lead_in.repetition_frames;
    const std::size_t burst_bytes = lead_in.repetition_frames * 4u;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bursts) *
                                  burst_bytes);
    const unsigned gap = gap_length(lead_in);
    for (std::size_t at = 0; at < out.size(); at += burst_bytes) {
        std::uint8_t *b = &out[at];
        put_le16(b + 0, SOFTRKV_IEC61937_PA);
        put_le16(b + 2, SOFTRKV_IEC61937_PB);
        put_le16(b + 4, kPauseDataType);
        put_le16(b + 6, kPausePayloadBits);
        put_le16(b + 8, gap);
    }
    return out;
}

} // namespace softrkv::play

#include "container_probe.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "frame_header.h"
#include "iec61937.h"

namespace softrkv::tools
{
namespace
{

using namespace std::string_view_literals;

constexpr std::size_t kTsPacket = 188;
constexpr std::size_t kM2tsPacket = 192; // 4-byte time code, then the packet
constexpr std::uint8_t kTsSync = 0x47;

// `magic` may hold zero bytes: a string_view literal keeps its length.
bool starts_with(std::span<const std::uint8_t> head, std::size_t at,
                 std::string_view magic)
{
    return head.size() >= at + magic.size() &&
           std::memcmp(&head[at], magic.data(), magic.size()) == 0;
}

// Sync bytes at `first` and every `step` bytes after, three packets' worth
// where the head holds them.
bool packets_at(std::span<const std::uint8_t> head, std::size_t first,
                std::size_t step)
{
    if (head.size() < first + step + 1)
        return false;
    for (std::size_t at = first; at < head.size() && at <= first + 2 * step;
         at += step)
        if (head[at] != kTsSync)
            return false;
    return true;
}

// A frame's sync word, in either byte order.
bool is_sync(std::span<const std::uint8_t> head)
{
    return head.size() >= 2 &&
           frame_header_sync_order(head.data()) != FRAME_HEADER_ORDER_NONE;
}

} // namespace

std::optional<Iec61937Burst> find_iec61937(std::span<const std::uint8_t> head)
{
    // Pa, Pb, an AC-3 / E-AC-3 Pc and a frame sync right behind Pd: by
    // chance in an elementary stream hardly ever. Big-endian words are read
    // as the little-endian ones they swap.
    constexpr std::size_t kLook = IEC61937_PREAMBLE_BYTES + 2;
    for (std::size_t at = 0; at + kLook <= head.size(); at += 2) {
        for (const bool big : {false, true}) {
            std::uint8_t p[kLook];
            for (std::size_t k = 0; k < kLook; ++k)
                p[k] = head[at + (big ? k ^ 1u : k)];
            if (!iec61937_is_sync(p))
                continue;
            const iec61937_preamble pre = iec61937_read_preamble(p);
            const iec61937_kind *kind =
                iec61937_kind_of(iec61937_data_type(&pre));
            if (kind && is_sync(std::span(p).subspan(IEC61937_PREAMBLE_BYTES)))
                return Iec61937Burst{at, kind == &iec61937_eac3, big};
        }
    }
    return std::nullopt;
}

Container detect_container(std::span<const std::uint8_t> head)
{
    if (is_sync(head))
        return Container::none;
    if (starts_with(head, 0, "\x1A\x45\xDF\xA3"sv))
        return Container::matroska;
    for (const auto box :
         {"ftyp"sv, "moov"sv, "mdat"sv, "free"sv, "skip"sv, "wide"sv})
        if (starts_with(head, 4, box))
            return Container::mp4;
    if (packets_at(head, 0, kTsPacket))
        return Container::mpeg_ts;
    if (packets_at(head, 4, kM2tsPacket))
        return Container::m2ts;
    if (starts_with(head, 0, "\x00\x00\x01\xBA"sv))
        return Container::mpeg_ps;
    if (starts_with(head, 0, "RIFF"sv) && starts_with(head, 8, "AVI "sv))
        return Container::avi;
    if (starts_with(head, 0, "RIFF"sv) && starts_with(head, 8, "WAVE"sv))
        return Container::wav;
    if (starts_with(head, 0, "OggS"sv))
        return Container::ogg;
    return Container::none;
}

std::string container_text(Container c)
{
    switch (c) {
    case Container::none:
        return "an elementary stream";
    case Container::matroska:
        return "a Matroska file";
    case Container::mp4:
        return "an MP4 / QuickTime file";
    case Container::mpeg_ts:
        return "an MPEG-TS file";
    case Container::m2ts:
        return "an M2TS file";
    case Container::mpeg_ps:
        return "an MPEG program stream";
    case Container::avi:
        return "an AVI file";
    case Container::wav:
        return "a WAV file";
    case Container::ogg:
        return "an Ogg file";
    }
    return "a container";
}

std::string extraction_hint(const std::string &path)
{
    // Quoted for a shell where it holds more than plain name characters.
    bool plain = !path.empty();
    for (const char c : path)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::strchr("._/+-", c));
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string in = path == "-" ? "-" : plain ? path : quoted;
    return "ffmpeg -i " + in +
           " -map 0:a:0 -c copy -f eac3 out.eac3 (-f ac3 for an AC-3 track)";
}

} // namespace softrkv::tools

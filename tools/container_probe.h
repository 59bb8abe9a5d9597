// Tells a container from an AC-3 / E-AC-3 elementary stream by its first
// bytes, and says how to get the track out where the converter cannot.
#ifndef SOFTRKV_TOOLS_CONTAINER_PROBE_H
#define SOFTRKV_TOOLS_CONTAINER_PROBE_H

#include <cstdint>
#include <span>
#include <string>

namespace softrkv::tools
{

enum class Container {
    none, // an elementary stream, or nothing known
    matroska,
    mp4,
    mpeg_ts,
    m2ts,
    mpeg_ps,
    avi,
    wav,
    ogg,
};

// Bytes of the head that detect_container() looks at.
inline constexpr std::size_t kProbeBytes = 4096;

// A stream that starts with a sync word (either byte order) is elementary,
// whatever follows.
Container detect_container(std::span<const std::uint8_t> head);

// "a Matroska file", "an MPEG-TS file", ...
std::string container_text(Container c);

// The ffmpeg command that extracts the first AC-3 / E-AC-3 track of `path`
// into an elementary stream.
std::string extraction_hint(const std::string &path);

} // namespace softrkv::tools

#endif

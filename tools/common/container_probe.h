// Tells a container from an AC-3 / E-AC-3 elementary stream by its first
// bytes, and says how to get the track out where the converter cannot.
#ifndef SOFTRKV_TOOLS_CONTAINER_PROBE_H
#define SOFTRKV_TOOLS_CONTAINER_PROBE_H

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Bytes of the head looked through for IEC 61937 bursts: more than the
// longest burst period (24576 bytes of E-AC-3), so that a capture starting
// mid-burst is caught too.
inline constexpr std::size_t kBurstProbeBytes = 32 * 1024;

// The first AC-3 / E-AC-3 data burst in `head`, bare or in a WAV's data:
// the input is already IEC 61937, not a stream to convert.
struct Iec61937Burst {
    std::size_t offset;
    bool eac3;
    bool big_endian;
};
std::optional<Iec61937Burst> find_iec61937(std::span<const std::uint8_t> head);

// "a Matroska file", "an MPEG-TS file", ...
std::string container_text(Container c);

// The ffmpeg command that extracts the first AC-3 / E-AC-3 track of `path`
// into an elementary stream.
std::string extraction_hint(const std::string &path);

} // namespace softrkv::tools

#endif

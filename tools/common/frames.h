// The AC-3 / E-AC-3 frames found in burst payloads: their headers and CRC
// arithmetic are the shared module's (frame_header.h); which stretch of a
// frame each CRC word closes is the reader's own check.
#ifndef SOFTRKV_TOOLS_COMMON_FRAMES_H
#define SOFTRKV_TOOLS_COMMON_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "frame_header.h"

namespace softrkv::reader
{

// Bytes a header needs before it can be read.
inline constexpr std::size_t kFrameHeaderBytes = FRAME_HEADER_BYTES;

using FrameHeader = frame_header;

// Why a header could not be read.
enum class HeaderError {
    none,
    short_input,
    no_sync,
    bsid,
    fscod,
    frmsizecod,
    frmsiz
};

struct HeaderResult {
    std::optional<FrameHeader> header;
    HeaderError error = HeaderError::none;
};

// Reads the header at the start of `frame`, given in bitstream order (a
// word-swapped sync word is no sync here).
HeaderResult read_frame_header(std::span<const std::uint8_t> frame);

// A short text for a header error ("bsid 20 is neither AC-3 nor E-AC-3").
const char *header_error_text(HeaderError error);

struct FrameCrc {
    bool crc1_ok = true; // AC-3: the first 5/8 of the frame; E-AC-3: unused
    bool crc2_ok = true; // the whole frame after its sync word
};

// Checks the CRC words of a whole frame in bitstream order. An encoder sets
// them so that the CRC over each covered stretch (sync word excluded) is 0.
FrameCrc check_frame_crc(const FrameHeader &header,
                         std::span<const std::uint8_t> frame);

} // namespace softrkv::reader

#endif

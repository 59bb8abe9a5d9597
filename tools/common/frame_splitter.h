// Splits an AC-3 / E-AC-3 elementary stream into frames, as a media
// extractor does before handing each frame to a decoder: finds the sync word
// in either byte order, takes the frame size from the header, skips garbage
// and re-synchronises. Reads through a fixed window, so memory stays the
// same however long the stream is.
#ifndef SOFTRKV_TOOLS_FRAME_SPLITTER_H
#define SOFTRKV_TOOLS_FRAME_SPLITTER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame_header.h"

namespace softrkv::tools
{

enum class ByteOrder {
    bitstream,    // 0x0B 0x77 ...
    word_swapped, // 0x77 0x0B ...: every 16-bit word low byte first
};

enum class Codec {
    ac3,  // bsid <= 10
    eac3, // bsid 11..16
};

// What the splitter reads of a frame header, with the standard's names.
struct FrameInfo {
    Codec codec = Codec::ac3;
    ByteOrder order = ByteOrder::bitstream;
    std::size_t size = 0; // bytes, sync word included
    int bsid = 0;
    int fscod = 0;
    int frmsizecod = 0;  // AC-3 only
    int frmsiz = 0;      // E-AC-3 only: words - 1
    int strmtyp = 0;     // E-AC-3 only
    int substreamid = 0; // E-AC-3 only
    int blocks = 6;      // audio blocks of 256 samples
    int sample_rate = 0; // Hz
    int channels = 0;    // of acmod, plus one for the LFE channel (lfeon)
    // The shared module's reading, for what the library makes of the frame
    // (period_rule.h).
    frame_header header{};
};

// Largest frame either codec allows (E-AC-3 frmsiz 2047: 4096 bytes).
inline constexpr std::size_t kMaxFrameBytes = 4096;
// Header bytes needed to size a frame.
inline constexpr std::size_t kHeaderBytes = 7;

// Reads the header at the start of `bytes` (which must begin with a sync
// word in either order). Empty when the header is not one of a frame:
// bsid above 16, reserved fscod / fscod2, frmsizecod above 37, too short.
std::optional<FrameInfo> parse_header(std::span<const std::uint8_t> bytes);

// CRC-16 (x^16 + x^15 + x^2 + 1) of the frame after its sync word, read in
// bitstream order. Zero for an intact frame: crc1 and crc2 close it.
std::uint16_t frame_crc(std::span<const std::uint8_t> frame, ByteOrder order);

// Where the splitter's bytes come from.
class ByteSource
{
  public:
    virtual ~ByteSource() = default;
    // Up to buf.size() bytes; 0 at the end; -1 on a read error.
    virtual long read(std::span<std::uint8_t> buf) = 0;
};

class FrameSplitter
{
  public:
    enum class Result { frame, end, error };

    struct Stats {
        std::uint64_t bytes_read = 0;
        std::uint64_t frames = 0;
        std::uint64_t skipped_bytes = 0; // garbage between or after frames
        std::uint64_t skipped_runs = 0;  // separate stretches of garbage
        // A header at the end whose frame the input cuts short: its bytes
        // (not counted as garbage) and the size it states. 0: none.
        std::uint64_t incomplete_bytes = 0;
        std::size_t incomplete_frame_size = 0;
    };

    explicit FrameSplitter(ByteSource &source,
                           std::size_t window_bytes = 64 * 1024);

    // The next frame, in the byte order it was found in. `frame` stays
    // valid until the next call.
    Result next(FrameInfo &info, std::span<const std::uint8_t> &frame);

    const Stats &stats() const
    {
        return stats_;
    }
    // Where the frame last returned starts in the input.
    std::uint64_t frame_offset() const
    {
        return frame_offset_;
    }

  private:
    // Makes at least `need` bytes available from pos_, unless the input ends
    // first. False on a read error.
    bool fill(std::size_t need);
    std::size_t available() const
    {
        return end_ - pos_;
    }
    bool confirmed(const FrameInfo &info) const;
    void skip(std::size_t n);
    std::uint64_t offset() const
    {
        return stats_.bytes_read - available();
    }
    void end_of_input();

    ByteSource &source_;
    std::vector<std::uint8_t> window_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool in_garbage_ = false;
    std::uint64_t frame_offset_ = 0;
    // The first header since the last frame whose frame runs past the end.
    struct CutFrame {
        std::uint64_t offset;
        std::size_t size;
        bool starts_run;
    };
    std::optional<CutFrame> cut_;
    Stats stats_;
};

} // namespace softrkv::tools

#endif

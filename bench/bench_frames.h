// The bench's frames: the files of data/ split at the sizes their headers
// state (the shared frame-header module), and six-block E-AC-3 frames made
// into frames of fewer blocks at the same bit rate. For softrkv_bench and
// softrkv_chunk_calls alike.
#ifndef SOFTRKV_BENCH_BENCH_FRAMES_H
#define SOFTRKV_BENCH_BENCH_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_header.h"

namespace softrkv::bench
{

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Whole frames from the start, up to the first that is no frame or is cut.
inline std::vector<Bytes> split_frames(const Bytes &file)
{
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at < file.size();) {
        frame_header h;
        if (frame_header_read(file.data() + at, file.size() - at, &h) !=
                FRAME_HEADER_OK ||
            h.size > file.size() - at)
            break;
        frames.emplace_back(file.begin() + static_cast<long>(at),
                            file.begin() + static_cast<long>(at + h.size));
        at += h.size;
    }
    return frames;
}

// A frame of fewer blocks at the same bit rate: the six-block frame's
// header (bitstream order) with numblkscod for `blocks` (1, 2 or 3) and
// frmsiz for that share of its length, cut there.
inline Bytes fewer_blocks_from(const Bytes &six, unsigned blocks)
{
    const std::size_t n = (six.size() * blocks / 6) & ~std::size_t{1};
    Bytes b(six.begin(), six.begin() + static_cast<long>(n));
    const unsigned frmsiz = static_cast<unsigned>(n / 2 - 1);
    b[2] = static_cast<std::uint8_t>((b[2] & 0xF8) | (frmsiz >> 8));
    b[3] = static_cast<std::uint8_t>(frmsiz & 0xFF);
    b[4] = static_cast<std::uint8_t>((b[4] & ~0x30) | ((blocks - 1) << 4));
    return b;
}

} // namespace softrkv::bench

#endif

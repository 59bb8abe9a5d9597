// Writes E-AC-3 streams that ffmpeg's encoder does not make: frames of one,
// two or three audio blocks, made from six-block frames by rewriting
// numblkscod and closing the CRC again. The audio in them is not what the
// header now says; what counts is that every packer and reader sees frames
// of that many blocks. Also writes OUT.packets, "size,pos" per frame.
//   make_eac3_blocks IN OUT BLOCKS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "frames.h"

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const int blocks = std::atoi(argv[3]);
    if (blocks < 1 || blocks > 3)
        return 2;
    const int numblkscod = blocks - 1; // 1, 2, 3 blocks: codes 0, 1, 2
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> s((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    std::FILE *out = std::fopen(argv[2], "wb");
    const std::string packets_name = std::string(argv[2]) + ".packets";
    std::FILE *packets = std::fopen(packets_name.c_str(), "w");
    if (s.empty() || !out || !packets)
        return 1;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto r =
            softrkv::reader::read_frame_header(std::span(s).subspan(pos));
        if (!r.header || !r.header->eac3 || r.header->blocks != 6 ||
            pos + r.header->size > s.size()) {
            std::fprintf(stderr,
                         "make_eac3_blocks: no six-block frame at %zu\n", pos);
            return 1;
        }
        std::vector<std::uint8_t> f(
            s.begin() + static_cast<long>(pos),
            s.begin() + static_cast<long>(pos + r.header->size));
        f[4] = static_cast<std::uint8_t>((f[4] & ~0x30) | numblkscod << 4);
        const std::size_t n = f.size();
        const auto crc =
            frame_header_crc(f.data(), n - 2, FRAME_HEADER_ORDER_BITSTREAM);
        f[n - 2] = static_cast<std::uint8_t>(crc >> 8);
        f[n - 1] = static_cast<std::uint8_t>(crc);
        std::fprintf(packets, "%zu,%zu\n", n, pos);
        std::fwrite(f.data(), 1, n, out);
        pos += n;
    }
    return std::fclose(out) == 0 && std::fclose(packets) == 0 ? 0 : 1;
}

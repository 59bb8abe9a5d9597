// Writes a copy of an E-AC-3 stream in bitstream order with every frame's
// strmtyp set to TYPE and its CRC closed again: a stream of frames of one
// stream type, which an encoder would not make alone.
//   make_stream_type IN OUT TYPE
#include <cstdio>
#include <cstdlib>

#include "burst_builder.h"
#include "memory_source.h"

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const softrkv::test::Bytes in = softrkv::test::read_file(argv[1]);
    const int strmtyp = std::atoi(argv[3]);
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out || in.empty() || strmtyp < 0 || strmtyp > 3)
        return 1;
    for (std::size_t at = 0; at + 8 <= in.size();) {
        if (in[at] != 0x0B || in[at + 1] != 0x77 || (in[at + 5] >> 3) <= 10)
            return 1; // E-AC-3 frames back to back only
        const std::size_t size =
            2 * (((in[at + 2] & 0x7u) << 8 | in[at + 3]) + 1);
        if (at + size > in.size())
            return 1;
        softrkv::test::Bytes frame(in.begin() + static_cast<long>(at),
                                   in.begin() + static_cast<long>(at + size));
        frame[2] = static_cast<std::uint8_t>((frame[2] & 0x3F) | strmtyp << 6);
        frame = softrkv::test::close_eac3_crc(frame);
        std::fwrite(frame.data(), 1, frame.size(), out);
        at += size;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

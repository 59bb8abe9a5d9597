// A fixed number of ddp_decoder_process calls on the bench's frames, for
// counting instructions rather than timing them (times on a shared machine
// move; counts do not):
//
//   valgrind --tool=callgrind --toggle-collect=ddp_decoder_process
//       build/native/bench/softrkv_chunk_calls eac3-1blk 2 6000
//
// gives the library's instructions for 6000 chunks. Kinds: ac3, eac3-6blk,
// eac3-3blk, eac3-2blk, eac3-1blk (six-block frames cut to fewer blocks, as
// in softrkv_bench).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "softrkv.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Frame size in bytes from the header (bitstream order), 0 when unknown.
size_t frame_bytes(const uint8_t *p, size_t left)
{
    if (left < 6 || p[0] != 0x0B || p[1] != 0x77)
        return 0;
    if ((p[5] >> 3) > 10) // E-AC-3: frmsiz counts 16-bit words minus one
        return 2u * ((((p[2] & 0x7u) << 8) | p[3]) + 1u);
    static const int kbps[19] = {32,  40,  48,  56,  64,  80,  96,
                                 112, 128, 160, 192, 224, 256, 320,
                                 384, 448, 512, 576, 640};
    const int fscod = p[4] >> 6, frmsizecod = p[4] & 0x3F;
    if (fscod != 0 || frmsizecod / 2 >= 19)
        return 0;
    return 4u * static_cast<size_t>(kbps[frmsizecod / 2]);
}

// The six-block frame's header with numblkscod for `blocks` (1, 2 or 3)
// and frmsiz for that share of its length, cut there.
void cut_to_blocks(Bytes &b, unsigned blocks)
{
    const size_t n = (b.size() * blocks / 6) & ~size_t{1};
    b.resize(n);
    const unsigned frmsiz = static_cast<unsigned>(n / 2 - 1);
    b[2] = static_cast<uint8_t>((b[2] & 0xF8) | (frmsiz >> 8));
    b[3] = static_cast<uint8_t>(frmsiz & 0xFF);
    b[4] = static_cast<uint8_t>((b[4] & ~0x30) | ((blocks - 1) << 4));
}

} // namespace

// The library's log lines go nowhere.
extern "C" int __android_log_print(int, const char *, const char *, ...)
{
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(
            stderr,
            "usage: %s ac3|eac3-6blk|eac3-3blk|eac3-2blk|eac3-1blk MODE "
            "CHUNKS\n",
            argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int mode = std::atoi(argv[2]);
    const long chunks = std::atol(argv[3]);
    const bool ac3 = kind == "ac3";
    std::ifstream in(std::string(SOFTRKV_BENCH_DATA) +
                         (ac3 ? "/tone-5.1-448k.ac3" : "/tone-5.1-640k.eac3"),
                     std::ios::binary);
    const Bytes file(std::istreambuf_iterator<char>(in), {});
    std::vector<Bytes> frames;
    for (size_t at = 0; at < file.size();) {
        const size_t n = frame_bytes(file.data() + at, file.size() - at);
        if (n == 0 || n > file.size() - at)
            break;
        frames.emplace_back(file.begin() + static_cast<long>(at),
                            file.begin() + static_cast<long>(at + n));
        at += n;
    }
    const unsigned blocks = kind == "eac3-1blk"   ? 1
                            : kind == "eac3-2blk" ? 2
                            : kind == "eac3-3blk" ? 3
                            : kind == "eac3-6blk" ? 6
                                                  : 0;
    if (!ac3 && blocks > 0 && blocks < 6)
        for (Bytes &f : frames)
            cut_to_blocks(f, blocks);
    frames.resize(frames.size() / 6 * 6);
    if (frames.empty() || (!ac3 && blocks == 0)) {
        std::fprintf(stderr, "%s: no frames of kind %s\n", argv[0],
                     kind.c_str());
        return 1;
    }

    rkv_handle_t *h = nullptr;
    if (ddp_decoder_init(nullptr, mode, &h) != 0)
        return 1;
    static uint8_t pcm[SOFTRKV_PCM_PERIOD_SIZE], raw[SOFTRKV_MAX_RAW_SIZE];
    int32_t used = 0, pcm_size = 0, raw_size = 0;
    pcm_out_info info{};
    long delivered = 0;
    for (long i = 0; i < chunks; ++i) {
        const Bytes &f = frames[static_cast<size_t>(i) % frames.size()];
        delivered +=
            ddp_decoder_process(f.data(), static_cast<int32_t>(f.size()), &used,
                                ac3 ? 0 : 1, pcm, &pcm_size, &info, raw,
                                &raw_size, h) == 0;
    }
    ddp_decoder_cleanup(h);
    std::free(h);
    std::printf("%ld chunks, %ld periods\n", chunks, delivered);
    return 0;
}

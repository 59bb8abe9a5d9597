// A fixed number of ddp_decoder_process calls on the bench's frames, or of
// the bench's floor on the same frames, for counting instructions rather
// than timing them (times on a shared machine move; counts do not):
//
//   valgrind --tool=callgrind --toggle-collect=ddp_decoder_process
//       build/native/bench/softrkv_chunk_calls eac3-1blk 2 6000
//
// gives the library's instructions for 6000 chunks; with a fourth argument
// `floor` or `floor+log` the floor (with the library's log calls) makes
// the chunks instead, counted with --toggle-collect='*floor_chunk*'.
// Kinds: ac3, eac3-6blk, eac3-3blk, eac3-2blk, eac3-1blk (six-block frames
// cut to fewer blocks, as in softrkv_bench).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_floor.h"
#include "bench_frames.h"
#include "softrkv.h"

using softrkv::bench::Bytes;
using softrkv::bench::fewer_blocks_from;
using softrkv::bench::read_file;
using softrkv::bench::split_frames;

// The library's log lines go nowhere. Kept a real call (not inlined, not
// dropped as having no effect), so that the floor's calls cost what the
// library's calls through its PLT cost.
extern "C" [[gnu::noinline]] int __android_log_print(int, const char *,
                                                     const char *, ...)
{
    asm volatile("");
    return 0;
}

namespace
{

// One chunk of the floor, out of line so that callgrind can count it alone.
[[gnu::noinline]] void floor_chunk(softrkv::bench::Floor &floor,
                                   const Bytes &frame)
{
    floor.chunk(frame.data(), frame.size());
}

} // namespace

int main(int argc, char **argv)
{
    const std::string who = argc == 5 ? argv[4] : "ours";
    if ((argc != 4 && argc != 5) ||
        (who != "ours" && who != "floor" && who != "floor+log")) {
        std::fprintf(
            stderr,
            "usage: %s ac3|eac3-6blk|eac3-3blk|eac3-2blk|eac3-1blk MODE "
            "CHUNKS [ours|floor|floor+log]\n",
            argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int mode = std::atoi(argv[2]);
    const long chunks = std::atol(argv[3]);
    const bool ac3 = kind == "ac3";
    std::vector<Bytes> frames = split_frames(
        read_file(std::string(SOFTRKV_BENCH_DATA) +
                  (ac3 ? "/tone-5.1-448k.ac3" : "/tone-5.1-640k.eac3")));
    const unsigned blocks = kind == "eac3-1blk"   ? 1
                            : kind == "eac3-2blk" ? 2
                            : kind == "eac3-3blk" ? 3
                            : kind == "eac3-6blk" ? 6
                                                  : 0;
    if (!ac3 && blocks > 0 && blocks < 6)
        for (Bytes &f : frames)
            f = fewer_blocks_from(f, blocks);
    frames.resize(frames.size() / 6 * 6);
    if (frames.empty() || (!ac3 && blocks == 0)) {
        std::fprintf(stderr, "%s: no frames of kind %s\n", argv[0],
                     kind.c_str());
        return 1;
    }

    if (who != "ours") {
        static uint8_t input[SOFTRKV_INPUT_BUFFER_SIZE],
            store[SOFTRKV_FRAME_STORE_SIZE], staging[8 + SOFTRKV_MAX_RAW_SIZE],
            pcm[SOFTRKV_PCM_PERIOD_SIZE], raw[SOFTRKV_MAX_RAW_SIZE];
        const softrkv::bench::Kind k = ac3 ? softrkv::bench::Kind::ac3
                                       : blocks == 6
                                           ? softrkv::bench::Kind::eac3_six
                                           : softrkv::bench::Kind::eac3_few;
        softrkv::bench::Floor floor({input, store, staging, pcm, raw}, k,
                                    ac3 ? 1 : static_cast<int>(6 / blocks),
                                    mode, who == "floor+log");
        for (long i = 0; i < chunks; ++i) {
            floor_chunk(floor, frames[static_cast<size_t>(i) % frames.size()]);
        }
        std::printf("%ld chunks of the %s\n", chunks, who.c_str());
        return 0;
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

// Writes a stream that ffmpeg cannot make: AC-3 core frames, each followed
// by an E-AC-3 dependent frame, at 48 kHz.
//   make_core_dependent OUT FRAME_PAIRS
#include <cstdio>
#include <cstdlib>

#include "frame_builder.h"

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const int pairs = std::atoi(argv[2]);
    softrkv::test::Ac3Fields core; // frmsizecod 36 at 48 kHz: 1280 words
    softrkv::test::Eac3Fields dependent;
    dependent.strmtyp = 1;
    for (int i = 0; i < pairs; ++i) {
        const auto a =
            softrkv::test::ac3_frame(core, 2 * 1280, static_cast<unsigned>(i));
        const auto d =
            softrkv::test::eac3_frame(dependent, 512, static_cast<unsigned>(i));
        std::fwrite(a.data(), 1, a.size(), out);
        std::fwrite(d.data(), 1, d.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

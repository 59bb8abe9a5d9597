// Writes the seed corpus of the fuzz targets: small streams and buffers
// built from header fields, in both byte orders, with mutated headers, and
// burst streams for the reader.
//   softrkv_make_corpus <dir>   writes <dir>/decoder_fuzz/*,
//   <dir>/engine_fuzz/*, <dir>/inspect_fuzz/*
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burst_builder.h"
#include "chunk_script.h"
#include "frame_builder.h"
#include "softrkv.h"

using namespace softrkv::fuzz;
namespace test = softrkv::test;
namespace fs = std::filesystem;

namespace
{

// Mode selector bytes (indices into kModes).
constexpr std::uint8_t kPcmOnly = 0, kAc3Only = 1, kBoth = 2, kOther = 3;

// Frame operands: the shape byte and the two field bytes of built_frame().
constexpr std::uint8_t ac3_f0(int fscod, int bsmod)
{
    // fscod goes to bits 6-7 and bsmod to the bits below, so ac3_f0(1, 2) is 0x42. Nothing is
    // masked: a bsmod above 63 would spill into fscod.
    return static_cast<std::uint8_t>(fscod << 6 | bsmod);
}
constexpr std::uint8_t eac3_f0(int strmtyp, int substreamid, int fscod)
{
    // strmtyp takes bits 6-7, substreamid bits 3-5 and fscod bits 1-2, while bit 0 stays clear.
    // eac3_f0(1, 0, 0) is 0x40, and eac3_f0(3, 7, 3), with every field at its maximum, is 0xFE.
    return static_cast<std::uint8_t>(strmtyp << 6 | substreamid << 3 |
                                     fscod << 1);
}
constexpr std::uint8_t eac3_f1(int numblkscod, int bsid_code = 0)
{
    // numblkscod takes bits 6-7, bits 3-5 are always set and bsid_code fills the low three.
    // eac3_f1(3) is 0xF8 and eac3_f1(3, 7) is 0xFF.
    return static_cast<std::uint8_t>(numblkscod << 6 | 7 << 3 | bsid_code);
}
constexpr std::uint8_t kAc3F1 = 7 << 5 | 8; // acmod 3/2, bsid 8

// The name becomes the file name, so it must be unique within a list: write_all() truncates, and a
// second seed of the same name would replace the first.
struct Seed {
    std::string name;
    Bytes bytes;
};

std::vector<Seed> decoder_seeds()
{
    // Shape bits under short names, to be combined with | where a frame is both E-AC-3 and
    // swapped.
    const std::uint8_t eac3 = kShapeEac3, swapped = kShapeSwapped;
    const std::uint8_t junk2 = 2 << kShapeJunkShift;
    std::vector<Seed> s;

    s.push_back({"ac3_stream", Writer(kBoth, 0)
                                   .frame(0, ac3_f0(0, 0), kAc3F1, 28, 1)
                                   .repeat(4)
                                   .frame(swapped, ac3_f0(0, 5), kAc3F1, 40, 2)
                                   .repeat(2)
                                   .bytes()});
    s.push_back(
        {"ac3_mode1_junk", Writer(kAc3Only, 0)
                               .frame(junk2, ac3_f0(1, 2), kAc3F1, 30, 3)
                               .repeat(2)
                               .literal({0x01, 0x02, 0x03})
                               .frame(0, ac3_f0(1, 2), kAc3F1, 30, 4)
                               .repeat(2)
                               .bytes()});
    // numblkscod 0 means one block per frame, and six blocks make up 1536 samples. A run this long
    // passes the six-block mark at least twice.
    s.push_back(
        {"eac3_one_block", Writer(kBoth, 1)
                               .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(0), 20, 5)
                               .repeat(13)
                               .bytes()});
    // strmtyp 1 marks a dependent frame. The first one has no independent frame before it, a later
    // one is word swapped, and an independent frame with substreamid 1 stands among those with
    // substreamid 0.
    s.push_back({"eac3_dependent",
                 Writer(kBoth, 1)
                     .frame(eac3, eac3_f0(1, 0, 0), eac3_f1(3), 24, 6)
                     .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 40, 7)
                     .frame(eac3 | swapped, eac3_f0(1, 0, 0), eac3_f1(3), 24, 8)
                     .frame(eac3, eac3_f0(0, 1, 0), eac3_f1(3), 24, 9)
                     .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 40, 10)
                     .frame(eac3, eac3_f0(1, 0, 0), eac3_f1(3), 24, 11)
                     .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 40, 12)
                     .bytes()});
    // AC-3 frames take the place of the independent substream here, each but the last followed by
    // a dependent E-AC-3 frame.
    s.push_back({"ac3_core_dependent",
                 Writer(kBoth, 1)
                     .frame(0, ac3_f0(0, 1), kAc3F1, 40, 13)
                     .frame(eac3, eac3_f0(1, 0, 0), eac3_f1(3), 24, 14)
                     .frame(0, ac3_f0(0, 1), kAc3F1, 40, 15)
                     .frame(eac3, eac3_f0(1, 0, 0), eac3_f1(3), 24, 16)
                     .frame(0, ac3_f0(0, 1), kAc3F1, 40, 17)
                     .bytes()});
    // Codes 1, 3 and 2 stand for two, six and three blocks. The first two frames add up to 2 + 6 =
    // 8, so the sum jumps over six without ever landing on it.
    s.push_back(
        {"eac3_overrun", Writer(kBoth, 1)
                             .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(1), 20, 18)
                             .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 20, 19)
                             .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(2), 20, 20)
                             .repeat(3)
                             .bytes()});
    // With fscod 3, E-AC-3 takes the two bits that otherwise hold numblkscod as a second rate code
    // and fixes the count at six blocks. The 1 and 3 passed here therefore vary the rate code, 3
    // being a reserved value.
    s.push_back(
        {"eac3_reduced_rate",
         Writer(kBoth, 1)
             .frame(eac3 | swapped, eac3_f0(0, 0, 3), eac3_f1(1), 20, 21)
             .repeat(3)
             .frame(eac3, eac3_f0(0, 0, 3), eac3_f1(3), 20, 22)
             .repeat(1)
             .bytes()});
    // The long E-AC-3 run comes first, so the change to AC-3 happens when much data has already
    // gone through.
    s.push_back({"eac3_mode1_then_ac3",
                 Writer(kAc3Only, 1)
                     .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 255, 23)
                     .repeat(31)
                     .repeat(31)
                     .repeat(31)
                     .frame(0, ac3_f0(0, 3), kAc3F1, 28, 24, true)
                     .repeat(2)
                     .bytes()});
    s.push_back(
        {"eac3_mode0", Writer(kPcmOnly, 1)
                           .frame(eac3, eac3_f0(0, 0, 1), eac3_f1(3), 200, 25)
                           .repeat(31)
                           .repeat(31)
                           .bytes()});
    s.push_back(
        {"eac3_mode3", Writer(kOther, 1)
                           .frame(eac3, eac3_f0(0, 0, 2), eac3_f1(3), 60, 26)
                           .repeat(4)
                           .frame(0, ac3_f0(2, 7), kAc3F1, 28, 27)
                           .repeat(2)
                           .bytes()});
    // Header fields at reserved or unusual values come first, such as strmtyp 3 and, for AC-3,
    // fscod 3. Then come a sync word in a chunk of only seven bytes, a lone 0x77 and an empty
    // chunk.
    s.push_back({"bad_headers",
                 Writer(kBoth, 1)
                     .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3, 7), 20, 28)
                     .frame(eac3, eac3_f0(3, 7, 3), eac3_f1(3, 7), 20, 29)
                     .frame(eac3, eac3_f0(2, 0, 0), eac3_f1(0, 5), 20, 30)
                     .frame(0, ac3_f0(3, 0), kAc3F1, 20, 31)
                     .literal({0x0B, 0x77, 0x00, 0x00, 0x00, 0x00, 0x80})
                     .literal({0x77})
                     .literal({})
                     .bytes()});
    // Several frames in one chunk, and chunks around the input buffer size.
    const Bytes two_ac3 = test::concat(
        {test::ac3_frame({}, 64, 32), test::ac3_frame({}, 66, 33)});
    const Bytes big_ac3 = test::ac3_frame({}, 200, 34);
    s.push_back({"multi_frame_chunks",
                 Writer(kBoth, 0)
                     .literal(two_ac3)
                     .literal(two_ac3)
                     .sized(SOFTRKV_INPUT_BUFFER_SIZE, big_ac3)
                     .sized(SOFTRKV_INPUT_BUFFER_SIZE, big_ac3)
                     .sized(SOFTRKV_INPUT_BUFFER_SIZE + 1, big_ac3)
                     .literal(two_ac3)
                     .repeat(1)
                     .bytes()});
    // Frame stores that nothing drains, filled to 2 bytes short of full
    // (an 8-byte frame must then be refused) and to 8 short (an 8-byte frame
    // fills them exactly).
    test::Eac3Fields six;
    const Bytes eac3_128 = test::eac3_frame(six, 128, 42);
    const struct {
        std::uint8_t mode;
        std::uint16_t second;
        const char *name;
    } fills[] = {
        {kPcmOnly, SOFTRKV_INPUT_BUFFER_SIZE - 6, "store_over_by_2"},
        {kAc3Only, SOFTRKV_INPUT_BUFFER_SIZE - 8, "store_exactly_full"}};
    // The three sized chunks add up to three buffer sizes less 6 or less 8. The next 8-byte frame,
    // made by size operand 0, then ends 2 bytes beyond three buffer sizes or exactly on them.
    // Changing any of these sizes loses the boundary case.
    for (const auto &fill : fills)
        s.push_back(
            {fill.name, Writer(fill.mode, 1)
                            .sized(SOFTRKV_INPUT_BUFFER_SIZE, eac3_128)
                            .sized(fill.second, eac3_128)
                            .sized(SOFTRKV_INPUT_BUFFER_SIZE, eac3_128)
                            .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 0, 43)
                            .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 0, 44)
                            .frame(0, ac3_f0(0, 0), kAc3F1, 60, 45)
                            .repeat(1)
                            .bytes()});
    // The lone 0x0B in front of the third frame makes the chunk begin 0x0B 0x0B 0x77, so a sync
    // search that fails on the first pair must still consider the second 0x0B.
    s.push_back(
        {"odd_lengths",
         Writer(kBoth, 0)
             .literal(test::ac3_frame({}, 65, 35))
             .literal(test::word_swapped(test::ac3_frame({}, 67, 36)))
             .literal(test::concat({{0x0B}, test::ac3_frame({}, 9, 37)}))
             .literal(test::ac3_frame({}, 8, 38))
             .repeat(1)
             .bytes()});
    // A valid frame follows the null and negative chunks, so the seed also covers what the decoder
    // does after them.
    s.push_back({"null_and_negative",
                 Writer(kBoth, 1)
                     .null_chunk(100)
                     .negative(1)
                     .negative(0x8000)
                     .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 20, 39)
                     .null_chunk(0)
                     .repeat(1)
                     .bytes()});
    // Other mode values, each with a short mixed stream.
    for (std::uint8_t mode = 4; mode < 8; ++mode)
        s.push_back({"mode_" + std::to_string(mode),
                     Writer(mode, static_cast<std::uint8_t>(mode * 37))
                         .frame(eac3, eac3_f0(0, 0, 0), eac3_f1(3), 30, 40)
                         .repeat(2)
                         .frame(0, ac3_f0(0, 4), kAc3F1, 30, 41)
                         .repeat(2)
                         .bytes()});
    // The starting value is 15 below the largest int32, so a few frames are enough to go past it.
    // The closing chunk is made from nothing but the sync word.
    s.push_back(
        {"used_near_int32_max", Writer(kBoth, 0)
                                    .used(0x7FFFFFF0u)
                                    .frame(0, ac3_f0(0, 0), kAc3F1, 28, 1)
                                    .repeat(3)
                                    .sized(20000, {0x0B, 0x77})
                                    .bytes()});
    // Frames are sent both before and after the release, and a null chunk ends the script.
    s.push_back({"released_instance",
                 Writer(kBoth, 1)
                     .frame(kShapeEac3, eac3_f0(0, 0, 0), eac3_f1(3), 40, 1)
                     .release()
                     .frame(kShapeEac3, eac3_f0(0, 0, 0), eac3_f1(3), 40, 2)
                     .null_chunk(8)
                     .bytes()});
    return s;
}

// Layout of an analysis seed: four header bytes, then the chunk up to the end of the file with no
// length field. The leading byte tells the three engine layouts apart: 0 here, 1 in writer_seed()
// and 2 in sequencer_seed(). A negative sumblks is stored as its two's complement byte.
Bytes analysis_seed(std::uint8_t stream_started, std::int8_t sumblks,
                    std::uint8_t is_ddp, const Bytes &chunk)
{
    Bytes b{0, stream_started, static_cast<std::uint8_t>(sumblks), is_ddp};
    b.insert(b.end(), chunk.begin(), chunk.end());
    return b;
}

// Ten header bytes, then the pattern. bsmod and pb_len are written low byte first, whatever the
// host order: a pb_len of 6136 (0x17F8) becomes F8 17. pb_len is independent of the pattern's
// size, so a five-byte pattern can go with a length of 49152.
Bytes writer_seed(std::uint8_t mode, std::uint8_t is_ddp,
                  std::uint8_t pcm_header, std::uint32_t bsmod,
                  std::uint16_t pb_len, const Bytes &pattern)
{
    Bytes b{1, mode, is_ddp, pcm_header};
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(bsmod >> (8 * i)));
    b.push_back(static_cast<std::uint8_t>(pb_len & 0xFF));
    b.push_back(static_cast<std::uint8_t>(pb_len >> 8));
    b.insert(b.end(), pattern.begin(), pattern.end());
    return b;
}

// Twelve header bytes, then the input. Both 32-bit values are stored low byte first, so an avail
// of 16385 becomes 01 40 00 00. avail is a claim of its own and need not agree with the size of
// input.
Bytes sequencer_seed(std::uint8_t mode, std::uint8_t flags,
                     std::uint8_t stream_started, std::uint32_t sumblks,
                     std::uint32_t avail, const Bytes &input)
{
    Bytes b{2, mode, flags, stream_started};
    for (const std::uint32_t v : {sumblks, avail})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    b.insert(b.end(), input.begin(), input.end());
    return b;
}

std::vector<Seed> engine_seeds()
{
    std::vector<Seed> s;
    test::Eac3Fields one_block;
    one_block.numblkscod = 0;
    test::Eac3Fields dependent;
    dependent.strmtyp = 1;
    test::Eac3Fields reduced;
    reduced.fscod = 3;
    reduced.numblkscod = 1;
    test::Eac3Fields bad_bsid;
    // E-AC-3 uses bsid values up to 16, so this is the first one above the range.
    bad_bsid.bsid = 17;
    test::Ac3Fields ac3_bsmod;
    ac3_bsmod.bsmod = 5;

    s.push_back(
        {"analysis_ac3", analysis_seed(0, 0, 0, test::ac3_frame({}, 64))});
    // The odd length, 63, leaves one byte without a partner in the word swap. The next seed has
    // the same length unswapped.
    s.push_back(
        {"analysis_ac3_swapped",
         analysis_seed(1, 6, 1,
                       test::word_swapped(test::ac3_frame(ac3_bsmod, 63)))});
    s.push_back({"analysis_ac3_odd",
                 analysis_seed(0, 0, 0, test::ac3_frame(ac3_bsmod, 63))});
    // Five blocks are already counted, so this one-block frame brings the sum to exactly six.
    s.push_back({"analysis_eac3_one_block",
                 analysis_seed(1, 5, 0, test::eac3_frame(one_block, 64))});
    s.push_back({"analysis_eac3_six_blocks",
                 analysis_seed(1, 6, 1, test::eac3_frame({}, 64))});
    // The count starts at 8, already past the six blocks of a full group.
    s.push_back({"analysis_eac3_overrun",
                 analysis_seed(1, 8, 1, test::eac3_frame({}, 64))});
    s.push_back({"analysis_eac3_dependent",
                 analysis_seed(0, 0, 0, test::eac3_frame(dependent, 32))});
    s.push_back(
        {"analysis_eac3_reduced",
         analysis_seed(0, 0, 0,
                       test::word_swapped(test::eac3_frame(reduced, 32)))});
    // 7 is neither of the two values, 0 and 1, that the other seeds use for stream_started.
    s.push_back({"analysis_bad_state",
                 analysis_seed(7, 3, 1, test::eac3_frame({}, 32))});
    s.push_back({"analysis_bsid17",
                 analysis_seed(0, 0, 0, test::eac3_frame(bad_bsid, 32))});
    s.push_back({"analysis_junk_then_frame",
                 analysis_seed(0, 0, 0,
                               test::concat({{0x01, 0x02, 0x03},
                                             test::ac3_frame({}, 16)}))});
    // The sync word stands at offset 2 of nine bytes, which leaves seven bytes from its start to
    // the end.
    s.push_back(
        {"analysis_sync_near_end",
         analysis_seed(
             0, 0, 0, {0x00, 0x00, 0x0B, 0x77, 0x00, 0x00, 0x40, 0x40, 0x00})});
    s.push_back({"analysis_empty", analysis_seed(0, 0, 0, {})});

    const Bytes pattern{0x77, 0x0B, 0x11, 0x22, 0x33};
    struct Shape {
        const char *name;
        std::uint8_t mode, is_ddp, pcm_header;
        std::uint32_t bsmod;
        std::uint16_t pb_len;
    };
    // The lengths sit on the edges of a burst. An AC-3 burst spans 6144 bytes, 8 of them preamble,
    // so 6136 fills it and 6137 is one too many. E-AC-3 spans 24576, so 24569 is one more than the
    // 24568 that fit. A bsmod of 13 does not fit the field's three bits, whose low part would be
    // 5.
    const Shape shapes[] = {
        {"writer_pcm_only", 0, 0, 1, 0, 100},
        {"writer_ac3", 2, 0, 1, 5, 100},
        {"writer_ac3_bsmod13", 1, 0, 1, 13, 101},
        {"writer_ac3_full_room", 1, 0, 1, 0, 6136},
        {"writer_ac3_over_room", 2, 0, 1, 0, 6137},
        {"writer_ac3_store_full", 2, 0, 1, 0, 49152},
        {"writer_ac3_empty", 2, 0, 1, 0, 0},
        {"writer_eac3", 2, 1, 1, 0, 100},
        {"writer_eac3_over_room", 2, 1, 1, 0, 24569},
        {"writer_eac3_mode1", 1, 1, 1, 0, 100},
        {"writer_eac3_mode3", 3, 1, 1, 0, 100},
        {"writer_is_ddp_other", 2, 2, 1, 0, 100},
        {"writer_no_pcm_header", 2, 0, 0, 0, 100},
        {"writer_negative_mode", 4, 0, 1, 0x80000007u, 64},
    };
    for (const Shape &sh : shapes)
        s.push_back({sh.name, writer_seed(sh.mode, sh.is_ddp, sh.pcm_header,
                                          sh.bsmod, sh.pb_len, pattern)});

    const Bytes frame = test::ac3_frame({}, 64);
    const Bytes eac3 = test::eac3_frame({}, 64);
    s.push_back({"sequencer_ac3", sequencer_seed(kBoth, 0, 0, 0, 64, frame)});
    // All bits set is -1 when read as a signed 32-bit number.
    s.push_back({"sequencer_avail_negative",
                 sequencer_seed(kBoth, 0, 0, 0, 0xFFFFFFFFu, frame)});
    s.push_back(
        {"sequencer_avail_over", sequencer_seed(kBoth, 0, 0, 0, 16385, frame)});
    s.push_back(
        {"sequencer_released", sequencer_seed(kBoth, 1, 0, 0, 64, frame)});
    // The block count starts one below the largest int32, so adding the six blocks of this frame
    // would go past it.
    s.push_back({"sequencer_sumblks_near_max",
                 sequencer_seed(kBoth, 0, 0, 0x7FFFFFFEu, 64, eac3)});
    return s;
}

// Burst streams for the reader, each behind its control byte (word order
// asked for, read size).
std::vector<Seed> inspect_seeds()
{
    auto with_control = [](std::uint8_t control, const Bytes &stream) {
        Bytes b{control};
        b.insert(b.end(), stream.begin(), stream.end());
        return b;
    };
    const Bytes f0 = test::small_ac3_frame(0);
    const Bytes f1 = test::small_ac3_frame(1);
    test::BurstShape be;
    be.big_endian = true;
    const Bytes ac3 = test::concat({test::burst(f0), test::burst(f1)});
    const Bytes ac3_be =
        test::concat({test::burst(f0, be), test::burst(f1, be)});

    test::BurstShape eac3;
    // In IEC 61937, type 21 is E-AC-3, whose bursts repeat every 24576 bytes, four times the 6144
    // of AC-3.
    eac3.type = 21;
    eac3.period = 24576;
    test::Eac3Fields one_block;
    one_block.numblkscod = 0;
    // Copied after numblkscod is set, so the dependent frames have one block as well.
    test::Eac3Fields dependent = one_block;
    dependent.strmtyp = 1;
    Bytes six;
    // One burst has to carry six blocks, hence six rounds of a one-block independent frame, each
    // directly followed by its dependent frame.
    for (unsigned i = 0; i < 6; ++i)
        six = test::concat({six, test::small_eac3_frame(one_block, 96, i),
                            test::small_eac3_frame(dependent, 48, i)});
    const Bytes eac3_stream = test::burst(six, eac3);

    // One of each fault the reader names, in a row.
    test::BurstShape flagged;
    flagged.error_flag = true;
    flagged.bsmod = 5;
    test::BurstShape unswapped;
    unswapped.payload_unswapped = true;
    test::BurstShape huge_pd;
    // The largest value a 16-bit length field can hold, far more than the payload behind it.
    huge_pd.pd = 0xFFFF;
    test::BurstShape pause;
    // Type 3 is a pause burst. Its length of 32 counts bits and matches the four zero bytes given
    // as payload below.
    pause.type = 3;
    pause.pd = 32;
    pause.period = 64;
    Bytes stuffed = test::burst(f0);
    // Puts a nonzero byte into the stuffing. Offset 300 has to lie behind the payload of f0 and
    // within the burst, or the seed shows a different case.
    stuffed[300] = 1;
    const Bytes cut(stuffed.begin(), stuffed.begin() + 70);
    // The single byte in front moves all bursts after it to odd offsets. The big-endian burst
    // changes the word order midway, and 100 zero bytes form a gap. cut must stay at the end,
    // because there the stream stops inside a burst, 70 bytes after its start.
    const Bytes hostile = test::concat(
        {Bytes{0x01}, test::burst(f0, flagged), test::burst(f1, unswapped),
         test::burst(f0, huge_pd), test::burst(Bytes{0, 0, 0, 0}, pause),
         stuffed, test::burst(f1, be), Bytes(100, 0), cut});

    test::WavShape rf64;
    rf64.rf64 = true;
    test::WavShape open;
    open.open_size = true;
    // E-AC-3 bursts need four times the frame rate of the audio, here 4 * 48000.
    open.rate = 192000;
    // Control byte 0 asks for automatic order and whole reads, 2 forces big endian, and 4 sets a
    // read size of 61 bytes with automatic order.
    return {
        {"bursts_le", with_control(0, ac3)},
        {"bursts_be_forced", with_control(2, ac3_be)},
        {"wave_small_reads", with_control(4, test::wav(ac3))},
        {"wave_large_form", with_control(0, test::wav(ac3, rf64))},
        {"wave_open_size_dependent",
         with_control(0, test::wav(eac3_stream, open))},
        {"hostile", with_control(0, hostile)},
    };
}

// Stops at the first file that fails and leaves those already written in place. Files from earlier
// runs are overwritten if the name matches and otherwise stay.
bool write_all(const fs::path &dir, const std::vector<Seed> &seeds)
{
    // An existing directory is fine. Failure to create one throws and does not return false.
    fs::create_directories(dir);
    for (const Seed &seed : seeds) {
        std::ofstream f(dir / seed.name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
        // A file that could not be opened leaves the stream in a failed state, in which write()
        // does nothing, so this one test covers that case too.
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n",
                         (dir / seed.name).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // The lists are built and written one after the other, and the first failure skips the rest.
    // The exit code is then 1, as against 2 for wrong usage.
    if (!write_all(root / "decoder_fuzz", decoder_seeds()) ||
        !write_all(root / "engine_fuzz", engine_seeds()) ||
        !write_all(root / "inspect_fuzz", inspect_seeds()))
        return 1;
    return 0;
}

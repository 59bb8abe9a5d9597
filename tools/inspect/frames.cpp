/*
 * Reads the header of one AC-3 or E-AC-3 frame and checks the frame's checksums. read_frame_header
 * looks only at the first bytes and yields the frame's size, which check_frame_crc then needs to
 * know where the frame ends, so the header must be read first. Codes are validated before they
 * index the tables. The checksum table is built at compile time, and the functions keep no state
 * between calls.
 */
#include "frames.h"

#include <array>

namespace softrkv::inspect
{
namespace
{

// bsid selects the layout: 0 to 10 is read as AC-3, 11 to 16 as E-AC-3, anything above is refused.
constexpr int kBsidMaxAc3 = 10;
constexpr int kBsidMaxEac3 = 16;
constexpr int kFscodReserved = 3;
// Must equal the number of rows in the table below, as it is the bound checked before indexing it.
constexpr int kFrmsizecodCount = 38;

// AC-3 frame size in 16-bit words by frmsizecod 0..37 and fscod 0..2.
constexpr std::uint16_t ac3_frame_words[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},
    {80, 88, 120},      {96, 104, 144},     {96, 105, 144},
    {112, 121, 168},    {112, 122, 168},    {128, 139, 192},
    {128, 140, 192},    {160, 174, 240},    {160, 175, 240},
    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},
    {320, 348, 480},    {320, 349, 480},    {384, 417, 576},
    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},
    {512, 557, 768},    {512, 558, 768},    {640, 696, 960},
    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536},
    {1024, 1115, 1536}, {1152, 1253, 1728}, {1152, 1254, 1728},
    {1280, 1393, 1920}, {1280, 1394, 1920},
};

// Sampling rate in Hz by fscod 0..2.
constexpr int sample_rate_hz[3] = {48000, 44100, 32000};
// E-AC-3 reduced sampling rate in Hz by fscod2 0..2.
constexpr int reduced_sample_rate_hz[3] = {24000, 22050, 16000};
// E-AC-3 audio blocks per frame by numblkscod 0..3.
constexpr int blocks_per_frame[4] = {1, 2, 3, 6};

// Each entry is the remainder after shifting one byte through eight steps. For i = 1, 0x0100 moves
// up to 0x8000 in seven shifts, and the eighth gives 0x8005. Bits above 15 pile up in the wider
// type and are dropped by the cast.
constexpr std::array<std::uint16_t, 256> make_crc_table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}
// CRC-16 step for each byte value, polynomial 0x8005.
constexpr auto crc_table = make_crc_table();

} // namespace

HeaderResult read_frame_header(std::span<const std::uint8_t> frame)
{
    if (frame.size() < kFrameHeaderBytes)
        return {std::nullopt, HeaderError::short_input};
    if (frame[0] != 0x0B || frame[1] != 0x77)
        return {std::nullopt, HeaderError::no_sync};
    auto b = [&](std::size_t k) { return frame[k]; };

    FrameHeader h;
    // These two fields sit at the same place in both layouts, so bsid can be read before the
    // layout is known.
    h.bsid = b(5) >> 3;
    h.fscod = b(4) >> 6;
    if (h.bsid <= kBsidMaxAc3) {
        h.frmsizecod = b(4) & 0x3F;
        h.bsmod = b(5) & 0x7;
        if (h.fscod == kFscodReserved)
            return {std::nullopt, HeaderError::fscod};
        if (h.frmsizecod >= kFrmsizecodCount)
            return {std::nullopt, HeaderError::frmsizecod};
        // The table counts 16-bit words: frmsizecod 30 at fscod 0 is 896 words, so 1792 bytes.
        h.size = 2u * ac3_frame_words[h.frmsizecod][h.fscod];
        h.sample_rate = sample_rate_hz[h.fscod];
        return {h, HeaderError::none};
    }
    if (h.bsid > kBsidMaxEac3)
        return {std::nullopt, HeaderError::bsid};

    h.eac3 = true;
    h.strmtyp = b(2) >> 6;
    h.substreamid = (b(2) >> 3) & 0x7;
    // Eleven bits across two bytes hold the size in words less one: 0x2FF is 767, so 768 words or
    // 1536 bytes.
    const int frmsiz = (b(2) & 0x7) << 8 | b(3);
    h.size = 2u * static_cast<std::size_t>(frmsiz + 1);
    if (h.size < kFrameHeaderBytes + 1)
        return {std::nullopt, HeaderError::frmsiz};
    // The same two bits have two meanings: the block count normally, or fscod2 when fscod is 3. A
    // reduced-rate frame thus has no block code and always counts six blocks.
    const int numblkscod = (b(4) >> 4) & 0x3;
    if (h.fscod == kFscodReserved) {
        const int fscod2 = numblkscod;
        if (fscod2 == kFscodReserved)
            return {std::nullopt, HeaderError::fscod};
        h.sample_rate = reduced_sample_rate_hz[fscod2];
        h.blocks = 6;
    } else {
        h.sample_rate = sample_rate_hz[h.fscod];
        h.blocks = blocks_per_frame[numblkscod];
    }
    return {h, HeaderError::none};
}

// The return after the switch serves a value outside the enumerators.
const char *header_error_text(HeaderError error)
{
    switch (error) {
    case HeaderError::none:
        return "no error";
    case HeaderError::short_input:
        return "header cut short";
    case HeaderError::no_sync:
        return "no sync word";
    case HeaderError::bsid:
        return "bsid is neither AC-3 nor E-AC-3";
    case HeaderError::fscod:
        return "reserved sampling rate code";
    case HeaderError::frmsizecod:
        return "frmsizecod beyond the table";
    case HeaderError::frmsiz:
        return "frmsiz too small for a frame";
    }
    return "unknown error";
}

// Passing the result back in as `crc` continues a checksum over several pieces; an empty span
// returns it unchanged.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc)
{
    unsigned c = crc;
    for (const std::uint8_t byte : bytes)
        c = (c << 8 ^ crc_table[(c >> 8 ^ byte) & 0xFF]) & 0xFFFF;
    return static_cast<std::uint16_t>(c);
}

// Running the CRC over data that includes its own check word leaves zero when intact, so no stored
// value has to be extracted.
FrameCrc check_frame_crc(const FrameHeader &header,
                         std::span<const std::uint8_t> frame)
{
    FrameCrc result;
    // A cut frame fails both checks. The lower bound also keeps the subtractions below from
    // wrapping.
    if (frame.size() < header.size || header.size < 4) {
        result.crc1_ok = result.crc2_ok = false;
        return result;
    }
    // The sync word is not covered by the checksums, hence the start at byte 2.
    const auto body = frame.subspan(2, header.size - 2);
    result.crc2_ok = crc16(body) == 0;
    if (!header.eac3) {
        // crc1 covers the first 5/8 of the frame, counted in words.
        const std::size_t words = header.size / 2;
        // 1/2 plus 1/8 makes 5/8, each term rounded down. For 1792 bytes: 896 words, 448 + 112 =
        // 560 words, so bytes 2 to 1119 are checked.
        const std::size_t crc1_end = 2 * ((words >> 1) + (words >> 3));
        result.crc1_ok = crc16(frame.subspan(2, crc1_end - 2)) == 0;
    }
    return result;
}

} // namespace softrkv::inspect

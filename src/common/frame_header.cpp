/*
 * Turns the first eight bytes of an AC-3 or E-AC-3 frame into named fields, and computes the CRC
 * that shows whether a whole frame is intact. frame_header_read() takes the byte order from the
 * sync word, reads bsid and fscod, whose place both codecs share, and lets bsid choose read_ac3()
 * or read_eac3() for the rest. Past the sync word, bytes are fetched through frame_header_byte(),
 * so one set of field positions serves both byte orders. The two readers fill in the fields before
 * they judge them, so a refused header still carries what was read.
 */
#include "frame_header.h"

#include <cstddef>
#include <cstdint>

namespace
{

// AC-3 frame size in 16-bit words by frmsizecod 0..37 and fscod 0..2
// (48, 44.1, 32 kHz).
constexpr std::uint16_t frame_size_words[38][3] = {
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

// Sampling rate in Hz by fscod 0..2 (fscod 3 is reduced-rate or reserved).
constexpr int sample_rate_hz[3] = {48000, 44100, 32000};

// E-AC-3 reduced sampling rate in Hz by fscod2 0..2 (3 is reserved).
constexpr int reduced_sample_rate_hz[3] = {24000, 22050, 16000};

// E-AC-3 audio blocks per frame by numblkscod 0..3.
constexpr int blocks_per_frame[4] = {1, 2, 3, 6};

// Full-bandwidth channels by acmod 0..7 (acmod 0 is two independent mono
// channels, 1+1).
constexpr int channels_of_acmod[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// CRC-16, polynomial 0x8005, most significant bit first, by the byte
// that enters it.
constexpr auto crc16_of_byte = [] {
    struct Table {
        std::uint16_t v[256];
    } table{};
    for (unsigned i = 0; i < 256; ++i) {
        // The byte enters at the top of a 16-bit register. Bits shifted past bit 15 stay in the
        // wider variable but are not tested, and the cast below drops them: for i = 1, seven
        // shifts give 0x8000, the eighth gives 0x18005, and 0x8005 is stored.
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1;
        table.v[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

constexpr int kReserved = 3; // fscod (AC-3), fscod2 (E-AC-3)

frame_header_verdict read_ac3(const std::uint8_t *frame, frame_header &h)
{
    const std::uint8_t b4 = frame_header_byte(frame, h.order, 4);
    h.frmsizecod = b4 & 0x3F;
    h.bsmod = frame_header_byte(frame, h.order, 5) & 0x7;
    h.acmod = frame_header_byte(frame, h.order, 6) >> 5;
    h.blocks = FRAME_HEADER_AC3_BLOCKS;
    // lfeon follows acmod (bits 48-50) and the 2-bit fields acmod brings:
    // cmixlev (three front channels), surmixlev (surround), dsurmod (2/0).
    int bit = 51;
    if ((h.acmod & 1) && h.acmod != 1)
        bit += 2;
    if (h.acmod & 4)
        bit += 2;
    if (h.acmod == 2)
        bit += 2;
    // Bits count from the top of B0: with acmod 2 the flag is bit 53, so byte 6, shifted right by
    // 7 - 5 = 2. The shift binds tighter than the mask.
    h.lfeon =
        frame_header_byte(frame, h.order, static_cast<std::size_t>(bit / 8)) >>
            (7 - bit % 8) &
        1;
    h.channels = channels_of_acmod[h.acmod] + h.lfeon;
    // This check and the next guard the lookup below, whose table has 38 rows of three columns. A
    // header refused here keeps size 0.
    if (h.fscod == kReserved)
        return FRAME_HEADER_FSCOD;
    if (h.frmsizecod >= 38)
        return FRAME_HEADER_FRMSIZECOD;
    // The table counts 16-bit words: frmsizecod 28 with fscod 0 gives 768 words, 1536 bytes.
    h.size = 2u * frame_size_words[h.frmsizecod][h.fscod];
    return FRAME_HEADER_OK;
}

frame_header_verdict read_eac3(const std::uint8_t *frame, frame_header &h)
{
    const std::uint8_t b2 = frame_header_byte(frame, h.order, 2);
    const std::uint8_t b4 = frame_header_byte(frame, h.order, 4);
    h.eac3 = 1;
    h.strmtyp = b2 >> 6;
    h.substreamid = (b2 >> 3) & 0x7;
    h.frmsiz = (b2 & 0x7) << 8 | frame_header_byte(frame, h.order, 3);
    h.acmod = (b4 >> 1) & 0x7;
    h.lfeon = b4 & 1;
    h.channels = channels_of_acmod[h.acmod] + h.lfeon;
    // frmsiz has 11 bits and holds the word count less one: B2 = 0x02 and B3 = 0xFF give 767,
    // hence 1536 bytes. The range is 2 to 4096 bytes.
    h.size = 2u * static_cast<std::size_t>(h.frmsiz + 1);
    // With fscod 3 these two bits of B4 hold fscod2, not a block count, so the count is fixed at
    // six. sample_rate arrives here as 0 and stays 0 if fscod2 is reserved.
    if (h.fscod == FRAME_HEADER_FSCOD_REDUCED) {
        h.fscod2 = (b4 >> 4) & 0x3;
        h.numblkscod = 3;
        if (h.fscod2 != kReserved)
            h.sample_rate = reduced_sample_rate_hz[h.fscod2];
    } else {
        h.numblkscod = (b4 >> 4) & 0x3;
    }
    h.blocks = blocks_per_frame[h.numblkscod];
    // True for frmsiz 0 to 2, which state 2 to 6 bytes.
    if (h.size < FRAME_HEADER_BYTES)
        return FRAME_HEADER_FRMSIZ;
    if (h.fscod == FRAME_HEADER_FSCOD_REDUCED && h.fscod2 == kReserved)
        return FRAME_HEADER_FSCOD;
    return FRAME_HEADER_OK;
}

} // namespace

extern "C" frame_header_verdict
frame_header_read(const std::uint8_t *frame, std::size_t n, frame_header *h)
{
    // Must precede any read of the frame. Only the header has to be present: FRAME_HEADER_OK does
    // not mean that all h->size bytes lie within n.
    if (n < FRAME_HEADER_BYTES)
        return FRAME_HEADER_SHORT;
    const frame_header_order order = frame_header_sync_order(frame);
    if (order == FRAME_HEADER_ORDER_NONE)
        return FRAME_HEADER_NO_SYNC;
    frame_header &r = *h;
    // Clearing comes after the early returns, which leave *h alone, and before the readers, which
    // set only their own codec's fields.
    r = frame_header{};
    r.order = order;
    r.bsid = frame_header_byte(frame, order, 5) >> 3;
    r.fscod = frame_header_byte(frame, order, 4) >> 6;
    if (r.fscod < FRAME_HEADER_FSCOD_REDUCED)
        r.sample_rate = sample_rate_hz[r.fscod];
    if (r.bsid <= FRAME_HEADER_BSID_MAX_AC3)
        return read_ac3(frame, r);
    if (r.bsid <= FRAME_HEADER_BSID_MAX_EAC3)
        return read_eac3(frame, r);
    return FRAME_HEADER_BSID;
}

extern "C" std::uint16_t frame_header_crc(const std::uint8_t *frame,
                                          std::size_t size,
                                          frame_header_order order)
{
    // In swapped order `size` must be even, as the sizes read above are: the last byte of an odd
    // size would be fetched from frame[size]. A size of 2 or less gives 0 without reading
    // anything.
    unsigned crc = 0;
    for (std::size_t k = 2; k < size; ++k)
        crc = (crc << 8 ^
               crc16_of_byte
                   .v[(crc >> 8 ^ frame_header_byte(frame, order, k)) & 0xFF]) &
              0xFFFF;
    return static_cast<std::uint16_t>(crc);
}

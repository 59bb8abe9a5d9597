/*
 * Reads frame headers in bitstream order through the shared module and maps its result codes to
 * HeaderError, which header_error_text() puts into words. check_frame_crc() then relies on the
 * size and codec of a header already read to find where each CRC word ends.
 */
#include "frames.h"

namespace softrkv::reader
{

HeaderResult read_frame_header(std::span<const std::uint8_t> frame)
{
    // Comes first because the sync check below is given no length.
    if (frame.size() < kFrameHeaderBytes)
        return {std::nullopt, HeaderError::short_input};
    // frame_header_read() takes swapped frames as well, so they are turned away here; the CRC
    // check below assumes bitstream order.
    if (frame_header_sync_order(frame.data()) != FRAME_HEADER_ORDER_BITSTREAM)
        return {std::nullopt, HeaderError::no_sync};
    FrameHeader h;
    switch (frame_header_read(frame.data(), frame.size(), &h)) {
    case FRAME_HEADER_OK:
        return {h, HeaderError::none};
    case FRAME_HEADER_SHORT:
        return {std::nullopt, HeaderError::short_input};
    case FRAME_HEADER_NO_SYNC:
        return {std::nullopt, HeaderError::no_sync};
    case FRAME_HEADER_BSID:
        return {std::nullopt, HeaderError::bsid};
    case FRAME_HEADER_FSCOD:
        return {std::nullopt, HeaderError::fscod};
    case FRAME_HEADER_FRMSIZECOD:
        return {std::nullopt, HeaderError::frmsizecod};
    case FRAME_HEADER_FRMSIZ:
        return {std::nullopt, HeaderError::frmsiz};
    }
    return {std::nullopt, HeaderError::no_sync};
}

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

FrameCrc check_frame_crc(const FrameHeader &header,
                         std::span<const std::uint8_t> frame)
{
    FrameCrc result;
    // A frame shorter than its header states fails both checks, even for E-AC-3, where crc1_ok
    // otherwise keeps its default of true. Bytes beyond header.size are ignored.
    if (frame.size() < header.size || header.size < 4) {
        result.crc1_ok = result.crc2_ok = false;
        return result;
    }
    // Each CRC word closes the stretch from behind the sync word to it.
    auto closes = [&](std::size_t end) {
        return frame_header_crc(frame.data(), end,
                                FRAME_HEADER_ORDER_BITSTREAM) == 0;
    };
    result.crc2_ok = closes(header.size);
    if (!header.eac3) {
        // crc1 covers the first 5/8 of the frame, counted in words.
        const std::size_t words = header.size / 2;
        // Both shifts round down in whole words. 1536 bytes are 768 words: 384 + 96 = 480 words,
        // so crc1 ends at byte 960. 1394 bytes are 697 words: 348 + 87 = 435 words, or byte 870.
        const std::size_t crc1_end = 2 * ((words >> 1) + (words >> 3));
        result.crc1_ok = closes(crc1_end);
    }
    return result;
}

} // namespace softrkv::reader

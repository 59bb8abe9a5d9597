// Reads back what an ALSA iec958 PCM recorded through a file PCM: raw
// IEC 60958 subframes (IEC958_SUBFRAME_LE: preamble in bits 0-3, the audio
// word in bits 4-27 with the 16-bit sample at its top, C in bit 30).
//   iec958_record [--s16] RECORDING DATA_OUT
// (--s16: the recording is the S16_LE stereo frames themselves, as the
// real-time test sink records them, with no channel status.) Prints, in stream
// order, the channel status (AES0..AES3 from the C bits of the left subframes
// of each 192-frame block) whenever it changes, and each run of IEC 61937 pause
// bursts; writes every other 16-bit word, little-endian, to DATA_OUT. Exit 1 on
// a malformed recording.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t kPreambleMask = 0x0F;
// The preambles as alsa-lib's iec958 PCM writes them.
constexpr std::uint32_t kPreambleZ = 0x08; // left subframe opening a block
constexpr std::uint32_t kPreambleX = 0x02; // other left subframes
constexpr std::uint32_t kPreambleY = 0x04; // right subframes
constexpr std::size_t kBlockFrames = 192;

int bad(const std::string &what)
{
    std::fprintf(stderr, "iec958_record: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const bool s16 = argc == 4 && std::string(argv[1]) == "--s16";
    if (s16) {
        --argc;
        ++argv;
    }
    if (argc != 3)
        return bad("usage: iec958_record [--s16] RECORDING DATA_OUT");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        return bad(std::string("cannot read ") + argv[1]);
    if (raw.size() % (s16 ? 4 : 8) != 0)
        return bad("not a whole number of stereo frames");
    const std::size_t frames = raw.size() / 8;
    auto subframe = [&raw](std::size_t i) {
        const unsigned char *p = &raw[i * 4];
        return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
               static_cast<std::uint32_t>(p[3]) << 24;
    };

    // Channel status, block by block; a block starts at a Z preamble.
    std::string shown;
    std::array<std::uint8_t, 24> status{};
    std::size_t in_block = kBlockFrames; // no block open yet
    std::vector<std::uint16_t> words;
    words.reserve(frames * 2);
    if (s16)
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
            words.push_back(
                static_cast<std::uint16_t>(raw[i] | raw[i + 1] << 8));
    for (std::size_t f = 0; f < frames && !s16; ++f) {
        const std::uint32_t left = subframe(2 * f);
        const std::uint32_t right = subframe(2 * f + 1);
        if ((right & kPreambleMask) != kPreambleY)
            return bad("frame " + std::to_string(f) + ": right preamble");
        const std::uint32_t pre = left & kPreambleMask;
        if (pre == kPreambleZ) {
            // A new opening of the device may cut a block short.
            in_block = 0;
            status = {};
        } else if (pre != kPreambleX || in_block >= kBlockFrames) {
            return bad("frame " + std::to_string(f) + ": left preamble");
        }
        if (left >> 30 & 1)
            status[in_block / 8] |=
                static_cast<std::uint8_t>(1 << in_block % 8);
        if (++in_block == kBlockFrames) {
            char text[32];
            std::snprintf(text, sizeof text, "status %02x %02x %02x %02x",
                          status[0], status[1], status[2], status[3]);
            if (text != shown) {
                std::printf("%s\n", text);
                shown = text;
            }
        }
        words.push_back(static_cast<std::uint16_t>(left >> 12 & 0xFFFF));
        words.push_back(static_cast<std::uint16_t>(right >> 12 & 0xFFFF));
    }

    // Runs of pause bursts: Pa Pb, Pc 3, Pd 32, the gap, zeros up to the
    // next one.
    auto is_pause = [&words](std::size_t i) {
        return i + 5 <= words.size() && words[i] == 0xF872 &&
               words[i + 1] == 0x4E1F && words[i + 2] == 0x0003 &&
               words[i + 3] == 0x0020;
    };
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out)
        return bad(std::string("cannot write ") + argv[2]);
    std::size_t i = 0;
    while (i < words.size()) {
        if (!is_pause(i)) {
            const unsigned char b[2] = {
                static_cast<unsigned char>(words[i]),
                static_cast<unsigned char>(words[i] >> 8)};
            std::fwrite(b, 1, 2, out);
            ++i;
            continue;
        }
        const std::uint16_t gap = words[i + 4];
        std::size_t period = 0; // words from one pause burst to the next
        for (std::size_t k = i + 5; k < words.size() && !period; ++k)
            if (is_pause(k))
                period = k - i;
        std::size_t count = 0;
        while (is_pause(i) && words[i + 4] == gap) {
            const std::size_t end = period ? i + period : words.size();
            for (std::size_t k = i + 5; k < end && k < words.size(); ++k)
                if (words[k] != 0)
                    return bad("pause burst at word " + std::to_string(i) +
                               ": word " + std::to_string(k - i) +
                               " is not zero");
            ++count;
            if (!period || end > words.size())
                return bad("a lone pause burst at word " + std::to_string(i));
            i = end;
        }
        std::printf("pauses %zu frames %zu gap %u\n", count, period / 2,
                    static_cast<unsigned>(gap));
    }
    return std::fclose(out) == 0 ? 0 : bad("write error");
}

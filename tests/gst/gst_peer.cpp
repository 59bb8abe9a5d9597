// GStreamer's IEC 61937 payloader as a second, independent peer: each frame
// of an elementary stream goes through gst_audio_iec61937_payload() (one
// frame per burst, as it takes them) and through ddp_decoder_process() (one
// frame per chunk), and the bursts must be equal byte for byte. The library
// emits a period when the next frame arrives, so its k-th burst is compared
// with GStreamer's k-th and the stream's last frame is left out.
//   gst_peer ac3|eac3 RATE CHANNELS FILE [BSMOD]
// BSMOD patches the bsmod bits of every AC-3 frame first (neither packer
// checks the CRC). GStreamer's bursts, all of them, are also written to
// FILE.gst.spdif for the reader. Exit 0 equal, 1 different or failed, 2 bad
// arguments.
#include <gst/base/base.h>
#include <gst/gst.h>
// The audio headers include the IEC 61937 one, which declares its functions
// without C linkage guards; the GStreamer and GLib headers they need (with
// C++ parts of their own) are included above.
extern "C" {
#include <gst/audio/audio.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frames.h"
#include "softrkv.h"

// The library's messages are not this test's subject.
extern "C" __attribute__((visibility("default"))) int
__android_log_print(int, const char *, const char *, ...)
{
    return 0;
}

namespace
{

using Bytes = std::vector<std::uint8_t>;

int fail(const std::string &message)
{
    std::fprintf(stderr, "gst_peer: %s\n", message.c_str());
    return 1;
}

std::string caps_text(bool eac3, int rate, int channels)
{
    // E-AC-3 needs frame alignment: without it the payloader knows no
    // frame size.
    return std::string(eac3 ? "audio/x-eac3" : "audio/x-ac3") +
           ", framed=(boolean)true, rate=(int)" + std::to_string(rate) +
           ", channels=(int)" + std::to_string(channels) +
           (eac3 ? ", alignment=(string)frame" : "");
}

// First offset where a and b differ.
std::size_t first_difference(const std::uint8_t *a, const std::uint8_t *b,
                             std::size_t n)
{
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6)
        return 2;
    const std::string codec = argv[1];
    if (codec != "ac3" && codec != "eac3")
        return 2;
    const bool eac3 = codec == "eac3";
    const int rate = std::atoi(argv[2]);
    const int channels = std::atoi(argv[3]);
    const int bsmod = argc == 6 ? std::atoi(argv[5]) : -1;

    std::ifstream in(argv[4], std::ios::binary);
    const Bytes stream((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
    if (!in.is_open() || stream.empty())
        return fail(std::string("cannot read ") + argv[4]);

    gst_init(nullptr, nullptr);
    GstAudioRingBufferSpec ring;
    std::memset(&ring, 0, sizeof ring);
    ring.latency_time = 10000; // parse_caps refuses a ring without it
    ring.buffer_time = 200000;
    GstCaps *caps =
        gst_caps_from_string(caps_text(eac3, rate, channels).c_str());
    if (!caps || !gst_audio_ring_buffer_parse_caps(&ring, caps))
        return fail("GStreamer refuses the caps " +
                    caps_text(eac3, rate, channels));
    const guint period = gst_audio_iec61937_frame_size(&ring);
    const guint want_period =
        eac3 ? SOFTRKV_EAC3_BURST_PERIOD : SOFTRKV_AC3_BURST_PERIOD;
    if (period != want_period)
        return fail("GStreamer's burst period is " + std::to_string(period) +
                    ", want " + std::to_string(want_period));

    rkv_handle_t *handle = nullptr;
    if (ddp_decoder_init(nullptr, SOFTRKV_MODE_AC3_EAC3, &handle) != 0)
        return fail("no decoder instance");
    Bytes pcm(SOFTRKV_PCM_PERIOD_SIZE), raw(SOFTRKV_MAX_RAW_SIZE);
    Bytes theirs(period);
    std::vector<Bytes> gst_bursts;
    std::size_t ours = 0, pos = 0;
    int status = 0;
    while (pos < stream.size() && status == 0) {
        const auto header =
            softrkv::reader::read_frame_header(std::span(stream).subspan(pos));
        if (!header.header || header.header->eac3 != eac3 ||
            pos + header.header->size > stream.size()) {
            status =
                fail("no " + codec + " frame at offset " + std::to_string(pos));
            break;
        }
        Bytes frame(stream.begin() + static_cast<long>(pos),
                    stream.begin() +
                        static_cast<long>(pos + header.header->size));
        pos += frame.size();
        if (bsmod >= 0 && !eac3)
            frame[5] = static_cast<std::uint8_t>((frame[5] & ~7) | (bsmod & 7));

        // On a little-endian host G_BIG_ENDIAN gives little-endian words,
        // the order the library writes.
        if (!gst_audio_iec61937_payload(
                frame.data(), static_cast<guint>(frame.size()), theirs.data(),
                period, &ring, G_BIG_ENDIAN)) {
            status = fail("GStreamer's payloader refuses frame " +
                          std::to_string(gst_bursts.size()));
            break;
        }
        // The patched bsmod must reach Pc, or the case would prove nothing.
        const unsigned pc = theirs[4] | theirs[5] << 8;
        if (bsmod >= 0 && pc != (static_cast<unsigned>(bsmod) << 8 | 1)) {
            status = fail("GStreamer's Pc is " + std::to_string(pc) +
                          ", not bsmod " + std::to_string(bsmod));
            break;
        }
        gst_bursts.push_back(theirs);

        std::int32_t used = 0, pcm_size = 0, raw_size = -1;
        pcm_out_info info{};
        const int r = ddp_decoder_process(
            frame.data(), static_cast<std::int32_t>(frame.size()), &used,
            eac3 ? 1 : 0, pcm.data(), &pcm_size, &info, raw.data(), &raw_size,
            handle);
        if (r == SOFTRKV_STATUS_NOT_READY)
            continue;
        if (r != SOFTRKV_STATUS_OK || raw_size != static_cast<int>(period)) {
            status = fail("library result " + std::to_string(r) +
                          ", raw size " + std::to_string(raw_size) +
                          " at frame " + std::to_string(gst_bursts.size()));
            break;
        }
        const Bytes &want = gst_bursts[ours];
        const std::size_t at =
            first_difference(raw.data(), want.data(), period);
        if (at != period) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "burst %zu differs at byte %zu: ours 0x%02x, "
                          "GStreamer's 0x%02x",
                          ours, at, raw[at], want[at]);
            status = fail(text);
            break;
        }
        ++ours;
    }
    ddp_decoder_cleanup(handle);
    std::free(handle);
    gst_caps_unref(caps);
    if (status != 0)
        return status;
    if (gst_bursts.size() < 2 || ours + 1 != gst_bursts.size())
        return fail(std::to_string(ours) + " bursts of ours for " +
                    std::to_string(gst_bursts.size()) + " frames");
    const std::string bursts_name = std::string(argv[4]) + ".gst.spdif";
    std::FILE *bursts = std::fopen(bursts_name.c_str(), "wb");
    bool written = bursts != nullptr;
    for (const Bytes &b : gst_bursts)
        written =
            written && std::fwrite(b.data(), 1, b.size(), bursts) == b.size();
    if (bursts && std::fclose(bursts) != 0)
        written = false;
    if (!written)
        return fail("cannot write " + bursts_name);
    std::printf("gst_peer: %s %d Hz%s: %zu bursts equal to GStreamer's\n",
                codec.c_str(), rate,
                bsmod >= 0 ? (" bsmod " + std::to_string(bsmod)).c_str() : "",
                ours);
    return 0;
}

// The engine's two exported steps on arbitrary input: analysis_ddp_frame on
// an exactly sized chunk, and processframesoutput on any frame store and
// handle state a caller can reach, each against an explicit account of what
// it may write.
//
//   byte 0 modulo 3: 0 analysis, 1 writer, 2 sequencer
//   analysis: u8 stream_started, u8 sumblks (signed), u8 is_ddp, then the
//             chunk (the rest of the input)
//   writer:   u8 mode (bit 3 set: four more bytes give it verbatim, else
//             kModes[bits 0-2]), u8 is_ddp, u8 pcm_header (bit 0), u32 bsmod,
//             u16 pb_len (modulo capacity + 1), then a pattern that fills
//             the frame store (zeros when empty)
//   sequencer: u8 mode selector (kModes), u8 flags (bit 0: release the
//             instance first), u8 stream_started, u32 sumblks, u32 avail,
//             then the input buffer's bytes (the rest, up to its size)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "chunk_script.h"
#include "handle.h"
#include "period_check.h"
#include "softrkv.h"

using namespace softrkv::fuzz;

namespace
{

constexpr std::uint8_t kPoison = 0xA5;
constexpr std::int32_t kPoisonOut = 0x5A5A5A5A;

bool same_handle(const rkv_handle_t &a, const rkv_handle_t &b)
{
    return a.pInputBuffer == b.pInputBuffer &&
           a.pOutputBuffer == b.pOutputBuffer && a.is_ddp == b.is_ddp &&
           a.stream_started == b.stream_started && a.avail == b.avail &&
           a.used_bytes == b.used_bytes && a.frame_samples == b.frame_samples &&
           a.digital_raw == b.digital_raw && a.num_blocks == b.num_blocks &&
           a.sample_rate == b.sample_rate && a.channels == b.channels &&
           a.sumblks == b.sumblks && a.pcm_header == b.pcm_header &&
           a.debug_info == b.debug_info && a.last_strmtyp == b.last_strmtyp &&
           a.pFrameSet == b.pFrameSet;
}

std::uint8_t *exact_copy(const Bytes &b)
{
    auto *p =
        static_cast<std::uint8_t *>(std::malloc(b.empty() ? 1 : b.size()));
    if (!b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

// First offset holding 0x0B 0x77 or 0x77 0x0B, if any.
std::optional<std::size_t> first_sync(const Bytes &b)
{
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if ((b[i] == 0x0B && b[i + 1] == 0x77) ||
            (b[i] == 0x77 && b[i + 1] == 0x0B))
            return i;
    return std::nullopt;
}

void fuzz_analysis(Reader &in)
{
    rkv_handle_t h{};
    h.stream_started = in.u8();
    h.sumblks = static_cast<std::int8_t>(in.u8());
    h.is_ddp = in.u8();
    h.sample_rate = kPoisonOut;
    h.channels = kPoisonOut;
    h.num_blocks = kPoisonOut;
    const rkv_handle_t before = h;
    const Bytes chunk = in.take(SOFTRKV_INPUT_BUFFER_SIZE);
    std::uint8_t *data = exact_copy(chunk);

    std::int32_t consumed = kPoisonOut, timeslice = kPoisonOut;
    std::int32_t bsmod = kPoisonOut, strmtyp = kPoisonOut;
    const std::int32_t r =
        analysis_ddp_frame(&h, data, static_cast<std::uint32_t>(chunk.size()),
                           &consumed, &timeslice, &bsmod, &strmtyp);
    SOFTRKV_CHECK(r == 0 || r == -1);

    // The locator, restated: the first sync pair wins; with fewer than 8
    // bytes from it there is no frame and nothing is rewritten.
    const auto sync = first_sync(chunk);
    const bool located = sync && chunk.size() - *sync >= 8;
    if (!located) {
        SOFTRKV_CHECK(r == -1);
        SOFTRKV_CHECK(consumed == kPoisonOut);
        SOFTRKV_CHECK(chunk.empty() ||
                      std::memcmp(data, chunk.data(), chunk.size()) == 0);
        SOFTRKV_CHECK(same_handle(h, before));
        std::free(data);
        return;
    }
    const std::size_t i = *sync;
    SOFTRKV_CHECK(consumed == static_cast<std::int32_t>(i));
    const bool stream_order = chunk[i] == 0x0B;
    for (std::size_t k = 0; k < chunk.size(); ++k) {
        // From a stream-order sync on, every whole word is exchanged.
        const bool swapped =
            stream_order && k >= i && (k - i) / 2 < (chunk.size() - i) / 2;
        const std::size_t from = !swapped ? k : (k - i) % 2 ? k - 1 : k + 1;
        SOFTRKV_CHECK(data[k] == chunk[from]);
    }
    // Header bytes in bitstream order, B0 at the sync.
    auto b = [&](std::size_t n) { return data[i + (n ^ 1u)]; };
    const int bsid = b(5) >> 3;
    const int fscod = b(4) >> 6;
    std::free(data);

    SOFTRKV_CHECK(h.channels == (r == 0 ? 2 : kPoisonOut));
    if (r == -1) {
        SOFTRKV_CHECK(bsid > 16);
        SOFTRKV_CHECK(timeslice == kPoisonOut && bsmod == kPoisonOut &&
                      strmtyp == kPoisonOut);
        SOFTRKV_CHECK(h.is_ddp == before.is_ddp);
        return;
    }
    SOFTRKV_CHECK(bsid <= 16);
    SOFTRKV_CHECK(h.is_ddp == (bsid > 10 ? 1 : 0));
    SOFTRKV_CHECK(h.num_blocks == 6);
    SOFTRKV_CHECK(strmtyp >= 0 && strmtyp <= 3);
    SOFTRKV_CHECK(bsmod >= 0 && bsmod <= 7);
    SOFTRKV_CHECK(timeslice == kPoisonOut ||
                  (timeslice >= SOFTRKV_TIMESLICE_NONE &&
                   timeslice <= SOFTRKV_TIMESLICE_BAD_STATE));
    SOFTRKV_CHECK(h.stream_started == before.stream_started ||
                  h.stream_started == 1);
    if (fscod < 3)
        SOFTRKV_CHECK(h.sample_rate == (fscod == 0   ? 48000
                                        : fscod == 1 ? 44100
                                                     : 32000));
    if (bsid <= 10) {
        SOFTRKV_CHECK(timeslice == SOFTRKV_TIMESLICE_BOUNDARY);
        SOFTRKV_CHECK(strmtyp == SOFTRKV_STRMTYP_AC3);
        SOFTRKV_CHECK(h.sumblks == 6 && h.stream_started == 1);
    } else {
        SOFTRKV_CHECK(bsmod == 0);
    }
}

void fuzz_writer(Reader &in)
{
    const std::uint8_t mode_byte = in.u8();
    std::int32_t mode = kModes[mode_byte & 7];
    if (mode_byte & 0x08) {
        const std::uint16_t lo = in.u16();
        mode = static_cast<std::int32_t>(
            lo | static_cast<std::uint32_t>(in.u16()) << 16);
    }
    rkv_handle_t h{};
    h.digital_raw = mode;
    h.is_ddp = in.u8();
    h.pcm_header = in.u8() & 1;
    h.channels = 2;
    h.num_blocks = 6;
    const std::uint16_t bsmod_lo = in.u16();
    const auto bsmod = static_cast<std::int32_t>(
        bsmod_lo | static_cast<std::uint32_t>(in.u16()) << 16);

    frame_set_t store{};
    store.capacity = SOFTRKV_FRAME_STORE_SIZE;
    store.pb_len = in.u16() % (SOFTRKV_FRAME_STORE_SIZE + 1);
    store.buffer = static_cast<std::uint8_t *>(std::malloc(store.capacity));
    const Bytes pattern = in.take(SOFTRKV_FRAME_STORE_SIZE);
    fill_with(store.buffer, SOFTRKV_FRAME_STORE_SIZE, pattern);
    h.pFrameSet = &store;

    auto *staging =
        static_cast<std::uint8_t *>(std::malloc(SOFTRKV_STAGING_BUFFER_SIZE));
    std::memset(staging, kPoison, SOFTRKV_STAGING_BUFFER_SIZE);
    h.pOutputBuffer = staging;
    const rkv_handle_t before = h;
    const std::int32_t held = store.pb_len;

    std::int32_t out_count = 0;
    SOFTRKV_CHECK(processframesoutput(&h, staging, bsmod, &out_count, &store) ==
                  0);
    SOFTRKV_CHECK(same_handle(h, before));
    SOFTRKV_CHECK(store.capacity == SOFTRKV_FRAME_STORE_SIZE);

    // What this state must produce: no raw area, a burst, or zeros.
    enum class Raw { none, ac3, eac3, zeros } want = Raw::none;
    if (mode != SOFTRKV_MODE_PCM_ONLY) {
        if (h.is_ddp == 0)
            want = held > 0 ? Raw::ac3 : Raw::none;
        else if (h.is_ddp == 1 && mode == SOFTRKV_MODE_AC3_EAC3)
            want = held > 0 ? Raw::eac3 : Raw::none;
        else if (h.is_ddp == 1 && mode == SOFTRKV_MODE_AC3_ONLY)
            want = Raw::zeros;
    }

    std::size_t written = SOFTRKV_PCM_PERIOD_SIZE; // bytes from staging start
    if (!h.pcm_header) {
        SOFTRKV_CHECK(out_count == 0);
        SOFTRKV_CHECK(all_zero(staging, SOFTRKV_PCM_PERIOD_SIZE));
        SOFTRKV_CHECK(store.pb_len == held);
    } else {
        SOFTRKV_CHECK(le32(staging) == SOFTRKV_PCM_PERIOD_SIZE);
        SOFTRKV_CHECK(all_zero(staging + 4, SOFTRKV_PCM_PERIOD_SIZE));
        const std::uint32_t raw_count = le32(staging + 6148);
        const std::uint8_t *raw = staging + SOFTRKV_STAGING_RAW_OFFSET;
        written = SOFTRKV_STAGING_RAW_OFFSET;
        switch (want) {
        case Raw::none:
            SOFTRKV_CHECK(out_count == 4 && raw_count == 0);
            SOFTRKV_CHECK(store.pb_len == held);
            break;
        case Raw::zeros:
            SOFTRKV_CHECK(out_count == 6148 && raw_count == 6144);
            SOFTRKV_CHECK(all_zero(raw, SOFTRKV_AC3_BURST_PERIOD));
            SOFTRKV_CHECK(store.pb_len == held);
            written += SOFTRKV_AC3_BURST_PERIOD;
            break;
        case Raw::ac3:
        case Raw::eac3: {
            const bool ac3 = want == Raw::ac3;
            const std::int32_t period =
                ac3 ? SOFTRKV_AC3_BURST_PERIOD : SOFTRKV_EAC3_BURST_PERIOD;
            SOFTRKV_CHECK(out_count == 4 + period);
            SOFTRKV_CHECK(raw_count == static_cast<std::uint32_t>(period));
            const Period p = check_raw_period(raw, period, ac3 ? 1 : 2);
            SOFTRKV_CHECK(p.burst);
            SOFTRKV_CHECK(p.bsmod == (bsmod & 7));
            const std::size_t room = static_cast<std::size_t>(period) - 8;
            const std::size_t carried = static_cast<std::size_t>(held) < room
                                            ? static_cast<std::size_t>(held)
                                            : room;
            SOFTRKV_CHECK(p.payload == carried);
            SOFTRKV_CHECK(std::memcmp(raw + 8, store.buffer, carried) == 0);
            SOFTRKV_CHECK(store.pb_len == 0);
            written += static_cast<std::size_t>(period);
            break;
        }
        }
    }
    // Nothing past what was written is touched.
    SOFTRKV_CHECK(all_equal(staging + written,
                            SOFTRKV_STAGING_BUFFER_SIZE - written, kPoison));
    std::free(staging);
    std::free(store.buffer);
}

std::uint32_t u32(Reader &in)
{
    const std::uint16_t lo = in.u16();
    return lo | static_cast<std::uint32_t>(in.u16()) << 16;
}

// rkv_process on a real instance whose public fields a caller has set to
// anything, possibly after its buffers were released: it may only read the
// input buffer, and must refuse what it cannot use.
void fuzz_sequencer(Reader &in)
{
    const std::int32_t mode = kModes[in.u8() & 7];
    const std::uint8_t flags = in.u8();
    const softrkv::test::OwnedHandle owned(mode);
    SOFTRKV_CHECK(owned.init_result() == 0);
    rkv_handle_t *h = owned.get();
    h->stream_started = in.u8();
    h->sumblks = static_cast<std::int32_t>(u32(in));
    h->avail = static_cast<std::int32_t>(u32(in));
    const Bytes input = in.take(SOFTRKV_INPUT_BUFFER_SIZE);
    fill_with(h->pInputBuffer, SOFTRKV_INPUT_BUFFER_SIZE, input);
    const bool released = (flags & 1) != 0;
    if (released)
        ddp_decoder_cleanup(h);
    const bool in_range =
        h->avail >= 0 && h->avail <= SOFTRKV_INPUT_BUFFER_SIZE;
    Bytes before;
    if (!released)
        before.assign(h->pInputBuffer,
                      h->pInputBuffer + SOFTRKV_INPUT_BUFFER_SIZE);

    std::int32_t out_count = kPoisonOut;
    const std::int32_t r = rkv_process(h, &out_count, h->pFrameSet);
    if (released) {
        SOFTRKV_CHECK(r == SOFTRKV_STATUS_NULL_HANDLE && out_count == 0);
    } else if (!in_range) {
        SOFTRKV_CHECK(r == SOFTRKV_STATUS_NO_FRAME && out_count == 0);
        SOFTRKV_CHECK(h->pFrameSet->pb_len == 0);
        SOFTRKV_CHECK(
            std::memcmp(before.data(), h->pInputBuffer, before.size()) == 0);
    } else {
        SOFTRKV_CHECK(r == SOFTRKV_STATUS_OK || r == SOFTRKV_STATUS_NO_FRAME ||
                      r == SOFTRKV_STATUS_NOT_READY);
        SOFTRKV_CHECK(h->pFrameSet->pb_len >= 0 &&
                      h->pFrameSet->pb_len <= h->pFrameSet->capacity);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    Reader in(data, size);
    switch (in.u8() % 3) {
    case 0:
        fuzz_analysis(in);
        break;
    case 1:
        fuzz_writer(in);
        break;
    default:
        fuzz_sequencer(in);
        break;
    }
    return 0;
}

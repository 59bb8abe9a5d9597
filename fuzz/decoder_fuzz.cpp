// Drives one decoder instance the way a hostile demuxer could: a mode, a
// ddp_flag and a script of chunks (chunk_script.h), checking every call's
// outputs against what must always hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chunk_script.h"
#include "handle.h"
#include "period_check.h"
#include "softrkv.h"

using namespace softrkv::fuzz;

namespace
{

// Filled into both output buffers before each call, so a byte that still holds it afterwards
// counts as not written.
constexpr std::uint8_t kPoison = 0xA5;
// Each call clears the 72 KiB staging buffer: keep one input quick.
constexpr std::size_t kMaxCalls = 256;
// Far larger than either output buffer, so it cannot pass for a delivered size: finding it after a
// call means the size was left alone.
constexpr std::int32_t kPoisonSize = 0x5A5A5A5A;
constexpr std::uint32_t kPoisonWord = 0xA5A5A5A5u;

bool allowed_status(std::int32_t s)
{
    return s == SOFTRKV_STATUS_OK || s == SOFTRKV_STATUS_WRITER_FAILED ||
           s == SOFTRKV_STATUS_NULL_HANDLE || s == SOFTRKV_STATUS_NO_FRAME ||
           s == SOFTRKV_STATUS_NOT_READY;
}

bool allowed_rate(std::uint32_t hz)
{
    switch (hz) {
    case 0: // only AC-3 frames with fscod 3 so far
    case 48000:
    case 44100:
    case 32000:
    case 24000:
    case 22050:
    case 16000:
        return true;
    default:
        return false;
    }
}

struct Outputs {
    // Exactly sized heap blocks, so that AddressSanitizer sees any write
    // past the room the interface promises.
    std::uint8_t *pcm =
        static_cast<std::uint8_t *>(std::malloc(SOFTRKV_PCM_PERIOD_SIZE));
    std::uint8_t *raw =
        static_cast<std::uint8_t *>(std::malloc(SOFTRKV_MAX_RAW_SIZE));
    std::int32_t pcm_size = 0;
    std::int32_t raw_size = 0;
    pcm_out_info info{};

    ~Outputs()
    {
        std::free(pcm);
        std::free(raw);
    }
    // Must run before each decoder call. Otherwise the sizes and bytes of the previous period
    // would pass for output of the current one.
    void poison()
    {
        std::memset(pcm, kPoison, SOFTRKV_PCM_PERIOD_SIZE);
        std::memset(raw, kPoison, SOFTRKV_MAX_RAW_SIZE);
        pcm_size = kPoisonSize;
        raw_size = kPoisonSize;
        info = {kPoisonWord, kPoisonWord, kPoisonWord, kPoisonWord};
    }
    bool raw_untouched() const
    {
        return all_equal(raw, SOFTRKV_MAX_RAW_SIZE, kPoison);
    }
    bool pcm_untouched() const
    {
        return all_equal(pcm, SOFTRKV_PCM_PERIOD_SIZE, kPoison);
    }
};

// Plays the caller of one decoder instance: it keeps its own running total and release state and
// holds the library's answers against them after each call.
class Stream
{
  public:
    Stream(std::int32_t mode, std::uint8_t ddp_flag)
        : mode_(mode), ddp_flag_(ddp_flag), handle_(mode)
    {
        SOFTRKV_CHECK(handle_.init_result() == 0);
        SOFTRKV_CHECK(handle_.get() != nullptr);
    }

    void feed(const std::uint8_t *chunk, std::int32_t len, bool invert)
    {
        // A bitwise complement: 0 becomes 255 and 255 becomes 0, but 1 becomes 254, which is still
        // nonzero and so still expects the E-AC-3 format below.
        const std::uint8_t flag =
            invert ? static_cast<std::uint8_t>(~ddp_flag_) : ddp_flag_;
        out_.poison();
        // The call gets a copy, so that used_ still holds the earlier total for the comparisons
        // below.
        std::int32_t used = used_;
        const std::int32_t status = ddp_decoder_process(
            chunk, len, &used, flag, out_.pcm, &out_.pcm_size, &out_.info,
            out_.raw, &out_.raw_size, handle_.get());

        SOFTRKV_CHECK(allowed_status(status));
        SOFTRKV_CHECK(out_.info.format ==
                      (flag ? SOFTRKV_FORMAT_EAC3 : SOFTRKV_FORMAT_AC3));
        if (released_) {
            // Refused before anything is read: only the format is written.
            SOFTRKV_CHECK(status == SOFTRKV_STATUS_NULL_HANDLE);
            SOFTRKV_CHECK(used == used_);
            SOFTRKV_CHECK(out_.pcm_size == kPoisonSize &&
                          out_.raw_size == kPoisonSize);
            SOFTRKV_CHECK(out_.pcm_untouched() && out_.raw_untouched());
            return;
        }
        // A null chunk, a zero length and a negative length are one case: the call must return OK,
        // add nothing to the total and write no output but the format.
        const bool taken = chunk != nullptr && len > 0;
        // The running total grows modulo 2^32.
        SOFTRKV_CHECK(static_cast<std::uint32_t>(used) ==
                      static_cast<std::uint32_t>(used_) +
                          (taken ? static_cast<std::uint32_t>(len) : 0u));
        // From 0x7FFFFFFF a one-byte chunk leads to 0x80000000, a negative total from which the
        // next call starts. The check above adds unsigned values because the signed sum would
        // overflow.
        used_ = used;

        const frame_set_t *store = handle_->pFrameSet;
        SOFTRKV_CHECK(store != nullptr);
        SOFTRKV_CHECK(store->capacity == SOFTRKV_FRAME_STORE_SIZE);
        SOFTRKV_CHECK(store->pb_len >= 0 && store->pb_len <= store->capacity);
        SOFTRKV_CHECK(handle_->stream_started <= 1);

        if (!taken)
            SOFTRKV_CHECK(status == SOFTRKV_STATUS_OK);
        // A chunk that yields no period has still been counted in the total above, but nothing
        // except the format may have been written.
        if (status != SOFTRKV_STATUS_OK || !taken) {
            SOFTRKV_CHECK(out_.pcm_size == kPoisonSize);
            SOFTRKV_CHECK(out_.raw_size == kPoisonSize);
            SOFTRKV_CHECK(out_.info.sample_rate == kPoisonWord);
            SOFTRKV_CHECK(out_.info.channels == kPoisonWord);
            SOFTRKV_CHECK(out_.info.bytes_per_sample == kPoisonWord);
            SOFTRKV_CHECK(out_.pcm_untouched());
            SOFTRKV_CHECK(out_.raw_untouched());
            return;
        }

        SOFTRKV_CHECK(out_.pcm_size == SOFTRKV_PCM_PERIOD_SIZE);
        SOFTRKV_CHECK(all_zero(out_.pcm, SOFTRKV_PCM_PERIOD_SIZE));
        SOFTRKV_CHECK(out_.info.channels == 2);
        // Despite its name, this field is held against the period's sample count.
        SOFTRKV_CHECK(out_.info.bytes_per_sample == SOFTRKV_PERIOD_SAMPLES);
        SOFTRKV_CHECK(allowed_rate(out_.info.sample_rate));
        // PCM may come without a raw period. The raw size then keeps its poison instead of
        // becoming 0, and the raw buffer must be untouched too.
        if (out_.raw_size == kPoisonSize) {
            SOFTRKV_CHECK(out_.raw_untouched());
            return;
        }
        const Period p = check_raw_period(out_.raw, out_.raw_size, mode_);
        const auto size = static_cast<std::size_t>(out_.raw_size);
        SOFTRKV_CHECK(
            all_equal(out_.raw + size, SOFTRKV_MAX_RAW_SIZE - size, kPoison));
        // A burst leaves the store empty (until the closing frame is
        // stored); an all-zero period does not touch it.
        if (p.burst)
            SOFTRKV_CHECK(static_cast<std::size_t>(store->pb_len) <=
                          static_cast<std::size_t>(len));
    }

    // The chunk in an exactly sized block of its own, which the library
    // must only read.
    void feed(const Bytes &bytes, bool invert)
    {
        // An empty chunk still gets one byte, since malloc(0) may return null and the call would
        // then repeat the null chunk case instead of testing a valid pointer with length 0.
        std::uint8_t *chunk = static_cast<std::uint8_t *>(
            std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty())
            std::memcpy(chunk, bytes.data(), bytes.size());
        feed(chunk, static_cast<std::int32_t>(bytes.size()), invert);
        SOFTRKV_CHECK(bytes.empty() ||
                      std::memcmp(chunk, bytes.data(), bytes.size()) == 0);
        std::free(chunk);
    }

    // Later feeds still pass the same handle and expect a refusal. A script may hold several
    // release ops, and cleanup then runs again on that handle.
    void release()
    {
        ddp_decoder_cleanup(handle_.get());
        released_ = true;
    }
    void set_used(std::uint32_t v)
    {
        used_ = static_cast<std::int32_t>(v);
    }

  private:
    bool released_ = false;
    std::int32_t mode_;
    std::uint8_t ddp_flag_;
    softrkv::test::OwnedHandle handle_;
    Outputs out_;
    std::int32_t used_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    Reader in(data, size);
    const std::int32_t mode = kModes[in.u8() & 7];
    const std::uint8_t ddp_flag = in.u8();
    Stream stream(mode, ddp_flag);

    // The last chunk built by a literal, sized or frame op, kept with its flag choice for repeat.
    // A repeat before any such op feeds an empty chunk.
    Bytes last;
    bool last_invert = false;
    std::size_t calls = 0;
    // The limit is tested between ops, so a repeat may pass it: begun after 255 calls, it can end
    // at 287.
    while (!in.empty() && calls < kMaxCalls) {
        const std::uint8_t op = in.u8();
        const bool invert = (op & kInvertFlag) != 0;
        switch (op & kOpMask) {
        case kSized: {
            const std::uint16_t n = in.u16();
            const Bytes pattern = in.take(in.u8());
            last.resize(n);
            fill_with(last.data(), n, pattern);
            break;
        }
        case kFrame: {
            // Operands are read in separate steps because the order in which function arguments
            // are evaluated is unspecified. Only one read may stay inside the call below.
            const std::uint8_t shape = in.u8(), f0 = in.u8(), f1 = in.u8();
            const std::uint8_t frame_size = in.u8();
            last = built_frame(shape, f0, f1, frame_size, in.u8());
            break;
        }
        case kNull:
            stream.feed(nullptr, in.u16(), invert);
            ++calls;
            continue;
        case kNegative: {
            // One real byte backs the pointer, so a read beyond it is out of bounds. An operand of
            // 0 gives length 0, not a negative one.
            const std::uint8_t byte = 0x0B;
            stream.feed(&byte, -static_cast<std::int32_t>(in.u16()), invert);
            ++calls;
            continue;
        }
        case kUsed: {
            // The low half is read in its own statement, as the two operands of | have no fixed
            // order of evaluation.
            const std::uint16_t lo = in.u16();
            stream.set_used(lo | static_cast<std::uint32_t>(in.u16()) << 16);
            continue;
        }
        case kRelease:
            stream.release();
            continue;
        case kRepeat: {
            // Gives 1 to 32 calls: 0 makes one, 31 makes 32, and 32 wraps round to one.
            const int times = in.u8() % 32 + 1;
            for (int i = 0; i < times; ++i, ++calls)
                stream.feed(last, last_invert);
            continue;
        }
        default: // literal
            last = in.take(in.u16());
            break;
        }
        // Reached only by ops that built a new chunk; the others continue the loop earlier and
        // leave the remembered pair as it was.
        last_invert = invert;
        stream.feed(last, invert);
        ++calls;
    }
    return 0;
}
